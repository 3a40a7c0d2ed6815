#pragma once

// One offered option of a decision as the chat's card and the inbox's detail list it.

#include <string>

namespace didid {

struct DecisionOptionRow {
    int index = 0;
    std::string text;
    bool recommended = false;
    bool last = false;
    bool operator==(const DecisionOptionRow&) const = default;
};

} // namespace didid
