/*
 * Turns a stored login into editable text and back. VaultDraft::of flattens an item and its secret
 * into plain fields, canSave and totpValid judge what was typed, and vaultLoginToStore builds the
 * pair to store, reading the sites text with the same VaultSites::parse as canSave. That last step
 * does not repeat the checks, so canSave has to be asked before it.
 */
#include "ui/services/VaultDraft.h"

#include "core/text/TextUtil.h"
#include "core/vault/SiteMatch.h"
#include "core/vault/Totp.h"

#include <array>
#include <cstdint>

namespace didid {

namespace {

// 25 small letters, 24 capitals and 8 digits make 57. The size must stay between 1 and 256: above
// that, the limit in generatePassword becomes 0 and its loop accepts no byte.
constexpr std::string_view kPasswordAlphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

} // namespace

bool VaultDraft::totpValid() const {
    if (trimmedBytes(totp, " \t\r\n").empty()) return true;
    return TOTP::parse(totp).has_value();
}

bool VaultDraft::canSave() const {
    return !VaultSites::parse(sites).empty() && (!username.empty() || !password.empty()) && totpValid();
}

// A missing one-time key becomes empty text, which totpValid accepts and vaultLoginToStore turns
// back into no key.
VaultDraft VaultDraft::of(const VaultItem& item, const VaultSecret& secret, std::set<std::string> people) {
    VaultDraft d;
    d.item = item;
    d.name = item.name;
    for (size_t i = 0; i < item.sites.size(); ++i)
        d.sites += (i ? ", " : "") + item.sites[i];
    d.username = secret.username;
    d.password = secret.password;
    d.totp = secret.totp.value_or("");
    d.notes = secret.notes;
    d.askEachTime = item.askEachTime;
    d.people = std::move(people);
    return d;
}

std::string VaultDraft::siteName(std::string_view host) {
    std::vector<std::string_view> labels;
    size_t start = 0;
    // With a trailing dot, start ends equal to the size; that last pass finds an empty label,
    // skips it and stops, so "github.com." gives the same name as "github.com".
    while (start <= host.size()) {
        auto dot = host.find('.', start);
        auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!label.empty()) labels.push_back(label);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // "mail.github.com" gives "github", a lone "localhost" gives itself, and a host of dots only
    // comes back unchanged.
    std::string out = labels.size() >= 2 ? std::string(labels[labels.size() - 2])
                      : labels.size() == 1 ? std::string(labels[0])
                                           : std::string(host);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string VaultDraft::generatePassword(RandomSource& random) {
    // A byte is kept only below the largest multiple of the alphabet's size, so every
    // character is equally likely.
    constexpr auto n = static_cast<unsigned>(kPasswordAlphabet.size());
    // 256 / 57 * 57 is 228, so bytes 228 to 255 are drawn again.
    constexpr unsigned limit = 256 / n * n;
    std::string out;
    std::array<uint8_t, 32> pool{};
    // Starting at the end makes the first pass fill the pool.
    size_t at = pool.size();
    int drawn = 0;
    while (drawn < 20) {
        if (at == pool.size()) {
            random.fill(pool);
            at = 0;
        }
        unsigned b = pool[at++];
        if (b >= limit) continue;
        // The dash goes in before the 6th, 11th and 16th characters, so none trails and the result
        // is 23 long.
        if (drawn > 0 && drawn % 5 == 0) out += '-';
        out += kPasswordAlphabet[b % n];
        ++drawn;
    }
    return out;
}

std::optional<std::pair<VaultItem, VaultSecret>> vaultLoginToStore(const VaultDraft& draft,
                                                                   const std::optional<std::string>& company,
                                                                   const std::string& newId, Timestamp now) {
    auto sites = VaultSites::parse(draft.sites);
    std::optional<std::string> workspace = draft.item ? draft.item->companyId : std::nullopt;
    if (!workspace) workspace = company;
    if (!workspace) return std::nullopt;
    VaultItem login;
    if (draft.item) {
        // The copy carries over the id, the times and whatever else the draft does not edit.
        login = *draft.item;
    } else {
        login.id = newId;
        login.companyId = workspace;
        login.createdAt = now;
        login.updatedAt = now;
    }
    login.name = trimmedSpacesAndTabs(draft.name);
    if (login.name.empty()) login.name = sites.empty() ? "Login" : VaultDraft::siteName(sites.front());
    login.sites = sites;
    login.askEachTime = draft.askEachTime;
    VaultSecret secret;
    secret.username = trimmedSpacesAndTabs(draft.username);
    // Kept exactly as typed, unlike the username, because a space at either end may belong to the
    // password.
    secret.password = draft.password;
    if (auto key = std::string(trimmedBytes(draft.totp, " \t\r\n")); !key.empty()) secret.totp = key;
    secret.notes = draft.notes;
    return std::pair{std::move(login), std::move(secret)};
}

} // namespace didid
