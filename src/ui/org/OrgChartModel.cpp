/*
 * Presents the company's people as a laid-out chart and turns gestures on it into view changes and
 * moves. rebuild takes the company snapshot, computes layout_, and fills the node and box lists,
 * the connector path and the subtitle from it. Zooming, panning and fitting all end in setView,
 * whose adjusted flag decides whether a resized viewport is fitted again. A drop becomes pending_,
 * which waits for confirmMove or cancelMove; the move goes to the office service, and the chart is
 * redrawn from snapshots, not edited in place.
 */
#include "ui/org/OrgChartModel.h"

#include "agent/office/OfficeService.h"
#include "core/util/Time.h"
#include "ui/app/AppModel.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/model/OfficeContext.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"

#include <chrono>

namespace didid {

namespace {

using OrgNodeRow = OrgChartModel::Node;
using OrgBoxRow = OrgChartModel::Box;

// Rows are keyed by employee id. The view reads a field through its role name, so a new field of
// Node also needs a role here.
KeyedListModel<OrgNodeRow>* orgNodeList(QObject* parent) {
    using N = OrgNodeRow;
    using Role = KeyedListModel<N>::Role;
    auto* list =
        new KeyedListModel<N>([](const N& n) { return n.id; },
                              std::vector<Role>{
                                  {"employeeId", [](const N& n) { return QVariant(n.id); }},
                                  {"name", [](const N& n) { return QVariant(n.name); }},
                                  {"title", [](const N& n) { return QVariant(n.title); }},
                                  {"line", [](const N& n) { return QVariant(n.line); }},
                                  {"avatar", [](const N& n) { return QVariant(n.avatar); }},
                                  {"status", [](const N& n) { return QVariant(n.status); }},
                                  {"pinned", [](const N& n) { return QVariant(n.pinned); }},
                                  {"tooltip", [](const N& n) { return QVariant(n.tooltip); }},
                                  {"hireReportTitle", [](const N& n) { return QVariant(n.hireReportTitle); }},
                                  {"pinTitle", [](const N& n) { return QVariant(n.pinTitle); }},
                                  {"nodeX", [](const N& n) { return QVariant(n.x); }},
                                  {"nodeY", [](const N& n) { return QVariant(n.y); }},
                              },
                              parent);
    list->setRolesFollowItems(true);
    return list;
}

KeyedListModel<OrgBoxRow>* orgBoxList(QObject* parent) {
    using B = OrgBoxRow;
    using Role = KeyedListModel<B>::Role;
    auto* list =
        new KeyedListModel<B>([](const B& b) { return b.id; },
                              std::vector<Role>{
                                  {"groupId", [](const B& b) { return QVariant(b.id); }},
                                  {"groupName", [](const B& b) { return QVariant(b.name); }},
                                  {"boxX", [](const B& b) { return QVariant(b.rect.x()); }},
                                  {"boxY", [](const B& b) { return QVariant(b.rect.y()); }},
                                  {"boxWidth", [](const B& b) { return QVariant(b.rect.width()); }},
                                  {"boxHeight", [](const B& b) { return QVariant(b.rect.height()); }},
                              },
                              parent);
    list->setRolesFollowItems(true);
    return list;
}

// Twelve significant digits keep large coordinates exact enough, where the default of six would
// turn 12345.67 into 12345.7. Trailing zeros are left out, so 240.0 is written "240", and the
// decimal point does not depend on the locale.
QString orgNumber(double v) { return QString::number(v, 'g', 12); }

// Writes the steps as SVG path data: a move to (10, 20) and a line to (10, 60) give "M 10 20 L 10
// 60". No steps give an empty text.
QString svgPath(const std::vector<OrgLayout::PathStep>& steps) {
    using K = OrgLayout::PathStep::Kind;
    QString out;
    for (const auto& s : steps) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        switch (s.kind) {
        case K::move: out += QStringLiteral("M %1 %2").arg(orgNumber(s.to.x), orgNumber(s.to.y)); break;
        case K::line: out += QStringLiteral("L %1 %2").arg(orgNumber(s.to.x), orgNumber(s.to.y)); break;
        // SVG expects the control point before the end point.
        case K::quad:
            out += QStringLiteral("Q %1 %2 %3 %4")
                       .arg(orgNumber(s.control.x), orgNumber(s.control.y), orgNumber(s.to.x),
                            orgNumber(s.to.y));
            break;
        }
    }
    return out;
}

} // namespace

