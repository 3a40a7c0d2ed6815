#pragma once

// What the model picker's views show of a model choice, and the panel's list and highlight
// rules, as plain functions of the catalogue: the chip and configurator texts, the levels a
// model takes and the one in effect, the fast-mode texts, the searched list and how the
// highlight moves. Any thread.

#include "core/templates/ModelCatalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::picker {

// The levels a model takes: its entry's, or all five for a model the catalogue does not know.
std::vector<EffortLevel> levelsOf(std::string_view model);
bool takesLevel(std::string_view model, EffortLevel level);
// Whether fast mode is there for this model (a catalogued entry that supports it).
bool fastSupported(std::string_view model);
// The level in effect for a stored effort: the highest the model takes that is not above
// it; for a model outside the catalogue the stored text read as a level name.
std::optional<EffortLevel> levelInEffect(std::string_view model, const std::optional<std::string>& stored);
// The level the configurator and the chip show for an effort text (empty: none): the level
// in effect, or the text read as a level name when the model gives none.
std::optional<EffortLevel> choiceLevel(std::string_view model, const std::string& effort);
// "Sonnet 4.6 · High": the model's name (or its text) and the shown level's label.
std::string chipLabel(std::string_view model, const std::string& effort);
// "1M context", "1.5M context", "200k context", "750 context".
std::string contextText(int64_t window);
// A tile's subtitle: the note, else the context text.
std::string tileSubtitle(const ModelChoice& choice);
// Why the agent tool refused fast mode, in plain words.
std::string fastRefusal(const std::string& code);
// Names joined as the locale's standard list with "or" ("A, B, or C" in English).
std::string orList(const std::vector<std::string>& names, const std::string& locale);
// "Available on " and the models that have fast mode, current and older alike.
std::string fastAvailability(const std::string& locale);
// "Divozo Code picks the level for Opus 5.5." and the other lines that describe no level.
std::string panelDefaultLine(const std::string& modelName);

// ---- The panel's list

// The query holds more than spaces and tabs.
bool searching(const std::string& query);
// The listed entries in catalogue order: the matches of every lower-cased word of the query
// in name, id and note; without words the current entries, and the older too with `showOlder`.
std::vector<const ModelChoice*> visibleModels(const std::string& query, bool showOlder);
// The highlight after a step (+1 down, -1 up), wrapping; it starts from the highlight, else
// from the employee's entry. Unchanged (nothing to move to) when the list is empty.
std::optional<std::string> movedHighlight(const std::vector<const ModelChoice*>& visible,
                                          const std::optional<std::string>& highlight,
                                          const std::optional<std::string>& employeeEntry, int step);
// What Return picks: the highlighted entry, else the first match while searching, else none.
const ModelChoice* returnPick(const std::vector<const ModelChoice*>& visible,
                              const std::optional<std::string>& highlight, bool searching);
// The highlight after the query changed: the first match while searching, else none.
std::optional<std::string> highlightForQuery(const std::vector<const ModelChoice*>& visible, bool searching);

} // namespace didid::picker
