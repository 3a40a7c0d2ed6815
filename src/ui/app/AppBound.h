#pragma once

// A view model that holds its application and binds to it the one way: QML's classBegin
// hands it the model of the engine that made it (before any property is set), a C++ caller
// hands it one at construction. Once bound, a page reaches its office through the model (at
// each use: none once the model went) and the view model sets itself up (start()).

#include "ui/app/PageContext.h"
#include "ui/model/PageModel.h"

#include <QPointer>

#include <type_traits>
#include <utility>

namespace didid {

class OfficeContext;

// What every bound view model holds, whatever it derives from: the model, weakly, since the
// application may go first.
class AppBinding : public QmlBound {
protected:
    explicit AppBinding(AppModel* model);
    ~AppBinding();

    void hold(AppModel* model);
    // The office of `model` as long as the model lives; none for no model.
    static OfficeRef officeOf(AppModel* model);

    // Null while unbound, bound to an engine with no model, or after the model went. Set by
    // the constructor and as QML begins the view model, nowhere else.
    QPointer<AppModel> model_;
};

// `Base` is PageModel or a kind of it (its office follows the model) or a plain QObject. The
// argument-less constructor of a view model passes a null model and stays unbound until QML
// begins it; the one handed a model calls start() itself once its own members exist.
// Declare Q_INTERFACES(QQmlParserStatus) beside the view model's Q_OBJECT.
template <class Base>
class AppBound : public Base, public AppBinding {
protected:
    // `model`, then what `Base` is made with.
    template <class... BaseArgs>
    explicit AppBound(AppModel* model, BaseArgs&&... base) : Base(std::forward<BaseArgs>(base)...), AppBinding(model) {
        if constexpr (std::is_base_of_v<PageModel, Base>) {
            // An office handed beside the model is the model's: from here on it is reached
            // through the model.
            Q_ASSERT(!model || !this->office() || this->office() == officeOf(model).get());
            if (model) this->bindOffice(officeOf(model));
        }
    }

    // The view model's set-up with its model (which may be null); nothing by default.
    virtual void start() {}

private:
    void bindTo(AppModel* app) final {
        hold(app);
        if constexpr (std::is_base_of_v<PageModel, Base>) this->bindOffice(officeOf(app));
        start();
    }
};

} // namespace didid
