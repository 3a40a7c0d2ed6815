// The apps catalogue of 600 apps in pages of 60 from a loopback stand-in of the
// tool-integration service: each page from the request to the keyed list, then a grid of
// the whole catalogue scrolled frame by frame while the logos load (each step to the frame
// after it), and how often each logo's address was fetched (goal: once). Logos are read,
// downloaded and decoded by the logo store off the main thread.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "agent/process/ExecutableLocator.h"
#include "app/wiring/Bootstrap.h"
#include "core/vault/Keychain.h"
#include "support/LoopbackService.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/views/AppLogoStore.h"
#include "ui/services/AppsCenter.h"
#include "ui/services/PageServices.h"
#include "ui/model/AppSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using namespace didid;

namespace {

using didid::test::LoopbackService;

constexpr int kAppsPageSize = AppsCenter::kPageSize;
// A full run of 600 makes ten pages of 60, a smoke run of 120 makes two.
int appsBenchCount() { return bench::smokeRun() ? 120 : 600; }

// Turns the calling thread's event loop until the condition holds, and returns false once more
// than `ms` has passed. The condition is tested first, so one that already holds returns without
// handling an event.
bool appsSpinUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Hues step by 37 degrees, so the eight logos made below run from 0 to 259 and each has its own
// colour.
std::string appsLogoPng(int i) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(24, 24, 80, 80);
    // Painting is finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The stand-in: toolkit pages with a cursor, a logo per app, and a count of fetches by path.
struct AppsStandIn {
    AppsStandIn() {
        for (int i = 0; i < 8; ++i) pngs.push_back(appsLogoPng(i));
        // Set in the constructor body because the handler reads pngs, mutex and fetches, which
        // have to exist before a request is answered.
        service.setHandler([this](const LoopbackService::Request& r) { return answer(r); });
    }
    LoopbackService::Response answer(const LoopbackService::Request& r) {
        if (r.path.rfind("/logo/", 0) == 0) {
            std::lock_guard lock(mutex);
            ++fetches[r.path];
            // The path's hash picks the picture, so an address gets the same one at each fetch
            // while all the addresses share eight images.
            return {200, pngs[std::hash<std::string>{}(r.path) % pngs.size()], "image/png"};
        }
        if (r.path == "/api/v3.1/toolkits") {
            int page = 0;
            // "cursor=c" is eight characters long, so the number is read just after it:
            // "cursor=c3" gives page 3. Without a cursor it stays page 0.
            if (auto at = r.query.find("cursor=c"); at != std::string::npos) page = std::atoi(r.query.c_str() + at + 8);
            nlohmann::json items = nlohmann::json::array();
            // A limit of one is matched with its end, either "&" or the end of the query, so that
            // "limit=10" is not taken for it. Any other limit gets a full page.
            int limit = r.query.find("limit=1&") != std::string::npos || r.query.ends_with("limit=1") ? 1 : kAppsPageSize;
            for (int i = page * kAppsPageSize; i < std::min(appsBenchCount(), page * kAppsPageSize + limit); ++i) {
                auto slug = "app-" + std::to_string(i);
                items.push_back({{"slug", slug},
                                 {"name", "App " + std::to_string(i)},
                                 {"meta", {{"description", "Does useful things, number " + std::to_string(i) + "."},
                                           {"logo", url + "/logo/" + slug}}},
                                 {"composio_managed_auth_schemes", {"OAUTH2"}}});
            }
            nlohmann::json out{{"items", items}};
            // Of 600 apps, page 8 names "c9" as 540 is below 600, and page 9 names no cursor,
            // which ends the list.
            if ((page + 1) * kAppsPageSize < appsBenchCount()) out["next_cursor"] = "c" + std::to_string(page + 1);
            return {200, out.dump()};
        }
        if (r.path == "/api/v3.1/toolkits/categories") return {200, R"({"items":[]})"};
        return {200, R"({"items":[]})"};
    }

