#include "ui/design/PressKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <vector>

namespace didid {

namespace {

// One per window, living with it: the row pressed can go with its click (the Floor's card
// as the chat opens) while the keys still wait.
class WindowKeys : public QObject {
public:
    explicit WindowKeys(QQuickWindow* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("pressKeys"));
    }

    static WindowKeys* find(QQuickWindow* window) {
        return window ? window->findChild<WindowKeys*>(QStringLiteral("pressKeys"), Qt::FindDirectChildrenOnly)
                      : nullptr;
    }
    static WindowKeys* of(QQuickWindow* window) {
        if (auto* found = find(window)) return found;
        return new WindowKeys(window);
    }

    void hold() {
        if (presses_++ == 0 && keys_.empty()) window_->installEventFilter(this);
    }
    // The click acts in the release's handling; the keys go on after it, at the next
    // input the window gets or once the loop runs again, whichever comes first.
    void let() {
        if (presses_ > 0) --presses_;
        if (presses_ > 0) return;
        if (keys_.empty()) {
            window_->removeEventFilter(this);
            return;
        }
        QMetaObject::invokeMethod(this, [this] { handOn(); }, Qt::QueuedConnection);
    }
    int held() const { return int(keys_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        const auto type = event->type();
        const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
        const bool input = key || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                           type == QEvent::TouchBegin || type == QEvent::InputMethod;
        if (presses_ == 0) {
            // Let go: what is held goes before this.
            if (input && !sending_) handOn();
            return false;
        }
        if (!key || sending_) return false;
        auto* k = static_cast<QKeyEvent*>(event);
        keys_.push_back({type, k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                         k->nativeModifiers(), k->text(), k->isAutoRepeat()});
        event->accept();
        return true;
    }

private:
    void handOn() {
        if (presses_ > 0 || sending_) return;
        window_->removeEventFilter(this);
        auto keys = std::move(keys_);
        keys_.clear();
        QPointer<QQuickWindow> to(window_);
        sending_ = true;
        // Through the window, as typed keys come: what has the focus now, then its parents.
        for (const auto& k : keys) {
            if (!to) return;
            QKeyEvent event(k.type, k.key, k.modifiers, k.scanCode, k.virtualKey, k.nativeModifiers, k.text,
                            k.autoRepeat);
            QCoreApplication::sendEvent(to, &event);
        }
        sending_ = false;
    }

    struct Key {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
        QString text;
        bool autoRepeat;
    };
    QQuickWindow* window_;
    int presses_ = 0;
    bool sending_ = false;
    std::vector<Key> keys_;
};

} // namespace

PressKeys::PressKeys(QQuickItem* parent) : QQuickItem(parent) {}

PressKeys::~PressKeys() {
    if (auto* keys = pressed_ ? WindowKeys::find(window_) : nullptr) keys->let();
}

void PressKeys::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    if (pressed) {
        // Pressed outside a window (never shown), there is nothing to hold for.
        window_ = window();
        if (!window_) return;
        WindowKeys::of(window_)->hold();
    } else {
        if (auto* keys = WindowKeys::find(window_)) keys->let();
        window_ = nullptr;
    }
    pressed_ = pressed;
    Q_EMIT pressedChanged();
}

int PressKeys::heldIn(QQuickWindow* window) {
    auto* keys = WindowKeys::find(window);
    return keys ? keys->held() : 0;
}

} // namespace didid
