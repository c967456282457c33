#pragma once
#include "asset_table.hpp"
#include "config.hpp"

namespace lumi::host {
// The table generated from the interface's build at host build time.
const EmbeddedAssetTable& embeddedAssetTable();
// The application icon rendered at build time; empty when it could not be.
WindowIcon embeddedWindowIcon();
}  // namespace lumi::host
