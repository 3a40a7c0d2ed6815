#pragma once

// The base of a page's view model. A page has its own main-thread anchor: what its
// observations and actions deliver reaches it only while it lives, and nothing lands after
// it went. It observes only what it shows, and runs office operations through act(), which
// tells the CEO of a failure (a toast) even when the page has gone meanwhile. Main thread
// only.

#include <QObject>
#include <QPointer>

#ifndef Q_MOC_RUN
#include "ui/model/OfficeContext.h"
#include "ui/bridge/MainThread.h"

#include <asio/post.hpp>
#endif

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace didid {

// What runs with an action's result.
template <class R> struct PageThen {
    using type = std::function<void(R)>;
};
template <> struct PageThen<void> {
    using type = std::function<void()>;
};

// A failure as the CEO reads it.
std::string failureText(std::exception_ptr failure);

// Marks one office operation the interface started, from its start until what it hands back
// has run on the main thread (or was dropped with its holder), so a test waits for an
// action's whole effect (the write and what follows it on screen) in place of a period.
class OfficeCallInFlight {
public:
    OfficeCallInFlight();
    ~OfficeCallInFlight();
    OfficeCallInFlight(const OfficeCallInFlight&) = delete;
    OfficeCallInFlight& operator=(const OfficeCallInFlight&) = delete;
    static std::shared_ptr<OfficeCallInFlight> start() { return std::make_shared<OfficeCallInFlight>(); }
    // How many are in flight in the process.
    static int count();
};

// How a holder reaches its office. Made from an office alone, it is one that outlives the
// holder (a test's office, the office of the model that owns the holder). Made from the
// object that owns the office (the application model), the office is asked of that owner
// at each use and the owner is held weakly: an office gone with its owner reads as none,
// never as a dangling pointer. Main thread.
class OfficeRef {
public:
    OfficeRef() = default;
    OfficeRef(OfficeContext* office) : office_(office) {}
    // The office of `owner` (an `Owner` with `office()`), for as long as it lives.
    template <class Owner> static OfficeRef of(const Owner* owner) {
        OfficeRef ref;
        ref.owner_ = owner;
        ref.officeOf_ = [](const QObject* o) { return static_cast<const Owner*>(o)->office(); };
        return ref;
    }

    OfficeContext* get() const {
        if (!officeOf_) return office_;
        const QObject* owner = owner_.data();
        return owner ? officeOf_(owner) : nullptr;
    }

private:
    QPointer<const QObject> owner_;
    OfficeContext* (*officeOf_)(const QObject*) = nullptr;
    OfficeContext* office_ = nullptr;
};

// The one way the interface writes to the office, and runs an office operation: on a
// strand of the office's runtime, counted among the interface's jobs (which the quit waits
// for). Its result reaches the holder while `anchor` lives; a failure is told to the CEO
// through the office (a toast), even after the holder went; one that came after the quit
// began is refused with that reason. Pages use it through PageModel; the long-lived parts
// (the centres, the creation flows, the conversation actions) hold one. Without an office
// it does nothing. Main thread.
class OfficeWriter {
public:
    OfficeWriter() = default;
    // `describe` words a failure for the CEO.
    OfficeWriter(OfficeRef office, std::shared_ptr<MainAnchor> anchor,
                 std::function<std::string(std::exception_ptr)> describe = failureText);

    OfficeContext* office() const { return office_.get(); }

    // Runs an office operation. Its result reaches `then` while the anchor lives; a failure
    // goes to the CEO. `settled`, when given, runs after `then` or the failure, told whether
    // it worked, while the anchor lives (so a busy flag can be lowered after a failure too).
    template <class T>
    void act(asio::awaitable<T> work, std::function<void(T)> then = {}, std::function<void(bool)> settled = {}) const {
        OfficeContext* office = office_.get();
        if (!office) return;
        bool hasThen = bool(then);
        auto ended = toastingEnd<T>(*office, [then = std::move(then)](T value) mutable {
            if (then) then(std::move(value));
        }, hasThen, std::move(settled));
        if (!startJob<T>(office->runtime(), JobKind::write, std::move(work), std::move(ended.first)))
            refuse(*office, std::move(ended.second));
    }
    void act(asio::awaitable<void> work, std::function<void()> then = {}, std::function<void(bool)> settled = {}) const;

    // A blocking office-service call (a write, or a read the holder needs once): straight to
    // the pool under its ticket, its result straight to the holder's thread. It never waits
    // for the I/O thread, which reads every agent's output: strands are for coroutines.
    template <class F, class R = std::invoke_result_t<F, OfficeService&>>
    void actOnService(F call, typename PageThen<R>::type then = {}, std::function<void(bool)> settled = {}) const {
        OfficeContext* office = office_.get();
        if (!office) return;
        using V = ServiceValue<R>;
        bool hasThen = bool(then);
        auto ended = toastingEnd<V>(*office, [then = std::move(then)](V value) mutable {
            if (!then) return;
            if constexpr (std::is_void_v<R>) then();
            else then(std::move(value));
        }, hasThen, std::move(settled));
        if (!startJob<V>(office->runtime(), JobKind::write, serviceCall<F, R>(*office, std::move(call)),
                         std::move(ended.first)))
            refuse(*office, std::move(ended.second));
    }

    // The same for a write whose failure the holder shows itself (beside what the CEO typed)
    // in place of the toast: `failed` gets its words while the anchor lives.
    template <class F, class R = std::invoke_result_t<F, OfficeService&>>
    void attemptOnService(F call, typename PageThen<R>::type then, std::function<void(std::string)> failed) const {
        OfficeContext* office = office_.get();
        if (!office) return;
        using V = ServiceValue<R>;
        JobEnd<V> ended = [anchor = anchor_, describe = describe_, then = std::move(then), failed,
                           flight = OfficeCallInFlight::start()](std::optional<V> value,
                                                                 std::exception_ptr failure) mutable {
            if (failure) {
                anchor->post([failed = std::move(failed), text = describe ? describe(failure) : failureText(failure),
                              flight] {
                    if (failed) failed(text);
                });
                return;
            }
            if constexpr (std::is_void_v<R>) {
                anchor->post([then = std::move(then), flight] {
                    if (then) then();
                });
            } else {
                anchor->post([then = std::move(then), value = std::move(value), flight]() mutable {
                    if (then) then(std::move(*value));
                });
            }
        };
        if (!startJob<V>(office->runtime(), JobKind::write, serviceCall<F, R>(*office, std::move(call)),
                         std::move(ended))) {
            anchor_->post([failed = std::move(failed), text = refusal()] {
                if (failed) failed(text);
            });
        }
    }

private:
    // What a service call hands back: its result, or nothing for a call with none.
    template <class R> using ServiceValue = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    // The call as a job's blocking work, on the office's service.
    template <class F, class R> static std::function<ServiceValue<R>()> serviceCall(OfficeContext& office, F call) {
        return [service = office.service(), call = std::make_shared<F>(std::move(call))]() -> ServiceValue<R> {
            if constexpr (std::is_void_v<R>) {
                (*call)(*service);
                return {};
            } else {
                return (*call)(*service);
            }
        };
    }
    // The end of an operation whose failure is a toast: a failure goes to the CEO (even after
    // the holder went) and `settled` gets false; a result goes to `then` and `settled` gets
    // true on the holder's thread (nothing is posted when neither is given). Also the
    // `settled` to tell when the job is refused.
    template <class T>
    std::pair<JobEnd<T>, std::function<void(bool)>> toastingEnd(OfficeContext& office, std::function<void(T)> then,
                                                               bool hasThen, std::function<void(bool)> settled) const {
        JobEnd<T> ended = [anchor = anchor_, fail = failureSink(office), then = std::move(then), hasThen, settled,
                           flight = OfficeCallInFlight::start()](std::optional<T> value,
                                                                 std::exception_ptr failure) mutable {
            if (failure) {
                fail(failure, flight);
                if (settled) anchor->post([settled = std::move(settled), flight] { settled(false); });
                return;
            }
            if (!hasThen && !settled) return;
            anchor->post([then = std::move(then), settled = std::move(settled), value = std::move(value),
                          flight]() mutable {
                then(std::move(*value));
                if (settled) settled(true);
            });
        };
        return {std::move(ended), std::move(settled)};
    }

    // Tells the CEO of a failure; the operation stays in flight until the toast is up.
    std::function<void(std::exception_ptr, std::shared_ptr<OfficeCallInFlight>)> failureSink(OfficeContext& office) const;
    // A job that came after the quit began: the CEO is told, `settled` gets false.
    void refuse(OfficeContext& office, std::function<void(bool)> settled) const;
    // The words of that refusal, written to standard error (the log) too: the window may
    // be gone before they show there.
    std::string refusal() const;

    OfficeRef office_;
    std::shared_ptr<MainAnchor> anchor_;
    std::function<std::string(std::exception_ptr)> describe_;
};

class PageModel : public QObject {
    Q_OBJECT

public:
    // Without an office (a page made before the office exists) the page shows nothing and
    // does nothing.
    explicit PageModel(OfficeRef office, QObject* parent = nullptr);
    ~PageModel() override;

    // Null once an office that went with its model is gone.
    OfficeContext* office() const { return office_.get(); }
    const std::shared_ptr<MainAnchor>& anchor() const { return anchor_; }

protected:
    // A page QML made learns its office once QML begins it: before it observes or acts.
    void bindOffice(OfficeRef office);

    // Observes one value for this page: `fetch` runs on the pool, `onValue` here, again
    // after each commit to a table it read (only when the value differs, with
    // `removeDuplicates`). Ends with the page.
    template <class T>
    void observe(std::function<T(Connection&)> fetch, std::function<void(T)> onValue, bool removeDuplicates = true) {
        OfficeContext* office = office_.get();
        if (!office) return;
        observations_.push_back(observeOnMain<T>(anchor_, office->database(), office->runtime(), std::move(fetch),
                                                 std::move(onValue), removeDuplicates));
    }
    // The same for a value fetched in parts: a commit runs again only the parts that read
    // what it changed.
    template <class T>
    void observeParts(std::vector<ObservedPart<T>> parts, std::function<void(T)> onValue, bool removeDuplicates = true) {
        OfficeContext* office = office_.get();
        if (!office) return;
        observations_.push_back(observePartsOnMain<T>(anchor_, office->database(), office->runtime(),
                                                      std::move(parts), std::move(onValue), removeDuplicates));
    }

    // Runs an office operation on the runtime. Its result reaches `then` while the page
    // lives; a failure goes to the CEO. `settled`, when given, runs after `then` or the
    // failure, told whether it worked, while the page lives (so a busy flag can be lowered
    // after a failure too).
    template <class T>
    void act(asio::awaitable<T> work, std::function<void(T)> then = {}, std::function<void(bool)> settled = {}) {
        writer_.act<T>(std::move(work), std::move(then), std::move(settled));
    }
    void act(asio::awaitable<void> work, std::function<void()> then = {}, std::function<void(bool)> settled = {}) {
        writer_.act(std::move(work), std::move(then), std::move(settled));
    }

    // A blocking office-service call, run on the pool as act() runs an operation (see
    // OfficeWriter::actOnService, the one write path).
    template <class F, class R = std::invoke_result_t<F, OfficeService&>>
    void actOnService(F call, typename PageThen<R>::type then = {}, std::function<void(bool)> settled = {}) {
        writer_.actOnService<F, R>(std::move(call), std::move(then), std::move(settled));
    }

private:
    OfficeRef office_;
    std::shared_ptr<MainAnchor> anchor_;
    OfficeWriter writer_;
    std::vector<ValueObservationHandle> observations_;
};

} // namespace didid
