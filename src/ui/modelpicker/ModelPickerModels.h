#pragma once

// The view models of the model picker's views: the composer's chip (ModelMenuModel), its
// searchable panel (ModelPanelModel, made anew at each opening) and the inline configurator
// over three values its owner holds (ModelConfiguratorModel, which never saves: it tells its
// owner what to change). The QML draws what these say. Main thread.

#include "core/model/Employee.h"
#include "core/templates/ModelCatalogue.h"
#include "ui/app/AppBound.h"
#include "ui/modelpicker/ModelSettings.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

// One effort segment as the views draw it.
struct EffortSegment {
    EffortLevel level{};
    bool available = false;
    bool filled = false;
    bool emphasised = false;
    std::string tooltip;
};
// The five segments for the levels a model takes, the shown level and the model's name.
std::vector<EffortSegment> effortSegments(const std::vector<EffortLevel>& levels, std::optional<EffortLevel> shown,
                                          const std::string& modelName);
QVariantList segmentRows(const std::vector<EffortSegment>& segments);

// The employee a picker view shows, kept in step with the workspace snapshot and the
// agent tool's fast-mode refusals.
class ModelEmployeeView : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeIdChanged)
    Q_PROPERTY(ModelSettings* settings READ settings CONSTANT)
    // The three stored values, as a configurator takes them.
    Q_PROPERTY(QString storedModel READ storedModel NOTIFY changed)
    Q_PROPERTY(QString storedEffort READ storedEffort NOTIFY changed)
    Q_PROPERTY(bool storedFast READ storedFast NOTIFY changed)

public:
    ModelEmployeeView(AppModel* model, QObject* parent);

    ModelSettings* settings() const { return settings_; }
    const std::optional<Employee>& employee() const { return employee_; }
    // The refusal code for the employee's fast mode, if any.
    const std::optional<std::string>& blocked() const { return blocked_; }
    QString storedModel() const { return employee_ ? QString::fromStdString(employee_->model) : QString(); }
    QString storedEffort() const {
        return employee_ ? QString::fromStdString(employee_->effort.value_or("")) : QString();
    }
    bool storedFast() const { return employee_ && employee_->fastMode; }

Q_SIGNALS:
    void employeeIdChanged();
    void changed();

protected:
    virtual void employeeSet() {}
    void refresh();

private:
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id);
    // Makes the settings over the model's office and follows the model's employees and the
    // fast-mode refusals, when there is a model.
    void start() override;

    ModelSettings* settings_ = nullptr;
    std::string employeeId_;
    std::optional<Employee> employee_;
    std::optional<std::string> blocked_;
};

// The chip first in the composer's lower row.
class ModelMenuModel : public ModelEmployeeView {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString effortLabel READ effortLabel NOTIFY changed)
    Q_PROPERTY(bool fastShown READ fastShown NOTIFY changed)
    Q_PROPERTY(bool fastBlocked READ fastBlocked NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)

public:
    explicit ModelMenuModel(QObject* parent = nullptr);
    explicit ModelMenuModel(AppModel* model, QObject* parent = nullptr);

    QString name() const;
    QString effortLabel() const;
    bool fastShown() const;
    bool fastBlocked() const;
    QString tooltip() const;
};

// The panel: search, list, highlight, effort bar with its preview, fast-mode row, footer.
class ModelPanelModel : public ModelEmployeeView {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString highlight READ highlight NOTIFY highlightChanged)
    Q_PROPERTY(bool showOlder READ showOlder NOTIFY listChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY listChanged)
    // Rows: id, name, note, fast, checked, shortcut (0: none).
    Q_PROPERTY(QVariantList currentRows READ currentRows NOTIFY listChanged)
    Q_PROPERTY(QVariantList olderRows READ olderRows NOTIFY listChanged)
    Q_PROPERTY(bool olderCaption READ olderCaption NOTIFY listChanged)
    Q_PROPERTY(QString noMatch READ noMatch NOTIFY listChanged)

    Q_PROPERTY(QString previewEffort READ previewEffort NOTIFY effortChanged)
    Q_PROPERTY(bool hasLevels READ hasLevels NOTIFY effortChanged)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY effortChanged)
    Q_PROPERTY(QString shownLabel READ shownLabel NOTIFY effortChanged)
    Q_PROPERTY(bool showReset READ showReset NOTIFY effortChanged)
    Q_PROPERTY(QString resetTooltip READ resetTooltip NOTIFY effortChanged)
    Q_PROPERTY(QString effortLine READ effortLine NOTIFY effortChanged)

    Q_PROPERTY(bool fastSupported READ fastSupported NOTIFY changed)
    Q_PROPERTY(bool fastOn READ fastOn NOTIFY changed)
    Q_PROPERTY(QString fastSymbol READ fastSymbol NOTIFY changed)
    Q_PROPERTY(bool fastStrong READ fastStrong NOTIFY changed)
    Q_PROPERTY(QString fastSubtitle READ fastSubtitle NOTIFY changed)
    // "Applies from Nora's next turn" while the employee works, else empty.
    Q_PROPERTY(QString footerNote READ footerNote NOTIFY changed)

