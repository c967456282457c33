#include "instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace lumi::host {

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPresentCommand = "present";
constexpr size_t kMaxStartupIdBytes = 256;
constexpr size_t kMaxRequestBytes = kPresentCommand.size() + 1 + kMaxStartupIdBytes + 1;
// Between looks at a holder that is still starting or just ending.
constexpr std::chrono::milliseconds kRetryPause{50};

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

bool isStartupId(std::string_view id) {
  if (id.empty() || id.size() > kMaxStartupIdBytes) return false;
  for (char c : id)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::string failure(std::string_view what, const std::string& folder) {
  return std::string(what) + " " + folder + ": " + std::strerror(errno);
}

InstanceClaim unguarded(std::string_view what, const std::string& folder) {
  return {InstanceClaim::Outcome::Unguarded, nullptr,
          failure(what, folder) + "; starting all the same, and a second start may open a second window"};
}

// The socket's address in the folder. A folder path too long for sun_path is reached through
// the open folder's entry in /proc.
sockaddr_un socketAddress(const std::string& folder, int folderFd) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = folder + "/" + kInstanceSocketName;
  if (path.size() >= sizeof addr.sun_path)
    path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + kInstanceSocketName;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

enum class Read { Line, Closed, TimedOut, TooLong };

// Reads until a "\n" arrives, the peer closes or the deadline passes.
Read readLine(int fd, std::string& line, size_t limit, Clock::time_point deadline) {
  char buffer[512];
  while (line.find('\n') == std::string::npos) {
    if (line.size() > limit) return Read::TooLong;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Read::TimedOut;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Read::Closed;
    line.append(buffer, size_t(n));
  }
  return Read::Line;
}

bool sendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return true;
}

enum class Asked {
  Presented,
  Silent,      // connected and asked, no answer by the deadline (or one not understood)
  Gone,        // connected, but the holder closed without answering: it is ending
  Unreachable  // nothing listens yet (the holder is starting) or no more (it was killed)
};

Asked askHolder(const sockaddr_un& addr, const std::string& request, Clock::time_point deadline) {
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0 || ::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return Asked::Unreachable;
  if (!sendAll(s.fd, request)) return Asked::Gone;
  std::string reply;
  switch (readLine(s.fd, reply, kPresentedReply.size(), deadline)) {
    case Read::Line:
      return reply == kPresentedReply ? Asked::Presented : Asked::Silent;
    case Read::Closed:
      return Asked::Gone;
    case Read::TimedOut:
    case Read::TooLong:
      break;
  }
  return Asked::Silent;
}

// Only the lock's holder calls this, so a socket file already there was left by a holder that
// ended without removing it (a crash): nobody answers on it.
int listenIn(const std::string& folder, int folderFd, std::string& message) {
  ::unlinkat(folderFd, kInstanceSocketName, 0);
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_un addr = socketAddress(folder, folderFd);
  if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::fchmodat(folderFd, kInstanceSocketName, 0600, 0) != 0 || ::listen(s.fd, 16) != 0) {
    message = failure("cannot listen for later starts in", folder) + "; a second start on this profile will not find this window";
    return -1;
  }
  return s.release();
}
}  // namespace

std::string formatPresentRequest(const PresentRequest& request) {
  std::string line(kPresentCommand);
  if (isStartupId(request.startupId)) line += " " + request.startupId;
  return line + "\n";
}

std::optional<PresentRequest> parsePresentRequest(std::string_view line) {
  if (line.empty() || line.back() != '\n') return std::nullopt;
  line.remove_suffix(1);
  if (line == kPresentCommand) return PresentRequest{};
  if (!line.starts_with(kPresentCommand) || line.size() < kPresentCommand.size() + 1 || line[kPresentCommand.size()] != ' ')
    return std::nullopt;
  std::string_view id = line.substr(kPresentCommand.size() + 1);
  if (!isStartupId(id)) return std::nullopt;
  return PresentRequest{std::string(id)};
}

uint32_t startupIdTime(std::string_view startupId) {
  size_t at = startupId.rfind("_TIME");
  if (at == std::string_view::npos) return 0;
  std::string_view digits = startupId.substr(at + 5);
  if (digits.empty() || digits.size() > 10) return 0;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + uint64_t(c - '0');
  }
  return value <= UINT32_MAX ? uint32_t(value) : 0;
}

InstanceServer::~InstanceServer() {
  // The file goes while the lock is still held, so it is never a later holder's socket.
  if (listen_ >= 0) {
    ::unlinkat(folder_, kInstanceSocketName, 0);
    ::close(listen_);
  }
  ::close(folder_);
  ::close(lock_);
}

void InstanceServer::serveOne(const std::function<bool(const PresentRequest&)>& present,
                              std::chrono::milliseconds wait) {
  Fd peer(::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (peer.fd < 0) return;
  std::string line;
  if (readLine(peer.fd, line, kMaxRequestBytes, Clock::now() + wait) != Read::Line) return;
  auto request = parsePresentRequest(line);
  // Without a window to show (this one is closing), no answer: the later start tries again.
  if (request && present(*request)) sendAll(peer.fd, kPresentedReply);
}

InstanceClaim claimInstance(const std::string& profileFolder, const PresentRequest& request,
                            std::chrono::milliseconds patience) {
  using Outcome = InstanceClaim::Outcome;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(profileFolder).parent_path(), ec);
  // The profile holds the player's vault: only the player's, as the web view makes it.
  ::mkdir(profileFolder.c_str(), 0700);
  Fd folder(::open(profileFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return unguarded("cannot open the profile folder", profileFolder);
  // Close-on-exec: a child the window starts (the web view's processes, a browser for a link)
  // must not keep the profile held after this process ends.
  Fd lock(::openat(folder.fd, kInstanceLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.fd < 0) return unguarded("cannot make the lock file in", profileFolder);

  const sockaddr_un addr = socketAddress(profileFolder, folder.fd);
  const std::string line = formatPresentRequest(request);
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) {
      std::string message;
      int listening = listenIn(profileFolder, folder.fd, message);
      return {Outcome::First, std::make_unique<InstanceServer>(lock.release(), folder.release(), listening), message};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return unguarded("cannot lock the profile folder", profileFolder);
    switch (askHolder(addr, line, deadline)) {
      case Asked::Presented:
        return {Outcome::HandedOver, nullptr, ""};
      case Asked::Silent:
        break;
      case Asked::Gone:
      case Asked::Unreachable:
        if (Clock::now() < deadline) {
          std::this_thread::sleep_for(kRetryPause);
          continue;
        }
        break;
    }
    return {Outcome::NoAnswer, nullptr,
            "another window has the profile " + profileFolder +
                " open and did not answer; no second window is opened on its storage. Close that window, or end "
                "its process if it hangs, then start again."};
  }
}

}  // namespace lumi::host
