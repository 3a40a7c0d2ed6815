#pragma once

// The command palette's state for its view: the text, the selected row, the rows as a
// list model, the memory hits and the docs count, running and moving. It follows the app
// model's `showCommandBar` and `commandSeed`: showing the palette (or a new seed while it
// shows) sets the text to the seed; hiding it discards the text, selection and hits. The
// rows are a keyed list (by row id), so the list keeps its scroll position while the
// office changes underneath; they are built only while the palette shows (a change while
// it is closed waits for the next showing), and a change of the inbox alone touches the
// rows of the items that changed. A task it creates goes through its page actions, so a
// failure is told. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include "ui/palette/CommandItems.h"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace didid {

class AppModel;

class CommandBarModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString query READ qQuery WRITE qSetQuery NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString queryIcon READ qQueryIcon NOTIFY queryChanged)
    // {rowId, symbol, title, subtitle, hasAvatar, avatarName, avatar, avatarStatus}.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit CommandBarModel(QObject* parent = nullptr);
    CommandBarModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~CommandBarModel() override;

    const std::string& query() const { return query_; }
    void setQuery(std::string text);
    int selection() const { return selection_; }
    int count() const { return rowsModel_->count(); }
    // The rows as shown.
    const std::vector<CommandItem>& shownRows() const { return rowsModel_->items(); }
    // The rows for the current text, built afresh.
    std::vector<CommandItem> items() const;
    const std::vector<MemoryEntry>& memoryHits() const { return memoryHits_; }
    int docsFiles() const { return docsFiles_; }
    // How many memory searches and docs counts are still under way.
    int pendingReads() const { return pendingReads_; }
    // How many times the rows were built afresh (a status change updates rows alone).
    int refreshes() const { return refreshes_; }

    // Runs the selected row (the alternative action with `alt`), closing the palette first.
    Q_INVOKABLE void run(bool alt);
    Q_INVOKABLE void move(int delta);
    // A click on a row: selects it and runs it.
    Q_INVOKABLE void click(int index);
    // Escape or a click on the backdrop.
    Q_INVOKABLE void close();
    // Refreshes the memory hits for a text (the text as typed).
    void searchMemory(const std::string& text);
    // Carries out a row's action: on the app model, or (a new task) on the office.
    void perform(const CommandAction& action);

Q_SIGNALS:
    void queryChanged();
    void selectionChanged();
    void rowsChanged();
    void memoryHitsChanged();

private:
    // Follows the model (when there is one) and lists the rows.
    void start() override;
    void connectModel();
    void shownChanged();
    void applySeed();
    void reset();
    void refresh();
    // Only these employees' live status changed.
    void statusChanged(const std::vector<std::string>& ids);
    // Only these open inbox items changed (added, changed or gone).
    void inboxChanged(const std::vector<std::string>& ids);
    // Whether the rows are built: the palette shows (or has no app model to follow).
    bool building() const;
    void setSelection(int value);
    void countDocs();
    std::string nameOf(const std::string& employeeId) const;
    void lookUpName(const std::string& employeeId) const;
    // Without the inbox when `withInbox` is false.
    CommandSource source(bool withInbox = true) const;

    QString qQuery() const { return QString::fromStdString(query_); }
    void qSetQuery(const QString& v) { setQuery(v.toStdString()); }
    QString qQueryIcon() const { return QString::fromStdString(CommandRows::queryIcon(query_)); }
    KeyedListBase* rowsModel() const { return rowsModel_; }
    void createTask(const std::string& title);

    KeyedListModel<CommandItem>* rowsModel_;
    std::string query_;
    int selection_ = 0;
    std::vector<MemoryEntry> memoryHits_;
    uint64_t memoryGeneration_ = 0;
    int docsFiles_ = 0;
    uint64_t docsGeneration_ = 0;
    mutable int pendingReads_ = 0;
    int refreshes_ = 0;
    // Something the rows show changed while the palette was closed.
    bool stale_ = false;
    // Names of assignees that left the snapshot, read from the database once.
    mutable std::map<std::string, std::string> formerNames_;
    mutable std::set<std::string> lookingUp_;
};

// Carries out a row's action on the app model; a new task is the palette's (perform()).
void performCommand(AppModel& model, const CommandAction& action);

} // namespace didid
