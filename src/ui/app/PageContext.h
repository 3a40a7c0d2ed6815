#pragma once

// The application a view model is made for. The application installs its model on the QML
// engine that shows it; a view model QML makes binds to the model of the engine that made
// it as QML begins it, before any property is set; one made in C++ is handed its model at
// construction. Nothing here is process-wide: each engine shows its own application.

#include <QQmlParserStatus>

class QObject;
class QQmlEngine;

namespace didid {

class AppModel;

namespace page_context {

// Main thread, before the engine makes anything; null uninstalls.
void install(QQmlEngine& engine, AppModel* model);
// The model installed on `engine`; null for none.
AppModel* of(const QQmlEngine* engine);
// The model of the engine that made `made`; null for an object no engine made.
AppModel* of(const QObject* made);

// A view model QML made in an engine with no model installed stays unbound for good (a
// blank page): it is logged with its class, and `handler`, when set, is told too (the tests
// fail there). Main thread; null takes the handler away.
using UnboundHandler = void (*)(const char* className);
void onUnbound(UnboundHandler handler);

} // namespace page_context

// A view model QML makes (declare Q_INTERFACES(QQmlParserStatus) beside it). Its default
// constructor makes it unbound; QML's classBegin hands it its engine's model.
class QmlBound : public QQmlParserStatus {
public:
    void classBegin() override;
    void componentComplete() override {}

protected:
    // Once, as QML begins the object, with the model of the engine that made it (null for
    // an engine with none installed): what the constructors given a model do with it.
    virtual void bindTo(AppModel* app) = 0;
};

} // namespace didid
