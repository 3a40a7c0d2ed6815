#pragma once

// What a paired phone's calls do in the office. The session handles pairing, ping and
// unpairing itself and hands everything else here, acting as the CEO.

#include "link/LinkMessages.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace didid {

class CompanionBridge {
public:
    struct Subscription {
        LinkHome home;
        // The workspace the phone now follows; handed back with each later call.
        std::optional<std::string> workspace;
    };

    virtual ~CompanionBridge() = default;
    // The answer to `subscribe`: the workspace list and the followed workspace's state.
    virtual asio::awaitable<Subscription> subscribe(std::optional<std::string> workspaceId, LinkServerInfo info) = 0;
    // Any other call of a paired phone; a thrown error becomes the phone's failure text.
    virtual asio::awaitable<LinkReply> handle(LinkCall call, std::optional<std::string> workspace) = 0;
};

} // namespace didid
