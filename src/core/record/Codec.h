/*
 * Turns records into database rows and JSON and back by walking RecordInfo's field list and
 * handing each member to the Codec of its type. A codec offers toDb and fromDb for columns, toJson
 * and fromJson for JSON. Optionals wrap the inner codec, while lists, sets and nested records pass
 * through JSON and sit in one text column. A codec that cannot read a value throws CodecFailure
 * with a bare reason, and fromJson or decodeRow rethrows it as a DecodingError with the record and
 * field.
 */
#pragma once

// Row and JSON forms of records, generated from each record's field list.

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/record/Value.h"
#include "core/util/Base64.h"
#include "core/util/Time.h"

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace didid {

using Json = nlohmann::json;

// Thrown by a value codec; the record codec turns it into a DecodingError naming the
// record and the field.
struct CodecFailure {
    std::string reason;
};

// Declared without a body, so a field of a type that has no codec fails to compile. The second
// parameter is there for specialisations chosen by a condition, such as the one for integers.
template <class T, class = void> struct Codec;

namespace detail {
// Decides at compile time whether a field may be absent.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// Text read from a row that is not valid UTF-8 (the file was written by something else)
// with each bad sequence replaced by U+FFFD, so the record can always be written as JSON.
std::string validText(const std::string& text);
const char* dbTypeName(const DbValue& v);
const char* jsonTypeName(const Json& j);
// [[noreturn]] lets the codecs end in this call without a return statement after it.
[[noreturn]] void failType(const char* expected, const DbValue& v);
[[noreturn]] void failType(const char* expected, const Json& j);
Json parseJsonText(const DbValue& v);
} // namespace detail

template <> struct Codec<std::string> {
    static DbValue toDb(const std::string& v) { return v; }
    static std::string fromDb(const DbValue& v) {
        if (auto* s = std::get_if<std::string>(&v)) return detail::validText(*s);
        detail::failType("text", v);
    }
    static Json toJson(const std::string& v) { return v; }
    static std::string fromJson(const Json& j) {
        if (!j.is_string()) detail::failType("string", j);
        return j.get<std::string>();
    }
};

template <> struct Codec<bool> {
    static DbValue toDb(bool v) { return int64_t(v ? 1 : 0); }
    static bool fromDb(const DbValue& v) {
        // A row accepts any integer, with every nonzero one true, while JSON must hold a real
        // boolean.
        if (auto* i = std::get_if<int64_t>(&v)) return *i != 0;
        detail::failType("integer", v);
    }
    static Json toJson(bool v) { return v; }
    static bool fromJson(const Json& j) {
        if (!j.is_boolean()) detail::failType("boolean", j);
        return j.get<bool>();
    }
};

template <class T> struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static DbValue toDb(T v) { return int64_t(v); }
    static T fromDb(const DbValue& v) {
        if (auto* i = std::get_if<int64_t>(&v)) return T(*i);
        detail::failType("integer", v);
    }
    static Json toJson(T v) { return v; }
    static T fromJson(const Json& j) {
        // Numbers the type cannot hold are refused rather than wrapped (or, for floats,
        // converted with undefined behaviour).
        if (j.is_number_unsigned()) {
            // Unsigned values are tested first because nlohmann's is_number_integer is true for
            // them too, and one above the int64 maximum would wrap if read as int64.
            auto u = j.get<uint64_t>();
            if (!std::in_range<T>(u)) throw CodecFailure{std::to_string(u) + " is out of range"};
            return T(u);
        }
        if (j.is_number_integer()) {
            auto i = j.get<int64_t>();
            if (!std::in_range<T>(i)) throw CodecFailure{std::to_string(i) + " is out of range"};
            return T(i);
        }
        if (j.is_number_float()) {
            double d = j.get<double>();
            // Whole floats are accepted, so 3.0 reads as 3; 3.5, NaN and infinity fall through to
            // the type error below.
            if (std::isfinite(d) && d == std::trunc(d)) {
                using Limits = std::numeric_limits<T>;
                // The upper test is `>=` against max + 1 because the int64 maximum has no exact
                // double: it rounds to 2^63, which must be refused. For a 32-bit int, 2147483647.0
                // passes and 2147483648.0 does not.
                if (d < double(Limits::min()) || d >= double(Limits::max()) + 1.0)
                    throw CodecFailure{"number out of range"};
                return T(d);
            }
        }
        detail::failType("integer", j);
    }
};

