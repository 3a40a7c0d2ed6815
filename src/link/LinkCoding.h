#pragma once

// JSON coding of everything that crosses the companion link: records are objects keyed
// by field name (absent optionals left out, missing or null read as absent), dates are
// seconds since 1970, bytes are padded Base64, string enumerations fall back on unknown
// text, and enumerations with values are objects with exactly one member named after
// the case.

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/record/Value.h"
#include "core/util/Time.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace didid {

using Json = nlohmann::json;

// An instant as the link carries it: seconds since 1970-01-01T00:00:00Z, fraction kept.
struct LinkDate {
    double seconds = 0;

    static LinkDate fromTimestamp(Timestamp t) { return {double(toMillis(t)) / 1000.0}; }
    Timestamp toTimestamp() const { return fromMillis(int64_t(std::llround(seconds * 1000.0))); }
    bool operator==(const LinkDate& o) const { return seconds == o.seconds; }
};

// A link value that cannot be read. reason() is the coder's description (for example
// "Invalid number of keys found, expected one."); path() names the keys down to the fault.
class LinkDecodingError : public std::runtime_error {
public:
    LinkDecodingError(std::string path, std::string reason)
        : std::runtime_error(path.empty() ? reason : path + ": " + reason), path_(std::move(path)),
          reason_(std::move(reason)) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// A value that cannot be written (a number that is not finite).
class LinkEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kInvalidNumberOfKeys = "Invalid number of keys found, expected one.";

// A record: `static constexpr auto fields()` gives its fields in declaration order.
template <class T>
concept LinkRecord = requires { T::fields(); };

// A case of an enumeration with values: a record with its case name.
template <class T>
concept LinkCase = LinkRecord<T> && requires { T::caseName; };

// An enumeration with values: `using Cases = std::variant<...>` and a member `value`.
template <class T>
concept LinkTagged = requires(T t) {
    typename T::Cases;
    t.value;
};

// A string enumeration (its names in an EnumCases table, DIDID_ENUM_CASES) with a
// fallback case for the names of a newer peer (LinkStatus, LinkTaskStatus, LinkInboxKind).
template <class E> struct LinkEnumFallback;
template <class E>
concept LinkEnum = StoredEnum<E> && requires { LinkEnumFallback<E>::value; };

// The case named `text` exactly, or the fallback.
template <LinkEnum E> constexpr E linkEnumOrFallback(std::string_view text) {
    return fromString<E>(text).value_or(LinkEnumFallback<E>::value);
}

template <class T, class = void> struct LinkCodec;

namespace linkdetail {
[[noreturn]] void typeMismatch(const char* expected, const Json& j);
// Adds a key to the path of a decoding error raised below it.
[[noreturn]] void rethrowWithKey(const LinkDecodingError& e, std::string_view key);

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class R, class F> void forEachField(F&& f) {
    R::fields().each(f);
}

inline size_t combine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
} // namespace linkdetail

template <> struct LinkCodec<std::string> {
    static Json toJson(const std::string& v) { return v; }
    static std::string fromJson(const Json& j) {
        if (!j.is_string()) linkdetail::typeMismatch("String", j);
        return j.get<std::string>();
    }
};

template <> struct LinkCodec<bool> {
    static Json toJson(bool v) { return v; }
    static bool fromJson(const Json& j) {
        if (!j.is_boolean()) linkdetail::typeMismatch("Bool", j);
        return j.get<bool>();
    }
};

template <> struct LinkCodec<int64_t> {
    static Json toJson(int64_t v) { return v; }
    static int64_t fromJson(const Json& j);
};

template <> struct LinkCodec<double> {
    static Json toJson(double v) {
        if (!std::isfinite(v)) throw LinkEncodingError("Unable to encode a number that is not finite.");
        return v;
    }
    static double fromJson(const Json& j) {
        if (!j.is_number()) linkdetail::typeMismatch("Double", j);
        return j.get<double>();
    }
};

template <> struct LinkCodec<LinkDate> {
    static Json toJson(LinkDate v) { return LinkCodec<double>::toJson(v.seconds); }
    static LinkDate fromJson(const Json& j) { return {LinkCodec<double>::fromJson(j)}; }
};

template <> struct LinkCodec<Bytes> {
    static Json toJson(const Bytes& v);
    static Bytes fromJson(const Json& j);
};

template <LinkEnum E> struct LinkCodec<E> {
    static Json toJson(E v) { return std::string(toString(v)); }
    static E fromJson(const Json& j) {
        if (!j.is_string()) linkdetail::typeMismatch("String", j);
        return linkEnumOrFallback<E>(j.get_ref<const std::string&>());
    }
};

template <class T> struct LinkCodec<std::optional<T>> {
    static Json toJson(const std::optional<T>& v) { return v ? LinkCodec<T>::toJson(*v) : Json(nullptr); }
    static std::optional<T> fromJson(const Json& j) {
        if (j.is_null()) return std::nullopt;
        return LinkCodec<T>::fromJson(j);
    }
};

template <class T> struct LinkCodec<std::vector<T>> {
    static Json toJson(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(LinkCodec<T>::toJson(e));
        return a;
    }
    static std::vector<T> fromJson(const Json& j) {
        if (!j.is_array()) linkdetail::typeMismatch("Array", j);
        std::vector<T> out;
        out.reserve(j.size());
        size_t index = 0;
        for (const auto& e : j) {
            try {
                out.push_back(LinkCodec<T>::fromJson(e));
            } catch (const LinkDecodingError& err) {
                linkdetail::rethrowWithKey(err, "Index " + std::to_string(index));
            }
            ++index;
        }
        return out;
    }
};

template <class T> struct LinkCodec<std::map<std::string, T>> {
    static Json toJson(const std::map<std::string, T>& v) {
        Json o = Json::object();
        for (const auto& [k, e] : v) o[k] = LinkCodec<T>::toJson(e);
        return o;
    }
    static std::map<std::string, T> fromJson(const Json& j) {
        if (!j.is_object()) linkdetail::typeMismatch("Dictionary", j);
        std::map<std::string, T> out;
        for (const auto& [k, e] : j.items()) {
            try {
                out.emplace(k, LinkCodec<T>::fromJson(e));
            } catch (const LinkDecodingError& err) {
                linkdetail::rethrowWithKey(err, k);
            }
        }
        return out;
    }
};

// Records: every field under its own name; absent optionals left out.
template <LinkRecord R> struct LinkCodec<R> {
    static Json toJson(const R& r) {
        Json out = Json::object();
        linkdetail::forEachField<R>([&](const auto& f) {
            using T = typename std::decay_t<decltype(f)>::Type;
            const auto& v = r.*(f.member);
            if constexpr (linkdetail::IsOptional<T>::value) {
                if (!v) return;
            }
            out[std::string(f.name)] = LinkCodec<T>::toJson(v);
        });
        return out;
    }
    static R fromJson(const Json& j) {
        if (!j.is_object()) linkdetail::typeMismatch("Dictionary", j);
        R r{};
        linkdetail::forEachField<R>([&](const auto& f) {
            using T = typename std::decay_t<decltype(f)>::Type;
            auto it = j.find(std::string(f.name));
            try {
                if (it == j.end()) {
                    if constexpr (linkdetail::IsOptional<T>::value) {
                        r.*(f.member) = std::nullopt;
                        return;
                    } else {
                        throw LinkDecodingError({}, "No value associated with key \"" + std::string(f.name) + "\".");
                    }
                }
                if (it->is_null() && !linkdetail::IsOptional<T>::value)
                    throw LinkDecodingError({}, "Expected a value but found null instead.");
                r.*(f.member) = LinkCodec<T>::fromJson(*it);
            } catch (const LinkDecodingError& err) {
                linkdetail::rethrowWithKey(err, f.name);
            }
        });
        return r;
    }
};

// Enumerations with values: one member named after the case, holding the case's values.
template <LinkTagged E> struct LinkCodec<E> {
    using Cases = typename E::Cases;

    static Json toJson(const E& e) {
        return std::visit(
            [](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                Json out = Json::object();
                out[std::string(C::caseName)] = LinkCodec<C>::toJson(c);
                return out;
            },
            e.value);
    }

    static E fromJson(const Json& j) {
        if (!j.is_object()) linkdetail::typeMismatch("Dictionary", j);
        constexpr size_t n = std::variant_size_v<Cases>;
        if (countCases(j, std::make_index_sequence<n>{}) != 1)
            throw LinkDecodingError({}, std::string(kInvalidNumberOfKeys));
        std::optional<E> out;
        readCases(j, out, std::make_index_sequence<n>{});
        return std::move(*out);
    }

private:
    template <size_t... I> static int countCases(const Json& j, std::index_sequence<I...>) {
        return (int(j.contains(std::string(std::variant_alternative_t<I, Cases>::caseName))) + ...);
    }
    template <size_t... I> static void readCases(const Json& j, std::optional<E>& out, std::index_sequence<I...>) {
        (readCase<std::variant_alternative_t<I, Cases>>(j, out), ...);
    }
    template <class C> static void readCase(const Json& j, std::optional<E>& out) {
        auto it = j.find(std::string(C::caseName));
        if (it == j.end()) return;
        try {
            out.emplace(E{Cases{LinkCodec<C>::fromJson(*it)}});
        } catch (const LinkDecodingError& err) {
            linkdetail::rethrowWithKey(err, C::caseName);
        }
    }
};

// Equality of link values follows the fields; hashing feeds them in the same order
// (a zero of either sign hashes as zero, an optional feeds a presence marker first).
template <class T, class = void> struct LinkHash;

template <> struct LinkHash<std::string> {
    size_t operator()(const std::string& v) const { return std::hash<std::string>{}(v); }
};
template <> struct LinkHash<bool> {
    size_t operator()(bool v) const { return v ? 1 : 2; }
};
template <> struct LinkHash<int64_t> {
    size_t operator()(int64_t v) const { return std::hash<int64_t>{}(v); }
};
template <> struct LinkHash<double> {
    size_t operator()(double v) const { return v == 0 ? 0 : std::hash<double>{}(v); }
};
template <> struct LinkHash<LinkDate> {
    size_t operator()(LinkDate v) const { return LinkHash<double>{}(v.seconds); }
};
template <> struct LinkHash<Bytes> {
    size_t operator()(const Bytes& v) const {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
    }
};
template <LinkEnum E> struct LinkHash<E> {
    size_t operator()(E v) const { return std::hash<int>{}(int(v)); }
};
template <class T> struct LinkHash<std::optional<T>> {
    size_t operator()(const std::optional<T>& v) const {
        return v ? linkdetail::combine(1, LinkHash<T>{}(*v)) : 0;
    }
};
template <class T> struct LinkHash<std::vector<T>> {
    size_t operator()(const std::vector<T>& v) const {
        size_t h = v.size();
        for (const auto& e : v) h = linkdetail::combine(h, LinkHash<T>{}(e));
        return h;
    }
};
template <class T> struct LinkHash<std::map<std::string, T>> {
    size_t operator()(const std::map<std::string, T>& v) const {
        size_t h = v.size();
        for (const auto& [k, e] : v) h = linkdetail::combine(linkdetail::combine(h, LinkHash<std::string>{}(k)), LinkHash<T>{}(e));
        return h;
    }
};
template <LinkRecord R> struct LinkHash<R> {
    size_t operator()(const R& r) const {
        size_t h = 0;
        linkdetail::forEachField<R>([&](const auto& f) {
            using T = typename std::decay_t<decltype(f)>::Type;
            h = linkdetail::combine(h, LinkHash<T>{}(r.*(f.member)));
        });
        return h;
    }
};
template <LinkTagged E> struct LinkHash<E> {
    size_t operator()(const E& e) const {
        return std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                return linkdetail::combine(e.value.index(), LinkHash<C>{}(c));
            },
            e.value);
    }
};

template <class T> size_t linkHash(const T& v) { return LinkHash<T>{}(v); }

// LinkCoding: the only coder configuration of link traffic.
namespace LinkCoding {
// One JSON document as UTF-8 bytes (compact; text that is not valid UTF-8 is repaired
// rather than refused, so one bad byte in an agent's text cannot block a message).
std::string dump(const Json& j);
// Parses one JSON document; throws LinkDecodingError for text that is not JSON.
Json parse(std::span<const uint8_t> bytes);
Json parse(std::string_view text);

template <class T> std::string encode(const T& value) { return dump(LinkCodec<T>::toJson(value)); }
template <class T> T decode(std::span<const uint8_t> bytes) { return LinkCodec<T>::fromJson(parse(bytes)); }
template <class T> T decode(std::string_view text) { return LinkCodec<T>::fromJson(parse(text)); }
} // namespace LinkCoding

} // namespace didid

// Field list helper for link records: DIDID_LF(member) inside `fields()` of a type that
// declares `using Self = ...;`.
#define DIDID_LF(m) ::didid::field(#m, &Self::m)
#define DIDID_LF_AS(key, m) ::didid::field(key, &Self::m)
