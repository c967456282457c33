// Plain request/response records shared by the asset and IPC handlers; the
// platform binding converts its own request objects into these.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumi::host {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;
  Headers headers;
  std::vector<uint8_t> body;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  std::vector<uint8_t> body;
};

// Header names compare case-insensitively, as in HTTP.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);
void setHeader(Headers& headers, std::string_view name, std::string_view value);

std::vector<uint8_t> toBytes(std::string_view text);

}  // namespace lumi::host
