#pragma once

// Shows a file or folder selected in the desktop's file manager.

#include <QString>

namespace didid {

// Asks the desktop's file manager to select `path`; without one on the session bus, opens
// the path itself.
void revealInFileManager(const QString& path);

} // namespace didid