template <> struct Codec<double> {
    static DbValue toDb(double v) { return v; }
    static double fromDb(const DbValue& v) {
        if (auto* d = std::get_if<double>(&v)) return *d;
        // An integer column value is taken as well, so a whole number stored without a fraction
        // still reads.
        if (auto* i = std::get_if<int64_t>(&v)) return double(*i);
        detail::failType("real", v);
    }
    static Json toJson(double v) {
        // JSON has no NaN or infinity; nlohmann would write null, which reads back as a missing
        // value.
        if (!std::isfinite(v)) throw EncodingError("A number that is not finite cannot be written as JSON.");
        return v;
    }
    static double fromJson(const Json& j) {
        if (!j.is_number()) detail::failType("number", j);
        return j.get<double>();
    }
};

// The instants a row can hold: its date text has a four-digit year (0000 to 9999).
inline constexpr int64_t minStoredMillis = -62'167'219'200'000;    // 0000-01-01 00:00:00.000
inline constexpr int64_t maxStoredMillis = 253'402'300'799'999;     // 9999-12-31 23:59:59.999

template <> struct Codec<Timestamp> {
    // Both JSON number paths end here. The two limits are themselves allowed.
    static Timestamp checked(int64_t ms) {
        // Refused here rather than written as a row that could never be read back.
        if (ms < minStoredMillis || ms > maxStoredMillis)
            throw CodecFailure{std::to_string(ms) + " is outside the years 0000 to 9999"};
        return fromMillis(ms);
    }
    static DbValue toDb(Timestamp v) { return formatDbDate(v); }
    static Timestamp fromDb(const DbValue& v) {
        auto* s = std::get_if<std::string>(&v);
        if (!s) detail::failType("date text", v);
        auto t = parseDbDate(*s);
        if (!t) throw CodecFailure{"\"" + *s + "\" is not a date"};
        return *t;
    }
    // JSON carries a time as milliseconds, while a row carries it as date text.
    static Json toJson(Timestamp v) { return toMillis(v); }
    static Timestamp fromJson(const Json& j) {
        if (j.is_number_integer()) return checked(Codec<int64_t>::fromJson(j));
        if (j.is_number_float()) {
            double d = j.get<double>();
            // The limit lies just under 2^63 (about 9.223e18), so llround cannot overflow.
            // Fractions round to the nearest millisecond: 1500.6 becomes 1501.
            if (std::isfinite(d) && std::fabs(d) < 9.2e18) return checked(int64_t(std::llround(d)));
            throw CodecFailure{"number out of range"};
        }
        detail::failType("milliseconds", j);
    }
};

template <> struct Codec<Bytes> {
    static DbValue toDb(const Bytes& v) { return v; }
    static Bytes fromDb(const DbValue& v) {
        if (auto* b = std::get_if<Bytes>(&v)) return *b;
        detail::failType("blob", v);
    }
    static Json toJson(const Bytes& v) { return base64Encode(v); }
    static Bytes fromJson(const Json& j) {
        if (!j.is_string()) detail::failType("Base64 string", j);
        auto b = base64Decode(j.get<std::string>());
        if (!b) throw CodecFailure{"not Base64 text"};
        return *b;
    }
};

