// Which files the page may read: only what the user picked or dropped.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi::host {

enum class ReadableKind { File, FolderRecursive, FolderFlat };

class ReadableSet {
 public:
  void add(const std::string& path, ReadableKind kind);
  // A dropped path: a file adds that file, anything else its whole folder.
  void addDropped(const std::string& path);
  bool allows(const std::string& path) const;

 private:
  struct Entry {
    std::string path;  // resolved, absolute
    ReadableKind kind;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Absolute, symlinks of the existing part resolved, "." and ".." folded.
std::string resolvePath(const std::string& path);

// File names are bytes; the page sees text. A byte that is not part of valid
// UTF-8 travels as U+FFFD and two upper-case hex digits, and a U+FFFD of the
// name itself as two of them, so every system path has exactly one text.
std::string pathForPage(std::string_view systemPath);
// The system path that a page's text names; nothing for text that names none
// (relative, with NUL, with an escape pathForPage would not have written).
std::optional<std::string> pathFromPage(std::string_view text);

}  // namespace lumi::host
