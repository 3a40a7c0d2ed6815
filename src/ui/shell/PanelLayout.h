#pragma once

// The main window's column widths: the sidebar, the inspector's preferred width (both kept
// in the user defaults when a resize handle is let go), the measured window width, and
// whether a column edge is being dragged. One per window, made by the root view. Main
// thread only; a property notifies only when its value changes.

#include "ui/app/AppBound.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace didid {

class AppModel;
class AppSettings;

class PanelLayout : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(double sidebar READ sidebar WRITE setSidebar NOTIFY sidebarChanged)
    Q_PROPERTY(double inspector READ inspector WRITE setInspector NOTIFY inspectorChanged)
    Q_PROPERTY(double window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)
    // Whether the sidebar column is shown (bound by the root view); the inspector's range
    // depends on it.
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY rangeChanged)
    Q_PROPERTY(double inspectorLower READ inspectorLower NOTIFY rangeChanged)
    Q_PROPERTY(double inspectorUpper READ inspectorUpper NOTIFY rangeChanged)
    // The inspector column's width: the preference clamped into the range.
    Q_PROPERTY(double inspectorWidth READ inspectorWidth NOTIFY rangeChanged)

public:
    // Made by QML: reads the widths from the user defaults of its engine's model, when
    // there is one, as QML begins it.
    explicit PanelLayout(QObject* parent = nullptr);
    // Over settings the caller keeps past the layout (a test's).
    PanelLayout(AppSettings* settings, QObject* parent);

    double sidebar() const { return sidebar_; }
    void setSidebar(double v);
    double inspector() const { return inspector_; }
    void setInspector(double v);
    double window() const { return window_; }
    void setWindow(double v);
    bool dragging() const { return dragging_; }
    void setDragging(bool v);
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool v);
    double inspectorLower() const;
    double inspectorUpper() const;
    double inspectorWidth() const;

    // Stores both widths under "sidebarWidth" and "inspectorWidth".
    Q_INVOKABLE void save();
    // The sidebar width for a drag that began at `start` and has moved `translation`
    // points; written only when it differs.
    Q_INVOKABLE void dragSidebar(double start, double translation);
    // The inspector's preferred width for a drag that began at `start` (the shown width)
    // and has moved `translation` points (leftwards widens): within the range, rounded to
    // whole points; written only when it differs.
    Q_INVOKABLE void dragInspector(double start, double translation);
    static double inspectorDragWidth(double start, double translation, double lower, double upper);

Q_SIGNALS:
    void sidebarChanged();
    void inspectorChanged();
    void windowChanged();
    void draggingChanged();
    void rangeChanged();

private:
    // Reads the stored widths (when there are settings).
    void start() override;
    // The model's user defaults while it lives, else the ones handed at construction.
    AppSettings* settings() const;
    AppSettings* settings_ = nullptr;
    double sidebar_;
    double inspector_;
    double window_;
    bool dragging_ = false;
    bool sidebarVisible_ = true;
};

} // namespace didid
