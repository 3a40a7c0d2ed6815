/*
 * Works out how full a conversation's context is and offers the result to QML. Each input setter
 * stores its value, emits inputChanged and calls rebuild, as does every new employees snapshot
 * through the subscription made in start. rebuild passes the inputs and the employee's model to
 * ContextDialFigures::make, and emits figuresChanged only when a shown value or the reset
 * permission differs. startFresh relies on the permission left by the last rebuild.
 */
#include "ui/chat/ContextDial.h"

#include "ui/model/OfficeContext.h"
#include "core/templates/ModelCatalogue.h"
#include "ui/app/AppModel.h"
#include "ui/bridge/MainThread.h"
#include "ui/shared/TokenText.h"
#include "ui/model/PageModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace didid {

namespace {

constexpr int64_t kDialFallbackWindow = 200'000;

} // namespace

ContextDialFigures ContextDialFigures::make(std::optional<int64_t> sessionTokens, std::optional<int64_t> sessionWindow,
                                            const std::string& employeeModel) {
    ContextDialFigures f;
    f.used = sessionTokens.value_or(0);
    // A session window of zero or less counts as unknown and falls through to the model's window,
    // then to the fallback, so the window ends up positive on each path.
    if (sessionWindow && *sessionWindow > 0)
        f.window = *sessionWindow;
    else if (const ModelChoice* choice = ModelChoice::find(employeeModel); choice && choice->contextWindow > 0)
        f.window = choice->contextWindow;
    else
        f.window = kDialFallbackWindow;
    f.fraction = std::min(1.0, static_cast<double>(f.used) / static_cast<double>(std::max<int64_t>(f.window, 1)));
    f.fraction = std::max(0.0, f.fraction);
    f.percent = static_cast<int>(std::lround(f.fraction * 100));
    // The tests are strict and use the unrounded fraction: 140,000 of 200,000 is exactly 0.7 and
    // stays "secondary", while 180,800 gives 0.904, which reads 90% but is already "red".
    f.level = f.fraction > 0.9 ? "red" : f.fraction > 0.7 ? "orange" : "secondary";
    std::string counts = shortTokens(f.used) + " of " + shortTokens(f.window);
    f.tooltip = "Context: " + counts + " tokens";
    f.line = counts + " tokens used (" + std::to_string(f.percent) + "%)";
    return f;
}

// ---- Model

ContextDialModel::ContextDialModel(QObject* parent) : AppBound(nullptr, parent) {}

ContextDialModel::ContextDialModel(AppModel* model, QObject* parent) : AppBound(model, parent) { start(); }

void ContextDialModel::start() {
    if (model_) model_->onSnap(snap_part::employees, this, [this] { rebuild(); });
    rebuild();
}

void ContextDialModel::setEmployeeId(const QString& v) {
    if (v.toStdString() == employeeId_) return;
    employeeId_ = v.toStdString();
    Q_EMIT inputChanged();
    rebuild();
}

void ContextDialModel::setHasSession(bool v) {
    if (v == hasSession_) return;
    hasSession_ = v;
    Q_EMIT inputChanged();
    rebuild();
}

void ContextDialModel::setUsedTokens(double v) {
    // Rounded to a whole count before comparing, so a change below half a token from QML triggers
    // no rebuild.
    auto n = static_cast<int64_t>(std::llround(v));
    if (n == used_) return;
    used_ = n;
    Q_EMIT inputChanged();
    rebuild();
}

void ContextDialModel::setSessionWindow(double v) {
    auto n = static_cast<int64_t>(std::llround(v));
    if (n == window_) return;
    window_ = n;
    Q_EMIT inputChanged();
    rebuild();
}

void ContextDialModel::rebuild() {
    const Employee* employee = model_ ? model_->snap().employee(employeeId_) : nullptr;
    auto next = ContextDialFigures::make(hasSession_ ? std::optional<int64_t>(used_) : std::nullopt,
                                         hasSession_ ? std::optional<int64_t>(window_) : std::nullopt,
                                         employee ? employee->model : std::string());
    // An id that matches no employee gives false, which keeps startFresh from acting.
    bool reset = employee && employee->status != EmployeeStatus::working;
    // percent needs no test of its own, because it is spelled out in line.
    if (next.tooltip == figures_.tooltip && next.line == figures_.line && next.level == figures_.level &&
        next.fraction == figures_.fraction && reset == canReset_)
        return;
    figures_ = std::move(next);
    canReset_ = reset;
    Q_EMIT figuresChanged();
}

void ContextDialModel::startFresh() {
    OfficeContext* office = model_ ? model_->office() : nullptr;
    if (!office || !canReset_) return;
    // The office outlives the dial: a failure is told even after the dial went.
    startJob(office->anchor(), office->runtime(), JobKind::engine, office->resetConversation(employeeId_),
              [office](std::exception_ptr failure) {
                  if (failure) office->report(failureText(failure));
              });
}

} // namespace didid
