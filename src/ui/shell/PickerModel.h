#pragma once

// The workspace picker's state for QML: the rows with their figures, the greeting, the
// agent tool's version, the start-up error, and the keyboard and pointer selection. Made fresh each time the
// picker comes on screen (which also ends any theme preview). Main thread only.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace didid {

class AppModel;

class PickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY rowsChanged)
    // "Divozo Code <version>", or empty.
    Q_PROPERTY(QString versionText READ versionText NOTIFY rowsChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectionChanged)
    Q_PROPERTY(QString hovered READ hovered NOTIFY selectionChanged)
    // The highlighted row's index, or -1.
    Q_PROPERTY(int highlighted READ highlighted NOTIFY selectionChanged)
    // The start-up error (a database that could not be opened, a server that could not
    // start), or empty: the picker shows it as a notice.
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)

public:
    explicit PickerModel(QObject* parent = nullptr);
    PickerModel(AppModel* model, QObject* parent);

    QVariantList rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    QString greeting() const;
    QString versionText() const;
    int selected() const { return selected_; }
    void setSelected(int v);
    QString hovered() const { return hovered_ ? QString::fromStdString(*hovered_) : QString(); }
    int highlighted() const;
    QString startupError() const;

    // The hour the greeting is for (tests fix it; otherwise the local time's).
    void setHour(std::optional<int> hour) { hour_ = hour; }

    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void moveDown();
    // Opens the workspace at that index; nothing outside the list.
    Q_INVOKABLE void openIndex(int index);
    Q_INVOKABLE void openSelected() { openIndex(selected_); }
    Q_INVOKABLE void hoverEnter(const QString& id, int index);
    Q_INVOKABLE void hoverLeave(const QString& id);
    Q_INVOKABLE void newWorkspace();

Q_SIGNALS:
    void rowsChanged();
    void selectionChanged();
    void startupErrorChanged();

private:
    void rebuild();

    AppModel* model_;
    QVariantList rows_;
    int selected_ = 0;
    std::optional<std::string> hovered_;
    std::optional<int> hour_;
};

} // namespace didid
