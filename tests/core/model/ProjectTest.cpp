/*
 * Checks how project and repo records are built, displayed and stored. The storage tests encode a
 * record to a row or to JSON, decode it and compare the result with the record they began with.
 * They then spoil or drop one column at a time and expect a DecodingError that names it. The
 * display path is tested with a home folder passed in and with HOME from the environment, which
 * that test must put back.
 */
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/record/Codec.h"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace didid;

namespace {
// The fixed clock makes two calls with the same path give equal projects, which the comparison
// without a theme further down relies on.
Project sampleProject(std::optional<std::string> path = "/home/x/Code/app") {
    ManualClock clock(fromMillis(1'700'000'000'000));
    return Project::make("p1", "c1", "My Big Project", std::move(path), std::nullopt, "Notes", 3, clock);
}
} // namespace

TEST(Project, InitialiserFillsSlugAndStamp) {
    auto p = sampleProject();
    EXPECT_EQ(p.slug, "my-big-project");
    EXPECT_FALSE(p.repoId);
    EXPECT_FALSE(p.archivedAt);
    EXPECT_FALSE(p.theme);
    EXPECT_EQ(p.createdAt, fromMillis(1'700'000'000'000));
    EXPECT_EQ(p.sort, 3);
}

TEST(Project, DisplayPathShortensTheHomeFolderAtAFolderBoundary) {
    // The home folder is matched by whole path parts, with or without a trailing slash of its own:
    // both /home/x and /home/x/ turn /home/x/Code/app into ~/Code/app. An empty home shortens
    // nothing, and a project without a path has nothing to show.
    struct Case {
        std::optional<std::string> path;
        std::string home;
        std::optional<std::string> shown;
    } cases[] = {
        {std::nullopt, "/home/x", std::nullopt},
        {"/home/x", "/home/x", "~"},
        {"/home/x/", "/home/x", "~/"},
        {"/home/x/Code/app", "/home/x", "~/Code/app"},
        {"/home/x/Code/app", "/home/x/", "~/Code/app"},
        {"/srv/app", "/home/x", "/srv/app"},
        // A sibling whose name merely extends the home folder's name is not inside it.
        {"/home/xavier/p", "/home/x", "/home/xavier/p"},
        {"/home/x2", "/home/x", "/home/x2"},
        {"/home", "/home/x", "/home"},
        {"/home/x/p", "", "/home/x/p"},
        {"relative/p", "/home/x", "relative/p"},
    };
    for (const auto& c : cases) {
        auto p = sampleProject(c.path);
        EXPECT_EQ(p.displayPath(c.home), c.shown) << c.path.value_or("(none)") << " in " << c.home;
    }
}

TEST(Project, DisplayPathReadsTheCurrentHomeFolder) {
    // The pointer from getenv may become invalid once setenv runs, so the value is copied first.
    // After that the pointer serves only to tell an unset HOME from an empty one.
    const char* saved = std::getenv("HOME");
    std::string old = saved ? saved : "";
    setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(sampleProject("/home/tester/w").displayPath(), "~/w");
    EXPECT_EQ(sampleProject("/home/testers/w").displayPath(), "/home/testers/w");
    if (saved)
        setenv("HOME", old.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(Project, RowRoundTripAndStrictTheme) {
    auto p = sampleProject();
    p.theme = SpaceTheme::make(ThemeMode::dark, {ThemeColor::fromXY(0.1, 0.2)}, 0.3, 0.4);
    p.archivedAt = fromMillis(1'700'000'100'000);
    Row row = encodeRow(p);
    EXPECT_EQ(row.size(), 11u);
    // Both sides are parsed so that values are compared and not text; key order and spacing don't
    // matter.
    EXPECT_EQ(Json::parse(std::get<std::string>(*row.find("theme"))),
              Json::parse(R"({"colors":[{"x":0.1,"y":0.2}],"grain":0.3,"intensity":0.4,"mode":"dark"})"));
    EXPECT_EQ(decodeRow<Project>(row), p);
    EXPECT_EQ(fromJson<Project>(toJson(p)), p);

    Row noTheme = encodeRow(sampleProject());
    EXPECT_TRUE(isNull(*noTheme.find("theme")));
    EXPECT_EQ(decodeRow<Project>(noTheme), sampleProject());

    // An unknown mode, a missing intensity and an array in place of an object. All three are valid
    // JSON, so it is the strict reading of the theme that must refuse them.
    for (auto bad : {R"({"colors":[],"grain":0.3,"intensity":0.4,"mode":"sepia"})",
                     R"({"colors":[],"grain":0.3,"mode":"dark"})", "[]"}) {
        Row r = row;
        r.set("theme", std::string(bad));
        try {
            decodeRow<Project>(r);
            ADD_FAILURE() << bad;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.field(), "theme");
        }
    }
}

TEST(Repo, InitialiserDefaults) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto r = Repo::make("r1", "c1", "app", "/home/x/app", "main", std::nullopt, clock);
    EXPECT_EQ(r.preservePatterns, (std::vector<std::string>{".env", ".env.*", ".envrc"}));
    EXPECT_FALSE(r.setupScript);
    EXPECT_TRUE(r.prRequiresApproval);
    EXPECT_EQ(r.createdAt, fromMillis(1'700'000'000'000));
}

TEST(Repo, RowRoundTripAndStrictDecoding) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto r = Repo::make("r1", "c1", "app", "/home/x/app", "main", "git@example.org:a/b.git", clock);
    r.setupScript = "npm ci";
    r.prRequiresApproval = false;
    Row row = encodeRow(r);
    EXPECT_EQ(row.size(), 10u);
    EXPECT_EQ(std::get<std::string>(*row.find("preservePatterns")), R"([".env",".env.*",".envrc"])");
    EXPECT_EQ(std::get<int64_t>(*row.find("prRequiresApproval")), 0);
    EXPECT_EQ(decodeRow<Repo>(row), r);
    EXPECT_EQ(fromJson<Repo>(toJson(r)), r);

    Row nulls = row;
    nulls.set("remoteURL", DbValue{});
    nulls.set("setupScript", DbValue{});
    auto decoded = decodeRow<Repo>(nulls);
    EXPECT_FALSE(decoded.remoteURL || decoded.setupScript);

    // A required column that is absent is an error. No default steps in, not even the preserve
    // patterns that make() fills in for a new repo.
    for (auto column : {"preservePatterns", "prRequiresApproval", "defaultBranch"}) {
        Row missing;
        for (const auto& [name, value] : row.columns())
            if (name != column) missing.set(name, value);
        try {
            decodeRow<Repo>(missing);
            ADD_FAILURE() << column;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.field(), column);
        }
    }
}
