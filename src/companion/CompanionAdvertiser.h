#pragma once

// Announces the companion service on the local network (type "_didid._tcp" with a TXT
// record) so a phone can find the computer. Tests use a recording stand-in; the real one
// needs a running mDNS daemon and is never started by tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class CompanionAdvertiser {
public:
    virtual ~CompanionAdvertiser() = default;
    // Starts announcing; `registered` is called with the name actually registered (after
    // a collision it may differ from `name`), or with nothing once it is withdrawn or fails.
    virtual void advertise(const std::string& name, const std::string& type, uint16_t port,
                           const std::map<std::string, std::string>& txt,
                           std::function<void(std::optional<std::string>)> registered) = 0;
    virtual void withdraw() = 0;
};

// Announces nothing (no mDNS daemon reachable, or advertisement not wanted).
std::unique_ptr<CompanionAdvertiser> makeSilentAdvertiser();

} // namespace didid

namespace didid {

inline constexpr const char* avahiClientLibraryName = "libavahi-client.so.3";

// Announces through the Avahi daemon over D-Bus. When the daemon cannot be reached it
// announces nothing (the server keeps listening; the advertised name stays empty). After a
// name collision it registers the alternative name Avahi proposes. The client library
// (with avahi-common, which it needs) is opened with the first announcement, not at start;
// without it `registered` is told at once that nothing is announced.
std::unique_ptr<CompanionAdvertiser> makeAvahiAdvertiser(std::string library = avahiClientLibraryName);

} // namespace didid
