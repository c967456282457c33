// Turns asset-scheme requests into responses from the embedded table.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "asset_table.hpp"
#include "http.hpp"

namespace lumi::host {

struct AppContext;

struct ServedAsset {
  std::vector<uint8_t> body;
  std::string contentType;
  std::optional<std::string> policy;  // HTML pages only
  std::string tablePath;              // the path that answered
};

// Part of the address after the origin, cut at "?" or "#"; empty when the
// address is not under the origin.
std::string requestPathOf(std::string_view url, std::string_view origin);

// "/" + components; "\" also separates, "" and "." drop out, ".." stays.
std::string toTablePath(std::string_view path);

// The lookup path: one trailing "/" cut, decoded, empty meaning "index.html",
// one leading "/" cut.
std::string normalizeRequestPath(std::string_view rawPath);

std::string contentTypeFor(std::string_view path, std::span<const uint8_t> body);
// Recognised type from leading bytes, or nothing.
std::optional<std::string> sniffContentType(std::span<const uint8_t> body);
std::string contentTypeForSuffix(std::string_view path);

// The configured policy with nonces and the page's hashes added.
std::string buildPagePolicy(std::string_view configured, std::span<const CspHash> hashes,
                            std::span<const std::string> scriptNonces = {},
                            std::span<const std::string> styleNonces = {});

// Either the asset or the "asset not found: ..." text.
std::variant<ServedAsset, std::string> lookupAsset(const AppContext& ctx, std::string_view rawPath);

HttpResponse serveAssetRequest(const AppContext& ctx, std::string_view url);

// Whether a document at `url` may load in the window: an address of the asset
// origin, or a blob: address that one of its pages made (a download).
bool isAssetAddress(std::string_view url);

}  // namespace lumi::host
