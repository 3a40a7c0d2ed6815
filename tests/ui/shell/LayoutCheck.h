#pragma once

// The window tests' names for the layout check, which lives in the interface so that the
// scene run can look over its pictures with it.

#include "ui/screenshot/LayoutCheck.h"

namespace didid::test {

using LayoutProblem = LayoutCheck::Problem;
using LayoutCheck::breaksInsideWord;
using LayoutCheck::describe;

inline std::vector<LayoutProblem> layoutProblems(QQuickItem* root) { return LayoutCheck::problems(root); }

} // namespace didid::test
