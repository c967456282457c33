/*
 * Receives the page's calls, checks them and sends back answers. A call arrives as an HTTP request
 * or a channel message; both parsers yield an IpcCall, whose invoke key handleCall compares before
 * dispatch applies the capability gate and picks the command. Reads and saves run on a worker and
 * the open dialog answers through a callback, so the reply function travels with the work; other
 * commands answer in place. The readable set links the steps: picks and drops add paths, and the
 * fs commands check against it. A wrong key gets no answer, only a counted log line.
 */
#include "ipc.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "crypto.hpp"
#include "url.hpp"

using nlohmann::json;

namespace lumi::host {

namespace {
// from_chars takes no sign or leading space for an unsigned value, and the end check refuses
// trailing text: "12" gives 12, while "12a", "+1" and "4294967296" give nothing.
std::optional<uint32_t> parseId(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  uint32_t v = 0;
  auto r = std::from_chars(text->data(), text->data() + text->size(), v);
  if (r.ec != std::errc() || r.ptr != text->data() + text->size()) return std::nullopt;
  return v;
}

// Invalid UTF-8 in a string is replaced; with the default handler dump would throw, and file names
// can hold such bytes.
std::string dumpJson(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string notFound(const std::string& command) { return "Command " + command + " not found"; }

// Reads a string argument; sets `error` when it is missing or not a string.
std::optional<std::string> stringArg(const json& args, const char* name, const std::string& cmd, std::string& error) {
  if (args.is_object()) {
    auto it = args.find(name);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  error = std::string("invalid args `") + name + "` for command `" + cmd + "`: expected a string";
  return std::nullopt;
}

// A call that carried raw bytes has no named arguments; the empty object lets each command report
// the one it misses.
json jsonArgs(const IpcCall& call) {
  if (auto* j = std::get_if<json>(&call.args)) return *j;
  return json::object();
}

// A callback or subscription id: a whole number that fits 32 bits.
std::optional<uint32_t> idArg(const json& args, const char* name) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned value beyond the int64_t range is capped at 2^33 before the cast, so it keeps its
  // sign. 2^33 is still above the 32-bit limit tested next and is refused.
  int64_t v = it->is_number_unsigned() ? int64_t(std::min<uint64_t>(it->get<uint64_t>(), 1ULL << 33)) : it->get<int64_t>();
  if (v < 0 || v > 0xffffffffLL) return std::nullopt;
  return uint32_t(v);
}

// The fraction is kept: 2 s and 500000 ns give 2000.5.
double toMillis(const struct timespec& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6; }

// Copying or printing a parsed value recurses once per level, so a body of a
// million brackets would overflow the stack; no call of the page nests deeply.
constexpr size_t kMaxJsonDepth = 256;

// Runs on the raw text before json::parse and counts open brackets only; whether they pair up is
// left to the parser. Brackets inside strings do not count, so quotes and escapes are followed: in
// "a\"[" the escaped quote does not end the string. Exactly limit levels pass, one more fails.
bool nestingWithin(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only with depth above 0, so a stray closing bracket cannot wrap the unsigned
      // count.
      --depth;
    }
  }
  return true;
}

// The path the open descriptor really names, symlinks and all resolved.
std::optional<std::string> openedPath(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target without an error, so a full buffer may hold half a path; it is
    // doubled and read again until room is left over.
    if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
    buffer.resize(buffer.size() * 2);
  }
}
}  // namespace

std::string systemError(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// The save command carries a whole file as its body and gets the download cap. parseIpcRequest
// applies the result before it looks at the call's headers or JSON.
size_t requestBodyLimit(std::string_view command) {
  return command == kSaveDownloadCommand ? kMaxDownloadBytes : kMaxRequestBytes;
}

std::string ipcCommandOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  std::string_view rest = url.substr(scheme + 3);
  size_t slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  return percentDecode(path.substr(0, path.find_first_of("?#")));
}

