#pragma once
#include "asset_table.hpp"

namespace lumi::host {
// The table generated from the interface's build at host build time.
const EmbeddedAssetTable& embeddedAssetTable();
}  // namespace lumi::host
