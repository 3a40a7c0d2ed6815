#pragma once

namespace didid::test {

// Whether `path` (absolute) lies in a folder a test made for itself (a TempDir that lives):
// what the interface programs' file check watches, as the test's data, projects and
// repositories are there, and nothing else the GUI thread touches is a test's file (Qt's
// plugins beside the program, the system's runtime folder, a HOME or TMPDIR anywhere).
// Any thread; it opens nothing, so an interposed file call may ask it.
bool inTestFolder(const char* path);

} // namespace didid::test
