/*
 * Builds the scripts that give the page its bridge to the host. The JavaScript is kept as
 * templates, and pageScripts fills their @NAME@ marks with the key, addresses and header names. In
 * the page a call goes from invoke, which files two callbacks under ids, to __sendCall, which
 * carries it to the host; the answer comes back through runCallback with one of those ids. The
 * scripts share one object, window.hostBridge, and have to run in the order returned.
 */
#include "page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "config.hpp"
#include "ipc.hpp"

namespace lumi::host {

namespace {
// A JSON string is also a JavaScript literal, so linux becomes "linux" with its quotes, and a
// quote or backslash in the value cannot end the literal. dump throws on text that is not valid
// UTF-8.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

// The search goes on after the inserted text, so a value that contains its own mark is not
// expanded again. `from` must not be empty: find would match at every position and the loop would
// not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
}

// The test keeps a second run from defining the property again, which would throw as it is not
// configurable. The page cannot put another object in its place, but the object itself stays open,
// and the later scripts hang their members on it.
const char* kBridgeObject = R"JS(
if (!("hostBridge" in window)) {
  Object.defineProperty(window, "hostBridge", { value: { plugins: {} }, enumerable: true, configurable: false, writable: false });
}
)JS";

// Holds the key in its closure; the page reaches it only through invoke.
const char* kTransport = R"JS(
(function () {
  const bridge = window.hostBridge;
  const key = @KEY@;
  const ipcBase = @IPC@ + "/";
  let useChannel = false;
  Object.defineProperty(bridge, "os", { value: @OS@ });
  bridge.__bytesFromBase64 = function (text) {
    const bin = atob(text);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out.buffer;
  };
  function isRaw(args) {
    return args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args);
  }
  function rawBytes(args) {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return Uint8Array.from(args);
  }
  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value instanceof Uint8Array) return Array.from(value);
    if (value && typeof value === "object" && typeof value.toHostValue === "function") return value.toHostValue();
    return value;
  }
  function viaChannel(cmd, args, callback, error, options) {
    const payload = isRaw(args) ? Array.from(rawBytes(args)) : JSON.parse(JSON.stringify(args, replacer) ?? "null");
    const message = { cmd, callback, error, payload, options: Object.assign({}, options, { ipcSchemeFailed: true }), invokeKey: key };
    window.webkit.messageHandlers.@CHANNEL@.postMessage(JSON.stringify(message));
  }
  Object.defineProperty(bridge, "__sendCall", {
    value: function (cmd, args, callback, error, options) {
      if (useChannel) return viaChannel(cmd, args, callback, error, options);
      const raw = isRaw(args);
      const headers = Object.assign({
        "Content-Type": raw ? "application/octet-stream" : "application/json",
        "@CBH@": String(callback),
        "@ERRH@": String(error),
        "@KEYH@": key,
      }, options && options.headers);
      const body = raw ? rawBytes(args) : JSON.stringify(args, replacer);
      fetch(ipcBase + encodeURIComponent(cmd), { method: "POST", body, headers }).then(
        (response) => {
          const id = response.headers.get("@STATUSH@") === "ok" ? callback : error;
          const type = response.headers.get("Content-Type") || "";
          const read = type.startsWith("application/json") ? response.json()
            : type.startsWith("text/plain") ? response.text() : response.arrayBuffer();
          return read.then((value) => bridge.runCallback(id, value), (e) => bridge.runCallback(error, String(e)));
        },
        (e) => {
          console.warn("IPC scheme failed, falling back to the message channel", e);
          useChannel = true;
          viaChannel(cmd, args, callback, error, options);
        });
    },
  });
})();
)JS";

// The same label stands in three places, for the window and its web view, so the mark has to be
// replaced throughout.
const char* kMetadata = R"JS(
window.hostBridge.metadata = { currentWindow: { label: @LABEL@ }, currentWebview: { windowLabel: @LABEL@, label: @LABEL@ } };
)JS";

