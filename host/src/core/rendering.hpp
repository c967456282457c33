// How the web view draws: composited (layers drawn through GL) or direct (the page painted
// straight into the window). Where GL is software only, direct is several times faster to the
// screen; where a GPU draws, compositing is.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumi::host {

enum class RenderingMode { Composited, Direct };

struct RenderingChoice {
  RenderingMode mode;
  std::string reason;  // one line for the log
};

// What the machine offers the web view's GL.
struct GpuFacts {
  bool renderNode = false;        // a GPU render node this user can open
  bool softwareGlForced = false;  // LIBGL_ALWAYS_SOFTWARE asks for software GL
};

// `setting` is LUMIVARRENT_COMPOSITING: "on" or "off" force a mode; unset, empty or "auto" let
// the machine decide; anything else is ignored and said so in the reason.
RenderingChoice chooseRendering(std::optional<std::string_view> setting, const GpuFacts& gpu);

// LIBGL_ALWAYS_SOFTWARE as Mesa reads it: set to anything but "0" or "false".
bool forcesSoftwareGl(std::optional<std::string_view> value);

}  // namespace lumi::host
