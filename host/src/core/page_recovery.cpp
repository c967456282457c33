/*
 * Decides whether an ended page process is answered with a reload or an offer, and builds the
 * addresses and the page those answers need. The time of the last end is the one piece of state;
 * the rest are plain functions of their arguments. The host asks pageEnded once per end, then
 * loads reloadAddress, or shows offerPage under offerAddress.
 */
#include "page_recovery.hpp"

namespace lumi::host {

PageEndAnswer PageRecovery::pageEnded(Clock::time_point now) {
  const bool again = lastEnd_ && now - *lastEnd_ < kTooSoon;
  // The time moves on for an Offer too, so the gap runs from the last end: ends at 0, 50 and 100
  // seconds give Reload, Offer, Offer. A gap of exactly 60 seconds reloads.
  lastEnd_ = now;
  return again ? PageEndAnswer::Offer : PageEndAnswer::Reload;
}

std::string reloadAddress(std::string_view startAddress) {
  // Without a '#', find gives npos and substr keeps the whole address.
  std::string_view base = startAddress.substr(0, startAddress.find('#'));
  return std::string(base) + "#" + std::string(kReloadedFragment);
}

std::string offerAddress(std::string_view assetOrigin) { return std::string(assetOrigin) + "/stopped"; }

namespace {

// The start address goes into an attribute: nothing in it may close the attribute or the tag.
std::string escapeAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string offerPage(std::string_view startAddress) {
  return R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Lumivarrent</title>
<style>
:root { color-scheme: light dark; font-family: system-ui, sans-serif; }
body { margin: 0; min-height: 100vh; display: grid; place-items: center; background: Canvas; color: CanvasText; }
main { max-width: 30rem; padding: 2rem; text-align: center; line-height: 1.5; }
h1 { font-size: 1.3rem; margin: 0 0 0.75rem; }
a { display: inline-block; margin-top: 1rem; padding: 0.6rem 1.5rem; border-radius: 999px;
    background: linear-gradient(135deg, #24b584, #43cfa0); color: #fff; font-weight: 700; text-decoration: none; }
</style></head>
<body><main class="lm-stopped">
<h1>The window stopped again</h1>
<p>The window had to be reloaded twice within a minute, so it was not reloaded again on its own. Your vault is kept as it was last stored.</p>
<a class="lm-stopped-reload" href=")" +
         escapeAttribute(startAddress) + R"(">Reload</a>
</main></body></html>
)";
}

}  // namespace lumi::host
