// Everything that configures the host, compiled in; no configuration file.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asset_table.hpp"
#include "capability.hpp"

namespace lumi::host {

// The scheme names fix the page's origin and with it the stored vault: never rename.
inline constexpr const char* kAssetScheme = "lumivarrent";
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kAssetOrigin = "lumivarrent://localhost";
inline constexpr const char* kIpcOrigin = "ipc://localhost";
inline constexpr const char* kEventPrefix = "lumivarrent://";
inline constexpr const char* kMainLabel = "main";

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Lumivarrent";
  double width = 1200, height = 800;
  double minWidth = 900, minHeight = 600;
  std::optional<double> maxWidth, maxHeight, x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true, visible = true, decorations = true, shadow = true;
  bool transparent = false, alwaysOnTop = false, alwaysOnBottom = false, visibleOnAllWorkspaces = false;
  bool contentProtected = false, skipTaskbar = false;
  bool dragDropEnabled = true;
  bool useHttpsScheme = false;
  std::optional<std::string> theme;  // unset: follow the system
  bool incognito = false, zoomHotkeysEnabled = false, browserExtensionsEnabled = false, javascriptDisabled = false;
  bool allowLinkPreview = true;
};

struct AppConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string securityPolicy;
  std::string devUrl;
  std::string distDir;
  std::vector<std::string> bundleIcons;
};

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string crateName;  // lower-case name
  std::string authors;
  std::string description;
};

struct WindowIcon {
  uint32_t width = 0, height = 0;
  std::span<const uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

struct AppContext {
  AppConfig config;
  WindowIcon defaultIcon;
  PackageInfo package;
  CapabilitySet capabilities;
  std::unique_ptr<AssetSource> assets;
};

// The configured policy: connect-src names the backend domain of the build.
std::string configuredSecurityPolicy();

std::optional<SemVer> parseSemVer(const std::string& text);
std::string formatSemVer(const SemVer& v);

AppContext buildAppContext(const EmbeddedAssetTable& table, WindowIcon icon = {});

}  // namespace lumi::host
