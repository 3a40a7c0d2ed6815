#pragma once

#include <stdexcept>
#include <string>

namespace didid {

// The one error of the companion link. what() is the text the phone shows its user.
class LinkError : public std::runtime_error {
public:
    enum class Kind { badFrame, handshake, server, closed, timedOut, serverKeyChanged, notPaired };

    static LinkError badFrame(std::string detail) { return LinkError(Kind::badFrame, std::move(detail)); }
    static LinkError handshake(std::string detail) { return LinkError(Kind::handshake, std::move(detail)); }
    static LinkError server(std::string message) { return LinkError(Kind::server, std::move(message)); }
    static LinkError closed() { return LinkError(Kind::closed, {}); }
    static LinkError timedOut() { return LinkError(Kind::timedOut, {}); }
    static LinkError serverKeyChanged() { return LinkError(Kind::serverKeyChanged, {}); }
    static LinkError notPaired() { return LinkError(Kind::notPaired, {}); }

    Kind kind() const { return kind_; }
    // Empty for the cases without a detail.
    const std::string& detail() const { return detail_; }
    const std::string& errorDescription() const { return description_; }

    bool operator==(const LinkError& o) const { return kind_ == o.kind_ && detail_ == o.detail_; }

private:
    LinkError(Kind kind, std::string detail);
    static std::string describe(Kind kind, const std::string& detail);

    Kind kind_;
    std::string detail_;
    std::string description_;
};

// The authentication tag of a sealed message did not verify (the crypto library's
// failure, deliberately not a LinkError).
class LinkAuthenticationError : public std::runtime_error {
public:
    LinkAuthenticationError() : std::runtime_error("The message could not be authenticated.") {}
};

// A failure of the crypto library (a malformed key, a refused agreement).
class LinkCryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace didid
