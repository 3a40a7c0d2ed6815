/*
 * Keeps the column widths and works out the room the inspector may take from the sidebar, the
 * window and the sidebar's visibility. start() loads the stored widths, and drags then go through
 * the setters, which store a changed value and signal it. The settings are written only by save(),
 * so a drag that isn't followed by it is lost with the object.
 */
#include "ui/shell/PanelLayout.h"

#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/shell/ShellRules.h"

#include <algorithm>
#include <cmath>

namespace didid {

PanelLayout::PanelLayout(QObject* parent) : PanelLayout(nullptr, parent) {}

PanelLayout::PanelLayout(AppSettings* settings, QObject* parent)
    : AppBound(nullptr, parent), settings_(settings), sidebar_(shell::defaultSidebarWidth),
      inspector_(shell::defaultInspectorWidth), window_(shell::initialWindowWidth) {
    // AppBound gets no model here, so this first read uses the settings passed in; with none, the
    // default widths stay.
    start();
}

AppSettings* PanelLayout::settings() const { return model_ ? &model_->settings() : settings_; }

void PanelLayout::start() {
    if (AppSettings* s = settings()) {
        sidebar_ = shell::parseStoredWidth(s->string("sidebarWidth")).value_or(shell::defaultSidebarWidth);
        inspector_ = shell::parseStoredWidth(s->string("inspectorWidth")).value_or(shell::defaultInspectorWidth);
    }
}

void PanelLayout::setSidebar(double v) {
    if (v == sidebar_) return;
    sidebar_ = v;
    Q_EMIT sidebarChanged();
    Q_EMIT rangeChanged();
}

void PanelLayout::setInspector(double v) {
    if (v == inspector_) return;
    inspector_ = v;
    Q_EMIT inspectorChanged();
    // The preferred width doesn't move the bounds, but inspectorWidth is computed from it and
    // notifies through this signal.
    Q_EMIT rangeChanged();
}

void PanelLayout::setWindow(double v) {
    if (v == window_) return;
    window_ = v;
    Q_EMIT windowChanged();
    Q_EMIT rangeChanged();
}

void PanelLayout::setDragging(bool v) {
    if (v == dragging_) return;
    dragging_ = v;
    Q_EMIT draggingChanged();
}

void PanelLayout::setSidebarVisible(bool v) {
    if (v == sidebarVisible_) return;
    sidebarVisible_ = v;
    Q_EMIT rangeChanged();
}

double PanelLayout::inspectorLower() const { return shell::inspectorRange(sidebar_, window_, sidebarVisible_).lower; }
double PanelLayout::inspectorUpper() const { return shell::inspectorRange(sidebar_, window_, sidebarVisible_).upper; }
double PanelLayout::inspectorWidth() const {
    return shell::inspectorWidth(inspector_, shell::inspectorRange(sidebar_, window_, sidebarVisible_));
}

void PanelLayout::save() {
    AppSettings* s = settings();
    if (!s) return;
    s->set("sidebarWidth", sidebar_);
    s->set("inspectorWidth", inspector_);
}

// Moving left gives a negative translation, so subtracting it widens. With a range of 250 to 500,
// a start of 300 moved by -40 gives 340, and moved by 100 gives 200, which is raised to 250.
// std::clamp needs lower to be no greater than upper.
double PanelLayout::inspectorDragWidth(double start, double translation, double lower, double upper) {
    double from = std::clamp(start, lower, upper);
    // std::round takes halves away from zero.
    return std::round(std::clamp(from - translation, lower, upper));
}

void PanelLayout::dragInspector(double start, double translation) {
    setInspector(inspectorDragWidth(start, translation, inspectorLower(), inspectorUpper()));
}

void PanelLayout::dragSidebar(double start, double translation) { setSidebar(shell::sidebarDragWidth(start, translation)); }

} // namespace didid
