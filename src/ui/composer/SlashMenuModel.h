#pragma once

// The slash menu of one employee's composer: the suggestions for the draft as a keyed list
// (rows inserted, removed and changed in place, never reset), the highlighted row and the
// pick of a row. It follows the command lists the agent tool reports. Main thread only.

#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace didid {

class LiveState;

struct SlashMenuRow {
    std::string name;
    std::optional<std::string> blurb;
    bool native = false;
};

class SlashMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The composer makes its slash menu.")
    // {name, blurb, isNative}.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    Q_PROPERTY(bool open READ open NOTIFY rowsChanged)
    // The highlighted row, at most the last one.
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    // `live` gives the reported command lists (none: the default names only).
    explicit SlashMenuModel(LiveState* live, QObject* parent = nullptr);
    ~SlashMenuModel() override;

    void setEmployee(std::string employeeId);
    // The composer's draft; the suggestions follow it.
    void setDraft(const QString& draft);
    Q_INVOKABLE void qSetDraft(const QString& draft) { setDraft(draft); }

    const std::vector<std::string>& suggestions() const { return suggestions_; }
    // The rows' names, in order (a name suggested twice shows once).
    std::vector<std::string> rowNames() const;
    bool open() const { return !suggestions_.empty(); }
    int selected() const;
    void setSelected(int row);
    // The highlighted suggestion, when the menu is open.
    std::optional<std::string> highlighted() const;
    QString hint() const;

    // A row was clicked: the composer runs it.
    Q_INVOKABLE void pick(const QString& name) { Q_EMIT picked(name); }
    // Descriptions found on disk since the rows were made show.
    Q_INVOKABLE void refreshBlurbs() { showRows(); }

    KeyedListBase* rowsModel() const;

Q_SIGNALS:
    void rowsChanged();
    void selectedChanged();
    void picked(const QString& name);

private:
    void recompute();
    void showRows();

    LiveState* live_;
    std::string employeeId_;
    std::string draft_;
    int selected_ = 0;
    std::vector<std::string> suggestions_;
    std::unique_ptr<KeyedListModel<SlashMenuRow>> rows_;
};

} // namespace didid
