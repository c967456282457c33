#include "readable_set.hpp"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace lumi::host {

std::string resolvePath(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) r = p.lexically_normal();
  std::string s = r.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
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
  if (path.empty() || path[0] != '/') return false;
  const std::string r = resolvePath(path);
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    switch (e.kind) {
      case ReadableKind::File:
        if (r == e.path) return true;
        break;
      case ReadableKind::FolderRecursive: {
        std::string prefix = e.path == "/" ? "/" : e.path + "/";
        if (r == e.path || r.compare(0, prefix.size(), prefix) == 0) return true;
        break;
      }
      case ReadableKind::FolderFlat: {
        std::string prefix = e.path == "/" ? "/" : e.path + "/";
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
