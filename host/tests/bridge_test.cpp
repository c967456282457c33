/*
 * Drives the host side of the page bridge with no web view, dialog or browser, and checks what it
 * answers, grants and refuses. A call enters either ready-made, straight into the bridge, or as an
 * HTTP request that is parsed first; its answer comes back through a callback. The services object
 * stands for the outside world: it runs worker tasks on the spot unless told to queue them, and
 * keeps scripts, timers, opened links and log lines for later checks. Which paths are readable is
 * state held in the bridge, so picks and drops must come before the reads that rely on them. Files
 * live in temporary folders that vanish with each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config.hpp"
#include "ipc.hpp"
#include "url.hpp"
#include "page_scripts.hpp"
#include "test_table.hpp"

using namespace lumi::host;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs workers inline and records what the host would do in the web view.
class FakeServices : public HostServices {
 public:
  // Running the task before returning lets a test read the answer right after the call. Set
  // deferWorkers to open a gap between the bridge's checks and the worker's part.
  void runOnWorker(std::function<void()> task) override {
    if (deferWorkers) queued.push_back(std::move(task));
    else task();
  }
  // The queue is moved out before the tasks run, so a task that queues another does not change the
  // vector being walked. The new one waits for the next runQueued.
  void runQueued() {
    auto tasks = std::move(queued);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    queued.clear();
    for (auto& t : tasks) t();
  }
  bool deferWorkers = false;
  std::vector<std::function<void()>> queued;
  // Nothing fires by itself: a test takes the entry from timers and calls its task, after waiting
  // for the delay if the task looks at the clock.
  void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers.emplace_back(delay, std::move(task));
  }
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  // Answers before it returns, with whatever nextPick holds; an empty optional plays the user's
  // cancel. nextPick is not used up, so a later dialog gets the same answer until a test changes
  // it.
  void showOpenDialog(const std::string&, const OpenDialogRequest& request,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override {
    lastDialog = request;
    done(nextPick);
  }
  // The link is recorded, not opened, so the size of opened tells how many links got past the
  // bridge's own check.
  std::string openUrl(const std::string& url) override {
    opened.push_back(url);
    return "";
  }
  void evalScript(const std::string&, const std::string& script) override { scripts.push_back(script); }
  void logError(const std::string& line) override { errors.push_back(line); }
  DownloadFolder downloadFolder() override { return {downloads, "Downloads"}; }

  // Tests that save files replace this with a folder of their own.
  std::string downloads = "/nonexistent-download-folder";
  std::optional<std::vector<std::string>> nextPick;
  // Stays empty until a dialog is asked for, which lets a test prove that a call was refused
  // before any dialog was shown.
  std::optional<OpenDialogRequest> lastDialog;
  std::vector<std::string> opened, scripts, errors;
};

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/lumi-host-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  // Makes missing parent folders, so one call can lay down a deep path such as
  // dropped/a/b/c/deep.sav. The returned path is absolute, because the folder itself is.
  std::string file(const std::string& rel, const std::string& content) const {
    fs::path p = fs::path(path) / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is in the
    // file before the path is handed back.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string path;
};

// What a call came to. answered stays false when the callback was never run, which is how a
// dropped call looks, so check it before parsing a body that may be empty.
struct Outcome {
  bool answered = false;
  Answer answer;
  // Works for answers whose body is JSON. File contents come back as raw bytes and must be
  // compared through answer.body instead.
  json value() const { return json::parse(answer.body.begin(), answer.body.end()); }
  // A successful answer gives "<ok>" instead of being parsed, so a test that expected an error
  // fails with a readable mismatch even when the body is raw bytes.
  std::string error() const { return answer.ok ? "<ok>" : value().get<std::string>(); }
};

// Fixture with one bridge per test, so grants and subscriptions never leak between tests. Members
// are built in the order declared: the context needs the table, and the bridge needs both the
// context and the services.
class Bridge : public ::testing::Test {
 protected:
  lumi::host::testing::TestTable tt{lumi::host::testing::sampleDist()};
  AppContext ctx = buildAppContext(tt.table);
  FakeServices services;
  HostBridge bridge{ctx, services, "k3y-of-twenty-chars!"};

  // The defaults describe a call that passes the gate: default source, the page's own origin and
  // the right key. A test overrides just the part it wants refused.
  Outcome call(const std::string& cmd, json args = json::object(), CallSource source = {},
               std::string origin = kAssetOrigin, std::string key = "k3y-of-twenty-chars!", Headers headers = {}) {
    return callWith(cmd, std::move(args), source, origin, key, std::move(headers));
  }
  // Takes the arguments as JSON or as raw bytes. The callback writes to a local by reference, so
  // the answer must arrive before this returns; with deferWorkers set, a call that uses a worker
  // has to go to handleCall directly.
  Outcome callWith(const std::string& cmd, std::variant<json, std::vector<uint8_t>> args, CallSource source,
                   std::string origin, std::string key, Headers headers) {
    IpcCall c;
    c.command = cmd;
    c.invokeKey = key;
    c.origin = origin;
    // The two ids only need to be set; the answer is taken from the callback below, not from a
    // script that would carry them.
    c.callback = 1;
    c.error = 2;
    c.args = std::move(args);
    c.headers = std::move(headers);
    Outcome out;
    bridge.handleCall(c, source, [&](Answer a) {
      out.answered = true;
      out.answer = std::move(a);
    });
    return out;
  }
};

// Builds a request that is accepted as it stands. Entries in extra are applied last and take the
// place of the default with the same name, so a test can spoil one header and keep the rest valid.
HttpRequest ipcPost(const std::string& command, Headers extra = {}, std::string body = "{}") {
  HttpRequest r;
  r.method = "POST";
  // The command goes in as given, so callers write it percent-encoded: plugin%3Aapp%7Cname stands
  // for plugin:app|name.
  r.url = std::string(kIpcOrigin) + "/" + command;
  r.headers = {{"Origin", kAssetOrigin}, {kCallbackHeader, "10"}, {kErrorHeader, "20"},
               {kInvokeKeyHeader, "k3y-of-twenty-chars!"}, {"Content-Type", "application/json"}};
  for (auto& [k, v] : extra) setHeader(r.headers, k, v);
  r.body = toBytes(body);
  return r;
}

}  // namespace

// Three refusals with different texts: a command that is not granted to this source and origin, a
// plugin that does not exist, and a command that does not exist. The same plugin:app|version
// passes from the default source and is refused from another source or origin, so the grant
// depends on all three.
TEST_F(Bridge, GateRefusesWhatTheCapabilitySetDoesNotGrant) {
  struct Case {
    const char* command;
    CallSource source;
    const char* origin;
    const char* error;  // nullptr: passes the gate
  };
  const Case cases[] = {
      {"plugin:app|version", {}, kAssetOrigin, nullptr},
      {"plugin:dialog|message", {}, kAssetOrigin, "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:dialog|save", {}, kAssetOrigin, "Command plugin:dialog|save not allowed by ACL"},
      {"plugin:fs|exists", {}, kAssetOrigin, "Command plugin:fs|exists not allowed by ACL"},
      {"plugin:fs|write_file", {}, kAssetOrigin, "Command plugin:fs|write_file not allowed by ACL"},
      {"plugin:opener|open_path", {}, kAssetOrigin, "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:window|close", {}, kAssetOrigin, "Command plugin:window|close not allowed by ACL"},
      {"plugin:app|version", {"other", "other"}, kAssetOrigin, "Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version", {}, "https://evil.example", "Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version", {}, "lumivarrent://elsewhere", "Command plugin:app|version not allowed by ACL"},
      {"plugin:download|save", {"other", "other"}, kAssetOrigin, "Command plugin:download|save not allowed by ACL"},
      {"plugin:download|save", {}, "https://evil.example", "Command plugin:download|save not allowed by ACL"},
      {"plugin:tray|new", {}, kAssetOrigin, "plugin tray not found"},
      {"plugin:tray|set_title", {}, kAssetOrigin, "plugin tray not found"},
      {"plugin:window|available_monitors", {}, kAssetOrigin, "Command plugin:window|available_monitors not found"},
      {"greet", {}, kAssetOrigin, "Command greet not found"},
  };
  for (const auto& c : cases) {
    Outcome o = call(c.command, json::object(), c.source, c.origin);
    // Must stop the test here: error() on a call that was not answered would parse an empty body
    // and throw.
    ASSERT_TRUE(o.answered) << c.command;
    if (c.error) EXPECT_EQ(o.error(), c.error) << c.command << " from " << c.origin;
    else EXPECT_TRUE(o.answer.ok) << c.command;
  }
  // Pins the size of the whole grant set, so a command added or removed shows up even if the table
  // above does not name it.
  EXPECT_EQ(ctx.capabilities.allowed.size(), 95u);
}

// The values are compared after JSON parsing, so the bodies have to be quoted JSON strings, not
// bare text.
TEST_F(Bridge, ApplicationCommandsAnswerThePackage) {
  EXPECT_EQ(call("plugin:app|name").value(), "Lumivarrent");
  EXPECT_EQ(call("plugin:app|version").value(), "1.0.0");
  EXPECT_EQ(call("plugin:app|identifier").value(), "com.lumivarrent.desktop");
  EXPECT_EQ(call("plugin:window|title").value(), "Lumivarrent");
}

// A wrong key gets no answer, just a log line, and the log is limited in rate so that a flood of
// calls does not become a flood of lines. Of 1000 drops the first is reported alone and the other
// 999 share one line. These counts need the loop to finish within a second.
TEST_F(Bridge, WrongInvokeKeyCallsAreDroppedAndCountedWithoutTheKeys) {
  const int calls = 1000;
  for (int i = 0; i < calls; ++i) {
    bool later = false;
    IpcReply r = bridge.handleIpcRequest(ipcPost("plugin%3Aapp%7Cname", {{kInvokeKeyHeader, "not-the-key"}}), {},
                                         [&](HttpResponse) { later = true; });
    ASSERT_EQ(r.kind, IpcReply::Kind::Drop);
    ASSERT_FALSE(later);
  }
  // The first drop is reported at once, the rest in one line once a second has passed.
  ASSERT_EQ(services.errors.size(), 1u);
  // The first waiting drop sets a timer and the later ones join it; 999 waiting calls must not
  // mean 999 timers.
  ASSERT_EQ(services.timers.size(), 1u);
  EXPECT_GT(services.timers[0].first.count(), 0);
  EXPECT_LE(services.timers[0].first.count(), 1000);
  // The counter compares real clock times, so the delay has to pass before the timer's task is run
  // by hand. Run early, it would find that the second is not over and report nothing.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + services.timers[0].first);
  services.timers[0].second();
  ASSERT_EQ(services.errors.size(), 2u);
  EXPECT_EQ(services.errors[0], "host: dropped 1 call with a wrong invoke key");
  EXPECT_EQ(services.errors[1], "host: dropped 999 calls with a wrong invoke key");
  for (const auto& line : services.errors) {
    // Neither the key that was sent nor the real one may reach the log.
    EXPECT_EQ(line.find("not-the-key"), std::string::npos);
    EXPECT_EQ(line.find(bridge.invokeKey()), std::string::npos);
  }
  // The message channel drops and counts the same way.
  Outcome o = call("plugin:app|name", json::object(), {}, kAssetOrigin, "not-the-key");
  // Still unanswered here, although this call skipped the HTTP parsing: the key is checked in the
  // part both ways share.
  EXPECT_FALSE(o.answered);
}

// One second's window, followed with times passed in by hand. The drop at t0 is reported, those at
// 1, 500 and 999 ms are held, and the flush at 1 s reports 3. That flush opens a new window, so
// the drop at 1.5 s is held and the one at 2 s reports both.
TEST(DropCounter, AtMostOneLineASecondAndEveryCallCounted) {
  using namespace std::chrono_literals;
  DropCounter counter;
  // Chosen time points instead of the running clock, so both sides of the window's edge can be hit
  // to the millisecond.
  const auto t0 = DropCounter::Clock::time_point{} + 100s;
  EXPECT_FALSE(counter.due());
  EXPECT_EQ(counter.drop(t0), "host: dropped 1 call with a wrong invoke key");
  // A drop that was reported at once leaves nothing waiting, hence no time at which a flush is
  // due.
  EXPECT_FALSE(counter.due());
  for (auto t : {t0 + 1ms, t0 + 500ms, t0 + 999ms}) EXPECT_FALSE(counter.drop(t));
  EXPECT_EQ(counter.due(), t0 + 1s);
  // One millisecond early gives nothing and keeps the count, as the next line still finds all 3.
  EXPECT_FALSE(counter.flush(t0 + 999ms));
  EXPECT_EQ(counter.flush(t0 + 1s), "host: dropped 3 calls with a wrong invoke key");
  EXPECT_FALSE(counter.flush(t0 + 5s));  // nothing waits
  EXPECT_FALSE(counter.drop(t0 + 1500ms));
  // Once the window is over, a drop reports itself together with what was held: the one from 1.5 s
  // plus this one makes 2.
  EXPECT_EQ(counter.drop(t0 + 2s), "host: dropped 2 calls with a wrong invoke key");
  EXPECT_EQ(counter.drop(t0 + 10s), "host: dropped 1 call with a wrong invoke key");
}

// A picked file opens up that one file, a dropped file likewise, and a dropped folder opens
// everything below it. Neighbours in the same folder stay closed, and both reading and asking for
// the status follow the same grant.
TEST_F(Bridge, ReadsOnlyWhatWasPickedOrDropped) {
  TempDir dir;
  const std::string picked = dir.file("picked/red.sav", "RED");
  const std::string neighbour = dir.file("picked/blue.sav", "BLUE");
  const std::string deep = dir.file("dropped/a/b/c/deep.sav", "DEEP");
  const std::string single = dir.file("single/one.sav", "ONE");
  const std::string beside = dir.file("single/two.sav", "TWO");
  const std::string outside = dir.file("secret.txt", "SECRET");

  // Refused before the pick, so the later success can only come from the pick.
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", picked}}).error(), "forbidden path: " + picked);
  services.nextPick = std::vector<std::string>{picked};
  Outcome pick = call("plugin:dialog|open",
                      {{"options", {{"multiple", false}, {"directory", false},
                                    {"filters", {{{"name", "Saves"}, {"extensions", {"sav", "dat"}}},
                                                 {{"name", "All"}, {"extensions", {"*"}}}}}}}});
  // With multiple off the answer is a bare string, not a list of one.
  EXPECT_EQ(pick.value(), picked);
  ASSERT_TRUE(services.lastDialog);
  ASSERT_EQ(services.lastDialog->filters.size(), 2u);
  EXPECT_EQ(services.lastDialog->filters[0].name, "Saves");
  EXPECT_EQ(services.lastDialog->filters[1].extensions, std::vector<std::string>{"*"});

  // Grants by dropping: a folder with a file four levels down, and a single file whose neighbour
  // must stay out of reach.
  bridge.dragDrop({dir.path + "/dropped", single}, {1, 2});

  struct Case {
    std::string path;
    const char* content;  // nullptr: refused
  };
  const Case cases[] = {
      {picked, "RED"},
      {neighbour, nullptr},
      {deep, "DEEP"},
      {single, "ONE"},
      {beside, nullptr},
      {outside, nullptr},
      {dir.path + "/dropped/a/../../secret.txt", nullptr},
      {dir.path + "/dropped/a/./b/c/deep.sav", "DEEP"},
      {"relative/red.sav", nullptr},
  };
  for (const auto& c : cases) {
    Outcome o = call("plugin:fs|read_file", {{"path", c.path}});
    if (c.content) {
      ASSERT_TRUE(o.answer.ok) << c.path << ": " << o.error();
      EXPECT_EQ(o.answer.contentType, "application/octet-stream");
      EXPECT_EQ(std::string(o.answer.body.begin(), o.answer.body.end()), c.content) << c.path;
      EXPECT_EQ(call("plugin:fs|stat", {{"path", c.path}}).value()["size"], std::string(c.content).size());
    } else {
      // The message repeats the path as the page wrote it, not the folded form.
      EXPECT_EQ(o.error(), "forbidden path: " + c.path);
      EXPECT_EQ(call("plugin:fs|stat", {{"path", c.path}}).error(), "forbidden path: " + c.path);
    }
  }
}

// Failures that come after the path check: a path within a grant but missing on disk answers with
// the system's error, not with "forbidden path".
TEST_F(Bridge, FileSystemErrorsAndCancelledDialog) {
  TempDir dir;
  bridge.dragDrop({dir.path + "/gone"}, {});  // unreadable status: kept as a folder
  const std::string missing = dir.path + "/gone/x.sav";
  // rfind with position 0 tests for a prefix. The rest is the system's own wording, which the test
  // leaves open.
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", missing}}).error().rfind("failed to open file at path: " + missing + " with error: ", 0), 0u);
  EXPECT_EQ(call("plugin:fs|stat", {{"path", missing}}).error().rfind("failed to get metadata of path: " + missing + " with error: ", 0), 0u);
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", 7}}).error(), "invalid args `path` for command `read_file`: expected a string");
  services.nextPick = std::nullopt;
  Outcome cancelled = call("plugin:dialog|open", {{"options", {{"multiple", false}}}});
  EXPECT_TRUE(cancelled.answer.ok);
  // Cancelling is a successful answer holding null, so the page can tell it from a failed dialog.
  EXPECT_TRUE(cancelled.value().is_null());
}

// The answer has to be the same for an existing and a missing prefix, or the page could find out
// which files exist outside its grants.
TEST_F(Bridge, PathsWithNulAreForbiddenWhetherOrNotTheirPrefixExists) {
  TempDir dir;
  const std::string picked = dir.file("picked/red.sav", "RED");
  dir.file("probe/exists", "");
  services.nextPick = std::vector<std::string>{picked};
  ASSERT_TRUE(call("plugin:dialog|open", {{"options", json::object()}}).answer.ok);
  // Folded as text, each probe names the picked file; the system call would
  // stop at the NUL and see X.
  for (const std::string& x : {dir.path + "/probe/exists", dir.path + "/probe/missing", std::string("/etc/passwd")}) {
    std::string probe = x + '\0';
    // Adds one "/.." for each slash, which is one for each folder or file name in x. For
    // /etc/passwd that gives two, enough to fold back to the root before the picked path is
    // appended.
    for (char c : x) if (c == '/') probe += "/..";
    probe += picked;
    // Shows that the probe would pass a check on the folded text alone, so the refusals below must
    // come from the NUL and not from a path that was never granted.
    ASSERT_EQ(fs::path(probe).lexically_normal(), picked);
    for (const char* cmd : {"plugin:fs|stat", "plugin:fs|read_file"})
      EXPECT_EQ(call(cmd, {{"path", probe}}).error(), "forbidden path: " + probe) << cmd << " " << x;
  }
  // The plain path still reads, so the probes did not spoil the grant.
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", picked}}).answer.ok, true);
}

// Answers are JSON and need valid UTF-8, but a file name can hold any bytes. A stray byte is shown
// as U+FFFD followed by its hex digits, so E9 becomes the mark and "E9", and the host turns that
// text back into the real name.
TEST_F(Bridge, NamesThatAreNotUtf8RoundTripThroughThePage) {
  TempDir dir;
  const std::string latin1 = dir.file("Pok\xE9mon Red.sav", "LATIN1");   // a name from an old archive
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, E9
  // would become part of the \xBD escape.
  const std::string lookalike = dir.file("Pok\xEF\xBF\xBD" "E9mon Red.sav", "REAL U+FFFD");
  services.nextPick = std::vector<std::string>{latin1};
  Outcome pick = call("plugin:dialog|open", {{"options", json::object()}});
  ASSERT_TRUE(pick.answer.ok) << pick.error();
  const std::string shown = pick.value().get<std::string>();
  EXPECT_EQ(shown, dir.path + "/Pok\xEF\xBF\xBD" "E9mon Red.sav");
  // Given back as the dialog's starting point, it names the same file.
  call("plugin:dialog|open", {{"options", {{"defaultPath", shown}}}});
  // The dialog receives the real bytes, not the text shown to the page.
  EXPECT_EQ(services.lastDialog->defaultPath, latin1);
  Outcome read = call("plugin:fs|read_file", {{"path", shown}});
  ASSERT_TRUE(read.answer.ok) << read.error();
  EXPECT_EQ(std::string(read.answer.body.begin(), read.answer.body.end()), "LATIN1");
  EXPECT_EQ(call("plugin:fs|stat", {{"path", shown}}).value()["size"], 6);
  // The file whose name really holds U+FFFD is another path, never picked.
  const std::string other = pathForPage(lookalike);
  // This name already contains the text that the other file is shown as. The two must look
  // different to the page, or a grant for one would read the other.
  EXPECT_NE(other, shown);
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", other}}).error(), "forbidden path: " + other);

  // Drops carry the same text.
  uint32_t handler = 9;
  call("plugin:event|listen", {{"event", "lumivarrent://drag-drop"}, {"handler", handler}});
  bridge.dragDrop({lookalike}, {});
  ASSERT_EQ(services.scripts.size(), 1u);
  const std::string prefix = "window.hostBridge.runCallback(9,";
  // Cuts off the call's opening and its closing parenthesis, leaving the event record as plain
  // JSON.
  json record = json::parse(services.scripts[0].substr(prefix.size(), services.scripts[0].size() - prefix.size() - 1));
  EXPECT_EQ(record["payload"]["paths"], json({other}));
  // Readable now, because the drop granted it; the same path was refused a few lines above.
  Outcome dropped = call("plugin:fs|read_file", {{"path", other}});
  EXPECT_EQ(std::string(dropped.answer.body.begin(), dropped.answer.body.end()), "REAL U+FFFD");
}

// The size limit has to hold for the file as it is when opened. An earlier status call proves
// nothing, since the file can grow between the two.
TEST_F(Bridge, FilesOverTheCapAreRefusedAsOpenedNotAsStatedBefore) {
  TempDir dir;
  const std::string save = dir.file("drop/growing.sav", "small");
  const std::string full = dir.file("drop/full.sav", "");
  bridge.dragDrop({dir.path + "/drop"}, {});
  EXPECT_EQ(call("plugin:fs|stat", {{"path", save}}).value()["size"], 5);  // the page's own check passes
  ASSERT_EQ(::truncate(save.c_str(), off_t(kMaxReadBytes) + 1), 0);        // then the file grows
  // One byte over the cap is refused.
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", save}}).error(), "file too large: " + save);
  ASSERT_EQ(::truncate(full.c_str(), off_t(kMaxReadBytes)), 0);
  // Exactly the cap is allowed, so the limit includes its own value, and the whole content comes
  // back.
  Outcome atCap = call("plugin:fs|read_file", {{"path", full}});
  ASSERT_TRUE(atCap.answer.ok) << atCap.error();
  EXPECT_EQ(atCap.answer.body.size(), kMaxReadBytes);
}

// Being granted is not enough to be read: folders, pipes and devices fail at the open, without
// hanging or reading without end. The second half shows that the opened file itself is checked,
// not just the path that was asked for.
TEST_F(Bridge, ReadsOnlyRegularFilesAndChecksWhatWasOpened) {
  TempDir dir;
  const std::string save = dir.file("drop/red.sav", "RED");
  const std::string secret = dir.file("secret.txt", "SECRET");
  fs::create_directories(dir.path + "/drop/sub");
  const std::string fifo = dir.path + "/drop/pipe.sav";  // no writer: a blocking open never returns
  // The name ends in .sav like a real save, so it has to be refused by its type and not by its
  // name.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // All of these are dropped, so they are granted and the errors below come from opening, not from
  // the path check.
  bridge.dragDrop({dir.path + "/drop", "/dev/null", "/dev/zero"}, {});

  struct Case {
    std::string path;
    const char* error;  // prefix; nullptr: read
  };
  const Case cases[] = {
      {save, nullptr},
      {dir.path + "/drop/sub", "failed to open file at path: "},
      {fifo, "failed to open file at path: "},
      {"/dev/null", "failed to open file at path: "},
      {"/dev/zero", "failed to open file at path: "},  // would fill memory
  };
  for (const auto& c : cases) {
    Outcome o = call("plugin:fs|read_file", {{"path", c.path}});
    ASSERT_TRUE(o.answered) << c.path;
    if (!c.error) {
      EXPECT_TRUE(o.answer.ok) << c.path << ": " << o.error();
      continue;
    }
    EXPECT_EQ(o.error().rfind(c.error + c.path + " with error: ", 0), 0u) << o.error();
    EXPECT_TRUE(call("plugin:fs|stat", {{"path", c.path}}).answer.ok) << c.path;  // the status is harmless
  }

  // The file is swapped for a link to a file never picked after the check,
  // before the worker opens it.
  services.deferWorkers = true;
  // Lives outside the callback because the answer arrives later, in runQueued. The call helper
  // cannot be used here: its result is a local that is gone by then.
  Outcome swapped;
  IpcCall c;
  c.command = "plugin:fs|read_file";
  c.invokeKey = bridge.invokeKey();
  c.origin = kAssetOrigin;
  c.args = json{{"path", save}};
  bridge.handleCall(c, {}, [&](Answer a) {
    swapped.answered = true;
    swapped.answer = std::move(a);
  });
  // Confirms that the read is still waiting, so the swap really falls between the check and the
  // open.
  ASSERT_FALSE(swapped.answered);
  // The name has to be freed first, since a link cannot be created over an existing file.
  fs::remove(save);
  fs::create_symlink(secret, save);
  services.runQueued();
  ASSERT_TRUE(swapped.answered);
  // The path is the one granted, yet what it now leads to is not. The message names the requested
  // path and does not reveal the link's target.
  EXPECT_EQ(swapped.error(), "forbidden path: " + save);
}

// A drag becomes a script call for each listener of that event, and the dropped paths are granted
// as well. Three drag steps give two scripts here, since enter and drop each have a listener and
// over has none.
TEST_F(Bridge, DragEventsReachSubscribersWithPathsAfterTheyBecomeReadable) {
  TempDir dir;
  const std::string a = dir.file("a.sav", "A"), b = dir.file("b.sav", "B"), c = dir.file("c.sav", "C");
  uint32_t handler = 77;
  Outcome sub = call("plugin:event|listen", {{"event", "lumivarrent://drag-drop"},
                                             {"target", {{"kind", "Webview"}, {"label", "main"}}},
                                             {"handler", handler}});
  ASSERT_TRUE(sub.answer.ok);
  // Subscribing without a target works too; this listener receives the first of the two scripts.
  call("plugin:event|listen", {{"event", "lumivarrent://drag-enter"}, {"handler", 78}});
  // A space and an exclamation mark are not accepted in an event name.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "bad name!"}, {"handler", 1}}).answer.ok, false);

  bridge.dragEnter({a, b, c}, {10, 20});
  bridge.dragOver({11, 21});  // nobody listens
  bridge.dragDrop({a, b, c}, {12, 22});
  ASSERT_EQ(services.scripts.size(), 2u);
  // Scripts are kept in order, so index 0 is the enter and index 1 the drop.
  const std::string& drop = services.scripts[1];
  const std::string prefix = "window.hostBridge.runCallback(77,";
  ASSERT_EQ(drop.rfind(prefix, 0), 0u) << drop;
  json record = json::parse(drop.substr(prefix.size(), drop.size() - prefix.size() - 1));
  EXPECT_EQ(record["event"], "lumivarrent://drag-drop");
  // The id in the record is the one the subscription returned, and the same value ends the
  // subscription further down.
  EXPECT_EQ(record["id"], sub.value());
  EXPECT_EQ(record["payload"]["paths"], json({a, b, c}));
  EXPECT_EQ(record["payload"]["position"], json({{"x", 12}, {"y", 22}}));
  EXPECT_TRUE(call("plugin:fs|read_file", {{"path", b}}).answer.ok);

  call("plugin:event|unlisten", {{"event", "lumivarrent://drag-drop"}, {"eventId", sub.value()}});
  bridge.dragDrop({a}, {});
  // Still the two from before: this drop came after the listener was removed.
  EXPECT_EQ(services.scripts.size(), 2u);
}

// Mail, telephone, http and https links pass; any other scheme here is refused with the link
// quoted back.
TEST_F(Bridge, OpenerAllowsOnlyTheFourPatterns) {
  for (const char* ok : {"mailto:a@b.c", "tel:+123", "http://example.com/x", "https://example.com"})
    EXPECT_TRUE(call("plugin:opener|open_url", {{"url", ok}}).answer.ok) << ok;
  for (const char* bad : {"file:///etc/passwd", "lumivarrent://localhost/", "javascript:alert(1)", "ftp://x"})
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", bad}}).error(), std::string("Not allowed to open url ") + bad);
  // Four accepted and none of the refused ones: the check comes before the link is handed on.
  EXPECT_EQ(services.opened.size(), 4u);
}

// Requests that cannot become a call get their answer at once, as plain text with an HTTP status,
// since there may be no usable callback id to answer to. The cases start from a valid request and
// spoil one thing each.
TEST(IpcParsing, RequestsThatAreNotCalls) {
  struct Case {
    HttpRequest request;
    int status;
    const char* text;  // body of the immediate answer
  };
  HttpRequest options = ipcPost("x");
  options.method = "OPTIONS";
  HttpRequest get = ipcPost("x");
  get.method = "GET";
  const Case cases[] = {
      {options, 200, ""},
      {get, 405, "only POST and OPTIONS are allowed"},
      {ipcPost("plugin%3Aapp%7Cname", {{"Origin", "not a url"}}), 500, "Origin header is not a valid URL: not a url"},
      {ipcPost("plugin%3Aapp%7Cname", {{kCallbackHeader, "abc"}}), 500, "Lumi-Callback header is not a number: abc"},
      {ipcPost("plugin%3Aapp%7Cname", {{kErrorHeader, "-1"}}), 500, "Lumi-Error header is not a number: -1"},
      {ipcPost("plugin%3Aapp%7Cname", {}, "{not json"), 500, "the request body is not valid JSON"},
      {ipcPost(""), 500, "missing command name"},
  };
  lumi::host::testing::TestTable tt(lumi::host::testing::sampleDist());
  AppContext ctx = buildAppContext(tt.table);
  FakeServices services;
  HostBridge bridge(ctx, services, "k3y-of-twenty-chars!");
  for (const auto& c : cases) {
    // The late callback fails the test, so each of these must be settled before the function
    // returns.
    auto r = bridge.handleIpcRequest(c.request, {}, [](HttpResponse) { FAIL() << "answered later"; });
    ASSERT_EQ(r.kind, IpcReply::Kind::Now) << c.text;
    EXPECT_EQ(r.response.status, c.status) << c.text;
    EXPECT_EQ(std::string(r.response.body.begin(), r.response.body.end()), c.text);
    // Sent with failures too; without it the browser would hide the error text from a page of
    // another origin.
    EXPECT_EQ(findHeader(r.response.headers, "Access-Control-Allow-Origin"), "*");
  }
  // A missing header is told apart from an invalid one. It is removed by hand because ipcPost can
  // replace a default but not leave it out.
  HttpRequest noOrigin = ipcPost("plugin%3Aapp%7Cname");
  std::erase_if(noOrigin.headers, [](const auto& h) { return h.first == "Origin"; });
  auto r = bridge.handleIpcRequest(noOrigin, {}, [](HttpResponse) {});
  EXPECT_EQ(std::string(r.response.body.begin(), r.response.body.end()), "missing Origin header");
}

// Once a request is a valid call, its result goes through the late callback, and the status header
// says whether it worked. A refusal by the gate takes this same route, with a JSON string as its
// body.
TEST(IpcParsing, CallsAnswerWithStatusHeaderAndTypedBody) {
  lumi::host::testing::TestTable tt(lumi::host::testing::sampleDist());
  AppContext ctx = buildAppContext(tt.table);
  FakeServices services;
  HostBridge bridge(ctx, services, "k3y-of-twenty-chars!");
  struct Case {
    HttpRequest request;
    const char* status;
    const char* body;
  };
  const Case cases[] = {
      {ipcPost("plugin%3Aapp%7Cname"), "ok", "\"Lumivarrent\""},
      {ipcPost("plugin%3Adialog%7Cmessage"), "error", "\"Command plugin:dialog|message not allowed by ACL\""},
      {ipcPost("plugin%3Aapp%7Cname", {{"Origin", "https://evil.example"}}), "error",
       "\"Command plugin:app|name not allowed by ACL\""},
  };
  for (const auto& c : cases) {
    std::optional<HttpResponse> later;
    auto now = bridge.handleIpcRequest(c.request, {}, [&](HttpResponse r) { later = std::move(r); });
    ASSERT_EQ(now.kind, IpcReply::Kind::Later);
    // Already filled here because the fake services run everything before handleIpcRequest
    // returns.
    ASSERT_TRUE(later);
    EXPECT_EQ(findHeader(later->headers, kStatusHeader), c.status);
    EXPECT_EQ(findHeader(later->headers, "Content-Type"), "application/json");
    // A browser hides custom headers from a page of another origin unless they are listed here,
    // and then the page could not tell "ok" from "error".
    EXPECT_EQ(findHeader(later->headers, "Access-Control-Expose-Headers"), kStatusHeader);
    EXPECT_EQ(std::string(later->body.begin(), later->body.end()), c.body);
  }
  // A wrong key: no answer at all, and the request is given up at once.
  bool answered = false;
  auto now = bridge.handleIpcRequest(ipcPost("plugin%3Aapp%7Cname", {{kInvokeKeyHeader, "wrong"}}), {},
                                     [&](HttpResponse) { answered = true; });
  EXPECT_EQ(now.kind, IpcReply::Kind::Drop);
  EXPECT_FALSE(answered);
}

// Depth is checked before the parser runs, as recursion over 100,000 levels could use up the
// stack. A depth of 200 is still accepted, and brackets inside a string do not count.
TEST(IpcParsing, DeeplyNestedArgumentsAreRefusedNotOverflowed) {
  lumi::host::testing::TestTable tt(lumi::host::testing::sampleDist());
  AppContext ctx = buildAppContext(tt.table);
  FakeServices services;
  HostBridge bridge(ctx, services, "k3y-of-twenty-chars!");
  const size_t deep = 100'000;  // far past the stack, well within the body cap
  const std::string tooDeep = std::string(deep, '[') + std::string(deep, ']');
  const std::string stringsOnly = "[\"" + std::string(deep, '[') + "\"]";  // brackets inside a text do not count
  struct Case {
    std::string body;
    int status;  // 0: answered as a call
  };
  // The second body is also broken JSON, since its braces are never closed. It still has to be
  // reported as too deep, which shows that the depth check comes before parsing.
  const Case cases[] = {
      {tooDeep, 500},
      {"{\"a\":" + std::string(deep, '{') + "}", 500},  // cut short as well as deep
      {std::string(200, '[') + std::string(200, ']'), 0},
      {stringsOnly, 0},
  };
  for (const auto& c : cases) {
    bool later = false;
    auto now = bridge.handleIpcRequest(ipcPost("plugin%3Aapp%7Cname", {}, c.body), {},
                                       [&](HttpResponse) { later = true; });
    if (c.status) {
      // Prints just the start of the body, because the whole one can be 200,000 characters.
      ASSERT_EQ(now.kind, IpcReply::Kind::Now) << c.body.substr(0, 20);
      EXPECT_EQ(now.response.status, c.status);
      EXPECT_EQ(std::string(now.response.body.begin(), now.response.body.end()), "the request body is nested too deeply");
    } else {
      EXPECT_EQ(now.kind, IpcReply::Kind::Later);
      EXPECT_TRUE(later);
    }
  }
  // The other way in has the same guard. The result is either a call or an error text, and the
  // text speaks of the message, since arguments and envelope are parsed as one.
  auto channel = parseChannelMessage(R"({"cmd":"plugin:app|name","callback":1,"error":2,"invokeKey":"k","payload":)" +
                                         tooDeep + "}",
                                     "lumivarrent://localhost/");
  ASSERT_TRUE(std::holds_alternative<std::string>(channel));
  EXPECT_EQ(std::get<std::string>(channel), "the message is nested too deeply");
}

// The cap counts bytes and applies to JSON and raw bodies alike. Exactly the cap passes and one
// byte more is refused, before any look at the content.
TEST(IpcParsing, BodiesOverTheCapAreRefusedBeforeParsing) {
  lumi::host::testing::TestTable tt(lumi::host::testing::sampleDist());
  AppContext ctx = buildAppContext(tt.table);
  FakeServices services;
  HostBridge bridge(ctx, services, "k3y-of-twenty-chars!");
  // {"pad":"xx..."} of exactly the given size.
  auto padded = [](size_t size) { return "{\"pad\":\"" + std::string(size - 10, 'x') + "\"}"; };
  // The fixed text around the padding is 8 characters in front and 2 behind, hence the 10 taken
  // off. Sizes below 10 would wrap around.
  ASSERT_EQ(padded(kMaxRequestBytes).size(), kMaxRequestBytes);
  struct Case {
    std::string body;
    const char* type;
    bool refused;
  };
  // The third body would also be far too deep, so the answer "too large" shows which check comes
  // first.
  const Case cases[] = {
      {padded(kMaxRequestBytes), "application/json", false},
      {padded(kMaxRequestBytes + 1), "application/json", true},
      {std::string(kMaxRequestBytes + 1, '['), "application/json", true},  // not even scanned for depth
      {std::string(kMaxRequestBytes, '\x01'), "application/octet-stream", false},
      {std::string(kMaxRequestBytes + 1, '\x01'), "application/octet-stream", true},
  };
  for (const auto& c : cases) {
    bool later = false;
    IpcReply r = bridge.handleIpcRequest(ipcPost("plugin%3Aapp%7Cname", {{"Content-Type", c.type}}, c.body), {},
                                         [&](HttpResponse) { later = true; });
    if (c.refused) {
      ASSERT_EQ(r.kind, IpcReply::Kind::Now) << c.body.size();
      EXPECT_EQ(r.response.status, 500);
      EXPECT_EQ(std::string(r.response.body.begin(), r.response.body.end()), "the request body is too large");
    } else {
      EXPECT_EQ(r.kind, IpcReply::Kind::Later) << c.body.size();
      EXPECT_TRUE(later);
    }
  }
  // The payload alone is exactly at the cap; with the envelope around it the message is over, and
  // it is refused.
  auto channel = parseChannelMessage(R"({"cmd":"plugin:app|name","callback":1,"error":2,"invokeKey":"k","payload":)" +
                                         padded(kMaxRequestBytes) + "}",
                                     "lumivarrent://localhost/");
  ASSERT_TRUE(std::holds_alternative<std::string>(channel));
  EXPECT_EQ(std::get<std::string>(channel), "the request body is too large");
}

// The message channel has no Origin header, so the origin is taken from the page's address.
// Answers go back as a script that runs one of the two callbacks by id.
TEST(IpcParsing, ChannelMessagesAndScriptAnswers) {
  auto parsed = parseChannelMessage(
      R"({"cmd":"plugin:app|name","callback":5,"error":6,"payload":{"a":1},"options":{},"invokeKey":"k"})",
      "lumivarrent://localhost/index.html");
  ASSERT_TRUE(std::holds_alternative<IpcCall>(parsed));
  const IpcCall& call = std::get<IpcCall>(parsed);
  // Scheme and host are kept and the path is dropped, which makes it comparable with the origin of
  // an HTTP call.
  EXPECT_EQ(call.origin, "lumivarrent://localhost");
  EXPECT_EQ(call.callback, 5u);
  // In turn: not an object, cut short, a negative callback id, and no key. Each gives an error
  // text instead of a call.
  for (const char* bad : {"[]", "{", R"({"cmd":"x","callback":-1,"error":2,"invokeKey":"k"})",
                          R"({"cmd":"x","callback":1,"error":2})"})
    EXPECT_TRUE(std::holds_alternative<std::string>(parseChannelMessage(bad, "lumivarrent://localhost/"))) << bad;

  // Success runs the first id, 5, and failure the second, 6.
  EXPECT_EQ(answerToScript(Answer::value("hi"), 5, 6), "window.hostBridge.runCallback(5,\"hi\")");
  EXPECT_EQ(answerToScript(Answer::failure("no"), 5, 6), "window.hostBridge.runCallback(6,\"no\")");
  // Raw bytes cannot stand in a script, so they travel as base64 and are decoded in the page: 1,
  // 2, 3 becomes AQID.
  EXPECT_EQ(answerToScript(Answer::bytes({1, 2, 3}), 5, 6),
            "window.hostBridge.runCallback(5,window.hostBridge.__bytesFromBase64(\"AQID\"))");
}

// The positions matter: the bridge object comes first, then the script that holds the key, then
// the ones with the metadata and the calls. The key may appear once in all of them together, so no
// second script exposes it.
TEST(PageScripts, BridgeFirstAndKeyEmbeddedOnce) {
  std::string key = makeInvokeKey();
  ASSERT_EQ(key.size(), 20u);
  EXPECT_NE(key, makeInvokeKey());
  auto scripts = pageScripts(key, "linux");
  ASSERT_GE(scripts.size(), 4u);
  EXPECT_NE(scripts[0].find("\"hostBridge\""), std::string::npos);
  // Looked for in its JSON form, quotes included, which is how a string has to be written to be a
  // valid script literal.
  EXPECT_NE(scripts[1].find(nlohmann::json(key).dump()), std::string::npos);
  EXPECT_NE(scripts[2].find("metadata"), std::string::npos);
  EXPECT_NE(scripts[3].find("invoke"), std::string::npos);
  // Counts over all scripts and moves on by one character after each hit, so overlapping hits
  // would be counted as well.
  size_t count = 0;
  for (const auto& s : scripts)
    for (size_t p = 0; (p = s.find(key, p)) != std::string::npos; ++p) ++count;
  EXPECT_EQ(count, 1u);
}

// Each letter becomes a pair of both cases, so sav also matches SAV and Sav. Digits stay as they
// are, and a lone star means every file, with or without an extension.
TEST(FilterPatterns, CaseInsensitiveExtensions) {
  EXPECT_EQ(filterPattern("sav"), "*.[sS][aA][vV]");
  EXPECT_EQ(filterPattern("*"), "*");
  EXPECT_EQ(filterPattern("gb2"), "*.[gG][bB]2");
}

// Wrong types from the page must come back as an error that names the field, not as an exception
// out of the JSON library. An explicit null is refused too; it does not count as leaving the
// option out.
TEST_F(Bridge, MistypedArgumentsAnswerAnErrorInsteadOfThrowing) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // Shared start of the dialog errors. The listen cases carry their full text in the table
  // instead.
  const std::string openArgs = "invalid args `options` for command `open`: ";
  const Case cases[] = {
      {"plugin:dialog|open", {{"options", {{"multiple", "yes"}}}}, "`multiple` is not a boolean"},
      {"plugin:dialog|open", {{"options", {{"directory", 1}}}}, "`directory` is not a boolean"},
      {"plugin:dialog|open", {{"options", {{"recursive", nullptr}}}}, "`recursive` is not a boolean"},
      {"plugin:dialog|open", {{"options", {{"canCreateDirectories", json::array()}}}},
       "`canCreateDirectories` is not a boolean"},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"name", 5}, {"extensions", {"sav"}}}}}}}},
       "a filter's `name` is not a string"},
      {"plugin:event|listen", {{"event", "x"}, {"handler", 1}, {"target", {{"kind", 3}}}},
       "invalid args `target` for command `listen`: `kind` and `label` must be strings"},
      {"plugin:event|listen", {{"event", "x"}, {"handler", 1}, {"target", {{"kind", "Webview"}, {"label", true}}}},
       "invalid args `target` for command `listen`: `kind` and `label` must be strings"},
  };
  // A pick stands ready, so a call that slipped past the checks would succeed and grant this path,
  // and the checks at the end would notice.
  services.nextPick = std::vector<std::string>{"/nowhere.sav"};
  for (const auto& c : cases) {
    Outcome o;
    ASSERT_NO_THROW(o = call(c.command, c.args)) << c.args.dump();
    ASSERT_TRUE(o.answered) << c.args.dump();
    const std::string expected = std::string(c.command) == "plugin:dialog|open" ? openArgs + c.error : c.error;
    EXPECT_EQ(o.error(), expected) << c.args.dump();
  }
  // Nothing was shown and nothing became readable.
  EXPECT_FALSE(services.lastDialog);
  EXPECT_EQ(call("plugin:fs|stat", {{"path", "/nowhere.sav"}}).error(), "forbidden path: /nowhere.sav");
}

namespace {
std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A file that cannot be opened reads as empty text, so comparing with an empty string does not
// prove that the file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything below a folder, as relative paths.
std::vector<std::string> listing(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
  // Folder iteration has no fixed order, so the list is sorted to make comparisons stable.
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

// Adds a download folder inside a temporary home. The folder itself is not created, so the first
// save has to make it, and a refused save can be seen to leave the home empty.
class Downloads : public Bridge {
 protected:
  TempDir home;
  void SetUp() override { services.downloads = home.path + "/Downloads"; }
  // The content is the raw body and the name travels in a header, percent-encoded because headers
  // cannot carry every character.
  Outcome save(const std::string& name, const std::string& content, CallSource source = {}) {
    return callWith(kSaveDownloadCommand, bytesOf(content), source, kAssetOrigin, "k3y-of-twenty-chars!",
                    {{kFileNameHeader, percentEncodeComponent(name)}});
  }
};

// A taken name gets a number, starting at 2, and the answer tells the page which name was used.
// "Taken" includes links, even those that lead nowhere.
TEST_F(Downloads, ASecondFileOfTheSameNameNeverReplacesTheFirst) {
  Outcome first = save("lumivarrent-2026-12-16.json", "{\"first\":1}");
  ASSERT_TRUE(first.answer.ok) << first.error();
  const std::string folder = home.path + "/Downloads";  // made on first use
  // The folder in the answer is the label to show to the user; the full location is in the path.
  EXPECT_EQ(first.value(), (json{{"path", folder + "/lumivarrent-2026-12-16.json"},
                                 {"name", "lumivarrent-2026-12-16.json"}, {"folder", "Downloads"}}));
  EXPECT_EQ(save("lumivarrent-2026-12-16.json", "{\"second\":2}").value()["name"], "lumivarrent-2026-12-16 (2).json");
  EXPECT_EQ(save("lumivarrent-2026-12-16.json", "third").value()["name"], "lumivarrent-2026-12-16 (3).json");
  EXPECT_EQ(slurp(folder + "/lumivarrent-2026-12-16.json"), "{\"first\":1}");
  EXPECT_EQ(slurp(folder + "/lumivarrent-2026-12-16 (2).json"), "{\"second\":2}");

  // A name held by a symlink is taken: the link's target is neither written nor followed.
  const std::string target = home.file("elsewhere/target.png", "KEEP");
  fs::create_symlink(target, folder + "/lumivarrent-Pikachu.png");
  // This link leads nowhere, so a test for existence that follows links would call the name free,
  // and opening it for writing would create the file at the far end.
  fs::create_symlink(home.path + "/dangling", folder + "/lumivarrent-Eevee.png");
  EXPECT_EQ(save("lumivarrent-Pikachu.png", "PNG").value()["name"], "lumivarrent-Pikachu (2).png");
  EXPECT_EQ(save("lumivarrent-Eevee.png", "PNG").value()["name"], "lumivarrent-Eevee (2).png");
  EXPECT_EQ(slurp(target), "KEEP");
  // Nothing was created through the link.
  EXPECT_FALSE(fs::exists(home.path + "/dangling"));
  // Binary content arrives byte for byte, an empty file too.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  // The length of 10 is given because the bytes include a NUL, which would otherwise end the
  // string early.
  EXPECT_EQ(slurp(save("card.png", png).value()["path"].get<std::string>()), png);
  EXPECT_EQ(slurp(save("empty", "").value()["path"].get<std::string>()), "");
}

// Names are refused, never repaired: separators of either kind, dot names, hidden files, control
// characters and invalid UTF-8. The check comes before the folder is made, so a refused save
// leaves no trace.
TEST_F(Downloads, NamesThatLeaveTheFolderOrHideAreRefusedAndNothingIsWritten) {
  const char* refused[] = {"", "../escape.json", "/tmp/absolute.json", "sub/inner.json", "back\\slash.json",
                           "..", ".", ".bashrc", "tab\tname", "nul\x01name", "\xff\xfe.json"};
  // The error is JSON text and cannot hold invalid UTF-8, so the name is expected in its cleaned
  // form; for valid names the two are the same.
  for (const std::string name : refused)
    EXPECT_EQ(save(name, "x").error(), "invalid file name: " + sanitizeUtf8(name)) << name;
  // Built by hand, because a name with a NUL inside would be cut short in the table of C strings.
  EXPECT_EQ(save(std::string("nul") + '\0' + "name", "x").error().rfind("invalid file name: ", 0), 0u);
  // Harmless letters throughout, so the length alone is the reason.
  EXPECT_EQ(save(std::string(241, 'a'), "x").error().rfind("invalid file name: ", 0), 0u);
  // Not even the download folder exists yet.
  EXPECT_EQ(listing(home.path), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists("/tmp/absolute.json"));

  // The page names a file and hands its bytes; nothing else is a save.
  const std::string wanted = "invalid args for command `save`: expected the file's bytes and its name";
  // Bytes without a name, then a name without bytes: each half alone is refused with the same
  // text.
  EXPECT_EQ(callWith(kSaveDownloadCommand, bytesOf("x"), {}, kAssetOrigin, "k3y-of-twenty-chars!", {}).error(), wanted);
  EXPECT_EQ(call(kSaveDownloadCommand, json{{"name", "a.json"}}, {}, kAssetOrigin, "k3y-of-twenty-chars!",
                 {{kFileNameHeader, "a.json"}}).error(), wanted);
  // Accepted: names with spaces, non-ASCII letters and percent-escapes in the header.
  EXPECT_EQ(save("Pokémon ♀ (1).json", "x").value()["name"], "Pokémon ♀ (1).json");

  // A folder that cannot be made is an error naming it, not a crash.
  services.downloads = home.file("taken", "a file in the folder's place");
  // A plain file sits where the folder should be, so creating the folder fails and the error names
  // the path.
  EXPECT_EQ(save("a.json", "x").error().rfind("failed to open the download folder " + services.downloads + ": ", 0), 0u);
}

// The number goes before the last dot, so a.tar.gz becomes a.tar (2).gz, and at the end when there
// is no dot. A suggested name, unlike one sent by the page, is repaired until it is acceptable.
TEST(DownloadNames, NumberedAndMadeFromSuggestions) {
  const std::pair<const char*, const char*> numbered[] = {
      {"lumivarrent-2026-12-16.json", "lumivarrent-2026-12-16 (2).json"},
      {"main", "main (2)"},
      {"a.tar.gz", "a.tar (2).gz"},
  };
  for (const auto& [name, want] : numbered) EXPECT_EQ(numberedName(name, 2), want);
  // For ../../etc/passwd the slashes become underscores, giving .._.._etc_passwd, and the leading
  // dots go, leaving _.._etc_passwd. When nothing is left, as with "...", the name is download.
  const std::pair<std::string, const char*> suggested[] = {
      {"export.json", "export.json"}, {"../../etc/passwd", "_.._etc_passwd"}, {".hidden", "hidden"},
      {"...", "download"},            {"", "download"},                      {"a\\b\nc", "a_b_c"},
  };
  for (const auto& [from, want] : suggested) {
    EXPECT_EQ(downloadNameFrom(from), want) << from;
    // Whatever is suggested, the result has to pass the check that saving applies.
    EXPECT_TRUE(isDownloadName(downloadNameFrom(from))) << from;
  }
  const std::string longName = downloadNameFrom(std::string(300, 'x') + ".json");
  EXPECT_TRUE(isDownloadName(longName));
  // A name that is too long is shortened in front of its extension, so the file type survives.
  EXPECT_EQ(longName.substr(longName.size() - 5), ".json");
}

// Saving has its own, larger body limit, chosen by the command in the address, so the limit can be
// known before the body is looked at.
TEST(IpcParsing, AFileHandedOverMayExceedTheCallCapUpToItsOwn) {
  lumi::host::testing::TestTable tt(lumi::host::testing::sampleDist());
  AppContext ctx = buildAppContext(tt.table);
  FakeServices services;
  TempDir home;
  services.downloads = home.path;
  HostBridge bridge(ctx, services, "k3y-of-twenty-chars!");
  // The command is decoded from the path, and the query and fragment are left out.
  EXPECT_EQ(ipcCommandOf("ipc://localhost/plugin%3Adownload%7Csave?x#y"), kSaveDownloadCommand);
  EXPECT_EQ(requestBodyLimit(kSaveDownloadCommand), kMaxDownloadBytes);
  EXPECT_EQ(requestBodyLimit("plugin:fs|read_file"), kMaxRequestBytes);
  // The first size is over the limit for ordinary calls but within the one for downloads; the
  // second is one byte over the larger limit.
  for (size_t size : {kMaxRequestBytes + 1, kMaxDownloadBytes + 1}) {
    std::optional<HttpResponse> answered;
    HttpRequest r = ipcPost("plugin%3Adownload%7Csave", {{"Content-Type", "application/octet-stream"},
                                                        {kFileNameHeader, "big.json"}});
    r.body.assign(size, 'x');
    IpcReply reply = bridge.handleIpcRequest(r, {}, [&](HttpResponse h) { answered = std::move(h); });
    if (size <= kMaxDownloadBytes) {
      ASSERT_TRUE(answered);
      EXPECT_EQ(findHeader(answered->headers, kStatusHeader), "ok");
      // The full size on disk shows that the content was not cut at the smaller limit.
      EXPECT_EQ(fs::file_size(home.path + "/big.json"), size);
    } else {
      EXPECT_EQ(reply.response.status, 500);
      EXPECT_EQ(std::string(reply.response.body.begin(), reply.response.body.end()), "the request body is too large");
    }
  }
  // The message channel carries the bytes as a list and the name among the options' headers.
  auto parsed = parseChannelMessage(
      R"({"cmd":"plugin:download|save","callback":5,"error":6,"payload":[104,105],)"
      R"("options":{"headers":{"Lumi-File-Name":"hi.txt"}},"invokeKey":"k"})",
      "lumivarrent://localhost/index.html");
  ASSERT_TRUE(std::holds_alternative<IpcCall>(parsed));
  const IpcCall& call = std::get<IpcCall>(parsed);
  // The list 104, 105 becomes the bytes of "hi", so both ways in give the command the same kind of
  // argument.
  EXPECT_EQ(std::get<std::vector<uint8_t>>(call.args), bytesOf("hi"));
  EXPECT_EQ(findHeader(call.headers, kFileNameHeader), "hi.txt");
}

// Decided by the last dot, unless it is the very first character: .profile has no extension,
// .config.json has one, and a trailing dot as in "a." counts as having one.
TEST(FilterPatterns, NamesWithoutAnExtension) {
  for (const char* name : {"main", "README", ".profile", ""}) EXPECT_TRUE(lacksExtension(name)) << name;
  for (const char* name : {"main.sav", "x.main", "a.", ".config.json"}) EXPECT_FALSE(lacksExtension(name)) << name;
}
