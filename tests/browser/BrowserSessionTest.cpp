/*
 * Drives real browsers over pages from the fixture's loopback server and checks the text that each
 * operation returns, the view's recorded steps and the data left on disk. run() starts an
 * operation and keeps Qt's events going until it ends; failure() does the same for one that must
 * throw. Order matters within a test, because refs such as e4 come from the page as it was
 * numbered before. Where two operations must overlap, both are started on one strand, which fixes
 * who begins first, and waited for afterwards.
 */
#include "browser/BrowserAddress.h"
#include "browser/BrowserFixture.h"

#include <QImage>
#include <QQuickItem>

#include <filesystem>

using namespace didid;
using namespace didid::test;

namespace {

// Four of the buttons can't be seen, each for a different reason: opacity, display, visibility and
// zero size. None may get a ref, or the password fields would no longer be e7 and e8. The two
// equal list items must give a single line, and a filled password shows its state but not its
// value.
const char* refsPage = R"~(<html><head><title>Refs</title></head><body>
<h1>Welcome</h1>
<p>Intro text <a href="/next">inline link</a></p>
<ul><li>Same</li><li>Same</li></ul>
<a href="javascript:void(0)">JS link</a>
<a href="rel/page">Relative</a>
<button onclick="var b=document.createElement('button');b.textContent='Added';document.body.appendChild(b)">Add one</button>
<input type="checkbox" checked aria-label="Remember me">
<input type="checkbox" aria-label="Unchecked box">
<button style="opacity:0">Ghost</button>
<button style="display:none">Hidden</button>
<button style="visibility:hidden">Invisible</button>
<button style="width:0;height:0;padding:0;border:0">Zero</button>
<input type="password" aria-label="Secret" value="hunter2">
<input type="password" aria-label="Empty secret">
<select aria-label="Color"><option value="r">Red</option><option value="g" selected>Green</option></select>
</body></html>)~";

// In order, the refs are e1 for the search box, e2 for the select, e3 for Go, e4 for the link and
// e5 for Ask. The tall block makes the page longer than the window so that it can scroll, and Ask
// writes the confirmation's answer into the title, where a test can read it.
const char* formPage = R"~(<html><head><title>Form</title></head><body>
<form action="/done" method="get">
<input name="q" aria-label="Search box">
<select name="s" aria-label="Size"><option value="sm"> Small </option><option value="lg">Large</option></select>
<button>Go</button>
</form>
<a href="/next" target="_blank">New window</a>
<button onclick="document.title = confirm('Sure?') ? 'yes' : 'no'; alert('Done');">Ask</button>
<div style="height:3000px"></div>
<p>Bottom line</p>
</body></html>)~";

class BrowserSessionTest : public BrowserFixture {
protected:
    void SetUp() override {
        server.page("/refs", refsPage);
        server.page("/form", formPage);
        server.page("/next", "<html><head><title>Next</title></head><body><p>Next page</p></body></html>");
        server.page("/done", "<html><head><title>Done</title></head><body><p>Submitted</p></body></html>");
        // The title tells whether the browser's store already held the cookie: "first" when it had
        // to be set, "again" when it was found. Its max-age lets it outlast a closed browser.
        server.page("/cookie", R"~(<html><head><script>
if (document.cookie.indexOf('seen=1') < 0) { document.cookie = 'seen=1; max-age=3600; path=/'; document.title = 'first'; }
else document.title = 'again';
</script></head><body><p>Cookie page</p></body></html>)~");
    }
    // Needs an earlier operation to have opened this employee's browser, since existing() opens
    // none and gives null without one.
    BrowserView& view(const std::string& employee = "ivy") {
        auto* v = hub->existing(employee);
        EXPECT_NE(v, nullptr);
        return *v;
    }
};

