#pragma once

#include <string_view>

namespace didid {

// Orders two texts as the user's locale sorts names, ignoring letter case; ties broken
// by the bytes so the order is total.
bool localeLessIgnoringCase(std::string_view a, std::string_view b);

} // namespace didid
