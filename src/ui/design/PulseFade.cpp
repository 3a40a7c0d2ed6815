#include "ui/design/PulseFade.h"

#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace didid {

// One timer for every running pulse: it runs only while some pulse does.
class PulseFadeClock {
public:
    static PulseFadeClock& instance() {
        static PulseFadeClock clock;
        return clock;
    }
    int64_t now() const { return beat::now(); }
    void join(PulseFade* p) {
        pulses_.push_back(p);
        if (!timer_.isActive()) timer_.start(beat::until(PulseFade::kStepMs));
    }
    void leave(PulseFade* p) {
        pulses_.erase(std::remove(pulses_.begin(), pulses_.end(), p), pulses_.end());
        if (pulses_.empty()) timer_.stop();
    }
    int count() const { return static_cast<int>(pulses_.size()); }

private:
    PulseFadeClock() {
        // Each step is armed for the next multiple of the step on the clock's time, so
        // the pulses and the landings of streamed work share their frames.
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            int64_t t = now();
            timer_.start(beat::until(PulseFade::kStepMs));
            // A pulse may stop others while it steps (a binding on its value).
            auto running = pulses_;
            for (PulseFade* p : running)
                if (std::find(pulses_.begin(), pulses_.end(), p) != pulses_.end()) p->step(t);
        });
    }
    QTimer timer_;
    std::vector<PulseFade*> pulses_;
};

namespace {
double easeInOutQuad(double u) {
    return u < 0.5 ? 2 * u * u : 1 - (2 - 2 * u) * (2 - 2 * u) / 2;
}
} // namespace

PulseFade::PulseFade(QObject* parent) : QObject(parent) {
    connect(this, &PulseFade::shapeChanged, this, [this] {
        if (running_) step(PulseFadeClock::instance().now());
        else setValue(from_);
    });
}

PulseFade::~PulseFade() {
    if (running_) PulseFadeClock::instance().leave(this);
}

void PulseFade::setRunning(bool on) {
    if (on == running_) return;
    running_ = on;
    auto& clock = PulseFadeClock::instance();
    if (on) {
        started_ = clock.now();
        clock.join(this);
    } else {
        clock.leave(this);
        setValue(from_);
    }
    Q_EMIT runningChanged();
}

double PulseFade::at(double from, double to, int duration, int pause, int64_t ms) {
    duration = std::max(duration, 1);
    pause = std::max(pause, 0);
    const int64_t half = int64_t(duration) + pause;
    int64_t t = std::max<int64_t>(ms, 0) % (2 * half);
    bool back = t >= half;
    t -= back ? half : 0;
    double u = t < pause ? 0 : easeInOutQuad(double(t - pause) / duration);
    return back ? to + (from - to) * u : from + (to - from) * u;
}

int PulseFade::runningCount() { return PulseFadeClock::instance().count(); }

void PulseFade::setTarget(QQuickItem* item) {
    if (item == target_) return;
    target_ = item;
    Q_EMIT targetChanged();
}

namespace {

// The item's rectangle in its parent's coordinates: a plain offset unless the item is scaled,
// turned or transformed.
QRectF toParent(const QQuickItem* item, const QRectF& r) {
    auto transforms = const_cast<QQuickItem*>(item)->transform();
    if (item->scale() == 1 && item->rotation() == 0 && transforms.count(&transforms) == 0)
        return r.translated(item->position());
    return item->mapRectToItem(item->parentItem(), r);
}

} // namespace

// One walk up from the item, carrying its rectangle and the clipped view into each parent's
// coordinates in turn: asking each clipping item for its place in the window walked the
// whole chain again for each, at every step of every pulse.
bool PulseFade::inView(const QQuickItem* item) {
    const QQuickWindow* window = item->window();
    if (!window) return true; // nothing to judge by: drawn nowhere, read by whoever asks
    QRectF shown = item->boundingRect();
    std::optional<QRectF> view;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at != item && at->clip()) {
            view = view ? (*view & at->boundingRect()) : at->boundingRect();
            if (view->isEmpty()) return false;
        }
        if (!at->parentItem()) break;
        shown = toParent(at, shown);
        if (view) view = toParent(at, *view);
    }
    const QRectF whole(0, 0, window->width(), window->height());
    view = view ? (*view & whole) : whole;
    // An item of no size (a holder of what it fades) counts by its place.
    return shown.isEmpty() ? view->contains(shown.topLeft()) : view->intersects(shown);
}

void PulseFade::step(int64_t now) {
    if (target_ && !inView(target_)) return;
    setValue(at(from_, to_, duration_, pause_, now - started_));
}

void PulseFade::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    Q_EMIT valueChanged();
}

} // namespace didid
