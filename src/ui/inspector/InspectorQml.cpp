/*
 * Gives QML one object for looking up agent browsers and for opening, fronting and docking their
 * windows. The work is passed to the application's `Navigation` and its registry of floating
 * browsers, whose change signals are sent on as this object's own. Without a model, lookups come
 * back empty and actions do nothing.
 */
#include "ui/inspector/InspectorQml.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/app/PageContext.h"
#include "ui/model/BrowserPaneText.h"
#include "ui/model/FloatingBrowsers.h"

#include <QFile>
#include <QJSEngine>
#include <QQmlEngine>

namespace didid {

InspectorQml::InspectorQml(AppModel* model, QObject* parent) : QObject(parent), model_(model) {
    if (!model) return;
    auto& floats = model->navigation().floating();
    connect(&floats, &FloatingBrowsers::openChanged, this, &InspectorQml::floatingChanged);
    connect(&model->navigation(), &Navigation::inspectorChanged, this, &InspectorQml::shownBrowserChanged);
    connect(&floats, &FloatingBrowsers::sessionsChanged, this, [this] {
        // Raised before the signal, so a binding that the signal wakes reads the new number.
        // Calling `session` from QML creates no dependency by itself; reading `revision` beside it
        // does.
        ++revision_;
        Q_EMIT sessionsChanged();
    });
}

// The engine is stored because `showFloating` has to pass one on. No parent is set, since the QML
// engine owns the singleton that this function returns.
InspectorQml* InspectorQml::create(QQmlEngine* engine, QJSEngine*) {
    auto* made = new InspectorQml(page_context::of(engine));
    made->engine_ = engine;
    return made;
}

QStringList InspectorQml::floating() const {
    QStringList out;
    if (model_)
        for (const auto& id : model_->navigation().floating().open()) out << QString::fromStdString(id);
    return out;
}

QString InspectorQml::shownBrowser() const {
    if (!model_) return {};
    const auto& shown = model_->navigation().inspector();
    // The inspector can also show items that are not browsers; for those, as for an empty
    // inspector, the result is an empty string.
    return shown && shown->kind == InspectorItem::Kind::browser ? QString::fromStdString(shown->value) : QString();
}

QObject* InspectorQml::session(const QString& employeeId) const {
    if (!model_ || employeeId.isEmpty()) return nullptr;
    QObject* s = model_->navigation().floating().session(employeeId.toStdString());
    // The registry owns its browsers; QML must never collect one.
    if (s) QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

bool InspectorQml::isFloating(const QString& employeeId) const {
    return model_ && model_->navigation().floating().isOpen(employeeId.toStdString());
}

void InspectorQml::showFloating(const QString& employeeId) {
    // An instance made directly, not through `create`, has no stored engine; `qmlEngine` is then
    // asked, and it gives null for an object that QML did not make.
    if (model_) model_->navigation().showFloating(employeeId.toStdString(), engine_ ? engine_.data() : qmlEngine(this));
}

void InspectorQml::dock(const QString& employeeId) {
    if (model_) model_->navigation().dockBrowser(employeeId.toStdString());
}

bool InspectorQml::front(const QString& employeeId) {
    return model_ && model_->navigation().floating().front(employeeId.toStdString());
}

void InspectorQml::openFile(const QString& path) {
    if (model_ && !path.isEmpty()) model_->navigation().openFile(path.toStdString());
}

void InspectorQml::openBrowser(const QString& employeeId) {
    if (model_ && !employeeId.isEmpty()) model_->navigation().openBrowser(employeeId.toStdString());
}

QUrl InspectorQml::viewSource(const QString& path) const {
    // `QFile` needs the ":/" form of a resource path, while QML loads the same file by its "qrc:/"
    // URL. For "a/B.qml" this tests ":/Didid/a/B.qml" and returns "qrc:/Didid/a/B.qml".
    if (!QFile::exists(QStringLiteral(":/Didid/") + path)) return {};
    return QUrl(QStringLiteral("qrc:/Didid/") + path);
}

QString InspectorQml::buttonHelp(const QString& name, bool showing, bool floating) const {
    return browserpane::buttonHelp(name, showing, floating);
}

} // namespace didid
