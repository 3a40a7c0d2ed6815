#pragma once

// The General pane: the workspace folder for the next start (a user default; the folder in
// use stays until then) and the command-line tools found, with the CEO's own choice of
// executable for each, stored through the engine and searched for again at once.
// Main thread only.

#ifndef Q_MOC_RUN
#include "agent/process/ExecutableLocator.h"
#endif
#include "ui/model/KeyedListModel.h"
#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

using ToolChoices = std::map<std::string, std::string>;

// Each choice trimmed of spaces and tabs, an empty one dropped, a leading "~" made the
// home folder.
ToolChoices cleanToolChoices(const ToolChoices& choices, const std::string& home);
// Whether the folder chosen for the next start differs from the one in use (both with "."
// and ".." resolved); never for no choice.
bool workspaceMovePending(const QString& chosen, const QString& inUse);

struct ToolRowItem {
    QString key;
    QString label;
    QString path;          // empty: not found
    QString missing;       // the line shown without a path
    bool required = false;
    QString detail;        // "Custom path." and the tool's own line, or empty
    bool custom = false;
    bool operator==(const ToolRowItem&) const = default;
};

// The three rows from the tools found (none before the first search), the choices and the
// GitHub sign-in (none: not known yet).
std::vector<ToolRowItem> toolRows(const std::optional<ToolPaths>& tools, const ToolChoices& choices,
                                  std::optional<bool> ghSignedIn);

class GeneralSettingsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString workspaceFolder READ workspaceFolder CONSTANT)
    Q_PROPERTY(bool restartPending READ restartPending NOTIFY rootChanged)
    Q_PROPERTY(QString pendingText READ pendingText NOTIFY rootChanged)
    // Why the folder just chosen cannot take the workspaces, what decides the folder when it
    // is not the choice (DIDID_DATA_DIR), or why the last move was not made; empty otherwise.
    Q_PROPERTY(QString rootNote READ rootNote NOTIFY rootChanged)
    // {toolKey, toolLabel, toolPath, toolMissing, toolRequired, toolDetail, toolCustom}, by key.
    Q_PROPERTY(KeyedListBase* tools READ toolsModel CONSTANT)
    Q_PROPERTY(bool detecting READ detecting NOTIFY detectingChanged)

public:
    explicit GeneralSettingsModel(QObject* parent = nullptr);
    GeneralSettingsModel(AppModel* model, QObject* parent = nullptr);

    QString workspaceFolder() const;
    QString chosenRoot() const;
    bool restartPending() const;
    QString pendingText() const;
    QString rootNote() const;
    KeyedListBase* toolsModel() const { return tools_; }
    const std::vector<ToolRowItem>& rows() const { return tools_->items(); }
    bool detecting() const { return detecting_ > 0; }
    const ToolChoices& choices() const { return choices_; }

    Q_INVOKABLE void revealFolder();
    Q_INVOKABLE void changeFolder();
    Q_INVOKABLE void undoFolder();
    // The folder chosen for the next start: refused in words when the move would be (the
    // home folder, one holding the data folder, one inside a workspace, or one that holds a
    // folder of a workspace's name), else kept; an empty one keeps the folder in use.
    void choose(const QString& path);
    Q_INVOKABLE void chooseTool(const QString& key);
    Q_INVOKABLE void resetTool(const QString& key);
    Q_INVOKABLE void detect();

Q_SIGNALS:
    void rootChanged();
    void detectingChanged();
    void choicesLoaded();

private:
    // What a constructor given a model does with it.
    void start() override;
    void setChosenRoot(const QString& path);
    bool variableDecides() const;
    // The folder the next start without DIDID_DATA_DIR would begin from.
    QString standingRoot() const;
    void save();
    void rebuild();
    void askSignIn();

    ToolChoices choices_;
    ToolChoices saved_;
    std::optional<bool> ghSignedIn_;
    int detecting_ = 0;
    int signInAsk_ = 0;
    int chooseAsk_ = 0;
    QString refusal_;
    KeyedListModel<ToolRowItem>* tools_;
};

} // namespace didid
