/*
 * Works out what a hire card says and shows from a hire state, a company snapshot and the lists of
 * apps and vault items. The functions keep no state and change nothing they are given. Ids are
 * looked up at each call, and one that finds nothing falls back to a fixed wording or is left out.
 */
#include "ui/hirecard/HireCard.h"

#include "core/text/TextUtil.h"

#include <cmath>

namespace didid::hireCard {

// Leading spaces are skipped, so "  Ada Lovelace" gives "Ada". Tabs don't split a name.
std::string firstWord(const std::string& name) {
    size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    size_t end = name.find(' ', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string personaHint(const std::string& name) {
    auto first = firstWord(name);
    return "What " + (first.empty() ? std::string("they") : first) + " read as their brief";
}

std::string avatarName(const std::string& name) { return name.empty() ? std::string("New hire") : name; }

std::pair<RGB, RGB> band(double hue) {
    double second = hue + 0.08;
    // Taking off the whole part wraps the hue into 0 up to 1: 0.95 + 0.08 = 1.03 becomes 0.03.
    second -= std::floor(second);
    return {RGB::hsv(hue, 0.55, 0.86), RGB::hsv(second, 0.5, 0.62)};
}

RGB checkColor(double hue) { return RGB::hsv(hue, 0.6, 0.8); }

RGB departmentDot(double hue) { return RGB::hsv(hue, 0.55, 0.85); }

// The pointer leads into the snapshot's data, so use it while that snapshot stands and don't store
// it.
const Employee* manager(const CompanySnapshot& snap, const HireState& h) { return snap.employee(h.reportsToId); }

std::string managerLabel(const CompanySnapshot& snap, const HireState& h) {
    const Employee* m = manager(snap, h);
    return m ? m->name : std::string("You");
}

const Department* department(const CompanySnapshot& snap, const HireState& h) {
    return snap.department(h.departmentId);
}

std::string departmentLabel(const CompanySnapshot& snap, const HireState& h) {
    const Department* d = department(snap, h);
    return d ? d->name : std::string("No department");
}

bool showsPitch(bool editable, const HireState& h) { return editable || !h.pitch.empty(); }

bool showsApps(bool keyOk, bool editable, const HireState& h) { return keyOk && (editable || !h.apps.empty()); }

std::string appsLine(const std::vector<AppConnection>& active, const HireState& h) {
    std::string out;
    // Walks the connections rather than the chosen ids, which gives the names the connections'
    // order.
    for (const auto& app : active) {
        if (!h.apps.count(app.id)) continue;
        if (!out.empty()) out += ", ";
        out += app.name;
    }
    return out;
}

bool showsLogins(const std::vector<VaultItem>& vault, bool editable, const HireState& h) {
    // An empty vault hides the section even on an editable card, as there is nothing to choose
    // from.
    return !vault.empty() && (editable || !h.logins.empty());
}

std::string loginsLine(const std::vector<VaultItem>& vault, const HireState& h) {
    std::string out;
    for (const auto& item : vault) {
        if (!h.logins.count(item.id)) continue;
        if (!out.empty()) out += ", ";
        out += item.name;
    }
    return out;
}

std::optional<std::string> departmentName(const std::string& typed) {
    auto name = trimmedSpacesAndTabs(typed);
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace didid::hireCard