// Gives the call, or the text of the first check that failed, which handleIpcRequest sends back
// with status 500. The invoke key must be present but is only copied here; handleCall compares it.
std::variant<IpcCall, std::string> parseIpcRequest(const HttpRequest& request) {
  IpcCall call;
  if (!originOf(request.url)) return std::string("invalid request address");
  call.command = ipcCommandOf(request.url);
  if (call.command.empty()) return std::string("missing command name");
  if (request.body.size() > requestBodyLimit(call.command)) return std::string("the request body is too large");
  call.headers = request.headers;

  auto key = findHeader(request.headers, kInvokeKeyHeader);
  if (!key) return std::string("missing ") + kInvokeKeyHeader + " header";
  call.invokeKey = *key;
  auto pageOrigin = findHeader(request.headers, "Origin");
  if (!pageOrigin) return std::string("missing Origin header");
  // Brought to the form originOf writes, since dispatch compares it as text with kAssetOrigin.
  auto parsedOrigin = originOf(*pageOrigin);
  if (!parsedOrigin) return "Origin header is not a valid URL: " + *pageOrigin;
  call.origin = *parsedOrigin;
  auto cb = findHeader(request.headers, kCallbackHeader);
  if (!cb) return std::string("missing ") + kCallbackHeader + " header";
  auto cbId = parseId(cb);
  if (!cbId) return std::string(kCallbackHeader) + " header is not a number: " + *cb;
  auto err = findHeader(request.headers, kErrorHeader);
  if (!err) return std::string("missing ") + kErrorHeader + " header";
  auto errId = parseId(err);
  if (!errId) return std::string(kErrorHeader) + " header is not a number: " + *err;
  call.callback = *cbId;
  call.error = *errId;

  // A missing type counts as JSON, and the prefix test also accepts "application/json;
  // charset=utf-8". A body of any other type stays raw bytes, which is how the save command gets
  // its file by HTTP.
  std::string type = findHeader(request.headers, "Content-Type").value_or("application/json");
  if (type.rfind("application/json", 0) == 0) {
    if (request.body.empty()) {
      call.args = json::object();
    } else {
      std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
      if (!nestingWithin(text, kMaxJsonDepth)) return std::string("the request body is nested too deeply");
      // With exceptions turned off, a syntax error comes back as a discarded value.
      json parsed = json::parse(text, nullptr, false);
      if (parsed.is_discarded()) return std::string("the request body is not valid JSON");
      call.args = std::move(parsed);
    }
  } else {
    call.args = request.body;
  }
  return call;
}

