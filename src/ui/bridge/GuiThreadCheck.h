#pragma once

namespace didid {

// Tells the core that the calling thread, the Qt application's, is the GUI thread, so a blocking
// database access there is caught in checked builds. Call on that thread once the
// application object exists.
void installGuiThreadCheck();

} // namespace didid
