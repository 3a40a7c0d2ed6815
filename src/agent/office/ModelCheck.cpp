/*
 * Screens model and effort texts before they are stored: a catalogue match wins, a plainly written
 * unknown model passes as typed, and the rest throws.
 */
#include "agent/office/ModelCheck.h"

#include "agent/office/OfficeTypes.h"
#include "core/record/Enum.h"
#include "core/templates/ModelCatalogue.h"

namespace didid {

namespace {

bool plainModelName(std::string_view model) {
    // A leading dash could make the text read as an option on a command line, so "-abc" fails
    // while "abc-1.5" passes.
    if (model.empty() || model.size() > 100 || model.front() == '-') return false;
    for (char c : model) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

} // namespace

void requireUsableModel(std::string_view model) {
    if (ModelChoice::find(model) || plainModelName(model)) return;
    throw OfficeError::invalid("Unknown model \"" + std::string(model) + "\".");
}

std::string checkedModel(std::string_view model) {
    if (const auto* known = ModelChoice::find(model)) return known->id;
    // Reached only without a catalogue match, so this either throws or lets the plain name
    // through.
    requireUsableModel(model);
    return std::string(model);
}

std::optional<std::string> checkedEffort(const std::optional<std::string>& effort) {
    if (!effort || fromString<EffortLevel>(*effort)) return effort;
    throw OfficeError::invalid("Unknown effort \"" + *effort + "\". Use low, medium, high, xhigh or max.");
}

} // namespace didid
