// The composer's road from the draft to the owner's send: slash hand-over, mentions,
// the tray and its note, failures that must not lose the CEO's words or files, and the
// pasted image.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "support/TestRuntime.h"
#include "ui/model/AttachmentImport.h"
#include "ui/composer/ComposerModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Fields other than these three keep Employee's defaults. The title matters as well as the name,
// because the note about mentioned people prints it together with the id.
Employee composerPerson(std::string id, std::string name, std::string title) {
    Employee e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.title = std::move(title);
    return e;
}

// One call of the send port. A failed send is recorded too, since the fake stores the call before
// it answers, so the number of entries counts attempts and not deliveries.
struct Sent {
    std::string text;
    bool interrupt;
};

// Drives a ComposerModel through ports that record into these members. The ports capture the
// fixture and read its members when called, so a test changes an answer (sendSucceeds, importer,
// offered) between presses without building a new composer. `composer` is declared last and
// therefore destroyed first, while everything its ports refer to still exists.
struct ComposerFixture : ::testing::Test {
    FakeOffice office;
    TempDir tmp;
    fs::path project = tmp / "project";
    // The first entry is the employee whose chat this is. The composer is built with it, and the
    // mention menu must leave it out; the other two can be mentioned.
    std::vector<Employee> team = {composerPerson("me", "Iris Chen", "Senior Engineer"),
                                  composerPerson("e1", "Nora Lee", "Chief of Staff"),
                                  composerPerson("e2", "Bo Park", "Designer")};
    std::vector<std::string> projectFiles = {"src/app.cpp", "README.md", "docs/plan.md"};

