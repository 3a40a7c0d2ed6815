/*
 * Presents the app model's state to the window as plain strings, flags and sizes, and turns the
 * window's key presses, links and tour steps into calls on the model. Nearly all getters compute
 * from the model when asked and store nothing; the constructor wires the model's and navigation's
 * change signals to the shell's own, which tell the view to read again. The decisions about
 * layers, sizes and Escape are left to the functions in the shell namespace, which get plain
 * values gathered here. Without a model the getters give fixed defaults and the actions do
 * nothing.
 */
#include "ui/shell/Shell.h"

#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/FloatingBrowsers.h"
#include "ui/model/QtValues.h"
#include "ui/shell/ShellRules.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QScreen>

namespace didid {

namespace {


// Gathers the flags that layer(), content() and sidebarKind() all decide from, so the three
// answers come from the same facts. Drafts and flows are reduced to whether they exist; their
// contents play no part in the choice.
shell::FrameState frameOf(const AppModel& m, bool tourMode) {
    shell::FrameState s;
    s.tourMode = tourMode;
    s.showingWorkspaces = m.showingWorkspaces();
    s.companyDraft = m.companyFlow().draft().has_value();
    s.hire = m.hireFlow().state().has_value();
    s.projectDraft = m.projectFlow().draft().has_value();
    s.companiesEmpty = m.companies().empty();
    return s;
}

} // namespace

// The office comes from the model when there is one, and the `office` argument counts only without
// it. In that case nothing is connected, as there is nothing to follow.
Shell::Shell(AppModel* model, OfficeContext* office, QObject* parent)
    : PageModel(model ? OfficeRef::of(model) : OfficeRef(office), parent), model_(model) {
    if (!model_) return;
    // Many sources feed the single frameChanged, since one change can alter several getters at
    // once: a new company draft, for example, goes into the layer, the content and the sidebar
    // kind together.
    for (auto signal : {&AppModel::showingWorkspacesChanged, &AppModel::companyDraftChanged, &AppModel::hireChanged,
                        &AppModel::projectDraftChanged, &AppModel::companiesChanged,
                        &AppModel::selectedCompanyIdChanged})
        connect(model_, signal, this, &Shell::frameChanged);
    // The headings name the routed employee or task.
    model_->onSnap(snap_part::people | snap_part::tasks, this, [this] { Q_EMIT frameChanged(); });
    auto* nav = &model_->navigation();
    // The floating browser's window is an inspector view; the model holds no page's QML.
    nav->floating().setWindowSource(QUrl(QStringLiteral("qrc:/Didid/inspector/FloatingBrowserWindow.qml")));
    for (auto signal :
         {&Navigation::routeChanged, &Navigation::splitEmployeeIdChanged, &Navigation::inspectorChanged})
        connect(nav, signal, this, &Shell::frameChanged);
    // A change signal tells only of later changes. A task requested, or a tour needed, before
    // these connections were made is picked up by the two direct calls that end the constructor.
    connect(nav, &Navigation::openTaskIdChanged, this, &Shell::openRequestedTask);
    connect(nav, &Navigation::preparedEmployeeIdChanged, this, &Shell::preparedEmployeeChanged);
    connect(model_, &AppModel::needsOnboardingChanged, this, &Shell::startTourIfNeeded);
    // Both signals are needed: the tour's own getters change, and the tour mode is also an input
    // to the frame's layer and content.
    connect(model_, &AppModel::onboardingChanged, this, [this] {
        Q_EMIT tourChanged();
        Q_EMIT frameChanged();
    });
    // The reactions also run on the window's first appearance.
    openRequestedTask();
    startTourIfNeeded();
}

// An engine with no model still gets a shell, one that answers with the defaults.
Shell* Shell::create(QQmlEngine* engine, QJSEngine*) {
    auto* model = page_context::of(engine);
    return new Shell(model, model ? model->office() : nullptr);
}

QString Shell::layer() const {
    if (!model_) return QStringLiteral("workspace");
    return qText(shell::toString(shell::windowLayer(frameOf(*model_, tourMode()))));
}

QString Shell::content() const {
    if (!model_) return QStringLiteral("welcome");
    return qText(shell::toString(shell::contentKind(frameOf(*model_, tourMode()))));
}

QString Shell::sidebarKind() const {
    if (!model_) return QStringLiteral("main");
    return qText(shell::toString(shell::sidebarKind(frameOf(*model_, tourMode()))));
}

bool Shell::hasWorkspace() const { return model_ && model_->selectedCompanyId().has_value(); }

QString Shell::page() const {
    if (!model_) return QStringLiteral("floor");
    // A route text "a/b" gives "a". Without a slash, find() returns npos and substr() takes the
    // whole text.
    auto text = model_->navigation().route().text();
    return qText(text.substr(0, text.find('/')));
}

QString Shell::pageType() const {
    return model_ ? qText(shell::pageType(model_->navigation().route().kind)) : QString();
}
QString Shell::pageTitle() const {
    return model_ ? qText(shell::pageTitle(model_->navigation().route().kind)) : QString();
}

// Read from the same routedView() result as split(), so the main page and the one beside it are
// always worked out from one route and one split id.
QString Shell::pageArgument() const {
    if (!model_) return {};
    return qText(shell::routedView(model_->navigation().route(), model_->navigation().splitEmployeeId()).argument);
}

QString Shell::split() const {
    if (!model_) return {};
    return qText(shell::routedView(model_->navigation().route(), model_->navigation().splitEmployeeId()).split);
}

// The name is looked up in the current snapshot at each call, so a rename shows once frameChanged
// is emitted. An id that is no longer in the snapshot gets a general wording instead of an empty
// heading; other kinds of route use their fixed title.
QString Shell::pageHeading() const {
    if (!model_) return {};
    const auto& route = model_->navigation().route();
    if (route.kind == Route::Kind::employee) {
        const Employee* e = model_->snap().employee(route.id);
        return e ? qText(e->name) : QStringLiteral("Former employee");
    }
    if (route.kind == Route::Kind::task) {
        const WorkTask* t = model_->snap().task(route.id);
        return t ? qText(t->key + " \u00b7 " + t->title) : QStringLiteral("Task");
    }
    return pageTitle();
}

QString Shell::preparedEmployee() const {
    return model_ ? qText(model_->navigation().preparedEmployeeId().value_or("")) : QString();
}

QString Shell::splitHeading() const {
    if (!model_) return {};
    // Asks routedView() instead of taking the stored split id, so the heading is empty whenever
    // split() is.
    auto id = shell::routedView(model_->navigation().route(), model_->navigation().splitEmployeeId()).split;
    if (id.empty()) return {};
    const Employee* e = model_->snap().employee(id);
    return e ? qText(e->name) : QStringLiteral("Former employee");
}

bool Shell::hasInspector() const { return model_ && model_->navigation().inspector().has_value(); }

QString Shell::inspectorKind() const {
    if (!hasInspector()) return {};
    // The hasInspector() test above makes this dereference valid. Any kind other than file reads
    // as "browser".
    return model_->navigation().inspector()->kind == InspectorItem::Kind::file ? QStringLiteral("file")
                                                                                : QStringLiteral("browser");
}

QString Shell::inspectorValue() const {
    return hasInspector() ? qText(model_->navigation().inspector()->value) : QString();
}

// True only for a draft that carries an editingId; a draft without one gives false, as does having
// no draft.
bool Shell::editingCompany() const {
    return model_ && model_->companyFlow().draft() && model_->companyFlow().draft()->editingId;
}
bool Shell::editingProject() const {
    return model_ && model_->projectFlow().draft() && model_->projectFlow().draft()->editingId;
}

namespace {
// The primary screen's area without the space the system reserves, such as a taskbar. With no
// screen at all, a fixed rectangle stands in so the size getters still have something to work
// from.
QRect freeArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1360, 880);
}
} // namespace

