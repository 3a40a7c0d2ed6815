#pragma once

// The name of a side chat that has no stored title, taken from the CEO's first message in
// it: its first line without the attached-files hint, absolute paths in backticks cut to
// their last component, at most 40 characters.

#include <QString>

namespace didid::ConversationTitle {

// The name every untitled chat starts with.
inline constexpr const char* untitled = "New chat";

// `body`: the first message's text as stored.
QString make(const QString& body);

} // namespace didid::ConversationTitle
