#pragma once

// Whether the person at the keyboard owns the account the program runs as: the vault asks
// for the account's password before it shows, copies or edits a secret. Tests put an
// answer of their own in its place.

#include <string>
#include <utility>

namespace didid {

class OwnerCheck {
public:
    enum class Answer { confirmed, refused, unavailable };
    virtual ~OwnerCheck() = default;
    // Blocking (a wrong password may take seconds); run off the main thread.
    virtual Answer check(const std::string& password) = 0;
};

// The library the check uses, opened with the first check.
inline constexpr const char* pamLibraryName = "libpam.so.0";

// The account's password checked by the system's PAM "login" stack. Anything but a clear
// yes (no PAM, no user, a module error) is not a yes.
class PamOwnerCheck final : public OwnerCheck {
public:
    explicit PamOwnerCheck(std::string library = pamLibraryName) : library_(std::move(library)) {}
    // A library that cannot be opened is logged.
    Answer check(const std::string& password) override;
    // `why` names a library that cannot be opened ("Couldn't load <library>: <reason>").
    Answer check(const std::string& password, std::string& why);

private:
    std::string library_;
};

} // namespace didid
