#include "ui/app/AppBound.h"

#include "ui/app/AppModel.h"

namespace didid {

AppBinding::AppBinding(AppModel* model) : model_(model) {}

AppBinding::~AppBinding() = default;

void AppBinding::hold(AppModel* model) { model_ = model; }

OfficeContext* AppBinding::officeOf(AppModel* model) { return model ? model->office() : nullptr; }

} // namespace didid
