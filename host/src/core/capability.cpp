/*
 * Decides which host commands a caller may run and which addresses the opener accepts. The fixed
 * table of plugin commands is expanded into a map from full command name to grants, and the gate
 * looks a call up there by its exact name. A denial wins over a grant, and a command without an
 * entry is refused. Window labels, web-view labels, remote addresses and opener addresses all go
 * through the same glob matcher.
 */
#include "capability.hpp"

#include <initializer_list>

namespace lumi::host {

namespace {
struct PluginCommands {
  const char* plugin;
  std::initializer_list<const char*> commands;
};

// Resolved from the default sets of the core services, dialog "open", the three
// file reads, the opener's default set, and saving a download.
const PluginCommands kAllowed[] = {
    {"app", {"app_host_version", "bundle_type", "identifier", "name", "register_listener", "remove_listener", "version"}},
    {"dialog", {"open"}},
    // The page's own: a file handed to the user lands in the download folder.
    {"download", {"save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"read_file", "read_text_file", "stat"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "theme", "title"}},
};

// A grant must fit both where the content comes from and who is calling. For the second part one
// matching label is enough, of the window or of the web view; a grant with neither list filled
// matches nobody.
bool grantMatches(const Grant& g, const CallOrigin& o) {
  if (g.localOnly) {
    if (!o.local) return false;
  } else {
    // A remote grant goes by the address alone and does not look at o.local. With no patterns it
    // matches nothing.
    bool any = false;
    for (const auto& p : g.remoteUrls) any = any || globMatch(p, o.url);
    if (!any) return false;
  }
  for (const auto& w : g.windows)
    if (globMatch(w, o.windowLabel)) return true;
  for (const auto& w : g.webviews)
    if (globMatch(w, o.webviewLabel)) return true;
  return false;
}
}  // namespace

// Each listed command gets its own copy of one grant, under a key such as "plugin:fs|stat". No
// denials are set up here.
CapabilitySet buildCapabilitySet() {
  CapabilitySet set;
  Grant mainLocal;
  mainLocal.localOnly = true;
  // Without a wildcard this is an exact label. The web-view list stays empty, so the window label
  // alone decides.
  mainLocal.windows = {"main"};
  for (const auto& pc : kAllowed)
    for (const char* c : pc.commands)
      set.allowed[std::string("plugin:") + pc.plugin + "|" + c].push_back(mainLocal);
  // This scope is separate from the gate: the grant for "plugin:opener|open_url" covers the
  // command, while these patterns cover the address and are read by openerAllowsUrl.
  set.globalScopes["opener"].allowUrls = {"mailto:*", "tel:*", "http://*", "https://*"};
  return set;
}

bool gateAllows(const CapabilitySet& set, std::string_view command, const CallOrigin& origin) {
  std::string key(command);
  // Denials are checked before grants, so one matching denial settles the call whatever the grants
  // say.
  if (auto d = set.denied.find(key); d != set.denied.end())
    for (const auto& g : d->second)
      if (grantMatches(g, origin)) return false;
  auto a = set.allowed.find(key);
  if (a == set.allowed.end()) return false;
  for (const auto& g : a->second)
    if (grantMatches(g, origin)) return true;
  return false;
}

// Compares byte by byte and is case-sensitive. After a mismatch it returns to the latest star and
// lets it take one more character. For "a*c" and "abcc" the star first takes nothing, then "b",
// then "bc", and the last "c" matches the end.
bool globMatch(std::string_view pattern, std::string_view text) {
  // star is the place of the latest star in the pattern, and mark is the text position where the
  // part after it was last tried.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) { ++p; ++t; }
    else if (p < pattern.size() && pattern[p] == '*') { star = p++; mark = t; }
    else if (star != std::string_view::npos) { p = star + 1; t = ++mark; }
    else return false;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Leftover stars may stand for nothing, so "mailto:*" matches "mailto:". Any other leftover
  // means the text ended too soon.
  return p == pattern.size();
}

// Follows the gate's order: denied patterns first, then allowed ones, and refusal when nothing
// matches or there is no opener scope.
bool openerAllowsUrl(const CapabilitySet& set, std::string_view url) {
  auto it = set.globalScopes.find("opener");
  if (it == set.globalScopes.end()) return false;
  for (const auto& d : it->second.denyUrls)
    if (globMatch(d, url)) return false;
  for (const auto& a : it->second.allowUrls)
    if (globMatch(a, url)) return true;
  return false;
}

}  // namespace lumi::host
