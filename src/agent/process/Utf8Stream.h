#pragma once

#include <string>
#include <string_view>

namespace didid {

// Decodes UTF-8 arriving in pieces (pipe reads). A character split across two pieces is
// kept back until its last byte arrives instead of becoming two replacement characters;
// sequences that can never become valid are replaced by U+FFFD.
class Utf8Stream {
public:
    // The text of every complete character so far not yet returned.
    std::string feed(std::string_view bytes);
    // Whatever was kept back, replaced as invalid; the stream is empty afterwards.
    std::string finish();

private:
    std::string pending_;
};

} // namespace didid
