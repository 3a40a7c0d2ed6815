#pragma once

// Whether the person at the keyboard owns the account the program runs as: the vault asks
// for the account's password before it shows, copies or edits a secret. Tests put an
// answer of their own in its place.

#include <string>

namespace didid {

class OwnerCheck {
public:
    enum class Answer { confirmed, refused, unavailable };
    virtual ~OwnerCheck() = default;
    // Blocking (a wrong password may take seconds); run off the main thread.
    virtual Answer check(const std::string& password) = 0;
};

// The account's password checked by the system's PAM "login" stack. Anything but a clear
// yes (no PAM, no user, a module error) is not a yes.
class PamOwnerCheck final : public OwnerCheck {
public:
    Answer check(const std::string& password) override;
};

} // namespace didid
