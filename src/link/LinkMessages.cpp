/*
 * Writes frames as JSON text, tells a call's case name and optional feature by visiting its
 * variant, and recovers the id of a call frame whose body cannot be decoded.
 */
#include "link/LinkMessages.h"

namespace didid {

namespace LinkCoding {
// Decoding is in LinkFrameDecoding.cpp: each direction instantiates every message's codec.
template <> std::string encode<LinkFrame>(const LinkFrame& value) { return dump(LinkCodec<LinkFrame>::toJson(value)); }
} // namespace LinkCoding

std::vector<std::string> LinkFeature::allNames() { return {all.begin(), all.end()}; }

std::optional<std::string_view> LinkCall::feature() const {
    return std::visit(
        [](const auto& c) -> std::optional<std::string_view> {
            using C = std::decay_t<decltype(c)>;
            // A call missing from this chain falls through to nullopt, so a new call that depends
            // on a feature needs a branch here.
            if constexpr (std::is_same_v<C, docs> || std::is_same_v<C, file>) return LinkFeature::docs;
            else if constexpr (std::is_same_v<C, watchBrowser>) return LinkFeature::browsers;
            else if constexpr (std::is_same_v<C, attach>) return LinkFeature::attachments;
            else if constexpr (std::is_same_v<C, models> || std::is_same_v<C, setModel>) return LinkFeature::models;
            else return std::nullopt;
        },
        value);
}

std::string_view LinkCall::caseName() const {
    return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::caseName; }, value);
}

// Looks at the envelope alone, so {"call":{"id":7,"_1":{"unheard":{}}}} still gives 7. A reply or
// push frame has no "call" key and gives nothing.
std::optional<int64_t> linkCallEnvelopeId(std::span<const uint8_t> payload) {
    try {
        Json j = LinkCoding::parse(payload);
        if (!j.is_object()) return std::nullopt;
        auto call = j.find("call");
        if (call == j.end() || !call->is_object()) return std::nullopt;
        auto id = call->find("id");
        if (id == call->end()) return std::nullopt;
        return LinkCodec<int64_t>::fromJson(*id);
    } catch (const LinkDecodingError&) {
        // A message without a readable id is answered as one without an id.
        return std::nullopt;
    }
}

} // namespace didid