// Starts with the layout of an empty company and empty lists. Unlike the constructor that takes an
// office, it does not call start, so nothing is subscribed or built here.
OrgChartModel::OrgChartModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent),
      layout_(OrgSnapshot{}, [](const std::string&) { return std::optional<std::string>(); }),
      nodes_(orgNodeList(this)), groups_(orgBoxList(this)) {}

OrgChartModel::OrgChartModel(AppModel* model, QObject* parent)
    : OrgChartModel(model, model ? model->office() : nullptr, parent) {}

OrgChartModel::OrgChartModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent),
      layout_(OrgSnapshot{}, [](const std::string&) { return std::optional<std::string>(); }),
      nodes_(orgNodeList(this)), groups_(orgBoxList(this)) {
    start();
}

void OrgChartModel::start() {
    if (model_) {
        // The nodes show the employees' live status too.
        model_->onSnap(snap_part::employees | snap_part::departments, this, [this] { rebuild(); });
        // A pulse only sends its own signal; it does not lay the chart out again.
        connect(&model_->liveState(), &LiveState::pulsesChanged, this, &OrgChartModel::pulsingChanged);
    }
    // Runs without a model as well, and rebuild then works from its empty snapshot.
    rebuild();
}

// ---- The chart

void OrgChartModel::rebuild() {
    // Static, so that the reference below has something lasting to refer to when there is no
    // model.
    static const CompanySnapshot empty;
    const CompanySnapshot& snap = model_ ? model_->snap() : empty;
    OrgSnapshot org(snap.employees);
    // A department id the snapshot does not hold gives no name, and the layout decides what to do
    // with that.
    layout_ = OrgLayout(org, [&snap](const std::string& id) -> std::optional<std::string> {
        if (const Department* d = snap.department(id)) return d->name;
        return std::nullopt;
    });

    std::vector<Node> rows;
    for (const Employee& e : snap.employees) {
        auto frame = layout_.frames.find(e.id);
        // Someone the layout gave no place gets no node, though the subtitle still counts them.
        if (frame == layout_.frames.end()) continue;
        Node n;
        n.id = qText(e.id);
        n.name = qText(e.name);
        n.title = qText(e.title);
        // Only a working employee gets a line on the node. The tooltip further down shows the
        // status line whatever the status, and the title when there is none.
        if (e.status == EmployeeStatus::working)
            n.line = e.statusLine ? qText(*e.statusLine) : QStringLiteral("Working…");
        n.avatar = avatarMap(e.avatar);
        n.status = qText(toString(e.status));
        n.pinned = e.pinned;
        n.tooltip = e.statusLine ? qText(*e.statusLine) : n.title;
        n.hireReportTitle = QStringLiteral("Hire a report for ") + qText(e.firstName());
        n.pinTitle = e.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
        n.x = frame->second.x;
        n.y = frame->second.y;
        rows.push_back(std::move(n));
    }
    nodes_->setItems(std::move(rows));

    std::vector<Box> boxes;
    for (const auto& g : layout_.groups)
        boxes.push_back(
            {qText(g.id), qText(g.name), QRectF(g.rect.x, g.rect.y, g.rect.width, g.rect.height)});
    groups_->setItems(std::move(boxes));

    subtitle_ = qText(OrgChartRules::subtitle(snap.employees.size(), snap.departments.size()));
    connectors_ = svgPath(layout_.connectors());
    // Sent after the lists, the subtitle and the connectors are all set, so that a reader of the
    // signal finds one consistent chart.
    Q_EMIT chartChanged();

    // Someone joined or left: the whole chart again, whatever the CEO did to the view.
    size_t people = snap.employees.size();
    // The first build has no earlier count and asks for no refit. Later, going from 5 people to 6
    // fits the chart again, while a renamed person leaves the count at 5 and the view as it was.
    // This must come after the new layout, whose size fit reads.
    bool refit = people_ && *people_ != people;
    people_ = people;
    if (refit) fit(true);
}

QRectF OrgChartModel::rootFrame() const {
    auto it = layout_.frames.find(OrgLayout::rootId);
    // Without a root frame the result is an empty rectangle.
    if (it == layout_.frames.end()) return {};
    return {it->second.x, it->second.y, it->second.width, it->second.height};
}

QString OrgChartModel::zoomText() const { return qText(OrgChartRules::zoomText(view_.zoom)); }

// ---- The view