// invoke registers a success and a failure callback; whichever is called removes itself and then
// the other, so one answer clears both entries. Ids are random 32-bit numbers, drawn again while
// one is in use. An answer for an unknown id is logged and dropped. Unregistering a listener also
// drops the callback behind it, so a late event finds nothing to call.
const char* kCoreBridge = R"JS(
(function () {
  const bridge = window.hostBridge;
  const callbacks = new Map();
  function newId() {
    const a = new Uint32Array(1);
    let id;
    do { crypto.getRandomValues(a); id = a[0]; } while (callbacks.has(id));
    return id;
  }
  bridge.transformCallback = function (fn, once) {
    const id = newId();
    callbacks.set(id, function (value) {
      if (once) callbacks.delete(id);
      return fn && fn(value);
    });
    return id;
  };
  bridge.unregisterCallback = function (id) { callbacks.delete(id); };
  bridge.runCallback = function (id, value) {
    const fn = callbacks.get(id);
    if (!fn) { console.warn("[host] no callback for id " + id); return; }
    fn(value);
  };
  bridge.invoke = function (cmd, args = {}, options) {
    return new Promise(function (resolve, reject) {
      const ok = bridge.transformCallback(function (v) { resolve(v); bridge.unregisterCallback(err); }, true);
      const err = bridge.transformCallback(function (e) { reject(e); bridge.unregisterCallback(ok); }, true);
      bridge.__sendCall(cmd, args, ok, err, options);
    });
  };
  bridge.convertFileSrc = function (path, scheme = "asset") {
    return scheme + "://localhost/" + encodeURIComponent(path);
  };
  // Page-side copy of the subscriptions, so a removed one stops at once.
  const listeners = new Map();
  bridge.eventPrefix = @PREFIX@;
  bridge.event = {
    prefix: @PREFIX@,
    registerListener(event, eventId, handlerId) {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(eventId, handlerId);
    },
    unregisterListener(event, eventId) {
      const forEvent = listeners.get(event);
      if (!forEvent) return;
      const handler = forEvent.get(eventId);
      forEvent.delete(eventId);
      if (handler !== undefined) bridge.unregisterCallback(handler);
    },
  };
})();
)JS";

// Opener: links meant for a new window go to the system's handler.
const char* kOpener = R"JS(
window.addEventListener("click", function (e) {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
  const a = e.composedPath().find((el) => el instanceof Element && el.tagName === "A");
  if (!a || !a.href) return;
  if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
  let url;
  try { url = new URL(a.href); } catch (_) { return; }
  if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
  e.preventDefault();
  window.hostBridge.invoke("plugin:opener|open_url", { url: url.toString() });
}, true);
)JS";

const char* kPathService = R"JS(
window.hostBridge.plugins.path = { sep: "/", delimiter: ":" };
)JS";

// Elements marked as drag regions move the window; the page marks none.
const char* kDragRegion = R"JS(
document.addEventListener("mousedown", function (e) {
  const el = e.target instanceof Element ? e.target.closest("[data-drag-region]") : null;
  if (!el || el.getAttribute("data-drag-region") === "false" || e.button !== 0) return;
  if (e.detail === 2) window.hostBridge.invoke("plugin:window|internal_toggle_maximize", { label: "main" });
});
)JS";
}  // namespace

std::vector<std::string> pageScripts(const std::string& invokeKey, const std::string& osName) {
  // The transport posts a call with fetch: raw bytes as they are, other arguments as JSON, the
  // callback ids and the key in headers. The status header picks the callback, so an error from
  // the host is not a transport failure. When fetch itself rejects, useChannel stays set for the
  // life of the document and the call is sent again as one JSON text over the message channel.
  std::string transport = kTransport;
  replaceAll(transport, "@KEY@", quoted(invokeKey));
  replaceAll(transport, "@IPC@", quoted(kIpcOrigin));
  replaceAll(transport, "@OS@", quoted(osName));
  // This mark is a property name after a dot and the next four sit inside quotes already, so they
  // take the bare text, not a quoted literal. The closing @ keeps @KEY@ from matching the start of
  // @KEYH@.
  replaceAll(transport, "@CHANNEL@", kChannelName);
  replaceAll(transport, "@CBH@", kCallbackHeader);
  replaceAll(transport, "@ERRH@", kErrorHeader);
  replaceAll(transport, "@KEYH@", kInvokeKeyHeader);
  replaceAll(transport, "@STATUSH@", kStatusHeader);
  std::string metadata = kMetadata;
  replaceAll(metadata, "@LABEL@", quoted(kMainLabel));
  std::string core = kCoreBridge;
  replaceAll(core, "@PREFIX@", quoted(kEventPrefix));
  // kBridgeObject goes first, as the others use the object it creates. kTransport may come before
  // the core script that defines runCallback, since it calls that when an answer arrives and not
  // while it loads.
  return {kBridgeObject, transport, metadata, core, kOpener, kPathService, kDragRegion};
}

}  // namespace lumi::host
