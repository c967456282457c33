/*
 * Assembles the application context from values fixed at build time. buildAppContext fills in the
 * configuration, parses the version, and attaches the capability set and the asset source. The
 * security policy is put together from the scheme constants and two build macros.
 */
#include "config.hpp"

#include <charconv>
#include <stdexcept>

#ifndef LUMI_BACKEND_DOMAIN
// Only a default: a definition from the build takes its place. The value enters the policy as both
// an https and a wss source.
#define LUMI_BACKEND_DOMAIN "*.supabase.co"
#endif
// A test build may name its local backend here (space-separated sources).
#ifndef LUMI_EXTRA_CONNECT_SRC
#define LUMI_EXTRA_CONNECT_SRC ""
#endif

namespace lumi::host {

// The ipc sources appear twice because a policy with its own connect-src no longer falls back to
// default-src for connections.
std::string configuredSecurityPolicy() {
  std::string ipc = std::string(kIpcScheme) + ": " + kIpcOrigin;
  std::string connect = "connect-src 'self' " + ipc;
  // A build against the local backend names no https domain, only that backend's origin.
  if (std::string domain = LUMI_BACKEND_DOMAIN; !domain.empty()) connect += " https://" + domain + " wss://" + domain;
  // Added as it stands, so it must already be written as policy sources.
  if (std::string extra = LUMI_EXTRA_CONNECT_SRC; !extra.empty()) connect += " " + extra;
  return "default-src 'self' " + ipc +
         "; img-src 'self' data: blob: asset: asset://localhost"
         "; style-src 'self' 'unsafe-inline'"
         "; script-src 'self' 'wasm-unsafe-eval'"
         "; font-src 'self' data:"
         "; " + connect;
}

// Accepts three dot-separated numbers and nothing more: "1.0.0" parses, while "1.0" and
// "1.0.0-beta" give nothing.
std::optional<SemVer> parseSemVer(const std::string& text) {
  SemVer v;
  unsigned* parts[3] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto r = std::from_chars(p, end, *parts[i]);
    // Signs, spaces, a missing number and a value too large for unsigned all end here.
    if (r.ec != std::errc() || r.ptr == p) return std::nullopt;
    p = r.ptr;
    if (i < 2) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  if (p != end) return std::nullopt;
  return v;
}

std::string formatSemVer(const SemVer& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// The asset source copies the table, but its spans and the icon's still point to the caller's
// data, which must outlive the context.
AppContext buildAppContext(const EmbeddedAssetTable& table, WindowIcon icon) {
  AppContext ctx;
  AppConfig& c = ctx.config;
  c.productName = "Lumivarrent";
  c.version = "1.0.0";
  c.identifier = "com.lumivarrent.desktop";
  // The default label "main" is the one buildCapabilitySet grants commands to; a window with
  // another label could call none of them.
  c.windows.push_back(WindowConfig{});
  c.securityPolicy = configuredSecurityPolicy();
  c.devUrl = "http://localhost:1420/";
  c.distDir = "../dist";
  c.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  ctx.defaultIcon = icon;
  auto version = parseSemVer(c.version);
  // The version is dereferenced just below, so a text that does not parse has to stop here.
  if (!version) throw std::runtime_error("the configured version is not a semantic version");
  ctx.package = {c.productName, *version, "lumivarrent", "the Lumivarrent developers", "Lumivarrent"};
  ctx.capabilities = buildCapabilitySet();
  ctx.assets = std::make_unique<EmbeddedAssetSource>(table);
  return ctx;
}

}  // namespace lumi::host
