#include "ui/app/SceneEnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QQmlIncubationController>

namespace didid {

int endScene(QQmlEngine& engine, const std::function<void()>& dropRoots, std::chrono::milliseconds budget) {
    // The controller is the window's: it goes with the window, so the incubations end first.
    int left = 0;
    if (auto* controller = engine.incubationController()) {
        const auto end = std::chrono::steady_clock::now() + budget;
        while (controller->incubatingObjectCount() > 0 && std::chrono::steady_clock::now() < end)
            controller->incubateFor(5);
        left = controller->incubatingObjectCount();
    }
    if (dropRoots) dropRoots();
    // Deferred deletes posted outside an event loop are delivered only when asked for by
    // type; deleting one may post another.
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return left;
}

} // namespace didid
