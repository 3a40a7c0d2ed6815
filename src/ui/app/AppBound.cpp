/*
 * Keeps a view model's weak pointer to its application model and derives the office from it, empty
 * for null.
 */
#include "ui/app/AppBound.h"

#include "ui/app/AppModel.h"

namespace didid {

AppBinding::AppBinding(AppModel* model) : model_(model) {}

AppBinding::~AppBinding() = default;

void AppBinding::hold(AppModel* model) { model_ = model; }

OfficeRef AppBinding::officeOf(AppModel* model) { return model ? OfficeRef::of(model) : OfficeRef(); }

} // namespace didid
