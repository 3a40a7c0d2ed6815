#pragma once

// The pairing link (the QR code's text) and the six-digit pairing code.

#include "core/record/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct LinkPairingPayload {
    std::string serverId;
    std::string serverName;
    Bytes publicKey;
    std::string secret;
    std::vector<std::string> hosts;
    uint16_t port = 0;

    // didid://pair?v=1&id=…&n=…&k=…&s=…&h=…&p=…
    std::string url() const;
    // The phone's parser: nothing unless scheme and host are exactly "didid" and "pair",
    // id, k (32 bytes), s and p (0…65535, optional leading "+") are present.
    static std::optional<LinkPairingPayload> fromUrl(std::string_view url);
    // As fromUrl, after trimming white space and line breaks at both ends.
    static std::optional<LinkPairingPayload> fromString(std::string_view text);

    bool operator==(const LinkPairingPayload&) const = default;
};

namespace LinkPairingCode {
inline constexpr size_t length = 6;
// Six decimal digits from the system's secure generator, uniform over 000000…999999.
std::string make();
// Every character that is a number by Unicode's definition, in order.
std::string normalize(std::string_view text);
// "123 456" for six normalised characters; the normalised text otherwise.
std::string display(std::string_view text);
} // namespace LinkPairingCode

// Base64url: standard Base64 with "-" and "_", no padding.
std::string base64URL(std::span<const uint8_t> bytes);
// Maps "-" and "_" back, pads with "=" and decodes strictly; nothing for anything else.
std::optional<Bytes> dataFromBase64URL(std::string_view text);

} // namespace didid
