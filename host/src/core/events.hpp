// Host events the page subscribes to, and the scripts that deliver them.
#pragma once
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumi::host {

bool isValidEventName(const std::string& name);

struct EventTarget {
  std::string kind = "Any";  // "Any", "Webview", "Window", ...
  std::string label;
};

class EventRegistry {
 public:
  // The subscription's id.
  uint32_t listen(const std::string& event, const EventTarget& target, uint32_t handler);
  void unlisten(const std::string& event, uint32_t id);
  // Scripts to run in the web view labelled `label` for an event raised there.
  std::vector<std::string> deliveries(const std::string& event, const std::string& label,
                                      const nlohmann::json& payload) const;

 private:
  struct Subscription {
    uint32_t id;
    std::string event;
    EventTarget target;
    uint32_t handler;
  };
  mutable std::mutex mutex_;
  std::vector<Subscription> subs_;
  uint32_t next_ = 1;
};

// Drag events: "lumivarrent://drag-enter" and the three others.
std::string dragEventName(const char* suffix);

// Turns the four drag notifications into event payloads; a drop adds the paths
// to the readable set (through the callback) before the drop event is raised.
struct DragPosition {
  double x = 0, y = 0;
};
// `paths` are the system's; the payload carries them as pathForPage writes them.
nlohmann::json dragPayload(const std::vector<std::string>& paths, DragPosition pos);
nlohmann::json positionJson(DragPosition pos);

}  // namespace lumi::host
