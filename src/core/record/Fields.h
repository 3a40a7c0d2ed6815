#pragma once

#include <string_view>
#include <tuple>

namespace didid {

// One stored field of a record: its column / JSON key and the member it maps.
template <class R, class T> struct Field {
    std::string_view name;
    T R::*member;
    using Type = T;
};

template <class R, class T> constexpr Field<R, T> field(std::string_view name, T R::*member) {
    return {name, member};
}

// Specialised once per record, beside it:
//   template <> struct RecordInfo<Employee> {
//       static constexpr std::string_view name = "Employee";
//       static constexpr std::string_view table = "employee";   // "" for values nested as JSON
//       static constexpr auto fields = std::make_tuple(field("id", &Employee::id), ...);
//   };
// The field list, in declaration order, drives the row form, the JSON form and hashing.
template <class R> struct RecordInfo;

template <class R>
concept Record = requires {
    RecordInfo<R>::name;
    RecordInfo<R>::fields;
};

} // namespace didid