template <StoredEnum E> struct Codec<E> {
    // Enums are stored as their text, not a number, so changing the text of a case makes rows
    // already holding the old one fail to decode.
    static DbValue toDb(E v) { return std::string(toString(v)); }
    static E fromText(const std::string& s) {
        auto e = fromString<E>(s);
        if (!e) throw CodecFailure{"\"" + s + "\" is not a " + std::string(EnumCases<E>::typeName)};
        return *e;
    }
    static E fromDb(const DbValue& v) {
        auto* s = std::get_if<std::string>(&v);
        if (!s) detail::failType("text", v);
        return fromText(*s);
    }
    static Json toJson(E v) { return std::string(toString(v)); }
    static E fromJson(const Json& j) {
        if (!j.is_string()) detail::failType("string", j);
        return fromText(j.get<std::string>());
    }
};

template <class T> struct Codec<std::optional<T>> {
    static DbValue toDb(const std::optional<T>& v) { return v ? Codec<T>::toDb(*v) : DbValue{}; }
    static std::optional<T> fromDb(const DbValue& v) {
        // NULL has to be caught before the inner codec, which would refuse it as a wrong type.
        if (isNull(v)) return std::nullopt;
        return Codec<T>::fromDb(v);
    }
    // The null shows up for empty elements of a list; for a record's own field, toJson leaves the
    // key out before getting here.
    static Json toJson(const std::optional<T>& v) { return v ? Codec<T>::toJson(*v) : Json(nullptr); }
    static std::optional<T> fromJson(const Json& j) {
        if (j.is_null()) return std::nullopt;
        return Codec<T>::fromJson(j);
    }
};

// Nested values and lists are stored as JSON text in one column.
template <class T> struct JsonTextColumn {
    // T's own Codec supplies the JSON form, so a specialisation deriving from this needs just
    // toJson and fromJson. dump() throws on text that is not valid UTF-8.
    static DbValue toDb(const T& v) { return Codec<T>::toJson(v).dump(); }
    static T fromDb(const DbValue& v) { return Codec<T>::fromJson(detail::parseJsonText(v)); }
};

template <class T> struct Codec<std::vector<T>> : JsonTextColumn<std::vector<T>> {
    static Json toJson(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<T>::toJson(e));
        return a;
    }
    static std::vector<T> fromJson(const Json& j) {
        if (!j.is_array()) detail::failType("array", j);
        std::vector<T> out;
        out.reserve(j.size());
        size_t index = 0;
        for (const auto& e : j) {
            try {
                out.push_back(Codec<T>::fromJson(e));
            } catch (const CodecFailure& f) {
                // Each list level puts its index in front, so a fault in a nested list reads "[2]:
                // [0]: expected string, found number".
                throw CodecFailure{"[" + std::to_string(index) + "]: " + f.reason};
            }
            ++index;
        }
        return out;
    }
};

template <class T> struct Codec<std::set<T>> : JsonTextColumn<std::set<T>> {
    static Json toJson(const std::set<T>& v) {
        Json a = Json::array();
        // Elements go out in the set's sorted order, so equal sets give the same text.
        for (const auto& e : v) a.push_back(Codec<T>::toJson(e));
        return a;
    }
    static std::set<T> fromJson(const Json& j) {
        // Borrows the list codec for its checks and indexed messages; repeated elements then
        // collapse into one.
        auto list = Codec<std::vector<T>>::fromJson(j);
        return std::set<T>(list.begin(), list.end());
    }
};

// A column that holds free-form JSON text.
template <> struct Codec<Json> {
    static DbValue toDb(const Json& v) { return v.dump(); }
    static Json fromDb(const DbValue& v) { return detail::parseJsonText(v); }
    static Json toJson(const Json& v) { return v; }
    static Json fromJson(const Json& j) { return j; }
};

// Declared ahead because the codec for nested records calls them, while their bodies in turn need
// the codecs.
template <Record R> Json toJson(const R& record);
template <Record R> R fromJson(const Json& json);

template <Record R> struct Codec<R> : JsonTextColumn<R> {
    static Json toJson(const R& v) { return didid::toJson(v); }
    static R fromJson(const Json& j) {
        if (!j.is_object()) detail::failType("object", j);
        try {
            return didid::fromJson<R>(j);
        } catch (const DecodingError& e) {
            // Turned back into a CodecFailure because that is what the enclosing list or record
            // catches to add its own index or field name.
            throw CodecFailure{e.field() + ": " + e.what()};
        }
    }
};

