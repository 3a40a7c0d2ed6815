#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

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

// A record's fields, visited in order. A flat aggregate rather than a std::tuple: every
// source that touches a record instantiates its list, and a tuple's recursive layout and
// constructor checks cost whole seconds of compiling in sources that use many records.
namespace detail {
template <size_t I, class F> struct FieldSlot {
    F value;
};
template <class Indices, class... Fs> struct FieldTuple;
template <size_t... I, class... Fs> struct FieldTuple<std::index_sequence<I...>, Fs...> : FieldSlot<I, Fs>... {
    template <class Visit> constexpr void each(Visit&& visit) const {
        (visit(static_cast<const FieldSlot<I, Fs>&>(*this).value), ...);
    }
};
} // namespace detail

template <class... Fs> using FieldList = detail::FieldTuple<std::index_sequence_for<Fs...>, Fs...>;

template <class... Fs> constexpr FieldList<Fs...> fieldList(Fs... fields) { return {{fields}...}; }

// Specialised once per record, beside it:
//   template <> struct RecordInfo<Employee> {
//       static constexpr std::string_view name = "Employee";
//       static constexpr std::string_view table = "employee";   // "" for values nested as JSON
//       static constexpr auto fields = fieldList(field("id", &Employee::id), ...);
//   };
// The field list, in declaration order, drives the row form, the JSON form and hashing.
template <class R> struct RecordInfo;

template <class R>
concept Record = requires {
    RecordInfo<R>::name;
    RecordInfo<R>::fields;
};

} // namespace didid
