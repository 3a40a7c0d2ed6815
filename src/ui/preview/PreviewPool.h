#pragma once

// The threads that read, decode and list for the previews, apart from the office's pool:
// a slow disk must not hold up office work, nor office work a preview.

#include <QThreadPool>

namespace didid {

QThreadPool& previewPool();

} // namespace didid
