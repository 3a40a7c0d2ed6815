#pragma once

// Whether two paths name one folder.

#include <string>

namespace didid::folders {

// Two paths name one folder when they are equal after symbolic links are resolved (a path
// that does not exist stays as written).
bool sameFolder(const std::string& a, const std::string& b);
// The path with symbolic links resolved and no trailing slash; as written when that fails.
std::string resolved(const std::string& path);

} // namespace didid::folders
