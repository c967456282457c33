// One window per profile. Each web view keeps its own copy of the profile's local storage and
// writes the whole vault back, so two windows on one profile lose each other's changes. The
// first start holds an advisory lock on a file in the profile folder, which the kernel drops
// however the process ends (a crash never blocks the next start), and answers on a Unix socket
// beside it; a later start that finds the lock taken asks the holder to bring its window to the
// front and opens no web view of its own. No session bus is involved.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumi::host {

inline constexpr const char* kInstanceLockName = "instance.lock";
inline constexpr const char* kInstanceSocketName = "instance.sock";
// How long a later start waits for the holder's answer: the holder may itself still be
// starting (it answers from its run loop, once its window exists) or be busy for a moment.
inline constexpr std::chrono::milliseconds kInstancePatience{10000};

// What a later start hands to the holder: the launcher's activation token or startup id, which
// carries the time of the click that started it (empty when started from a terminal).
struct PresentRequest {
  std::string startupId;
};

// One line; an id that could not travel in it (control characters, spaces, too long) is left out.
std::string formatPresentRequest(const PresentRequest& request);
// The line with its "\n"; nothing for anything else.
std::optional<PresentRequest> parsePresentRequest(std::string_view line);
inline constexpr std::string_view kPresentedReply = "presented\n";

// The X server time after the last "_TIME" of a startup id; 0, the current time, when it has none.
uint32_t startupIdTime(std::string_view startupId);

// The holder of a profile: its lock, its folder and the socket later starts reach it on.
class InstanceServer {
 public:
  InstanceServer(int lockFd, int folderFd, int listenFd) : lock_(lockFd), folder_(folderFd), listen_(listenFd) {}
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Readable when a later start is waiting; -1 when the socket could not be made.
  int listenFd() const { return listen_; }
  // Takes one waiting start, if any: reads its request (waiting at most `wait` for it, so a
  // silent peer cannot hold the caller), has `present` bring the window forward and, when it
  // did (true), says so.
  void serveOne(const std::function<bool(const PresentRequest&)>& present,
                std::chrono::milliseconds wait = std::chrono::milliseconds(500));

 private:
  int lock_;
  int folder_;
  int listen_;
};

struct InstanceClaim {
  enum class Outcome {
    First,       // this start holds the profile: `server` is set
    HandedOver,  // the holder brought its window forward; this start is done
    NoAnswer,    // the profile is held but its holder did not answer in time
    Unguarded,   // no lock can be had here (folder not writable, no locking): start regardless
  };
  Outcome outcome;
  std::unique_ptr<InstanceServer> server;
  // For the standard error stream: why NoAnswer or Unguarded, or that a First cannot be reached.
  std::string message;
};

// Creates the profile folder when missing. Two starts at once: exactly one is First.
InstanceClaim claimInstance(const std::string& profileFolder, const PresentRequest& request,
                            std::chrono::milliseconds patience = kInstancePatience);

}  // namespace lumi::host
