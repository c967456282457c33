/*
 * Checks asset serving from the outside in: whole requests first, then the page policy, content
 * types, the perfect-hash table and its compressed streams, and last the fixed configuration and
 * the address filter. Most table tests turn a map of path to content into a TestTable and compare
 * what comes back with that same map, so expectations follow the sample data. The EmbeddedTable
 * tests use the table built into the program instead, so they check properties that hold for
 * whatever files it contains. Request tests share a fixture that builds an application context
 * over the sample table.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "asset_server.hpp"
#include "config.hpp"
#include "crypto.hpp"
#include "embedded_assets.hpp"
#include "test_table.hpp"

using namespace lumi::host;
using lumi::host::testing::TestTable;

namespace {
// Copies by range, so zero bytes inside a body survive and comparisons cover the full length.
std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// A missing content type becomes an empty string, while the policy stays optional so that a
// response without the header can be told apart from one with an empty value.
struct Served {
  int status;
  std::string type;
  std::optional<std::string> policy;
  std::string body;
};
Served request(const AppContext& ctx, const std::string& url) {
  HttpResponse r = serveAssetRequest(ctx, url);
  return {r.status, findHeader(r.headers, "Content-Type").value_or(""),
          findHeader(r.headers, "Content-Security-Policy"), text(r.body)};
}
}  // namespace

class AssetServing : public ::testing::Test {
 protected:
  // Must stay above ctx: members are initialised in declaration order, and ctx is built from
  // tt.table.
  TestTable tt{lumi::host::testing::sampleDist()};
  AppContext ctx = buildAppContext(tt.table);
  // The uncompressed originals, used as the expected bodies.
  std::map<std::string, std::string> files = lumi::host::testing::sampleDist();
};

// Runs each address through the full request path and compares the body with the sample file that
// should answer. Addresses that match nothing get the start page.
TEST_F(AssetServing, FallbackChainAndRequestPaths) {
  struct Case {
    const char* url;
    const char* servedFile;  // whose bytes answer
    const char* type;
  };
  // Queries and fragments are cut, %2F is decoded, backslashes count as separators, and "."
  // segments and doubled slashes vanish, so five spellings reach /sprites/gen1/25.png. A ".."
  // segment is not resolved: /sprites/gen1/../gen1/25.png would name an existing file, yet the
  // start page answers. A directory is tried for its own index page, so /help gives
  // /help/index.html, while /assets/ has none and ends at /index.html.
  const Case cases[] = {
      {"lumivarrent://localhost/", "/index.html", "text/html"},
      {"lumivarrent://localhost", "/index.html", "text/html"},
      {"lumivarrent://localhost/index.html", "/index.html", "text/html"},
      {"lumivarrent://localhost/index", "/index.html", "text/html"},
      {"lumivarrent://localhost/assets/", "/index.html", "text/html"},
      {"lumivarrent://localhost/help", "/help/index.html", "text/html"},
      {"lumivarrent://localhost/help/", "/help/index.html", "text/html"},
      {"lumivarrent://localhost/sprites/gen1/25.png?v=2#top", "/sprites/gen1/25.png", "image/png"},
      {"lumivarrent://localhost/sprites%2Fgen1%2F25.png", "/sprites/gen1/25.png", "image/png"},
      {"lumivarrent://localhost/sprites\\gen1\\.\\25.png", "/sprites/gen1/25.png", "image/png"},
      {"lumivarrent://localhost//sprites//gen1/25.png", "/sprites/gen1/25.png", "image/png"},
      {"lumivarrent://localhost/sprites/gen1-shiny/0.png", "/sprites/gen1-shiny/0.png", "image/png"},
      {"lumivarrent://localhost/sprites/gen9/9999.png", "/index.html", "text/html"},
      {"lumivarrent://localhost/sprites/gen1/../gen1/25.png", "/index.html", "text/html"},
      {"lumivarrent://localhost/Index.html", "/index.html", "text/html"},
      {"lumivarrent://localhost/%FF%FE.png", "/index.html", "text/html"},
      {"lumivarrent://localhost/%zz", "/index.html", "text/html"},
      {"lumivarrent://elsewhere/sprites/gen1/25.png", "/index.html", "text/html"},
      {"https://example.com/sprites/gen1/25.png", "/index.html", "text/html"},
      {"lumivarrent://localhost/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"lumivarrent://localhost/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"lumivarrent://localhost/assets/core-123.wasm", "/assets/core-123.wasm", "application/wasm"},
      {"lumivarrent://localhost/app-icon.svg", "/app-icon.svg", "image/svg+xml"},
      {"lumivarrent://localhost/notes.txt", "/notes.txt", "text/plain"},
  };
  for (const auto& c : cases) {
    Served s = request(ctx, c.url);
    // Even an unknown image such as gen9/9999.png answers 200 with HTML, so callers can't detect a
    // missing file by status.
    EXPECT_EQ(s.status, 200) << c.url;
    EXPECT_EQ(s.body, files.at(c.servedFile)) << c.url;
    EXPECT_EQ(s.type, c.type) << c.url;
    // Only pages carry the policy.
    EXPECT_EQ(s.policy.has_value(), std::string(c.servedFile).ends_with(".html")) << c.url;
  }
}

// Builds the expected header from the configured policy by inserting the hashes into script-src,
// then compares the whole string, so any change to another directive fails too.
TEST_F(AssetServing, PolicyListsScriptHashesAfterSelfAndKeepsOtherDirectives) {
  Served page = request(ctx, "lumivarrent://localhost/");
  ASSERT_TRUE(page.policy);
  // The two hashes are expected in path order: index-abc.js sorts before locations-def.js.
  const std::string h1 = sha256Source(toBytes(files.at("/assets/index-abc.js")));
  const std::string h2 = sha256Source(toBytes(files.at("/assets/locations-def.js")));
  std::string expected = ctx.config.securityPolicy;
  const std::string scriptSrc = "script-src 'self' 'wasm-unsafe-eval'";
  // If the configured script-src no longer starts with this exact text, find returns npos and
  // replace throws, which fails the test.
  expected.replace(expected.find(scriptSrc), scriptSrc.size(), scriptSrc + " " + h1 + " " + h2);
  EXPECT_EQ(*page.policy, expected);
  // The eight characters of 'sha256- with its opening quote, 44 of base64 for 32 bytes, and the
  // closing quote make 53.
  EXPECT_EQ(h1.size(), 53u);
  // The comparison above is derived from the configuration and would follow a change there; these
  // literals pin the configured values themselves.
  for (const char* d : {"default-src 'self' ipc: ipc://localhost", "style-src 'self' 'unsafe-inline'",
                        "font-src 'self' data:", "connect-src 'self' ipc: ipc://localhost https://*.supabase.co wss://*.supabase.co",
                        "img-src 'self' data: blob:"})
    EXPECT_NE(page.policy->find(d), std::string::npos) << d;
}

// Nonces go into script-src only, ahead of the hashes. A directive that lacks 'self' gains it
// before its hashes, and one that is absent is appended when there is something to put in it.
TEST(PagePolicy, NoncesAndStyleHashesAndMissingDirectives) {
  const CspHash hashes[] = {{CspKind::Script, "'sha256-A'"}, {CspKind::Style, "'sha256-B'"}};
  const std::string nonces[] = {"11", "22"};
  struct Case {
    const char* configured;
    const char* expected;
  };
  // The first input has uneven spaces around its semicolons, and the result is joined with exactly
  // "; ". Its style-src keeps 'unsafe-inline' first, then gains 'self' and the hash.
  const Case cases[] = {
      {"default-src 'self';  script-src 'self' ; style-src 'unsafe-inline'",
       "default-src 'self'; script-src 'self' 'nonce-11' 'nonce-22' 'sha256-A'; style-src 'unsafe-inline' 'self' 'sha256-B'"},
      {"img-src data:", "img-src data:; script-src 'self' 'nonce-11' 'nonce-22' 'sha256-A'; style-src 'self' 'sha256-B'"},
  };
  for (const auto& c : cases) EXPECT_EQ(buildPagePolicy(c.configured, hashes, nonces), c.expected);
  // With no hashes or nonces the policy is unchanged, and no style-src is created.
  EXPECT_EQ(buildPagePolicy("script-src 'self'", {}), "script-src 'self'");
}

TEST(ContentTypes, SniffingBeforeSuffixExceptSvgAndPlainText) {
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  };
  // Bodies with zero bytes need an explicit length, since a plain literal would end at the first
  // zero: 8 for the wasm header, and 16 for RIFF, four size bytes, WEBP and the VP8 tag. An
  // unknown or absent suffix with unrecognised content falls back to text/html.
  const Case cases[] = {
      {"/a.png", lumi::host::testing::pngBytes(), "image/png"},
      {"/named.js", lumi::host::testing::pngBytes(), "image/png"},  // bytes win over the name
      {"/x.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"/x.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"/x.gif", "GIF89a....", "image/gif"},
      {"/x.jpg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/x.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"/x.woff2", "wOF2....", "font/woff2"},
      {"/page", "  <!DOCTYPE html><html>", "text/html"},
      {"/x.js", "export const x = 1;", "text/javascript"},
      {"/x.mjs", "export {}", "text/javascript"},
      {"/x.css", "body{}", "text/css"},
      {"/x.less", "a{}", "text/css"},
      {"/x.json", "{}", "application/json"},
      {"/x.jsonld", "{}", "application/ld+json"},
      {"/x.csv", "a,b", "text/csv"},
      {"/x.ico", "....", "image/vnd.microsoft.icon"},
      {"/x.bin", "....", "application/octet-stream"},
      {"/x.rtf", "....", "application/rtf"},
      {"/x.txt", "words", "text/plain"},
      {"/x.unknown", "words", "text/html"},
      {"/no-dot", "words", "text/html"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(contentTypeFor(c.path, toBytes(c.body)), c.type) << c.path;
}

TEST(AssetTable, EveryPathInItsOwnSlotAndForeignPathsAbsent) {
  std::map<std::string, std::string> files;
  // Each body contains its number, so an entry filed under the wrong path would show up as a
  // content mismatch.
  for (int i = 1; i <= 400; ++i) files["/sprites/gen1/" + std::to_string(i) + ".png"] = "p" + std::to_string(i);
  files["/index.html"] = "<html></html>";
  TestTable tt(files);
  // One displacement per five files, rounded up: 401 files give 405 / 5 = 81.
  ASSERT_EQ(tt.table.displacements.size(), (files.size() + 4) / 5);
  std::set<uint32_t> slots;
  for (const auto& [path, body] : files) {
    uint32_t slot = perfectHashSlot(tt.table.hashKey, tt.table.displacements, tt.table.entries.size(), path);
    // insert reports false for a slot already seen, so two paths sharing a slot fail here.
    EXPECT_TRUE(slots.insert(slot).second) << path;
    const AssetEntry* e = findAsset(tt.table, path);
    ASSERT_NE(e, nullptr) << path;
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->size, body.size());
    EXPECT_EQ(text(*brotliDecompress(e->stored, e->size)), body);
  }
  // Every slot is taken, so these land on some occupied slot and must still miss.
  for (const char* foreign : {"/sprites/gen1/401.png", "/Index.html", "index.html", "/sprites/gen1/25.png?x", ""})
    EXPECT_EQ(findAsset(tt.table, foreign), nullptr) << foreign;
}

// Decompression succeeds only if the stream is whole, has nothing after it and yields exactly the
// recorded size.
TEST(AssetTable, DamagedStreamCountsAsMissing) {
  TestTable tt({{"/index.html", "<html>start</html>"}, {"/a.js", "let a = 1;"}, {"/empty.txt", ""}});
  const AssetEntry& page = *findAsset(tt.table, "/index.html");
  // A copy, so the damaged variants leave the table's own bytes untouched.
  const std::vector<uint8_t> intact(page.stored.begin(), page.stored.end());
  std::vector<uint8_t> trailing = intact;
  trailing.push_back(0x00);
  const std::vector<uint8_t> garbage{0xff, 0xff, 0xff};
  const std::vector<uint8_t> truncated(intact.begin(), intact.begin() + intact.size() / 2);
  // Proves the baseline decodes, so the failures below come from the damage alone.
  ASSERT_EQ(text(*brotliDecompress(intact, page.size)), "<html>start</html>");
  const struct {
    const char* what;
    const std::vector<uint8_t>& stream;
    size_t size;
  } cases[] = {
      {"trailing bytes after the stream", trailing, page.size},
      {"not a stream", garbage, 3},
      {"cut short", truncated, page.size},
      {"recorded size too small", intact, page.size - 1},
      {"recorded size too large", intact, page.size + 1},
      {"recorded as empty", intact, 0},
  };
  for (const auto& c : cases) EXPECT_FALSE(brotliDecompress(c.stream, c.size)) << c.what;

  // An empty file is a valid entry, not a damaged one.
  EmbeddedAssetSource source(tt.table);
  auto empty = source.get("/empty.txt");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // A table whose recorded size disagrees with its stream serves nothing.
  std::vector<AssetEntry> wrong = tt.entries;
  // This works on a copy, so tt.entries keeps the true sizes.
  for (auto& e : wrong) e.size += 1;
  EmbeddedAssetTable misrecorded = tt.table;
  misrecorded.entries = wrong;
  EXPECT_FALSE(EmbeddedAssetSource(misrecorded).get("/a.js"));
}

// The hash list covers the whole table and doesn't depend on the path asked for: a second page, an
// unknown page and an image all get the start page's list.
TEST(AssetTable, HashesAreTheSameForEveryPage) {
  TestTable tt(lumi::host::testing::sampleDist());
  EmbeddedAssetSource source(tt.table);
  auto start = source.cspHashes("/index.html");
  ASSERT_EQ(start.size(), 2u);
  for (const char* p : {"/help/index.html", "/nothing.html", "/sprites/gen1/25.png"}) {
    auto other = source.cspHashes(p);
    ASSERT_EQ(other.size(), start.size()) << p;
    for (size_t i = 0; i < start.size(); ++i) EXPECT_EQ(other[i].source, start[i].source) << p;
  }
}

// The table compiled into this build from ui/dist.
TEST(EmbeddedTable, EveryEntryFoundDecompressedAndScriptsHashedInPathOrder) {
  const EmbeddedAssetTable& table = embeddedAssetTable();
  EmbeddedAssetSource source(table);
  ASSERT_NE(findAsset(table, "/index.html"), nullptr);
  // A sorted map, so the expected hashes come out in path order whatever order iterate uses.
  std::map<std::string, std::vector<uint8_t>> scripts;
  for (const auto& e : source.iterate()) {
    ASSERT_NE(findAsset(table, e.path), nullptr) << e.path;
    EXPECT_EQ(findAsset(table, e.path)->path, e.path);
    auto bytes = source.get(e.path);
    ASSERT_TRUE(bytes) << e.path;
    if (e.path.ends_with(".js")) scripts[std::string(e.path)] = *bytes;
  }
  std::vector<std::string> expected;
  for (const auto& [path, bytes] : scripts) expected.push_back(sha256Source(bytes));
  auto hashes = source.cspHashes("/index.html");
  ASSERT_EQ(hashes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(hashes[i].source, expected[i]);
  // Direct lookup is exact about the leading slash and letter case; the fallback to the start page
  // belongs to request handling, not to the source.
  EXPECT_FALSE(source.get("index.html"));
  EXPECT_FALSE(source.get("/INDEX.html"));
}

TEST(EmbeddedTable, WindowIconIsEitherAbsentOrThirtyTwoSquareRgba) {
  WindowIcon icon = embeddedWindowIcon();
  // A width of zero means no icon was built in; the skip also leaves the test before the size
  // checks.
  if (icon.width == 0) GTEST_SKIP() << "no icon renderer at build time";
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels at four bytes each.
  EXPECT_EQ(icon.rgba.size(), 4096u);
}

TEST(Configuration, IdentityWindowAndOriginsAreFixed) {
  lumi::host::testing::TestTable tt(std::map<std::string, std::string>{{"/index.html", "<html></html>"}});
  AppContext ctx = buildAppContext(tt.table);
  // The identifier names the profile folder and the scheme the origin: both keep the vault.
  EXPECT_EQ(ctx.config.identifier, "com.lumivarrent.desktop");
  EXPECT_EQ(std::string(kAssetOrigin), std::string(kAssetScheme) + "://localhost");
  EXPECT_EQ(ctx.package.name, "Lumivarrent");
  EXPECT_EQ(formatSemVer(ctx.package.version), "1.0.0");
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const WindowConfig& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Lumivarrent");
  EXPECT_EQ(std::tuple(w.width, w.height, w.minWidth, w.minHeight), std::tuple(1200.0, 800.0, 900.0, 600.0));
  EXPECT_TRUE(w.resizable && w.dragDropEnabled && w.create);
  EXPECT_FALSE(w.useHttpsScheme);
  EXPECT_FALSE(w.theme.has_value());
  // Too few parts, too many, a non-digit, empty text and a dash with no pre-release after it are
  // all rejected.
  for (const char* bad : {"1.0", "1.0.0.0", "1.x.0", "", "1.0.0-"}) EXPECT_FALSE(parseSemVer(bad)) << bad;
}

TEST(AssetAddresses, OnlyTheAssetOriginLoadsInTheWindow) {
  // Scheme and host compare without regard to case, and a blob address is judged by the origin
  // inside it.
  for (const char* ok : {"lumivarrent://localhost/index.html", "lumivarrent://localhost", "LUMIVARRENT://LOCALHOST/x",
                         "blob:lumivarrent://localhost/2f1c6f1e-4c1b-4b7e-9a57-0d1c7f1e2a3b"})
    EXPECT_TRUE(isAssetAddress(ok)) << ok;
  // The host must match in full, so localhost.evil is refused although it begins with localhost.
  // The ipc origin is refused here even though the page policy lets scripts connect to it.
  for (const char* bad : {"http://127.0.0.1:8080/", "https://example.com/", "lumivarrent://localhost.evil/",
                          "lumivarrent://elsewhere/index.html", "ipc://localhost/plugin%3Aapp%7Cname",
                          "blob:http://127.0.0.1/x", "data:text/html,<p>x", "about:blank", "file:///etc/passwd",
                          "javascript:alert(1)", ""})
    EXPECT_FALSE(isAssetAddress(bad)) << bad;
}
