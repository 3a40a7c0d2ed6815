/*
 * Connects the two panes to the app model, the office's paths and the desktop. The notification
 * switches hold no copy of their own: each read and write goes to the app model's settings. The
 * advanced pane likewise asks for the port, readiness and paths when a getter runs, and its signal
 * only tells QML to ask again. Both work without a model, showing defaults and ignoring actions.
 */
#include "ui/settings/AppSettingsPanes.h"

#include "core/paths/Paths.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/platform/DesktopActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace didid {

NotificationsSettingsModel::NotificationsSettingsModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

NotificationsSettingsModel::NotificationsSettingsModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent) {}

bool NotificationsSettingsModel::read(const char* key) const {
    // A key never stored counts as on, and so does every switch while there is no model.
    return model_ ? model_->settings().boolean(key, true) : true;
}

void NotificationsSettingsModel::write(const char* key, bool on) {
    // Compares with the effective value, so turning on a switch that was never stored writes
    // nothing and emits nothing.
    if (!model_ || read(key) == on) return;
    model_->settings().set(key, on);
    Q_EMIT changed();
}

bool NotificationsSettingsModel::canOpenDesktopSettings() const {
    return DesktopActions::shared().canOpenNotificationSettings();
}

void NotificationsSettingsModel::openDesktopSettings() { DesktopActions::shared().openNotificationSettings(); }

QString mcpCaption(std::optional<int> port, bool ready) {
    if (port) return QStringLiteral("Listening on 127.0.0.1:%1.").arg(*port);
    return ready ? QStringLiteral("Not running.") : QStringLiteral("Starting\u2026");
}

QString versionText(const QString& applicationVersion) {
    return applicationVersion.isEmpty() ? QStringLiteral("dev") : applicationVersion;
}

AdvancedSettingsModel::AdvancedSettingsModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

AdvancedSettingsModel::AdvancedSettingsModel(AppModel* model, QObject* parent) : AppBound(model, officeOf(model), parent) {
    start();
}

void AdvancedSettingsModel::start() {
    if (!model_) return;
    // The caption depends on both the port and readiness, so either change has to refresh it.
    connect(model_, &AppModel::mcpPortChanged, this, &AdvancedSettingsModel::serverChanged);
    connect(model_, &AppModel::readyChanged, this, &AdvancedSettingsModel::serverChanged);
}

QString AdvancedSettingsModel::qMcpCaption() const {
    return model_ ? mcpCaption(model_->mcpPort(), model_->ready()) : mcpCaption(std::nullopt, false);
}

bool AdvancedSettingsModel::hasPort() const { return model_ && model_->mcpPort(); }

QString AdvancedSettingsModel::databasePath() const {
    // The path is empty until there is an office to ask.
    if (!office()) return {};
    return QString::fromStdString(office()->paths().databaseURL().string());
}

QString AdvancedSettingsModel::dataPath() const {
    if (!office()) return {};
    return QString::fromStdString(office()->paths().appSupport.string());
}

QString AdvancedSettingsModel::version() const { return versionText(QCoreApplication::applicationVersion()); }

void AdvancedSettingsModel::copyAddress() {
    // The port is checked here as well as in hasPort, because dereferencing an empty optional is
    // undefined.
    if (!model_ || !model_->mcpPort()) return;
    DesktopActions::shared().copyText(QStringLiteral("http://127.0.0.1:%1").arg(*model_->mcpPort()));
}

void revealOrParent(AppModel* model, const QString& path) {
    // The model is needed for its runtime, so without one nothing opens.
    if (model) DesktopActions::shared().reveal(model->runtime(), path, DesktopActions::WhenMissing::openFolder);
}

void AdvancedSettingsModel::reveal(const QString& path) { revealOrParent(model_, path); }

void AdvancedSettingsModel::startTour() {
    // Only raises the model's flag; showing the tour is left to whatever watches it.
    if (model_) model_->setNeedsOnboarding(true);
}

} // namespace didid
