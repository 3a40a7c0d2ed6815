/*
 * Runs the first-run tour as a scene machine whose state is kept by the host, not here. A step
 * copies the stored OnboardingState, changes the copy and hands it to store; refresh then compares
 * its scene with shownScene_ and, on a change, restarts the scene's clock and arms swiping and
 * automatic play. The host is a set of functions, inert until a model is bound, so the same logic
 * runs over the application or over functions given by a caller. Per frame, tick turns the state
 * into a StageClock for the stage, and the stage's buttons come back through the callbacks set on
 * TourActions.
 */
#include "ui/tour/TourFlow.h"

#include "agent/process/ExecutableLocator.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainThread.h"
#include "ui/design/GlyphAvatarStore.h"
#include "ui/model/AppSettings.h"
#include "ui/services/PageServices.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace didid {

namespace TourText {

// Cuts at the first comma, then takes the run up to the next space. " Ada Lovelace,Room 1" becomes
// " Ada Lovelace", start is 1, end is 4, and the result is "Ada". Without a comma the whole field
// is searched; an empty or all-space name gives "".
std::string firstName(const std::string& gecos) {
    auto full = gecos.substr(0, gecos.find(','));
    auto start = full.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    auto end = full.find(' ', start);
    return full.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Only presence is tested, so a stored empty string still wins over the account's name.
std::string helloName(const std::optional<std::string>& stored, const std::string& gecos) {
    if (stored) return *stored;
    return firstName(gecos);
}

} // namespace TourText

namespace {

// Wraps any index into 0 to 2. C++ keeps the dividend's sign in %, so -1 % 3 is -1; adding 3 and
// reducing again gives 2, while 3 gives 0.
int third(int i) { return ((i % 3) + 3) % 3; }

// One clock for the whole process; an empty function means the steady clock.
TourFlow::Clock& viewClock() {
    static TourFlow::Clock clock;
    return clock;
}

std::shared_ptr<UiTimers>& viewTimers() {
    static std::shared_ptr<UiTimers> timers;
    return timers;
}

// getpwuid may find no entry, and its result lives in storage that a later call can overwrite, so
// the text is copied out at once.
std::string accountGecos() {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_gecos) return entry->pw_gecos;
    return {};
}


// Leaves ghSignedIn unset: the paths cannot tell it, and askTools fills it in from a separate
// question.
TourActions::Tools toolsOf(const std::optional<ToolPaths>& paths) {
    TourActions::Tools t;
    if (!paths) return t;
    t.divozo = paths->divozo.has_value();
    t.divozoVersion = paths->divozoVersion;
    t.git = paths->git.has_value();
    t.gh = paths->gh.has_value();
    return t;
}

TourFlow::Host hostOf(AppModel* app) {
    TourFlow::Host h;
    if (!app) {
        h.state = [] { return std::optional<OnboardingState>(); };
        h.setState = [](std::optional<OnboardingState>) {};
        h.setting = [](const std::string&) { return std::optional<std::string>(); };
        h.setSetting = [](const std::string&, const std::string&) {};
        h.toolsReady = [] { return false; };
        h.hasWorkspaces = [] { return false; };
        h.onboarded = [] {};
        h.beginNewCompany = [] {};
        h.timers = std::make_shared<QtTimers>();
        h.tools = [] { return TourActions::Tools{}; };
        // The callbacks are answered at once even without a model, so a recheck still ends and its
        // checking flag is cleared.
        h.relocate = [](std::function<void()> done) { done(); };
        h.signedIn = [](std::function<void(std::optional<bool>)> answer) { answer(std::nullopt); };
    } else {
        // The functions below hold a guarded pointer because they can be called after the model is
        // gone; each one tests it and falls back to an empty answer.
        QPointer<AppModel> m(app);
        h.state = [m] { return m ? m->onboarding() : std::nullopt; };
        h.setState = [m](std::optional<OnboardingState> s) {
            if (m) m->setOnboarding(std::move(s));
        };
        h.setting = [m](const std::string& key) { return m ? m->settings().string(key) : std::nullopt; };
        h.setSetting = [m](const std::string& key, const std::string& value) {
            if (m) m->settings().setString(key, value);
        };
        h.toolsReady = [m] {
            // Only divozo and git decide readiness; a missing gh does not hold it back.
            if (!m || !m->toolPaths()) return false;
            return m->toolPaths()->divozo.has_value() && m->toolPaths()->git.has_value();
        };
        h.hasWorkspaces = [m] { return m && !m->companies().empty(); };
        h.onboarded = [m] {
            if (m) m->setOnboarded();
        };
        h.beginNewCompany = [m] {
            if (m) m->companyFlow().beginNew();
        };
        h.timers = m->timersShared();
        h.tools = [m] { return m ? toolsOf(m->toolPaths()) : TourActions::Tools{}; };
        h.relocate = [m](std::function<void()> done) {
            if (m) m->relocateTools(std::move(done));
            else done();
        };
        h.signedIn = [m](std::function<void(std::optional<bool>)> answer) {
            if (!m || !m->toolPaths() || !m->toolPaths()->gh) return answer(std::nullopt);
            m->pages().askGitHubSignIn(m->anchor(), std::move(answer));
        };
        h.launchedAt = m->launchedAt();
    }
    // Applied last so that a clock or timers set through useClock and useTimers win over both
    // branches. They are copied into the host, so a later change reaches only hosts built after
    // it.
    h.now = viewClock() ? viewClock() : TourFlow::Clock([] { return std::chrono::steady_clock::now(); });
    if (viewTimers()) h.timers = viewTimers();
    h.gecos = accountGecos();
    return h;
}

} // namespace

