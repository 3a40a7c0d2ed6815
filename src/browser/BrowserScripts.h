#pragma once

// The JavaScript texts a browser session runs inside the page: the snapshot with element
// references, the click, type, key and scroll scripts, and the sign-in fills. Values
// from callers enter only as string literals made by js().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::BrowserScripts {

// The JavaScript string literal of `text` (a JSON string); "\"\"" when it cannot be made.
std::string js(std::string_view text);

// Wraps a script so an exception it throws comes back as "ERR:" and the exception's text.
std::string guarded(std::string_view script);

const std::string& snapshot();
std::string click(std::string_view ref);
std::string type(std::string_view ref, std::string_view text, bool submit);
std::string press(std::string_view key);
std::string scroll(int64_t distance);

// The fills check the page's own address first: https (or http on localhost and
// 127.0.0.1) on one of `hosts` or below it; otherwise they fill nothing. The password
// goes only into a password input.
std::string fillLogin(std::string_view username, std::string_view password,
                      const std::optional<std::string>& usernameRef, const std::optional<std::string>& passwordRef,
                      bool submit, const std::vector<std::string>& hosts);
std::string fillCode(std::string_view code, const std::optional<std::string>& ref, bool submit,
                     const std::vector<std::string>& hosts);

// Run in the same world as the login fill, which remembers there the passwords it filled
// in for the page's lifetime: "ERR:" and why when one shows on the page in clear
// (outside a password field), empty otherwise.
const std::string& filledSecretShown();
// Also run in that world: "OK:" and `text` with every password filled in on the page
// replaced, so a page script that copies one into its title or labels cannot pass it on.
std::string hideFilled(std::string_view text);

} // namespace didid::BrowserScripts
