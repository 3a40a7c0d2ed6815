/*
 * Carries out the slash commands the application handles without the employee's agent. A typed
 * draft goes through parseNative() to run(), which dispatches on the name; a command picked in the
 * menu reaches run() directly. Changes to the employee's record go through editStored(): an
 * outcome function decides from the stored row, and tell() then shows what it decided. The outcome
 * functions only return values and touch no member, so they can run inside the service's edit. The
 * employee and session have to be set before a command that needs them is run.
 */
#include "ui/composer/NativeCommands.h"

#include "agent/office/OfficeService.h"
#include "core/record/Enum.h"
#include "core/templates/ModelCatalogue.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/composer/SlashCommands.h"
#include "ui/model/UiValues.h"
#include "ui/modelpicker/ModelPickerText.h"
#include "ui/modelpicker/ModelSettings.h"

#include <QString>

#include <algorithm>
#include <memory>

namespace didid {

namespace {

constexpr const char* kNativeEffortSymbol = "gauge.with.dots.needle.50percent";

// Joins names for the prompts, so "low" and "high" become "low, high".
std::string nativeJoined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

// Blanks are trimmed around an argument; the wider set with line breaks below is trimmed around
// the whole draft.
bool nativeIsBlank(char c) { return c == ' ' || c == '\t'; }
bool nativeIsSpaceOrNewline(char c) { return nativeIsBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

// ---- Decisions

NativeOutcome fastOutcome(const Employee& stored) {
    NativeOutcome out;
    if (picker::fastSupported(stored.model)) {
        // The toast reads the new state from the change itself, so it tells what is being saved; a
        // change without a fast mode value reads as off.
        out.change = ModelRules::toggleFast(stored);
        out.reply = NativeReply{out.change->fastMode.value_or(false) ? "Fast mode on" : "Fast mode off", "", "bolt"};
    } else {
        out.reply = NativeReply{"Fast mode isn't available",
                                ModelChoice::displayName(stored.model) + " doesn't have a fast mode.", "bolt.slash"};
    }
    return out;
}

NativeOutcome modelPrompt() {
    std::vector<std::string> current;
    // Only current models are named in the prompt, though modelOutcome() takes whichever one
    // SlashCommands::model() finds, current or not.
    for (const auto& m : ModelChoice::all())
        if (m.current) current.push_back(m.name);
    NativeOutcome out;
    // The trailing space lets the user type the argument straight away, and parseNative() splits
    // the name from the argument at that space.
    out.draft = "/model ";
    out.reply = NativeReply{"Which model?", "Type one after /model: " + nativeJoined(current), "cpu"};
    return out;
}

NativeOutcome modelOutcome(const Employee& stored, const std::optional<std::string>& argument) {
    // A missing argument and one that matches no model both end as null here, and so in the prompt
    // with nothing to save.
    const ModelChoice* choice = argument ? SlashCommands::model(*argument) : nullptr;
    if (!choice) return modelPrompt();
    NativeOutcome out;
    out.change = ModelRules::select(stored, *choice);
    out.reply = NativeReply{stored.firstName() + " is on " + choice->name, "From their next turn.", "cpu"};
    return out;
}

NativeOutcome effortOutcome(const Employee& stored, const std::optional<std::string>& argument) {
    const std::vector<EffortLevel> levels = picker::levelsOf(stored.model);
    NativeOutcome out;
    // Tested before the argument is read: for a model without levels even a valid level gets this
    // answer, and nothing is saved.
    if (levels.empty()) {
        out.reply = NativeReply{"No effort setting", ModelChoice::displayName(stored.model) + " doesn't take one.",
                                kNativeEffortSymbol};
        return out;
    }
    auto level = argument ? SlashCommands::effort(*argument) : std::nullopt;
    // A level has to be a known one and also one this model offers. A known level that the model
    // lacks falls through to the prompt, which lists the levels it does take.
    if (level && std::find(levels.begin(), levels.end(), *level) != levels.end()) {
        EmployeeChange change;
        change.effort = std::optional<std::string>(std::string(toString(*level)));
        out.change = change;
        out.reply = NativeReply{"Effort set to " + QString::fromUtf8(label(*level)).toLower().toStdString(),
                                "From " + stored.firstName() + "'s next turn.", kNativeEffortSymbol};
        return out;
    }
    std::vector<std::string> raw;
    for (EffortLevel l : levels)
        raw.emplace_back(toString(l));
    out.draft = "/effort ";
    out.reply = NativeReply{"Which effort?", "Type one after /effort: " + nativeJoined(raw), kNativeEffortSymbol};
    return out;
}

// Works on a view of the text and copies only the name and argument out. For example "  / model
// sonnet " is trimmed to "/ model  sonnet", loses the slash and the space after it, and splits at
// the first space into the name "model" and the argument "sonnet".
std::optional<NativeInvocation> parseNative(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && nativeIsSpaceOrNewline(s.front())) s.remove_prefix(1);
    while (!s.empty() && nativeIsSpaceOrNewline(s.back())) s.remove_suffix(1);
    if (s.empty() || s.front() != '/') return std::nullopt;
    s.remove_prefix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // Only a space ends the name. Without one, find() gives npos and substr() below takes the
    // whole rest as the name.
    const size_t space = s.find(' ');
    NativeInvocation out{std::string(s.substr(0, space)), std::nullopt};
    if (out.name.empty() || !SlashCommands::isNative(out.name)) return std::nullopt;
    if (space != std::string_view::npos) {
        std::string_view rest = s.substr(space + 1);
        while (!rest.empty() && nativeIsBlank(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && nativeIsBlank(rest.back())) rest.remove_suffix(1);
        if (!rest.empty()) out.argument = std::string(rest);
    }
    return out;
}

// ---- Running them

NativeCommandParts NativeCommandParts::of(AppModel& model) {
    // The parts hold plain pointers into the model, and newChat holds a reference to it, so the
    // model has to outlive them.
    NativeCommandParts parts;
    parts.live = &model.liveState();
    parts.navigation = &model.navigation();
    parts.notices = &model.notices();
    parts.newChat = [&model](const std::string& employeeId) { model.conversations().newChat(employeeId); };
    return parts;
}

NativeCommands::NativeCommands(OfficeRef office, NativeCommandParts parts, QObject* parent)
    : PageModel(office, parent), parts_(std::move(parts)) {}

// The result tells whether the name is native, not whether something happened: "stop" without a
// session does nothing and still returns true, so the draft is not sent to the employee as a
// message.
bool NativeCommands::run(const std::string& name, const std::optional<std::string>& argument) {
    if (!SlashCommands::isNative(name)) return false;
    if (name == "plan") {
        if (sessionId_) togglePlanMode(employeeId_, *sessionId_);
    } else if (name == "new") {
        if (parts_.newChat) parts_.newChat(employeeId_);
    } else if (name == "stop") {
        // Only this conversation's turn: without its session nothing of it runs, and the
        // employee's other conversations go on.
        if (office() && sessionId_) act(office()->interrupt(employeeId_, sessionId_));
    } else if (name == "terminal") {
        // The employee page's tabs go by their capitalised names.
        if (parts_.navigation) parts_.navigation->requestEmployeeTab(std::string("Terminal"));
    } else if (name == "fast") {
        editStored([](const Employee& stored) { return fastOutcome(stored); });
    } else if (name == "model") {
        // Without a model to switch to there is nothing to save: ask at once.
        if (!argument || !SlashCommands::model(*argument)) {
            // Posted instead of told inside this call, because the caller of trySubmit() empties
            // the draft: the "/model " text has to arrive after that or it would be wiped.
            auto prompt = modelPrompt();
            anchor()->post([this, prompt] { tell(prompt); });
        } else {
            // The argument is captured by value since the decision runs later, within the
            // service's edit. It is looked up again there, next to the stored row.
            editStored([argument](const Employee& stored) { return modelOutcome(stored, argument); });
        }
    } else if (name == "effort") {
        editStored([argument](const Employee& stored) { return effortOutcome(stored, argument); });
    }
    return true;
}

bool NativeCommands::trySubmit(const std::string& draft) {
    auto invocation = parseNative(draft);
    if (!invocation) return false;
    return run(invocation->name, invocation->argument);
}

void NativeCommands::runPicked(const std::string& name, const std::function<void(const std::string&)>& send) {
    if (SlashCommands::isNative(name))
        run(name, std::nullopt);
    else if (send)
        send("/" + name);
}

void NativeCommands::interruptThen(std::shared_ptr<MainAnchor> where, std::function<void()> then) {
    // With nothing to interrupt, `then` runs right here, before this call returns and not through
    // `where`. It is called unchecked, so it must not be empty.
    if (!office() || !sessionId_) return then();
    // The coroutine takes everything as parameters and captures nothing. Parameters are copied or
    // moved into the coroutine's frame, while captures would live in the lambda object, which is
    // gone once this function returns.
    auto work = [](OfficeContext* office, std::shared_ptr<MainAnchor> where, std::string employee,
                   std::string session, std::function<void()> then) -> asio::awaitable<void> {
        // The failure is kept until `then` is posted, so that `then` follows on both paths, and is
        // rethrown afterwards for act() to deal with.
        std::exception_ptr failure;
        try {
            co_await office->interrupt(std::move(employee), std::move(session));
        } catch (...) {
            failure = std::current_exception();
        }
        where->post(std::move(then));
        if (failure) std::rethrow_exception(failure);
    };
    act(work(office(), std::move(where), employeeId_, *sessionId_, std::move(then)));
}

bool NativeCommands::togglePlanMode(const std::string& employeeId, const std::string& sessionId,
                                    std::function<void()> settled) {
    if (!parts_.live || !office()) return false;
    // The state to switch to: a session absent from planMode goes on, a present one goes off. It
    // is shown before the agent answers, so a quick second toggle starts from the flipped state.
    const bool on = parts_.live->live().planMode.count(sessionId) == 0;
    parts_.live->setPlanMode(sessionId, on);
    auto work = [](OfficeContext* office, std::shared_ptr<MainAnchor> page, LiveState* live, std::string employee,
                   std::string session, bool on, std::function<void()> settled) -> asio::awaitable<void> {
        try {
            co_await office->setPlanMode(employee, session, on);
        } catch (...) {
            // The agent kept its mode: show that again, unless it was flipped since.
            page->post([live, session, on, settled] {
                // Undone only while the shown state is still the one this call set. If turning it
                // on fails but the user has turned it off meanwhile, the count is 0, the
                // comparison is false and their choice stays.
                if ((live->live().planMode.count(session) > 0) == on) live->setPlanMode(session, !on);
                if (settled) settled();
            });
            // Rethrown so that act() sees the failure. It also skips the post below, so `settled`
            // is posted once on either path.
            throw;
        }
        if (settled) page->post(settled);
    };
    act(work(office(), anchor(), parts_.live, employeeId, sessionId, on, std::move(settled)));
    return true;
}

void NativeCommands::editStored(std::function<NativeOutcome(const Employee&)> decide) {
    // The id is copied into the work, so a later setEmployee() does not redirect an edit already
    // under way.
    actOnService(
        [id = employeeId_, decide = std::move(decide)](OfficeService& service) {
            NativeOutcome outcome;
            service.editEmployee(id, [&](const Employee& stored) {
                outcome = decide(stored);
                // An outcome without a change, such as a prompt, hands back an empty
                // EmployeeChange, which sets no field.
                return outcome.change.value_or(EmployeeChange{});
            });
            return outcome;
        },
        [this](NativeOutcome outcome) { tell(outcome); });
}

void NativeCommands::tell(const NativeOutcome& outcome) {
    // The draft text is emitted even where there are no notices to show a toast.
    if (outcome.draft) Q_EMIT draftPrompt(QString::fromStdString(*outcome.draft));
    if (outcome.reply && parts_.notices)
        parts_.notices->toast(Toast::make(outcome.reply->title, outcome.reply->body, outcome.reply->symbol), 5);
}

} // namespace didid
