#pragma once

// What the hire card shows of a hire state and the open workspace, as plain values: the
// name fallbacks, the band and check colours from the avatar's hue, the manager and
// department rows (an id that names nobody shows as the CEO, or as no department), which
// optional sections show, and the name a new department is stored under.

#include "core/model/Apps.h"
#include "core/model/Vault.h"
#include "ui/design/Rgb.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/Drafts.h"

#include <QMetaType>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid::hireCard {

// The first piece of the name split at spaces, empty pieces dropped; empty when none.
std::string firstWord(const std::string& name);
// "What <first word, or they> read as their brief".
std::string personaHint(const std::string& name);
// The name the avatar is drawn for: "New hire" when the name is empty.
std::string avatarName(const std::string& name);

// The header band's two colours: the hue at 0.55/0.86, then the hue + 0.08 (wrapped) at
// 0.5/0.62.
std::pair<RGB, RGB> band(double hue);
// The check marks of "What they'll own".
RGB checkColor(double hue);
// A department's dot.
RGB departmentDot(double hue);

// The manager the hire reports to, or nothing (the CEO) for no id or an unknown one.
const Employee* manager(const CompanySnapshot& snap, const HireState& h);
// The manager's name, else "You".
std::string managerLabel(const CompanySnapshot& snap, const HireState& h);
const Department* department(const CompanySnapshot& snap, const HireState& h);
// The department's name, else "No department".
std::string departmentLabel(const CompanySnapshot& snap, const HireState& h);

// The pitch shows on an editable card always, on a read-only one only when written.
bool showsPitch(bool editable, const HireState& h);
// Apps show only with a working service key, on an editable card or for chosen apps.
bool showsApps(bool keyOk, bool editable, const HireState& h);
// The chosen apps' names among the active connections, in their order, joined by ", ";
// a chosen app without an active connection is left out.
std::string appsLine(const std::vector<AppConnection>& active, const HireState& h);
// Logins show while the vault holds any, on an editable card or for chosen logins.
bool showsLogins(const std::vector<VaultItem>& vault, bool editable, const HireState& h);
// The chosen logins' names in the vault's order, joined by ", ".
std::string loginsLine(const std::vector<VaultItem>& vault, const HireState& h);

// The name a typed department is stored under (trimmed of spaces and tabs); nothing when
// blank.
std::optional<std::string> departmentName(const std::string& typed);

} // namespace didid::hireCard

// A fixed hire state handed to a read-only card.
Q_DECLARE_METATYPE(didid::HireState)
