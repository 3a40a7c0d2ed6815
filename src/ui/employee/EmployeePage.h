#pragma once

// What the employee page shows around its tabs: who the employee is (from the open
// workspace's snapshot), which of the five tabs is open, which conversation the chat tab
// holds, the actions menu and the fire confirmation. It takes the app model's one-shot tab
// requests while its employee is found. Each signal goes out only when what it carries
// changed: another employee's change, or a status line the page does not show, costs a
// comparison. Main thread only.

#include "core/model/Employee.h"
#include "ui/app/AppBound.h"
#include "ui/employee/EmployeeMenu.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QFont>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

class AppModel;

class EmployeePageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeIdChanged)
    // Whether the employee is in the open workspace; the rest is empty when not.
    Q_PROPERTY(bool found READ found NOTIFY employeeChanged)
    Q_PROPERTY(QString name READ name NOTIFY employeeChanged)
    Q_PROPERTY(QString title READ title NOTIFY employeeChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QVariantMap avatar READ avatar NOTIFY employeeChanged)
    // "Chat", "Terminal", "Tasks", "Memory" or "Profile".
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QString tabSymbol READ tabSymbol NOTIFY tabChanged)
    // The side chat the chat tab shows, or empty for the office conversation.
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY conversationChanged)
    // Changes whenever the chat tab needs a fresh transcript: another employee, another
    // conversation or another project.
    Q_PROPERTY(QString transcriptKey READ transcriptKey NOTIFY conversationChanged)
    // The narrow page beside another in split view.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    // False while the page is kept made but hidden: it takes no request meant for a page
    // the CEO sees.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY employeeChanged)
    // The header's status word, whether it takes the status colour, and whether a stopped
    // employee offers Resume.
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged)
    Q_PROPERTY(bool statusColoured READ statusColoured NOTIFY statusChanged)
    Q_PROPERTY(bool offersResume READ offersResume NOTIFY statusChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen WRITE setMenuOpen NOTIFY menuOpenChanged)
    // The rows of the actions menu, roles kind ("section", "tab", "separator", "action"),
    // action, title, symbol, detail, selected, destructive, count (0 for none), tab. Kept
    // current whether or not the menu is shown; a row changes only when it differs.
    Q_PROPERTY(KeyedListBase* menuRows READ menuModel CONSTANT)
    // The fire confirmation is up; `firing` while the office works on it.
    Q_PROPERTY(bool confirmFire READ confirmFire NOTIFY confirmFireChanged)
    Q_PROPERTY(bool firing READ firing NOTIFY confirmFireChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit EmployeePageModel(QObject* parent = nullptr);
    explicit EmployeePageModel(AppModel* model, QObject* parent = nullptr);

    // The tab a name stands for, exactly as the tabs are named; none for anything else.
    static std::optional<QString> tabNamed(std::string_view name);
    // The transcript's identity: employee, conversation ("office" without one), project.
    static QString symbolOf(const QString& tab);
    static QString transcriptKeyOf(const std::string& employeeId, const std::optional<std::string>& session,
                                   const std::optional<std::string>& projectId);

    const std::string& employeeId() const { return employeeId_; }
    void setEmployeeId(std::string id);
    bool found() const { return found_; }
    QString name() const { return name_; }
    QString title() const { return title_; }
    QString status() const { return status_; }
    QVariantMap avatar() const { return avatar_; }
    QString tab() const { return tab_; }
    QString tabSymbol() const { return symbolOf(tab_); }
    QString sessionId() const { return sessionId_; }
    QString transcriptKey() const { return transcriptKey_; }
    bool compact() const { return compact_; }
    void setCompact(bool compact);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    QString firstName() const { return firstName_; }
    QString statusLabel() const;
    bool statusColoured() const;
    bool offersResume() const;
    bool menuOpen() const { return menuOpen_; }
    void setMenuOpen(bool open);
    KeyedListBase* menuModel() const { return menu_; }
    const std::vector<EmployeeMenuRow>& menuRows() const { return menu_->items(); }
    // The advance of the widest tab or action title in `font`, for the menu's width.
    Q_INVOKABLE qreal widestMenuTitle(const QFont& font) const;
    bool confirmFire() const { return confirmFire_; }
    bool firing() const { return firing_; }
    // The figure of the Tasks row: the employee's open tasks past the backlog, in the
    // current project or none.
    int openTaskCount() const;

    // Opens a tab by its name; other names change nothing.
    Q_INVOKABLE void showTab(const QString& name);
    Q_INVOKABLE void toggleMenu() { setMenuOpen(!menuOpen_); }
    Q_INVOKABLE void closeMenu() { setMenuOpen(false); }
    // A tab row: the menu closes, then the tab opens.
    Q_INVOKABLE void pick(const QString& tab);
    // An action row by its action's name ("pause", "pin", "fire", …): the menu closes first.
    Q_INVOKABLE void runMenuAction(const QString& action);
    // The header's Resume button.
    Q_INVOKABLE void resume();
    // The compact page's close button: the split ends.
    Q_INVOKABLE void closeSplit();
    // The confirmation's answer. Confirming fires once; the dialog stays until the office
    // let the employee go (a failure is a toast and leaves it up to try again or cancel).
    Q_INVOKABLE void confirmFiring();
    Q_INVOKABLE void cancelFire();
    // The address of a view of the module ("chat/TranscriptView.qml"), or an empty one
    // while the module has no such file: the page hosts views that come and go with builds.
    Q_INVOKABLE static QUrl viewSource(const QString& path);

Q_SIGNALS:
    void employeeIdChanged();
    // Who the employee is: found, name, title, avatar, first name.
    void employeeChanged();
    // The status word and what follows from it (status, statusLabel, statusColoured,
    // offersResume).
    void statusChanged();
    void tabChanged();
    void conversationChanged();
    void compactChanged();
    void shownChanged();
    void menuOpenChanged();
    // The menu's rows differ from the last ones (after the list model took them).
    void menuRowsChanged();
    void confirmFireChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }

    void readEmployee();
    void readConversation();
    // Counts the Tasks row's figure again; the rows follow when it changed.
    void recountTasks();
    // Works out the menu's rows and hands the list model those that changed.
    void refreshMenu();
    // The window's route shows this employee (routed or split).
    bool onScreen() const;
    void takeTabRequest();

    std::string employeeId_;
    bool found_ = false;
    QString name_;
    QString title_;
    QString status_;
    QVariantMap avatar_;
    QString tab_ = QStringLiteral("Chat");
    QString sessionId_;
    QString transcriptKey_;
    QString firstName_;
    // The employee as found, for the menu's rows and actions.
    std::optional<Employee> employee_;
    int openTasks_ = 0;
    KeyedListModel<EmployeeMenuRow>* menu_;
    bool compact_ = false;
    bool shown_ = true;
    bool menuOpen_ = false;
    bool confirmFire_ = false;
    bool firing_ = false;
};

} // namespace didid
