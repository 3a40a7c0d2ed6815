#pragma once

// Short conversions the view tests use for expected texts and paths.

#include <QString>
#include <filesystem>

namespace didid::test {

inline QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
inline QString q(const char* s) { return QString::fromUtf8(s); }

} // namespace didid::test