    // What the fakes saw, and how they answer.
    std::vector<Sent> sent;
    bool sendSucceeds = true;
    std::vector<std::vector<fs::path>> imported;
    // When set, a copy waits in `heldImport` until the test lets it finish.
    bool holdImports = false;
    // Carries the tray and the `done` callback of the waiting copy. It looks up `importer` when it
    // runs, not when the copy was asked for.
    std::function<void()> heldImport;
    // Stored paths per tray, or nothing for a failed copy.
    std::function<ComposerPorts::Stored(const std::vector<fs::path>&)> importer = [](const std::vector<fs::path>& tray) {
        // Only the names are mapped, "/in/a.pdf" to "/store/a.pdf", and no file is touched. That
        // is why the tests can put paths in the tray that do not exist.
        std::vector<std::string> out;
        for (const auto& f : tray) out.push_back("/store/" + f.filename().string());
        return ComposerPorts::Stored(out);
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> natives;
    std::vector<std::string> ranSuggestions;
    std::vector<std::string> offered;
    std::optional<std::string> prefill;

    std::unique_ptr<ComposerModel> composer;

    void SetUp() override {
        // The listed files also exist on disk, so a path such as src/app.cpp is real both in the
        // listing and in the project folder.
        for (const auto& f : projectFiles) writeFile(project / f, "x");
        ComposerPorts ports;
        ports.send = [this](std::string text, bool interrupt, std::function<void(bool)> done) {
            sent.push_back({text, interrupt});
            // The answer arrives before the port returns, so the composer is called back from
            // inside its own call to send.
            done(sendSucceeds);
        };
        ports.importAttachments = [this](std::vector<fs::path> tray, std::function<void(ComposerPorts::Stored)> done) {
            imported.push_back(tray);
            // The tray and the callback are copied into the closure because the parameters are
            // gone once the port returns. Nothing is answered here, which leaves the message on
            // its way until the test runs heldImport.
            if (holdImports) {
                heldImport = [this, tray, done] { done(importer(tray)); };
                return;
            }
            done(importer(tray));
        };
        ports.suggestions = [this](const std::string&) { return offered; };
        ports.runSuggestion = [this](const std::string& s) { ranSuggestions.push_back(s); };
        // Just these two names count as native in these tests, so "/review" has to go out as
        // ordinary text.
        ports.isNative = [](const std::string& name) { return name == "model" || name == "plan"; };
        ports.runNative = [this](const std::string& name, std::optional<std::string> arg) {
            natives.emplace_back(name, arg);
        };
        ports.people = [this] { return team; };
        ports.projectFolder = [this] { return std::optional<std::string>(project.string()); };
        ports.listProjectFiles = [this](const std::string&, std::function<void(ComposerPorts::Listing)> done) {
            // The callback receives its own constant copy of the list, which later changes to
            // projectFiles do not reach.
            done(std::make_shared<const std::vector<std::string>>(projectFiles));
        };
        // Hands the text out and empties the member in one step, so a second call finds nothing.
        ports.takePrefill = [this] { return std::exchange(prefill, std::nullopt); };
        ports.pasteFolder = tmp / "paste";
        // The folder has to be made before the next statement, which moves `ports` away.
        fs::create_directories(ports.pasteFolder);
        composer = std::make_unique<ComposerModel>(team[0], std::optional<std::string>("s1"), std::move(ports),
                                                   office.runtime());
    }

    // Submits and waits until the composer is no longer sending.
    void submit(bool interrupt = false) {
        // An ASSERT inside a helper leaves only the helper. If the wait runs out, the test is
        // marked as failed but carries on with its next line. When a press sends nothing, the wait
        // can end at once.
        composer->submit(interrupt);
        ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    }
    // Appends the whole string in a single setDraft, so the composer sees one change and not one
    // per key.
    void type(const std::string& text) { composer->setDraft(composer->draft() + text); }
};

// Each case sets the draft, presses send once and checks all three ways out: native command,
// suggestion, text. "/model  sonnet " must arrive as the name "model" with the argument "sonnet",
// blanks removed, while "/plan" arrives with no argument at all, which is different from an empty
// one.
TEST_F(ComposerFixture, SlashCommandsAreHandedOverOrSentAsText) {
    struct Case {
        std::string draft;
        std::vector<std::string> offered;
        std::vector<std::pair<std::string, std::optional<std::string>>> natives;
        std::vector<std::string> ran;
        std::vector<std::string> sentTexts;
        std::string draftAfter;
    };
    std::vector<Case> cases = {
        {"/model  sonnet ", {}, {{"model", "sonnet"}}, {}, {}, ""},
        {"/plan", {}, {{"plan", std::nullopt}}, {}, {}, ""},
        {"/review this file", {}, {}, {}, {"/review this file"}, ""},
        // A highlighted suggestion runs instead of the draft.
        {"/re", {"review", "release"}, {}, {"review"}, {}, "/re"},
    };
    for (const auto& c : cases) {
        // All cases share one composer and one set of recordings, so what the previous case left
        // must go before the next press.
        natives.clear(), ranSuggestions.clear(), sent.clear();
        offered = c.offered;
        composer->setDraft(c.draft);
        submit();
        EXPECT_EQ(natives, c.natives) << c.draft;
        EXPECT_EQ(ranSuggestions, c.ran) << c.draft;
        std::vector<std::string> texts;
        for (const auto& s : sent) texts.push_back(s.text);
        EXPECT_EQ(texts, c.sentTexts) << c.draft;
        EXPECT_EQ(composer->draft(), c.draftAfter) << c.draft;
        // With the offers gone and the draft emptied, the next case starts without the highlighted
        // suggestion of this one.
        offered.clear();
        composer->setDraft("");
    }
}

// The draft must come back exactly as typed, blanks and line break included: a press that sends
// nothing may not trim it either.
TEST_F(ComposerFixture, WhiteSpaceAloneSendsNothingAndKeepsTheDraft) {
    composer->setDraft("  \n ");
    EXPECT_FALSE(composer->hasContent());
    submit();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(composer->draft(), "  \n ");
}

TEST_F(ComposerFixture, TheFinalTextCarriesMentionNotesThenTheAttachmentNote) {
    struct Case {
        std::string draft;
        std::vector<fs::path> tray;
        bool interrupt;
        std::string expected;
    };
    // The note follows the quoted paths after an empty line, and appears once however many files
    // there are. With no draft text the message begins directly with the first path, without a
    // leading blank.
    const std::string hint = "(Files above are attached \u2014 read them with the Read tool.)";
    std::vector<Case> cases = {
        {"", {"/in/a.pdf"}, false, "`/store/a.pdf`\n\n" + hint},
        {"Ask @Nora Lee", {"/in/a.pdf", "/in/b.png"}, true,
         "Ask @Nora Lee\n\n(People mentioned: Nora Lee, Chief of Staff, id e1) `/store/a.pdf` `/store/b.png`\n\n" + hint},
        // A typed path of the project (a trailing comma is no part of it); a word naming
        // nothing stays as typed.
        {"Look at @src/app.cpp, and @nothing.txt", {}, false,
         "Look at `" + (project / "src/app.cpp").string() + "`, and @nothing.txt\n\n" +
             std::string(MentionNote::pathsNote)},
    };
    // The cases run through the same composer, so a draft or tray that was not emptied after one
    // send would also spoil the expected text of the next.
    for (const auto& c : cases) {
        sent.clear();
        composer->setDraft(c.draft);
        composer->add(c.tray);
        submit(c.interrupt);
        // An ASSERT, because the lines below read sent[0], which does not exist if nothing was
        // sent.
        ASSERT_EQ(sent.size(), 1u) << c.draft;
        EXPECT_EQ(sent[0].text, c.expected);
        EXPECT_EQ(sent[0].interrupt, c.interrupt);
        EXPECT_EQ(composer->draft(), "");
        EXPECT_TRUE(composer->attachments().empty());
    }
}

// Three presses on one composer: a failure with the draft untouched, a failure with the draft
// rewritten meanwhile, then a success. The tray is compared by its original path, not the stored
// one, so the retry starts from the owner's own file.
TEST_F(ComposerFixture, AFailedSendGivesTheCeoTheirTextAndFilesBack) {
    sendSucceeds = false;
    composer->setDraft("Ship it @Bo Park");
    composer->add({"/in/a.pdf"});
    submit();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(composer->draft(), "Ship it @Bo Park");
    EXPECT_EQ(composer->attachments(), std::vector<fs::path>{"/in/a.pdf"});

    // Something typed meanwhile is not overwritten.
    composer->setDraft("Ship it");
    // The model is called directly because the fixture's submit would wait for the failure to
    // arrive before the draft could be rewritten.
    composer->submit(false);
    composer->setDraft("new words");
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    EXPECT_EQ(composer->draft(), "new words");

    // And once it goes through, nothing comes back.
    sendSucceeds = true;
    // This press sends "new words", the draft that survived the failure before it.
    submit();
    EXPECT_EQ(composer->draft(), "");
    EXPECT_TRUE(composer->attachments().empty());
}

// A copy can fail in two ways: no answer at all, or an answer without paths although the tray held
// a file. Both must stop the message, or the words would go out without their attachment.
TEST_F(ComposerFixture, AFailedCopySendsNothingAndKeepsTrayAndDraft) {
    struct Case {
        const char* name;
        ComposerPorts::Stored answer;
    };
    for (const auto& c : std::vector<Case>{{"copy failed", std::nullopt}, {"no paths", std::vector<std::string>{}}}) {
        // The case is captured by reference, so the answer has to be used within this round. The
        // wait in submit sees to that.
        importer = [&](const std::vector<fs::path>&) { return c.answer; };
        sent.clear();
        composer->setDraft("Here you go");
        // In the second round the tray still holds this file from the first. Adding a path it
        // already holds changes nothing, so one entry is expected both times.
        composer->add({"/in/a.pdf"});
        submit();
        EXPECT_TRUE(sent.empty()) << c.name;
        EXPECT_EQ(composer->draft(), "Here you go") << c.name;
        EXPECT_EQ(composer->attachments(), std::vector<fs::path>{"/in/a.pdf"}) << c.name;
    }
}

// A send pressed while a message is still on its way (its files being copied) is not
// dropped: it goes once that message is handed over, with what the draft and tray hold
// then, so the same message pressed twice goes once.
TEST_F(ComposerFixture, ASendPressedWhileOneIsOnItsWayGoesAfterIt) {
    const std::string hint = "(Files above are attached \u2014 read them with the Read tool.)";
    struct Case {
        const char* name;
        std::optional<std::string> rewritten; // the draft typed anew before the second press
        bool secondInterrupts;
        std::vector<std::string> texts;
        std::vector<bool> interrupts;
    };
    // In the first case the second press finds new words and an empty tray, so they go without the
    // attachment note and with their own interrupt flag: {false, true}. In the second case nothing
    // was typed, so once the first message is handed over the draft is empty and the queued press
    // has nothing to send.
    const Case cases[] = {
        {"new words", "And one more thing", true, {"First `/store/a.pdf`\n\n" + hint, "And one more thing"}, {false, true}},
        {"the same message again", std::nullopt, false, {"First `/store/a.pdf`\n\n" + hint}, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        // Cleared so that the wait below ends on this round's copy and not on the closure left by
        // the round before.
        heldImport = nullptr;
        holdImports = true;
        composer->setDraft("First");
        composer->add({"/in/a.pdf"});
        composer->submit(false);
        ASSERT_TRUE(waitUntil([&] { return heldImport != nullptr; }));
        if (c.rewritten) composer->setDraft(*c.rewritten);
        composer->submit(c.secondInterrupts);
        // The first message is still waiting for its copy, and the second press must not overtake
        // it.
        EXPECT_TRUE(sent.empty());
        // Holding is switched off before the waiting copy is released, so that any later copy is
        // answered directly instead of being held again.
        holdImports = false;
        heldImport();
        // Both conditions are needed: `sending` alone might already be false between the two
        // messages, before the second one was recorded.
        ASSERT_TRUE(waitUntil([&] { return !composer->sending() && sent.size() >= c.texts.size(); }));
        std::vector<std::string> texts;
        std::vector<bool> interrupts;
        for (const auto& s : sent) texts.push_back(s.text), interrupts.push_back(s.interrupt);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(interrupts, c.interrupts);
        EXPECT_EQ(composer->draft(), "");
        EXPECT_TRUE(composer->attachments().empty());
    }
    // A press while a message fails to go does not send the words that come back.
    sent.clear();
    sendSucceeds = false;
    holdImports = true;
    composer->setDraft("Again");
    composer->add({"/in/b.pdf"});
    composer->submit(false);
    ASSERT_TRUE(waitUntil([&] { return heldImport != nullptr; }));
    composer->submit(false);
    holdImports = false;
    heldImport();
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    // The fake records failed attempts as well, so one entry is the first press alone. Two would
    // mean the waiting press had sent "Again" after it came back into the draft.
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(composer->draft(), "Again");
}

// A pasted image reaches the pool as the bytes the clipboard holds: asking the clipboard
// for an image would decode it on the interface thread.
TEST_F(ComposerFixture, APastedImageIsDecodedOffTheInterfaceThread) {
    // Clipboard data as the platform hands it over: PNG bytes, decoded by Qt when an image
    // is asked for; where that happened is noted.
    class PlatformImage : public QMimeData {
    public:
        explicit PlatformImage(QByteArray png) : png_(std::move(png)) {}
        // Both formats are announced, as QMimeData decides by the second one whether it has an
        // image. The composer is therefore free to ask for either, and the test can tell which it
        // chose.
        QStringList formats() const override { return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")}; }
        bool hasFormat(const QString& format) const override { return formats().contains(format); }
        // Mutable because the data is fetched through a const method, and atomic because that
        // method may be called from another thread than the one reading the count.
        mutable std::atomic<int> decodedHere{0};

    protected:
        QVariant retrieveData(const QString& format, QMetaType) const override {
            if (format == u"image/png") return png_;
            if (format != u"application/x-qt-image") return {};
            // Only decoding on the application's own thread is counted. A request for image/png
            // returns above with the raw bytes and never gets here.
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++decodedHere;
            return QImage::fromData(png_);
        }

    private:
        QByteArray png_;
    };
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    PlatformImage data(png);
    // This only asks which formats are there and decodes nothing, so the count is still 0 when the
    // paste begins.
    ASSERT_TRUE(data.hasImage());
    // Paste says at once that it took the data, while the file joins the tray later. Hence the
    // wait on the next line.
    EXPECT_TRUE(composer->paste(&data));
    ASSERT_TRUE(waitUntil([&] { return composer->attachments().size() == 1; }));
    EXPECT_EQ(data.decodedHere, 0);
    QImage saved(QString::fromStdString(composer->attachments().back().string()));
    EXPECT_EQ(saved.size(), QSize(64, 48));
    // PNG loses nothing, so the colour must match exactly. Reading the file back also proves that
    // it was written whole, not just named in the tray.
    EXPECT_EQ(saved.pixelColor(5, 5), QColor(10, 200, 30));
}

TEST_F(ComposerFixture, MentionMenuInsertsPeopleAndRemembersPickedFiles) {
    type("Pair with @no");
    ASSERT_TRUE(composer->mentionQuery());
    // The query is the text after the "@" up to the end of the draft's last word. "no" finds "Nora
    // Lee", so case does not matter.
    EXPECT_EQ(*composer->mentionQuery(), "no");
    ASSERT_FALSE(composer->mentions().empty());
    EXPECT_EQ(composer->mentions()[0].token(), "Nora Lee");
    // The chat's own employee is never offered.
    type("");
    composer->setDraft("@iri");
    for (const auto& m : composer->mentions()) EXPECT_NE(m.token(), "Iris Chen");

    composer->setDraft("Pair with @no");
    composer->submit(false); // Return on an open menu inserts the highlighted candidate
    // The typed "@no" is replaced as a whole, and the blank after the name ends the word, so
    // typing can go on with the menu closed.
    EXPECT_EQ(composer->draft(), "Pair with @Nora Lee ");
    EXPECT_TRUE(composer->pickedFiles().empty());

    type("on @plan");
    ASSERT_FALSE(composer->mentions().empty());
    // Taken as a copy, because insert changes the draft and with it the list of candidates.
    auto pick = composer->mentions().back();
    EXPECT_EQ(pick.token(), "docs/plan.md");
    composer->insert(pick);
    EXPECT_EQ(composer->draft(), "Pair with @Nora Lee on @docs/plan.md ");
    // Keyed by the token as it stands in the draft, with the full path as the value. That is how
    // the short "@docs/plan.md" becomes an absolute path when the message is sent.
    EXPECT_EQ(composer->pickedFiles().at("docs/plan.md"), (project / "docs/plan.md").string());

    submit();
    ASSERT_EQ(sent.size(), 1u);
    // The picked file is replaced by its quoted path, while the person stays as typed and is
    // explained in a note. With both kinds present, the note about paths comes first and the one
    // about people follows on the next line.
    EXPECT_EQ(sent[0].text, "Pair with @Nora Lee on `" + (project / "docs/plan.md").string() + "`\n\n" +
                                std::string(MentionNote::pathsNote) +
                                "\n(People mentioned: Nora Lee, Chief of Staff, id e1)");
    EXPECT_TRUE(composer->pickedFiles().empty());
}

// "r" turns "@no" into "@nor", still the same word, so the menu stays closed. " @b" begins another
// word, and the dismissal no longer applies.
TEST_F(ComposerFixture, EscapeKeepsTheMenuClosedForThatWordOnly) {
    type("hi @no");
    ASSERT_TRUE(composer->mentionOpen());
    composer->dismissMention();
    EXPECT_FALSE(composer->mentionOpen());
    type("r");
    EXPECT_FALSE(composer->mentionOpen());
    type(" @b");
    EXPECT_TRUE(composer->mentionOpen());
    // With the menu open but nothing matching, Return sends the draft as typed.
    composer->setDraft("hi @zzz");
    EXPECT_TRUE(composer->mentions().empty());
    submit();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "hi @zzz");
}

TEST_F(ComposerFixture, TheTraySkipsWhatItHoldsAndTakesLocalFilesOnly) {
    composer->add({"/a", "/b"});
    composer->add({"/b", "/c", "/c"});
    // "/b" is skipped because the tray held it before the call, but "/c" enters twice: a path is
    // compared with what the tray held earlier, not with the rest of its own batch. Removing "/c"
    // then takes out both entries.
    EXPECT_EQ(composer->attachments(), (std::vector<fs::path>{"/a", "/b", "/c", "/c"}));
    composer->removeAttachment("/c");
    EXPECT_EQ(composer->attachments(), (std::vector<fs::path>{"/a", "/b"}));
    composer->addUrls({QUrl("https://example.com/x.png"), QUrl::fromLocalFile("/tmp/d.txt")});
    EXPECT_EQ(composer->attachments(), (std::vector<fs::path>{"/a", "/b", "/tmp/d.txt"}));
}

// `taken` is what paste answers: false leaves the data to the ordinary text paste. Text therefore
// wins over an image on the same clipboard, and a web address is not treated as a file.
TEST_F(ComposerFixture, PasteTakesFilesThenLeavesTextThenSavesAnImage) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool taken;
        size_t added;
    };
    std::vector<Case> cases = {
        {"files", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/tmp/one.txt")}); }, true, 1},
        {"text and image", [&](QMimeData& d) { d.setText("words"), d.setImageData(image); }, false, 0},
        {"web address", [](QMimeData& d) { d.setUrls({QUrl("https://example.com")}); }, false, 0},
        {"image", [&](QMimeData& d) { d.setImageData(image); }, true, 1},
    };
    for (const auto& c : cases) {
        // The tray keeps what earlier cases added, so growth is measured from here and not from
        // zero.
        auto before = composer->attachments().size();
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(composer->paste(&data), c.taken) << c.name;
        ASSERT_TRUE(waitUntil([&] { return composer->attachments().size() == before + c.added; })) << c.name;
    }
    // The image case runs last, so the newest entry is the saved picture.
    auto png = composer->attachments().back();
    EXPECT_TRUE(png.filename().string().starts_with("Pasted image ")) << png;
    EXPECT_EQ(png.extension(), ".png");
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
}

TEST(AttachmentImportTest, PastedImagesOfOneSecondKeepEachOther) {
    TempDir tmp;
    QImage red(2, 2, QImage::Format_RGB32), blue(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    // A fixed time makes the name predictable: parts are padded to two digits, and the time is
    // written with dots, 9:05:07 becoming "09.05.07".
    auto at = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7));
    EXPECT_EQ(AttachmentImport::pastedImageName(at), "Pasted image 2026-03-04 at 09.05.07.png");
    auto first = offGuiThread([&] { return AttachmentImport::savePastedImage(red, tmp.path(), at); });
    auto second = offGuiThread([&] { return AttachmentImport::savePastedImage(blue, tmp.path(), at); });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "Pasted image 2026-03-04 at 09.05.07.png");
    EXPECT_EQ(second->filename(), "Pasted image 2026-03-04 at 09.05.07 2.png");
    // Both calls had the same time and so wanted the same name. Red here shows that the blue
    // picture did not overwrite the first; it got " 2" before the extension.
    EXPECT_EQ(QImage(QString::fromStdString(first->string())).pixelColor(0, 0), QColor(Qt::red));
}

