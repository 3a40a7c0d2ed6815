#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace didid {

// The user's stored preferences, as the core sees them. The interface backs this with
// its settings store; the core never touches that store directly.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    // The text stored under `key`, or nothing when the key is unset or holds no text.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
};

} // namespace didid
