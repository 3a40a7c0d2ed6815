// What the inbox's detail pane shows of an item, without a window: sender, kind line,
// title and content by kind, resolution; and which deliverables may open.

#include "ui/UiTestSupport.h"
#include "ui/inbox/InboxDetailContent.h"

#include "support/TempDir.h"
#include "ui/model/CompanySnapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <filesystem>
#include <fstream>

namespace didid {
namespace {

// Items built in memory go through `InboxDetailContent::make` together with a small fixed
// snapshot, and the tests compare the resulting strings and flags, so neither a window nor a
// database is involved. The snapshot supplies what an item names only by id: its sender,
// department and task. Most expectations rest on the default item from `detailItem`, which each
// test copies and alters in a field or two. The last test is different: it calls
// `InboxDeliverable::make` on real files, links and a replaced HOME, because that answer depends
// on what the disk holds.
struct DetailFixture {
    CompanySnapshot snap;
    DetailFixture() {
        Employee ada;
        ada.id = "e1";
        // The two spaces are deliberate test data: the full name must come out with both of them,
        // while sentences about her use just "Ada", the part before the gap.
        ada.name = "Ada  Lovelace";
        ada.title = "Engineer";
        Employee mara;
        mara.id = "e0";
        mara.name = "Mara";
        snap.employees = {ada, mara};
        Department eng;
        eng.id = "d1";
        eng.name = "Engineering";
        snap.departments = {eng};
        WorkTask task;
        task.id = "t1";
        task.key = "KX-2";
        task.title = "Fix the login race";
        snap.tasks = {task};
    }
    // `former` is the name to show when the item's sender id matches no employee in the snapshot.
    // The fixed "en_US" keeps amounts such as "$12.50" independent of the machine's locale.
    InboxDetailContent make(const InboxItem& item, std::optional<std::string> former = std::nullopt) const {
        return InboxDetailContent::make(item, snap, former, "en_US");
    }
};

// The body starts with the very words of the title. Tests that leave both alone therefore also
// exercise the removal of a repeated title, so change the two strings together.
InboxItem detailItem(InboxKind kind, std::optional<std::string> from = std::string("e1")) {
    InboxItem item;
    item.id = "i1";
    item.kind = kind;
    item.fromEmployeeId = std::move(from);
    item.title = "Ship the release tonight";
    item.bodyMD = "Ship the release tonight so QA can start.";
    return item;
}

TEST(InboxDetailContentTest, SenderAndKindLine) {
    DetailFixture f;
    auto blocking = detailItem(InboxKind::approval);
    blocking.blocking = true;
    // Copied after `blocking` was set, so the flag is still true here. Only the status differs,
    // which shows that the status decides whether the blocked notice appears.
    auto resolved = blocking;
    resolved.status = InboxStatus::approved;
    auto risky = detailItem(InboxKind::approval);
    // Mixed case on purpose: the kind line must read "Very High risk" whatever case the payload
    // uses.
    risky.payload.risk = "VERY high";
    // Zero is a value that was given, unlike an estimate that is absent, so it must still print as
    // "about $0.00".
    risky.payload.estCostUSD = 0;
    auto emptyRisk = detailItem(InboxKind::approval);
    // An empty risk counts as no risk: the line goes straight from "Approval" to "about $12.50"
    // without a stray separator or the word "risk".
    emptyRisk.payload.risk = "";
    emptyRisk.payload.estCostUSD = 12.5;
    auto former = blocking;
    // No employee in the snapshot has this id, so the name has to come from `former` or, without
    // one, from the fallback text.
    former.fromEmployeeId = "gone";
    struct Case {
        const char* name;
        InboxItem item;
        std::optional<std::string> formerName;
        const char* sender;
        std::optional<std::string> title;
        const char* kindLine;
    };
    // The blocked notice takes the first word of whatever sender name is shown: "Grace Hopper"
    // gives "Grace", and the fallback "Former employee" gives "Former". An item with no sender id
    // at all is shown as coming from "Didid". A sender's title is expected only where the employee
    // is still in the snapshot.
    const Case cases[] = {
        {"office", detailItem(InboxKind::budget, std::nullopt), {}, "Didid", std::nullopt, "Budget"},
        {"employee, blocking", blocking, {}, "Ada  Lovelace", "Engineer",
         "Approval \u00b7 Ada is blocked until you decide"},
        {"resolved no longer blocks", resolved, {}, "Ada  Lovelace", "Engineer", "Approval"},
        {"risk and zero cost", risky, {}, "Ada  Lovelace", "Engineer", "Approval \u00b7 Very High risk \u00b7 about $0.00"},
        {"empty risk", emptyRisk, {}, "Ada  Lovelace", "Engineer", "Approval \u00b7 about $12.50"},
        {"former, name known", former, "Grace Hopper", "Grace Hopper", std::nullopt,
         "Approval \u00b7 Grace is blocked until you decide"},
        {"former, name unknown", former, {}, "Former employee", std::nullopt,
         "Approval \u00b7 Former is blocked until you decide"},
    };
    for (const Case& c : cases) {
        auto content = f.make(c.item, c.formerName);
        EXPECT_EQ(content.sender.name, c.sender) << c.name;
        EXPECT_EQ(content.sender.title, c.title) << c.name;
        EXPECT_EQ(content.kindLine, c.kindLine) << c.name;
    }
}

TEST(InboxDetailContentTest, TitleAndContentByKind) {
    DetailFixture f;
    auto bash = detailItem(InboxKind::permission);
    bash.payload.toolName = "Bash";
    // The code block is put together from two JSON fields: the command, an empty line, then the
    // description behind "# ".
    bash.payload.toolInputJSON = R"({"command":"git push origin fix","description":"Push it"})";
    // A body of nothing but white space counts as empty, so `showsBody` must be false.
    bash.bodyMD = " \n";
    auto plan = detailItem(InboxKind::permission);
    plan.title = "Plan: rework the login flow";
    plan.bodyMD = "1. Read\n2. Fix";
    // This tool name is a special case. The item keeps its own title and body, and neither the
    // tool's name nor its JSON input is shown, although both are set.
    plan.payload.toolName = "ExitPlanMode";
    plan.payload.toolInputJSON = R"({"plan":"1. Read"})";
    // A permission without a tool name has nothing to build "Ada wants to use ..." from, so it
    // falls back to the item's title.
    auto noTool = detailItem(InboxKind::permission);
    auto question = detailItem(InboxKind::question);
    question.payload.options = std::vector<std::string>{"Paid tier", "Free tier"};
    // The text differs in case from the option "Free tier" and runs on after it, yet it must still
    // mark that option as recommended.
    question.payload.recommendation = "free tier, it is cheaper";
    auto open = f.make(question);
    auto answeredQuestion = question;
    answeredQuestion.status = InboxStatus::answered;
    answeredQuestion.responseMD = "Free tier";
    auto quoteOnly = detailItem(InboxKind::escalation);
    // The list is present but empty. With no option to mark, the recommendation has to appear as a
    // quote instead.
    quoteOnly.payload.options = std::vector<std::string>{};
    quoteOnly.payload.recommendation = "Wait a week";
    auto report = detailItem(InboxKind::report);
    report.payload.deliverables = std::vector<std::string>{"`https://example.com/a`", "/tmp/x"};
    report.taskId = "t1";

    auto b = f.make(bash);
    EXPECT_EQ(b.title, "Ada wants to use Bash");
    // The title is also delivered in two parts, so that the lead "Ada wants to use " and the tool
    // name "Bash" can be shown separately; joined, they equal `title`.
    EXPECT_EQ(b.titleLead, "Ada wants to use ");
    EXPECT_EQ(b.toolName, std::optional<std::string>("Bash"));
    EXPECT_FALSE(b.showsBody);
    EXPECT_EQ(b.codeBlock, std::optional<std::string>("git push origin fix\n\n# Push it"));

    auto p = f.make(plan);
    EXPECT_EQ(p.title, "Plan: rework the login flow");
    EXPECT_FALSE(p.toolName);
    EXPECT_FALSE(p.codeBlock);
    EXPECT_TRUE(p.showsBody);
    EXPECT_EQ(p.body, "1. Read\n2. Fix");
    EXPECT_EQ(p.placeholder, std::optional<std::string>("What should change? (optional)"));

    auto n = f.make(noTool);
    EXPECT_EQ(n.title, "Ship the release tonight");
    // The title is not repeated at the start of the body.
    EXPECT_EQ(n.body, "so QA can start.");

    EXPECT_EQ(open.optionsLabel, "Pick an answer");
    ASSERT_EQ(open.options.size(), 2u);
    EXPECT_FALSE(open.options[0].recommended);
    EXPECT_TRUE(open.options[1].recommended);
    EXPECT_TRUE(open.options[1].last);
    // The recommendation already marks an option, so it must not be repeated as a quote.
    EXPECT_FALSE(open.quoteLabel);
    EXPECT_TRUE(open.open);

    auto done = f.make(answeredQuestion);
    EXPECT_FALSE(done.open);
    EXPECT_EQ(done.optionsLabel, "Options");
    EXPECT_EQ(done.statusWord, "Answered");
    EXPECT_EQ(done.response, "Free tier");

    auto q = f.make(quoteOnly);
    EXPECT_EQ(q.quoteLabel, std::optional<std::string>("Ada recommends"));
    EXPECT_EQ(q.quoteText, std::optional<std::string>("Wait a week"));
    EXPECT_TRUE(q.options.empty());

    auto r = f.make(report);
    // The strings come through unchanged, backticks included; cleaning them up is left to
    // `InboxDeliverable::make`.
    EXPECT_EQ(r.deliverables, *report.payload.deliverables);
    ASSERT_TRUE(r.task);
    EXPECT_EQ(r.task->key, "KX-2");
    EXPECT_EQ(r.task->help, "Open KX-2: Fix the login race");
    // A task id that the snapshot lacks gives no task link, rather than a link with empty text.
    report.taskId = "missing";
    EXPECT_FALSE(f.make(report).task);
}

TEST(InboxDetailContentTest, HireRequestShowsTheProposedHireElseItsBody) {
    DetailFixture f;
    auto bare = detailItem(InboxKind::hireRequest);
    auto c = f.make(bare);
    EXPECT_FALSE(c.hire);
    EXPECT_TRUE(c.showsBody);

    auto hire = bare;
    // The empty justification must produce no quote, and the blank entry " " must be dropped from
    // the responsibilities.
    hire.payload.hire = HireDraft{.title = "QA Engineer",
                                  .name = std::string("Quinn Avery"),
                                  .departmentId = std::string("d1"),
                                  .justification = "",
                                  .pitch = std::string("Finds bugs early."),
                                  .responsibilities = std::vector<std::string>{"Test releases", " "}};
    c = f.make(hire);
    ASSERT_TRUE(c.hire);
    EXPECT_FALSE(c.showsBody);
    EXPECT_FALSE(c.quoteLabel);
    EXPECT_EQ(c.hire->name, "Quinn Avery");
    EXPECT_EQ(c.hire->title, "QA Engineer");
    // Without a manager in the draft the request's sender is the manager.
    ASSERT_GE(c.hire->facts.size(), 2u);
    EXPECT_EQ(c.hire->facts[0], "Reports to Ada  Lovelace");
    // The draft holds the id "d1"; the card shows the department's name from the snapshot.
    EXPECT_EQ(c.hire->facts[1], "Engineering");
    EXPECT_EQ(c.hire->responsibilities, std::vector<std::string>{"Test releases"});

    // Only the justification changes from the previous draft, so the quote that now appears can
    // come from nothing else.
    hire.payload.hire->justification = "Releases slip on manual testing.";
    c = f.make(hire);
    EXPECT_EQ(c.quoteLabel, std::optional<std::string>("Why Ada is proposing them"));
    EXPECT_EQ(c.quoteText, std::optional<std::string>("Releases slip on manual testing."));
}

// Agents write deliverables: only web addresses and, inside the workspace's folders,
// folders and plain files may open; never a program or a desktop entry.
TEST(InboxDetailContentTest, WhichDeliverablesMayOpen) {
    // `root` and `home` are both passed as allowed roots below; `outside` is not.
    test::TempDir root, outside, home;
    namespace fs = std::filesystem;
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // permissions change or a link points to it.
    auto write = [](const fs::path& p) { std::ofstream(p) << "x"; };
    const fs::path in = root.path();
    write(in / "report.md");
    write(in / "run.sh");
    fs::permissions(in / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    // This file gets no execute bit, so it must be refused for being a desktop entry and not for
    // its permissions, as run.sh is.
    write(in / "launch.desktop");
    fs::create_directories(in / "out");
    write(outside.path() / "secret.md");
    write(outside.path() / "tool");
    fs::permissions(outside.path() / "tool", fs::perms::owner_exec, fs::perm_options::add);
    // The links lie inside a root and end in ".md", so judging them by their own path would let
    // them through. What counts is the file at the other end.
    fs::create_symlink(outside.path() / "secret.md", in / "link-out.md");
    fs::create_symlink(outside.path() / "tool", in / "link-tool.md");
    fs::create_symlink(in / "report.md", in / "link-in.md");
    write(home.path() / "notes.md");
    const QString savedHome = qEnvironmentVariable("HOME");
    // Paths starting with "~" are resolved through HOME, so it must be set before the cases run.
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));

