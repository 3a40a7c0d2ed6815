#pragma once

// The org chart page's state and what it shows: the layout of the open workspace's
// reporting lines (worked out once per snapshot; nodes and department boxes as keyed
// lists, the connectors as one path), the view (zoom and pan offset, fitted to the chart
// area on first showing, on resizing until the CEO pans or zooms, and when someone joins
// or leaves), the drop rules of dragging someone onto a new manager with the move waiting
// for the CEO's confirmation, the nodes' menu actions, and the message pulses' dots.
// Moves and pins are office calls off this thread; nothing on the chart moves until the
// stored org changes. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"
#include "ui/org/OrgChartRules.h"
#include "ui/org/OrgLayout.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>

namespace didid {

class AppModel;

class OrgChartModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // ---- The view: a layout point p is drawn at offset + zoom × p.
    Q_PROPERTY(double zoom READ zoom NOTIFY viewChanged)
    Q_PROPERTY(double offsetX READ offsetX NOTIFY viewChanged)
    Q_PROPERTY(double offsetY READ offsetY NOTIFY viewChanged)
    // The last change of the view glides (buttons, fits) rather than follows a gesture.
    Q_PROPERTY(bool animated READ animated NOTIFY viewChanged)
    // Panned or zoomed since the last fit: resizing keeps the CEO's view.
    Q_PROPERTY(bool adjusted READ adjusted NOTIFY viewChanged)
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY viewChanged)

    // ---- The chart
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY chartChanged)
    Q_PROPERTY(double chartWidth READ chartWidth NOTIFY chartChanged)
    Q_PROPERTY(double chartHeight READ chartHeight NOTIFY chartChanged)
    Q_PROPERTY(QRectF rootFrame READ rootFrame NOTIFY chartChanged)
    // SVG path data of every manager–report elbow.
    Q_PROPERTY(QString connectors READ connectors NOTIFY chartChanged)
    // Rows {employeeId, name, title, line, avatar, status, pinned, tooltip, hireReportTitle,
    // pinTitle, nodeX, nodeY}, keyed by employee, in the snapshot's order.
    Q_PROPERTY(KeyedListBase* nodes READ nodes CONSTANT)
    // Rows {groupId, groupName, boxX, boxY, boxWidth, boxHeight}, outer boxes first.
    Q_PROPERTY(KeyedListBase* groups READ groups CONSTANT)

    // ---- Drag and drop
    // The node a drag is over: an employee id, "__ceo__" for the root, or empty.
    Q_PROPERTY(QString dropTarget READ dropTarget NOTIFY dropTargetChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY pendingChanged)
    // The confirmed move is being stored.
    Q_PROPERTY(bool moving READ moving NOTIFY pendingChanged)

    // ---- Pulses: messages in flight (their dots are asked for per frame).
    Q_PROPERTY(bool pulsing READ pulsing NOTIFY pulsingChanged)

