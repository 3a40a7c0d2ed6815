#pragma once

// The base of a workspace settings pane's view model: its office writes run one per key,
// and a row shows busy while a write of its own runs.

#include "ui/model/PageModel.h"

#include <QString>

#include <functional>
#include <set>

namespace didid {

class OfficeService;

class SettingsPaneModel : public PageModel {
    Q_OBJECT

public:
    using PageModel::PageModel;

    // A write of this pane runs.
    bool writing() const { return !busy_.empty(); }

protected:
    // Builds the pane's rows again; runs as a write starts and as it ends.
    virtual void rebuild() = 0;
    // Runs `work` unless a write under `key` runs already; `done` learns whether it worked.
    void write(const QString& key, std::function<void(OfficeService&)> work, std::function<void(bool)> done = {});
    bool busy(const QString& key) const { return busy_.count(key) > 0; }
    // Keys of a row's writes are "<row id>/<field>": one field's write never swallows
    // another field's commit.
    bool rowBusy(const QString& id) const;

private:
    std::set<QString> busy_;
};

} // namespace didid
