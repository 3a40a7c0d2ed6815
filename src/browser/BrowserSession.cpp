/*
 * Carries out an agent's actions on one browser page and reports them as text or a picture. The
 * actions, except currentURL, hold serial_ from start to end, so the steps of two actions don't
 * mix. The view is used on the main thread, and view_ is tested anew in each step there because
 * closeOnMain may run in between. Scripts go through evaluate, which turns "ERR:" answers into
 * BrowserError; labels, titles and snapshots pass withoutFilledSecrets before they are returned.
 * The fills and the password checks share ScriptWorld::office, where the list of filled passwords
 * lives.
 */
#include "browser/BrowserSession.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserScripts.h"
#include "core/runtime/Scheduler.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include <limits>

namespace didid {

using namespace std::chrono_literals;

namespace {

std::string quotedLabel(const std::string& label, const std::string& ref) {
    return label.empty() ? ref : "\u201c" + label + "\u201d";
}

// Splits the login fill's answer: "username,password" gives two items. Empty text gives one empty
// item, not an empty list.
std::vector<std::string> commaSplit(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool contains(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

BrowserSession::BrowserSession(std::string employeeId, std::shared_ptr<MainThread> main, Scheduler& scheduler,
                               Options options)
    : employeeId_(std::move(employeeId)), main_(std::move(main)), scheduler_(scheduler), options_(std::move(options)) {}

// Belongs on the main thread, where the other uses of view_ run too. Calling it again does nothing
// more.
void BrowserSession::closeOnMain() {
    closed_ = true;
    if (BrowserView* v = view_) {
        v->stop();
        // Cleared before the delete, so anything the destructor sets off finds no view instead of
        // a half-destroyed one.
        view_ = nullptr;
        delete v;
    }
}

// Runs f on the main thread and brings its result back. f should return values, not references
// into the view, which may be gone when the caller resumes. The captured self keeps the session
// alive until f has run, so the session must be owned by a shared_ptr.
template <class F> auto BrowserSession::onView(F f) -> asio::awaitable<std::invoke_result_t<F&, BrowserView&>> {
    auto self = shared_from_this();
    co_return co_await onMain(*main_, [self, f = std::move(f)]() mutable {
        BrowserView* v = self->view_;
        if (!v) throw BrowserError("Your browser was closed. Open it again with browser_navigate.");
        return f(*v);
    });
}

asio::awaitable<void> BrowserSession::pause(std::chrono::milliseconds d) { co_await scheduler_.sleep(d); }

// A timeout isn't an error: the caller goes on with whatever has loaded. The first pause gives a
// click or key time to start a load, before which busy() may still be false; the last lets the
// page settle. An idle page thus takes about 500 ms (150 + 350).
asio::awaitable<void> BrowserSession::waitForLoad(std::chrono::milliseconds timeout) {
    auto deadline = scheduler_.now() + timeout;
    co_await pause(150ms);
    while (co_await onView([](BrowserView& v) { return v.busy(); }) && scheduler_.now() < deadline)
        co_await pause(100ms);
    co_await pause(350ms);
}

asio::awaitable<void> BrowserSession::touch(std::string text) {
    auto now = scheduler_.now();
    co_await onView([text = std::move(text), now](BrowserView& v) { v.touch(text, now); });
}

// Ask once serial_ is held: the user may take over while an action waits its turn.
asio::awaitable<void> BrowserSession::refuseWhileTakenOver() {
    if (co_await onView([](BrowserView& v) { return v.userInControl(); })) throw BrowserError(std::string(takenOver));
}

// The wait ends when the script answers, the view reports no result, or the timer fails the reply.
// Error text from the page world goes through withoutFilledSecrets, which calls evaluate again in
// the office world; office errors are thrown as they are, and that ends the recursion.
asio::awaitable<ScriptResult> BrowserSession::evaluate(std::string script, ScriptWorld world) {
    auto self = shared_from_this();
    auto reply = startOnMain<ScriptResult>(
        *main_, [self, source = BrowserScripts::guarded(script), world](const std::shared_ptr<Reply<ScriptResult>>& r) {
            BrowserView* v = self->view_;
            if (!v) throw BrowserError("Your browser was closed. Open it again with browser_navigate.");
            v->runScript(
                source,
                [r](std::optional<ScriptResult> result) {
                    if (result) r->succeed(std::move(*result));
                    else r->fail("Your browser was closed. Open it again with browser_navigate.");
                },
                world);
        });
    // A page that goes away mid-script never answers.
    auto ex = co_await asio::this_coro::executor;
    auto timer = scheduler_.after(options_.scriptTimeout, ex, [reply] {
        reply->fail("The page didn't answer (it may have changed meanwhile). Take a new browser_snapshot.");
    });
    auto result = co_await Reply<ScriptResult>::wait(reply);
    timer->cancel();
    if (result.isString && result.text.starts_with("ERR:")) {
        std::string message = result.text.substr(4);
        // The page's own scripts can put anything into an error's text.
        if (world == ScriptWorld::page) message = co_await withoutFilledSecrets(std::move(message));
        throw BrowserError(message);
    }
    co_return result;
}

// Has to ask the office world, as fillLogin stored the passwords there. An "ERR:" answer is
// already thrown by evaluate; the test below covers other unexpected answers.
asio::awaitable<std::string> BrowserSession::withoutFilledSecrets(std::string text) {
    auto result = co_await evaluate(BrowserScripts::hideFilled(text), ScriptWorld::office);
    // Unchecked text never goes out, also when the check gives no answer.
    if (!result.isString || !result.text.starts_with("OK:"))
        throw BrowserError("The page didn't answer (it may have changed meanwhile). Take a new browser_snapshot.");
    co_return result.text.substr(3);
}

// For scripts that answer in text: a refusal leaves as BrowserError, and an answer that isn't a
// string becomes empty text.
asio::awaitable<std::string> BrowserSession::runRefusable(std::string script, ScriptWorld world) {
    auto result = co_await evaluate(std::move(script), world);
    co_return result.isString ? result.text : std::string();
}

// Callers already hold serial_, so the lock is taken in snapshot() and not here.
asio::awaitable<std::string> BrowserSession::snapshotText() {
    auto result = co_await evaluate(BrowserScripts::snapshot());
    if (!result.isString) co_return std::string("Page is empty.");
    co_return co_await withoutFilledSecrets(std::move(result.text));
}

asio::awaitable<std::string> BrowserSession::navigate(std::string raw) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    std::string address = BrowserAddress::resolve(raw, options_.searchHost);
    // StrictMode turns down malformed addresses that Qt's tolerant mode would try to repair.
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) throw BrowserError("Not a valid URL: " + raw);
    if (!BrowserAddress::openable(address))
        throw BrowserError("Didid's browser opens only web pages (http and https), not " + raw + ".");
    std::string host = url.host().toStdString();
    // An address such as "about:blank" has no host, so the address itself is named.
    co_await touch("Opened " + (host.empty() ? address : host));
    // The count is read in the same step as load(), so old failures can be told apart below: with
    // a count of 3, a failure with serial 3 is ignored and one with serial 4 is reported.
    uint64_t before = co_await onView([address](BrowserView& v) {
        uint64_t n = v.loadsStarted();
        v.load(address);
        return n;
    });
    co_await waitForLoad(25s);
    auto failure = co_await onView([before](BrowserView& v) {
        auto f = v.lastFailure();
        return f && f->serial > before ? f : std::nullopt;
    });
    if (failure)
        throw BrowserError("Couldn't load " + address + (failure->error.empty() ? "" : " (" + failure->error + ")") +
                           ". Check the address, or try again later.");
    co_return co_await snapshotText();
}

asio::awaitable<std::string> BrowserSession::snapshot() {
    auto hold = co_await serial_.lock();
    co_return co_await snapshotText();
}

asio::awaitable<std::string> BrowserSession::click(std::string ref) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    // The label comes from the page, so it is filtered before it goes into the activity text and
    // the answer.
    std::string target =
        quotedLabel(co_await withoutFilledSecrets(co_await runRefusable(BrowserScripts::click(ref))), ref);
    co_await touch("Clicked " + target);
    // A click handler may do some work before it starts a load, so this adds to waitForLoad's own
    // short first pause.
    co_await pause(500ms);
    co_await waitForLoad(15s);
    co_return "Clicked " + target + ".\n\n" + co_await snapshotText();
}

asio::awaitable<std::string> BrowserSession::type(std::string ref, std::string text, bool submit) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    std::string target = quotedLabel(
        co_await withoutFilledSecrets(co_await runRefusable(BrowserScripts::type(ref, text, submit))), ref);
    co_await touch(submit ? std::string("Typed and submitted") : "Typed into " + target);
    // Without submit the snapshot follows at once, with no wait for a load.
    if (submit) {
        co_await pause(600ms);
        co_await waitForLoad(15s);
    }
    co_return "Typed into " + target + ".\n\n" + co_await snapshotText();
}

