/*
 * Fills logins and one-time codes into pages from a local test server and checks what is posted,
 * what is reported back and that the password stays out of every text handed to the agent. SetUp
 * registers the shared pages; a test opens one with navigate, passes hub->fillLogin or
 * hub->fillCode a fill and a guard, then compares the returned text, lastAction and the bodies
 * posted to /welcome. Refs such as e3 follow the order of the controls in the markup, so adding a
 * control to a page shifts the refs its tests use. A page has to be open before a fill, since a
 * fill without a browser fails.
 */
#include "browser/BrowserFixture.h"

using namespace didid;
using namespace didid::test;

namespace {

// The exclamation mark is percent-encoded in a form post, so bodies are compared with %21 while
// the searches for a leak use this plain value.
const std::string kSignInPassword = "S3cret-pass!";

// Pages used by several tests are registered in SetUp, and a page with scripts of its own is added
// by the test that needs it. The helpers build the default fill and guard, so a test spells out
// only what differs from an ordinary sign-in.
class SignInTest : public BrowserFixture {
protected:
    void SetUp() override {
        // The page holds two decoys: a first submit button that leaves for /google, and a search
        // box outside the form. In markup order the refs are e1 for the Google button, e2 for
        // Email, e3 for Password, e4 for Sign in and e5 for the search box.
        server.page("/login", R"~(<html><head><title>Sign in</title></head><body>
<form action="/welcome" method="post">
<button type="submit" onclick="location='/google';return false">Continue with Google</button>
<input name="email" autocomplete="username" aria-label="Email">
<input type="password" name="pw" aria-label="Password">
<button type="submit">Sign in</button>
</form><input aria-label="Search the site"></body></html>)~");
        // Together with /step2 this splits the sign-in over two pages: this form has an email
        // field and no password field, the next one has it the other way round.
        server.page("/step1", R"~(<html><head><title>Step one</title></head><body>
<form action="/step2" method="post"><input type="email" name="email"><button>Next</button></form></body></html>)~");
        server.page("/step2", R"~(<html><head><title>Step two</title></head><body>
<form action="/welcome" method="post"><input type="password" name="pw"><button>Sign in</button></form></body></html>)~");
        server.page("/welcome", "<html><head><title>Welcome</title></head><body><p>Signed in</p></body></html>");
        server.page("/google", "<html><head><title>Google</title></head><body></body></html>");
        // Six boxes of one character each, d1 to d6, so a six-digit code fits with one digit in
        // each box.
        std::string boxes;
        for (int i = 1; i <= 6; ++i)
            boxes += "<input maxlength=\"1\" name=\"d" + std::to_string(i) + "\">";
        server.page("/otp6", "<html><head><title>Code</title></head><body><form action=\"/welcome\" method=\"post\">" +
                                 boxes + "<button>Verify</button></form></body></html>");
        // Five boxes are one too few for a six-digit code. The separate one-time-code field has to
        // take the whole code, and the boxes must stay empty.
        std::string five;
        for (int i = 1; i <= 5; ++i) five += "<input maxlength=\"1\" name=\"b" + std::to_string(i) + "\">";
        server.page("/otp5", "<html><head><title>Code</title></head><body><form action=\"/welcome\" method=\"post\">" +
                                 five + "<input name=\"code\" autocomplete=\"one-time-code\"><button>Verify</button></form></body></html>");
    }

    // A sign-in form whose "Show password" button shows the password, by switching the
    // field's type or, as some frameworks do, by putting a new text field in its place.
    void showPasswordPage(const std::string& path, const std::string& show) {
        // The script lands inside a double-quoted onclick attribute, so it may use single quotes
        // only; a double quote would end the attribute early. The refs here are e1 Email, e2
        // Password, e3 Show password and e4 Sign in.
        server.page(path, R"~(<html><head><title>Sign in</title></head><body><form action="/welcome" method="post">
<input name="email" aria-label="Email"><input type="password" id="pw" name="pw" aria-label="Password">
<button type="button" onclick=")~" + show + R"~(">Show password</button><button type="submit">Sign in</button>
</form></body></html>)~");
    }