TEST(AttachmentImportTest, AHalfDoneCopyLeavesNothingBehind) {
    TempDir tmp;
    writeFile(tmp / "in/a.txt", "a");
    writeFile(tmp / "in/folder/x.txt", "x");
    // A pipe cannot be copied: the folder's copy fails half-way, whoever runs the test.
    ASSERT_EQ(::mkfifo((tmp / "in/folder/pipe").c_str(), 0600), 0);
    writeFile(tmp / "store/a.txt", "older"); // the copy of a.txt becomes "a 2.txt"

    struct Case {
        const char* name;
        std::vector<fs::path> sources;
    };
    // Each list starts with a file that can be copied, so a failure at the second source leaves
    // something to undo: the finished copy of a.txt and, in the second case, part of the folder
    // too.
    for (const auto& c : std::vector<Case>{{"missing second file", {tmp / "in/a.txt", tmp / "in/missing.txt"}},
                                           {"folder copied half-way", {tmp / "in/a.txt", tmp / "in/folder"}}}) {
        EXPECT_ANY_THROW(offGuiThread([&] { return AttachmentImport::copyAll(c.sources, tmp / "store"); })) << c.name;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp / "store")) left.push_back(e.path().filename().string());
        // The "a.txt" that remains is the one that was there before. The clean-up has to go by
        // what this copy made, not by the names of its sources.
        EXPECT_EQ(left, std::vector<std::string>{"a.txt"}) << c.name;
    }
    auto stored = offGuiThread([&] { return AttachmentImport::copyAll({tmp / "in/a.txt"}, tmp / "store"); });
    // The name "a 2.txt" is free again after two failed attempts, which shows once more that they
    // left nothing.
    EXPECT_EQ(stored, std::vector<std::string>{(tmp / "store/a 2.txt").string()});
}

