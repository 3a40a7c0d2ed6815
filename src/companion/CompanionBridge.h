#pragma once

// What a paired phone's calls do in the office, and what its pushes watch. The session
// handles pairing, ping and unpairing itself and hands everything else here, acting as
// the CEO. The watches feed the session's push streams; the session decides what and
// when to send.

#include "core/db/ValueObservation.h"
#include "core/util/Time.h"
#include "link/LinkMessages.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class CompanionBridge {
public:
    struct Subscription {
        LinkHome home;
        // The workspace the phone now follows; handed back with each later call.
        std::optional<std::string> workspace;
    };

    // One page of a transcript, the cursor from which its watch goes on (the row id of
    // the page's last event, 0 for none) and the project the page was read for.
    struct TranscriptPage {
        LinkTranscript transcript;
        int64_t cursor = 0;
        std::optional<std::string> project;
    };

    // What a transcript watch compares: the employee's highest event id and the CEO's
    // messages still waiting for it.
    struct TranscriptState {
        std::optional<int64_t> maxId;
        std::vector<LinkQueuedMessage> queued;
        bool operator==(const TranscriptState&) const = default;
    };

    template <class T> using Sink = std::function<void(T)>;

    virtual ~CompanionBridge() = default;
    // The answer to `subscribe`: the workspace list and the followed workspace's state.
    virtual asio::awaitable<Subscription> subscribe(std::optional<std::string> workspaceId, LinkServerInfo info) = 0;
    // Any other call of a paired phone; a thrown error becomes the phone's failure text.
    virtual asio::awaitable<LinkReply> handle(LinkCall call, std::optional<std::string> workspace) = 0;

    // The `transcript` call's page: `project`, or the employee's default project.
    virtual asio::awaitable<TranscriptPage> transcript(std::string employee, std::optional<std::string> session,
                                                       std::optional<std::string> project, int64_t limit) {
        TranscriptPage page;
        page.transcript.employeeId = std::move(employee);
        page.transcript.requestedSessionId = std::move(session);
        page.project = std::move(project);
        (void)limit;
        co_return page;
    }
    // The watched events above `after`, oldest first, one batch (at most 500).
    virtual asio::awaitable<std::vector<LinkRunEvent>> transcriptEvents(std::string employee,
                                                                       std::optional<std::string> session,
                                                                       std::optional<std::string> project,
                                                                       int64_t after) {
        (void)employee, (void)session, (void)project, (void)after;
        co_return std::vector<LinkRunEvent>{};
    }

    // ---- Watches. Each delivers a first value soon after it starts and a new one after
    // every commit that may have changed it, on any thread, one at a time; an equal value
    // may or may not be delivered again. Cancelling or dropping the handle ends it. The
    // defaults watch nothing.
    virtual ValueObservationHandle watchSnapshot(std::string workspace, Sink<std::optional<LinkSnapshot>> deliver) {
        (void)workspace, (void)deliver;
        return {};
    }
    virtual ValueObservationHandle watchWorkspaces(Sink<std::vector<LinkWorkspace>> deliver) {
        (void)deliver;
        return {};
    }
    virtual ValueObservationHandle watchTranscript(std::string employee, std::optional<std::string> session,
                                                   std::optional<std::string> project, Sink<TranscriptState> deliver) {
        (void)employee, (void)session, (void)project, (void)deliver;
        return {};
    }
    // Every notification created after `after`, oldest first (the whole list each time).
    virtual ValueObservationHandle watchNotifications(Timestamp after, Sink<std::vector<LinkNotification>> deliver) {
        (void)after, (void)deliver;
        return {};
    }

    // ---- Agent browsers
    // The open browsers of these employees, most recently used first.
    virtual asio::awaitable<std::vector<LinkBrowser>> browsers(std::set<std::string> employees) {
        (void)employees;
        co_return std::vector<LinkBrowser>{};
    }
    // A JPEG picture of the employee's open browser, or nothing.
    virtual asio::awaitable<std::optional<Bytes>> browserFrame(std::string employee) {
        (void)employee;
        co_return std::nullopt;
    }
};

} // namespace didid
