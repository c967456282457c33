// Files the page hands to the user (a vault export, a share card): written
// into the download folder under the name the page asks for, or the next free
// one; an existing file is never replaced.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace lumi::host {

// Larger than any vault export a player could gather; the IPC body cap for
// the save command.
inline constexpr size_t kMaxDownloadBytes = size_t(64) << 20;
// Tried after the name itself: "name (2).ext" up to this number.
inline constexpr unsigned kMaxDownloadNumber = 9999;

struct DownloadFolder {
  std::string path;   // absolute
  std::string label;  // what the player reads: "Downloads", or "~" for the home folder
};

// A name the page may ask for: one path component, valid UTF-8, no control
// character, not hidden (the folder may be the home folder) and not too long.
bool isDownloadName(std::string_view name);

// "name (n).ext": the number goes before the last extension.
std::string numberedName(std::string_view name, unsigned n);

// A name WebKit suggests for its own downloads, made into one that passes
// isDownloadName ("download" when nothing of it is left).
std::string downloadNameFrom(std::string_view suggested);

struct SavedDownload {
  std::string path;  // system path of the written file
  std::string name;  // its name in the folder
};

// Creates the folder when missing, then the file exclusively (never through a
// symlink); the error text otherwise, and nothing half-written is left.
std::variant<SavedDownload, std::string> saveDownload(const std::string& folder, std::string_view name,
                                                      std::span<const uint8_t> bytes);

// The first name of the sequence that names nothing in the folder, made when
// missing (for a download that WebKit writes itself, told not to overwrite).
std::optional<std::string> freeDownloadName(const std::string& folder, std::string_view name);

}  // namespace lumi::host
