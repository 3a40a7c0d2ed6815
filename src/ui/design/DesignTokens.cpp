/*
 * Maps employee and task states to the fixed colours that show them, independent of the workspace
 * palette.
 */
#include "ui/design/DesignTokens.h"

namespace didid::tokens {

Rgba statusColor(EmployeeStatus status) {
    switch (status) {
    // The lower alpha tells offline apart from paused, which uses the same grey at full strength.
    case EmployeeStatus::offline: return grey.withAlpha(0.6);
    case EmployeeStatus::idle: return {0.45, 0.78, 0.55, 1};
    case EmployeeStatus::queued: return {0.55, 0.70, 0.95, 1};
    case EmployeeStatus::working: return {0.36, 0.62, 1.0, 1};
    case EmployeeStatus::waitingOnHuman: return {1.0, 0.72, 0.25, 1};
    case EmployeeStatus::blocked: return {0.95, 0.55, 0.30, 1};
    case EmployeeStatus::error: return {1.0, 0.36, 0.36, 1};
    case EmployeeStatus::paused: return grey;
    }
    // Catches a value that no case names. With no default label, compilers can still warn when a
    // new state is left out.
    return grey;
}

Rgba statusColor(TaskStatus status) {
    switch (status) {
    case TaskStatus::backlog: return grey;
    // Slightly lighter than the 0.557 grey that backlog and cancelled share.
    case TaskStatus::todo: return Rgba::grey(0.6);
    case TaskStatus::inProgress: return {0.36, 0.62, 1.0, 1};
    case TaskStatus::inReview: return {0.70, 0.50, 1.0, 1};
    case TaskStatus::blocked: return {1.0, 0.45, 0.35, 1};
    case TaskStatus::done: return {0.40, 0.80, 0.50, 1};
    case TaskStatus::cancelled: return grey;
    }
    return grey;
}

} // namespace didid::tokens
