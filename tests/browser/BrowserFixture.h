#pragma once

// A real-time runtime, the agent browsers on QtWebEngine with their data in a fresh
// folder, and a loopback server for the pages. The test's thread is the Qt main thread:
// while an operation runs, the test keeps Qt's events going.

#include "browser/BrowserView.h"
#include "browser/PageServer.h"
#include "browser/QtBrowserHub.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

namespace didid::test {

// Keeps Qt's events going until `future` is ready (at most a minute); `each` runs
// between rounds.
template <class T> T pumpUntil(std::future<T>& future, const std::function<void()>& each = {}) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        if (each) each();
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting";
            std::abort();
        }
    }
    return future.get();
}

// Lets Qt's events run for a moment (deferred deletions, signals).
inline void settle(int ms = 50) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class BrowserFixture : public ::testing::Test {
protected:
    BrowserFixture() {
        QtBrowserHub::Options o;
        o.storageRoot = dir / "browsers";
        o.scriptTimeout = std::chrono::seconds(10);
        hub = std::make_shared<QtBrowserHub>(*rt, o);
    }
    ~BrowserFixture() override {
        hub.reset();
        settle();
    }

    template <class T> T run(asio::awaitable<T> work) {
        auto f = asio::co_spawn(rt->makeStrand(), std::move(work), asio::use_future);
        return pumpUntil(f);
    }
    // The error message of an operation that must fail.
    template <class T> std::string failure(asio::awaitable<T> work) {
        try {
            run(std::move(work));
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    std::string navigate(const std::string& employee, const std::string& path) {
        return run(hub->navigate(employee, "Ivy", server.url(path)));
    }

    TestRuntime rt{TestRuntime::Options{true, 2, 2}};
    TempDir dir;
    PageServer server;
    std::shared_ptr<QtBrowserHub> hub;
};

// The lines of a snapshot after its header and blank line.
inline std::vector<std::string> bodyLines(const std::string& snapshot) {
    std::vector<std::string> out;
    auto start = snapshot.find("\n\n");
    if (start == std::string::npos) return out;
    start += 2;
    while (start <= snapshot.size()) {
        auto end = snapshot.find('\n', start);
        if (end == std::string::npos) end = snapshot.size();
        out.push_back(snapshot.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace didid::test