// Reads the same call from one JSON object with cmd, invokeKey, callback and error, plus optional
// payload and options.headers. The origin is a separate argument: handleChannelMessage passes the
// page's address, so a message cannot state its own.
std::variant<IpcCall, std::string> parseChannelMessage(const std::string& text, const std::string& origin) {
  // The command is unknown before the parse, so the general cap holds here for the save command
  // too.
  if (text.size() > kMaxRequestBytes) return std::string("the request body is too large");
  if (!nestingWithin(text, kMaxJsonDepth)) return std::string("the message is nested too deeply");
  json msg = json::parse(text, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) return std::string("the message is not a JSON object");
  IpcCall call;
  auto str = [&](const char* k) -> std::optional<std::string> {
    auto it = msg.find(k);
    if (it == msg.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Only an unsigned JSON integer of at most 32 bits counts: -1, 3.0 and "7" are all reported as
  // missing.
  auto id = [&](const char* k) -> std::optional<uint32_t> {
    auto it = msg.find(k);
    if (it == msg.end() || !it->is_number_unsigned()) return std::nullopt;
    uint64_t v = it->get<uint64_t>();
    if (v > 0xffffffffULL) return std::nullopt;
    return uint32_t(v);
  };
  auto cmd = str("cmd");
  auto key = str("invokeKey");
  auto cb = id("callback");
  auto err = id("error");
  if (!cmd || cmd->empty()) return std::string("missing cmd");
  if (!key) return std::string("missing invokeKey");
  if (!cb || !err) return std::string("missing callback or error id");
  auto o = originOf(origin);
  if (!o) return std::string("the page address is not a valid URL");
  call.command = *cmd;
  call.invokeKey = *key;
  call.callback = *cb;
  call.error = *err;
  call.origin = *o;
  auto payload = msg.find("payload");
  // A payload can be any JSON value, not just an object; an absent one becomes an empty object.
  call.args = payload == msg.end() ? json::object() : *payload;
  // A file handed over comes as a list of byte values on this road.
  if (call.command == kSaveDownloadCommand && call.args.index() == 0 && std::get<json>(call.args).is_array()) {
    std::vector<uint8_t> bytes;
    for (const auto& b : std::get<json>(call.args)) {
      // Checked before the cast, which would turn 256 into 0. One bad element refuses the whole
      // call.
      if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return std::string("the payload is not a list of bytes");
      bytes.push_back(uint8_t(b.get<uint64_t>()));
    }
    // Assigned only after the loop, because it destroys the array the loop reads.
    call.args = std::move(bytes);
  }
  // Only string members become headers, and others are skipped. The save command looks for its
  // file name among them.
  if (auto options = msg.find("options"); options != msg.end() && options->is_object())
    if (auto h = options->find("headers"); h != options->end() && h->is_object())
      for (const auto& [name, value] : h->items())
        if (value.is_string()) call.headers.emplace_back(name, value.get<std::string>());
  return call;
}

Answer Answer::value(const json& v) {
  Answer a;
  a.body = toBytes(dumpJson(v));
  return a;
}
Answer Answer::bytes(std::vector<uint8_t> b) {
  Answer a;
  a.contentType = "application/octet-stream";
  a.body = std::move(b);
  return a;
}
// The text travels as a JSON string with ok cleared; answerToHttp then writes "error" in the
// status header, and answerToScript picks the error callback.
Answer Answer::failure(const std::string& text) {
  Answer a = value(json(text));
  a.ok = false;
  return a;
}

namespace {
void addCallHeaders(HttpResponse& r) {
  setHeader(r.headers, "Access-Control-Allow-Origin", "*");
  // A page reading a cross-origin response sees only a few basic headers unless others are
  // exposed, and without this one it could not tell success from failure.
  setHeader(r.headers, "Access-Control-Expose-Headers", kStatusHeader);
}
// For requests that never became a call, such as a wrong method or a failed parse; these carry no
// kStatusHeader.
HttpResponse textResponse(int status, const std::string& text) {
  HttpResponse r;
  r.status = status;
  setHeader(r.headers, "Content-Type", "text/plain");
  addCallHeaders(r);
  r.body = toBytes(text);
  return r;
}
}  // namespace

// A failed command also gets status 200; the page tells the two apart by kStatusHeader.
HttpResponse answerToHttp(Answer answer) {
  HttpResponse r;
  r.status = 200;
  setHeader(r.headers, "Content-Type", answer.contentType);
  setHeader(r.headers, kStatusHeader, answer.ok ? "ok" : "error");
  addCallHeaders(r);
  r.body = std::move(answer.body);
  return r;
}

// Writes one script that hands the answer to the success or the error callback: a successful JSON
// null for callback 7 gives "window.hostBridge.runCallback(7,null)". JSON goes in as a literal,
// plain text as a quoted string, and any other type as Base64 that the page turns back into bytes.
std::string answerToScript(Answer answer, uint32_t callback, uint32_t error) {
  std::string script = "window.hostBridge.runCallback(" + std::to_string(answer.ok ? callback : error) + ",";
  std::string_view body(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
  if (answer.contentType == "application/json") {
    script += body.empty() ? "null" : body;
  } else if (answer.contentType == "text/plain") {
    // dumpJson adds the quotes and escapes, so a quote or line break in the text cannot end the
    // literal. The text is made valid UTF-8 first.
    script += dumpJson(json(sanitizeUtf8(body)));
  } else {
    script += "window.hostBridge.__bytesFromBase64(\"";
    // Base64 has no quote or backslash, so it fits between the quotes without escaping.
    script += base64Encode(answer.body);
    script += "\")";
  }
  script += ")";
  return script;
}

// Clears the count and starts a new interval, so each dropped call appears in just one line.
std::optional<std::string> DropCounter::report(Clock::time_point now) {
  if (pending_ == 0) return std::nullopt;
  std::string line = "host: dropped " + std::to_string(pending_) + (pending_ == 1 ? " call" : " calls") +
                     " with a wrong invoke key";
  pending_ = 0;
  last_ = now;
  return line;
}

// The first drop is reported at once, as no line has been written yet. Three more within kInterval
// only raise pending_ to 3, and a later drop or flush reports them together.
std::optional<std::string> DropCounter::drop(Clock::time_point now) {
  ++pending_;
  if (last_ && now - *last_ < kInterval) return std::nullopt;
  return report(now);
}

// The timer's side of drop: it counts nothing, and gives no line when it comes too early or
// nothing is pending.
std::optional<std::string> DropCounter::flush(Clock::time_point now) {
  if (last_ && now - *last_ < kInterval) return std::nullopt;
  return report(now);
}

std::optional<DropCounter::Clock::time_point> DropCounter::due() const {
  if (pending_ == 0) return std::nullopt;
  // Before any line has been written there is no interval to wait for; the clock's zero point
  // stands for already due.
  return last_ ? *last_ + kInterval : Clock::time_point{};
}

// Z85 writes five characters for every four bytes, so the 16 random bytes give a key of 20
// characters and meet the multiple-of-four rule.
std::string makeInvokeKey() {
  uint8_t raw[16];
  secureRandom(raw);
  return z85Encode(raw);
}

// Spells each letter in both cases so that a case-sensitive glob matches either: "Png2" becomes
// "*.[pP][nN][gG]2". A lone "*" stays a pattern for every file, not only for names with a dot.
std::string filterPattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string out = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      out += '[';
      out += char(std::tolower(c));
      out += char(std::toupper(c));
      out += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // A wildcard inside brackets stands for itself, so an extension cannot widen the pattern.
      out += '[';
      out += char(c);
      out += ']';
    } else {
      out += char(c);
    }
  }
  return out;
}

