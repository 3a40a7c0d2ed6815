#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace didid {

using Bytes = std::vector<uint8_t>;

// One column value as the database holds it.
using DbValue = std::variant<std::monostate, int64_t, double, std::string, Bytes>;

inline bool isNull(const DbValue& v) { return std::holds_alternative<std::monostate>(v); }

// A row: column names with their values, in column order.
class Row {
public:
    Row() = default;
    void set(std::string name, DbValue value);
    // The value of a column, or nullptr when the row has no such column.
    const DbValue* find(std::string_view name) const;
    const std::vector<std::pair<std::string, DbValue>>& columns() const { return columns_; }
    size_t size() const { return columns_.size(); }

private:
    std::vector<std::pair<std::string, DbValue>> columns_;
};

// A value that cannot be read as its field's type. Names the record and the field so a
// caller that lists rows can report the one bad row and go on.
class DecodingError : public std::runtime_error {
public:
    DecodingError(std::string record, std::string field, const std::string& reason);
    const std::string& record() const { return record_; }
    const std::string& field() const { return field_; }

private:
    std::string record_;
    std::string field_;
};

// A value that cannot be written (a number that is not finite in JSON).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace didid
