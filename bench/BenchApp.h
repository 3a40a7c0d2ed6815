#pragma once

// The one Qt application of the benchmarks' program (a process holds one), made on first use.

#include <QCoreApplication>
#include <QGuiApplication>

namespace didid::bench {

inline QCoreApplication& guiApp() {
    static int argc = 1;
    static char name[] = "didid_bench";
    static char* argv[] = {name, nullptr};
    static auto* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *a;
}

} // namespace didid::bench
