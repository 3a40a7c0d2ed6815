#pragma once

// The companion bridge over the office: every phone call carried out through the office
// service and the engine as the CEO, the reads around subscriptions and transcripts, the
// database watches behind the pushes, and the agent browsers through the browser hub.
// Reads and writes run on the runtime's blocking pool; no state is kept between calls.

#include "agent/engine/OfficeEngine.h"
#include "companion/CompanionBridge.h"
#include "core/browser/BrowserHub.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

class OfficeBridge final : public CompanionBridge, public std::enable_shared_from_this<OfficeBridge> {
public:
    static constexpr std::string_view noWorkspaceText = "Open a workspace first.";
    static constexpr std::string_view noTitleText = "Give the task a title.";
    static constexpr std::string_view noTaskText = "That task no longer exists.";
    static constexpr std::string_view tooBigText = "That file is too big to send from your phone (10 MB at most).";
    static constexpr std::string_view goneText = "They're no longer on the team.";
    static constexpr std::string_view unsavedText = "Didid couldn't store that file. Try again, or send it under another name.";
    static constexpr std::string_view unknownModelText = "Didid on your Mac doesn't know that model.";

    // Encoded size a snapshot or a transcript page may take; well below the frame limit,
    // so the answer always fits with the rest of its message.
    static constexpr size_t snapshotBytes = 8 * 1024 * 1024;
    static constexpr size_t transcriptBytes = 6 * 1024 * 1024;
    // Long task and inbox texts are cut to this many characters in a snapshot that would
    // pass its size.
    static constexpr size_t squeezedText = 2000;
    // The width and JPEG quality of browser frames.
    static constexpr int frameWidth = 800;
    static constexpr int frameQuality = 62;

    struct Options {
        // The workspace the desktop has open (the setting "selectedCompany"), if any.
        std::function<std::optional<std::string>()> selectedCompany;
        // The agent browsers; none: the phone sees none.
        std::shared_ptr<BrowserHub> browsers;
        // The user's home folder (for the files a phone may open); the real one when absent.
        std::optional<std::filesystem::path> home;
    };

    static std::shared_ptr<OfficeBridge> create(std::shared_ptr<OfficeEngine> engine, Options options);
    OfficeBridge(std::shared_ptr<OfficeEngine> engine, Options options);

    // ---- Reads around subscriptions and transcripts
    // The requested workspace when it is listed, else the desktop's open one when no id
    // was given and it is listed, else the first; nothing without workspaces.
    asio::awaitable<std::optional<std::string>> resolveWorkspace(std::optional<std::string> id);
    asio::awaitable<std::optional<LinkSnapshot>> snapshot(std::string company);
    asio::awaitable<std::optional<std::string>> defaultProject(std::string employee);
    asio::awaitable<std::vector<LinkChatSession>> sessions(std::string employee, std::optional<std::string> project);

    // ---- CompanionBridge
    asio::awaitable<Subscription> subscribe(std::optional<std::string> workspaceId, LinkServerInfo info) override;
    asio::awaitable<LinkReply> handle(LinkCall call, std::optional<std::string> workspace) override;
    asio::awaitable<TranscriptPage> transcript(std::string employee, std::optional<std::string> session,
                                               std::optional<std::string> project, int64_t limit) override;
    asio::awaitable<std::vector<LinkRunEvent>> transcriptEvents(std::string employee,
                                                               std::optional<std::string> session,
                                                               std::optional<std::string> project,
                                                               int64_t after) override;
    ValueObservationHandle watchSnapshot(std::string workspace, Sink<std::optional<LinkSnapshot>> deliver) override;
    ValueObservationHandle watchWorkspaces(Sink<std::vector<LinkWorkspace>> deliver) override;
    ValueObservationHandle watchTranscript(std::string employee, std::optional<std::string> session,
                                           std::optional<std::string> project, Sink<TranscriptState> deliver) override;
    ValueObservationHandle watchNotifications(Timestamp after, Sink<std::vector<LinkNotification>> deliver) override;
    asio::awaitable<std::vector<LinkBrowser>> browsers(std::set<std::string> employees) override;
    asio::awaitable<std::optional<Bytes>> browserFrame(std::string employee) override;

    // The name under which a file the phone sends is stored.
    static std::string fileName(std::string_view name);
    // Makes an encoded snapshot fit `budget` bytes: long texts cut first, then the
    // last tasks and inbox items left out; a snapshot so cut is marked `truncated`.
    static void fit(LinkSnapshot& snapshot, size_t budget);
    // Keeps the newest events whose encoding fits `budget` bytes; whether any were left out.
    static bool fit(std::vector<LinkRunEvent>& events, size_t budget);

private:
    template <class F> auto read(F f) -> asio::awaitable<std::invoke_result_t<F&, Connection&>>;
    template <class F> auto offload(F f) -> asio::awaitable<std::invoke_result_t<F&>>;
    ObservationExecutor pool() const;

    asio::awaitable<LinkReply> chat(LinkCall::chat call);
    asio::awaitable<LinkReply> createTask(LinkTaskDraft draft, std::optional<std::string> workspace);
    asio::awaitable<LinkReply> taskDetail(std::string taskId);
    asio::awaitable<LinkReply> attach(LinkCall::attach call);
    asio::awaitable<LinkReply> setModel(LinkCall::setModel call);

    const std::shared_ptr<OfficeEngine> engine_;
    const Options options_;
};

} // namespace didid