// The search starts at index 1, so a leading dot is no extension: ".profile" lacks one, "a.txt"
// does not, and neither does "a.".
bool lacksExtension(std::string_view fileName) {
  return fileName.size() <= 1 || fileName.find('.', 1) == std::string_view::npos;
}

// The path goes to the system calls and shown goes into the error text, so the page reads back the
// form it sent.
std::variant<json, std::string> fileStatus(const std::string& path, const std::string& shown) {
  struct stat st {};
  struct stat lst {};
  // stat follows symlinks, so size, times and type are the target's, and a dangling link fails
  // here.
  if (::stat(path.c_str(), &st) != 0)
    return "failed to get metadata of path: " + shown + " with error: " + systemError(errno);
  // Only lstat sees the link itself. If the path vanishes between the two calls, the answer is
  // simply false.
  bool symlink = ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  // Times are in milliseconds. readonly looks at the owner's write bit alone: mode 0444 gives
  // true, 0644 false, whoever runs the host.
  return json{{"isFile", S_ISREG(st.st_mode)},
              {"isDirectory", S_ISDIR(st.st_mode)},
              {"isSymlink", symlink},
              {"size", uint64_t(st.st_size)},
              {"mtime", toMillis(st.st_mtim)},
              {"atime", toMillis(st.st_atim)},
              {"birthtime", nullptr},
              {"readonly", (st.st_mode & S_IWUSR) == 0},
              {"fileAttributes", nullptr},
              {"dev", uint64_t(st.st_dev)},
              {"ino", uint64_t(st.st_ino)},
              {"mode", uint32_t(st.st_mode)},
              {"nlink", uint64_t(st.st_nlink)},
              {"uid", uint32_t(st.st_uid)},
              {"gid", uint32_t(st.st_gid)},
              {"rdev", uint64_t(st.st_rdev)},
              {"blksize", uint64_t(st.st_blksize)},
              {"blocks", uint64_t(st.st_blocks)}};
}

// Gives the file's bytes or an error text that names the path as the page wrote it. The order
// matters: type by path, open, type by descriptor, real path against the readable set, then size,
// and no content is read before all of these pass.
std::variant<std::vector<uint8_t>, std::string> readWholeFile(const std::string& path, const std::string& shown,
                                                              const ReadableSet& readable) {
  const std::string openFailed = "failed to open file at path: " + shown + " with error: ";
  const std::string tooLarge = "file too large: " + shown;
  // Only regular files: a device or a pipe never ends or never answers, and
  // O_NONBLOCK keeps a pipe without a writer from blocking the open itself.
  struct stat st {};
  // A failing stat is not reported here; the open below gives the error for it.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return openFailed + (S_ISDIR(st.st_mode) ? systemError(EISDIR) : "not a regular file");
  // O_NOCTTY matters if the path has become a terminal since the stat: opening it must not make it
  // the host's controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return openFailed + systemError(errno);
  // Closes the descriptor on every way out below, the caught exception included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return openFailed + systemError(errno);
  // The name may have come to mean another file between stat and open, so the type is asked again
  // of the descriptor itself.
  if (!S_ISREG(st.st_mode)) return openFailed + (S_ISDIR(st.st_mode) ? systemError(EISDIR) : "not a regular file");
  // The path was checked before the read was queued; what was opened is
  // checked again, in case the file was replaced (by a symlink) since.
  auto real = openedPath(fd);
  if (!real || !readable.allows(*real)) return "forbidden path: " + shown;
  // The size of what was opened, not of what the page saw earlier; the read
  // below stops at the cap too, for a file still growing.
  if (uint64_t(st.st_size) > kMaxReadBytes) return tooLarge;
  try {
    // Read straight into the answer; one spare byte shows the end without a
    // second buffer.
    std::vector<uint8_t> out(size_t(st.st_size) + 1);
    // length counts the bytes read so far; the vector's size is only the room for them.
    size_t length = 0;
    for (;;) {
      // For a 10-byte file the room is 11: one read brings 10, the next returns 0 and the loop
      // ends. A full buffer means the file has grown since fstat.
      if (length == out.size()) {
        if (length > kMaxReadBytes) return tooLarge;
        // Grows to at least 64 KiB, then doubles, but stops one byte above the cap; filling that
        // byte is what shows the file is too large.
        out.resize(std::min<size_t>(std::max<size_t>(length * 2, 65536), size_t(kMaxReadBytes) + 1));
      }
      ssize_t n = ::read(fd, out.data() + length, out.size() - length);
      if (n < 0) {
        if (errno == EINTR) continue;
        return "failed to read file at path: " + shown + " with error: " + systemError(errno);
      }
      if (n == 0) break;
      length += size_t(n);
      if (length > kMaxReadBytes) return tooLarge;
    }
    // Cuts the spare room, so the answer holds exactly the bytes read, even when the file shrank
    // meanwhile.
    out.resize(length);
    return out;
  } catch (const std::bad_alloc&) {
    // An uncaught throw on the worker would end the whole host.
    return "failed to read file at path: " + shown + " with error: " + systemError(ENOMEM);
  }
}

