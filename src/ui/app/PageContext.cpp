/*
 * Ties view models made by QML to the application model of their engine. install() keeps the model
 * in a dynamic property of the engine. classBegin() asks for the engine that made the object,
 * reads the property back and passes the result, null included, to bindTo().
 */
#include "ui/app/PageContext.h"

#include "ui/app/AppModel.h"

#include <QPointer>
#include <QQmlEngine>

namespace didid {

namespace {
// A dynamic property of the engine: the model goes with whoever owns it, the engine with Qt.
constexpr const char* kProperty = "_didid_appModel";
page_context::UnboundHandler unboundHandler = nullptr;
} // namespace

namespace page_context {

void install(QQmlEngine& engine, AppModel* model) {
    // Held as a QPointer, so of() gives null once the model is destroyed.
    engine.setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(model)));
}

AppModel* of(const QQmlEngine* engine) {
    if (!engine) return nullptr;
    return qobject_cast<AppModel*>(engine->property(kProperty).value<QPointer<QObject>>().data());
}

AppModel* of(const QObject* made) { return made ? of(qmlEngine(made)) : nullptr; }

void onUnbound(UnboundHandler handler) { unboundHandler = handler; }

} // namespace page_context

void QmlBound::classBegin() {
    // QmlBound is no QObject itself, so the engine lookup needs this cast across to the object's
    // other base.
    const auto* self = dynamic_cast<const QObject*>(this);
    AppModel* app = page_context::of(self);
    if (!app) {
        const char* name = self ? self->metaObject()->className() : "a view model";
        qWarning("%s was made by QML with no application model on its engine (page_context::install)", name);
        if (unboundHandler) unboundHandler(name);
    }
    bindTo(app);
}

} // namespace didid
