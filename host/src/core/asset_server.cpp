/*
 * Turns an asset URL into a complete HTTP response. The path is cut from the URL, decoded and
 * tried against the asset table under several names, and the bytes found are typed by content
 * first and suffix second. HTML pages take a longer way when a policy is configured: their nonce
 * placeholders are filled in first, because the Content-Security-Policy built afterwards must list
 * those same values. A lookup yields either an asset or an error text, which become status 200 or
 * 500.
 */
#include "asset_server.hpp"

#include <cstring>

#include "config.hpp"
#include "crypto.hpp"
#include "url.hpp"

namespace lumi::host {

namespace {
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
// The length test comes first, so a body shorter than the magic is a plain mismatch and memcmp
// never reads past its end.
bool startsWith(std::span<const uint8_t> b, std::string_view magic, size_t at = 0) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}
// Only the body side is folded to lower case, so `text` must be passed in lower case.
bool startsWithNoCase(std::span<const uint8_t> b, size_t at, std::string_view text) {
  if (b.size() < at + text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = b[at + i];
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

// Placeholders that a page may carry for per-response nonces.
constexpr std::string_view kScriptNonce = "__LUMI_SCRIPT_NONCE__";
constexpr std::string_view kStyleNonce = "__LUMI_STYLE_NONCE__";

// Edits the text in place and returns the nonces in order of appearance. Each occurrence gets its
// own random number, so a page with three placeholders adds three sources to the policy.
std::vector<std::string> replaceNonces(std::string& text, std::string_view placeholder) {
  std::vector<std::string> nonces;
  size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    uint64_t n = 0;
    secureRandom(std::span(reinterpret_cast<uint8_t*>(&n), sizeof n));
    std::string value = std::to_string(n);
    text.replace(pos, placeholder.size(), value);
    // Continues behind the inserted digits, so they are not searched again.
    pos += value.size();
    nonces.push_back(std::move(value));
  }
  return nonces;
}
}  // namespace

// Empty means either a foreign address or nothing after the origin; normalizeRequestPath turns
// both into index.html.
std::string requestPathOf(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return "";
  std::string_view rest = url.substr(origin.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return "";  // another host
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

// Gives a path the table's form: one leading slash, single separators, no "." parts. For example,
// "a\\./b//c" becomes "/a/b/c". A ".." part is kept as it stands, not resolved.
std::string toTablePath(std::string_view path) {
  std::string out;
  size_t i = 0;
  // Running to i == size is harmless: the last part is then empty and skipped, and i = j + 1 ends
  // the loop.
  while (i <= path.size()) {
    size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    i = j + 1;
  }
  return out.empty() ? "/" : out;
}

std::string normalizeRequestPath(std::string_view rawPath) {
  std::string_view p = rawPath;
  // Dropped before decoding, so only a literal slash counts here, not one written as %2F.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string decoded = sanitizeUtf8(percentDecode(p));
  if (decoded.empty()) return "index.html";
  if (decoded[0] == '/') decoded.erase(0, 1);
  return decoded;
}

std::optional<std::string> sniffContentType(std::span<const uint8_t> b) {
  struct Magic {
    std::string_view bytes;
    size_t at;
    const char* type;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps embedded zero bytes, where a plain C string would end at the first one.
  // Literals such as "\x7f" "ELF" are split because E would otherwise be read as another hex digit
  // of the escape.
  static const Magic table[] = {
      {"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
      {"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
      {"GIF87a"sv, 0, "image/gif"},
      {"GIF89a"sv, 0, "image/gif"},
      {"WEBP"sv, 8, "image/webp"},
      {"BM"sv, 0, "image/bmp"},
      {"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
      {"\x00" "asm"sv, 0, "application/wasm"},
      {"wOFF"sv, 0, "font/woff"},
      {"wOF2"sv, 0, "font/woff2"},
      {"\x00\x01\x00\x00\x00"sv, 0, "font/ttf"},
      {"OTTO"sv, 0, "font/otf"},
      {"%PDF-"sv, 0, "application/pdf"},
      {"PK\x03\x04"sv, 0, "application/zip"},
      {"\x1f\x8b"sv, 0, "application/gzip"},
      {"ftyp"sv, 4, "video/mp4"},
      {"\x1a\x45\xdf\xa3"sv, 0, "video/webm"},
      {"OggS"sv, 0, "audio/ogg"},
      {"ID3"sv, 0, "audio/mpeg"},
      {"WAVE"sv, 8, "audio/x-wav"},
      {"\x7f" "ELF"sv, 0, "application/x-executable"},
      {"MZ"sv, 0, "application/x-msdownload"},
      {"#!"sv, 0, "text/x-shellscript"},
  };
  for (const auto& m : table)
    if (startsWith(b, m.bytes, m.at)) {
      // RIFF containers carry their kind at offset 8.
      if ((m.at == 8) && !startsWith(b, "RIFF")) continue;
      return std::string(m.type);
    }
  // Text checks start behind a UTF-8 byte order mark and any leading blanks.
  size_t i = startsWith(b, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  if (startsWithNoCase(b, i, "<?xml")) return std::string("text/xml");
  static const char* htmlStarts[] = {"<!doctype html", "<html", "<head", "<body", "<script", "<title", "<!--", "<iframe",
                                     "<h1", "<div", "<font", "<table", "<a", "<style", "<b", "<br", "<p"};
  for (const char* h : htmlStarts) {
    if (!startsWithNoCase(b, i, h)) continue;
    // A tag must end right after its name, or at the end of the data. "<article>" is therefore not
    // taken for "<a", and "<br>" fails on "<b" but matches at its own entry. A comment opener
    // needs no such end.
    size_t after = i + std::strlen(h);
    if (std::string_view(h) == "<!--" || after >= b.size() || b[after] == ' ' || b[after] == '>' ||
        b[after] == '\t' || b[after] == '\n' || b[after] == '\r')
      return std::string("text/html");
  }
  return std::nullopt;
}

std::string contentTypeForSuffix(std::string_view path) {
  size_t dot = path.rfind('.');
  // Without a dot the whole path is compared, so "about" matches no row and gets text/html, as
  // does any unlisted suffix. The comparison is case-sensitive.
  std::string_view suffix = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view suffix;
    const char* type;
  };
  static const Row rows[] = {
      {"bin", "application/octet-stream"}, {"css", "text/css"}, {"less", "text/css"}, {"sass", "text/css"},
      {"styl", "text/css"}, {"csv", "text/csv"}, {"html", "text/html"}, {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
      {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"}, {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"}, {"txt", "text/plain"},
  };
  for (const auto& r : rows)
    if (r.suffix == suffix) return r.type;
  return "text/html";
}

std::string contentTypeFor(std::string_view path, std::span<const uint8_t> body) {
  // SVG files skip sniffing because one that opens with "<?xml" would be typed text/xml.
  if (!endsWith(path, ".svg"))
    if (auto t = sniffContentType(body); t && *t != "text/plain") return *t;
  return contentTypeForSuffix(path);
}

// Parses the configured policy, extends script-src and style-src, and joins it again. With
// "script-src a" and the script nonce 7 the result is "script-src a 'self' 'nonce-7'".
std::string buildPagePolicy(std::string_view configured, std::span<const CspHash> hashes,
                            std::span<const std::string> scriptNonces, std::span<const std::string> styleNonces) {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives;
  size_t i = 0;
  while (i <= configured.size()) {
    size_t j = configured.find(';', i);
    if (j == std::string_view::npos) j = configured.size();
    std::string_view d = configured.substr(i, j - i);
    while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    if (!d.empty()) {
      Directive dir;
      size_t k = 0;
      bool first = true;
      while (k <= d.size()) {
        size_t e = d.find(' ', k);
        if (e == std::string_view::npos) e = d.size();
        std::string word(d.substr(k, e - k));
        if (!word.empty()) {
          if (first) dir.name = word;
          else dir.sources.push_back(word);
          first = false;
        }
        k = e + 1;
      }
      directives.push_back(std::move(dir));
    }
    i = j + 1;
  }
  auto extend = [&](const char* name, CspKind kind, std::span<const std::string> nonces) {
    std::vector<std::string> added;
    for (const auto& n : nonces) added.push_back("'nonce-" + n + "'");
    for (const auto& h : hashes)
      if (h.kind == kind) added.emplace_back(h.source);
    // With no nonce or hash of this kind, the directive stays as configured, or absent.
    if (added.empty()) return;
    Directive* target = nullptr;
    for (auto& d : directives)
      if (d.name == name) target = &d;
    if (!target) {
      directives.push_back({name, {}});
      // Taken after push_back, which may move the elements.
      target = &directives.back();
    }
    bool hasSelf = false;
    for (const auto& s : target->sources) hasSelf = hasSelf || s == "'self'";
    // A script-src or style-src overrides default-src for its kind, so 'self' keeps the page's own
    // files loadable.
    if (!hasSelf) target->sources.push_back("'self'");
    target->sources.insert(target->sources.end(), added.begin(), added.end());
  };
  extend("script-src", CspKind::Script, scriptNonces);
  extend("style-src", CspKind::Style, styleNonces);
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

std::variant<ServedAsset, std::string> lookupAsset(const AppContext& ctx, std::string_view rawPath) {
  const std::string path = normalizeRequestPath(rawPath);
  // Tried in order: "docs" looks for /docs, /docs.html, /docs/index.html and finally /index.html.
  // The error text is therefore returned only when the start page is missing too.
  const std::string candidates[] = {toTablePath(path), toTablePath(path + ".html"), toTablePath(path + "/index.html"),
                                    toTablePath("index.html")};
  for (const auto& candidate : candidates) {
    auto bytes = ctx.assets->get(candidate);
    if (!bytes) continue;
    ServedAsset asset;
    asset.tablePath = candidate;
    if (endsWith(candidate, ".html")) {
      std::string text = sanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      // Without a configured policy the placeholders stay in the text and no policy is set.
      if (!ctx.config.securityPolicy.empty()) {
        auto scriptNonces = replaceNonces(text, kScriptNonce);
        auto styleNonces = replaceNonces(text, kStyleNonce);
        auto hashes = ctx.assets->cspHashes(candidate);
        asset.policy = buildPagePolicy(ctx.config.securityPolicy, hashes, scriptNonces, styleNonces);
      }
      asset.body = toBytes(text);
    } else {
      asset.body = std::move(*bytes);
    }
    // Uses the requested path, not the candidate that matched. A missing x.js answered with the
    // start page is still typed text/html if that page opens with a doctype, since content
    // outranks the suffix.
    asset.contentType = contentTypeFor(path, asset.body);
    return asset;
  }
  return "asset not found: " + path;
}

bool isAssetAddress(std::string_view url) {
  // A blob URL carries its origin behind the prefix, so the rest is checked like an ordinary
  // address.
  if (url.starts_with("blob:")) url.remove_prefix(5);
  return originOf(url) == kAssetOrigin;
}

HttpResponse serveAssetRequest(const AppContext& ctx, std::string_view url) {
  HttpResponse r;
  auto result = lookupAsset(ctx, requestPathOf(url, kAssetOrigin));
  // Set before the branch, so error responses carry it as well.
  setHeader(r.headers, "Access-Control-Allow-Origin", kAssetOrigin);
  if (auto* asset = std::get_if<ServedAsset>(&result)) {
    r.status = 200;
    setHeader(r.headers, "Content-Type", asset->contentType);
    if (asset->policy) setHeader(r.headers, "Content-Security-Policy", *asset->policy);
    r.body = std::move(asset->body);
  } else {
    r.status = 500;
    setHeader(r.headers, "Content-Type", "text/plain");
    r.body = toBytes(std::get<std::string>(result));
  }
  return r;
}

}  // namespace lumi::host
