// Vault site matching and authenticator setups. A site is "localhost" or holds a dot
// between non-empty labels, in lower case: never empty, never a bare top-level domain
// that would match every host under it. A parsed authenticator gives codes of its length.

#include "FuzzCheck.h"

#include "core/vault/SiteMatch.h"
#include "core/vault/Totp.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace didid;

namespace fuzz_vault {

bool usable(const std::string& site) {
    if (site == "localhost") return true;
    return site.find('.') != std::string::npos && site.front() != '.' && site.back() != '.' &&
           site.find("..") == std::string::npos;
}

void sites(const std::string& text, const std::string& host) {
    if (auto site = VaultSites::normalize(text)) {
        FUZZ_CHECK(usable(*site));
        for (char c : *site) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    }
    auto list = VaultSites::parse(text);
    for (const auto& s : list) FUZZ_CHECK(usable(s));
    (void)VaultSites::signInHosts(list);
    bool matched = VaultSites::matches(host, list);
    if (matched) FUZZ_CHECK(!host.empty());
    FUZZ_CHECK(!VaultSites::matches(host, {}));
    // A login's own site always matches a page on it.
    for (const auto& s : list)
        if (!s.starts_with("www.")) FUZZ_CHECK(VaultSites::matches(s, list));
    (void)VaultSites::secure(text);
    (void)VaultSites::splitUrl(text);
}

void totp(const std::string& text, int64_t at) {
    (void)TOTP::base32(text);
    auto t = TOTP::parse(text);
    if (!t) return;
    FUZZ_CHECK(t->digits >= 6 && t->digits <= 8 && t->period >= 1);
    auto when = fromMillis(at);
    auto code = t->code(when);
    FUZZ_CHECK(code.size() == size_t(t->digits));
    FUZZ_CHECK(code.find_first_not_of("0123456789") == std::string::npos);
    auto left = t->remaining(when);
    FUZZ_CHECK(left >= 1 && left <= t->period);
}


DIDID_FUZZ_TARGET(vault) {
    FuzzedDataProvider in(data, size);
    int64_t at = in.ConsumeIntegral<int64_t>();
    std::string host = in.ConsumeRandomLengthString(60);
    std::string text = in.ConsumeRemainingBytesAsString();
    sites(text, host);
    totp(text, at);
    return 0;
}

} // namespace fuzz_vault
