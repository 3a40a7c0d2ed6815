#pragma once

// Model and effort texts reach the agent tool's command line, so what an agent (or a
// stored draft) names is checked before it is stored.

#include <optional>
#include <string>
#include <string_view>

namespace didid {

// The catalogue id for a known model or alias; an unknown model kept as written when it
// is a plain model name (lowercase letters, digits, "." and "-", not starting with "-",
// at most 100 characters). Anything else throws OfficeError invalid
// "Unknown model \"<model>\".".
std::string checkedModel(std::string_view model);
// Throws as checkedModel does, but never rewrites the text that is stored.
void requireUsableModel(std::string_view model);
// An effort level's stored name ("low" … "max") unchanged; none stays none. Anything else
// throws OfficeError invalid "Unknown effort \"<effort>\". Use low, medium, high, xhigh or max.".
std::optional<std::string> checkedEffort(const std::optional<std::string>& effort);

} // namespace didid