void TourFlow::useClock(Clock clock) { viewClock() = std::move(clock); }

void TourFlow::useTimers(std::shared_ptr<UiTimers> timers) { viewTimers() = std::move(timers); }

OnboardingState::Time TourFlow::viewNow() { return viewClock() ? viewClock()() : std::chrono::steady_clock::now(); }

// Starts on the inert host and leaves setUp to start, so no name, tool or scene is read before the
// model is known.
TourFlow::TourFlow(QObject* parent)
    : AppBound(nullptr, parent), host_(hostOf(nullptr)), clock_(new TourClock(this)), actions_(new TourActions(this)) {}

// The given host must have state, setState, setting, setSetting, now and timers filled, since they
// are used without a null test; tools, relocate and signedIn may be empty.
TourFlow::TourFlow(Host host, QObject* parent)
    : AppBound(nullptr, parent), host_(std::move(host)), clock_(new TourClock(this)), actions_(new TourActions(this)) {
    setUp();
}

// The host is replaced before setUp reads from it, and the signals are connected last, so refresh
// always compares with a shownScene_ taken from this model.
void TourFlow::start() {
    host_ = hostOf(model_);
    setUp();
    if (model_) {
        connect(model_, &AppModel::onboardingChanged, this, &TourFlow::refresh);
        connect(model_, &AppModel::toolPathsChanged, this, &TourFlow::toolsMoved);
    }
}

void TourFlow::setUp() {
    name_ = TourText::helloName(host_.setting("ceoName"), host_.gecos);
    sceneStart_ = host_.now();
    appeared_ = sceneStart_;
    // True for a launch less than four seconds ago: 3.9 s counts, 4.0 s does not.
    quickStart_ = sceneStart_ - host_.launchedAt < std::chrono::seconds(4);
    actions_->onHire = [this] { hire(); };
    actions_->onPick = [this](int index) { pick(index, true); };
    actions_->onRecheck = [this] { recheck(); };
    askTools();
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    // Taken over without a scene change, so the first refresh does not mistake a resumed scene for
    // a new one. A tour resumed in projects still has to be entered, as that is what arms swiping
    // and automatic play; passing no previous scene keeps the window from being resized.
    shownScene_ = state().scene;
    if (shownScene_ == OnboardingState::Scene::projects) sceneEntered(std::nullopt, shownScene_);
}

TourFlow::~TourFlow() = default;

OnboardingState TourFlow::state() const { return host_.state().value_or(OnboardingState{}); }

QString TourFlow::scene() const { return QString::fromUtf8(OnboardingState::sceneName(state().scene).data()); }

