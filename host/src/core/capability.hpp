// The compiled-in list of host commands the page may call, and the gate.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumi::host {

struct Grant {
  bool localOnly = true;                      // content served from the embedded assets
  std::vector<std::string> remoteUrls;        // patterns when not local
  std::vector<std::string> windows;           // glob patterns over window labels
  std::vector<std::string> webviews;          // glob patterns over web-view labels
};

struct PluginScope {
  std::vector<std::string> allowUrls;  // opener "url" entries
  std::vector<std::string> denyUrls;
};

struct CapabilitySet {
  std::map<std::string, std::vector<Grant>> allowed;
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::string, PluginScope> globalScopes;
};

CapabilitySet buildCapabilitySet();

struct CallOrigin {
  std::string windowLabel;
  std::string webviewLabel;
  bool local = false;
  std::string url;  // of the calling content, for remote grants
};

// True when the command may run for this caller.
bool gateAllows(const CapabilitySet& set, std::string_view command, const CallOrigin& origin);

// Whole-text glob: "*" any run of characters, "?" one character.
bool globMatch(std::string_view pattern, std::string_view text);

bool openerAllowsUrl(const CapabilitySet& set, std::string_view url);

}  // namespace lumi::host
