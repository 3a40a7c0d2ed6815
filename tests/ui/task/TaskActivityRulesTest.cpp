// How an activity row reads, from its kind and body alone: the verb phrase (the arrow of a
// status row, the verdict of a review, the first letter lowered), the body below the
// sentence, and the actor's name.

#include "ui/task/TaskActivityRules.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

namespace R = TaskActivityRules;

// Runs tables of bodies through the rules that word an activity row, without a model or database.
// Text goes in as UTF-8 and is compared as a std::string, and each table's loop prints the failing
// input. The first table fixes the first-letter rule, which the phrases expected for kinds such as
// assign, commit and pr then follow. The later tables settle which part of a body becomes the
// phrase and which part is shown below it.
TEST(TaskActivityRules, LowerFirstLowersOnlyACapitalFollowedByASmallLetter) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The combining accent in the last but one row is not taken for the following letter: the rule
    // looks past it to the small t, so the capital is lowered and keeps its accent.
    const Case cases[] = {
        {"Assigned to Iris", "assigned to Iris"},
        {"PR opened", "PR opened"},         // two capitals
        {"A", "A"},                         // a single letter
        {"", ""},
        {"3 files attached", "3 files attached"},
        {"`Worktree` made", "`Worktree` made"},
        {"\u00c9tait ici", "\u00e9tait ici"}, // a letter beyond ASCII
        {"E\u0301tait", "e\u0301tait"},       // a capital written with a combining accent
        {"already small", "already small"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::lowerFirst(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

TEST(TaskActivityRules, TheVerbPhraseFollowsTheKindAndTheBody) {
    using K = TaskActivityKind;
    struct Case {
        K kind;
        const char* body;
        const char* what;
    };
    const Case cases[] = {
        {K::created, "Created by the CEO", "created this task"},
        {K::comment, "  ", "commented"},
        {K::status, "Todo \u2192 In Progress", "moved this to In Progress"},
        {K::status, "Todo \u2192 In Review \u2192 Done", "moved this to In Review \u2192 Done"},
        {K::status, "  Reopened by the CEO \n", "reopened by the CEO"},
        {K::review, "Approved: Looks good.", "approved"},
        {K::review, "Approved: ", "approved"},
        {K::review, "Approvedish", "approved"},
        {K::review, "Changes requested: more states", "requested changes"},
        {K::review, "approved: lower case", "reviewed"},
        {K::review, "Nice work", "reviewed"},
        {K::deliverable, "https://example.com", "delivered"},
        {K::assign, "Assigned to Iris Chen", "assigned to Iris Chen"},
        {K::delegate, "Delegated to Nora", "delegated to Nora"},
        {K::commit, "Committed: `fix race`", "committed: `fix race`"},
        {K::pr, "PR #4 opened", "PR #4 opened"},
        {K::worktree, "Worktree ready at `/tmp/w`", "worktree ready at `/tmp/w`"},
        {K::script, "Ran the setup script", "ran the setup script"},
        {K::attachment, "Attached a.txt", "attached a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::what(c.kind, QString::fromUtf8(c.body)).toStdString(), c.what) << c.body;
}

TEST(TaskActivityRules, TheBodyShowsForCommentsReviewsAndDeliverablesWithText) {
    using K = TaskActivityKind;
    struct Case {
        K kind;
        const char* body;
        bool shows;
        const char* shown;
    };
    // A review loses its verdict, since the phrase already says it, while a deliverable keeps even
    // its outer spaces. A comment of nothing but whitespace is not shown.
    const Case cases[] = {
        {K::comment, "Please check the logs", true, "Please check the logs"},
        {K::comment, " \n ", false, ""},
        {K::comment, "", false, ""},
        {K::review, "Approved: Looks good.", true, "Looks good."},
        {K::review, "Changes requested: more states", true, "more states"},
        // The trimmed body "Approved:" is not empty: an empty body shows.
        {K::review, "Approved: ", true, ""},
        {K::review, "Nice work", true, "Nice work"},
        {K::deliverable, " docs/plan.md ", true, " docs/plan.md "},
        {K::created, "Created by the CEO", false, ""},
        {K::status, "Todo \u2192 Done", false, ""},
        {K::commit, "Committed: x", false, ""},
    };
    // Both functions are checked on each row, so where showsBody says no, shownBody must also give
    // an empty text.
    for (const auto& c : cases) {
        QString body = QString::fromUtf8(c.body);
        EXPECT_EQ(R::showsBody(c.kind, body), c.shows) << c.body;
        EXPECT_EQ(R::shownBody(c.kind, body).toStdString(), c.shown) << c.body;
    }
}

// The same name is passed each time, which shows that the human and system kinds ignore it.
TEST(TaskActivityRules, TheActorIsYouDididOrTheEmployee) {
    EXPECT_EQ(R::actorName(ActorKind::human, "Iris Chen").toStdString(), "You");
    EXPECT_EQ(R::actorName(ActorKind::system, "Iris Chen").toStdString(), "Didid");
    EXPECT_EQ(R::actorName(ActorKind::employee, "Iris Chen").toStdString(), "Iris Chen");
}

} // namespace
} // namespace didid::test