public:
    struct Node {
        QString id;
        QString name;
        QString title;
        // The third line while working, else empty.
        QString line;
        QVariantMap avatar;
        QString status;
        bool pinned = false;
        QString tooltip;
        QString hireReportTitle;
        QString pinTitle;
        double x = 0;
        double y = 0;
        bool operator==(const Node&) const = default;
    };
    struct Box {
        QString id;
        QString name;
        QRectF rect;
        bool operator==(const Box&) const = default;
    };
    struct Pending {
        std::string employee;
        // None: reporting to the CEO.
        std::optional<std::string> manager;
        bool operator==(const Pending&) const = default;
    };

    // Made by QML: bound as QML begins it.
    explicit OrgChartModel(QObject* parent = nullptr);
    explicit OrgChartModel(AppModel* model, QObject* parent = nullptr);
    OrgChartModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    double zoom() const { return view_.zoom; }
    double offsetX() const { return view_.offset.x; }
    double offsetY() const { return view_.offset.y; }
    const OrgChartRules::View& view() const { return view_; }
    bool animated() const { return animated_; }
    bool adjusted() const { return adjusted_; }
    QString zoomText() const;

    QString subtitle() const { return subtitle_; }
    double chartWidth() const { return layout_.size.width; }
    double chartHeight() const { return layout_.size.height; }
    QRectF rootFrame() const;
    QString connectors() const { return connectors_; }
    KeyedListBase* nodes() const { return nodes_; }
    KeyedListBase* groups() const { return groups_; }
    const std::vector<Node>& nodeRows() const { return nodes_->items(); }
    const std::vector<Box>& boxRows() const { return groups_->items(); }
    const OrgLayout& layout() const { return layout_; }

    QString dropTarget() const { return dropTarget_; }
    bool pending() const { return pending_.has_value(); }
    const std::optional<Pending>& pendingMove() const { return pending_; }
    QString confirmTitle() const { return confirmTitle_; }
    bool moving() const { return moving_; }
    bool pulsing() const;

    // ---- The view
    // The chart area's size; fits the chart unless the CEO has panned or zoomed.
    Q_INVOKABLE void setViewport(double width, double height);
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void resetZoom() { setZoom(1.0); }
    // The zoom buttons' zoom about the centre of the chart area, gliding.
    Q_INVOKABLE void setZoom(double zoom);
    Q_INVOKABLE void fit(bool animated = true);
    // A pan of the background by the drag's translation since it began.
    Q_INVOKABLE void pan(double dx, double dy);
    Q_INVOKABLE void endPan();
    // A pinch's magnification since it began at (x, y) in the chart area.
    Q_INVOKABLE void pinch(double magnification, double x, double y);
    Q_INVOKABLE void endPinch();
    // Ctrl+wheel about the pointer.
    Q_INVOKABLE void wheelZoom(double angleDeltaY, double x, double y);

    // ---- Drag and drop
    Q_INVOKABLE void enterTarget(const QString& id);
    // Clears the highlight only while it still names that node.
    Q_INVOKABLE void leaveTarget(const QString& id);
    // An employee id dropped on the root (asks to move them under the CEO) or on an
    // employee's node; true when the drop is taken.
    Q_INVOKABLE bool dropOnRoot(const QString& item);
    Q_INVOKABLE bool dropOnEmployee(const QString& targetId, const QString& item);
    // "Move" in the dialog: stores the pending move; the dialog goes after either outcome.
    Q_INVOKABLE void confirmMove();
    // Any other way out of the dialog.
    Q_INVOKABLE void cancelMove();

    // ---- The nodes' actions
    Q_INVOKABLE void open(const QString& employeeId);
    // Without a manager: the hire flow's own default.
    Q_INVOKABLE void hire(const QString& managerId = QString());
    Q_INVOKABLE void togglePin(const QString& employeeId);

    // ---- Pulses: {x, y, radius, opacity} of every dot now, in drawing order.
    Q_INVOKABLE QVariantList pulseDots() const;

Q_SIGNALS:
    void viewChanged();
    void chartChanged();
    void dropTargetChanged();
    void pendingChanged();
    void pulsingChanged();

private:
    // Observes the model (when there is one) and builds the chart.
    void start() override;
    void rebuild();
    void setView(const OrgChartRules::View& view, bool animated, bool adjusted);
    void setPending(std::optional<Pending> move);
    void setDropTarget(const QString& id);

    OrgLayout layout_;
    OrgChartRules::View view_;
    std::optional<OrgLayout::Point> dragStart_;
    struct PinchStart {
        OrgChartRules::View view;
        OrgLayout::Point at;
    };
    std::optional<PinchStart> magnifyStart_;
    OrgLayout::Size viewport_;
    bool animated_ = false;
    bool adjusted_ = false;
    std::optional<size_t> people_;
    QString subtitle_;
    QString connectors_;
    QString dropTarget_;
    std::optional<Pending> pending_;
    // Counts the moves asked about, so a late name lookup fills in only its own title.
    int pendingSerial_ = 0;
    QString confirmTitle_;
    bool moving_ = false;
    KeyedListModel<Node>* nodes_;
    KeyedListModel<Box>* groups_;
};

} // namespace didid
