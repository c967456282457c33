/*
 * Keeps the list of files and folders the page may read, and translates between the bytes of a
 * path and the text the page sees. A grant and a request both go through resolvePath, so they are
 * compared as resolved paths. The list is guarded by a mutex; the translation functions keep no
 * state.
 */
#include "readable_set.hpp"

#include <filesystem>
#include <system_error>

#include "url.hpp"

namespace fs = std::filesystem;

namespace lumi::host {

std::string resolvePath(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  fs::path r = fs::weakly_canonical(p, ec);
  // When the file system cannot resolve the path, "." and ".." are still folded by text alone;
  // links then stay as written.
  if (ec) r = p.lexically_normal();
  std::string s = r.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Lower-case digits are refused, as pathForPage writes upper case.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string pathForPage(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    Utf8Step step = utf8Step(path, i);
    std::string_view piece = path.substr(i, step.length);
    i += step.length;
    if (step.valid) {
      out.append(piece);
      if (piece == kReplacement) out.append(kReplacement);
      continue;
    }
    // A lone byte E9 becomes U+FFFD, E, 9: 0xE9 >> 4 is 14 and 0xE9 & 15 is 9.
    for (unsigned char b : piece) {
      out.append(kReplacement);
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

std::optional<std::string> pathFromPage(std::string_view text) {
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kReplacement.size()) != kReplacement) {
      out.push_back(text[i++]);
      continue;
    }
    i += kReplacement.size();
    if (text.substr(i, kReplacement.size()) == kReplacement) {
      out.append(kReplacement);
      i += kReplacement.size();
      continue;
    }
    // U+FFFD and FF give 15 * 16 + 15 = 255. U+FFFD and 41 give an A here, but the comparison at
    // the end rejects it, since pathForPage writes a plain A.
    int hi = i + 1 < text.size() ? hexDigit(text[i]) : -1;
    int lo = hi >= 0 ? hexDigit(text[i + 1]) : -1;
    if (lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
    i += 2;
  }
  // Only the one text per path: escapes of bytes that form a character, or
  // of plain ASCII, name nothing.
  if (pathForPage(out) != text) return std::nullopt;
  return out;
}

void ReadableSet::add(const std::string& path, ReadableKind kind) {
  std::lock_guard lock(mutex_);
  entries_.push_back({resolvePath(path), kind});
}

void ReadableSet::addDropped(const std::string& path) {
  std::error_code ec;
  add(path, fs::is_regular_file(path, ec) ? ReadableKind::File : ReadableKind::FolderRecursive);
}

bool ReadableSet::allows(const std::string& path) const {
  // Relative paths would resolve against the host's own working folder.
  // A NUL ends the text the system call sees, so it would name another path.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  // A link or ".." is judged by where it leads. The file system is asked before the lock is taken.
  const std::string r = resolvePath(path);
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    switch (e.kind) {
      case ReadableKind::File:
        if (r == e.path) return true;
        break;
      case ReadableKind::FolderRecursive: {
        // The closing slash keeps a grant for /a/saves from covering /a/saves2; the root already
        // ends in one.
        std::string prefix = e.path == "/" ? "/" : e.path + "/";
        if (r == e.path || r.compare(0, prefix.size(), prefix) == 0) return true;
        break;
      }
      case ReadableKind::FolderFlat: {
        std::string prefix = e.path == "/" ? "/" : e.path + "/";
        // Direct children only: for /d, /d/x passes, /d/s/x has a further slash, and /d itself is
        // too short.
        if (r.size() > prefix.size() && r.compare(0, prefix.size(), prefix) == 0 &&
            r.find('/', prefix.size()) == std::string::npos)
          return true;
        break;
      }
    }
  }
  return false;
}

}  // namespace lumi::host
