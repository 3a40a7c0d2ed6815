/*
 * Edits and reads the list of proposed hires inside a company draft. The hires form a tree only
 * through their reportsTo ids, where none means the chief, and rows() rebuilds the outline from
 * those ids on each call. The editing functions change the draft in place and keep the ids
 * consistent: remove() hands reports upwards and reparent() refuses loops. use() and add() pass
 * new names through unique(), while rename() does not.
 */
#include "ui/wizard/firsthires/FirstHires.h"

#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace didid::firstHires {

namespace {

// The chief's name counts as taken too, so a new hire is not given it while another candidate is
// free.
std::set<std::string> takenNames(const CompanyDraft& draft) {
    std::set<std::string> taken{draft.cosName};
    for (const auto& hire : draft.hires) taken.insert(hire.name);
    return taken;
}

FirstHire* findHire(CompanyDraft& draft, std::string_view id) {
    auto it =
        std::find_if(draft.hires.begin(), draft.hires.end(), [&](const FirstHire& h) { return h.id == id; });
    return it == draft.hires.end() ? nullptr : &*it;
}

} // namespace

const FirstHire* find(const CompanyDraft& draft, std::string_view id) {
    auto it =
        std::find_if(draft.hires.begin(), draft.hires.end(), [&](const FirstHire& h) { return h.id == id; });
    return it == draft.hires.end() ? nullptr : &*it;
}

const std::array<std::string_view, 8>& spareNames() {
    static const std::array<std::string_view, 8> names = {"Nora Castillo", "Felix Andersen", "Ines Moreau",
                                                          "Tomas Novak",   "Leila Haddad",   "Oscar Lindgren",
                                                          "Yuki Sato",     "Ruth Abernathy"};
    return names;
}

TeamPreset::Suggestion suggestion(const CompanyDraft& draft) {
    bool hasRepo = false;
    if (draft.projectPath) {
        std::error_code ec;
        // A broken link named .git still counts: only the entry's existence is asked.
        hasRepo = std::filesystem::exists(
            std::filesystem::symlink_status(std::filesystem::path(*draft.projectPath) / ".git", ec));
    }
    return TeamPreset::suggested(draft.mission, hasRepo);
}

void seed(CompanyDraft& draft) {
    if (draft.hiresSeeded) return;
    // Set before the check for existing hires, so a draft that already has people is marked as
    // well, and a team emptied later is not filled again.
    draft.hiresSeeded = true;
    if (!draft.hires.empty()) return;
    use(draft, suggestion(draft).team);
}

void use(CompanyDraft& draft, const TeamPreset& preset) {
    auto hires = FirstHire::from(preset);
    // Only the chief's name is reserved at first, since the old hires are about to be replaced and
    // their names are free again. Each new name joins the set before the next hire is checked.
    std::set<std::string> taken{draft.cosName};
    for (auto& hire : hires) {
        // The qualified call matters: std::string arguments would otherwise bring std::unique into
        // the overload choice.
        hire.name = firstHires::unique(hire.name, hire.seat.templateId, taken);
        taken.insert(hire.name);
    }
    draft.hires = std::move(hires);
    draft.teamSource = preset.id;
}

std::vector<FirstHireRow> rows(const CompanyDraft& draft) {
    std::unordered_set<std::string> ids;
    for (const auto& hire : draft.hires) ids.insert(hire.id);
    // Reports of each leader in list order; "" stands for the chief.
    std::unordered_map<std::string, std::vector<const FirstHire*>> reports;
    for (const auto& hire : draft.hires) {
        // A reportsTo id that matches no hire is treated as the chief's level, so that person
        // still gets a row.
        auto manager = hire.reportsTo && ids.contains(*hire.reportsTo) ? *hire.reportsTo : std::string();
        reports[manager].push_back(&hire);
    }
    std::vector<FirstHireRow> out;
    out.push_back({"chief", FirstHireRow::Kind::chief, std::nullopt, 0});
    // Only hires reachable from the chief are walked, so a loop in the data cannot recurse.
    auto walk = [&](auto& self, const std::optional<std::string>& leader, int depth) -> void {
        if (auto it = reports.find(leader.value_or("")); it != reports.end()) {
            for (const auto* hire : it->second) {
                out.push_back({hire->id, FirstHireRow::Kind::person, hire->id, depth});
                // A manager gets a level even without reports, which is what offers an add row
                // beneath them; others get one only once somebody reports to them. With manager A
                // and non-manager B at the top, the rows are chief, A, add-A at depth 2, B, and
                // add-chief at depth 1.
                if (hire->isManager() || reports.contains(hire->id)) self(self, hire->id, depth + 1);
            }
        }
        out.push_back({"add-" + leader.value_or("chief"), FirstHireRow::Kind::add, leader, depth});
    };
    walk(walk, std::nullopt, 1);
    return out;
}