    const QStringList roots{QString::fromStdString(in.string()), QString::fromStdString(home.path().string())};
    auto q = [](const fs::path& p) { return QString::fromStdString(p.string()); };
    using K = InboxDeliverable::Kind;
    struct Case {
        QString raw;
        K kind;
        QString text;
    };
    const QString report = q(in / "report.md");
    const std::vector<Case> cases = {
        {"  `https://example.com/a/b`  \n", K::web, "https://example.com/a/b"},
        {"HTTPS://EXAMPLE.COM/x", K::web, "HTTPS://EXAMPLE.COM/x"},
        {"ftp://example.com/file", K::text, "ftp://example.com/file"},
        {"mailto:ada@example.com", K::text, "mailto:ada@example.com"},
        {"file://" + report, K::text, "file://" + report},
        {"`" + report + "`", K::file, report},
        {q(in / "out"), K::file, q(in / "out")},
        {q(in / "missing.md"), K::text, q(in / "missing.md")},
        {q(in / "run.sh"), K::text, q(in / "run.sh")},
        {q(in / "launch.desktop"), K::text, q(in / "launch.desktop")},
        {q(outside.path() / "secret.md"), K::text, q(outside.path() / "secret.md")},
        {q(in / "link-out.md"), K::text, q(in / "link-out.md")},
        {q(in / "link-tool.md"), K::text, q(in / "link-tool.md")},
        {q(in / "link-in.md"), K::file, q(in / "link-in.md")},
        {"~/notes.md", K::file, "~/notes.md"},
        {"~/absent.md", K::text, "~/absent.md"},
        {"report.md", K::text, "report.md"},
        {" `` ", K::text, ""},
    };
    // Whether a path may open looks at the disk.
    test::offGuiThread([&] {
        for (const Case& c : cases) {
            auto d = InboxDeliverable::make(c.raw, roots);
            EXPECT_EQ(d.kind, c.kind) << c.raw.toStdString();
            EXPECT_EQ(d.text, c.text) << c.raw.toStdString();
        }
        auto web = InboxDeliverable::make("https://www.example.com/a", roots);
        EXPECT_EQ(web.host, "www.example.com");
        EXPECT_FALSE(web.label.isEmpty());
        // An opened link names the file itself, not the link.
        EXPECT_EQ(InboxDeliverable::make(q(in / "link-in.md"), roots).target, QFileInfo(report).canonicalFilePath());
        // Without roots no path opens.
        EXPECT_EQ(InboxDeliverable::make(report, {}).kind, K::text);
    });
    // The environment belongs to the whole process, so tests that run later would otherwise keep
    // this test's directory as their home.
    qputenv("HOME", savedHome.toLocal8Bit());
}

} // namespace
} // namespace didid