HostBridge::HostBridge(const AppContext& ctx, HostServices& services, std::string invokeKey)
    : ctx_(ctx), services_(services), key_(std::move(invokeKey)) {}

// Now carries the response itself, Later means the answer goes through the later function, and
// Drop means the key was wrong and later is not called. Many commands answer in place, so later
// may already have run when this returns Later.
IpcReply HostBridge::handleIpcRequest(const HttpRequest& request, const CallSource& source,
                                      std::function<void(HttpResponse)> later) {
  if (request.method == "OPTIONS") {
    IpcReply r;
    // A browser's preflight asks only which headers it may send and has no key yet, so it is
    // answered before any parsing.
    setHeader(r.response.headers, "Access-Control-Allow-Headers", "*");
    addCallHeaders(r.response);
    return r;
  }
  if (request.method != "POST") return {IpcReply::Kind::Now, textResponse(405, "only POST and OPTIONS are allowed")};
  auto parsed = parseIpcRequest(request);
  if (auto* text = std::get_if<std::string>(&parsed)) return {IpcReply::Kind::Now, textResponse(500, *text)};
  bool taken = handleCall(std::move(std::get<IpcCall>(parsed)), source,
                          [later = std::move(later)](Answer a) { later(answerToHttp(std::move(a))); });
  return {taken ? IpcReply::Kind::Later : IpcReply::Kind::Drop, {}};
}

void HostBridge::handleChannelMessage(const std::string& text, const std::string& pageUrl, const CallSource& source) {
  auto parsed = parseChannelMessage(text, pageUrl);
  if (auto* err = std::get_if<std::string>(&parsed)) {
    // Without a valid message there are no callback ids to answer to, so the refusal goes only to
    // the log.
    services_.logError("host: refused a channel message: " + *err);
    return;
  }
  IpcCall& call = std::get<IpcCall>(parsed);
  // Label and ids are copied out because call is moved away below, and the answer may come after
  // source has gone.
  std::string label = source.webviewLabel;
  const uint32_t cb = call.callback, er = call.error;
  handleCall(std::move(call), source, [this, label, cb, er](Answer a) {
    services_.evalScript(label, answerToScript(std::move(a), cb, er));
  });
}

// Writes a line now or sees to it that a timer will. The lock covers the counter and flushQueued_
// together, since the timer's function changes both as well.
void HostBridge::noteDropped() {
  std::lock_guard lock(dropMutex_);
  if (auto line = drops_.drop(DropCounter::Clock::now())) {
    services_.logError(*line);
    return;
  }
  queueDropReport();
}

// The calls dropped since the last line are reported when the next line is
// due, even if no further call comes. Called with dropMutex_ held.
void HostBridge::queueDropReport() {
  auto due = drops_.due();
  // One timer at a time is enough: its line reports whatever has piled up by then.
  if (flushQueued_ || !due) return;
  flushQueued_ = true;
  // Rounded up, since a wait cut short would wake before the line is due. A due time already past
  // gives zero or less, which is raised to 1 ms below.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - DropCounter::Clock::now());
  services_.runAfter(std::max(wait, std::chrono::milliseconds(1)), [this] {
    // Takes the lock itself, as the one held when the timer was queued has been released by then.
    std::lock_guard lock(dropMutex_);
    flushQueued_ = false;
    if (auto line = drops_.flush(DropCounter::Clock::now())) services_.logError(*line);
    else queueDropReport();  // woken early
  });
}

// Compares the key before anything in the call is acted on. False means that reply has not been
// called and will not be.
bool HostBridge::handleCall(IpcCall call, const CallSource& source, std::function<void(Answer)> reply) {
  if (call.invokeKey != key_) {
    noteDropped();
    return false;
  }
  dispatch(call, source, std::move(reply));
  return true;
}

