#pragma once

// What the interface benchmarks share: an office started on a scratch folder with one
// workspace (no agent tool: nothing runs), and the time a page's own slot takes when a
// stored change arrives as a new snapshot. Main thread.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "app/wiring/Bootstrap.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace didid::bench {

class BenchWorkspace {
public:
    explicit BenchWorkspace(const std::string& name) {
        guiApp();
        settings = std::make_unique<AppSettings>(QString::fromStdString((dir.path() / "settings.ini").string()));
        StartEnvironment env;
        env.dataDir = (dir.path() / "data").string();
        env.skipOnboarding = "1";
        BootstrapOptions options;
        options.locate = [](const std::map<std::string, std::string>&) { return ToolPaths("/usr/bin:/bin"); };
        model = bootstrap(*settings, env, options);
        company = service().createCompany(name, "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                          "divozo-opus-5-5", "Main", std::nullopt);
    }

    OfficeService& service() { return *model->engine()->service(); }
    // An engineer reporting to the chief; their id.
    std::string hire(const std::string& name) {
        HireSpec spec;
        spec.companyId = company.id;
        spec.name = name;
        spec.title = "Engineer";
        spec.reportsToId = company.chiefOfStaffId;
        spec.model = "divozo-sonnet-5-5";
        return service().hire(spec, Caller::human(), false).id;
    }
    // Opens the workspace and runs the loop until `ready` (at most 30 s).
    void enter(const std::function<bool()>& ready) {
        model->enterWorkspace(company.id);
        QElapsedTimer waited;
        waited.start();
        while (!ready() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    ScratchDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> model;
    Company company;
};

// Times a page's own slot on the app model's snapshot signal (the one onSnap listens to):
// slots of one signal run in the order they were connected, so make this before the page
// and call `bracket()` after.
class SnapshotTiming {
public:
    explicit SnapshotTiming(AppModel& model) : model_(model) {
        QObject::connect(&model_, &AppModel::snapPartsChanged, &brackets_, [this] { inPage_.start(); });
    }
    void bracket() {
        QObject::connect(&model_, &AppModel::snapPartsChanged, &brackets_, [this] {
            double ms = double(inPage_.nsecsElapsed()) / 1e6;
            totalMs_ += ms;
            longestMs_ = std::max(longestMs_, ms);
            ++delivered_;
        });
    }
    // Runs `write` and the loop until its snapshot has reached the page (at most 10 s).
    bool writeAndWait(const std::function<void()>& write) {
        uint64_t before = delivered_;
        write();
        QElapsedTimer waited;
        waited.start();
        while (delivered_ == before && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return delivered_ != before;
    }
    double meanMs() const { return delivered_ ? totalMs_ / double(delivered_) : 0; }
    double longestMs() const { return longestMs_; }

private:
    AppModel& model_;
    QObject brackets_;
    QElapsedTimer inPage_;
    uint64_t delivered_ = 0;
    double totalMs_ = 0, longestMs_ = 0;
};

} // namespace didid::bench
