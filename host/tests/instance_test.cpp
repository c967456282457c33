/*
 * Exercises the claim that lets one process hold a profile folder while later starts hand their
 * request to it. The request line and the startup id are tested as plain text first. The claim
 * tests then use real sockets in a temporary folder: a holder keeps the InstanceServer from its
 * claim, and Serving answers on it from a thread while the test claims the same folder again.
 * Ending the server frees the folder. Serving borrows the server, so it must be gone before the
 * server is reset.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "instance.hpp"

using namespace lumi::host;
using namespace std::chrono_literals;
using Outcome = InstanceClaim::Outcome;
namespace fs = std::filesystem;

namespace {
// Gives each test its own folder under /tmp and removes it with all its contents on the way out,
// also when an ASSERT returns early.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/lumi-instance-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Answers later starts on a thread, as the window's run loop does, noting what they sent.
class Serving {
 public:
  // The hasWindow value is what the serving callback returns. With false the request is still
  // noted in ids_, but the later start gets no answer.
  explicit Serving(InstanceServer& server, bool hasWindow = true)
      : thread_([this, &server, hasWindow] {
          while (!stop_) {
            pollfd p{server.listenFd(), POLLIN, 0};
            // The 20 ms limit lets the loop look at stop_ again when nobody connects; an endless
            // poll would leave the destructor stuck in join.
            if (::poll(&p, 1, 20) <= 0) continue;
            server.serveOne([&](const PresentRequest& r) {
              std::lock_guard lock(mutex_);
              ids_.push_back(r.startupId);
              return hasWindow;
            });
          }
        }) {}
  // The flag must be set before the join, since the thread leaves its loop only on seeing it.
  ~Serving() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy made under the lock, because the thread may be appending at the same moment.
  std::vector<std::string> ids() {
    std::lock_guard lock(mutex_);
    return ids_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> ids_;
  // Declared last so that it is constructed last: the thread uses stop_, mutex_ and ids_ from its
  // first turn.
  std::thread thread_;
};
}  // namespace

TEST(InstanceRequest, LinesRoundTripAndAnythingElseIsRefused) {
  const std::string id = "gnome-shell-2210-host-lumivarrent-1_TIME4711";
  EXPECT_EQ(formatPresentRequest({}), "present\n");
  EXPECT_EQ(formatPresentRequest({id}), "present " + id + "\n");
  // 256 characters is the longest id that travels; one more, as below, and the line goes out
  // without it.
  for (const std::string& sent : {std::string(), id, std::string(256, 'x')})
    EXPECT_EQ(parsePresentRequest(formatPresentRequest({sent}))->startupId, sent);
  // An id that cannot travel in the line goes without it rather than breaking the line.
  for (const char* odd : {"two words", "line\nbreak", "tab\there"}) EXPECT_EQ(formatPresentRequest({odd}), "present\n") << odd;
  EXPECT_EQ(formatPresentRequest({std::string(257, 'x')}), "present\n");

  // The parser wants the exact line: one final newline, no space without an id after it, no second
  // word, no control character and no id over 256 characters.
  for (const std::string& line : {std::string("present"), std::string("present \n"), std::string("presentx\n"),
                                  std::string("show\n"), std::string("present a b\n"), std::string("present \x01\n"),
                                  std::string("\n"), std::string(""), "present " + std::string(257, 'x') + "\n",
                                  std::string("present\n\n")})
    EXPECT_FALSE(parsePresentRequest(line)) << line;
}

TEST(InstanceRequest, StartupIdTimeIsTheNumberAfterTheLastTime) {
  // Only digits running to the end of the id count, and 0 stands for no usable time.
  // "a_TIME1_TIME22" gives 22, not 1, and "x_TIME12a" gives 0.
  const std::pair<const char*, uint32_t> cases[] = {
      {"gnome-shell-2210-host-lumivarrent-1_TIME4711", 4711},
      {"a_TIME1_TIME22", 22},
      {"_TIME4294967295", 4294967295u},
      {"_TIME4294967296", 0},  // past 32 bits
      {"x_TIME", 0},
      {"x_TIME12a", 0},
      {"wayland-activation-token", 0},
      {"", 0},
  };
  for (auto [id, time] : cases) EXPECT_EQ(startupIdTime(id), time) << id;
}

TEST(InstanceClaim, ALaterStartHandsOverToTheFirstThenTheProfileIsFreeWhenItEnds) {
  TempDir temp;
  // A folder whose socket path would not fit a socket address is reached all the same.
  const std::string longFolder = (temp.path / std::string(60, 'a') / std::string(60, 'b') / "com.lumivarrent.desktop").string();
  // The two 60-character parts alone exceed the 108 bytes Linux has in sun_path. The check keeps
  // this case from quietly becoming a short path.
  ASSERT_GT(longFolder.size() + 14, sizeof(sockaddr_un::sun_path));
  for (const std::string& folder : {(temp.path / "data" / "com.lumivarrent.desktop").string(), longFolder}) {
    InstanceClaim first = claimInstance(folder, {});
    ASSERT_EQ(first.outcome, Outcome::First) << first.message;
    ASSERT_TRUE(first.server);
    EXPECT_EQ(first.message, "");
    // The claim makes the missing folders itself, and the profile folder must be open to its owner
    // alone (0700).
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    {
      Serving serving(*first.server);
      InstanceClaim later = claimInstance(folder, {"launcher_TIME99"});
      EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.message;
      EXPECT_FALSE(later.server);
      // The id arrived whole and once, so a handover sends a single request.
      EXPECT_EQ(serving.ids(), std::vector<std::string>{"launcher_TIME99"});
    }
    // Destroying the server is how a holder gives up the profile. Serving has already ended with
    // the inner block, so no thread still polls the socket.
    first.server.reset();
    EXPECT_FALSE(fs::exists(folder + "/" + kInstanceSocketName)) << folder;
    EXPECT_EQ(claimInstance(folder, {}).outcome, Outcome::First) << folder;
  }
}

// SIGKILL runs no destructors, so the socket file stays. The next claim must tell this leftover
// from a living holder.
TEST(InstanceClaim, AHolderKilledOutrightLeavesNothingThatBlocksTheNextStart) {
  TempDir temp;
  const std::string folder = (temp.path / "com.lumivarrent.desktop").string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceClaim held = claimInstance(folder, {});
    // One byte through the pipe reports whether the child became the holder.
    char c = held.outcome == Outcome::First ? '1' : '0';
    (void)::write(ready[1], &c, 1);
    // The child must stay here until it is killed; going on would run the rest of the test in a
    // second process.
    for (;;) ::pause();
  }
  char c = 0;
  // Blocks until the child has made its claim, so the kill cannot come too early.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(c, '1');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(fs::is_socket(folder + "/" + kInstanceSocketName)) << "the killed holder's socket file stays behind";

  InstanceClaim next = claimInstance(folder, {}, 2s);
  ASSERT_EQ(next.outcome, Outcome::First) << next.message;
  Serving serving(*next.server);
  // A handover needs a socket that later starts can reach, so this proves more than the outcome
  // First does.
  EXPECT_EQ(claimInstance(folder, {}).outcome, Outcome::HandedOver) << "the left socket was made anew";
}

TEST(InstanceClaim, AHolderThatDoesNotAnswerKeepsTheProfileAndOneEndingFreesIt) {
  TempDir temp;
  const std::string folder = (temp.path / "com.lumivarrent.desktop").string();
  InstanceClaim first = claimInstance(folder, {});
  ASSERT_EQ(first.outcome, Outcome::First);

  // Hung: it never reads its socket.
  const auto start = std::chrono::steady_clock::now();
  InstanceClaim later = claimInstance(folder, {}, 300ms);
  // Nobody polls first.server here, so the claim has to use up its whole 300 ms before it gives
  // up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(later.outcome, Outcome::NoAnswer);
  EXPECT_FALSE(later.server);
  // The message has to name the folder and say that no second window opens, as it is all the later
  // start has to explain itself.
  EXPECT_NE(later.message.find(folder), std::string::npos) << later.message;
  EXPECT_NE(later.message.find("no second window"), std::string::npos) << later.message;

  // Closing: its window is gone, so it takes the request without answering, then ends.
  std::thread closing([&] {
    {
      // Waits for the request to arrive before ending, so the claim below is surely under way when
      // the holder goes.
      Serving serving(*first.server, false);
      while (serving.ids().empty()) std::this_thread::sleep_for(5ms);
    }
    // Comes after the inner block so that the serving thread is joined before its server is
    // destroyed.
    first.server.reset();
  });
  // A single call sees both stages: the request goes unanswered, then the folder comes free within
  // the 5 s and the same call becomes First.
  InstanceClaim after = claimInstance(folder, {}, 5s);
  closing.join();
  EXPECT_EQ(after.outcome, Outcome::First) << after.message;
}

TEST(InstanceClaim, StartsAtOnceLeaveExactlyOneFirst) {
  TempDir temp;
  const std::string folder = (temp.path / "com.lumivarrent.desktop").string();
  constexpr int kStarts = 8;
  std::atomic<int> firsts{0}, handedOver{0}, done{0};
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.emplace_back([&] {
      InstanceClaim claim = claimInstance(folder, {}, 5s);
      // Counted for each outcome, so the holder knows when all eight claims have returned.
      ++done;
      if (claim.outcome == Outcome::HandedOver) ++handedOver;
      if (claim.outcome != Outcome::First) return;
      ++firsts;
      Serving serving(*claim.server);
      // The holder must keep answering until the others are through. Its 6 s limit outlasts their
      // 5 s, so it does not leave while a claim still waits, yet the test ends if one never
      // returns.
      const auto end = std::chrono::steady_clock::now() + 6s;
      while (done < kStarts && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    });
  for (auto& t : starts) t.join();
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(handedOver, kStarts - 1);
}

TEST(InstanceClaim, AProfileFolderThatCannotBeMadeStartsUnguarded) {
  TempDir temp;
  // A plain file stands where a parent folder is needed, so the folder cannot be created, whatever
  // rights the test runs with.
  std::ofstream(temp.path / "file") << "x";
  InstanceClaim claim = claimInstance((temp.path / "file" / "com.lumivarrent.desktop").string(), {});
  // The program may still start, but without a server: no later start can find it, and the message
  // names the folder.
  EXPECT_EQ(claim.outcome, Outcome::Unguarded);
  EXPECT_FALSE(claim.server);
  EXPECT_NE(claim.message.find("com.lumivarrent.desktop"), std::string::npos) << claim.message;
}
