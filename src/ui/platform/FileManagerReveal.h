#pragma once

// Shows a file or folder in the desktop's file manager, selected in its parent folder;
// without a file manager on the session bus, the item itself opens.

#include <QString>

namespace didid {

void revealInFileManager(const QString& path);

} // namespace didid
