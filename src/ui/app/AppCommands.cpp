/*
 * Builds one table of menu commands and offers it to QML as plain maps. QML reads the items in
 * table order and hands back an index, which trigger() looks up in the same table; the two agree
 * because the table is static and const, so its order stays fixed. Actions receive the model when
 * they run, so the table itself holds none.
 */
#include "ui/app/AppCommands.h"

#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"

namespace didid {

namespace {
AppCommand go(const char* title, Route::Kind kind) {
    return {AppCommand::Group::go, title, {}, [kind](AppModel& m) { m.navigation().navigate(Route::page(kind)); }};
}
} // namespace

const std::vector<AppCommand>& AppCommand::all() {
    using G = Group;
    // An entry with an empty title is a separator. Its action is empty too, and calling an empty
    // std::function throws, so trigger() has to turn such an index away.
    static const std::vector<AppCommand> list = {
        {G::file, "New Workspace\u2026", "Ctrl+Shift+N", [](AppModel& m) { m.companyFlow().beginNew(); }},
        {G::file, "New Project\u2026", "Ctrl+Shift+P", [](AppModel& m) { m.projectFlow().beginNew(); }},
        {G::file, "All Workspaces", "Ctrl+Shift+W", [](AppModel& m) { m.showWorkspacePicker(); }},
        {G::file, "Hire Someone\u2026", {}, [](AppModel& m) { m.hireFlow().begin(); }},
        {G::file, "Command Bar", {}, [](AppModel& m) { m.setShowCommandBar(true); }},
        {G::file, {}, {}, {}},
        {G::file, "Quit", "Ctrl+Q", [](AppModel& m) { m.requestQuit(); }},
        go("Inbox", Route::Kind::inbox),
        go("Floor", Route::Kind::floor),
        go("Org Chart", Route::Kind::org),
        go("Board", Route::Kind::board),
        go("Memory", Route::Kind::memory),
        go("Routines", Route::Kind::routines),
        go("Docs", Route::Kind::docs),
        {G::go, {}, {}, {}},
        {G::go, "Toggle Sidebar", {}, [](AppModel& m) { m.setSidebarVisible(!m.sidebarVisible()); }},
    };
    return list;
}

AppCommands::AppCommands(AppModel* model, QObject* parent) : QObject(parent), model_(model) {}

AppCommands* AppCommands::create(QQmlEngine* engine, QJSEngine*) { return new AppCommands(page_context::of(engine)); }

QVariantList AppCommands::items() const {
    QVariantList out;
    for (const auto& c : AppCommand::all()) {
        QVariantMap item;
        item[QStringLiteral("group")] = c.group == AppCommand::Group::file ? QStringLiteral("file") : QStringLiteral("go");
        item[QStringLiteral("title")] = QString::fromStdString(c.title);
        item[QStringLiteral("shortcut")] = QString::fromStdString(c.shortcut);
        item[QStringLiteral("separator")] = c.separator();
        out.push_back(item);
    }
    return out;
}

void AppCommands::trigger(int index) {
    const auto& list = AppCommand::all();
    auto* model = model_.data();
    // The range tests stand before the separator test, which indexes the list. The model is null
    // once the application has gone, and then nothing runs.
    if (!model || index < 0 || index >= static_cast<int>(list.size()) || list[index].separator()) return;
    list[index].run(*model);
}

} // namespace didid
