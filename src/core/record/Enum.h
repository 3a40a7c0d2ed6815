#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace didid {

// Specialised once per enumeration with its cases and stored texts, in declaration
// order; the stored text is the case name.
template <class E> struct EnumCases;

template <class E>
concept StoredEnum = std::is_enum_v<E> && requires {
    EnumCases<E>::typeName;
    EnumCases<E>::cases;
};

template <StoredEnum E> constexpr std::string_view toString(E value) {
    for (const auto& [c, text] : EnumCases<E>::cases)
        if (c == value) return text;
    return {};
}

template <StoredEnum E> constexpr std::optional<E> fromString(std::string_view text) {
    for (const auto& [c, stored] : EnumCases<E>::cases)
        if (stored == text) return c;
    return std::nullopt;
}

template <StoredEnum E> constexpr auto allCases() {
    constexpr auto& cases = EnumCases<E>::cases;
    std::array<E, cases.size()> out{};
    for (size_t i = 0; i < cases.size(); ++i) out[i] = cases[i].first;
    return out;
}

} // namespace didid

// DIDID_ENUM(Type, (case1)(case2)...) is not worth a preprocessor library; write the
// table out: DIDID_ENUM_CASES(Type, {Type::a, "a"}, {Type::b, "b"}).
#define DIDID_ENUM_CASES(E, ...)                                                                          \
    template <> struct EnumCases<E> {                                                                    \
        static constexpr std::string_view typeName = #E;                                                 \
        static constexpr auto cases = std::to_array<std::pair<E, std::string_view>>({__VA_ARGS__});      \
    }
