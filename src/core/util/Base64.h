#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

std::string base64Encode(std::span<const uint8_t> bytes);
// Standard alphabet with padding; nullopt for anything else.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);
// RFC 4648 section 5 alphabet without padding.
std::string base64UrlEncode(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> base64UrlDecode(std::string_view text);

std::string hexEncode(std::span<const uint8_t> bytes);

} // namespace didid
