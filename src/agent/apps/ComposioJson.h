#pragma once

// Readers of the service's untyped answers: a member of the wrong type counts as missing.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::composio {

using json = nlohmann::json;

inline const json* member(const json& o, std::string_view key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}
inline std::optional<std::string> text(const json& o, std::string_view key) {
    auto m = member(o, key);
    if (m && m->is_string()) return m->get<std::string>();
    return std::nullopt;
}
inline json object(const json& o, std::string_view key) {
    auto m = member(o, key);
    return m && m->is_object() ? *m : json::object();
}
inline std::optional<bool> boolean(const json& o, std::string_view key) {
    auto m = member(o, key);
    if (m && m->is_boolean()) return m->get<bool>();
    return std::nullopt;
}
// The objects of a list member, in order; anything else gives none.
inline std::vector<json> objects(const json& o, std::string_view key) {
    std::vector<json> out;
    auto m = member(o, key);
    if (!m || !m->is_array()) return out;
    for (auto& e : *m)
        if (e.is_object()) out.push_back(e);
    return out;
}
inline std::vector<std::string> texts(const json& o, std::string_view key) {
    std::vector<std::string> out;
    auto m = member(o, key);
    if (!m || !m->is_array()) return out;
    for (auto& e : *m)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

std::string lowerAscii(std::string s);
std::string upperAscii(std::string s);
// The first letter of each word upper case, the other letters lower case.
std::string capitalisedWords(std::string_view s);
// The first `n` characters (grapheme clusters); the whole text when it is shorter.
std::string firstCharacters(std::string_view s, size_t n);

} // namespace didid::composio
