#pragma once

// Whether two paths name one folder.

#include <map>
#include <string>

namespace didid::folders {

// Two paths name one folder when they are equal after symbolic links are resolved (a path
// that does not exist stays as written). Blocking: off the GUI thread.
bool sameFolder(const std::string& a, const std::string& b);
// The path with symbolic links resolved and no trailing slash; as written when that fails.
// Blocking.
std::string resolved(const std::string& path);
// The path with no trailing slash, as written.
std::string written(const std::string& path);

// Resolved forms of paths, found off the GUI thread (the written path to its resolved one).
using Resolved = std::map<std::string, std::string>;
// The same question on the GUI thread: by the resolved forms `known` holds, a path not
// resolved yet as written.
bool sameFolder(const std::string& a, const std::string& b, const Resolved& known);

} // namespace didid::folders
