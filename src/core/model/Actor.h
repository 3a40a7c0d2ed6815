#pragma once

#include "core/record/Enum.h"

namespace didid {

// Who did something: the CEO, an employee (whose id is stored beside the kind) or the
// office itself.
enum class ActorKind { human, employee, system };

DIDID_ENUM_CASES(ActorKind, {ActorKind::human, "human"}, {ActorKind::employee, "employee"},
                 {ActorKind::system, "system"});

} // namespace didid
