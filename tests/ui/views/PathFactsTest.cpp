// What chips know of their paths: nothing until the pool answered, then what the disk said;
// asked again, the disk is read again, and the change is told once to bindings that read it.

#include "ui/UiTestSupport.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"
#include "ui/views/PathFacts.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace didid {
namespace {

QString qp(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

TEST(PathFactsTest, AnswersComeFromThePoolAndAnAskAfterAChangeLooksAgain) {
    test::qtApp();
    test::TempDir dir;
    std::ofstream(dir.path() / "notes.md") << "n";
    std::filesystem::create_directory(dir.path() / "folder");
    PathFacts facts(&test::sharedRuntime());
    using F = PathFacts::Facts;
    const struct {
        QString path;
        F want;
    } cases[] = {
        {qp(dir.path() / "notes.md"), {true, false}},
        {qp(dir.path() / "folder"), {true, true}},
        {qp(dir.path() / "gone.md"), {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(facts.ask(c.path), std::nullopt) << "known before the pool answered";
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& c : cases)
            if (facts.known(c.path) != c.want) return false;
        return true;
    }));
    // The change of the last answers told before the next step watches.
    QCoreApplication::sendPostedEvents(&facts, QEvent::MetaCall);

    // The file goes: what is known stays until it is asked for again; a binding the change
    // updates reads the new answer.
    std::filesystem::remove(dir.path() / "notes.md");
    const QString notes = cases[0].path;
    int revisionBefore = facts.revision();
    QSignalSpy changed(&facts, &PathFacts::changed);
    std::optional<F> readByBinding;
    QObject::connect(&facts, &PathFacts::changed, &facts, [&] { readByBinding = facts.ask(notes); });
    EXPECT_EQ(facts.ask(notes), (F{true, false}));
    ASSERT_TRUE(changed.wait(30000));
    EXPECT_EQ(readByBinding, (F{false, false}));
    EXPECT_EQ(facts.known(notes), (F{false, false}));
    EXPECT_EQ(facts.revision(), revisionBefore + 1);
    EXPECT_EQ(changed.size(), 1);
}

TEST(PathFactsTest, WithoutARuntimeNothingIsLookedAt) {
    test::qtApp();
    PathFacts facts(nullptr);
    EXPECT_EQ(facts.ask(QStringLiteral("/")), std::nullopt);
    EXPECT_EQ(facts.revision(), 0);
}

} // namespace
} // namespace didid