asio::awaitable<std::string> BrowserSession::press(std::string key) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    co_await evaluate(BrowserScripts::press(key));
    co_await touch("Pressed " + key);
    co_await pause(400ms);
    co_await waitForLoad(10s);
    co_return co_await snapshotText();
}

asio::awaitable<std::string> BrowserSession::scroll(std::string direction, std::optional<int64_t> amount) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    int64_t distance = amount.value_or(700);
    // Any other word counts as down.
    bool up = direction == "up";
    // The lowest integer has no negation; it scrolls as far as the highest does.
    if (up) distance = distance == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -distance;
    co_await evaluate(BrowserScripts::scroll(distance));
    co_await touch(up ? "Scrolled up" : "Scrolled down");
    co_await pause(250ms);
    co_return co_await snapshotText();
}

asio::awaitable<std::string> BrowserSession::back() {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    // Checking and going back in one main-thread step leaves no gap in which the history could
    // change.
    bool went = co_await onView([](BrowserView& v) {
        if (!v.canGoBack()) return false;
        v.goBack();
        return true;
    });
    if (!went) throw BrowserError("Nothing to go back to.");
    co_await touch("Went back");
    co_await waitForLoad(15s);
    co_return co_await snapshotText();
}

// Like snapshot, this only reads the page and isn't refused while the user is in control.
asio::awaitable<BrowserScreenshot> BrowserSession::screenshot() {
    auto hold = co_await serial_.lock();
    // A password the office filled in must not reach the agent as a picture, say after
    // the site's own "show password" switch.
    co_await runRefusable(BrowserScripts::filledSecretShown(), ScriptWorld::office);
    co_await touch("Took a screenshot");
    auto self = shared_from_this();
    // Title and address are read in the same step that starts the grab, so that they belong to the
    // pictured page. The callback holds its own copy of shot, as this lambda may have returned
    // before the image arrives.
    auto reply = startOnMain<BrowserScreenshot>(*main_, [self](const std::shared_ptr<Reply<BrowserScreenshot>>& r) {
        BrowserView* v = self->view_;
        if (!v) throw BrowserError("Your browser was closed. Open it again with browser_navigate.");
        BrowserScreenshot shot;
        shot.title = v->title();
        shot.url = v->url();
        v->grab([r, shot](QImage image) mutable {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            // The order matters: the buffer has to be open before save() writes to it.
            if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) {
                r->fail("Couldn't capture the page.");
                return;
            }
            shot.png.assign(bytes.begin(), bytes.end());
            r->succeed(std::move(shot));
        });
    });
    auto shot = co_await Reply<BrowserScreenshot>::wait(reply);
    // The answer names the page by its title or address, which a page script can set.
    shot.title = co_await withoutFilledSecrets(std::move(shot.title));
    shot.url = co_await withoutFilledSecrets(std::move(shot.url));
    co_return shot;
}