TEST_F(BrowserSessionTest, SnapshotListsWhatCanBeActedOnWithStableRefs) {
    auto first = navigate("ivy", "/refs");
    EXPECT_TRUE(first.starts_with("Page: Refs\nURL: " + server.url("/refs") + "\nScrolled 0px of ")) << first;
    std::vector<std::string> expected = {
        "# Welcome",
        "[e1] link \"inline link\" \u2192 /next",
        "Same",
        "[e2] link \"JS link\"",
        "[e3] link \"Relative\" \u2192 rel/page",
        "[e4] button \"Add one\"",
        "[e5] checkbox \"Remember me\" (checked)",
        "[e6] checkbox \"Unchecked box\"",
        "[e7] password field \"Secret\" (filled)",
        "[e8] password field \"Empty secret\" (empty)",
        "[e9] select \"Color\" options: Red | *Green",
    };
    EXPECT_EQ(bodyLines(first), expected);
    EXPECT_EQ(first.find("hunter2"), std::string::npos);

    auto clicked = run(hub->click("ivy", "Ivy", "e4"));
    EXPECT_TRUE(clicked.starts_with("Clicked \u201cAdd one\u201d.\n\nPage: Refs")) << clicked;
    // The click's own message ends in a blank line too, and bodyLines() starts after the first one
    // it meets, so the text is cut to the page's header first.
    auto lines = bodyLines(clicked.substr(clicked.find("Page: ")));
    // Elements already numbered keep their refs when the page changes; only the added button takes
    // the next number, e10.
    expected.push_back("[e10] button \"Added\"");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(view().lastAction(), "Clicked \u201cAdd one\u201d");

    // A new document numbers from e1 again.
    auto again = navigate("ivy", "/refs");
    EXPECT_EQ(bodyLines(again)[1], "[e1] link \"inline link\" \u2192 /next");
    EXPECT_EQ(failure(hub->click("ivy", "Ivy", "e10")),
              "No element e10. Take a new browser_snapshot; refs change when the page changes.");
}

TEST_F(BrowserSessionTest, RefsAreOnlyEverRefs) {
    server.page("/target", R"~(<html><head><title>Target</title></head><body>
<button onclick="document.title='hit'">Plain</button><p id="target" onclick="document.title='hit'">Not a control</p>
</body></html>)~");
    // Both elements on this page set the title to "hit" when clicked, so a ref that reached either
    // of them would show in the title check below.
    navigate("ivy", "/target");
    // A ref is matched as text, never read as part of a selector.
    for (std::string ref : {"e9\"],[id=\"target", "e1\"", "e1\\", "e1]"}) {
        SCOPED_TRACE(ref);
        auto message = failure(hub->click("ivy", "Ivy", ref));
        EXPECT_TRUE(message.starts_with("No element ")) << message;
        EXPECT_TRUE(message.ends_with(". Take a new browser_snapshot; refs change when the page changes.")) << message;
        EXPECT_EQ(view().title(), "Target");
        // Typing looks refs up under the same rule, so its message must equal the one from the
        // click.
        EXPECT_EQ(failure(hub->type("ivy", "Ivy", ref, "x", false)), message);
    }
}

TEST_F(BrowserSessionTest, TypeChoosesOptionsAndSubmits) {
    navigate("ivy", "/form");
    // The label is matched whatever its case, so "large" finds Large, while "LG" does not find the
    // option whose value is lg.
    EXPECT_EQ(failure(hub->type("ivy", "Ivy", "e2", "LG", false)), "No option \"LG\" in that select.");
    auto picked = run(hub->type("ivy", "Ivy", "e2", "large", false));
    EXPECT_TRUE(picked.starts_with("Typed into \u201cSize\u201d.\n\n")) << picked;
    // The star marks the selected option, and the spaces around Small in the page are gone.
    EXPECT_NE(picked.find("[e2] select \"Size\" options: Small | *Large"), std::string::npos) << picked;
    auto typed = run(hub->type("ivy", "Ivy", "e1", "hello there", true));
    EXPECT_TRUE(typed.starts_with("Typed into \u201cSearch box\u201d.\n\nPage: Done")) << typed;
    EXPECT_EQ(view().lastAction(), "Typed and submitted");
    auto done = server.requests("/done");
    // A submit must send the form once; a second request would mean that it went out both by key
    // and by script, or was repeated.
    ASSERT_EQ(done.size(), 1u);
    // The select's lg was chosen by the earlier call and travels with the form; form encoding
    // turns the space into a plus.
    EXPECT_EQ(done[0].query, "q=hello+there&s=lg");

    auto back = run(hub->back("ivy", "Ivy"));
    EXPECT_TRUE(back.starts_with("Page: Form")) << back;
    // The form was the first page opened, so after one step back there is nothing before it.
    EXPECT_EQ(failure(hub->back("ivy", "Ivy")), "Nothing to go back to.");
}

