#pragma once

#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <optional>
#include <set>
#include <string>

namespace didid {

// How an employee is drawn; stored as JSON in the employee row.
struct Avatar {
    std::optional<std::string> emoji;
    std::optional<std::string> symbol;
    double hue = 0;
    std::optional<std::string> glyphSeed;

    bool operator==(const Avatar&) const = default;
};

// Working weekdays (1 Sunday … 7 Saturday) and a daily window in minutes after local
// midnight; the window may cross midnight.
struct WorkingHours {
    std::set<int> days;
    int startMinute = 0;
    int endMinute = 0;
    std::string timezone;

    bool operator==(const WorkingHours&) const = default;

    bool contains(Timestamp instant) const;
};

template <> struct RecordInfo<Avatar> {
    static constexpr std::string_view name = "Avatar";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(field("emoji", &Avatar::emoji), field("symbol", &Avatar::symbol),
                                                   field("hue", &Avatar::hue),
                                                   field("glyphSeed", &Avatar::glyphSeed));
};

template <> struct RecordInfo<WorkingHours> {
    static constexpr std::string_view name = "WorkingHours";
    static constexpr std::string_view table = "";
    static constexpr auto fields =
        fieldList(field("days", &WorkingHours::days), field("startMinute", &WorkingHours::startMinute),
                        field("endMinute", &WorkingHours::endMinute), field("timezone", &WorkingHours::timezone));
};

} // namespace didid
