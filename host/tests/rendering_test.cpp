/*
 * Checks the choice between composited and direct rendering, and the reading of the variable that
 * forces software GL. The setting and the GPU facts are passed in as values, so the results do not
 * depend on the machine running the tests.
 */
#include <gtest/gtest.h>

#include "rendering.hpp"

using namespace lumi::host;

TEST(Rendering, TheSettingForcesAModeAndTheMachineDecidesOtherwise) {
  struct Case {
    std::optional<std::string_view> setting;
    GpuFacts gpu;
    RenderingMode mode;
    const char* reasonHas;
  };
  // A render node counts only while software GL is not forced, so forcedSoftware ends up Direct
  // like none.
  const GpuFacts gpu{.renderNode = true}, none{}, forcedSoftware{.renderNode = true, .softwareGlForced = true};
  const Case cases[] = {
      {std::nullopt, gpu, RenderingMode::Composited, "render node"},
      {std::nullopt, none, RenderingMode::Direct, "no GPU render node"},
      {std::nullopt, forcedSoftware, RenderingMode::Direct, "LIBGL_ALWAYS_SOFTWARE"},
      {"auto", none, RenderingMode::Direct, "no GPU"},
      {"", gpu, RenderingMode::Composited, "render node"},
      {"on", none, RenderingMode::Composited, "=on"},
      {"off", gpu, RenderingMode::Direct, "=off"},
      {"yes", gpu, RenderingMode::Composited, "=yes is not on, off or auto"},
      {"ON", none, RenderingMode::Direct, "=ON is not on, off or auto"},
  };
  // Unset, empty and "auto" leave the choice to the facts. So does an unknown word, with the
  // reason naming it; matching is case-sensitive, so "ON" without a GPU gives Direct.
  for (const auto& c : cases) {
    const auto choice = chooseRendering(c.setting, c.gpu);
    EXPECT_EQ(choice.mode, c.mode) << (c.setting ? *c.setting : "unset");
    EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
  }
}

TEST(Rendering, SoftwareGlIsForcedAsMesaReadsTheVariable) {
  EXPECT_FALSE(forcesSoftwareGl(std::nullopt));
  // Set is not enough: empty, "0" and "false" leave it off.
  for (std::string_view off : {"", "0", "false"}) EXPECT_FALSE(forcesSoftwareGl(off)) << off;
  for (std::string_view on : {"1", "true", "yes"}) EXPECT_TRUE(forcesSoftwareGl(on)) << on;
}
