#pragma once

// What the scene list and the driver that walks it share. Main thread only.

#include "ui/screenshot/SnapshotDriver.h"

#include <optional>
#include <string>

class QWindow;

namespace didid::SnapshotDriver::parts {

// The first visible window wider than `minWidth`.
QWindow* wideWindow(int minWidth);

// The people and workspace the scenes are about, as the model has them now.
struct RunIds {
    std::optional<std::string> chief;
    std::optional<std::string> engineer;
    std::optional<std::string> firstWorkspace;
    std::optional<std::string> hireItem;
};
RunIds runIds(const AppModel& model, const Env& env);

} // namespace didid::SnapshotDriver::parts
