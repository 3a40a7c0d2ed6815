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

} // namespace didid