void OrgChartModel::setView(const OrgChartRules::View& view, bool animated, bool adjusted) {
    // The flags are compared along with the view: a fit that lands on the very same zoom and
    // offset must still clear adjusted_, or later resizes would not fit the chart.
    if (view == view_ && animated == animated_ && adjusted == adjusted_) return;
    view_ = view;
    animated_ = animated;
    adjusted_ = adjusted;
    Q_EMIT viewChanged();
}

void OrgChartModel::setViewport(double width, double height) {
    OrgLayout::Size next{width, height};
    if (next == viewport_) return;
    // Stored before the fit, which reads it. A view the user has adjusted keeps its zoom and
    // offset through a resize.
    viewport_ = next;
    if (!adjusted_) fit(false);
}

void OrgChartModel::zoomIn() {
    // No further step means the zoom stays as it is, and the view is not marked as adjusted.
    if (auto step = OrgChartRules::stepIn(view_.zoom)) setZoom(*step);
}

void OrgChartModel::zoomOut() {
    if (auto step = OrgChartRules::stepOut(view_.zoom)) setZoom(*step);
}

void OrgChartModel::setZoom(double zoom) {
    // The stepped zoom has no pointer position to hold still, so it uses the middle of the
    // viewport: (400, 300) for 800 by 600.
    OrgLayout::Point centre{viewport_.width * 0.5, viewport_.height * 0.5};
    setView(OrgChartRules::zoomAbout(view_, zoom, centre), true, true);
}

void OrgChartModel::fit(bool animated) {
    auto next = OrgChartRules::fit(viewport_, layout_.size);
    // When no fit can be worked out, the present view and its flags stay.
    if (!next) return;
    // Passing false for adjusted makes the view follow the viewport's size again until the next
    // zoom or pan.
    setView(*next, animated, false);
}

void OrgChartModel::pan(double dx, double dy) {
    // The distances count from the start of the drag, not from the last call, so the first offset
    // is kept. From x 100, calls with dx 10 and then 25 give 110 and 125; adding to the current
    // offset would give 135.
    if (!dragStart_) dragStart_ = view_.offset;
    setView({view_.zoom, {dragStart_->x + dx, dragStart_->y + dy}}, false, true);
}

// Must be called when the drag ends, or the next one would start from the old offset.
void OrgChartModel::endPan() { dragStart_.reset(); }

void OrgChartModel::pinch(double magnification, double x, double y) {
    // The first call fixes both the view and the point under the fingers. Later calls scale that
    // first view by the whole magnification so far, and their x and y are not used until endPinch
    // clears the start.
    if (!magnifyStart_) magnifyStart_ = PinchStart{view_, {x, y}};
    setView(OrgChartRules::pinch(magnifyStart_->view, magnification, magnifyStart_->at), false, true);
}

void OrgChartModel::endPinch() { magnifyStart_.reset(); }

void OrgChartModel::wheelZoom(double angleDeltaY, double x, double y) {
    // An event without vertical movement returns early, so it does not mark the view as adjusted.
    // Each wheel event works from the current view and needs no start or end call.
    if (angleDeltaY == 0) return;
    setView(OrgChartRules::wheel(view_, angleDeltaY, {x, y}), false, true);
}

// ---- Drag and drop

void OrgChartModel::setDropTarget(const QString& id) {
    if (id == dropTarget_) return;
    dropTarget_ = id;
    Q_EMIT dropTargetChanged();
}

void OrgChartModel::enterTarget(const QString& id) { setDropTarget(id); }

void OrgChartModel::leaveTarget(const QString& id) {
    // When the pointer passes from one node to another, the new one may be entered before the old
    // one is left. The late leave must not clear the new target.
    if (dropTarget_ == id) setDropTarget(QString());
}

void OrgChartModel::setPending(std::optional<Pending> move) {
    // Raised for every new, replaced or cleared move, so that name answers asked for an earlier
    // one can be told apart and dropped.
    ++pendingSerial_;
    pending_ = std::move(move);
    confirmTitle_.clear();
    if (pending_ && model_) {
        // The names as the app names people; someone no longer on the chart is looked up.
        auto names = std::make_shared<std::pair<std::optional<std::string>, std::optional<std::string>>>();
        int serial = pendingSerial_;
        // A move without a manager goes directly under the CEO, so only one name is needed.
        bool toCeo = !pending_->manager;
        auto settle = [this, page = anchor(), serial, names, toCeo] {
            // The page is tested first, because the members read after it are gone once the page
            // is. Either callback may come first; the title is set by the one that completes the
            // names.
            if (!page->alive() || pendingSerial_ != serial || !names->first) return;
            if (!toCeo && !names->second) return;
            confirmTitle_ = qText(OrgChartRules::confirmTitle(*names->first, toCeo ? std::nullopt : names->second));
            Q_EMIT pendingChanged();
        };
        model_->directory().name(pending_->employee, [names, settle](std::string name) {
            names->first = std::move(name);
            settle();
        });
        if (!toCeo)
            model_->directory().name(pending_->manager, [names, settle](std::string name) {
                names->second = std::move(name);
                settle();
            });
    }
    // Announces the move at once, possibly still without a title; settle sends the signal again
    // when the title is ready.
    Q_EMIT pendingChanged();
}

