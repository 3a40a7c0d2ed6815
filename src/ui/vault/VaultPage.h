#pragma once

// The vault page of the open workspace: its logins as rows filtered by the search text
// (name, sites and username, letter case ignored; usernames come from the store's mirror,
// so a keystroke opens no secret), the header's line, the rows' copy and delete actions,
// and the editor of the draft the store holds. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;
class VaultCenter;
class VaultEditorModel;
struct CompanySnapshot;
struct VaultState;

struct VaultRowItem {
    QString id;
    QString name;
    // The first site; empty for none.
    QString site;
    QString sitesText;
    bool hasCode = false;
    bool askEachTime = false;
    QString username;
    // Username and sites, "·" between.
    QString detail;
    // Who used it last and when; empty before a first use.
    QString lastUse;
    // {name, avatar, status} of the employees who may use it, in the workspace's order.
    QVariantList people;
    // The last row shown draws no separator.
    bool last = false;
    bool operator==(const VaultRowItem&) const = default;
};

// The logins a search shows: all for a blank search, else those whose name, sites and
// username (joined by spaces, lower-cased) hold the trimmed, lower-cased text.
std::vector<size_t> vaultMatches(const VaultState& state, const QString& query);
// "3 logins · encrypted on this computer", or the empty vault's line.
QString vaultSubtitle(size_t logins);
std::vector<VaultRowItem> vaultRows(const VaultState& state, const CompanySnapshot& snap, const QString& query,
                                    std::chrono::system_clock::time_point now, const std::string& locale);

// Every login's row with its search text, built when the vault or the workspace changes;
// a keystroke only filters it.
struct VaultRowsCache {
    std::vector<VaultRowItem> rows;
    std::vector<QString> searchText;
};
VaultRowsCache vaultRowsCache(const VaultState& state, const CompanySnapshot& snap,
                              std::chrono::system_clock::time_point now, const std::string& locale);
std::vector<VaultRowItem> vaultRowsMatching(const VaultRowsCache& cache, const QString& query);

class VaultPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(VaultCenter* vault READ vault CONSTANT)
    // {itemId, name, site, sitesText, hasCode, askEachTime, username, detail, lastUse, people, last}, by id.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool hasLogins READ hasLogins NOTIFY rowsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY rowsChanged)
    // "No logins match “…”." while a search finds nothing; else empty.
    Q_PROPERTY(QString noMatch READ noMatch NOTIFY rowsChanged)
    Q_PROPERTY(VaultEditorModel* editor READ editor CONSTANT)

public:
    explicit VaultPageModel(QObject* parent = nullptr);
    VaultPageModel(AppModel* model, QObject* parent = nullptr);
    ~VaultPageModel() override;

    VaultCenter* vault() const;
    KeyedListBase* rowsModel() const { return rows_; }
    const std::vector<VaultRowItem>& rows() const { return rows_->items(); }
    QString query() const { return query_; }
    void setQuery(const QString& q);
    bool hasLogins() const;
    QString subtitle() const;
    QString noMatch() const;
    VaultEditorModel* editor() const { return editor_; }

    Q_INVOKABLE void add();
    // Opens the login in the editor once the owner confirmed.
    Q_INVOKABLE void edit(const QString& id);
    Q_INVOKABLE void copyUsername(const QString& id);
    Q_INVOKABLE void copyPassword(const QString& id);
    // After the CEO confirmed.
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE QString deleteTitle(const QString& id) const;
    // The relative times read again.
    Q_INVOKABLE void refresh() { rebuild(); }

Q_SIGNALS:
    void queryChanged();
    void rowsChanged();

private:
    // Makes the editor over the model and follows the vault and the employees.
    void start() override;
    void rebuild();
    void filter();

    QString query_;
    VaultRowsCache cache_;
    KeyedListModel<VaultRowItem>* rows_;
    VaultEditorModel* editor_ = nullptr;
};

// The open workspace's logins for a chooser of logins: [{id, name, site, sitesText}] in the
// vault's order.
class VaultLoginsModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantList logins READ logins NOTIFY loginsChanged)

public:
    explicit VaultLoginsModel(QObject* parent = nullptr);
    VaultLoginsModel(AppModel* model, QObject* parent = nullptr);
    QVariantList logins() const { return logins_; }
    // `selection` with `id` added or taken away; other ids (logins gone too) stay.
    Q_INVOKABLE static QStringList toggled(const QStringList& selection, const QString& id);

Q_SIGNALS:
    void loginsChanged();

private:
    // What a constructor given a model does with it.
    void start() override;
    void rebuild();
    QVariantList logins_;
};

} // namespace didid