TEST_F(BrowserSessionTest, KeysScrollingAndNewWindows) {
    navigate("ivy", "/form");
    // Enter with nothing focused goes to the body and submits nothing.
    auto pressed = run(hub->press("ivy", "Ivy", "Enter"));
    EXPECT_TRUE(pressed.starts_with("Page: Form")) << pressed;
    EXPECT_TRUE(server.requests("/done").empty());
    EXPECT_EQ(view().lastAction(), "Pressed Enter");

    // A direction other than "up", such as this one, scrolls down.
    auto down = run(hub->scroll("ivy", "Ivy", "sideways", 300));
    EXPECT_NE(down.find("Scrolled 300px of "), std::string::npos) << down;
    EXPECT_EQ(view().lastAction(), "Scrolled down");
    // Without a distance the browser uses its own, which here covers the 300px scrolled before;
    // the position stops at 0.
    auto up = run(hub->scroll("ivy", "Ivy", "up", std::nullopt));
    EXPECT_NE(up.find("Scrolled 0px of "), std::string::npos) << up;
    EXPECT_EQ(view().lastAction(), "Scrolled up");
    // The lowest integer cannot be negated; it scrolls without stopping anything.
    run(hub->scroll("ivy", "Ivy", "up", std::numeric_limits<int64_t>::min()));

    // Dialogs never wait for an answer nobody gives: a confirmation is declined.
    auto asked = run(hub->click("ivy", "Ivy", "e5"));
    // The declined confirmation makes the title "no". The handler also raises an alert, which has
    // to return before the click can finish.
    EXPECT_TRUE(asked.starts_with("Clicked \u201cAsk\u201d.\n\nPage: no")) << asked;

    auto opened = run(hub->click("ivy", "Ivy", "e4"));
    EXPECT_TRUE(opened.starts_with("Clicked \u201cNew window\u201d.\n\nPage: Next")) << opened;
    // The link asks for a new window, but its page opens in the same browser, so there is still
    // one.
    EXPECT_EQ(hub->openBrowsers(), std::vector<std::string>{"ivy"});
}

TEST_F(BrowserSessionTest, OnlyWebPagesAndFailedLoadsSaySo) {
    navigate("ivy", "/next");
    EXPECT_EQ(failure(hub->navigate("ivy", "Ivy", "file:///etc/passwd")),
              "Didid's browser opens only web pages (http and https), not file:///etc/passwd.");
    EXPECT_EQ(failure(hub->navigate("ivy", "Ivy", "chrome://version")),
              "Didid's browser opens only web pages (http and https), not chrome://version.");
    // The message repeats the text as it was given, with its leading space and line feed.
    EXPECT_EQ(failure(hub->navigate("ivy", "Ivy", " http://exa mple.com\n")), "Not a valid URL:  http://exa mple.com\n");

    // A page cannot take the browser to a local file either.
    server.page("/local", R"~(<html><body><a href="file:///etc/hostname">Local</a></body></html>)~");
    navigate("ivy", "/local");
    auto clicked = run(hub->click("ivy", "Ivy", "e1"));
    // The click itself succeeds; what must not change is the page, so the address is still that of
    // /local.
    EXPECT_NE(clicked.find("URL: " + server.url("/local")), std::string::npos) << clicked;

    // Nothing listens on port 1: the failure is reported, not the previous page.
    auto message = failure(hub->navigate("ivy", "Ivy", "http://127.0.0.1:1/"));
    EXPECT_TRUE(message.starts_with("Couldn't load http://127.0.0.1:1/")) << message;
    // The step is recorded although the load failed, and it names only the host.
    EXPECT_EQ(view().lastAction(), "Opened 127.0.0.1");
}

TEST_F(BrowserSessionTest, TakenOverBrowserRefusesChangesButShowsThePage) {
    navigate("ivy", "/form");
    // Set after the navigation, which would itself be refused once the user has control.
    view().setUserInControl(true);
    auto before = view().history().size();
    const std::string refused = "The CEO has taken control of your browser. Do something else for now and try again later.";
    EXPECT_EQ(failure(hub->navigate("ivy", "Ivy", server.url("/next"))), refused);
    EXPECT_EQ(failure(hub->click("ivy", "Ivy", "e1")), refused);
    EXPECT_EQ(failure(hub->type("ivy", "Ivy", "e1", "x", false)), refused);
    EXPECT_EQ(failure(hub->press("ivy", "Ivy", "Tab")), refused);
    EXPECT_EQ(failure(hub->scroll("ivy", "Ivy", "down", std::nullopt)), refused);
    EXPECT_EQ(failure(hub->back("ivy", "Ivy")), refused);
    // The six refused calls above leave no step behind. Reading the page and taking a screenshot,
    // checked next, still work.
    EXPECT_EQ(view().history().size(), before);
    EXPECT_TRUE(run(hub->snapshot("ivy", "Ivy")).starts_with("Page: Form"));

    auto shot = run(hub->screenshot("ivy", "Ivy"));
    EXPECT_EQ(view().lastAction(), "Took a screenshot");
    EXPECT_EQ(shot.title, "Form");
    EXPECT_EQ(shot.url, server.url("/form"));
    QImage image = QImage::fromData(shot.png.data(), static_cast<int>(shot.png.size()), "PNG");
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 800);
}