public:
    explicit ModelPanelModel(QObject* parent = nullptr);
    explicit ModelPanelModel(AppModel* model, QObject* parent = nullptr);

    QString query() const { return QString::fromStdString(query_); }
    void setQuery(const QString& query);
    QString highlight() const { return QString::fromStdString(highlight_.value_or("")); }
    bool showOlder() const { return showOlder_; }
    bool searching() const;
    QVariantList currentRows() const;
    QVariantList olderRows() const;
    bool olderCaption() const;
    QString noMatch() const;

    QString previewEffort() const;
    bool hasLevels() const;
    QVariantList segments() const;
    QString shownLabel() const;
    bool showReset() const;
    QString resetTooltip() const;
    QString effortLine() const;

    bool fastSupported() const;
    bool fastOn() const;
    QString fastSymbol() const;
    bool fastStrong() const;
    QString fastSubtitle() const;
    QString footerNote() const;

    std::vector<const ModelChoice*> visible() const;

    // Arrow keys: +1 down, -1 up.
    Q_INVOKABLE void move(int step);
    // Return: picks the highlighted row (the first match while searching); true when it
    // picked, and the panel closes.
    Q_INVOKABLE bool pickReturn();
    // A row clicked.
    Q_INVOKABLE void pick(const QString& id);
    // The pointer entered (true) or left a row.
    Q_INVOKABLE void hoverRow(const QString& id, bool inside);
    Q_INVOKABLE void toggleOlder();
    // The pointer entered a segment; left the bar.
    Q_INVOKABLE void previewLevel(const QString& level);
    Q_INVOKABLE void endPreview();
    // A segment clicked: stores its level, or clears the stored one when it is the level
    // in effect.
    Q_INVOKABLE void clickLevel(const QString& level);
    Q_INVOKABLE void resetEffort();
    Q_INVOKABLE void setFast(bool on);

Q_SIGNALS:
    void queryChanged();
    void listChanged();
    void highlightChanged();
    void effortChanged();

protected:
    void employeeSet() override;

private:
    const ModelChoice* entry() const;
    std::string modelName() const;
    std::optional<EffortLevel> currentLevel() const;
    std::optional<EffortLevel> shownLevel() const;
    QVariantList rows(bool current) const;

    std::string query_;
    std::optional<std::string> highlight_;
    bool showOlder_ = false;
    std::optional<EffortLevel> preview_;
};

// The inline configurator and the compact chip over a model text, an effort text and a
// fast flag its owner holds. Changes go out as the edited signals; the owner writes them
// back (or saves them) and the values come in again.
class ModelConfiguratorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY inputChanged)
    Q_PROPERTY(QString effort READ effort WRITE setEffort NOTIFY inputChanged)
    Q_PROPERTY(bool fast READ fast WRITE setFast NOTIFY inputChanged)
    Q_PROPERTY(bool showOlder READ showOlder NOTIFY viewChanged)
    Q_PROPERTY(QString hoverEffort READ hoverEffort NOTIFY viewChanged)

    // Tiles: id, name, subtitle, fast, selected.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY viewChanged)
    // False for a catalogued model that takes no effort setting.
    Q_PROPERTY(bool hasLevels READ hasLevels NOTIFY viewChanged)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY viewChanged)
    Q_PROPERTY(QString effortLine READ effortLine NOTIFY viewChanged)
    Q_PROPERTY(bool showUseDefault READ showUseDefault NOTIFY viewChanged)
    Q_PROPERTY(bool fastSupported READ fastSupported NOTIFY viewChanged)
    Q_PROPERTY(bool fastShownOn READ fastShownOn NOTIFY viewChanged)
    Q_PROPERTY(QString fastSubtitle READ fastSubtitle NOTIFY viewChanged)
    // The chip's text and bolt.
    Q_PROPERTY(QString label READ label NOTIFY viewChanged)

public:
    explicit ModelConfiguratorModel(QObject* parent = nullptr);

    QString model() const { return QString::fromStdString(model_); }
    void setModel(const QString& v);
    QString effort() const { return QString::fromStdString(effort_); }
    void setEffort(const QString& v);
    bool fast() const { return fast_; }
    void setFast(bool v);
    bool showOlder() const { return showOlder_; }
    QString hoverEffort() const;

    QVariantList tiles() const;
    bool hasLevels() const;
    QVariantList segments() const;
    QString effortLine() const;
    bool showUseDefault() const;
    bool fastSupported() const;
    bool fastShownOn() const { return fast_ && fastSupported(); }
    QString fastSubtitle() const;
    QString label() const;

    Q_INVOKABLE void toggleOlder();
    Q_INVOKABLE void chooseModel(const QString& id);
    Q_INVOKABLE void clickLevel(const QString& level);
    Q_INVOKABLE void useDefault();
    Q_INVOKABLE void switchFast(bool on);
    // The pointer entered (true) or left a segment.
    Q_INVOKABLE void hoverLevel(const QString& level, bool inside);

Q_SIGNALS:
    void inputChanged();
    void viewChanged();
    void modelEdited(const QString& model);
    void effortEdited(const QString& effort);
    void fastEdited(bool fast);

private:
    const ModelChoice* entry() const { return ModelChoice::find(model_); }
    std::optional<EffortLevel> shownLevel() const;

    std::string model_;
    std::string effort_;
    bool fast_ = false;
    bool showOlder_ = false;
    std::optional<EffortLevel> hover_;
};

} // namespace didid
