#pragma once

namespace didid::test {
// Whether the web engine's libraries were in the process once the application object
// was made, before any test ran.
extern bool webEngineLoadedAtStart;
}