TEST_F(BrowserSessionTest, HistoryKeepsTheNewestFortySteps) {
    run(hub->open("ivy", "Ivy"));
    auto& v = view();
    EXPECT_EQ(v.history().size(), 1u);
    EXPECT_EQ(v.history()[0].text, "Opened the browser");
    // Opening left one step, so these forty make 41 and the oldest, "Opened the browser", drops
    // out. That leaves "step 1" at the front and "step 40" at the back.
    for (int i = 1; i <= 40; ++i) v.touch("step " + std::to_string(i), rt->clock().now());
    ASSERT_EQ(v.history().size(), 40u);
    EXPECT_EQ(v.history().front().text, "step 1");
    EXPECT_EQ(v.history().back().text, "step 40");
    EXPECT_EQ(v.lastAction(), "step 40");
    // Asking again gives the same browser under the latest name.
    run(hub->open("ivy", "Ivy Cole"));
    // Compares addresses: the second open must return the same object, not a new browser with
    // equal contents.
    EXPECT_EQ(&view(), &v);
    EXPECT_EQ(v.employeeName(), "Ivy Cole");
}

TEST_F(BrowserSessionTest, EachEmployeeKeepsItsOwnWebsiteData) {
    auto title = [&](const std::string& employee) {
        auto text = navigate(employee, "/cookie");
        // The text begins with "Page: ", six characters, and the title runs to the first line
        // feed. In "Page: first" the line feed is at 11, so 11 - 6 = 5 characters are taken.
        return text.substr(6, text.find('\n') - 6);
    };
    EXPECT_EQ(title("ivy"), "first");
    EXPECT_EQ(title("ivy"), "again");
    // The second employee's browser does not see the cookie that the first one's has just stored.
    EXPECT_EQ(title("bo"), "first");

    // Closing keeps the data; the next browser finds it.
    run(hub->close("ivy"));
    EXPECT_EQ(hub->existing("ivy"), nullptr);
    EXPECT_EQ(title("ivy"), "again");

    // Forgetting deletes it; a browser asked for meanwhile waits until the folder is gone.
    auto folder = dir / "browsers" / BrowserAddress::dataStoreID("ivy");
    // Makes sure there is a folder to delete; otherwise the forgetting below would prove nothing.
    EXPECT_TRUE(std::filesystem::exists(folder));
    // One strand: the forgetting has begun before the new browser is asked for.
    auto strand = rt->makeStrand();
    auto forgotten = asio::co_spawn(strand, hub->forget("ivy"), asio::use_future);
    auto reopened = asio::co_spawn(strand, hub->navigate("ivy", "Ivy", server.url("/cookie")), asio::use_future);
    pumpUntil(forgotten);
    auto text = pumpUntil(reopened);
    EXPECT_TRUE(text.starts_with("Page: first")) << text;
    // Forgetting one employee leaves the other's cookie in place.
    EXPECT_EQ(title("bo"), "again");
}

} // namespace