std::string add(CompanyDraft& draft, const TeamPreset::Role& role, const std::optional<std::string>& leader) {
    auto name = firstHires::unique(role.seat.name, role.seat.templateId, takenNames(draft));
    auto hire = FirstHire::make(role.seat, role.department, std::move(name), leader, std::nullopt);
    if (hire.isManager() && !leader) {
        for (auto& other : draft.hires)
            if (other.department.name == role.department.name && !other.isManager() && !other.reportsTo)
                other.reportsTo = hire.id;
    }
    // Copied before the move, which would leave the hire's own id unspecified.
    auto id = hire.id;
    draft.hires.push_back(std::move(hire));
    return id;
}

bool remove(CompanyDraft& draft, const std::string& id) {
    const auto* gone = findHire(draft, id);
    if (!gone) return false;
    // Taken as a copy first, because the erase below invalidates the pointer. If A leads B and B
    // leads C, removing B puts C under A; had B reported to the chief, C would too.
    auto up = gone->reportsTo;
    for (auto& hire : draft.hires)
        if (hire.reportsTo == id) hire.reportsTo = up;
    std::erase_if(draft.hires, [&](const FirstHire& h) { return h.id == id; });
    return true;
}

bool reparent(CompanyDraft& draft, const std::string& id, const std::optional<std::string>& target) {
    if (target == id) return false;
    auto* person = findHire(draft, id);
    if (!person) return false;
    // Up the chain from the target: meeting the person means the move would close a loop.
    // The visited set ends the walk on a loop already in the data, however long the chain.
    std::unordered_set<std::string> visited;
    // With A leading B and B leading C, moving A under C visits C, B, then A and is refused, while
    // moving C under A visits only A and is allowed. No target skips the loop and places the
    // person under the chief.
    for (auto current = target; current && visited.insert(*current).second;) {
        if (*current == id) return false;
        const auto* hire = find(draft, *current);
        if (!hire) break;
        current = hire->reportsTo;
    }
    person->reportsTo = target;
    return true;
}

bool rename(CompanyDraft& draft, const std::string& id, const std::string& name) {
    auto* hire = findHire(draft, id);
    if (!hire) return false;
    hire->name = name;
    return true;
}

std::string leaderName(const CompanyDraft& draft, const std::optional<std::string>& leader) {
    const auto* hire = leader ? find(draft, *leader) : nullptr;
    const auto& name = hire ? hire->name : draft.cosName;
    // Leading spaces are skipped: for "  Nora Castillo" start is 2 and end is 6, giving the four
    // letters "Nora". A name made only of spaces comes back unchanged.
    auto start = name.find_first_not_of(' ');
    if (start == std::string::npos) return name.empty() ? "the Chief of Staff" : name;
    auto end = name.find(' ', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<std::string> department(const CompanyDraft& draft, const std::optional<std::string>& leader) {
    if (!leader) return std::nullopt;
    const auto* hire = find(draft, *leader);
    if (!hire) return std::nullopt;
    return hire->department.name;
}

void setEveryone(CompanyDraft& draft, const std::string& model) {
    const auto* choice = ModelChoice::find(model);
    // A model outside the catalogue counts as having no effort levels, so stored efforts are
    // cleared for it.
    bool hasEfforts = choice && !choice->efforts.empty();
    bool canRunFast = choice && choice->supportsFast;
    for (auto& hire : draft.hires) {
        hire.model = model;
        if (!hasEfforts) hire.effort.clear();
        if (!canRunFast) hire.fast = false;
    }
    draft.cosModel = model;
    if (!hasEfforts) draft.cosEffort.clear();
}

std::optional<std::string> everyoneModel(const CompanyDraft& draft) {
    // Only the model is compared, not effort or fast mode. Without hires the chief's model is the
    // shared one.
    for (const auto& hire : draft.hires)
        if (hire.model != draft.cosModel) return std::nullopt;
    return draft.cosModel;
}

std::string unique(const std::string& name, std::string_view templateId, const std::set<std::string>& taken) {
    if (!taken.contains(name)) return name;
    if (const auto* role = RoleTemplate::named(templateId))
        for (const auto& candidate : role->suggestedNames)
            if (!taken.contains(candidate)) return candidate;
    // The set holds std::string and has no lookup by string_view, hence the conversion.
    for (auto candidate : spareNames())
        if (!taken.contains(std::string(candidate))) return std::string(candidate);
    return name + " II";
}

} // namespace didid::firstHires
