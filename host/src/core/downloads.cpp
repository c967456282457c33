/*
 * Turns a name and a block of bytes into a new file in the download folder. saveDownload and
 * freeDownloadName both refuse a name that isDownloadName rejects, open the folder once, then walk
 * the same candidate names relative to that descriptor. The first claims a name by creating the
 * file; the second only looks and leaves the creation to its caller. downloadNameFrom stands apart
 * and rewrites a foreign name until it passes the check.
 */
#include "downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "ipc.hpp"
#include "url.hpp"

namespace lumi::host {

namespace {
// NAME_MAX less room for " (9999)".
constexpr size_t kMaxNameBytes = 240;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A write may take only part of the bytes, so the loop goes on from the offset reached; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// The folder, made first when missing.
int openFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Number 1 is the bare name, so the sequence for "vault.json" runs "vault.json", "vault (2).json",
// "vault (3).json".
std::string candidate(std::string_view name, unsigned n) {
  return n == 1 ? std::string(name) : numberedName(name, n);
}
}  // namespace

bool isDownloadName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.') return false;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    Utf8Step step = utf8Step(name, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string numberedName(std::string_view name, unsigned n) {
  size_t dot = name.rfind('.');
  // With no dot, or only a leading one, the number goes at the end: "notes" becomes "notes (2)",
  // while "a.tar.gz" becomes "a.tar (2).gz".
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

std::string downloadNameFrom(std::string_view suggested) {
  std::string out;
  for (size_t i = 0; i < suggested.size();) {
    unsigned char c = static_cast<unsigned char>(suggested[i]);
    Utf8Step step = utf8Step(suggested, i);
    if (!step.valid || c < 0x20 || c == 0x7f || c == '/' || c == '\\') out += '_';
    else out.append(suggested.substr(i, step.length));
    i += step.length;
  }
  // Leading dots go after the replacement above: "../a" is ".._a" by now and leaves "_a", and a
  // name of dots alone ends up empty.
  size_t start = out.find_first_not_of('.');
  out = start == std::string::npos ? "" : out.substr(start);
  if (out.size() > kMaxNameBytes) {
    // Cut at a character boundary, keeping the extension when it is short.
    size_t dot = out.rfind('.');
    // The 16 bytes include the dot. A 300-byte name ending in ".json" keeps those 5 bytes, so the
    // stem is cut at 235 or a little less.
    std::string ext = dot != std::string::npos && out.size() - dot <= 16 ? out.substr(dot) : "";
    size_t keep = kMaxNameBytes - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
    out = out.substr(0, keep) + ext;
  }
  return out.empty() ? "download" : out;
}

std::variant<SavedDownload, std::string> saveDownload(const std::string& folder, std::string_view name,
                                                      std::span<const uint8_t> bytes) {
  if (!isDownloadName(name)) return "invalid file name: " + sanitizeUtf8(name);
  Fd dir{openFolder(folder)};
  if (dir.fd < 0) return "failed to open the download folder " + folder + ": " + systemError(errno);
  for (unsigned n = 1; n <= kMaxDownloadNumber; ++n) {
    const std::string file = candidate(name, n);
    // O_EXCL fails on any existing name, a symlink included: nothing is
    // replaced and nothing outside the folder is reached.
    Fd out{::openat(dir.fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (out.fd < 0) {
      if (errno == EEXIST) continue;
      return "failed to save " + file + " in " + folder + ": " + systemError(errno);
    }
    // fsync brings out a late write error while the file can still be removed.
    if (!writeAll(out.fd, bytes) || ::fsync(out.fd) != 0) {
      // Copied first, because unlinkat may overwrite errno.
      const int err = errno;
      ::unlinkat(dir.fd, file.c_str(), 0);
      return "failed to save " + file + " in " + folder + ": " + systemError(err);
    }
    return SavedDownload{(std::filesystem::path(folder) / file).string(), file};
  }
  return "no free name for " + std::string(name) + " in " + folder;
}

std::optional<std::string> freeDownloadName(const std::string& folder, std::string_view name) {
  if (!isDownloadName(name)) return std::nullopt;
  Fd dir{openFolder(folder)};
  if (dir.fd < 0) return std::nullopt;
  struct stat st {};
  for (unsigned n = 1; n <= kMaxDownloadNumber; ++n) {
    std::string file = candidate(name, n);
    // Only ENOENT proves a name free; any other failure counts as taken. A dangling symlink is
    // taken too, as the link itself is examined.
    if (::fstatat(dir.fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return file;
  }
  return std::nullopt;
}

}  // namespace lumi::host