namespace {

TEST_F(BrowserSessionTest, SigningOutRemovesTheSitesCookiesOnly) {
    auto title = [&](const std::string& employee) {
        auto text = navigate(employee, "/cookie");
        return text.substr(6, text.find('\n') - 6);
    };
    EXPECT_EQ(title("ivy"), "first");
    // An empty list signs out of nothing, and neither do the two sites on the next line touch this
    // cookie, which belongs to 127.0.0.1.
    run(hub->signOut("ivy", {}));
    run(hub->signOut("ivy", {"example.com", "other.test"}));
    EXPECT_EQ(title("ivy"), "again");
    run(hub->signOut("ivy", {"127.0.0.1"}));
    EXPECT_EQ(title("ivy"), "first");
}

// A page that keeps a session in local storage and IndexedDB, and one that reports what
// its origin holds.
const char* storeSessionPage = R"~(<html><head><title>wait</title><script>
localStorage.setItem('session', '1');
var open = indexedDB.open('keep', 1);
open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
open.onsuccess = function () {
  var tx = open.result.transaction('s', 'readwrite');
  tx.objectStore('s').put('1', 'session');
  tx.oncomplete = function () { open.result.close(); document.title = 'stored'; };
};
</script></head><body><p>Store</p></body></html>)~";

// Lists the databases instead of opening "keep", because opening one that is missing would create
// it and hide that it had been removed. The list arrives later, so the title stays "wait" until
// then.
const char* readSessionPage = R"~(<html><head><title>wait</title><script>
indexedDB.databases().then(function (list) {
  var kept = list.some(function (d) { return d.name === 'keep'; });
  document.title = 'local=' + (localStorage.getItem('session') || 'none') + ' idb=' + (kept ? 'keep' : 'none');
});
</script></head><body><p>Read</p></body></html>)~";

class SiteStorageSignOutTest : public BrowserSessionTest {
protected:
    void SetUp() override {
        // The base class adds its pages first; the two here come on top.
        BrowserSessionTest::SetUp();
        server.page("/store", storeSessionPage);
        server.page("/read", readSessionPage);
    }
    // The page's title once its script has set it.
    std::string settledTitle(const std::string& employee, const std::string& path) {
        navigate(employee, path);
        std::string title;
        // The scripts set the title after the load, so navigate() may return too early to see it.
        // This looks up to 100 times with 50 ms between, about five seconds plus the snapshots. If
        // the title never comes, "wait" is returned and the caller's comparison fails.
        for (int i = 0; i < 100; ++i) {
            auto text = run(hub->snapshot(employee, "Ivy"));
            title = text.substr(6, text.find('\n') - 6);
            if (title != "wait") break;
            settle(50);
        }
        return title;
    }
};

// Signing out of a site removes what its pages stored, whether the browser is open on
// the site or closed; other sites' sign-outs leave it alone.
TEST_F(SiteStorageSignOutTest, SigningOutRemovesTheSitesStoredData) {
    for (bool keepOpen : {true, false}) {
        // Each case has its own employee, and so its own store, so the second does not start from
        // what the first removed.
        std::string employee = keepOpen ? "ivy" : "max";
        SCOPED_TRACE(employee);
        ASSERT_EQ(settledTitle(employee, "/store"), "stored");
        EXPECT_EQ(settledTitle(employee, "/read"), "local=1 idb=keep");
        if (!keepOpen) run(hub->close(employee));
        run(hub->signOut(employee, {"example.com"}));
        EXPECT_EQ(settledTitle(employee, "/read"), "local=1 idb=keep");
        // Closed a second time, because reading the title above opened the browser again.
        if (!keepOpen) run(hub->close(employee));
        run(hub->signOut(employee, {"127.0.0.1"}));
        EXPECT_EQ(settledTitle(employee, "/read"), "local=none idb=none");
    }
}

