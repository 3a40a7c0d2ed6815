#pragma once

// Set-ups that put the demo workspace into a state worth a picture: a real repository
// with history, a remote, working changes and a task worktree; connected outside apps
// with grants; the senior engineer's chat.

#include <filesystem>
#include <functional>
#include <string>

namespace didid {

class AppModel;

namespace DemoScenes {

inline constexpr const char* seniorEngineer = "Iris Chen";

// The demo repository's folder in the data folder.
std::filesystem::path repositoryFolder(const std::filesystem::path& dataDir);
// Never fails; `done` runs on the model's thread when the last step ran or it stopped.
void seedGit(AppModel& model, std::function<void()> done = {});
// Only the repository and the project's folder: no task, so nobody is set to work. A
// repository already there is kept as it is; seedGit after it adds only the task.
void seedRepository(AppModel& model, std::function<void()> done = {});
// The same for the apps: the writes run on the runtime's pool.
void seedApps(AppModel& model, std::function<void()> done = {});
// Shows plan mode on in the employee's chat: their conversation (the latest active main
// session in the project shown, read on the pool) joins the model's plan-mode set; the agent is
// not asked. Nothing happens without such a conversation; `done` as above.
void showPlanMode(AppModel& model, std::string employeeId, std::function<void()> done = {});
// Registers the repository at `repoPath` and makes it the task's, prepares the task's
// worktree and writes NOTES.md into it. Each step's failure is ignored; `done` as above.
void giveTaskRepo(AppModel& model, std::string taskId, std::string company, std::string repoPath,
                  std::function<void()> done = {});
void openEngineerChat(AppModel& model);

} // namespace DemoScenes
} // namespace didid