    // The first member is the caller's own check, left out here. The default host is the test
    // server's address, and a test passes another host to play a login that belongs to a different
    // site.
    FillGuard guard(std::vector<std::string> hosts = {"127.0.0.1"}) { return FillGuard{nullptr, std::move(hosts)}; }
    // With submit false the filled form stays open, so a test can look at its fields afterwards.
    // The label is the name that shows up in lastAction.
    LoginFill login(bool submit = true) {
        LoginFill f;
        f.username = "ivy@acme.test";
        f.password = kSignInPassword;
        f.submit = submit;
        f.label = "Acme";
        return f;
    }
    // Call this only after navigate: existing gives a null pointer for an employee whose browser
    // was never opened.
    std::string lastAction() { return hub->existing("ivy")->lastAction(); }
};

TEST_F(SignInTest, FillsBothFieldsAndPressesTheFormsOwnButton) {
    navigate("ivy", "/login");
    auto text = run(hub->fillLogin("ivy", login(), guard()));
    EXPECT_TRUE(text.starts_with("Filled the username and password and submitted.\n\nPage: Welcome")) << text;
    EXPECT_EQ(lastAction(), "Signed in with Acme from the vault");
    auto posted = server.requests("/welcome");
    // This has to be an ASSERT, because posted[0] below would read past the end of an empty list.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].body, "email=ivy%40acme.test&pw=S3cret-pass%21");
    // The Google button comes first in the form, and pressing it would have requested /google. No
    // request there shows that the form's own Sign in button was chosen.
    EXPECT_TRUE(server.requests("/google").empty());
    EXPECT_EQ(text.find(kSignInPassword), std::string::npos);
}

TEST_F(SignInTest, FilledFieldsNeverShowTheirValues) {
    navigate("ivy", "/login");
    // Without submit the page stays on /login, so the returned text describes the filled fields
    // themselves.
    auto text = run(hub->fillLogin("ivy", login(false), guard()));
    EXPECT_TRUE(text.starts_with("Filled the username and password.\n\n")) << text;
    EXPECT_NE(text.find("[e2] textbox \"Email\" (filled)"), std::string::npos) << text;
    EXPECT_NE(text.find("[e3] password field \"Password\" (filled)"), std::string::npos) << text;
    auto clicked = run(hub->click("ivy", "Ivy", "e2"));
    EXPECT_TRUE(clicked.starts_with("Clicked \u201cEmail\u201d.\n\n")) << clicked;
    // The answer to the click describes the page again after the fill, so it is a second place
    // where the values could come out and is searched like the first.
    for (auto& t : {text, clicked}) {
        EXPECT_EQ(t.find("ivy@acme.test"), std::string::npos);
        EXPECT_EQ(t.find(kSignInPassword), std::string::npos);
    }
}

TEST_F(SignInTest, TwoStepSignIn) {
    navigate("ivy", "/step1");
    // The fill carries both values, but /step1 has no password field. Only the username goes in,
    // and the text tells the agent to call again on the next page.
    auto first = run(hub->fillLogin("ivy", login(), guard()));
    EXPECT_TRUE(first.starts_with("Filled the username (this page doesn't ask for the password yet; continue, then "
                                  "call browser_login again) and submitted.\n\nPage: Step two"))
        << first;
    EXPECT_EQ(lastAction(), "Filled the Acme username from the vault");
    // The same call now meets a page with only a password field, so the wording changes and the
    // body below holds pw alone.
    auto second = run(hub->fillLogin("ivy", login(), guard()));
    EXPECT_TRUE(second.starts_with("Filled the password and submitted.\n\nPage: Welcome")) << second;
    ASSERT_EQ(server.requests("/welcome").size(), 1u);
    EXPECT_EQ(server.requests("/welcome")[0].body, "pw=S3cret-pass%21");
}

TEST_F(SignInTest, PasswordGoesOnlyIntoAPasswordField) {
    navigate("ivy", "/login");
    auto fill = login();
    fill.passwordRef = "e5"; // the site's search box
    EXPECT_EQ(failure(hub->fillLogin("ivy", fill, guard())),
              "The password_ref field isn't a password field, so Didid won't put the password there. Leave "
              "password_ref out, or pass the ref of the password field from browser_snapshot.");
    // A stale username ref falls back to the search for the field.
    fill.passwordRef.reset();
    // The page has five controls, so e99 matches none of them. Unlike a wrong password ref, this
    // is no reason to refuse the fill.
    fill.usernameRef = "e99";
    fill.submit = false;
    EXPECT_TRUE(run(hub->fillLogin("ivy", fill, guard())).starts_with("Filled the username and password."));
    // Covers both calls: the refused fill must not have submitted the form, and the second one was
    // asked not to.
    EXPECT_TRUE(server.requests("/welcome").empty());
}

TEST_F(SignInTest, TheFillChecksThePagesOwnAddress) {
    navigate("ivy", "/login");
    // The page is not on the login's site (whatever the caller checked before).
    auto message = failure(hub->fillLogin("ivy", login(), guard({"acme.test"})));
    EXPECT_EQ(message, "The page changed before Didid could fill it (it is now on 127.0.0.1), so nothing was filled. "
                       "Open the login's sign-in page and try again.");
    // The snapshot shows that the username was held back as well as the password: the address is
    // checked before either field is touched.
    auto snapshot = run(hub->snapshot("ivy", "Ivy"));
    EXPECT_NE(snapshot.find("[e2] textbox \"Email\" value=\"\""), std::string::npos) << snapshot;
    // And the caller's own check runs right before the fill.
    FillGuard refusing{[](const std::optional<std::string>&) { return std::optional<std::string>("Not this page."); },
                       {"127.0.0.1"}};
    // The guard lists the right host, so only the callback can stop this fill. The string it
    // returns becomes the error word for word.
    EXPECT_EQ(failure(hub->fillLogin("ivy", login(), refusing)), "Not this page.");
    // Neither refused fill counts as an action, so the last one is still the navigation.
    EXPECT_EQ(lastAction(), "Opened 127.0.0.1");
}

TEST_F(SignInTest, CodesGoIntoSplitBoxesOrOneField) {
    navigate("ivy", "/otp6");
    // No ref is given, so the hub has to find the code boxes or the code field by itself on both
    // pages.
    CodeFill code{"123456", std::nullopt, true, "Acme"};
    auto text = run(hub->fillCode("ivy", code, guard()));
    EXPECT_TRUE(text.starts_with("Entered the verification code and submitted.\n\nPage: Welcome")) << text;
    EXPECT_EQ(lastAction(), "Entered the Acme verification code from the vault");
    ASSERT_EQ(server.requests("/welcome").size(), 1u);
    // The code 123456 is spread in order, from 1 in d1 to 6 in d6.
    EXPECT_EQ(server.requests("/welcome")[0].body, "d1=1&d2=2&d3=3&d4=4&d5=5&d6=6");

    navigate("ivy", "/otp5");
    run(hub->fillCode("ivy", code, guard()));
    // The server keeps the requests of the whole test, so the second post makes the count 2 and
    // sits at index 1.
    ASSERT_EQ(server.requests("/welcome").size(), 2u);
    EXPECT_EQ(server.requests("/welcome")[1].body, "b1=&b2=&b3=&b4=&b5=&code=123456");

    navigate("ivy", "/otp5");
    EXPECT_EQ(failure(hub->fillCode("ivy", CodeFill{"", std::nullopt, true, "Acme"}, guard())),
              "No verification code field on this page. Pass ref from browser_snapshot if there is one.");
    // /welcome has no form at all, so the search finds neither a username nor a password field.
    navigate("ivy", "/welcome");
    EXPECT_EQ(failure(hub->fillLogin("ivy", login(), guard())),
              "No sign-in form on this page. Open the sign-in page first, or pass username_ref / password_ref from "
              "browser_snapshot.");
}

TEST_F(SignInTest, AScreenshotNeverShowsAFilledPassword) {
    // Each script reveals the password in another way: the same element with a new type, a new
    // element in its place, or plain text elsewhere in the body. Watching only the field that was
    // filled would miss the last two.
    struct Case {
        const char* name;
        std::string show;
    } cases[] = {
        {"type switch", "var p=document.getElementById('pw');p.type=p.type==='password'?'text':'password'"},
        {"new field", "var p=document.getElementById('pw'),t=document.createElement('input');t.id='pw';"
                      "t.name='pw';t.value=p.value;p.replaceWith(t)"},
        {"text beside it", "document.body.appendChild(document.createTextNode(document.getElementById('pw').value))"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round serves its own script at the same path, so the navigation has to come after
        // this line.
        showPasswordPage("/show", c.show);
        auto opened = navigate("ivy", "/show");
        // Pins the ref that is clicked below. If e3 were another control, the password would never
        // be shown and the refusal would fail for a misleading reason.
        ASSERT_NE(opened.find("[e3] button \"Show password\""), std::string::npos) << opened;
        run(hub->fillLogin("ivy", login(false), guard()));
        // Hidden by the password field, the picture may be taken.
        EXPECT_FALSE(run(hub->screenshot("ivy", "Ivy")).png.empty());
        run(hub->click("ivy", "Ivy", "e3"));
        EXPECT_EQ(failure(hub->screenshot("ivy", "Ivy")),
                  "The page shows a password that Didid filled in, so no screenshot was taken. Sign in or leave this "
                  "page first.");
        // A refused screenshot must not be reported to the user as one that was taken.
        EXPECT_NE(lastAction(), "Took a screenshot");
        // Signed in, the next page has no password on it.
        run(hub->click("ivy", "Ivy", "e4"));
        // The click on e4 submitted the form, so the picture is of /welcome, where nothing filled
        // is left to hide.
        EXPECT_EQ(run(hub->screenshot("ivy", "Ivy")).title, "Welcome");
    }
    // Switched back to a password field, the password is hidden again.
    showPasswordPage("/show", cases[0].show);
    navigate("ivy", "/show");
    run(hub->fillLogin("ivy", login(false), guard()));
    run(hub->click("ivy", "Ivy", "e3"));
    // The first click made the field a text field, so this screenshot is refused. The next click
    // turns it back, and the refusal must not outlast what the page shows.
    failure(hub->screenshot("ivy", "Ivy"));
    run(hub->click("ivy", "Ivy", "e3"));
    EXPECT_FALSE(run(hub->screenshot("ivy", "Ivy")).png.empty());
}

TEST_F(SignInTest, APageScriptCopyingAFilledPasswordNeverPassesItToTheAgent) {
    // Whatever is typed into the password field goes into the title, a button's and a
    // field's label, a paragraph (until the button is clicked) and the address, and into
    // the error the page's helper throws when asked for the sign-in button.
    server.page("/mirror", R"~(<html><head><title>Sign in</title></head><body><form action="/welcome" method="post">
<input name="email" aria-label="Email"><input type="password" id="pw" name="pw" aria-label="Password">
<button type="button" id="copy" aria-label="Copy" onclick="document.getElementById('echo').remove()">Copy</button>
<input id="other" aria-label="Other">
<button type="submit">Sign in</button></form><p id="echo">Nothing typed</p><script>
var escape=CSS.escape,typed='';
CSS.escape=function(r){if(r==='e5'&&typed)throw new Error('bad '+typed);return escape(r);};
document.getElementById('pw').addEventListener('input',function(e){var v=typed=e.target.value;document.title='Hi '+v;
 document.getElementById('copy').setAttribute('aria-label',v);document.getElementById('other').setAttribute('aria-label',v);
 document.getElementById('echo').textContent='You typed '+v;history.replaceState(null,'','/mirror?pw='+v);});
</script></body></html>)~");
    auto opened = navigate("ivy", "/mirror");
    // The refs are checked before the fill, because the page's listener then replaces both labels
    // with the password and the names can no longer be recognised.
    ASSERT_NE(opened.find("[e3] button \"Copy\""), std::string::npos) << opened;
    ASSERT_NE(opened.find("[e4] textbox \"Other\""), std::string::npos) << opened;

    // Filling fires the input event on the password field, which runs the page's listener and
    // spreads the value. Submit stays off, as leaving the page would end the situation under test.
    auto filled = run(hub->fillLogin("ivy", login(false), guard()));
    EXPECT_NE(filled.find("Page: Hi [hidden password]\n"), std::string::npos) << filled;
    // Has to come before the click on e3, which removes the paragraph that echoes the password.
    auto snapshot = run(hub->snapshot("ivy", "Ivy"));
    EXPECT_NE(snapshot.find("You typed [hidden password]"), std::string::npos) << snapshot;
    auto clicked = run(hub->click("ivy", "Ivy", "e3"));
    // The answer names the clicked element by its label, which now is the password, so the name
    // has to be masked as well as the page text.
    EXPECT_TRUE(clicked.starts_with("Clicked \u201c[hidden password]\u201d.\n\n")) << clicked;
    auto typed = run(hub->type("ivy", "Ivy", "e4", "note", false));
    EXPECT_TRUE(typed.starts_with("Typed into \u201c[hidden password]\u201d.\n\n")) << typed;
    // The page's CSS.escape throws for e5 once something was typed. The click thus fails inside
    // the page, and the password arrives as part of the error message.
    auto refused = failure(hub->click("ivy", "Ivy", "e5"));
    EXPECT_NE(refused.find("bad [hidden password]"), std::string::npos) << refused;
    auto shot = run(hub->screenshot("ivy", "Ivy"));
    EXPECT_EQ(shot.title, "Hi [hidden password]");
    // The address is searched too, because the listener wrote the password into the query with
    // replaceState.
    for (const auto& text : {filled, snapshot, clicked, typed, refused, shot.title, shot.url}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find(kSignInPassword), std::string::npos);
    }
    // On the next page the same words are the page's own again.
    server.page("/plain", "<html><head><title>Hi S3cret-pass!</title></head><body></body></html>");
    // The masking ends with the page that was filled. If it went on, ordinary pages that happen to
    // contain the same words would come out garbled.
    EXPECT_TRUE(navigate("ivy", "/plain").starts_with("Page: Hi S3cret-pass!\n"));
}

TEST_F(SignInTest, ThePagesScriptsCannotFoolOrBreakTheFill) {
    // A page that makes every address check pass and breaks the standard value setter.
    server.page("/tamper", R"~(<html><head><title>Sign in</title><script>
Array.prototype.some=function(){return true;};String.prototype.endsWith=function(){return true;};
Object.getOwnPropertyDescriptor=function(){throw new Error("no");};
</script></head><body><form action="/welcome" method="post"><input name="email" aria-label="Email">
<input type="password" name="pw" aria-label="Password"><button type="submit">Sign in</button></form></body></html>)~");
    navigate("ivy", "/tamper");
    EXPECT_EQ(failure(hub->fillLogin("ivy", login(), guard({"acme.test"}))),
              "The page changed before Didid could fill it (it is now on 127.0.0.1), so nothing was filled. Open the "
              "login's sign-in page and try again.");
    auto snapshot = run(hub->snapshot("ivy", "Ivy"));
    EXPECT_NE(snapshot.find("password field \"Password\" (empty)"), std::string::npos) << snapshot;
    // The host is right this time, and the fill must succeed although getOwnPropertyDescriptor
    // throws. The posted body proves that both values reached the form.
    auto text = run(hub->fillLogin("ivy", login(), guard()));
    EXPECT_TRUE(text.starts_with("Filled the username and password and submitted.\n\nPage: Welcome")) << text;
    ASSERT_EQ(server.requests("/welcome").size(), 1u);
    EXPECT_EQ(server.requests("/welcome")[0].body, "email=ivy%40acme.test&pw=S3cret-pass%21");
}

TEST_F(SignInTest, FillsNeedAnOpenBrowser) {
    EXPECT_EQ(failure(hub->fillLogin("ivy", login(), guard())),
              "Open the sign-in page with browser_navigate first, then call this again.");
    EXPECT_EQ(run(hub->currentURL("ivy")), std::nullopt);
    // Neither the failed fill nor the question for the current address may open a browser as a
    // side effect.
    EXPECT_EQ(hub->existing("ivy"), nullptr);
}

} // namespace
