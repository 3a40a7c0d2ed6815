#pragma once

// The answer buttons of one inbox item, shared by the inbox and the chat's decision cards:
// which buttons an item offers, the prompt of the note field beside them, and what each
// button does. InboxResponder carries the answers out through the office, as a page writes,
// and keeps a second answer of an item from going out while its first is still on its way.

#include "agent/office/OrgTypes.h"
#include "core/model/Inbox.h"
#include "ui/model/PageModel.h"

#include <QObject>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class AppModel;

struct InboxButton {
    std::string id; // "deny", "approve", "alwaysAllow", "approveOnce", "keepPlanning", ...
    std::string title;
    bool primary = false;
    bool enabled = true;
    // Stands at the leading end (before the flexible space).
    bool leading = false;
    std::string help;
    bool operator==(const InboxButton&) const = default;
};

// One step of a button, run in order.
struct InboxStep {
    enum class Kind { respond, reply, clearNote, adjustHire, approveHire, resume };
    Kind kind = Kind::respond;
    std::string text; // the reply
    InboxDecision decision = InboxDecision::dismiss();
    bool operator==(const InboxStep&) const = default;
};

namespace InboxActions {

inline constexpr std::string_view kPlanTool = "ExitPlanMode";
inline constexpr std::string_view kKeepPlanningNote = "Keep planning and revise the plan.";

// A permission for the plan-approval tool.
bool isPlanApproval(const InboxItem& item);
// The note trimmed, or nothing when nothing is left.
std::optional<std::string> trimmedNote(std::string_view note);
// The buttons left to right.
std::vector<InboxButton> buttons(const InboxItem& item, std::string_view firstName, std::string_view note);
// The prompt of the note field, or nothing when the item takes no note.
std::optional<std::string> placeholder(const InboxItem& item, std::string_view firstName);
// What pressing the button does; nothing for a button the item does not offer or that is
// disabled.
std::vector<InboxStep> steps(const InboxItem& item, std::string_view buttonId, std::string_view note);

} // namespace InboxActions

// Carries out answers for the app model's pages. An item with an answer on its way takes
// no other answer until that one failed or the item left the open inbox; a failure is told
// to the CEO. Main thread; one per app model, living as long as it.
class InboxResponder : public PageModel {
    Q_OBJECT

public:
    // The model's responder, made on first use.
    static InboxResponder& of(AppModel& model);

    // Runs the steps for `item`; false (and nothing done) while an answer of the item is
    // on its way (or without an office). `clearNote` runs for a clearNote step once the reply was stored (a
    // failed reply keeps the note); `succeeded` once the answer's writes all went through.
    bool run(const InboxItem& item, const std::vector<InboxStep>& steps, std::function<void()> clearNote = {},
             std::function<void()> succeeded = {});
    bool busy(const std::string& itemId) const { return busy_.count(itemId) > 0; }

Q_SIGNALS:
    void busyChanged();

private:
    explicit InboxResponder(AppModel& model);
    void release(const std::string& itemId);
    void snapshotChanged();

    AppModel& model_;
    // Answers on their way, and answers made whose item the snapshot still shows open.
    std::set<std::string> busy_;
    std::set<std::string> answered_;
};

} // namespace didid