int Shell::minimumWidth() const { return static_cast<int>(shell::minimumWindowSize(tourMode()).width); }
// Unlike the width, the height is fitted to the free area of the screen. The cast drops any
// fraction.
int Shell::minimumHeight() const {
    const QRect free = freeArea();
    return static_cast<int>(shell::fittedMinimumSize({double(free.width()), double(free.height())}, tourMode()).height);
}

QRect Shell::firstFrame() const {
    const QRect free = freeArea();
    const auto f = shell::firstWindowFrame({double(free.x()), double(free.y()), double(free.width()), double(free.height())},
                                           tourMode());
    return {int(f.x), int(f.y), int(f.width), int(f.height)};
}

// ---- Keyboard shortcuts

void Shell::toggleCommandBar() {
    if (!model_) return;
    // The seed is emptied before the bar's flag changes, so whatever reacts to the bar appearing
    // already finds it empty.
    model_->setCommandSeed("");
    model_->setShowCommandBar(!model_->showCommandBar());
}

void Shell::openCommandBar() {
    if (!model_) return;
    model_->setCommandSeed("");
    model_->setShowCommandBar(true);
}

void Shell::toggleSidebar() {
    if (model_) model_->setSidebarVisible(!model_->sidebarVisible());
}

void Shell::beginHire() {
    if (model_) model_->hireFlow().begin();
}

