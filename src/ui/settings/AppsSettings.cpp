/*
 * Presents the apps centre's key state as texts and switches for QML, and passes the user's
 * actions on to it. The only state held here is key_, the text in the field; everything else is
 * read from the centre on demand. Both of the centre's signals are forwarded as stateChanged,
 * which makes the bound getters read again. A save is asynchronous: the key goes out, the state
 * passes through checking, and the callback decides whether the field is emptied.
 */
#include "ui/settings/AppsSettings.h"

#include "agent/apps/ComposioClient.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/services/AppsCenter.h"
#include "ui/platform/DesktopActions.h"

#include <QUrl>

namespace didid {

QString appsKeyCaption() {
    // The prefix comes from the client's own constant, so the caption follows if that changes. It
    // is passed with its size because a view need not end in a null character.
    return QStringLiteral("Lets employees use Gmail, Slack, Notion and hundreds more. Paste a Connect key (it starts "
                          "with %1) or a project key.")
        .arg(QString::fromUtf8(ComposioClient::consumerKeyPrefix.data(),
                               qsizetype(ComposioClient::consumerKeyPrefix.size())));
}

QString appsKindCaption(const QString& kind) {
    if (kind == QLatin1String("project")) return QStringLiteral("A project key, shared by every workspace.");
    if (kind == QLatin1String("connect")) return QStringLiteral("A Connect key, shared by every workspace.");
    // Any other kind, the empty one included, gets a sentence that names no kind.
    return QStringLiteral("Shared by every workspace.");
}

QString appsActiveCaption(const QStringList& names) {
    if (names.isEmpty()) return QStringLiteral("Nothing yet. Each workspace connects its own apps.");
    return names.join(QStringLiteral(", "));
}

// A key of " \t" cannot be saved and " ab" can; while a check runs the answer is no for both.
bool appsCanSave(const QString& key, const QString& keyState) {
    if (keyState == QLatin1String("checking")) return false;
    // Spaces and tabs only; a line break pasted along is the apps centre's to trim.
    for (QChar c : key)
        if (c != u' ' && c != u'\t') return true;
    return false;
}

AppsSettingsModel::AppsSettingsModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

AppsSettingsModel::AppsSettingsModel(AppModel* model, QObject* parent) : AppBound(model, officeOf(model), parent) {
    start();
}

void AppsSettingsModel::start() {
    // With no model there is nothing to follow, and keyState() then reports "none".
    if (!model_) return;
    auto* apps = &model_->pages().apps();
    connect(apps, &AppsCenter::keyChanged, this, &AppsSettingsModel::stateChanged);
    connect(apps, &AppsCenter::stateChanged, this, &AppsSettingsModel::stateChanged);
}

void AppsSettingsModel::setKey(const QString& key) {
    // Stops a two-way binding from echoing the same text back and forth.
    if (key == key_) return;
    key_ = key;
    Q_EMIT keyChanged();
    // canSave depends on the text but notifies through stateChanged, so without this the Save
    // button would not follow typing.
    Q_EMIT stateChanged();
}

QString AppsSettingsModel::keyState() const {
    // Read as text through the property system; "ok" and "checking" in the methods below must
    // match what that property yields.
    return model_ ? model_->pages().apps().property("keyState").toString() : QStringLiteral("none");
}

bool AppsSettingsModel::installed() const { return keyState() == QLatin1String("ok"); }
bool AppsSettingsModel::checking() const { return keyState() == QLatin1String("checking"); }
bool AppsSettingsModel::canSave() const { return appsCanSave(key_, keyState()); }

QString AppsSettingsModel::saveTitle() const {
    return checking() ? QStringLiteral("Checking\u2026") : QStringLiteral("Save");
}

QString AppsSettingsModel::error() const {
    // The message is shown only while the key stands refused, so it disappears as soon as a new
    // check starts.
    if (!model_ || model_->pages().apps().keyState() != AppsCenter::KeyState::invalid) return {};
    return QString::fromStdString(model_->pages().apps().keyError());
}

QString AppsSettingsModel::keyringNote() const {
    return model_ ? QString::fromStdString(model_->pages().apps().keyringNote().value_or("")) : QString();
}

QString AppsSettingsModel::kindCaption() const {
    return appsKindCaption(model_ ? model_->pages().apps().property("keyKind").toString() : QString());
}

QString AppsSettingsModel::activeCaption() const {
    QStringList names;
    if (model_)
        for (const auto& c : model_->pages().apps().active()) names.push_back(QString::fromStdString(c.name));
    return appsActiveCaption(names);
}

void AppsSettingsModel::save() {
    // Return reaches here too; a check already running keeps the field as it is.
    if (!model_ || checking()) return;
    // The check can outlast the pane. The guarded pointer turns null when the model is destroyed,
    // and the callback then leaves the field alone.
    QPointer<AppsSettingsModel> self(this);
    auto* apps = &model_->pages().apps();
    // The centre gets its own copy of the text, so typing during the check does not alter the key
    // being checked.
    apps->save(key_.toStdString(), [self, apps] {
        // Only a kept key empties the field: a refused one stays to be corrected.
        if (self && apps->keyState() == AppsCenter::KeyState::ok) self->setKey({});
    });
}

void AppsSettingsModel::removeKey() {
    if (!model_) return;
    model_->pages().apps().removeKey();
    // Clears pasted text that was not saved as well, so the field starts empty for the next key.
    setKey({});
}

void AppsSettingsModel::openApps() {
    if (model_) model_->navigate(QStringLiteral("apps"));
}

void AppsSettingsModel::openConnectPage() { DesktopActions::shared().openWeb(QUrl(QString::fromLatin1(kConnectPage))); }

void AppsSettingsModel::openDashboard() { DesktopActions::shared().openWeb(QUrl(QString::fromLatin1(kDashboard))); }

} // namespace didid
