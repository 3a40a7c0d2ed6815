// The browser tests run on the Qt main thread, headless: the offscreen platform, no
// sandbox, no GPU. The engine is prepared and loaded the way the application does it:
// the program does not link it, the first browser loads it.

#include "browser/BrowserTestMain.h"
#include "browser/WebEngine.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace didid::test {
bool webEngineLoadedAtStart = true;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    didid::prepareWebEngine();
    QGuiApplication app(argc, argv);
    didid::test::webEngineLoadedAtStart = didid::webEngineLoaded();
    return RUN_ALL_TESTS();
}
