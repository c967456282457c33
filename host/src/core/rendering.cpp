/*
 * Picks how the page is drawn from a setting and two facts about the machine. The checks run in
 * order and the first match answers: a forced mode, forced software GL, a missing render node, and
 * compositing when none applies.
 */
#include "rendering.hpp"

namespace lumi::host {

bool forcesSoftwareGl(std::optional<std::string_view> value) {
  return value && !value->empty() && *value != "0" && *value != "false";
}

RenderingChoice chooseRendering(std::optional<std::string_view> setting, const GpuFacts& gpu) {
  // Filled for an unknown setting and added to the reason the machine's facts give, so the log
  // tells of both.
  std::string note;
  if (setting && *setting == "on") return {RenderingMode::Composited, "composited (LUMIVARRENT_COMPOSITING=on)"};
  if (setting && *setting == "off") return {RenderingMode::Direct, "direct (LUMIVARRENT_COMPOSITING=off)"};
  if (setting && !setting->empty() && *setting != "auto")
    note = "; LUMIVARRENT_COMPOSITING=" + std::string(*setting) + " is not on, off or auto";
  if (gpu.softwareGlForced) return {RenderingMode::Direct, "direct (LIBGL_ALWAYS_SOFTWARE asks for software GL)" + note};
  if (!gpu.renderNode) return {RenderingMode::Direct, "direct (no GPU render node: GL would be software)" + note};
  return {RenderingMode::Composited, "composited (a GPU render node is here)" + note};
}

}  // namespace lumi::host
