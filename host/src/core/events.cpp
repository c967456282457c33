/*
 * Keeps the page's event subscriptions and turns a raised event into script text for the
 * subscribers that match. deliveries only builds the scripts; its caller runs them once the
 * registry's lock has been released. The free functions name the drag events and build their
 * payloads.
 */
#include "events.hpp"

#include <algorithm>
#include <cctype>

#include "config.hpp"
#include "readable_set.hpp"

namespace lumi::host {

bool isValidEventName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

uint32_t EventRegistry::listen(const std::string& event, const EventTarget& target, uint32_t handler) {
  std::lock_guard lock(mutex_);
  uint32_t id = next_++;
  subs_.push_back({id, event, target, handler});
  return id;
}

void EventRegistry::unlisten(const std::string& event, uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both must match: an id given with another event's name removes nothing, and an unknown id is
  // no error.
  std::erase_if(subs_, [&](const Subscription& s) { return s.id == id && s.event == event; });
}

std::vector<std::string> EventRegistry::deliveries(const std::string& event, const std::string& label,
                                                   const nlohmann::json& payload) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> scripts;
  for (const auto& s : subs_) {
    if (s.event != event) continue;
    // An empty target label matches every web view, whatever the kind.
    bool match = s.target.kind == "Any" || s.target.label.empty() || s.target.label == label;
    if (!match) continue;
    nlohmann::json record = {{"event", event}, {"id", s.id}, {"payload", payload}};
    // Invalid UTF-8 in the payload becomes U+FFFD here; the default error handler would throw.
    scripts.push_back("window.hostBridge.runCallback(" + std::to_string(s.handler) + "," +
                      record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")");
  }
  return scripts;
}

std::string dragEventName(const char* suffix) { return std::string(kEventPrefix) + suffix; }

nlohmann::json positionJson(DragPosition pos) { return {{"x", pos.x}, {"y", pos.y}}; }

nlohmann::json dragPayload(const std::vector<std::string>& paths, DragPosition pos) {
  nlohmann::json shown = nlohmann::json::array();
  for (const auto& p : paths) shown.push_back(pathForPage(p));
  return {{"paths", shown}, {"position", positionJson(pos)}};
}

}  // namespace lumi::host
