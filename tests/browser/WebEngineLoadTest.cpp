/*
 * Checks that the web engine is loaded by the first browser and not at program start, and that
 * forgetting an employee deletes stored data even when no browser was opened.
 */
#include "browser/BrowserAddress.h"
#include "browser/BrowserFixture.h"
#include "browser/BrowserTestMain.h"
#include "browser/WebEngine.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

using namespace didid;
using namespace didid::test;

namespace {

class WebEngineLoadTest : public BrowserFixture {};

TEST_F(WebEngineLoadTest, TheEngineLoadsWithTheFirstBrowserNotAtStart) {
    // The recorded flag is used because webEngineLoaded() may already be true from an earlier test
    // in the same process.
    EXPECT_FALSE(webEngineLoadedAtStart);
    server.page("/p", "<html><head><title>Loaded</title></head><body><p>Hi</p></body></html>");
    auto text = navigate("ivy", "/p");
    EXPECT_TRUE(text.starts_with("Page: Loaded")) << text;
    EXPECT_TRUE(webEngineLoaded());
}

TEST_F(WebEngineLoadTest, ForgettingDeletesStoredDataWithoutABrowserOfThisRun) {
    // Data left by an earlier run; this hub has opened no browser.
    auto folder = dir / "browsers" / BrowserAddress::dataStoreID("bo");
    // A nested folder with a file in it, so the removal has to be recursive.
    std::filesystem::create_directories(folder / "storage");
    std::ofstream(folder / "storage" / "Cookies") << "x";
    run(hub->forget("bo"));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