void TourFlow::setName(const QString& name) {
    auto text = name.toStdString();
    // Stopping on equal text keeps a two-way QML binding from looping. The text stays in the flow
    // until confirmName stores it.
    if (text == name_) return;
    name_ = text;
    Q_EMIT nameChanged();
}

QString TourFlow::chiefName() const { return QString::fromStdString(state().chiefName); }

// Saves each edit untrimmed, so spaces can be typed; next trims it. The host's state is read
// directly because state() would supply a fresh one, and saving that would bring back a tour that
// has ended.
void TourFlow::setChiefName(const QString& name) {
    auto s = host_.state();
    if (!s || s->chiefName == name.toStdString()) return;
    s->chiefName = name.toStdString();
    store(*s);
}

void TourFlow::store(OnboardingState s) {
    host_.setState(s);
    refresh();
}

// The scene is entered before the signal, so listeners already see the new start time. The signal
// goes out even when the scene is unchanged, because names, project and finishing are announced by
// it too.
void TourFlow::refresh() {
    auto now = state().scene;
    if (now != shownScene_) sceneEntered(shownScene_, now);
    Q_EMIT stateChanged();
}

void TourFlow::sceneEntered(std::optional<OnboardingState::Scene> from, OnboardingState::Scene to) {
    shownScene_ = to;
    sceneStart_ = host_.now();
    if (from == OnboardingState::Scene::hello && to != OnboardingState::Scene::hello) Q_EMIT sizeWindow(1000, 668, 700);
    swiping_ = to == OnboardingState::Scene::projects;
    swipe_ = 0;
    // The start time also serves as this visit's identity: autoplay compares it later to notice
    // that the scene was entered anew.
    if (swiping_) autoplay(sceneStart_, 0);
}

StageClock TourFlow::stageClock(OnboardingState::Time now) const {
    auto seconds = [now](OnboardingState::Time from) { return std::chrono::duration<double>(now - from).count(); };
    const auto s = state();
    StageClock c;
    // The scene comes from shownScene_, not from the state, because sceneStart_ belongs to it; a
    // new scene is then never paired with the old one's seconds. With a start at 10 s, a hire at
    // 12 s and now at 13.5 s, t is 3.5 and hired is 1.5.
    c.scene = shownScene_;
    c.t = seconds(sceneStart_);
    if (s.hiredAt) c.hired = seconds(*s.hiredAt);
    if (s.switchedAt) c.switched = seconds(*s.switchedAt);
    c.project = s.project;
    c.projectStep = s.projectStep;
    c.userSwitched = s.userSwitched;
    c.name = s.name;
    c.chief = s.chiefName;
    return c;
}

void TourFlow::tick() {
    const auto now = host_.now();
    clock_->set(stageClock(now));
    shownFor_ = std::chrono::duration<double>(now - appeared_).count();
    Q_EMIT ticked();
}

void TourFlow::appear() {
    appeared_ = host_.now();
    // Asked for now so that the stage's first frames find them ready.
    auto& store = GlyphAvatarStore::shared();
    for (const auto& person : TourPerson::all()) store.image(QString::fromStdString(person.name), QStringLiteral("glyphs"));
    store.image(QStringLiteral("Chief of Staff"), QStringLiteral("glyphs"));
    // Sets the clock and shownFor_ right away, so nothing shows the values from before the view
    // appeared.
    tick();
}

void TourFlow::toolsMoved() {
    askTools();
    Q_EMIT toolsChanged();
}

void TourFlow::askTools() {
    auto tools = host_.tools ? host_.tools() : TourActions::Tools{};
    // An earlier sign-in answer may belong to other tools, so it goes back to undetermined until
    // the new answer comes.
    tools.ghSignedIn = std::nullopt;
    actions_->setTools(tools);
    if (!host_.signedIn) return;
    // Numbers the question so that only the latest answer counts: if ask 2 starts while ask 1 is
    // still open, the answer to 1 finds signInAsk_ at 2 and is dropped.
    const int ask = ++signInAsk_;
    QPointer<TourFlow> self(this);
    host_.signedIn([self, ask](std::optional<bool> answer) {
        if (!self || ask != self->signInAsk_) return;
        auto t = self->actions_->tools();
        t.ghSignedIn = answer;
        self->actions_->setTools(t);
    });
}

