// Writes the Switch test images to $LUMI_SWITCH_IMAGE_DIR so the WebAssembly tier can compare
// core.wasm with the native reader on them (core/tests/wasm/switch.test.mjs). Skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "writers/switch_writers.hpp"

namespace lumi {
namespace {

using namespace lumi::testing;

// The directory must already exist, since ofstream does not create it. A failed open also shows up
// in the check after the write. The ASSERT leaves this helper alone, so the test goes on to the
// next image.
void save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

TEST(SwitchFixtureExport, WritesImagesWhenAsked) {
  const char* dir = std::getenv("LUMI_SWITCH_IMAGE_DIR");
  if (!dir) GTEST_SKIP() << "LUMI_SWITCH_IMAGE_DIR not set";
  // All fields follow from the arguments or are fixed, so repeated runs give the same creatures.
  // The multiplication wraps modulo 2^32, and the item for 0x1111 (4369) is 4369 % 300 = 169.
  auto m = [](uint16_t species, std::u16string nick, uint32_t ec) {
    SwitchMon x;
    x.species = species;
    x.nickname = std::move(nick);
    x.encryptionConstant = ec;
    x.personality = ec * 2654435761u;
    x.otName = u"L\u00e9a";
    x.heldItem = static_cast<uint16_t>(ec % 300);
    return x;
  };
  SwitchImage img;
  img.trainerName = u"Nemo\u2642";
  img.boxed = {{0, 0, m(25, u"\u30d4\u30ab\u30c1\u30e5\u30a6", 0x1111)}, {31, 29, m(1008, u"", 0x2222)},
               {7, 3, m(917, u"Tarou", 0x3333)}};
  img.party = {m(906, u"Sprig", 0x4444), m(150, u"", 0x5555)};
  img.noiseBlocks = 500;
  img.targetSize = 2500000;
  save(dir, "scarlet.bin", writeScarletVioletSave(img));
  // From a 2,500,000-byte image this keeps the first 1,500,000 bytes and fills the rest with 0x5A.
  // The length is restored so that the file still counts as generation 9 by size.
  auto cut = writeScarletVioletSave(img);
  cut.resize(cut.size() - 1000000);
  cut.resize(2500000, 0x5A);
  save(dir, "violet-damaged.bin", cut);
  img.targetSize = 1575632;
  save(dir, "sword.bin", writeSwordShieldSave(img));
  img.targetSize = 1289478;
  save(dir, "arceus.bin", writeLegendsArceusSave(img));
  BdspImage bd;
  bd.boxed = img.boxed;
  bd.party = img.party;
  save(dir, "bdsp-layout.bin", writeBdspSave(bd));
  // At this size the file name savedata.bin is what selects the reader.
  bd.size = 800000;
  save(dir, "savedata.bin", writeBdspSave(bd));
}

}  // namespace
}  // namespace lumi
