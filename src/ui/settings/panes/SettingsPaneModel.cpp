/*
 * Runs a pane's office writes, one at a time per key, rebuilding the rows around them.
 */
#include "ui/settings/panes/SettingsPaneModel.h"

namespace didid {

void SettingsPaneModel::write(const QString& key, std::function<void(OfficeService&)> work,
                              std::function<void(bool)> done) {
    if (busy(key)) return;
    busy_.insert(key);
    rebuild();
    actOnService(std::move(work), {}, [this, key, done = std::move(done)](bool ok) {
        busy_.erase(key);
        rebuild();
        if (done) done(ok);
    });
}

bool SettingsPaneModel::rowBusy(const QString& id) const {
    const QString prefix = id + QLatin1Char('/');
    // The set is sorted, so one lookup suffices; the slash keeps "r1" from matching "r10/script".
    auto it = busy_.lower_bound(prefix);
    return it != busy_.end() && it->startsWith(prefix);
}

} // namespace didid
