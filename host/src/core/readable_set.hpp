// Which files the page may read: only what the user picked or dropped.
#pragma once
#include <mutex>
#include <string>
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

}  // namespace lumi::host
