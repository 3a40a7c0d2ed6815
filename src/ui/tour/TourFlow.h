#pragma once

// The first-run tour's controller: every scene change, the staged hire, the projects
// scene's automatic play and swipes, and the finish sequence that hands over to creating
// the first workspace. It reads and writes the tour's state through its host (the
// application model in the application, plain functions in tests); every timed step reads
// the state again after its wait. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/OnboardingState.h"
#include "ui/tour/StageClock.h"
#include "ui/tour/TourStageTypes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class UiTimers;

namespace TourText {
// The first word of an account's full name as the password database gives it (the
// comment field up to its first comma); "" for none.
std::string firstName(const std::string& gecos);
// The name pre-filled in the hello scene: the stored "ceoName", else the account's first
// name, else "".
std::string helloName(const std::optional<std::string>& stored, const std::string& gecos);
} // namespace TourText

class TourFlow : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString scene READ scene NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString chiefName READ chiefName WRITE setChiefName NOTIFY stateChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY leavingChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY stateChanged)
    Q_PROPERTY(int project READ project NOTIFY stateChanged)
    Q_PROPERTY(bool toolsReady READ toolsReady NOTIFY toolsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(didid::TourClock* clock READ clock CONSTANT)
    Q_PROPERTY(didid::TourActions* actions READ actions CONSTANT)
    // Seconds since the tour view appeared (the hello scene's clock), as of the last tick.
    Q_PROPERTY(double shownFor READ shownFor NOTIFY ticked)
    // The window is sized at once when the application started moments ago.
    Q_PROPERTY(bool quickStart READ quickStart CONSTANT)

public:
    using Clock = std::function<OnboardingState::Time()>;
    struct Host {
        std::function<std::optional<OnboardingState>()> state;
        std::function<void(std::optional<OnboardingState>)> setState;
        std::function<std::optional<std::string>(const std::string&)> setting;
        std::function<void(const std::string&, const std::string&)> setSetting;
        std::function<bool()> toolsReady;
        // What the tool location found (sign-in not included), and a re-location.
        std::function<TourActions::Tools()> tools;
        std::function<void(std::function<void()> done)> relocate;
        // `gh auth status`, answered on the main thread; null when gh is not found.
        std::function<void(std::function<void(std::optional<bool>)> answer)> signedIn;
        OnboardingState::Time launchedAt{};
        std::function<bool()> hasWorkspaces;
        // "onboarded" stored; no more onboarding needed.
        std::function<void()> onboarded;
        std::function<void()> beginNewCompany;
        std::shared_ptr<UiTimers> timers;
        Clock now;
        // The account's full name field from the password database.
        std::string gecos;
    };

    // The hire's pause before the engine scene, the carousel's pace, the finish's waits.
    static constexpr std::chrono::milliseconds hirePause{2600};
    static constexpr std::chrono::milliseconds autoplayFirst{2200};
    static constexpr std::chrono::milliseconds autoplayEvery{2800};
    static constexpr int autoplayTurns = 12;
    static constexpr std::chrono::milliseconds finishFade{700};
    static constexpr std::chrono::milliseconds finishClear{520};
    static constexpr double swipeThreshold = 60;

    // Made by the tour's view: over its engine's application model as QML begins it, on
    // its timers and the clock below.
    explicit TourFlow(QObject* parent = nullptr);
    // The clock and timers of flows made by the view; tests and the scene run fix them
    // (null: the steady clock and the application's timers).
    static void useClock(Clock clock);
    static void useTimers(std::shared_ptr<UiTimers> timers);
    // What that clock says now.
    static OnboardingState::Time viewNow();
    TourFlow(Host host, QObject* parent = nullptr);
    ~TourFlow() override;

    // The stored state, or a fresh one when none is stored (never stored from here).
    OnboardingState state() const;
    QString scene() const;
    QString name() const { return QString::fromStdString(name_); }
    void setName(const QString& name);
    QString chiefName() const;
    void setChiefName(const QString& name);
    bool leaving() const { return leaving_; }
    bool finishing() const { return state().finishing; }
    int project() const { return state().project; }
    bool toolsReady() const { return host_.toolsReady && host_.toolsReady(); }
    bool empty() const { return !host_.hasWorkspaces || !host_.hasWorkspaces(); }
    TourClock* clock() const { return clock_; }
    TourActions* actions() const { return actions_; }
    double shownFor() const { return shownFor_; }
    bool quickStart() const { return quickStart_; }
    OnboardingState::Time sceneStart() const { return sceneStart_; }
    // The stage's clock at a moment: the scene's seconds, the hire's and the switch's.
    StageClock stageClock(OnboardingState::Time now) const;
    OnboardingState::Time now() const { return host_.now(); }

    // The hello scene's Next: the typed name is stored and the chief scene follows.
    Q_INVOKABLE void confirmName();
    Q_INVOKABLE void next();
    void go(OnboardingState::Scene scene);
    Q_INVOKABLE void goTo(const QString& scene);
    Q_INVOKABLE void hire();
    Q_INVOKABLE void pick(int index, bool byYou);
    Q_INVOKABLE void finish();
    // One horizontal scroll event of a swipe: its phase ("began", "changed", "ended",
    // "cancelled") and deltas; a gesture that adds up past the threshold turns the carousel.
    Q_INVOKABLE void scroll(const QString& phase, double dx, double dy);
    // The state changed from elsewhere (a tour begun anew).
    Q_INVOKABLE void refresh();
    // One display frame: the stage's clock and the hello scene's seconds from now.
    Q_INVOKABLE void tick();
    // The tour view came on screen: its hello clock restarts and the portraits are asked for.
    Q_INVOKABLE void appear();
    // Locate the tools again (the settings' re-detection); `checking` while it runs.
    Q_INVOKABLE void recheck();
    // The tool paths changed: the tools and the sign-in are asked again.
    Q_INVOKABLE void toolsMoved();
    // Seen by the swipe monitor (every wheel event of the application, passed on).
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void stateChanged();
    void nameChanged();
    void leavingChanged();
    void toolsChanged();
    // The view restores the window's own frame (the finish) or sizes it for a scene.
    void restoreWindow();
    void sizeWindow(int width, int height, int milliseconds);
    void ticked();

private:
    // Over the model QML bound the flow to.
    void start() override;
    // Reads the host: the name, the scene's clock, the tools; watches the wheel.
    void setUp();
    void store(OnboardingState s);
    void sceneEntered(std::optional<OnboardingState::Scene> from, OnboardingState::Scene to);
    void autoplay(OnboardingState::Time started, int turn);
    void askTools();
    void endGesture();

    Host host_;
    std::string name_;
    OnboardingState::Scene shownScene_ = OnboardingState::Scene::hello;
    OnboardingState::Time sceneStart_{};
    bool leaving_ = false;
    double swipe_ = 0;
    bool swiping_ = false;
    TourClock* clock_ = nullptr;
    TourActions* actions_ = nullptr;
    OnboardingState::Time appeared_{};
    double shownFor_ = 0;
    bool quickStart_ = false;
    std::optional<bool> signedIn_;
    int signInAsk_ = 0;
    // Wheel events without phases (most X11 touchpads) end a gesture after a pause.
    bool gesture_ = false;
    int gestureSerial_ = 0;
};

} // namespace didid
