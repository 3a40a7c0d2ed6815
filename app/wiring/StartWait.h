#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <future>

namespace didid {

// The window's QML loads on the QML engine's loader thread while the office is made, and that
// thread hands each module's engine hook to the GUI thread and stops until it has run (Qt posts
// the hand-over as a QEvent::User to an object of its own on this thread). A start-up wait of
// the GUI thread serves those hand-overs as it goes, so the loader is not held behind the
// office's start: only those events, nothing else the event loop would deliver.
template <class T> T awaitServingQmlLoader(std::future<T> result) {
    while (result.wait_for(std::chrono::microseconds(250)) == std::future_status::timeout)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
    return result.get();
}

// Start-up work that blocks (the database, files) and that the GUI thread waits for runs on a
// thread of its own, at the GUI thread's priority: on the blocking pool, which runs below it,
// a busy core starved the work while the window's thread stood waiting for it. The GUI thread
// itself never takes a database connection.
template <class F> auto onStartThread(F work) {
    return awaitServingQmlLoader(std::async(std::launch::async, std::move(work)));
}

} // namespace didid