// Sends a call with the right key to its command, or answers why not. The call is taken by
// reference so that the save branch can move the file's bytes out instead of copying them.
void HostBridge::dispatch(IpcCall& call, const CallSource& source, std::function<void(Answer)> reply) {
  const std::string& name = call.command;
  const bool local = call.origin == kAssetOrigin;
  if (name.rfind("plugin:", 0) != 0) {
    reply(Answer::failure(notFound(name)));
    return;
  }
  CallOrigin origin{source.windowLabel, source.webviewLabel, local, call.origin};
  // The gate sees the full name before the plugin is looked up, so an unknown command it refuses
  // reads as not allowed, not as not found.
  if (!gateAllows(ctx_.capabilities, name, origin)) {
    reply(Answer::failure("Command " + name + " not allowed by ACL"));
    return;
  }
  // 7 is the length of "plugin:". From "plugin:fs|stat" come the plugin "fs" and the command
  // "stat"; without a bar the whole rest is the plugin and the command is empty.
  std::string_view rest = std::string_view(name).substr(7);
  size_t bar = rest.find('|');
  std::string plugin(rest.substr(0, bar));
  std::string cmd = bar == std::string_view::npos ? "" : std::string(rest.substr(bar + 1));
  // Being listed decides only the error text: a command that no branch below takes is reported as
  // a missing command, not a missing plugin.
  static const char* kPlugins[] = {"dialog", "fs", "opener", "path", "event", "window", "webview",
                                   "app", "resources", "image", "menu", "download"};
  bool known = false;
  for (const char* p : kPlugins) known = known || plugin == p;
  if (!known) {
    reply(Answer::failure("plugin " + plugin + " not found"));
    return;
  }
  const json args = jsonArgs(call);

  if (plugin == "fs" && (cmd == "read_file" || cmd == "read_text_file")) {
    std::string error;
    auto path = stringArg(args, "path", cmd, error);
    if (!path) { reply(Answer::failure(error)); return; }
    // The page has its own written form of a path. Checks and system calls use the converted one,
    // while error texts keep the page's.
    auto system = pathFromPage(*path);
    if (!system || !readable_.allows(*system)) { reply(Answer::failure("forbidden path: " + *path)); return; }
    // The task holds this and passes readable_ on for the second check, so the bridge has to
    // outlive the queued work.
    services_.runOnWorker([this, p = std::move(*system), shown = *path, reply = std::move(reply)] {
      auto r = readWholeFile(p, shown, readable_);
      if (auto* text = std::get_if<std::string>(&r)) reply(Answer::failure(*text));
      else reply(Answer::bytes(std::move(std::get<std::vector<uint8_t>>(r))));
    });
    return;
  }
  if (plugin == "dialog" && cmd == "open") {
    OpenDialogRequest req;
    // Missing or mistyped options count as empty, so the dialog then opens with the request's
    // defaults.
    json opts = args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"] : json::object();
    // A mistyped member is answered, never thrown past the request handler.
    const std::string bad = "invalid args `options` for command `open`: ";
    for (auto [name, field] : {std::pair{"multiple", &req.multiple}, std::pair{"directory", &req.directory},
                               std::pair{"recursive", &req.recursive},
                               std::pair{"canCreateDirectories", &req.canCreateDirectories}}) {
      // An absent flag keeps its default; only one of the wrong type refuses the call.
      auto it = opts.find(name);
      if (it == opts.end()) continue;
      if (!it->is_boolean()) { reply(Answer::failure(bad + "`" + name + "` is not a boolean")); return; }
      *field = it->get<bool>();
    }
    if (opts.contains("title") && opts["title"].is_string()) req.title = opts["title"].get<std::string>();
    // A path the page got from an earlier pick comes back in its page form.
    if (opts.contains("defaultPath") && opts["defaultPath"].is_string()) {
      const std::string text = opts["defaultPath"].get<std::string>();
      req.defaultPath = pathFromPage(text).value_or(text);
    }
    if (opts.contains("filters") && opts["filters"].is_array()) {
      for (const auto& f : opts["filters"]) {
        if (!f.is_object()) continue;
        OpenDialogRequest::Filter filter;
        // Tested first because value() throws when the member exists with another type.
        if (f.contains("name") && !f["name"].is_string()) {
          reply(Answer::failure(bad + "a filter's `name` is not a string"));
          return;
        }
        filter.name = f.value("name", "");
        if (f.contains("extensions") && f["extensions"].is_array())
          for (const auto& e : f["extensions"])
            if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        req.filters.push_back(std::move(filter));
      }
    }
    services_.showOpenDialog(source.windowLabel, req,
                             [this, req, reply = std::move(reply)](std::optional<std::vector<std::string>> chosen) {
                               // No choice is a successful null, not a failure.
                               if (!chosen) { reply(Answer::value(nullptr)); return; }
                               // recursive counts only together with directory; for files it is
                               // ignored.
                               ReadableKind kind = !req.directory  ? ReadableKind::File
                                                   : req.recursive ? ReadableKind::FolderRecursive
                                                                   : ReadableKind::FolderFlat;
                               json shown = json::array();
                               for (const auto& p : *chosen) {
                                 // Added before the reply goes out, so the page can read a path as
                                 // soon as it has it.
                                 readable_.add(p, kind);
                                 shown.push_back(pathForPage(p));
                               }
                               // A multiple pick is a list even for one path; a single pick is the
                               // path alone.
                               if (req.multiple) reply(Answer::value(shown));
                               else if (shown.empty()) reply(Answer::value(nullptr));
                               else reply(Answer::value(shown.front()));
                             });
    return;
  }
  if (name == kSaveDownloadCommand) {
    // Raw bytes come from a non-JSON HTTP body or from a channel payload that was a list of
    // numbers; JSON arguments are refused here.
    auto* bytes = std::get_if<std::vector<uint8_t>>(&call.args);
    auto header = findHeader(call.headers, kFileNameHeader);
    if (!bytes || !header) {
      reply(Answer::failure("invalid args for command `save`: expected the file's bytes and its name"));
      return;
    }
    // The page names the file only; the folder is the host's.
    services_.runOnWorker([folder = services_.downloadFolder(), file = percentDecode(*header), data = std::move(*bytes),
                           reply = std::move(reply)] {
      // The task owns the folder, name and bytes and does not capture this, so the save needs
      // nothing from the bridge. saveDownload checks the decoded name.
      auto r = saveDownload(folder.path, file, data);
      if (auto* text = std::get_if<std::string>(&r)) { reply(Answer::failure(*text)); return; }
      const auto& saved = std::get<SavedDownload>(r);
      // The name can differ from the one asked for, since a taken name gets a number; the page
      // learns the real one here.
      reply(Answer::value({{"path", pathForPage(saved.path)}, {"name", saved.name}, {"folder", folder.label}}));
    });
    return;
  }
  if (plugin == "opener" && cmd == "open_url") {
    std::string error;
    auto url = stringArg(args, "url", cmd, error);
    if (!url) { reply(Answer::failure(error)); return; }
    // A second check after the gate: that one allowed the command, this one decides on the
    // address.
    if (!openerAllowsUrl(ctx_.capabilities, *url)) {
      reply(Answer::failure("Not allowed to open url " + *url));
      return;
    }
    // Gives an error text, empty on success.
    std::string failed = services_.openUrl(*url);
    reply(failed.empty() ? Answer::value(nullptr) : Answer::failure(failed));
    return;
  }
  // What is left answers at once. The flag tells an unknown command apart from a command's own
  // failure.
  bool handled = false;
  Answer a = runSync(plugin, cmd, args, source, handled);
  reply(handled ? std::move(a) : Answer::failure(notFound(name)));
}

