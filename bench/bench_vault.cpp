// The vault page's search with 500 logins: one keystroke builds the rows the list shows
// from the store's mirror. Usernames come from the mirror (opened once per saved version
// off the interface's thread), so a keystroke opens no secret; the benchmark counts the
// rows it found to keep the work from being dropped.

#include "ui/model/CompanySnapshot.h"
#include "ui/services/VaultCenter.h"
#include "ui/model/KeyedListModel.h"
#include "ui/vault/VaultPage.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

using namespace didid;

namespace {

VaultState fiveHundredLogins() {
    static const char* names[] = {"GitHub", "Linear", "Stripe", "Figma", "Notion", "Slack", "Vercel", "Sentry"};
    VaultState s;
    for (int i = 0; i < 500; ++i) {
        VaultItem item;
        item.id = "login-" + std::to_string(i);
        item.name = std::string(names[i % 8]) + " " + std::to_string(i);
        item.sites = {"app" + std::to_string(i) + ".example.com", "sso.example.org"};
        item.hasCode = i % 3 == 0;
        s.items.push_back(item);
        s.usernames[item.id] = "person" + std::to_string(i) + "@moonshot.dev";
        s.grants[item.id] = {"e" + std::to_string(i % 12), "e" + std::to_string((i + 5) % 12)};
        if (i % 4 == 0) {
            VaultUse use;
            use.itemId = item.id;
            use.employeeId = "e" + std::to_string(i % 12);
            use.site = item.sites.front();
            use.at = std::chrono::time_point_cast<Timestamp::duration>(std::chrono::system_clock::now()) - std::chrono::hours(i);
            s.uses[item.id].push_back(use);
        }
    }
    return s;
}

CompanySnapshot twelvePeople() {
    CompanySnapshot snap;
    for (int i = 0; i < 12; ++i) {
        Employee e;
        e.id = "e" + std::to_string(i);
        e.name = "Person " + std::to_string(i);
        snap.employees.push_back(e);
    }
    return snap;
}

// Each iteration is one keystroke of "person4", cycling through its prefixes: the rows
// built when the vault arrived are filtered and the list shows the difference.
void BM_VaultSearchKeystroke(benchmark::State& state) {
    auto cache = vaultRowsCache(fiveHundredLogins(), twelvePeople(), std::chrono::system_clock::now(), "en_US");
    KeyedListModel<VaultRowItem> list([](const VaultRowItem& r) { return r.id; },
                                      {{"name", [](const VaultRowItem& r) { return QVariant(r.name); }},
                                       {"detail", [](const VaultRowItem& r) { return QVariant(r.detail); }},
                                       {"people", [](const VaultRowItem& r) { return QVariant(r.people); }},
                                       {"last", [](const VaultRowItem& r) { return QVariant(r.last); }}});
    list.setItems(vaultRowsMatching(cache, QString()));
    const QString typed = QStringLiteral("person4");
    size_t found = 0;
    qsizetype at = 0;
    for (auto _ : state) {
        at = at % (typed.size() + 1);
        list.setItems(vaultRowsMatching(cache, typed.left(at)));
        found += static_cast<size_t>(list.count());
        ++at;
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VaultSearchKeystroke)->Unit(benchmark::kMicrosecond);

// What the page does when the vault or the workspace changes: every row built once.
void BM_VaultRowsBuilt(benchmark::State& state) {
    auto vault = fiveHundredLogins();
    auto snap = twelvePeople();
    auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        auto cache = vaultRowsCache(vault, snap, now, "en_US");
        benchmark::DoNotOptimize(cache);
    }
}
BENCHMARK(BM_VaultRowsBuilt)->Unit(benchmark::kMicrosecond);

} // namespace