// Takes no lock, so it can answer while a long action runs, and a closed view gives nullopt
// instead of an exception.
asio::awaitable<std::optional<std::string>> BrowserSession::currentURL() {
    auto self = shared_from_this();
    co_return co_await onMain(*main_, [self]() -> std::optional<std::string> {
        BrowserView* v = self->view_;
        return v ? v->currentURL() : std::nullopt;
    });
}

// The order matters: lock, takeover check, address check, then the fill. With guard.check unset,
// the address test is left to the script, which gets guard.hosts. The activity text names
// fill.label, not the username or password.
asio::awaitable<std::string> BrowserSession::fillLogin(LoginFill fill, FillGuard guard) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    // The page may have changed while the CEO decided: check it again right before filling
    // (the script checks its own address once more).
    auto url = co_await onView([](BrowserView& v) { return v.currentURL(); });
    if (guard.check)
        if (auto problem = guard.check(url)) throw BrowserError(*problem);
    // The fill runs where the page cannot replace the built-ins its checks rely on.
    auto filled = commaSplit(co_await runRefusable(BrowserScripts::fillLogin(fill.username, fill.password,
                                                                             fill.usernameRef, fill.passwordRef,
                                                                             fill.submit, guard.hosts),
                                                   ScriptWorld::office));
    bool password = contains(filled, "password");
    co_await touch(password ? "Signed in with " + fill.label + " from the vault"
                            : "Filled the " + fill.label + " username from the vault");
    if (fill.submit) {
        co_await pause(700ms);
        co_await waitForLoad(20s);
    }
    // The script refuses when it fills nothing, so three cases remain: both fields, the password
    // alone, or the username alone, as on the first page of a two-step sign-in.
    std::string report = password && contains(filled, "username") ? "Filled the username and password"
                         : password ? "Filled the password"
                                    : "Filled the username (this page doesn't ask for the password yet; continue, "
                                      "then call browser_login again)";
    co_return report + (fill.submit ? " and submitted" : "") + ".\n\n" + co_await snapshotText();
}

// Keeps the same order as fillLogin. The script's answer on success is the fixed word "code", so
// it is dropped; a refusal arrives as an exception and stops the action before the vault message
// is recorded.
asio::awaitable<std::string> BrowserSession::fillCode(CodeFill fill, FillGuard guard) {
    auto hold = co_await serial_.lock();
    co_await refuseWhileTakenOver();
    auto url = co_await onView([](BrowserView& v) { return v.currentURL(); });
    if (guard.check)
        if (auto problem = guard.check(url)) throw BrowserError(*problem);
    co_await runRefusable(BrowserScripts::fillCode(fill.code, fill.ref, fill.submit, guard.hosts),
                          ScriptWorld::office);
    co_await touch("Entered the " + fill.label + " verification code from the vault");
    if (fill.submit) {
        co_await pause(700ms);
        co_await waitForLoad(20s);
    }
    co_return std::string("Entered the verification code") + (fill.submit ? " and submitted" : "") + ".\n\n" +
        co_await snapshotText();
}

} // namespace didid