// A sign-out under way when the employee is forgotten finishes its sweep first; the
// store stays gone.
TEST_F(SiteStorageSignOutTest, AStorageSweepNeverOutlivesAForgottenStore) {
    ASSERT_EQ(settledTitle("ivy", "/store"), "stored");
    auto strand = rt->makeStrand();
    // Begun first on the shared strand, so the sweep is already under way when the forgetting
    // starts.
    auto signedOut = asio::co_spawn(strand, hub->signOut("ivy", {"127.0.0.1"}), asio::use_future);
    auto forgotten = asio::co_spawn(strand, hub->forget("ivy"), asio::use_future);
    pumpUntil(signedOut);
    pumpUntil(forgotten);
    auto folder = dir / "browsers" / BrowserAddress::dataStoreID("ivy");
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The folder is checked again after the browsers are gone and Qt has had 1.5 seconds for late
    // writes, as a store written out on shutdown would bring it back. The fixture's destructor
    // resets the same pointer again, which does nothing by then.
    hub.reset();
    settle(1500);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(BrowserSessionTest, ASignOutNeverBringsBackAForgottenStore) {
    auto title = [&](const std::string& employee) {
        auto text = navigate(employee, "/cookie");
        return text.substr(6, text.find('\n') - 6);
    };
    EXPECT_EQ(title("ivy"), "first");
    // The second visit finds the cookie, so the store holds something before it is forgotten.
    EXPECT_EQ(title("ivy"), "again");
    // The employee is fired and loses a login at the same moment.
    auto strand = rt->makeStrand();
    // The reverse of the order in the sweep test: the forgetting begins first, and the sign-out
    // that follows must not create the store anew.
    auto forgotten = asio::co_spawn(strand, hub->forget("ivy"), asio::use_future);
    auto signedOut = asio::co_spawn(strand, hub->signOut("ivy", {"example.com"}), asio::use_future);
    pumpUntil(forgotten);
    pumpUntil(signedOut);
    // Nothing of the store comes back, not even when the browsers go and write out what
    // they hold.
    auto folder = dir / "browsers" / BrowserAddress::dataStoreID("ivy");
    EXPECT_FALSE(std::filesystem::exists(folder));
    hub.reset();
    settle(1500);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(BrowserSessionTest, SharedStoreIsRetiredOnce) {
    int marks = 0;
    bool retired = false;
    QtBrowserHub::Options o;
    o.storageRoot = dir / "other";
    // The two callbacks share `retired`, so the hub's mark is what the next call reads. The first
    // retirement marks once; the second finds it done and leaves the count at 1. The locals are
    // declared before the hub, so they outlive it.
    o.sharedStoreRetired = [&] { return retired; };
    o.markSharedStoreRetired = [&] {
        ++marks;
        retired = true;
    };
    QtBrowserHub other(*rt, o);
    run(other.retireSharedStore());
    run(other.retireSharedStore());
    EXPECT_EQ(marks, 1);
}

} // namespace

namespace {

TEST_F(BrowserSessionTest, CallsOnOneBrowserTakeTurns) {
    navigate("ivy", "/form");
    // Asked for while the page loads, the snapshot waits for the navigation to finish.
    auto strand = rt->makeStrand();
    auto opened = asio::co_spawn(strand, hub->navigate("ivy", "Ivy", server.url("/next")), asio::use_future);
    auto read = asio::co_spawn(strand, hub->snapshot("ivy", "Ivy"), asio::use_future);
    // The snapshot is waited for first, although it was asked for second. Had it not queued behind
    // the navigation, it could have shown the form page that was open before.
    auto snapshot = pumpUntil(read);
    EXPECT_TRUE(snapshot.starts_with("Page: Next")) << snapshot;
    EXPECT_TRUE(pumpUntil(opened).starts_with("Page: Next"));
}

} // namespace

TEST_F(BrowserSessionTest, PhonesSeeOpenBrowsersAndTheirPicturesWithoutOpeningAny) {
    // Nothing open: no list, no picture, and no browser is opened for asking.
    EXPECT_TRUE(run(hub->browserStatuses()).empty());
    // With no browser open the picture comes back empty rather than as an error.
    EXPECT_FALSE(run(hub->jpegFrame("ivy", 800, 62)));
    EXPECT_EQ(hub->existing("ivy"), nullptr);

    navigate("ivy", "/form");
    view().setUserInControl(true);
    auto list = run(hub->browserStatuses());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].employeeId, "ivy");
    EXPECT_EQ(list[0].employeeName, "Ivy");
    EXPECT_EQ(list[0].title, "Form");
    EXPECT_EQ(list[0].url, server.url("/form"));
    EXPECT_TRUE(list[0].userInControl);
    EXPECT_EQ(list[0].lastAction, view().lastAction());
    // The list carries each step as plain text, while the view's own entries are objects with a
    // text field.
    ASSERT_EQ(list[0].history.size(), view().history().size());
    EXPECT_EQ(list[0].history.back(), view().history().back().text);

    auto jpeg = run(hub->jpegFrame("ivy", 800, 62));
    ASSERT_TRUE(jpeg);
    QImage image = QImage::fromData(jpeg->data(), static_cast<int>(jpeg->size()), "JPG");
    EXPECT_EQ(image.width(), 800);
    // The 1280 by 800 view scaled to a width of 800 keeps its shape: 800 * 800 / 1280 = 500.
    EXPECT_EQ(image.height(), 500);
    // A picture is no agent action.
    EXPECT_NE(view().lastAction(), "Took a screenshot");
}
