#include "ui/app/PageContext.h"

#include "ui/app/AppModel.h"

#include <QPointer>
#include <QQmlEngine>

namespace didid {

namespace {
// A dynamic property of the engine: the model goes with whoever owns it, the engine with Qt.
constexpr const char* kProperty = "_didid_appModel";
} // namespace

namespace page_context {

void install(QQmlEngine& engine, AppModel* model) {
    engine.setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(model)));
}

AppModel* of(const QQmlEngine* engine) {
    if (!engine) return nullptr;
    return qobject_cast<AppModel*>(engine->property(kProperty).value<QPointer<QObject>>().data());
}

AppModel* of(const QObject* made) { return made ? of(qmlEngine(made)) : nullptr; }

} // namespace page_context

void QmlBound::classBegin() { bindTo(page_context::of(dynamic_cast<const QObject*>(this))); }

} // namespace didid
