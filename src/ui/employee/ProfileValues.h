#pragma once

// The plain values of an employee's profile (the autonomy levels' texts are in
// ui/shared/AutonomyLevels.h): the fast-mode
// reason line, the name and title as saved, the team and conversation texts, and which
// grants a chooser's new selection adds and removes. Tested without a window.

#include "core/model/Employee.h"
#include "core/model/Session.h"
#include "core/util/Time.h"
#include "ui/shared/AutonomyLevels.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace didid {

struct CompanySnapshot;

namespace profile {

// The line shown when fast mode is on but the account refused it.
std::string fastBlockedText(const std::string& reason);

// The name and title a submitted hero saves, trimmed of spaces and tabs; nothing when the
// trimmed name is empty or both equal the stored ones.
struct Identity {
    std::string name;
    std::string title;
    bool operator==(const Identity&) const = default;
};
std::optional<Identity> identityToSave(const std::string& name, const std::string& title, const Employee& stored);

// "No direct reports", "1 direct report", "3 direct reports".
std::string reportsLine(size_t count);

// One row of the conversations card.
struct ConversationRow {
    std::string label;
    // "Closed · " for a retired conversation, then the relative time of its last activity.
    std::string closedPrefix;
    int64_t window = 0;
    double usage = 0;
    // "45.2k of 200k context used".
    std::string help;
};
ConversationRow conversationRow(const SessionRecord& session, const CompanySnapshot& snap);

// What a chooser's new selection changes against the one it showed.
struct GrantChanges {
    std::set<std::string> added;
    std::set<std::string> removed;
    bool operator==(const GrantChanges&) const = default;
};
GrantChanges grantChanges(const std::set<std::string>& before, const std::set<std::string>& after);

} // namespace profile
} // namespace didid