// A failed copy removes what it made and nothing else: what another import or the agent
// writes into the folder meanwhile stays.
TEST(AttachmentImportTest, AFailedCopyLeavesWhatOthersWroteMeanwhile) {
    TempDir tmp;
    writeFile(tmp / "in/a.txt", "a");
    // Many files keep the folder's copy busy while the other thread writes into the same store.
    for (int i = 0; i < 300; ++i) writeFile(tmp / "in/folder" / ("f" + std::to_string(i) + ".txt"), "x");
    ASSERT_EQ(::mkfifo((tmp / "in/folder/pipe").c_str(), 0600), 0);
    fs::create_directories(tmp / "store");
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread other([&] {
            for (int i = 0; !stop; ++i) {
                // The stream is a temporary and closes at the end of the statement, before the
                // counter is raised. Every file counted in `written` is therefore complete and in
                // the folder.
                std::ofstream(tmp / "store" / ("theirs " + std::to_string(attempt) + "-" + std::to_string(i))) << "theirs";
                written = i + 1;
            }
        });
        while (written == 0) std::this_thread::yield();
        EXPECT_ANY_THROW(offGuiThread([&] { return AttachmentImport::copyAll({tmp / "in/a.txt", tmp / "in/folder"}, tmp / "store"); }));
        stop = true;
        // Joined before the folder is listed, so neither the files nor the count change any more.
        // The check above does not leave the test when it fails, so the thread is joined in that
        // case too.
        other.join();
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp / "store")) left.insert(e.path().filename().string());
        for (int i = 0; i < written; ++i)
            ASSERT_TRUE(left.count("theirs " + std::to_string(attempt) + "-" + std::to_string(i))) << i << " of " << written;
        // The store is shared by all five attempts and collects the other thread's files from
        // each. Anything not named "theirs" was left by a failed copy.
        for (const auto& name : left) EXPECT_TRUE(name.starts_with("theirs ")) << name;
    }
}

TEST_F(ComposerFixture, APrefillReplacesTheDraftAndFocusesOnce) {
    composer->setDraft("old");
    prefill = "Can you and @b";
    composer->takePrefill();
    EXPECT_EQ(composer->draft(), "Can you and @b");
    EXPECT_TRUE(composer->focused());
    EXPECT_FALSE(prefill);
    // The new draft ends in "@b", and the menu opens just as it would had the words been typed.
    EXPECT_TRUE(composer->mentionOpen());
    composer->setDraft("kept");
    // The first call emptied the prefill, so this one finds none and must leave the draft alone.
    composer->takePrefill();
    EXPECT_EQ(composer->draft(), "kept");
}

} // namespace
} // namespace didid::test
