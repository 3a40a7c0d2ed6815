/*
 * Keeps a row's columns in a vector searched by name, and words the decoding error.
 */
#include "core/record/Value.h"

namespace didid {

void Row::set(std::string name, DbValue value) {
    // A repeated name keeps its place and takes the new value.
    for (auto& [n, v] : columns_)
        if (n == name) {
            v = std::move(value);
            return;
        }
    columns_.emplace_back(std::move(name), std::move(value));
}

// The pointer is into columns_: a later set() that appends may invalidate it.
const DbValue* Row::find(std::string_view name) const {
    for (const auto& [n, v] : columns_)
        if (n == name) return &v;
    return nullptr;
}

DecodingError::DecodingError(std::string record, std::string field, const std::string& reason)
    : std::runtime_error("Cannot decode " + record + (field.empty() ? "" : "." + field) + ": " + reason),
      record_(std::move(record)), field_(std::move(field)) {}

} // namespace didid
