// The call protocol between the page scripts and the host: requests, answers,
// and the commands behind the gate.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config.hpp"
#include "downloads.hpp"
#include "events.hpp"
#include "http.hpp"
#include "readable_set.hpp"

namespace lumi::host {

// Headers shared with the transport page script.
inline constexpr const char* kCallbackHeader = "Lumi-Callback";
inline constexpr const char* kErrorHeader = "Lumi-Error";
inline constexpr const char* kInvokeKeyHeader = "Lumi-Invoke-Key";
inline constexpr const char* kStatusHeader = "Lumi-Response-Status";
// The name of a file the page hands over, percent-encoded.
inline constexpr const char* kFileNameHeader = "Lumi-File-Name";
inline constexpr const char* kChannelName = "lumiIpc";

// No call of the page carries more than a few paths and options; a bigger
// body is refused before it is parsed.
inline constexpr size_t kMaxRequestBytes = size_t(1) << 20;
// Saves are at most a few MiB; a bigger file is refused, not loaded.
inline constexpr uint64_t kMaxReadBytes = uint64_t(64) << 20;
// The page's own commands under the gate.
inline constexpr const char* kSaveDownloadCommand = "plugin:download|save";

// The body cap for a call of `command`: a file handed over may be larger.
size_t requestBodyLimit(std::string_view command);
// The command a request address names (its path, percent-decoded).
std::string ipcCommandOf(std::string_view url);

// The system's text for an errno value, with its number.
std::string systemError(int err);

struct IpcCall {
  std::string command;
  std::string invokeKey;
  std::string origin;
  uint32_t callback = 0;
  uint32_t error = 0;
  std::variant<nlohmann::json, std::vector<uint8_t>> args = nlohmann::json::object();
  // The request's headers, or the message's `options.headers`.
  Headers headers;
};

// The call, or the text of why the request is not one.
std::variant<IpcCall, std::string> parseIpcRequest(const HttpRequest& request);
std::variant<IpcCall, std::string> parseChannelMessage(const std::string& text, const std::string& origin);

struct Answer {
  bool ok = true;
  std::string contentType = "application/json";
  std::vector<uint8_t> body;

  static Answer value(const nlohmann::json& v);
  static Answer bytes(std::vector<uint8_t> b);
  static Answer failure(const std::string& text);
};

// Both take the answer's body rather than copy it: a file is held once.
HttpResponse answerToHttp(Answer answer);
// A script that hands the answer to the page's callback (message channel).
std::string answerToScript(Answer answer, uint32_t callback, uint32_t error);

// Calls with a wrong invoke key are counted, and reported at most once a
// second, so a page sending thousands of them cannot flood the log.
class DropCounter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);
  // Counts one call; the line to write now, if one is due.
  std::optional<std::string> drop(Clock::time_point now);
  // The line for calls not yet reported, once the interval has passed.
  std::optional<std::string> flush(Clock::time_point now);
  // When flush will have a line to give; nothing when no call waits.
  std::optional<Clock::time_point> due() const;

 private:
  std::optional<std::string> report(Clock::time_point now);
  uint64_t pending_ = 0;
  std::optional<Clock::time_point> last_;
};

// A fresh per-run key: 16 random bytes in Z85.
std::string makeInvokeKey();

struct OpenDialogRequest {
  bool multiple = false;
  bool directory = false;
  bool recursive = false;
  bool canCreateDirectories = false;
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };
  std::vector<Filter> filters;
};

// A case-insensitive glob for one filter extension; "*" matches every file.
// The empty extension stands for the names without one (lacksExtension).
std::string filterPattern(const std::string& extension);
// No "." after the first character: "main", "README", ".profile".
bool lacksExtension(std::string_view fileName);

// What the platform binding provides to the commands.
class HostServices {
 public:
  virtual ~HostServices() = default;
  virtual void runOnWorker(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed.
  virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Modal to the window; `done` gets the chosen paths or nothing on cancel.
  virtual void showOpenDialog(const std::string& windowLabel, const OpenDialogRequest& request,
                              std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  // Empty on success, else the error text.
  virtual std::string openUrl(const std::string& url) = 0;
  virtual void evalScript(const std::string& webviewLabel, const std::string& script) = 0;
  virtual void logError(const std::string& line) = 0;
  // Where the files the page hands over go.
  virtual DownloadFolder downloadFolder() = 0;
};

struct CallSource {
  std::string windowLabel = kMainLabel;
  std::string webviewLabel = kMainLabel;
};

// What the IPC scheme does with one request.
struct IpcReply {
  enum class Kind {
    Now,    // answer with `response`
    Later,  // the callback of handleIpcRequest answers
    Drop,   // fail the load: no status, headers or body reach the page
  };
  Kind kind = Kind::Now;
  HttpResponse response;
};

class HostBridge {
 public:
  HostBridge(const AppContext& ctx, HostServices& services, std::string invokeKey);

  const std::string& invokeKey() const { return key_; }
  ReadableSet& readable() { return readable_; }
  EventRegistry& events() { return events_; }

  // `reply` runs exactly once (possibly on a worker thread); false, and
  // `reply` never runs, when the call carries a wrong key.
  bool handleCall(IpcCall call, const CallSource& source, std::function<void(Answer)> reply);

  // The IPC scheme's handling of one request; `later` gets the response
  // when the reply is Kind::Later.
  IpcReply handleIpcRequest(const HttpRequest& request, const CallSource& source,
                            std::function<void(HttpResponse)> later);
  // The message channel fallback: answers go back as scripts.
  void handleChannelMessage(const std::string& text, const std::string& pageUrl, const CallSource& source);

  void raise(const std::string& event, const nlohmann::json& payload, const std::string& label = kMainLabel);

  // File drags over the window.
  void dragEnter(const std::vector<std::string>& paths, DragPosition pos);
  void dragOver(DragPosition pos);
  void dragLeave();
  void dragDrop(const std::vector<std::string>& paths, DragPosition pos);

 private:
  Answer runSync(const std::string& plugin, const std::string& cmd, const nlohmann::json& args,
                 const CallSource& source, bool& handled);
  // Takes the call's bytes rather than copy them.
  void dispatch(IpcCall& call, const CallSource& source, std::function<void(Answer)> reply);
  void noteDropped();
  void queueDropReport();
  const AppContext& ctx_;
  HostServices& services_;
  std::string key_;
  ReadableSet readable_;
  EventRegistry events_;
  std::mutex dropMutex_;
  DropCounter drops_;
  bool flushQueued_ = false;
};

// `path` is the system's path, `shown` the page's text for it (in messages).
// The file status record the page reads `size` from.
std::variant<nlohmann::json, std::string> fileStatus(const std::string& path, const std::string& shown);
// Regular files of at most kMaxReadBytes only; what was opened must still be
// in the readable set.
std::variant<std::vector<uint8_t>, std::string> readWholeFile(const std::string& path, const std::string& shown,
                                                              const ReadableSet& readable);

}  // namespace lumi::host