namespace detail {
// Calls `f` once per field. Member types differ, so `f` must be generic and read the type from the
// descriptor's Type.
template <class R, class F> void forEachField(F&& f) {
    RecordInfo<R>::fields.each(f);
}
} // namespace detail

// JSON form: keys are the field names (sorted, as nlohmann's objects are), absent
// optionals left out.
template <Record R> Json toJson(const R& record) {
    Json out = Json::object();
    detail::forEachField<R>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        const auto& value = record.*(f.member);
        if constexpr (detail::IsOptional<T>::value) {
            // Leaves the lambda, not toJson: this key is skipped and the next field follows.
            if (!value) return;
        }
        out[std::string(f.name)] = Codec<T>::toJson(value);
    });
    return out;
}

template <Record R> R fromJson(const Json& json) {
    if (!json.is_object())
        throw DecodingError(std::string(RecordInfo<R>::name), "", "expected an object");
    // Each field is either assigned or ends the call with an exception, so no partly filled record
    // is returned. Keys that match no field are ignored.
    R record{};
    detail::forEachField<R>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        auto it = json.find(std::string(f.name));
        try {
            // A missing key and an explicit null count the same: empty for an optional, an error
            // for any other field.
            if (it == json.end() || it->is_null()) {
                if constexpr (detail::IsOptional<T>::value) {
                    record.*(f.member) = std::nullopt;
                    return;
                } else {
                    throw CodecFailure{"missing"};
                }
            }
            record.*(f.member) = Codec<T>::fromJson(*it);
        } catch (const CodecFailure& failure) {
            throw DecodingError(std::string(RecordInfo<R>::name), std::string(f.name), failure.reason);
        }
    });
    return record;
}

template <Record R> std::string toJsonText(const R& record) { return toJson(record).dump(); }

template <Record R> R fromJsonText(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    // The field name is empty because the fault concerns the whole text.
    if (j.is_discarded()) throw DecodingError(std::string(RecordInfo<R>::name), "", "not JSON text");
    return fromJson<R>(j);
}

// Row form: every field is a column of the same name, absent optionals NULL.
template <Record R> Row encodeRow(const R& record) {
    Row row;
    detail::forEachField<R>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        // An empty optional still sets its column, to NULL, so every row has the full set of
        // columns, unlike the JSON form.
        row.set(std::string(f.name), Codec<T>::toDb(record.*(f.member)));
    });
    return row;
}

template <Record R> R decodeRow(const Row& row) {
    R record{};
    detail::forEachField<R>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        try {
            // An absent column differs from a NULL one. Absent, it leaves an optional empty and
            // fails any other field as "missing column"; a NULL goes to the codec, where a string
            // field reports "expected text, found NULL".
            const DbValue* v = row.find(f.name);
            if (!v) {
                if constexpr (detail::IsOptional<T>::value) {
                    record.*(f.member) = std::nullopt;
                    return;
                } else {
                    throw CodecFailure{"missing column"};
                }
            }
            record.*(f.member) = Codec<T>::fromDb(*v);
        } catch (const CodecFailure& failure) {
            throw DecodingError(std::string(RecordInfo<R>::name), std::string(f.name), failure.reason);
        }
    });
    return record;
}

// Column names of a record, in declaration order.
template <Record R> std::vector<std::string> columnNames() {
    std::vector<std::string> names;
    // Walks the same field list as encodeRow, so the names match the columns it sets.
    detail::forEachField<R>([&](const auto& f) { names.emplace_back(f.name); });
    return names;
}

// Hash over every stored field; equal records hash equal.
template <Record R> size_t hashRecord(const R& record) {
    // Replace rather than throw on invalid UTF-8: hashing must work on any text.
    return std::hash<std::string>{}(toJson(record).dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace didid
