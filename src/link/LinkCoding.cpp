/*
 * Supplies the non-template half of the link's JSON coding: readers for integers and bytes, the
 * shared error helpers, and the step between text and Json tree. Incoming text is parsed first and
 * the codecs then read the tree. A fault starts as a LinkDecodingError with an empty path, which
 * gains a key at each enclosing container that catches and rethrows it.
 */
#include "link/LinkCoding.h"

#include "core/util/Base64.h"

namespace didid {

namespace linkdetail {

namespace {
const char* kindOf(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "a dictionary";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "something else";
    }
}
} // namespace

void typeMismatch(const char* expected, const Json& j) {
    if (j.is_null()) throw LinkDecodingError({}, "Expected a value but found null instead.");
    throw LinkDecodingError({}, std::string("Expected to decode ") + expected + " but found " + kindOf(j) + " instead.");
}

// Puts the outer key in front: a fault at "Index 2" under the key "items" becomes "items.Index 2",
// with the reason unchanged.
void rethrowWithKey(const LinkDecodingError& e, std::string_view key) {
    std::string path(key);
    if (!e.path().empty()) path += "." + e.path();
    throw LinkDecodingError(std::move(path), e.reason());
}

} // namespace linkdetail

int64_t LinkCodec<int64_t>::fromJson(const Json& j) {
    // The library counts unsigned numbers as integers too, so they are kept out here and
    // range-checked below.
    if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<int64_t>();
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u <= uint64_t(INT64_MAX)) return int64_t(u);
        throw LinkDecodingError({}, "Number " + std::to_string(u) + " does not fit in Int64.");
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // The upper bound is strict because INT64_MAX has no exact double and 2^63 would overflow
        // the cast. 5.0 reads as 5; 5.5 and NaN are refused.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return int64_t(d);
        throw LinkDecodingError({}, "Number does not fit in Int64.");
    }
    linkdetail::typeMismatch("Int64", j);
}

Json LinkCodec<Bytes>::toJson(const Bytes& v) { return base64Encode(v); }

Bytes LinkCodec<Bytes>::fromJson(const Json& j) {
    if (!j.is_string()) linkdetail::typeMismatch("Data", j);
    auto b = base64Decode(j.get_ref<const std::string&>());
    if (!b) throw LinkDecodingError({}, "Encountered Data is not valid Base64.");
    return std::move(*b);
}

namespace LinkCoding {

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json parse(std::span<const uint8_t> bytes) {
    // With exceptions off, bad text yields a discarded value instead of a library exception.
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) throw LinkDecodingError({}, "The given data was not valid JSON.");
    return j;
}

Json parse(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) throw LinkDecodingError({}, "The given data was not valid JSON.");
    return j;
}

} // namespace LinkCoding

} // namespace didid
