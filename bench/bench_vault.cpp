// The vault page's search with 500 logins: one keystroke builds the rows the list shows
// from the store's mirror. Usernames come from the mirror (opened once per saved version
// off the interface's thread), so a keystroke opens no secret; the benchmark counts the
// rows it found to keep the work from being dropped.

#include "ui/model/CompanySnapshot.h"
#include "ui/vault/VaultCenter.h"
#include "ui/vault/VaultPage.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

namespace {

using namespace didid;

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
            use.at = std::chrono::system_clock::now() - std::chrono::hours(i);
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

// Each iteration is one keystroke of "person4", cycling through its prefixes.
void BM_VaultSearchKeystroke(benchmark::State& state) {
    auto vault = fiveHundredLogins();
    auto snap = twelvePeople();
    const QString typed = QStringLiteral("person4");
    auto now = std::chrono::system_clock::now();
    size_t found = 0;
    qsizetype at = 0;
    for (auto _ : state) {
        at = at % typed.size() + 1;
        auto rows = vaultRows(vault, snap, typed.left(at), now, "en_US");
        found += rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VaultSearchKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