bool OrgChartModel::dropOnRoot(const QString& item) {
    setDropTarget(QString());
    // An empty item, or a move still being written, starts nothing, though the drop itself is
    // accepted either way.
    if (!item.isEmpty() && !moving_) setPending(Pending{item.toStdString(), std::nullopt});
    return true;
}

bool OrgChartModel::dropOnEmployee(const QString& targetId, const QString& item) {
    setDropTarget(QString());
    if (!model_ || moving_) return false;
    // Checked against the people as they are at the moment of the drop, not as they were when the
    // drag began.
    OrgSnapshot org(model_->snap().employees);
    switch (OrgChartRules::dropOnEmployee(text::nonEmpty(item), targetId.toStdString(), org)) {
    case OrgChartRules::Drop::refused: return false;
    case OrgChartRules::Drop::loop:
        // Only the loop is explained to the user; the other refusal is silent.
        model_->notices().report(std::string(OrgChartRules::loopRefusal));
        return false;
    case OrgChartRules::Drop::confirm:
        setPending(Pending{item.toStdString(), targetId.toStdString()});
        return true;
    }
    return false;
}

void OrgChartModel::confirmMove() {
    if (!pending_ || moving_ || !office()) return;
    // Set before the service is called: until the outcome arrives it blocks a second confirmation,
    // a cancel and any new drop.
    moving_ = true;
    Q_EMIT pendingChanged();
    // Copied into the work, which then does not depend on pending_ staying as it is.
    Pending move = *pending_;
    // The dialog goes after either outcome; a failure is told to the CEO.
    actOnService([move](OfficeService& s) { s.reparent(move.employee, move.manager, Caller::human()); }, {},
                 [this](bool) {
                     // Cleared before setPending, whose signal then shows both the move and the
                     // busy state as over.
                     moving_ = false;
                     setPending(std::nullopt);
                 });
}

void OrgChartModel::cancelMove() {
    // A move already being written can no longer be cancelled here; its outcome closes the dialog.
    if (moving_ || !pending_) return;
    setPending(std::nullopt);
}

// ---- The nodes' actions

void OrgChartModel::open(const QString& employeeId) {
    if (model_ && !employeeId.isEmpty())
        model_->navigation().navigate(Route::employee(employeeId.toStdString()));
}

void OrgChartModel::hire(const QString& managerId) {
    if (model_) model_->hireFlow().begin(std::nullopt, text::nonEmpty(managerId), std::nullopt);
}

void OrgChartModel::togglePin(const QString& employeeId) {
    if (!model_) return;
    const Employee* e = model_->snap().employee(employeeId.toStdString());
    if (!e) return;
    // The id and the new state are copied out of the snapshot, so the work holds no pointer into
    // it.
    actOnService([id = e->id, pin = !e->pinned](OfficeService& s) { s.setPinned(id, pin); });
}

// ---- Pulses

bool OrgChartModel::pulsing() const { return model_ && !model_->liveState().pulses().empty(); }

QVariantList OrgChartModel::pulseDots() const {
    QVariantList out;
    if (!model_) return out;
    // One reading of the clock serves all pulses. The ages are in seconds, so a pulse begun 250 ms
    // ago has age 0.25. The dots hold for this moment only, and the view has to ask again for each
    // frame.
    auto now = systemClock().now();
    for (const auto& pulse : model_->liveState().pulses()) {
        double age = std::chrono::duration<double>(now - pulse.start).count();
        for (const auto& dot : OrgChartRules::pulseDots(layout_, pulse.from, pulse.to, age))
            out.push_back(QVariantMap{
                {"x", dot.centre.x}, {"y", dot.centre.y}, {"radius", dot.radius}, {"opacity", dot.opacity}});
    }
    return out;
}

} // namespace didid
