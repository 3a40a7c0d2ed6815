#include "ui/bridge/GuiThreadCheck.h"

#include "core/runtime/ThreadRole.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

namespace didid {

namespace {

// Compared by id: asking Qt for the current thread would adopt every pool thread that asks.
std::atomic<std::thread::id> qtGuiThreadId{};

bool onQtGuiThread() { return std::this_thread::get_id() == qtGuiThreadId.load(std::memory_order_relaxed); }

} // namespace

void installGuiThreadCheck() {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    qtGuiThreadId.store(std::this_thread::get_id());
    setGuiThreadProbe(&onQtGuiThread);
}

} // namespace didid
