/*
 * Parses bytes or text into JSON and hands it to the codec that rebuilds the frame.
 */
#include "link/LinkMessages.h"

namespace didid {

namespace LinkCoding {
template <> LinkFrame decode<LinkFrame>(std::span<const uint8_t> bytes) {
    return LinkCodec<LinkFrame>::fromJson(parse(bytes));
}
template <> LinkFrame decode<LinkFrame>(std::string_view text) { return LinkCodec<LinkFrame>::fromJson(parse(text)); }
} // namespace LinkCoding

} // namespace didid
