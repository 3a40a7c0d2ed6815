#pragma once

// The application's main window over an app model, for the window benchmarks: the model
// started, Main.qml loaded and shown at 1320x840 in the given workspace, and a way to find
// a visible item by object name. Main thread.

#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <string>

namespace didid::bench {

// Runs the event loop for `ms`.
inline void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits a different part of a frame before the `n`th key press: a person's keys fall
// anywhere between two frames, while a key sent right after a frame always waits a whole
// frame interval for the next one.
inline void keyPhase(int n) { spinFor((n * 7) % 17); }

class MainWindowOver {
public:
    // With `shownItem`, `shownMs()` is the time from loading the window to its first frame
    // that holds that visible item.
    MainWindowOver(AppModel& model, const std::string& companyId, const QString& shownItem = {}) {
        page_context::install(qml_, &model);
        if (!model.ready()) {
            bool started = false;
            model.start([&] { started = true; });
            QElapsedTimer t;
            t.start();
            while (!started && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QElapsedTimer loading;
        loading.start();
        qml_.addImportPath(QStringLiteral("qrc:/"));
        qml_.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
        window_ = qml_.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(qml_.rootObjects().first());
        if (!window_) return;
        QMetaObject::Connection shown;
        if (!shownItem.isEmpty())
            shown = QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [this, shownItem, &loading] {
                if (shownMs_ < 0 && find(shownItem)) shownMs_ = double(loading.nsecsElapsed()) / 1e6;
            });
        window_->resize(1320, 840);
        window_->show();
        model.enterWorkspace(companyId);
        // The model keeps the last route: a repetition starts where the first one did, so
        // its own navigation is a change that paints.
        model.navigation().navigate(Route::page(Route::Kind::floor));
        spinFor(800);
        while (!shownItem.isEmpty() && shownMs_ < 0 && loading.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QObject::disconnect(shown);
    }
    ~MainWindowOver() {
        qml_.clearComponentCache();
        delete window_;
    }
    MainWindowOver(const MainWindowOver&) = delete;
    MainWindowOver& operator=(const MainWindowOver&) = delete;

    QQuickWindow* window() const { return window_; }
    double shownMs() const { return shownMs_; }
    // From `go` (a route change) to the first frame that shows the visible item `listName`
    // with rows, in milliseconds; -1 when none comes within 20 s.
    double paintAfter(const std::function<void()>& go, const QString& listName) {
        QElapsedTimer clock;
        double paintMs = -1;
        auto painted = QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [&] {
            if (paintMs >= 0) return;
            auto* list = find(listName);
            if (list && list->property("count").toInt() > 0) paintMs = double(clock.nsecsElapsed()) / 1e6;
        });
        clock.start();
        go();
        while (paintMs < 0 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(painted);
        return paintMs;
    }
    QQuickItem* find(const QString& name) const { return window_ ? find(window_->contentItem(), name) : nullptr; }

private:
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = find(child, name)) return found;
        return nullptr;
    }

    QQmlApplicationEngine qml_;
    QQuickWindow* window_ = nullptr;
    double shownMs_ = -1;
};

} // namespace didid::bench
