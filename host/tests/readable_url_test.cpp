/*
 * Checks which file paths may be read and how addresses and paths are turned into text.
 * ReadableSet is tried on a real tree in /tmp, since its answers depend on where links lead. The
 * address and path functions are plain text in and out, checked by tables of pairs. The path pair
 * is held to a stricter rule: each name has one text, and other texts are refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "readable_set.hpp"
#include "url.hpp"

using namespace lumi::host;
namespace fs = std::filesystem;

TEST(ReadableSet, KindsOfEntries) {
  char tmpl[] = "/tmp/lumi-readable-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  for (const char* rel : {"flat/a.sav", "flat/sub/b.sav", "tree/x/y/z.sav", "file.sav", "file.sav.bak"}) {
    fs::create_directories((fs::path(root) / rel).parent_path());
    std::ofstream(fs::path(root) / rel) << "x";
  }
  // The link's name lies inside the allowed tree while its target is a file that was never added.
  fs::create_symlink(root + "/file.sav.bak", root + "/tree/link.sav");
  ReadableSet set;
  set.add(root + "/flat", ReadableKind::FolderFlat);
  // Added with a trailing slash, which must not change what matches.
  set.add(root + "/tree/", ReadableKind::FolderRecursive);
  set.add(root + "/file.sav", ReadableKind::File);
  struct Case {
    std::string path;
    bool allowed;
  };
  // A path is judged by where it leads: dots, doubled slashes and links are resolved first, and a
  // folder matches only at a path separator. Relative and empty paths are refused.
  const Case cases[] = {
      {root + "/flat/a.sav", true},
      {root + "/flat/sub/b.sav", false},  // flat folders give their own files only
      {root + "/flat", false},
      {root + "/tree/x/y/z.sav", true},
      {root + "/tree", true},
      {root + "/treehouse/z.sav", false},  // a sibling sharing the prefix
      {root + "/tree/link.sav", false},    // resolves outside the tree
      {root + "/tree/../file.sav.bak", false},
      {root + "/file.sav", true},
      {root + "/file.sav.bak", false},
      {root + "//tree/./x/y/z.sav", true},
      {"tree/x/y/z.sav", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(set.allows(c.path), c.allowed) << c.path;
  fs::remove_all(root);
}

TEST(Urls, OriginsDecodingAndUtf8) {
  // An origin keeps scheme, host and port, the first two in lower case, and drops path and query.
  const std::pair<const char*, const char*> origins[] = {
      {"lumivarrent://localhost/index.html", "lumivarrent://localhost"},
      {"HTTPS://Example.COM:8443/x?y", "https://example.com:8443"},
      {"ipc://localhost", "ipc://localhost"},
  };
  for (auto [url, origin] : origins) EXPECT_EQ(originOf(url), origin) << url;
  // Refused for want of a scheme, host or "//", for a scheme starting with a digit, or for a user
  // name before the host.
  for (const char* bad : {"null", "", "localhost/x", "1http://x", "http://", "http://user@host/", "mailto:a@b"})
    EXPECT_FALSE(originOf(bad)) << bad;

  EXPECT_EQ(percentDecode("a%2Fb%2fc"), "a/b/c");
  // A % without two hex digits after it stays as it is; decoding never fails.
  EXPECT_EQ(percentDecode("100%"), "100%");
  EXPECT_EQ(percentDecode("%G1%4"), "%G1%4");
  EXPECT_EQ(percentEncodeComponent("plugin:fs|read_file"), "plugin%3Afs%7Cread_file");
  EXPECT_EQ(sanitizeUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(sanitizeUtf8("\xFF"), "\xEF\xBF\xBD");
  // Two bytes of an unfinished character become one U+FFFD, not two.
  EXPECT_EQ(sanitizeUtf8("\xE2\x82"), "\xEF\xBF\xBD");        // cut short
  EXPECT_NE(sanitizeUtf8("\xED\xA0\x80"), "\xED\xA0\x80");  // a surrogate is no character
}

TEST(PagePaths, EveryNameHasOneTextAndBack) {
  // Marks an escape: a byte that is not valid UTF-8 becomes U+FFFD and two upper-case hex digits,
  // so E9 turns into U+FFFD "E9". A real U+FFFD is doubled, which keeps the two apart on the way
  // back.
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ash/Pokemon Red.sav", "/home/ash/Pokemon Red.sav"},
      {"/saves/\xC3\xA9t\xC3\xA9.sav", "/saves/\xC3\xA9t\xC3\xA9.sav"},  // valid UTF-8 stays as it is
      {"/saves/Pok\xE9mon.sav", "/saves/Pok" + r + "E9mon.sav"},
      {"/saves/\xFF\xFE", "/saves/" + r + "FF" + r + "FE"},
      {"/saves/\xE2\x82", "/saves/" + r + "E2" + r + "82"},  // cut short
      {"/saves/" + r + "E9.sav", "/saves/" + r + r + "E9.sav"},  // a real U+FFFD doubles
      {"/saves/" + r, "/saves/" + r + r},
  };
  for (const auto& [system, text] : cases) {
    EXPECT_EQ(pathForPage(system), text) << system;
    EXPECT_EQ(pathFromPage(text), system) << text;
  }
  // The explicit length 14 keeps the NUL and what follows it; without it the string would end at
  // "/saves/a", a valid path.
  const std::string refused[] = {
      "", "saves/a.sav", std::string("/saves/a\0/../b", 14),
      "/saves/" + r,          // an escape cut short
      "/saves/" + r + "e9",   // lower-case hex is never written
      "/saves/" + r + "41",   // "A" is never escaped
      "/saves/" + r + "C3" + r + "A9",  // these bytes form a character
      "/saves/" + r + "G0",
  };
  // Accepting C3 and A9 as escapes would give one name two texts, since pathForPage writes that
  // valid pair as the character itself.
  for (const auto& text : refused) EXPECT_FALSE(pathFromPage(text)) << text;
}
