#include "companion/CompanionPairing.h"

#include "core/ids/IDGen.h"
#include "link/LinkCrypto.h"
#include "link/LinkPairing.h"

namespace didid {

PairingWindows::PairingWindows(const Clock& clock, std::optional<std::string> fixedCode, Limits limits)
    : clock_(clock), fixedCode_(std::move(fixedCode)), limits_(limits) {}

std::optional<std::string> PairingWindows::fixedCodeFrom(const char* environmentValue) {
    if (!environmentValue) return std::nullopt;
    auto code = LinkPairingCode::normalize(environmentValue);
    // Six characters; normalize keeps numerals of any script, each possibly several bytes.
    size_t count = 0;
    for (unsigned char c : code)
        if ((c & 0xC0) != 0x80) ++count;
    if (count != LinkPairingCode::length) return std::nullopt;
    return code;
}

PairingWindow PairingWindows::fresh(Timestamp expiresAt) const {
    return PairingWindow{fixedCode_ ? *fixedCode_ : LinkPairingCode::make(), IDGen::token(16), expiresAt, 0};
}

PairingWindow PairingWindows::open() {
    auto w = fresh(clock_.now() + lifetime);
    MutexLock lock(mutex_);
    window_ = w;
    windowFailures_ = 0;
    closed_ = false;
    return w;
}

std::optional<PairingWindow> PairingWindows::current() {
    {
        MutexLock lock(mutex_);
        if (closed_) return std::nullopt;
        if (window_ && !window_->isExpired(clock_.now())) return *window_;
    }
    return open();
}

std::optional<PairingWindow> PairingWindows::window() const {
    MutexLock lock(mutex_);
    return window_;
}

bool PairingWindows::admit(const std::optional<std::string>& address) {
    const auto now = clock_.now();
    auto prune = [&](std::deque<Timestamp>& q) {
        while (!q.empty() && q.front() + limits_.period <= now) q.pop_front();
    };
    prune(attempts_);
    for (auto it = attemptsByAddress_.begin(); it != attemptsByAddress_.end();) {
        prune(it->second);
        it = it->second.empty() ? attemptsByAddress_.erase(it) : std::next(it);
    }
    if (int(attempts_.size()) >= limits_.attemptsOverall) return false;
    auto& mine = attemptsByAddress_[address.value_or("")];
    if (int(mine.size()) >= limits_.attemptsPerAddress) return false;
    attempts_.push_back(now);
    mine.push_back(now);
    return true;
}

std::optional<PairingRefusal> PairingWindows::check(const LinkPairRequest& request,
                                                    const std::optional<std::string>& address) {
    const auto now = clock_.now();
    MutexLock lock(mutex_);
    // The test code stays usable for the whole run: a lapsed window is renewed.
    if (fixedCode_ && !closed_ && (!window_ || window_->isExpired(now))) {
        window_ = fresh(now + lifetime);
        windowFailures_ = 0;
    }
    if (!window_ || window_->isExpired(now)) return PairingRefusal{std::string(PairingRefusal::noWindowText)};
    if (!admit(address)) return PairingRefusal{std::string(PairingRefusal::tooManyText)};

    bool match = false;
    if (request.secret) match = linkConstantTimeEqual(*request.secret, window_->secret);
    else if (request.code) match = linkConstantTimeEqual(LinkPairingCode::normalize(*request.code), window_->code);
    if (match) {
        // The code and secret just used stop working (a test code stays as it is).
        if (!fixedCode_) {
            window_ = fresh(now + lifetime);
            windowFailures_ = 0;
        }
        return std::nullopt;
    }
    PairingRefusal refusal{std::string(request.secret ? PairingRefusal::secretMismatchText
                                                      : PairingRefusal::codeMismatchText)};
    window_->failures += 1;
    windowFailures_ += 1;
    if (windowFailures_ >= limits_.failuresPerWindow) {
        // Guessing goes on: pairing stays closed until the CEO shows a new code.
        window_.reset();
        closed_ = true;
    } else if (window_->failures >= limits_.failuresPerCode) {
        // A new code, but not more time: rotating must not keep the window open for ever.
        window_ = fresh(window_->expiresAt);
    }
    return refusal;
}

} // namespace didid
