#pragma once

// The application's agent browsers: one QtWebEngine registry of per-employee browsers,
// handed to the MCP server as its browser hub and to the model as its browser port.
// Made and used on the main thread; needs prepareWebEngine() before the application
// object. The engine loads with the first browser.

#include "ui/model/Ports.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace didid {

class AppSettings;
class BrowserHub;
class QtBrowserHub;
class Runtime;

class AgentBrowsers final : public BrowserPort {
public:
    // Browser data lives in one folder per employee below `storageRoot`.
    AgentBrowsers(Runtime& runtime, std::filesystem::path storageRoot, AppSettings& settings);
    ~AgentBrowsers() override;

    std::shared_ptr<BrowserHub> hub() const;

    bool hasSession(const std::string& employeeId) const override;
    bool frontFloatingWindow(const std::string& employeeId) override;
    void setOnOpen(std::function<void(std::string employeeId, std::string employeeName)> handler) override;
    void retireSharedStore() override;
    void forget(const std::string& employeeId) override;
    void signOut(const std::string& employeeId, const std::vector<std::string>& sites) override;
    QObject* view(const std::string& employeeId) const override;
    void setOnChange(std::function<void()> handler) override;
    void openPage(const std::string& employeeId, const std::string& name, const std::string& url) override;

private:
    Runtime& runtime_;
    std::shared_ptr<std::function<void(std::string, std::string)>> onOpen_;
    std::shared_ptr<std::function<void()>> onChange_;
    std::shared_ptr<QtBrowserHub> hub_;
};

} // namespace didid