void TourFlow::recheck() {
    if (!host_.relocate) return;
    // Set before the call, because the host may run the callback before relocate returns; the
    // other order would leave the flag on.
    actions_->setChecking(true);
    QPointer<TourFlow> self(this);
    host_.relocate([self] {
        if (!self) return;
        self->actions_->setChecking(false);
        // Called even when the paths came out the same, so the sign-in is asked again as well.
        self->toolsMoved();
    });
}

bool TourFlow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !swiping_) return QObject::eventFilter(watched, event);
    // A wheel event reaches the filter once per receiver on its way up; take it at the window.
    if (!watched->isWindowType()) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    QPointF delta = wheel->pixelDelta();
    // Wheels without pixel deltas report angles, commonly 120 a notch, which becomes 30 here. Two
    // notches sideways make 60, which does not exceed swipeThreshold; a third does.
    if (delta.isNull()) delta = QPointF(wheel->angleDelta()) / 4.0;
    switch (wheel->phase()) {
    case Qt::ScrollBegin: scroll(QStringLiteral("began"), delta.x(), delta.y()); break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum: scroll(QStringLiteral("changed"), delta.x(), delta.y()); break;
    case Qt::ScrollEnd: scroll(QStringLiteral("ended"), delta.x(), delta.y()); break;
    case Qt::NoScrollPhase: {
        if (!gesture_) {
            gesture_ = true;
            scroll(QStringLiteral("began"), 0, 0);
        }
        scroll(QStringLiteral("changed"), delta.x(), delta.y());
        // Each event outdates the timers before it, so the gesture ends 150 ms after the last one.
        // With events at 0 and 100 ms, the timer at 150 ms holds an old serial and does nothing;
        // the one at 250 ms ends it.
        const int serial = ++gestureSerial_;
        host_.timers->after(std::chrono::milliseconds(150), this, [this, serial] {
            if (serial == gestureSerial_) endGesture();
        });
        break;
    }
    }
    return false;
}

void TourFlow::endGesture() {
    if (!gesture_) return;
    // Cleared even if the scene was left meanwhile and scroll ignores the call, so the next run of
    // events starts a new gesture.
    gesture_ = false;
    scroll(QStringLiteral("ended"), 0, 0);
}

void TourFlow::confirmName() {
    auto name = trimmedAsciiWhitespace(name_);
    host_.setSetting("ceoName", name);
    auto s = host_.state();
    if (!s) return;
    // Name and scene go into one store, so listeners never see the chief scene with the old name.
    s->name = name;
    s->scene = OnboardingState::Scene::chief;
    store(*s);
}

void TourFlow::next() {
    using Scene = OnboardingState::Scene;
    auto s = state();
    switch (s.scene) {
    case Scene::hello: confirmName(); break;
    case Scene::chief: {
        auto chief = trimmedAsciiWhitespace(s.chiefName);
        if (chief.empty()) return;
        host_.setSetting("cosName", chief);
        // Saves the trimmed name only into a state that exists, since s may be a fresh one. go
        // then reads the state again and so keeps this change.
        if (auto stored = host_.state()) {
            stored->chiefName = chief;
            store(*stored);
        }
        go(Scene::team);
        break;
    }
    case Scene::team: go(Scene::hire); break;
    case Scene::hire:
        // The first press hires and lets the timer lead on to the engine scene; a second press
        // skips the rest of the pause.
        if (!s.hiredAt) hire();
        else go(Scene::engine);
        break;
    case Scene::engine: go(Scene::projects); break;
    case Scene::projects: go(Scene::welcome); break;
    case Scene::welcome: finish(); break;
    }
}

void TourFlow::go(OnboardingState::Scene scene) {
    auto s = host_.state();
    // Going to the current scene does nothing, so its clock is not restarted.
    if (!s || s->scene == scene) return;
    s->scene = scene;
    store(*s);
}

