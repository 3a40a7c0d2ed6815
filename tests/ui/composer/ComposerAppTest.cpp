// The composer over the application's model: a mention typed, completed and sent lands
// in the database with its note and reads back in bold; a tray whose workspace is unknown
// sends nothing and says so; a message the office refuses is told and stays typed.

#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "core/query/Q.h"
#include "ui/composer/ComposerModel.h"
#include "ui/shared/MentionSearch.h"
#include "ui/services/ProjectFileIndex.h"
#include "ui/services/DocsLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>

namespace didid::test {
namespace {

struct ComposerAppFixture : ::testing::Test {
    ModelHarness h{{.agentToolFound = true}};
    Company company;
    Employee iris;
    Employee chief;
    std::unique_ptr<ProjectFileIndex> index;

    void SetUp() override {
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        for (const auto& e : h->snap().employees) (e.name == "Iris Chen" ? iris : chief) = e;
        index = std::make_unique<ProjectFileIndex>(h->runtime());
    }
};

TEST_F(ComposerAppFixture, AMentionCompletedAndSentIsStoredWithItsNoteAndShownInBold) {
    std::unique_ptr<ComposerModel> composer(ComposerModel::forApp(h.model(), *index, chief, std::nullopt));
    composer->setDraft("Pair with @ir");
    ASSERT_FALSE(composer->mentions().empty());
    composer->insertMention(composer->selected()); // Tab
    EXPECT_EQ(composer->draft(), "Pair with @Iris Chen ");
    composer->submit(false);
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    EXPECT_EQ(composer->draft(), "");

    // The CEO's message, not the office's note of the turn it woke, which fails here (the
    // agent tool found is /bin/true) and may already be stored after it.
    auto body = h.read([&](Connection& c) {
        return c.scalar<std::string>(
            "SELECT bodyMD FROM message WHERE toId = ? AND fromId IS NULL AND bodyMD LIKE 'Pair with%' "
            "ORDER BY createdAt DESC",
            dbArgs(chief.id));
    });
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->ends_with("(People mentioned: Iris Chen, Senior Engineer, id " + iris.id + ")")) << *body;
    EXPECT_EQ(MentionNote::display(*body, h->snap().employees), "Pair with **@Iris Chen**");
}

// A file of the docs library is offered under "Docs" and reaches the employee as its
// absolute path; folders are never offered.
TEST_F(ComposerAppFixture, ADocOfTheLibraryIsOfferedAndSentAsItsPath) {
    auto docs = h.dir().path() / "docs-folder";
    std::filesystem::create_directories(docs / "plans");
    writeFile(docs / "plans" / "launch-plan.md", "# Launch");
    h->pages().docs().track(docs);
    ASSERT_TRUE(waitUntil([&] { return h->pages().docs().items().size() == 2; }));
    std::unique_ptr<ComposerModel> composer(ComposerModel::forApp(h.model(), *index, chief, std::nullopt));
    composer->setDraft("Read @launch");
    auto found = composer->mentions();
    auto doc = std::find_if(found.begin(), found.end(), [](const MentionCandidate& c) {
        return std::holds_alternative<MentionCandidate::Doc>(c.value);
    });
    ASSERT_NE(doc, found.end());
    EXPECT_EQ(std::get<MentionCandidate::Doc>(doc->value).name, "plans/launch-plan.md");
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const MentionCandidate& c) {
                  return std::holds_alternative<MentionCandidate::Doc>(c.value);
              }), 1);

    composer->setDraft("Read @plans/launch-plan.md please");
    composer->submit(false);
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    // The CEO's message, not the office's note of the turn it woke, which fails here (the
    // agent tool found is /bin/true) and may already be stored after it.
    auto body = h.read([&](Connection& c) {
        return c.scalar<std::string>(
            "SELECT bodyMD FROM message WHERE toId = ? AND fromId IS NULL AND bodyMD LIKE 'Read %' "
            "ORDER BY createdAt DESC",
            dbArgs(chief.id));
    });
    ASSERT_TRUE(body);
    EXPECT_NE(body->find((docs / "plans" / "launch-plan.md").string()), std::string::npos) << *body;
}

TEST_F(ComposerAppFixture, APrefillSetOnTheModelIsTakenOnce) {
    std::unique_ptr<ComposerModel> composer(ComposerModel::forApp(h.model(), *index, chief, std::nullopt));
    h->setComposerPrefill(std::string("Can you and @b"));
    EXPECT_EQ(composer->draft(), "Can you and @b");
    EXPECT_TRUE(composer->focused());
    EXPECT_FALSE(h->composerPrefill());
}

TEST_F(ComposerAppFixture, ATrayForAnUnknownWorkspaceSendsNothingAndSaysSo) {
    auto stranger = chief;
    stranger.companyId = "no-such-workspace";
    std::unique_ptr<ComposerModel> composer(ComposerModel::forApp(h.model(), *index, stranger, std::nullopt));
    writeFile(h.dir().path() / "note.txt", "hi");
    composer->setDraft("See attached");
    composer->add({h.dir().path() / "note.txt"});
    auto toasts = h->notices().toasts().size();
    composer->submit(false);
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    EXPECT_EQ(composer->draft(), "See attached");
    EXPECT_EQ(composer->attachments().size(), 1u);
    ASSERT_EQ(h->notices().toasts().size(), toasts + 1);
    EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
    EXPECT_EQ(h->notices().toasts().back().body, "Workspace not found.");
}

// A message the office refuses is told to the CEO and what was typed stays to send again,
// whether or not the running turn is interrupted first.
TEST_F(ComposerAppFixture, ARefusedMessageIsToldAndTheDraftStays) {
    struct Case {
        const char* name;
        bool interrupt;
    };
    for (const Case& c : {Case{"queued", false}, Case{"interrupting", true}}) {
        SCOPED_TRACE(c.name);
        std::string session = std::string("gone-") + c.name;
        std::unique_ptr<ComposerModel> composer(ComposerModel::forApp(h.model(), *index, iris, session));
        composer->setDraft("Ship the fix");
        auto toasts = h->notices().toasts().size();
        composer->submit(c.interrupt);
        ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
        EXPECT_EQ(composer->draft(), "Ship the fix");
        ASSERT_EQ(h->notices().toasts().size(), toasts + 1);
        EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
        EXPECT_EQ(h->notices().toasts().back().body, "No session " + session + ".");
    }
    auto stored = h.read([&](Connection& c) {
        return c.scalar<int64_t>("SELECT COUNT(*) FROM message WHERE bodyMD = ?", dbArgs("Ship the fix"));
    });
    EXPECT_EQ(stored.value_or(0), 0);
}

} // namespace
} // namespace didid::test
