#pragma once

// The one Qt application of the benchmarks' program (a process holds one), made on first use.
// Offscreen, unless DIDID_BENCH_QPA names another platform (xcb: a real window on the X
// display, for the benchmarks that click and type through it), whose windows are drawn by
// the renderer the application would choose there.

#include "ui/design/RendererChoice.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace didid::bench {

inline QCoreApplication& guiApp() {
    static int argc = 1;
    static char name[] = "didid_bench";
    static char* argv[] = {name, nullptr};
    static auto* a = [] {
        const QByteArray platform = qgetenv("DIDID_BENCH_QPA");
        qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
        auto* app = new QGuiApplication(argc, argv);
        renderer_choice::apply();
        return app;
    }();
    return *a;
}

} // namespace didid::bench