void TourFlow::goTo(const QString& scene) {
    if (auto named = OnboardingState::sceneNamed(scene.toStdString())) go(*named);
}

void TourFlow::hire() {
    auto s = host_.state();
    // Works once: hiredAt stays in the state, so coming back to this scene does not hire again.
    if (!s || s->scene != OnboardingState::Scene::hire || s->hiredAt) return;
    s->hiredAt = host_.now();
    store(*s);
    host_.timers->after(hirePause, this, [this] {
        auto now = host_.state();
        // The user may have moved on during the pause; without this test the timer would pull them
        // back to the engine scene.
        if (now && now->scene == OnboardingState::Scene::hire) go(OnboardingState::Scene::engine);
    });
}

void TourFlow::pick(int index, bool byYou) {
    auto s = host_.state();
    if (!s || s->scene != OnboardingState::Scene::projects) return;
    const int target = third(index);
    const int current = third(s->project);
    // Choosing the project already shown is no switch, so it does not set userSwitched and
    // automatic play goes on.
    if (target == current) return;
    // Among three projects, two steps forward equal one back. From 0 to index -1 the target is 2,
    // d is 2 and the step is -1; from 2 to index 3 the target is 0, d is 1 and the step is 1.
    const int d = third(target - current);
    s->projectStep = d == 1 ? 1 : -1;
    s->project = target;
    s->switchedAt = host_.now();
    if (byYou) s->userSwitched = true;
    store(*s);
}

void TourFlow::autoplay(OnboardingState::Time started, int turn) {
    // Counted from the scene's start rather than from the last turn, so late timers do not add up.
    // Turn 0 is due at 2200 ms, turn 1 at 5000 ms and the last, turn 11, at 33000 ms; an overdue
    // turn waits 0.
    auto due = started + autoplayFirst + autoplayEvery * turn;
    auto wait = std::max(std::chrono::milliseconds(0),
                         std::chrono::duration_cast<std::chrono::milliseconds>(due - host_.now()));
    host_.timers->after(wait, this, [this, started, turn] {
        auto s = host_.state();
        // A pick by hand, another scene, or the scene entered anew (with its own play) ends it.
        if (!s || s->scene != OnboardingState::Scene::projects || s->userSwitched || sceneStart_ != started) return;
        pick(s->project + 1, false);
        if (turn + 1 < autoplayTurns) autoplay(started, turn + 1);
    });
}

void TourFlow::scroll(const QString& phase, double dx, double dy) {
    if (!swiping_) return;
    const bool ended = phase == QLatin1String("ended");
    // Mostly vertical movement is not counted towards a swipe, but an end must pass whatever its
    // deltas, as it often carries none and is what settles the swipe.
    if (!(std::abs(dy) < std::abs(dx) || ended)) return;
    if (phase == QLatin1String("began")) swipe_ = 0;
    swipe_ += dx;
    if (ended || phase == QLatin1String("cancelled")) {
        // Moving left brings the next project: three deltas of -25 sum to -75 and pick project +
        // 1. A sum of exactly 60 either way turns nothing.
        if (swipe_ < -swipeThreshold) pick(state().project + 1, true);
        else if (swipe_ > swipeThreshold) pick(state().project - 1, true);
        swipe_ = 0;
    }
}

void TourFlow::finish() {
    if (!host_.state() || leaving_) return;
    swiping_ = false;
    leaving_ = true;
    Q_EMIT leavingChanged();
    Q_EMIT restoreWindow();
    // Read before the waits, so the choice to begin a new company rests on what existed when the
    // user finished.
    const bool wasEmpty = !host_.hasWorkspaces();
    host_.timers->after(finishFade, this, [this, wasEmpty] {
        if (auto s = host_.state()) {
            s->finishing = true;
            store(*s);
        }
        host_.timers->after(finishClear, this, [this, wasEmpty] {
            // Marked as onboarded before the state is cleared, so the tour is never gone without
            // being recorded as done. The new company begins last, 1220 ms after the finish.
            host_.onboarded();
            host_.setState(std::nullopt);
            refresh();
            if (wasEmpty) host_.beginNewCompany();
        });
    });
}

} // namespace didid