Answer HostBridge::runSync(const std::string& plugin, const std::string& cmd, const json& args,
                           const CallSource& source, bool& handled) {
  // Set first so that each branch can simply return; only falling through to the end clears it.
  handled = true;
  std::string error;
  if (plugin == "fs" && cmd == "stat") {
    auto path = stringArg(args, "path", cmd, error);
    if (!path) return Answer::failure(error);
    auto system = pathFromPage(*path);
    // The same set that guards reading, so the page cannot probe files it was not given.
    if (!system || !readable_.allows(*system)) return Answer::failure("forbidden path: " + *path);
    auto r = fileStatus(*system, *path);
    if (auto* text = std::get_if<std::string>(&r)) return Answer::failure(*text);
    return Answer::value(std::get<json>(r));
  }
  if (plugin == "event" && (cmd == "listen" || cmd == "unlisten" || cmd == "emit" || cmd == "emit_to")) {
    auto event = stringArg(args, "event", cmd, error);
    if (!event) return Answer::failure(error);
    if (!isValidEventName(*event))
      return Answer::failure("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (cmd == "listen") {
      auto handler = idArg(args, "handler");
      if (!handler) return Answer::failure("invalid args `handler` for command `listen`: expected a callback id");
      EventTarget target;
      if (args.contains("target") && args["target"].is_object()) {
        const json& t = args["target"];
        // Checked up front because value() below would throw on a member that is not a string.
        if ((t.contains("kind") && !t["kind"].is_string()) || (t.contains("label") && !t["label"].is_string()))
          return Answer::failure("invalid args `target` for command `listen`: `kind` and `label` must be strings");
        target.kind = t.value("kind", "Any");
        target.label = t.value("label", "");
      }
      // The page has to keep this id: unlisten needs it together with the same event name.
      return Answer::value(events_.listen(*event, target, *handler));
    }
    if (cmd == "unlisten") {
      auto id = idArg(args, "eventId");
      if (!id) return Answer::failure("invalid args `eventId` for command `unlisten`: expected a number");
      events_.unlisten(*event, *id);
      return Answer::value(nullptr);
    }
    // Both emit and emit_to raise the event in the web view that called, with null when no payload
    // is given.
    raise(*event, args.value("payload", json(nullptr)), source.webviewLabel);
    return Answer::value(nullptr);
  }
  if (plugin == "app") {
    if (cmd == "name") return Answer::value(ctx_.package.name);
    if (cmd == "version" || cmd == "app_host_version") return Answer::value(formatSemVer(ctx_.package.version));
    if (cmd == "identifier") return Answer::value(ctx_.config.identifier);
    if (cmd == "bundle_type") return Answer::value(nullptr);
    // Accepted with null so the page's call succeeds; no listener is recorded.
    if (cmd == "register_listener" || cmd == "remove_listener") return Answer::value(nullptr);
  }
  // These are the values configured for the first window, not the live window's state. With no
  // window configured, the commands end as not found.
  if (plugin == "window" && !ctx_.config.windows.empty()) {
    const WindowConfig& w = ctx_.config.windows.front();
    if (cmd == "title") return Answer::value(w.title);
    if (cmd == "is_resizable") return Answer::value(w.resizable);
    if (cmd == "is_maximizable") return Answer::value(w.maximizable);
    if (cmd == "is_minimizable") return Answer::value(w.minimizable);
    if (cmd == "is_closable") return Answer::value(w.closable);
    if (cmd == "is_decorated") return Answer::value(w.decorations);
    if (cmd == "is_always_on_top") return Answer::value(w.alwaysOnTop);
    if (cmd == "get_all_windows") return Answer::value(json::array({w.label}));
  }
  if (plugin == "webview" && cmd == "get_all_webviews")
    return Answer::value(json::array({{{"windowLabel", kMainLabel}, {"label", kMainLabel}}}));
  // Works on the text alone and never touches the disk, so symlinks are not resolved and the path
  // need not exist.
  if (plugin == "path") {
    namespace fs = std::filesystem;
    // join has no path argument, so a missing one is no error yet; the other commands report it at
    // the end of this block.
    auto path = stringArg(args, "path", cmd, error);
    if (cmd == "basename" && path) return Answer::value(fs::path(*path).filename().string());
    if (cmd == "dirname" && path) return Answer::value(fs::path(*path).parent_path().string());
    if (cmd == "extname" && path) {
      std::string ext = fs::path(*path).extension().string();
      // extension() keeps its dot, so ".gz" from "a.tar.gz" becomes "gz". The empty case is split
      // off because substr(1) on an empty string throws.
      return Answer::value(ext.empty() ? ext : ext.substr(1));
    }
    if (cmd == "is_absolute" && path) return Answer::value(fs::path(*path).is_absolute());
    if (cmd == "normalize" && path) return Answer::value(fs::path(*path).lexically_normal().string());
    if (cmd == "join") {
      if (!args.contains("paths") || !args["paths"].is_array())
        return Answer::failure("invalid args `paths` for command `join`: expected a list");
      // An absolute part replaces what came before it: "a", "/b", "c" give "/b/c". Entries that
      // are not strings are skipped.
      fs::path joined;
      for (const auto& p : args["paths"])
        if (p.is_string()) joined /= p.get<std::string>();
      return Answer::value(joined.lexically_normal().string());
    }
    if (cmd == "basename" || cmd == "dirname" || cmd == "extname" || cmd == "is_absolute" || cmd == "normalize")
      return Answer::failure(error);
  }
  handled = false;
  return {};
}

void HostBridge::raise(const std::string& event, const json& payload, const std::string& label) {
  // The scripts are complete before the first one runs and the registry's lock is free, so a call
  // they set off can listen or unlisten.
  for (const auto& script : events_.deliveries(event, label, payload)) services_.evalScript(label, script);
}

// Shows the page the paths without adding them to the readable set; hovering over the window gives
// no right to read, only dragDrop does.
void HostBridge::dragEnter(const std::vector<std::string>& paths, DragPosition pos) {
  raise(dragEventName("drag-enter"), dragPayload(paths, pos));
}
void HostBridge::dragOver(DragPosition pos) { raise(dragEventName("drag-over"), {{"position", positionJson(pos)}}); }
// There is no position once the pointer has left, so the payload is null.
void HostBridge::dragLeave() { raise(dragEventName("drag-leave"), nullptr); }
void HostBridge::dragDrop(const std::vector<std::string>& paths, DragPosition pos) {
  for (const auto& p : paths) readable_.addDropped(p);
  raise(dragEventName("drag-drop"), dragPayload(paths, pos));
}

}  // namespace lumi::host
