/*
 * Hands the writing of the note to LinkAttachmentNote and undoes it for display: every hint is
 * erased, an older header-style list is rewritten as inline code, and the result is trimmed.
 */
#include "ui/chat/AttachmentNote.h"

#include "core/text/TextUtil.h"

namespace didid::AttachmentNote {

std::string compose(std::string_view text, const std::vector<std::string>& paths) {
    return LinkAttachmentNote::compose(text, paths);
}

std::string display(std::string_view raw) {
    std::string s(raw);
    // `at` stays where the hint was cut, so a second hint directly behind it is found too.
    for (size_t at = 0; (at = s.find(hint, at)) != std::string::npos;)
        s.erase(at, hint.size());
    if (s.find(legacyHeader) != std::string::npos) {
        // Only the older form reaches the list reading here: the hint is gone.
        auto parts = LinkAttachmentNote::split(s);
        std::string joined = parts.text;
        for (const auto& path : parts.paths) {
            // Text "Hi" with paths a and b gives "Hi `a` `b`"; with no text there is no leading
            // space.
            if (!joined.empty()) joined += ' ';
            joined += "`" + path + "`";
        }
        s = std::move(joined);
    }
    return trimmed(s);
}

} // namespace didid::AttachmentNote
