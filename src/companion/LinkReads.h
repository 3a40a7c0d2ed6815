#pragma once

// The office in the phone's form: the database reads behind a paired phone's lists and
// pushes, and the conversions of single office records into link records. Every read
// runs on the caller's open read and lets database errors pass; the conversions are pure.

#include "core/db/Connection.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Notification.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/model/Theme.h"
#include "core/templates/ModelCatalogue.h"
#include "link/LinkRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace didid::LinkReads {

inline constexpr int64_t closedTaskLimit = 40;
inline constexpr int64_t updateLimit = 30;
inline constexpr int64_t chatSessionLimit = 40;
inline constexpr size_t previewLength = 60;
inline constexpr int64_t eventBatch = 500;
inline constexpr size_t personaLimit = 4000;
inline constexpr size_t toolInputLimit = 6000;

std::vector<LinkWorkspace> workspaces(Connection& db);
// Nothing when no workspace has that id. `now` bounds today's and this month's spending.
std::optional<LinkSnapshot> snapshot(Connection& db, const std::string& company, Timestamp now);
std::vector<LinkChatSession> chatSessions(Connection& db, const std::string& employee,
                                          const std::optional<std::string>& project);
std::vector<LinkQueuedMessage> queued(Connection& db, const std::string& employee,
                                      const std::optional<std::string>& session,
                                      const std::optional<std::string>& project);
std::vector<RunEvent> events(Connection& db, const std::string& employee, const std::optional<std::string>& session,
                             const std::optional<std::string>& project, int64_t after);

// ---- Conversions

LinkStatus link(EmployeeStatus status);
LinkTheme link(const SpaceTheme& theme);
LinkEmployee link(const Employee& employee);
LinkHire link(const HireDraft& draft);
LinkInboxItem link(const InboxItem& item);
LinkTask link(const WorkTask& task);
LinkTaskActivity link(const TaskActivity& activity);
LinkMemory link(const MemoryEntry& entry);
LinkRunEvent link(const RunEvent& event);
LinkNotification link(const AppNotification& notification);
LinkChatSession link(const SessionRecord& session, std::optional<std::string> preview);
LinkModel link(const ModelChoice& model);
LinkModelCatalog modelCatalog();

} // namespace didid::LinkReads