// Collects what is open and lets escapeAction() pick one action, so a press runs a single case:
// with several things open, the rule's choice decides which goes first. The overlays go together,
// as putting them away is one action.
void Shell::escape() {
    if (!model_) return;
    shell::EscapeState s;
    s.projectDraft = model_->projectFlow().draft().has_value();
    s.showCommandBar = model_->showCommandBar();
    s.hire = model_->hireFlow().state().has_value();
    s.companyDraft = model_->companyFlow().draft().has_value();
    s.themePreview = model_->themePreview().has_value();
    s.inspector = model_->navigation().inspector().has_value();
    switch (shell::escapeAction(s)) {
    // Nothing typed is lost: each wizard's draft waits for its next opening.
    case shell::EscapeAction::closeProjectWizard: model_->projectFlow().putAway(); break;
    case shell::EscapeAction::closeInspector: model_->closeInspector(); break;
    case shell::EscapeAction::closeOverlays:
        model_->setShowCommandBar(false);
        model_->hireFlow().putAway();
        model_->companyFlow().putAway();
        break;
    }
}

void Shell::selectProjectAt(int digit) {
    if (!model_) return;
    // A digit for which the rule finds no project leaves the selection as it is.
    if (auto id = shell::projectForShortcut(model_->snap().projects, digit)) model_->selectProject(*id);
}

void Shell::beginNewCompany() {
    if (model_) model_->companyFlow().beginNew();
}

// ---- Links

bool Shell::openUrl(const QUrl& url) {
    if (!model_) return false;
    // The link's path is the file to open: "didid-open:/a/b.txt" opens "/a/b.txt". A link of this
    // scheme without a path is refused with false.
    if (url.scheme() == QLatin1String("didid-open")) {
        if (url.path().isEmpty()) return false;
        model_->navigation().openFile(url.path().toStdString());
        return true;
    }
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return false;
    // Whether the file is there is asked off the GUI thread; the model's anchor, as the shell
    // may go before the answer comes.
    startJob<bool>(
        model_->anchor(), model_->runtime(), JobKind::read, [path = url.toLocalFile()] { return QFileInfo::exists(path); },
        [model = model_, path = url.toLocalFile().toStdString()](std::optional<bool> exists, std::exception_ptr) {
            // An answer that holds no value is treated like a missing file: nothing opens.
            if (model && exists && *exists) model->navigation().openFile(path);
        });
    // True means the link was taken, not that the file exists, as the check may still be running.
    return true;
}

// ---- Tour

bool Shell::tourShown() const { return model_ && model_->onboarding().has_value(); }

bool Shell::tourFinishing() const { return model_ && model_->onboarding() && model_->onboarding()->finishing; }

void Shell::startTour() {
    if (model_) model_->setOnboarding(OnboardingState{});
}

void Shell::finishTour() {
    if (!model_ || !model_->onboarding()) return;
    // The tour state is still set here, so if this call raises needsOnboardingChanged,
    // startTourIfNeeded() sees a tour shown and does not begin another.
    model_->setOnboarded();
    model_->setOnboarding(std::nullopt);
}

void Shell::startTourIfNeeded() {
    // A tour already running is left alone, since startTour() would replace its state with a fresh
    // one.
    if (!model_ || !model_->needsOnboarding() || tourShown()) return;
    startTour();
}

void Shell::openRequestedTask() {
    if (!model_ || !model_->navigation().openTaskId()) return;
    // Copied, as the clearing below empties the stored value. If that clearing signals a change,
    // this method is entered again and returns at its first check, so the task is shown once.
    auto id = *model_->navigation().openTaskId();
    // Cleared first, so the same id asked again opens the page again.
    model_->navigation().setOpenTaskId(std::nullopt);
    model_->showTask(id);
}

// ---- Sidebar top bar

void Shell::nudge() {
    // A shell can be made with no office, and then this does nothing.
    if (office()) act(office()->kick());
}

} // namespace didid
