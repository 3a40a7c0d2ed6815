#pragma once

// The attached-files note of a chat message: written onto the text the CEO sends, so the
// agent reads the files, and taken off again for the CEO's bubble, which shows the paths
// as inline code. Also reads the older form that listed the paths under a header line.

#include "link/LinkText.h"

#include <string>
#include <string_view>
#include <vector>

namespace didid::AttachmentNote {

inline constexpr std::string_view hint = LinkAttachmentNote::hint;
inline constexpr std::string_view legacyHeader = "Attached files (read them with the Read tool):";

// The text, its paths in backticks and the hint; the text unchanged without paths.
std::string compose(std::string_view text, const std::vector<std::string>& paths);
// What the bubble shows of a stored message: the text and its paths in backticks.
std::string display(std::string_view raw);

} // namespace didid::AttachmentNote