    // Declared before url, whose initializer asks it for its address.
    LoopbackService service{nullptr};
    std::string url = service.url();
    std::vector<std::string> pngs;
    // Guards fetches, which the handler writes and the benchmark reads at the end.
    std::mutex mutex;
    std::map<std::string, int> fetches;
};

// Saves a key, loads the catalogue page by page, then scrolls it in a window and reads the fetch
// counts. Only the scrolling is inside the measured loop; page times are taken by hand and
// reported as counters.
void BM_AppsCatalogueScroll(benchmark::State& state) {
    bench::guiApp();
    AppsStandIn standIn;
    bench::ScratchDir dir;
    AppLogoStore logos(QString::fromStdString((dir.path() / "logos").string()));
    AppLogoStore::setShared(&logos);
    AppSettings settings(QString::fromStdString((dir.path() / "settings.ini").string()));
    StartEnvironment env;
    env.dataDir = (dir.path() / "data").string();
    env.skipOnboarding = "1";
    BootstrapOptions options;
    options.locate = [](const std::map<std::string, std::string>&) { return ToolPaths("/usr/bin:/bin"); };
    options.mcpServer = false;
    ComposioEndpoints endpoints;
    endpoints.base = standIn.url + "/api/v3.1";
    endpoints.connectURL = standIn.url + "/mcp";
    endpoints.logoBase = standIn.url + "/logo/";
    options.composioEndpoints = endpoints;
    options.secrets = std::make_shared<MemorySecretStore>();
    auto model = bootstrap(settings, env, options);
    auto& apps = model->pages().apps();
    apps.save("ak_bench");
    appsSpinUntil([&] { return apps.keyState() == AppsCenter::KeyState::ok; });

    double pageMs = 0, longestPageMs = 0;
    int pages = 0;
    QElapsedTimer clock;
    // The first pass asks for a fresh list and later ones for more, until no further page is
    // announced.
    while (apps.catalog().empty() || apps.hasMore()) {
        bool more = !apps.catalog().empty();
        size_t before = apps.catalog().size();
        clock.start();
        apps.loadPage({}, {}, more);
        // A page counts once loading has ended and the list has grown. One that adds nothing
        // within 30 s ends the loop and stays out of the average.
        if (!appsSpinUntil([&] { return !apps.loadingCatalog() && apps.catalog().size() > before; })) break;
        double ms = double(clock.nsecsElapsed()) / 1e6;
        pageMs += ms;
        longestPageMs = std::max(longestPageMs, ms);
        ++pages;
    }

    QQmlEngine engine;
    page_context::install(engine, model.get());
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 1000; height: 720; visible: true\n"
                      "  GridView { objectName: 'grid'; anchors.fill: parent; cellWidth: 240; cellHeight: 76\n"
                      "    model: AppModel.apps.catalog\n"
                      "    delegate: Row { id: cell; required property string name; required property string logo\n"
                      "      required property string summary; spacing: 10; padding: 12\n"
                      "      AppLogo { url: cell.logo; name: cell.name; size: 40 }\n"
                      "      Column { width: 160\n"
                      "        Text { text: cell.name; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight }\n"
                      "        Text { text: cell.summary; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; opacity: 0.6 }\n"
                      "      }\n    }\n  }\n}\n",
                      QUrl(QStringLiteral("qrc:/AppsBench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickItem* grid = nullptr;
    for (auto* child : window->contentItem()->childItems())
        if (child->objectName() == QLatin1String("grid")) grid = child;
    int swapped = 0;
    // The window as context brings the count to the main thread even when frames are swapped on a
    // render thread, so a plain int is enough. It rises only while events are processed.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++swapped; });
    appsSpinUntil([&] { return swapped > 0; });

    double frameMs = 0, longestFrameMs = 0;
    int frames = 0;
    for (auto _ : state) {
        grid->setProperty("contentY", 0);
        appsSpinUntil([&] { return swapped > 0; }, 200);
        double end = grid->property("contentHeight").toDouble() - grid->height();
        // Half a row per step. In a window 1000 by 720, four columns make 150 rows of 76, or
        // 11400; less the height that leaves 10680, so 282 steps.
        for (double y = 0; y <= end; y += 38) {
            int seen = swapped;
            clock.start();
            grid->setProperty("contentY", y);
            // Asks for a frame even when contentY did not change, as at the first step, where y is
            // 0 again. Otherwise that step could wait out its full second.
            window->requestUpdate();
            appsSpinUntil([&] { return swapped > seen; }, 1000);
            double ms = double(clock.nsecsElapsed()) / 1e6;
            frameMs += ms;
            longestFrameMs = std::max(longestFrameMs, ms);
            ++frames;
        }
    }
    logos.waitIdle();
    // The condition never holds, so this just handles events for 200 ms, letting late requests
    // arrive before the counts are read.
    appsSpinUntil([&] { return false; }, 200);
    int most = 0;
    size_t fetched = 0;
    {
        std::lock_guard lock(standIn.mutex);
        // Counts distinct addresses, not requests: two addresses fetched once and three times give
        // 2 here and a maximum of 3.
        fetched = standIn.fetches.size();
        for (auto& [path, n] : standIn.fetches) most = std::max(most, n);
    }
    state.counters["apps"] = double(apps.catalog().size());
    state.counters["page_ms"] = pages ? pageMs / pages : 0;
    state.counters["page_longest_ms"] = longestPageMs;
    state.counters["frame_ms"] = frames ? frameMs / frames : 0;
    state.counters["frame_longest_ms"] = longestFrameMs;
    state.counters["logos_fetched"] = double(fetched);
    state.counters["fetches_per_address_max"] = most;

    // The window and its delegates go before the shared logo store is withdrawn.
    root.reset();
    AppLogoStore::setShared(nullptr);
}
// One pass only, since a second would scroll over logos the first had already loaded.
BENCHMARK(BM_AppsCatalogueScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
