/*
 * Passes the stage's clock and the tools' findings on to QML, and ties the stage elements to that
 * clock. Each clock setter emits ticked, on which a StageElement recomputes its pose; TourActions
 * signals only real changes.
 */
#include "ui/tour/TourStageTypes.h"

namespace didid {

void TourClock::set(StageClock clock) {
    clock_ = std::move(clock);
    Q_EMIT ticked();
}

void TourClock::setMoment(const QString& scene, double t) {
    auto s = OnboardingState::sceneNamed(scene.toStdString());
    if (!s) return;
    clock_.scene = *s;
    clock_.t = t;
    Q_EMIT ticked();
}

void TourClock::setHired(double seconds) {
    // Zero is a real value, the very moment of the hire; only negatives clear it.
    clock_.hired = seconds < 0 ? std::nullopt : std::optional<double>(seconds);
    Q_EMIT ticked();
}

void TourClock::setSwitched(double seconds) {
    clock_.switched = seconds < 0 ? std::nullopt : std::optional<double>(seconds);
    Q_EMIT ticked();
}

void TourClock::setProject(int project, int step, bool byYou) {
    clock_.project = project;
    clock_.projectStep = step;
    clock_.userSwitched = byYou;
    Q_EMIT ticked();
}

void TourClock::setNames(const QString& name, const QString& chief) {
    clock_.name = name.toStdString();
    clock_.chief = chief.toStdString();
    Q_EMIT ticked();
}

QStringList TourClock::cast() {
    QStringList ids;
    for (const auto& person : TourPerson::all()) ids << QString::fromStdString(person.id);
    return ids;
}

QString TourClock::scene() const { return QString::fromUtf8(OnboardingState::sceneName(clock_.scene)); }

void TourActions::setTools(Tools tools) {
    if (tools == tools_) return;
    tools_ = std::move(tools);
    Q_EMIT toolsChanged();
}

void TourActions::setChecking(bool checking) {
    // Shares toolsChanged with the tools, so a repeated value must not signal.
    if (checking == checking_) return;
    checking_ = checking;
    Q_EMIT toolsChanged();
}

void StageElement::setClock(TourClock* clock) {
    if (clock == clock_) return;
    // The old clock must be let go first, or its ticks would keep driving this element. The update
    // below poses it without waiting for a tick.
    disconnect(tick_);
    clock_ = clock;
    if (clock) tick_ = connect(clock, &TourClock::ticked, this, &StageElement::update);
    Q_EMIT clockChanged();
    update();
}

const StageClock& StageElement::now() const {
    // Static because a reference is returned.
    static const StageClock none;
    return clock_ ? clock_->clock() : none;
}

} // namespace didid
