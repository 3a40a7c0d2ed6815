/*
 * Turns an error's kind and detail into one sentence, which what() and errorDescription() both
 * return.
 */
#include "link/LinkError.h"

namespace didid {

// The base class is built first, while detail is still intact. description_ then reads the
// members, so it must stay declared after kind_ and detail_.
LinkError::LinkError(Kind kind, std::string detail)
    : std::runtime_error(describe(kind, detail)), kind_(kind), detail_(std::move(detail)),
      description_(describe(kind_, detail_)) {}

std::string LinkError::describe(Kind kind, const std::string& detail) {
    switch (kind) {
    case Kind::badFrame: return "Unexpected data from the other side (" + detail + ").";
    case Kind::handshake: return "Couldn't set up a secure connection: " + detail;
    case Kind::server: return detail;
    case Kind::closed: return "The connection closed.";
    case Kind::timedOut: return "Your Mac didn't answer in time.";
    case Kind::serverKeyChanged: return "This Mac's identity changed since you paired. Pair again to continue.";
    case Kind::notPaired: return "This phone isn't paired with that Mac.";
    }
    return {};
}

} // namespace didid
