#include "core/memory/MemoryMirror.h"

#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/query/QueryFixture.h"
#include "core/runtime/ThreadRole.h"
#include "core/util/Unicode.h"
#include "support/TestRuntime.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace didid {
namespace {

namespace fs = std::filesystem;
using test::OfficeDb;
using test::readFile;
using test::writeFile;

ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<MemoryMirror::ParsedBullet> bulletsOf(const std::string& text) { return MemoryMirror::parse(text); }

class MemoryMirrorTest : public ::testing::Test, public OfficeDb {
protected:
    ManualClock clock{at(100)};
    Paths paths{dir / "support", dir / "root"};
    test::TestRuntime rt;
    std::unique_ptr<MemoryMirror> mirror;

    void SetUp() override {
        MemoryMirror::Options options;
        options.clock = &clock;
        mirror = std::make_unique<MemoryMirror>(*rt, db, paths, options);
        company("acme", 0, 0, false, "Ship good widgets");
        employee("ann", "acme");
    }

    fs::path companyFile() { return paths.companyMemoryFile("acme"); }
    fs::path annFile() { return paths.personMemoryFile("acme", "ann"); }

    std::optional<MemoryEntry> entry(const std::string& id) {
        return db->read([&](Connection& c) {
            return c.fetchOne<MemoryEntry>("SELECT * FROM memory_entry WHERE id = ?", dbArgs(id));
        });
    }
    std::vector<MemoryEntry> live(MemoryScope scope, std::optional<std::string> owner = std::nullopt) {
        return db->read([&](Connection& c) { return Q::memories(c, "acme", scope, owner); });
    }
    std::optional<MemoryFile> fileRow(const fs::path& p) {
        return db->read([&](Connection& c) {
            return c.fetchOne<MemoryFile>("SELECT * FROM memory_file WHERE path = ?", dbArgs(mirror->rowKey(p)));
        });
    }
    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
    // Saves an edited text and takes it in, as if someone had edited the file.
    void edit(const fs::path& p, const std::string& text) {
        clock.advance(std::chrono::seconds(1));
        writeFile(p, text);
        mirror->reconcile(p);
    }
};

TEST_F(MemoryMirrorTest, RendersTheFileSetOfAWorkspace) {
    employee("bob", "acme", 1, 0, true); // fired: no file
    auto p = project("web", "acme");
    db->write([](Connection& c) {
        c.execute("UPDATE project SET path = '/src/web', notes = 'Keep it fast' WHERE id = 'web'");
    });
    project("old", "acme", 0, 0, true);
    department("d1", "acme", "R&D Lab");
    department("d2", "acme", "Empty");
    memory("0190aaaa-0000-7000-8000-0a1b2c3d4e5f", "acme", MemoryScope::company, std::nullopt,
           "Customers pay yearly", 2, true, 1, MemoryKind::fact, {"billing"});
    memory("0190aaaa-0000-7000-8000-9f8e7d6c5b4a", "acme", MemoryScope::company, std::nullopt,
           "We launch in spring", 1, false, 2, MemoryKind::decision);
    memory("ann-1", "acme", MemoryScope::employee, "ann", "Ann likes tea");
    memory("dep-1", "acme", MemoryScope::department, "d1", "Lab opens at 9");

    mirror->render("acme");

    std::string fact = MemoryEntry{.id = "0190aaaa-0000-7000-8000-0a1b2c3d4e5f"}.shortId();
    std::string decision = MemoryEntry{.id = "0190aaaa-0000-7000-8000-9f8e7d6c5b4a"}.shortId();
    EXPECT_EQ(fact, "1b2c3d4e5f");
    EXPECT_EQ(readFile(companyFile()),
              "# Company acme \u2014 workspace handbook & memory\n\n" +
                  std::string(MemoryMirror::managedComment) +
                  "\n\nMission: Ship good widgets\n\n## Facts\n- [m:" + fact +
                  "] Customers pay yearly #billing \U0001F4CC\n\n## Decisions\n- [m:" + decision +
                  "] We launch in spring\n\n");
    EXPECT_NE(readFile(annFile()).find("# Person ann \u2014 personal memory\n"), std::string::npos);
    EXPECT_NE(readFile(annFile()).find("Ann likes tea"), std::string::npos);
    EXPECT_FALSE(fs::exists(paths.personMemoryFile("acme", "bob")));
    EXPECT_EQ(readFile(paths.projectMemoryFile("acme", "web")),
              "# Project web \u2014 project memory\n\n" + std::string(MemoryMirror::managedComment) +
                  "\n\nFolder: /src/web\n\nKeep it fast\n\n");
    EXPECT_FALSE(fs::exists(paths.projectMemoryFile("acme", "old")));
    EXPECT_TRUE(fs::exists(paths.departmentMemoryFile("acme", "R&D Lab")));
    EXPECT_FALSE(fs::exists(paths.departmentMemoryFile("acme", "Empty").parent_path()));
    (void)p;

    auto row = fileRow(companyFile());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->path, "acme/COMPANY.md"); // below the workspace root, wherever that is
    EXPECT_EQ(row->scope, MemoryScope::company);
    EXPECT_FALSE(row->ownerId);
    EXPECT_EQ(row->lastRenderedHash, MemoryMirror::hash(readFile(companyFile())));
    EXPECT_EQ(fileRow(annFile())->ownerId, "ann");
    // No temporary files are left behind.
    for (const auto& f : fs::recursive_directory_iterator(paths.workspaceRoot))
        EXPECT_EQ(f.path().filename().string().find(".tmp-"), std::string::npos) << f.path();
}

TEST_F(MemoryMirrorTest, RenderWithNothingChangedWritesNothing) {
    memory("m1", "acme", MemoryScope::company, std::nullopt, "Fact");
    mirror->render("acme");
    auto before = mirror->stats().filesWritten;
    ino_t id = inode(companyFile());
    std::atomic<int> commits{0};
    auto sub = db->observe([&](const TableSet&) { ++commits; });
    clock.advance(std::chrono::seconds(5));
    mirror->render("acme");
    EXPECT_EQ(mirror->stats().filesWritten, before);
    EXPECT_EQ(commits.load(), 0);
    EXPECT_EQ(inode(companyFile()), id);

    // A change rewrites only the file it shows up in, by replacing it.
    memory("m2", "acme", MemoryScope::company, std::nullopt, "Another");
    mirror->render("acme");
    EXPECT_EQ(mirror->stats().filesWritten, before + 1);
    EXPECT_NE(inode(companyFile()), id);
    mirror->render("nobody"); // an unknown workspace is no error
}

TEST_F(MemoryMirrorTest, TakesEditsAdditionsAndRemovalsIn) {
    auto keep = memory("0190-keep-000000000001", "acme", MemoryScope::company, std::nullopt, "Old words");
    auto gone = memory("0190-gone-000000000002", "acme", MemoryScope::company, std::nullopt, "Remove me");
    mirror->render("acme");
    std::string text = readFile(companyFile());
    text = replaced(text, "Old words", "New   words #Edited");
    text = replaced(text, "- [m:" + gone.shortId() + "] Remove me\n", "");
    text += "## Decisions\n- New fact #tag\n";
    edit(companyFile(), text);

    auto kept = entry(keep.id);
    EXPECT_EQ(kept->body, "New words");
    EXPECT_EQ(kept->tags, std::vector<std::string>{"edited"});
    EXPECT_EQ(kept->updatedAt, clock.now());
    EXPECT_EQ(entry(gone.id)->deletedAt, clock.now());
    EXPECT_EQ(entry(gone.id)->updatedAt, gone.updatedAt);
    auto all = live(MemoryScope::company);
    ASSERT_EQ(all.size(), 2u);
    auto added =
        std::find_if(all.begin(), all.end(), [](const MemoryEntry& e) { return e.body == "New fact"; });
    ASSERT_NE(added, all.end());
    EXPECT_EQ(added->kind, MemoryKind::decision);
    EXPECT_EQ(added->tags, std::vector<std::string>{"tag"});
    EXPECT_EQ(added->authorKind, ActorKind::human);
    EXPECT_FALSE(added->authorId);
    EXPECT_EQ(added->importance, 2);

    // The file is rewritten in normal form and its row records that text.
    std::string after = readFile(companyFile());
    EXPECT_NE(after.find("- [m:" + added->shortId() + "] New fact #tag"), std::string::npos);
    EXPECT_EQ(fileRow(companyFile())->lastRenderedHash, MemoryMirror::hash(after));

    // Taking the same text in again changes nothing.
    auto written = mirror->stats().filesWritten;
    mirror->reconcile(companyFile());
    EXPECT_EQ(mirror->stats().filesWritten, written);
}

TEST_F(MemoryMirrorTest, BulletInPersonalFileIsAuthoredByItsOwner) {
    mirror->render("acme");
    edit(annFile(), readFile(annFile()) + "- Ann prefers mornings\n");
    auto mine = live(MemoryScope::employee, "ann");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].authorKind, ActorKind::employee);
    EXPECT_EQ(mine[0].authorId, "ann");
    EXPECT_EQ(mine[0].ownerId, "ann");
}

TEST_F(MemoryMirrorTest, LinesNobodyEditedChangeNothing) {
    // Stored text that does not read back as stored: a line break, runs of spaces, an
    // upper-case tag, a body word of tag form, a pin mark, and a body of tags only.
    auto odd = memory("0190-odd0-000000000001", "acme", MemoryScope::company, std::nullopt,
                      "two\nlines  here #42 \U0001F4CC", 2, false, 1, MemoryKind::lesson, {"Ops"});
    auto tagsOnly =
        memory("0190-tags-000000000002", "acme", MemoryScope::company, std::nullopt, "#only", 2, false, 1);
    auto other = memory("0190-othr-000000000003", "acme", MemoryScope::company, std::nullopt, "Other");
    mirror->render("acme");
    edit(companyFile(), replaced(readFile(companyFile()), "Other", "Other edited"));

    EXPECT_EQ(entry(other.id)->body, "Other edited");
    EXPECT_EQ(entry(odd.id), odd);
    EXPECT_EQ(entry(tagsOnly.id), tagsOnly);

    // Removing the tags-only line does retire it.
    edit(companyFile(), replaced(readFile(companyFile()), "- [m:" + tagsOnly.shortId() + "] #only\n", ""));
    EXPECT_TRUE(entry(tagsOnly.id)->deletedAt);
    EXPECT_EQ(entry(odd.id), odd);
}

TEST_F(MemoryMirrorTest, EntriesChangedAfterTheLastRenderAreSpared) {
    auto stale = memory("0190-stal-000000000001", "acme", MemoryScope::company, std::nullopt, "Stored early");
    mirror->render("acme"); // shows the database as of 100 s
    std::string edited =
        replaced(readFile(companyFile()), "Stored early", "File edit of an entry changed since");
    edited += "- Added by hand\n";

    // Meanwhile the database moves on: a new entry, and a change of the listed one.
    auto fresh = memory("0190-frsh-000000000002", "acme", MemoryScope::company, std::nullopt,
                        "Remembered later", 2, false, 150);
    db->write([&](Connection& c) {
        c.execute("UPDATE memory_entry SET body = 'Changed later', updatedAt = ? WHERE id = ?",
                  dbArgs(at(150), stale.id));
    });
    clock.set(at(200));
    edit(companyFile(), edited);

    EXPECT_FALSE(entry(fresh.id)->deletedAt);
    EXPECT_EQ(entry(stale.id)->body, "Changed later");
    EXPECT_FALSE(entry(stale.id)->deletedAt);
    EXPECT_EQ(live(MemoryScope::company).size(), 3u);
    // The render that follows lists everything, and from then on edits apply normally.
    std::string text = readFile(companyFile());
    EXPECT_NE(text.find("Remembered later"), std::string::npos);
    EXPECT_NE(text.find("Changed later"), std::string::npos);
    edit(companyFile(), replaced(text, "- [m:" + fresh.shortId() + "] Remembered later\n", ""));
    EXPECT_TRUE(entry(fresh.id)->deletedAt);
}

TEST_F(MemoryMirrorTest, EditsKeepApplyingWhenTheRenderFindsNothingToWrite) {
    auto a = memory("0190-aaaa-000000000001", "acme", MemoryScope::company, std::nullopt, "Alpha");
    mirror->render("acme");
    // An edit already in normal form: the render after it has nothing to write.
    edit(companyFile(), replaced(readFile(companyFile()), "Alpha", "Alpha two"));
    EXPECT_EQ(entry(a.id)->body, "Alpha two");
    edit(companyFile(), replaced(readFile(companyFile()), "Alpha two", "Alpha three"));
    EXPECT_EQ(entry(a.id)->body, "Alpha three");
    edit(companyFile(), replaced(readFile(companyFile()), "- [m:" + a.shortId() + "] Alpha three\n", ""));
    EXPECT_TRUE(entry(a.id)->deletedAt);
}

// A change the file does not show (an importance that keeps the order) left the entry
// newer than the file for good: the CEO's later edit of its bullet was taken for stale,
// dropped, and overwritten by the render.
TEST_F(MemoryMirrorTest, EditAfterAChangeTheFileDoesNotShowIsTakenIn) {
    auto a = memory("0190-aaaa-000000000001", "acme", MemoryScope::company, std::nullopt, "Alpha", 1);
    auto b = memory("0190-bbbb-000000000002", "acme", MemoryScope::company, std::nullopt, "Beta", 3);
    mirror->render("acme"); // the file shows the database as of 100 s
    std::string rendered = readFile(companyFile());
    db->write([&](Connection& c) {
        c.execute("UPDATE memory_entry SET importance = 2, updatedAt = ? WHERE id = ?", dbArgs(at(150), a.id));
    });
    clock.set(at(200));
    auto written = mirror->stats().filesWritten;
    mirror->render("acme"); // same text: nothing written, but the file is dated anew
    EXPECT_EQ(readFile(companyFile()), rendered);
    EXPECT_EQ(mirror->stats().filesWritten, written);
    EXPECT_EQ(fileRow(companyFile())->updatedAt, at(200));

    edit(companyFile(), replaced(rendered, "Alpha", "Alpha edited"));
    EXPECT_EQ(entry(a.id)->body, "Alpha edited");
    EXPECT_NE(readFile(companyFile()).find("Alpha edited"), std::string::npos);
    EXPECT_EQ(entry(b.id), b);

    // A render with nothing new for the file leaves its row alone.
    auto row = fileRow(companyFile());
    clock.set(at(300));
    mirror->render("acme");
    EXPECT_EQ(fileRow(companyFile()), row);
}

TEST_F(MemoryMirrorTest, SharedShortIdIsNeitherGuessedNorRetired) {
    auto one = memory("1111-aaaa-0123456789", "acme", MemoryScope::company, std::nullopt, "First");
    auto two = memory("2222-bbbb-0123456789", "acme", MemoryScope::company, std::nullopt, "Second");
    ASSERT_EQ(one.shortId(), two.shortId());
    mirror->render("acme");
    std::string text = replaced(readFile(companyFile()), "] First", "] First edited");
    text = replaced(text, "- [m:0123456789] Second\n", "");
    edit(companyFile(), text);
    EXPECT_EQ(entry(one.id), one);
    EXPECT_EQ(entry(two.id), two);
}

// A bullet copied with its marker is another line of the same marker: the first line in
// the file stands for the entry, and a later one that says something else is a new entry,
// so the copy's edit never overwrites the original.
TEST_F(MemoryMirrorTest, ASecondLineWithAMarkerAlreadyReadIsANewEntry) {
    struct Case {
        const char* name;
        std::vector<std::string> lines; // "@" stands for the entry's marker
        std::multiset<std::string> bodies; // live afterwards
        std::string original; // the entry's body afterwards
    } cases[] = {
        {"copied, the copy edited", {"@ Original text", "@ Edited copy"}, {"Original text", "Edited copy"}, "Original text"},
        {"copied, the first edited", {"@ Edited first", "@ Original text"}, {"Edited first", "Original text"}, "Edited first"},
        {"copied twice, both edited", {"@ Original text", "@ Copy one", "@ Copy two"},
         {"Original text", "Copy one", "Copy two"}, "Original text"},
        {"copied unedited", {"@ Original text", "@ Original text"}, {"Original text"}, "Original text"},
        {"moved under another heading and copied", {"## Lessons", "@ Original text", "## Facts", "@ Original text"},
         {"Original text", "Original text"}, "Original text"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->write([&](Connection& conn) {
            conn.execute("UPDATE memory_entry SET deletedAt = ? WHERE deletedAt IS NULL", dbArgs(clock.now()));
        });
        auto e = memory("0190-dupl-00000000000" + std::to_string(++round), "acme", MemoryScope::company,
                        std::nullopt, "Original text");
        mirror->render("acme");
        std::string text = readFile(companyFile());
        std::string added;
        for (const auto& line : c.lines)
            added += (line.starts_with("@") ? "- [m:" + e.shortId() + "]" + line.substr(1) : line) + "\n";
        edit(companyFile(), replaced(text, "- [m:" + e.shortId() + "] Original text\n", added));

        std::multiset<std::string> bodies;
        for (const auto& m : live(MemoryScope::company)) bodies.insert(m.body);
        EXPECT_EQ(bodies, c.bodies);
        EXPECT_EQ(entry(e.id)->body, c.original);
        EXPECT_FALSE(entry(e.id)->deletedAt);
        // Every entry is shown once, under a marker of its own.
        std::string after = readFile(companyFile());
        EXPECT_EQ(bulletsOf(after).size(), c.bodies.size());
        std::set<std::string> markers;
        for (const auto& b : bulletsOf(after)) EXPECT_TRUE(b.shortId && markers.insert(*b.shortId).second);
    }
}

TEST_F(MemoryMirrorTest, KindPinAndForeignMarkers) {
    auto e = memory("0190-kind-000000000001", "acme", MemoryScope::company, std::nullopt, "Moves", 2, true);
    auto theirs = memory("0190-anns-000000000002", "acme", MemoryScope::employee, "ann", "Ann's own");
    mirror->render("acme");
    std::string text = replaced(readFile(companyFile()), "- [m:" + e.shortId() + "] Moves \U0001F4CC\n", "");
    text += "## Procedures\n- [m:" + e.shortId() + "] Moves\n- [m:" + theirs.shortId() + "] Copied over\n";
    edit(companyFile(), text);

    auto moved = entry(e.id);
    EXPECT_EQ(moved->kind, MemoryKind::procedure);
    EXPECT_TRUE(moved->pinned); // the pin lives in the database
    EXPECT_EQ(entry(theirs.id), theirs);
    auto company = live(MemoryScope::company);
    ASSERT_EQ(company.size(), 2u);
    EXPECT_TRUE(std::any_of(company.begin(), company.end(), [&](const MemoryEntry& m) {
        return m.body == "Copied over" && m.id != theirs.id;
    }));
    EXPECT_NE(readFile(companyFile()).find("Moves \U0001F4CC"), std::string::npos);
}

TEST_F(MemoryMirrorTest, MissionAndTitleEditsChangeNoEntry) {
    db->write([](Connection& c) {
        c.execute("UPDATE company SET mission = 'Grow\n- not a bullet\n* nor this' WHERE id = 'acme'");
    });
    mirror->render("acme");
    std::string rendered = readFile(companyFile());
    edit(companyFile(), replaced(rendered, "# Company acme", "# Renamed"));
    EXPECT_TRUE(live(MemoryScope::company).empty());
    EXPECT_EQ(readFile(companyFile()), rendered);
    EXPECT_EQ(fileRow(companyFile())->lastRenderedHash, MemoryMirror::hash(rendered));
}

TEST_F(MemoryMirrorTest, FilesWithoutRowsDeletedFilesAndEmptiedFiles) {
    memory("0190-one0-000000000001", "acme", MemoryScope::company, std::nullopt, "One");
    memory("0190-two0-000000000002", "acme", MemoryScope::company, std::nullopt, "Two");
    // A placeholder without a row is overwritten without being read; so is bad UTF-8.
    writeFile(annFile(), "- Placeholder bullet\n");
    writeFile(companyFile(), std::string("- \xff\xfe broken\n"));
    mirror->render("acme");
    EXPECT_TRUE(live(MemoryScope::employee).empty());
    EXPECT_EQ(readFile(annFile()).find("Placeholder"), std::string::npos);
    EXPECT_NE(readFile(companyFile()).find("One"), std::string::npos);

    // A deleted file changes nothing and comes back with the next render.
    fs::remove(companyFile());
    mirror->reconcile(companyFile());
    EXPECT_EQ(live(MemoryScope::company).size(), 2u);
    mirror->render("acme");
    EXPECT_TRUE(fs::exists(companyFile()));

    // An emptied file retires every entry of its scope.
    edit(companyFile(), "");
    EXPECT_TRUE(live(MemoryScope::company).empty());

    // A file already holding the rendered text is neither written nor recorded.
    project("web", "acme");
    fs::path projectFile = paths.projectMemoryFile("acme", "web");
    writeFile(projectFile, MemoryMirror::renderFile("Project web \u2014 project memory", std::nullopt, {}));
    mirror->render("acme");
    EXPECT_FALSE(fileRow(projectFile));
}

TEST_F(MemoryMirrorTest, RenderMeetingAnEditedFileTakesItInFirst) {
    auto e = memory("0190-edit-000000000001", "acme", MemoryScope::company, std::nullopt, "Before");
    mirror->render("acme");
    clock.advance(std::chrono::seconds(1));
    writeFile(companyFile(), replaced(readFile(companyFile()), "Before", "After"));
    memory("0190-late-000000000002", "acme", MemoryScope::company, std::nullopt, "Late", 2, false, 500);
    clock.set(at(600));
    mirror->render("acme"); // finds the edit: reconciles, which renders again
    EXPECT_EQ(entry(e.id)->body, "After");
    std::string text = readFile(companyFile());
    EXPECT_NE(text.find("After"), std::string::npos);
    EXPECT_NE(text.find("Late"), std::string::npos);
}

TEST_F(MemoryMirrorTest, DepartmentFileStaysAfterItsLastEntryAndRevivesBullets) {
    department("d1", "acme", "Ops");
    auto e = memory("0190-dept-000000000001", "acme", MemoryScope::department, "d1", "Pager rota");
    mirror->render("acme");
    fs::path file = paths.departmentMemoryFile("acme", "Ops");
    std::string kept = readFile(file);
    db->write([&](Connection& c) {
        c.execute("UPDATE memory_entry SET deletedAt = ? WHERE id = ?", dbArgs(at(150), e.id));
    });
    clock.set(at(200));
    mirror->render("acme");
    EXPECT_EQ(readFile(file), kept);
    edit(file, kept + "- Fresh\n");
    auto back = live(MemoryScope::department, "d1");
    EXPECT_EQ(back.size(), 2u); // the old bullet comes back as a new entry, plus the new one
    EXPECT_TRUE(std::none_of(back.begin(), back.end(), [&](const MemoryEntry& m) { return m.id == e.id; }));
}

TEST_F(MemoryMirrorTest, ScheduledRenderStillRunsAtShutdown) {
    mirror->scheduleRender("acme");
    mirror->scheduleRender("acme");
    mirror.reset();
    EXPECT_TRUE(fs::exists(companyFile()));
    EXPECT_TRUE(fs::exists(annFile()));
}

// At quit the mirror goes after the runtime, on the GUI thread: what was still scheduled
// is rendered, and not on that thread.
TEST_F(MemoryMirrorTest, RenderStillScheduledAfterTheRuntimeStoppedRunsOffTheCallersThread) {
    mirror->scheduleRender("acme");
    ASSERT_TRUE(rt.waitForTimers());
    rt->shutdown();
    bool wasArmed = threadChecksArmed();
    armThreadChecks(true);
    std::vector<std::string> blocked;
    auto previous = setBlockingViolationHandler([&](ThreadRole, const char* what) { blocked.push_back(what); });
    markThreadRole(ThreadRole::gui);
    mirror.reset();
    markThreadRole(ThreadRole::other);
    setBlockingViolationHandler(previous);
    armThreadChecks(wasArmed);
    EXPECT_EQ(blocked, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(companyFile()));
}

// ---- Files anyone may have replaced or filled

// What the error feed was told about memory files after the first `from` reports.
std::vector<BackgroundError> memoryReports(Runtime& runtime, size_t from) {
    auto all = runtime.errors().recent();
    std::vector<BackgroundError> out;
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].where.starts_with("memory")) out.push_back(all[i]);
    return out;
}

// Runs `work` on a thread of its own. When it has not come back after a minute (a read
// blocked in a pipe), the pipe at `fifo` gets writers until the work ends, and false
// comes back.
bool finishes(const std::function<void()>& work, const fs::path& fifo) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // Every read of the pipe waits for a writer: give each one, until the work is done.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return false;
}

// A pipe, or a link to an endless device, where a memory file belongs (agents may write
// in the workspace folder): it is neither read nor replaced, the CEO is told once, and the
// mirror goes on with the other files.
TEST_F(MemoryMirrorTest, APipeOrALinkToADeviceAsAMemoryFileIsSkippedAndTold) {
    memory("0190-anns-000000000001", "acme", MemoryScope::employee, "ann", "Ann's own fact");
    mirror->render("acme");
    struct Case {
        const char* name;
        fs::file_type planted;
        const char* told;
    } cases[] = {
        {"pipe", fs::file_type::fifo, "is a pipe"},
        {"link to /dev/zero", fs::file_type::symlink, "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(annFile());
        if (c.planted == fs::file_type::fifo) ASSERT_EQ(::mkfifo(annFile().c_str(), 0644), 0);
        else fs::create_symlink("/dev/zero", annFile());
        size_t before = rt->errors().recent().size();
        ASSERT_TRUE(finishes(
            [&] {
                mirror->reconcile(annFile());
                mirror->render("acme");
                mirror->reconcile(annFile());
            },
            annFile()));
        EXPECT_EQ(fs::symlink_status(annFile()).type(), c.planted);
        EXPECT_EQ(live(MemoryScope::employee, "ann").size(), 1u);
        auto told = memoryReports(*rt, before);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].message.find("acme/people/ann/MEMORY.md " + std::string(c.told)), std::string::npos)
            << told[0].message;
        EXPECT_EQ(told[0].companyId, std::optional<std::string>("acme"));

        // The workspace's other files still go both ways.
        edit(companyFile(), readFile(companyFile()) + "- Taken in beside a " + c.name + "\n");
        auto company = live(MemoryScope::company);
        EXPECT_TRUE(std::any_of(company.begin(), company.end(), [&](const MemoryEntry& e) {
            return e.body == std::string("Taken in beside a ") + c.name;
        }));

        // Once it is gone, the file is written again.
        fs::remove(annFile());
        mirror->render("acme");
        EXPECT_NE(readFile(annFile()).find("Ann's own fact"), std::string::npos);
    }
}

// Every file below `folder` whose bytes hold `text`.
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& text) {
    std::vector<fs::path> out;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && !f.is_symlink() && readFile(f.path()).find(text) != std::string::npos)
            out.push_back(f.path());
    return out;
}

// An agent with a shell can put a link where its memory file belongs: to a file outside
// every workspace (a key), to a folder, or a second name of such a file. None is read
// through, so no outside line becomes an entry the agent recalls, and none is replaced by a
// copy of its target; the CEO is told once. A plain file beside them goes both ways.
TEST_F(MemoryMirrorTest, ALinkAsAMemoryFileIsNeitherReadNorCopied) {
    memory("0190-anns-000000000001", "acme", MemoryScope::employee, "ann", "Ann's own fact");
    mirror->render("acme");
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const fs::path key = outside / "id_key";
    const std::string secret = "- Outside secret line\n- [m:0000000001] Another outside line\n";
    writeFile(key, secret);
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* told; // none: a plain file, taken in
    } cases[] = {
        {"symbolic link to a file outside", [&](const fs::path& p) { fs::create_symlink(key, p); }, "is a link"},
        {"symbolic link to a folder", [&](const fs::path& p) { fs::create_symlink(outside, p); }, "is a link"},
        {"hard link to a file outside", [&](const fs::path& p) { fs::create_hard_link(key, p); }, "is a link"},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a pipe"},
        {"plain file", [&](const fs::path& p) { writeFile(p, readFile(key)); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(annFile());
        mirror->render("acme");
        const std::string rendered = readFile(annFile());
        fs::remove(annFile());
        c.plant(annFile());
        const auto planted = fs::symlink_status(annFile());
        size_t before = rt->errors().recent().size();
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(finishes(
            [&] {
                mirror->reconcile(annFile());
                mirror->render("acme");
                mirror->reconcile(annFile());
            },
            annFile()));
        std::multiset<std::string> bodies;
        for (const auto& e : live(MemoryScope::employee, "ann")) bodies.insert(e.body);
        auto told = memoryReports(*rt, before);
        if (!c.told) {
            // The plain file's lines are edits like any other (and its own fact, gone from
            // it, a single entry retired).
            EXPECT_EQ(bodies, (std::multiset<std::string>{"Outside secret line", "Another outside line"}));
            EXPECT_TRUE(told.empty());
            continue;
        }
        EXPECT_EQ(bodies, std::multiset<std::string>{"Ann's own fact"});
        EXPECT_EQ(fs::symlink_status(annFile()).type(), planted.type()); // left as it is
        EXPECT_EQ(readFile(key), secret);
        EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(filesHolding(paths.workspaceRoot, "Outside secret line"),
                  planted.type() == fs::file_type::regular ? std::vector<fs::path>{annFile()} : std::vector<fs::path>{});
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].message.find("acme/people/ann/MEMORY.md " + std::string(c.told)), std::string::npos)
            << told[0].message;
        EXPECT_NE(told[0].message.find("; it is skipped"), std::string::npos) << told[0].message;
        fs::remove(annFile());
        mirror->render("acme");
        EXPECT_EQ(readFile(annFile()), rendered);
    }
}

// An employee's folder, or the folder of all people, made a link to a folder outside every
// workspace (the CEO's notes): nothing there is read into memory, nothing written or made
// there, and the CEO is told once for the link, however many files lie behind it and
// however often the mirror meets them. Back as a folder, the files are mirrored again.
TEST_F(MemoryMirrorTest, AFolderThatIsALinkIsNeitherReadNorWrittenThrough) {
    employee("theo", "acme");
    memory("0190-anns-000000000001", "acme", MemoryScope::employee, "ann", "Ann's own fact");
    memory("0190-theo-000000000001", "acme", MemoryScope::employee, "theo", "Theo's own fact");
    mirror->render("acme");
    const fs::path people = paths.companyDir("acme") / "people";
    const fs::path theoFile = paths.personMemoryFile("acme", "theo");
    struct Case {
        const char* name;
        fs::path link;         // the folder made a link
        std::string linkShown; // as the CEO is told it
        std::vector<fs::path> behind;
    } cases[] = {
        {"an employee's folder", people / "theo", "acme/people/theo", {theoFile}},
        {"the folder of all people", people, "acme/people", {annFile(), theoFile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path outside = dir / ("outside-" + c.link.filename().string());
        fs::create_directories(outside);
        // The outside folder looks like the one it replaces: the CEO's notes where a memory
        // file would be.
        const std::string notes = "# My notes\n\n- The CEO's private note\n";
        for (const auto& file : c.behind) {
            fs::path there = outside / fs::relative(file, c.link);
            fs::create_directories(there.parent_path());
            writeFile(there, notes);
        }
        fs::rename(c.link, dir / "moved-away");
        fs::create_symlink(outside, c.link);
        // A new fact for Theo, and an employee whose folder does not exist yet behind it.
        memory("0190-theo-00000000000" + std::to_string(&c - cases + 2), "acme", MemoryScope::employee, "theo",
               "Theo's new fact");
        employee("nia", "acme");
        size_t before = rt->errors().recent().size();
        for (int round = 0; round < 2; ++round) {
            clock.advance(std::chrono::seconds(1));
            for (const auto& file : c.behind) mirror->reconcile(file);
            mirror->render("acme");
        }
        for (const auto& file : c.behind) EXPECT_EQ(readFile(outside / fs::relative(file, c.link)), notes);
        std::set<std::string> made;
        for (const auto& f : fs::recursive_directory_iterator(outside)) made.insert(fs::relative(f, outside).string());
        std::set<std::string> planted;
        for (const auto& file : c.behind)
            for (fs::path at = fs::relative(file, c.link); !at.empty(); at = at.parent_path()) planted.insert(at);
        EXPECT_EQ(made, planted);
        for (const auto& e : db->read([](Connection& conn) {
                 return conn.fetchAll<MemoryEntry>("SELECT * FROM memory_entry WHERE deletedAt IS NULL");
             }))
            EXPECT_EQ(e.body.find("private note"), std::string::npos) << e.body;
        auto told = memoryReports(*rt, before);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].message,
                  c.linkShown + " is a link; the memory files in it are skipped and left as they are.");

        // Back as a folder: mirrored again, and a later link is told again.
        fs::remove(c.link);
        fs::rename(dir / "moved-away", c.link);
        mirror->render("acme");
        EXPECT_NE(readFile(theoFile).find("Theo's new fact"), std::string::npos);
        EXPECT_NE(readFile(annFile()).find("Ann's own fact"), std::string::npos);
        fs::remove_all(outside);
        db->write([](Connection& conn) { conn.execute("DELETE FROM employee WHERE id = 'nia'"); });
    }
}

// The file that keeps the lines left out is written by the mirror from what it holds: a
// link there (to a key, or a second name of it) is not read through, so its target's text
// is copied nowhere, and the lines go into a file of their own in its place; a file of the
// CEO's own keeps its permissions.
TEST_F(MemoryMirrorTest, TheFileOfLinesLeftOutIsNeverReadThroughALink) {
    mirror->render("acme");
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const fs::path key = outside / "id_key";
    const std::string secret = "PRIVATE KEY material\n";
    const fs::path keptFile = annFile().parent_path() / "MEMORY.left-out.md";
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string keptBefore; // what the file of lines left out holds afterwards, before the new line
    } cases[] = {
        {"symbolic link to a key", [&] { fs::create_symlink(key, keptFile); }, ""},
        {"hard link to a key", [&] { fs::create_hard_link(key, keptFile); }, ""},
        {"the CEO's own file, owner only",
         [&] {
             writeFile(keptFile, "- Kept earlier\n");
             fs::permissions(keptFile, ownerOnly);
         },
         "- Kept earlier\n"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(keptFile);
        writeFile(key, secret);
        fs::permissions(key, ownerOnly);
        c.plant();
        const std::string line = "- Bad \xff byte " + std::to_string(++round);
        edit(annFile(), readFile(annFile()) + line + "\n");
        EXPECT_EQ(readFile(key), secret);
        EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, ownerOnly);
        EXPECT_EQ(fs::symlink_status(keptFile).type(), fs::file_type::regular);
        EXPECT_EQ(fs::hard_link_count(keptFile), 1u);
        EXPECT_TRUE(readFile(keptFile) == c.keptBefore + line + "\n");
        EXPECT_TRUE(filesHolding(paths.workspaceRoot, "PRIVATE KEY").empty());
        if (!c.keptBefore.empty()) EXPECT_EQ(fs::status(keptFile).permissions() & fs::perms::all, ownerOnly);
    }
}

// The kept files of left-out lines beside `file`, by name.
std::set<std::string> leftOutFiles(const fs::path& file) {
    std::set<std::string> out;
    std::string prefix = file.stem().string() + ".left-out";
    for (const auto& f : fs::directory_iterator(file.parent_path()))
        if (f.path().filename().string().starts_with(prefix)) out.insert(f.path().filename().string());
    return out;
}

// Anyone may edit a memory file: what comes in keeps to the limits of an entry an agent
// remembers, and the CEO is told which lines were cut or left out. The file is then
// rewritten from the entries, as after every edit; the lines as they were are added to the
// one file beside it that keeps them.
TEST_F(MemoryMirrorTest, EditedLinesKeepToTheLimitsOfAnEntryAndTheCeoIsTold) {
    auto kept = memory("0190-kept-000000000001", "acme", MemoryScope::employee, "ann", "Kept as it was");
    mirror->render("acme");
    const std::string base = readFile(annFile());
    const size_t next = static_cast<size_t>(std::count(base.begin(), base.end(), '\n')) + 1; // first added line
    auto at = [&](size_t offset) { return std::to_string(next + offset); };
    std::string manyBullets;
    for (int i = 1; i <= 1500; ++i) manyBullets += "- Fact number " + std::to_string(i) + "\n";
    std::string overBound;
    for (int i = 1000; i <= 1500; ++i) overBound += "- Fact number " + std::to_string(i) + "\n";
    const std::string brokenKept = replaced(base, "Kept as it was", "Kept \xc3 broken");
    const size_t brokenAt = brokenKept.find("- [m:" + kept.shortId() + "]");
    const std::string brokenLine = brokenKept.substr(brokenAt, brokenKept.find('\n', brokenAt) + 1 - brokenAt);

    struct Case {
        const char* name;
        std::string text; // the whole file as saved
        size_t live;      // ann's live entries afterwards, the kept one included
        std::vector<std::string> bodies; // among them
        std::vector<std::string> told;   // in the one notice; none when empty
        std::string keptLines;           // added to the file beside it; none when empty
    } cases[] = {
        {"a 10 MB bullet", base + "- " + std::string(10'000'000, 'x') + "\n- Next fact\n", 3,
         {std::string(1000, 'x'), "Next fact"},
         {"acme/people/ann/MEMORY.md: line " + at(0) + " was cut to 1000 characters",
          "kept in acme/people/ann/MEMORY.left-out"},
         "- " + std::string(10'000'000, 'x') + "\n"},
        {"one character over", base + "- " + std::string(1001, 'y') + " #tag\n", 2, {std::string(1000, 'y')},
         {"line " + at(0) + " was cut to 1000 characters"}, "- " + std::string(1001, 'y') + " #tag\n"},
        {"at the limit", base + "- " + std::string(1000, 'z') + "\n", 2, {std::string(1000, 'z')}, {}, ""},
        {"more bullets than a file takes", base + manyBullets, 1000, {"Fact number 999"},
         {"lines " + at(999) + "\u2013" + at(1499) + " were left out (the file keeps at most 1000 entries and has that many)"},
         overBound},
        {"a line of invalid UTF-8", base + "- Bad \xff byte\n- Good line\n", 2, {"Good line"},
         {"line " + at(0) + " is not valid UTF-8 and was left out"}, "- Bad \xff byte\n"},
        {"the marked line of an entry made invalid", brokenKept + "- Good line\n", 2, {"Kept as it was", "Good line"},
         {"is not valid UTF-8 and was left out"}, brokenLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the one kept entry.
        db->write([&](Connection& conn) {
            conn.execute("UPDATE memory_entry SET deletedAt = ? WHERE ownerId = 'ann' AND id != ?",
                         dbArgs(clock.now(), kept.id));
        });
        mirror->render("acme");
        ASSERT_EQ(readFile(annFile()), base);
        const fs::path keptFile = annFile().parent_path() / "MEMORY.left-out.md";
        const std::string keptBefore = fs::exists(keptFile) ? readFile(keptFile) : "";
        size_t before = rt->errors().recent().size();
        edit(annFile(), c.text);
        auto entries = live(MemoryScope::employee, "ann");
        EXPECT_EQ(entries.size(), c.live);
        for (const auto& e : entries) EXPECT_LE(e.body.size(), 1000u);
        for (const auto& body : c.bodies)
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const MemoryEntry& e) { return e.body == body; }))
                << body.substr(0, 40);
        EXPECT_EQ(entry(kept.id)->body, "Kept as it was");
        EXPECT_FALSE(entry(kept.id)->deletedAt);

        auto told = memoryReports(*rt, before);
        if (c.told.empty()) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            for (const auto& words : c.told) EXPECT_NE(told[0].message.find(words), std::string::npos) << told[0].message;
            EXPECT_LT(told[0].message.size(), 2000u);
        }
        // Rewritten in normal form: what was taken in, and valid text.
        std::string after = readFile(annFile());
        EXPECT_EQ(fileRow(annFile())->lastRenderedHash, MemoryMirror::hash(after));
        EXPECT_EQ(sanitizeUtf8(after), after);
        // What was not taken in as written is on disk as written, in a file of its own.
        EXPECT_EQ(leftOutFiles(annFile()).size(), keptBefore.empty() && c.keptLines.empty() ? 0u : 1u);
        if (!c.keptLines.empty()) EXPECT_TRUE(readFile(keptFile) == keptBefore + c.keptLines);
    }
}

// A save that drops the lines of many entries at once (a tool that rewrote the file
// without them, a file emptied) keeps them, shows them again and tells the CEO, who can
// forget them on the memory page; a few lines removed are still a plain edit.
TEST_F(MemoryMirrorTest, ReadThatWouldRetireManyEntriesAtOnceKeepsThemAndTellsTheCeo) {
    struct Case {
        const char* name;
        size_t removed;     // of the seven bullets, from the top
        bool emptied;       // the whole file, title included
        const char* added;  // a new bullet, or none
        bool kept;          // the removed ones stay live
    } cases[] = {
        {"three lines removed", 3, false, nullptr, false},
        {"four lines removed", 4, false, nullptr, true},
        {"every bullet removed, a new one added", 7, false, "Only this now", true},
        {"the file emptied", 7, true, nullptr, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        db->write([&](Connection& conn) {
            conn.execute("UPDATE memory_entry SET deletedAt = ? WHERE deletedAt IS NULL", dbArgs(clock.now()));
        });
        std::vector<MemoryEntry> seven;
        for (int i = 1; i <= 7; ++i)
            seven.push_back(memory("0190-r" + std::to_string(round) + "e" + std::to_string(i) + "-00000000000" +
                                       std::to_string(i),
                                   "acme", MemoryScope::company, std::nullopt,
                                   "Round " + std::to_string(round) + " fact " + std::to_string(i), 2, false,
                                   i));
        mirror->render("acme");
        std::string text = readFile(companyFile());
        std::vector<MemoryEntry> removed;
        for (const auto& e : seven) {
            if (removed.size() == c.removed) break;
            auto line = "- [m:" + e.shortId() + "] " + e.body + "\n";
            if (text.find(line) == std::string::npos) continue;
            text = replaced(text, line, "");
            removed.push_back(e);
        }
        ASSERT_EQ(removed.size(), c.removed);
        if (c.emptied) text.clear();
        if (c.added) text += std::string("- ") + c.added + "\n";
        size_t before = rt->errors().recent().size();
        edit(companyFile(), text);

        for (const auto& e : removed) EXPECT_EQ(entry(e.id)->deletedAt.has_value(), !c.kept) << e.body;
        auto company = live(MemoryScope::company);
        EXPECT_EQ(company.size(), (c.kept ? 7 : 7 - c.removed) + (c.added ? 1 : 0));
        if (c.added)
            EXPECT_TRUE(std::any_of(company.begin(), company.end(), [&](const MemoryEntry& e) { return e.body == c.added; }));
        // The file shows every live entry again.
        std::string after = readFile(companyFile());
        for (const auto& e : company) EXPECT_NE(after.find("] " + e.body), std::string::npos) << e.body;

        auto told = memoryReports(*rt, before);
        if (!c.kept) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].where, "memory.kept");
        EXPECT_EQ(told[0].companyId, std::optional<std::string>("acme"));
        EXPECT_NE(told[0].message.find("acme/COMPANY.md: a save removed the lines of " + std::to_string(c.removed) +
                                       " entries at once, so they were kept"),
                  std::string::npos)
            << told[0].message;
        EXPECT_NE(told[0].message.find("delete them on the Memory page"), std::string::npos);
        EXPECT_EQ(told[0].deeplink, std::optional<std::string>("didid://memory"));
    }
}

// A file holding more bullets than the store takes keeps its bound in the store, and the
// bullets left out stay on disk, as written, in a file beside it: none of the CEO's lines
// is lost from either.
TEST_F(MemoryMirrorTest, BulletsPastTheBoundStayOnDiskBesideTheFile) {
    auto own = memory("0190-owne-000000000001", "acme", MemoryScope::employee, "ann", "Ann's own fact");
    mirror->render("acme");
    constexpr int written = 120'000;
    std::string text = readFile(annFile());
    for (int i = 1; i <= written; ++i) text += "- Line " + std::to_string(i) + "\n";
    edit(annFile(), text);

    EXPECT_EQ(entry(own.id), own);
    EXPECT_EQ(live(MemoryScope::employee, "ann").size(), MemoryMirror::entriesPerFile);
    fs::path keptFile = annFile().parent_path() / "MEMORY.left-out.md";
    ASSERT_TRUE(fs::exists(keptFile));
    std::string leftOut;
    for (int i = static_cast<int>(MemoryMirror::entriesPerFile); i <= written; ++i)
        leftOut += "- Line " + std::to_string(i) + "\n";
    EXPECT_TRUE(readFile(keptFile) == leftOut);
    // Between the two files every line is there once.
    std::multiset<std::string> bodies;
    for (const auto& b : MemoryMirror::parse(readFile(annFile()))) bodies.insert(b.body);
    for (const auto& b : MemoryMirror::parse(readFile(keptFile))) bodies.insert(b.body);
    EXPECT_EQ(bodies.size(), size_t(written) + 1);
    for (int i = 1; i <= written; i += 997) EXPECT_EQ(bodies.count("Line " + std::to_string(i)), 1u) << i;

    // Another overflow is added to the same file; what it holds stays.
    std::string again = readFile(annFile()) + "- One too many\n";
    edit(annFile(), again);
    EXPECT_TRUE(readFile(keptFile) == leftOut + "- One too many\n");
    EXPECT_EQ(leftOutFiles(annFile()), std::set<std::string>{"MEMORY.left-out.md"});
}

// The rows name their files below the workspace root: a data folder moved or restored
// elsewhere mirrors both ways, file to store and store to file.
TEST_F(MemoryMirrorTest, AMovedDataFolderMirrorsBothWays) {
    auto own = memory("0190-move-000000000001", "acme", MemoryScope::employee, "ann", "Known before the move");
    mirror->render("acme");
    edit(annFile(), readFile(annFile()) + "- Added before the move\n");
    mirror.reset();
    const fs::path movedRoot = dir / "restored" / "root";
    fs::create_directories(movedRoot.parent_path());
    fs::rename(paths.workspaceRoot, movedRoot);
    Paths moved{dir / "support", movedRoot};
    MemoryMirror::Options options;
    options.clock = &clock;
    mirror = std::make_unique<MemoryMirror>(*rt, db, moved, options);
    const fs::path file = moved.personMemoryFile("acme", "ann");

    // File to store: an edit is taken in, and the file written in normal form.
    std::string text = readFile(file);
    text = replaced(text, "Known before the move", "Edited after the move");
    edit(file, text + "- Added after the move\n");
    EXPECT_EQ(entry(own.id)->body, "Edited after the move");
    std::multiset<std::string> bodies;
    for (const auto& e : live(MemoryScope::employee, "ann")) bodies.insert(e.body);
    EXPECT_EQ(bodies, (std::multiset<std::string>{"Edited after the move", "Added before the move",
                                                  "Added after the move"}));
    EXPECT_EQ(fileRow(file)->lastRenderedHash, MemoryMirror::hash(readFile(file)));
    EXPECT_EQ(readFile(file).find("- Added after the move\n"), std::string::npos); // it carries its marker now

    // Store to file: an entry remembered now is shown, and nothing else is lost.
    clock.advance(std::chrono::seconds(1));
    memory("0190-move-000000000002", "acme", MemoryScope::employee, "ann", "Remembered after the move", 2, false,
           200);
    mirror->render("acme");
    std::string after = readFile(file);
    for (const char* body : {"Edited after the move", "Added before the move", "Added after the move",
                             "Remembered after the move"})
        EXPECT_NE(after.find(std::string("] ") + body + "\n"), std::string::npos) << body;
    EXPECT_EQ(live(MemoryScope::employee, "ann").size(), 4u);
    EXPECT_FALSE(fs::exists(dir / "root"));
}

// What a job that read or wrote a file freed goes back to the system at its end, whatever
// the file's size: a file of a few hundred kilobytes rewritten again and again otherwise
// kept hundreds of megabytes resident. A job that touched no file leaves the allocator be.
TEST_F(MemoryMirrorTest, EveryJobThatReadAFileHandsFreedMemoryBack) {
    std::atomic<int> returned{0};
    MemoryMirror::Options options;
    options.clock = &clock;
    options.returnFreedMemory = [&] { ++returned; };
    mirror = std::make_unique<MemoryMirror>(*rt, db, paths, options);
    memory("0190-trim-000000000001", "acme", MemoryScope::company, std::nullopt, "A small fact");

    struct Step {
        const char* name;
        std::function<void()> run;
        int returns;
    } steps[] = {
        {"a render writing the files", [&] { mirror->render("acme"); }, 1},
        {"a render finding nothing to write", [&] { mirror->render("acme"); }, 1},
        {"a small edit taken in", [&] { edit(companyFile(), readFile(companyFile()) + "- Added by hand\n"); }, 1},
        {"a workspace with no files", [&] { mirror->render("no-such-workspace"); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        int before = returned;
        step.run();
        ASSERT_TRUE(mirror->waitIdle(std::chrono::seconds(20)));
        EXPECT_EQ(returned - before, step.returns);
    }
    EXPECT_LT(fs::file_size(companyFile()), std::uintmax_t(1) << 20);
}

// ---- Watching (real files, inotify; the delays on simulated time)

class MemoryMirrorWatchTest : public ::testing::Test, public OfficeDb {
protected:
    Paths paths{dir / "support", dir / "root"};
    test::TestRuntime rt;
    std::unique_ptr<MemoryMirror> mirror;
    MemoryMirror::Options options;
    // Rows are dated after the fixture's entries (the scheduler's own clock starts earlier).
    ManualClock clock{at(100)};

    void start() {
        options.clock = &clock;
        mirror = std::make_unique<MemoryMirror>(*rt, db, paths, options);
        mirror->startWatching();
        ASSERT_TRUE(mirror->isWatching());
    }
    void TearDown() override {
        if (mirror) mirror->stop();
    }
    fs::path annFile() { return paths.personMemoryFile("acme", "ann"); }
    std::optional<MemoryEntry> entry(const std::string& id) {
        return db->read([&](Connection& c) {
            return c.fetchOne<MemoryEntry>("SELECT * FROM memory_entry WHERE id = ?", dbArgs(id));
        });
    }
    // Waits for file events to reach the mirror (the reconciles they schedule), then lets
    // the delay pass: the reconciles run before this returns.
    void reconcileAfterEvents(size_t files) {
        ASSERT_TRUE(rt.waitForTimers(files));
        settle();
    }
    // Lets the delay pass, and again for as long as a read is put off: a file written on
    // after the event that was seen first is read once it stays as it is.
    void settle() {
        size_t putOff = 0;
        do {
            putOff = mirror->stats().readsPutOff;
            rt.advance(options.reconcileDelay);
        } while (mirror->stats().readsPutOff != putOff);
    }
    void renderScheduled() {
        ASSERT_TRUE(rt.waitForTimers(1));
        rt.advance(options.renderDelay);
    }
};

TEST_F(MemoryMirrorWatchTest, EditedFileIsTakenInAndItsRewriteEndsQuietly) {
    company("acme");
    employee("ann", "acme");
    auto e = memory("0190-watc-000000000001", "acme", MemoryScope::employee, "ann", "Original   text");
    start();
    mirror->scheduleRender("acme");
    renderScheduled();
    ASSERT_TRUE(fs::exists(annFile()));
    reconcileAfterEvents(2); // the events of the two files written end at once
    auto before = mirror->stats();
    EXPECT_EQ(before.reconcilesTakenIn, 0u);

    std::string text = readFile(annFile());
    text.replace(text.find("Original   text"), 15, "Edited  by hand");
    writeFile(annFile(), text);
    reconcileAfterEvents(1);
    EXPECT_EQ(entry(e.id)->body, "Edited by hand");
    EXPECT_NE(readFile(annFile()).find("] Edited by hand\n"), std::string::npos);
    reconcileAfterEvents(1); // the event of the rewrite
    auto after = mirror->stats();
    EXPECT_EQ(after.reconcilesTakenIn, before.reconcilesTakenIn + 1);
    EXPECT_EQ(after.filesWritten, before.filesWritten + 1);
    EXPECT_GE(after.reconcilesStarted, before.reconcilesStarted + 2); // the rewrite's own event ends early
}

TEST_F(MemoryMirrorWatchTest, BurstOfSavesGivesOneReconcileOfTheLastText) {
    company("acme");
    employee("ann", "acme");
    start();
    mirror->render("acme");
    reconcileAfterEvents(2);
    auto before = mirror->stats();
    std::string base = readFile(annFile());
    for (int i = 1; i <= 5; ++i) writeFile(annFile(), base + "- Save " + std::to_string(i) + "\n");
    reconcileAfterEvents(1);
    auto entries =
        db->read([](Connection& c) { return Q::memories(c, "acme", MemoryScope::employee, std::nullopt); });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Save 5");
    EXPECT_EQ(mirror->stats().reconcilesTakenIn, before.reconcilesTakenIn + 1);
}

TEST_F(MemoryMirrorWatchTest, OtherFilesAreIgnoredAndNewFoldersAreWatched) {
    company("acme");
    start();
    mirror->render("acme");
    reconcileAfterEvents(1);
    auto before = mirror->stats();
    writeFile(paths.companyDir("acme") / "notes.md", "- a\n");
    writeFile(paths.companyDir("acme") / "MEMORY.md.bak", "- a\n");
    writeFile(paths.companyDir("acme") / "OLD-MEMORY.md", "- a\n"); // passes the name test, has no row
    reconcileAfterEvents(1); // events come in order: the two before were seen and passed over
    EXPECT_EQ(mirror->stats().reconcilesStarted, before.reconcilesStarted + 1);
    EXPECT_EQ(mirror->stats().reconcilesTakenIn, before.reconcilesTakenIn);

    // An employee hired later gets a new folder; edits there are seen too.
    employee("ann", "acme");
    mirror->scheduleRender("acme");
    mirror->scheduleRender("acme");
    mirror->scheduleRender("acme");
    renderScheduled();
    ASSERT_TRUE(fs::exists(annFile()));
    EXPECT_EQ(mirror->stats().rendersRun, before.rendersRun + 1);
    reconcileAfterEvents(1); // the new file, found with its folder
    writeFile(annFile(), readFile(annFile()) + "- Hired later\n");
    reconcileAfterEvents(1);
    EXPECT_EQ(db->read([](Connection& c) { return Q::memories(c, "acme", MemoryScope::employee, "ann"); }).size(), 1u);
}

// `some_command > COMPANY.md`: the file is truncated, then written a while later through
// the same descriptor. The empty file in between is no decision to forget everything, and
// the file the writer holds is not replaced under it: its text arrives and is taken in.
TEST_F(MemoryMirrorWatchTest, SlowWriterLosesNeitherTheMemoryNorItsText) {
    company("acme");
    std::vector<MemoryEntry> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(memory("0190-slow-00000000000" + std::to_string(i), "acme", MemoryScope::company,
                               std::nullopt, "Standing fact " + std::to_string(i)));
    start();
    mirror->render("acme");
    reconcileAfterEvents(1);
    auto liveCount = [&] {
        return db->read([](Connection& c) { return Q::memories(c, "acme", MemoryScope::company, std::nullopt); })
            .size();
    };
    fs::path file = paths.companyMemoryFile("acme");
    // Pauses of one settle time and more, up to just short of how long an empty file must
    // stay so.
    const int steps = static_cast<int>(options.emptySettle / options.reconcileDelay);
    size_t expected = seven.size();
    for (int pause : {1, 2, steps}) {
        SCOPED_TRACE(pause);
        std::string newText = readFile(file) + "- Written after " + std::to_string(pause) + "\n";
        int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        struct stat held {};
        ASSERT_EQ(::fstat(fd, &held), 0);
        ASSERT_TRUE(rt.waitForTimers(1)); // the truncation was seen
        for (int i = 0; i < pause; ++i) {
            rt.advance(options.reconcileDelay);
            // A render meanwhile (a memory changed) meets the file and leaves it alone.
            if (i == 0) mirror->render("acme");
            EXPECT_EQ(liveCount(), expected);
            EXPECT_EQ(inode(file), held.st_ino); // still the file the writer holds
        }
        ASSERT_EQ(::write(fd, newText.data(), newText.size()), static_cast<ssize_t>(newText.size()));
        ::close(fd);
        settle();
        ++expected;
        EXPECT_EQ(liveCount(), expected);
        std::string after = readFile(file);
        EXPECT_NE(after.find("] Written after " + std::to_string(pause) + "\n"), std::string::npos) << after;
        for (const auto& e : seven) EXPECT_NE(after.find("] " + e.body + "\n"), std::string::npos) << e.body;
        reconcileAfterEvents(1); // the event of the rewrite
    }
}


// ---- Writers at work while the mirror runs (real files, inotify)

// The bodies of a file's bullets, each with how often it is there.
std::multiset<std::string> bulletBodies(const std::string& text) {
    std::multiset<std::string> out;
    for (const auto& b : MemoryMirror::parse(text)) out.insert(b.body);
    return out;
}

class MemoryMirrorWriterTest : public MemoryMirrorWatchTest {
protected:
    // The events of the last change a writer made; a pass waits for them.
    size_t eventsBefore = 0;

    std::optional<MemoryFile> fileRow(const fs::path& p) {
        return db->read([&](Connection& c) { return Q::memoryFile(c, mirror->rowKey(p)); });
    }
    std::multiset<std::string> liveBodies(const std::string& owner) {
        std::multiset<std::string> out;
        for (const auto& e : db->read([&](Connection& c) { return Q::memories(c, "acme", MemoryScope::employee, owner); }))
            out.insert(e.body);
        return out;
    }
    // Everything queued on the mirror's lane before now has run (a render of no
    // workspace is a job on the lane like any other).
    void barrier() { mirror->render("no-such-workspace"); }
    // One pass of the mirror: the events of the writer's last change reach it, then the
    // settle time passes, firing what is due (reads, and renders after them).
    void pass() {
        mirror->waitForEvents(eventsBefore, std::chrono::seconds(10));
        barrier();
        clock.advance(options.reconcileDelay);
        rt.advance(options.reconcileDelay);
    }
    // Until what the writer left is read and the file is in normal form, with nothing
    // scheduled: the mirror is at rest.
    void atRest(const fs::path& file) {
        for (int round = 0; round < 2000; ++round) {
            size_t seen = mirror->stats().eventsSeen;
            barrier();
            if (rt.clock()->pending() > 0) {
                clock.advance(options.reconcileDelay);
                rt.advance(options.reconcileDelay);
                continue;
            }
            auto row = fileRow(file);
            if (row && row->lastRenderedHash == MemoryMirror::hash(readFile(file))) return;
            // An event on its way.
            if (!mirror->waitForEvents(seen, std::chrono::seconds(20))) break;
        }
        FAIL() << "the mirror did not come to rest";
    }
};

// The writers of the table below, one test each.
const char* const writerNames[] = {"SlowRewrite", "ReadModifyWrite", "ReadModifyWriteReadingAtOnce",
                                   "ReadModifyWriteSavedByRename", "Append", "RewriteOfAHugeFile"};

class MemoryMirrorWriterTable : public MemoryMirrorWriterTest, public ::testing::WithParamInterface<int> {};

// Writers of every kind, at every pace against the mirror's passes, on the real mirror
// and a real file: when they are done, every line is in the store and the file once, no
// notice says something happened that did not, and lines past the bound are on disk in
// one file beside it, no larger than a file the mirror reads.
TEST_P(MemoryMirrorWriterTable, LosesNothingAndDoublesNothingAtEveryPace) {
    company("acme");
    // One employee (and file) per case.
    const std::vector<std::string> gaps = {"0", "1", "2", "render"};
    for (size_t i = 0; i < gaps.size(); ++i) employee("w" + std::to_string(i), "acme");
    start();
    mirror->render("acme");
    atRest(paths.companyMemoryFile("acme"));

    constexpr int hugeLines = 120'000;
    int caseNumber = 0;
    {
        const int writer = GetParam();
        for (const auto& gap : gaps) {
            const std::string owner = "w" + std::to_string(caseNumber);
            const fs::path file = paths.personMemoryFile("acme", owner);
            std::multiset<std::string> expected;
            for (int i = 1; i <= 7; ++i) {
                char id[40];
                std::snprintf(id, sizeof id, "0190-wr%02d-%012d", caseNumber, i);
                memory(id, "acme", MemoryScope::employee, owner, "Standing fact " + std::to_string(i));
                expected.insert("Standing fact " + std::to_string(i));
            }
            ++caseNumber;
            mirror->render("acme");
            atRest(file);

            // The writer's steps; a pass (or a render and a pass) after each that pauses.
            struct Step {
                std::function<void()> run;
                bool pause = true;
                bool changes = true; // the file: a pass waits for its events
            };
            std::vector<Step> steps;
            int fd = -1;
            // Whether the descriptor held writes where it stands, and for how long the mirror's
            // passes saw it held.
            bool inPlace = false;
            std::chrono::milliseconds heldFor{0};
            std::string held; // what a read-modify-write writer read
            auto openWith = [&](int flags) {
                return [&, flags] {
                    fd = ::open(file.c_str(), flags | O_CLOEXEC);
                    inPlace = !(flags & O_APPEND);
                };
            };
            auto put = [&](std::string text) {
                return [&, text] { ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size())); };
            };
            auto closeIt = [&] {
                ::close(fd);
                fd = -1;
            };
            auto readIt = [&] { held = readFile(file); };
            auto writeBack = [&](std::string line) {
                return [&, line] {
                    int out = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                    std::string text = held + line;
                    ASSERT_EQ(::write(out, text.data(), text.size()), ssize_t(text.size()));
                    ::close(out);
                };
            };
            auto saveByRename = [&](std::string line) {
                return [&, line] {
                    writeFile(file.parent_path() / "MEMORY.md.tmp", held + line);
                    fs::rename(file.parent_path() / "MEMORY.md.tmp", file);
                };
            };
            std::string name;
            bool huge = false;
            switch (writer) {
            case 0: { // truncate, then the old text and ten new bullets a line at a time
                name = "slow rewrite";
                std::string old = readFile(file);
                steps.push_back({openWith(O_WRONLY | O_TRUNC)});
                for (size_t at = 0; at < old.size();) {
                    size_t end = old.find('\n', at) + 1;
                    steps.push_back({put(old.substr(at, end - at))});
                    at = end;
                }
                for (int i = 1; i <= 10; ++i) {
                    steps.push_back({put("- Slow new " + std::to_string(i) + "\n")});
                    expected.insert("Slow new " + std::to_string(i));
                }
                steps.push_back({closeIt, true, false});
                break;
            }
            case 1: // an edit tool: read, add a line, write it back in place
            case 2: // the same, reading again as soon as it wrote, before the mirror looked
            case 3: // the same, saving by rename
                name = writer == 1 ? "read-modify-write" : writer == 2 ? "read-modify-write, reading at once"
                                                                       : "read-modify-write, saved by rename";
                for (int i = 1; i <= 6; ++i) {
                    std::string line = "- Edit " + std::to_string(i) + "\n";
                    steps.push_back({readIt, true, false});
                    steps.push_back({writer == 3 ? std::function<void()>(saveByRename(line)) : writeBack(line), writer != 2});
                    expected.insert("Edit " + std::to_string(i));
                }
                break;
            case 4: // lines appended through one descriptor held open
                name = "append";
                steps.push_back({openWith(O_WRONLY | O_APPEND), true, false});
                for (int i = 1; i <= 8; ++i) {
                    steps.push_back({put("- Appended " + std::to_string(i) + "\n")});
                    expected.insert("Appended " + std::to_string(i));
                }
                steps.push_back({closeIt, true, false});
                break;
            case 5: { // the file with 120,000 more lines, written again and again
                name = "rewrite of a huge file";
                huge = true;
                std::string text = readFile(file);
                for (int i = 1; i <= hugeLines; ++i) text += "- Huge " + std::to_string(i) + "\n";
                for (int round = 0; round < 2; ++round) {
                    steps.push_back({openWith(O_WRONLY | O_TRUNC)});
                    steps.push_back({put(text)});
                    steps.push_back({closeIt, true, false});
                }
                break;
            }
            }
            SCOPED_TRACE(name + ", gap " + gap);
            size_t reportsBefore = rt->errors().recent().size();
            for (const auto& step : steps) {
                if (step.changes) eventsBefore = mirror->stats().eventsSeen;
                step.run();
                if (!step.pause || gap == "0") continue;
                const int passes = gap == "render" ? 1 : std::stoi(gap);
                for (int n = 0; n < passes; ++n) {
                    if (gap == "render") mirror->render("acme");
                    pass();
                    if (fd >= 0 && inPlace) heldFor += options.reconcileDelay;
                }
            }
            atRest(file);

            auto live = liveBodies(owner);
            auto shown = bulletBodies(readFile(file));
            auto told = memoryReports(*rt, reportsBefore);
            EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const auto& r) { return r.where == "memory.kept"; }),
                      0);
            // One that held the file writing where it stands for longer than the held settle
            // time was waited for, and the CEO was told so once; one that let go well before
            // that, not at all.
            const auto heldTold = std::count_if(told.begin(), told.end(), [](const auto& r) { return r.where == "memory.held"; });
            if (heldFor >= options.heldSettle + 2 * options.reconcileDelay)
                EXPECT_EQ(heldTold, 1);
            else if (heldFor < options.heldSettle)
                EXPECT_EQ(heldTold, 0);
            std::erase_if(told, [](const auto& r) { return r.where == "memory.held"; });
            auto leftOut = leftOutFiles(file);
            ASSERT_LE(leftOut.size(), 1u);
            if (!huge) {
                EXPECT_EQ(live, expected);
                EXPECT_EQ(shown, expected);
                EXPECT_TRUE(told.empty()) << told.front().message;
                EXPECT_TRUE(leftOut.empty());
                continue;
            }
            // At its bound the file takes in nothing more, says so once, and keeps every
            // other line beside it, once.
            EXPECT_EQ(live.size(), MemoryMirror::entriesPerFile);
            EXPECT_EQ(shown, live);
            for (const auto& body : expected) EXPECT_EQ(live.count(body), 1u) << body;
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].where, "memory.lines");
            ASSERT_EQ(leftOut.size(), 1u);
            const fs::path kept = file.parent_path() / *leftOut.begin();
            EXPECT_LE(static_cast<int64_t>(fs::file_size(kept)), MemoryMirror::fileByteLimit);
            auto beside = bulletBodies(readFile(kept));
            size_t huges = 0;
            for (int i = 1; i <= hugeLines; ++i) {
                const std::string body = "Huge " + std::to_string(i);
                size_t n = live.count(body) + beside.count(body);
                huges += live.count(body);
                if (n != 1) {
                    ADD_FAILURE() << body << " is there " << n << " times";
                    break;
                }
            }
            EXPECT_EQ(huges, MemoryMirror::entriesPerFile - expected.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, MemoryMirrorWriterTable, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) { return writerNames[info.param]; });

class MemoryMirrorSteadyWriterTest : public MemoryMirrorWriterTest {
protected:
    // The writer's change has reached the mirror, then `span` passes.
    void afterEvents(std::chrono::milliseconds span) {
        mirror->waitForEvents(eventsBefore, std::chrono::seconds(10));
        barrier();
        passes(span);
    }
    void passes(std::chrono::milliseconds span) {
        clock.advance(span);
        rt.advance(span);
        barrier();
    }
};

// An editor that saves every half second or faster (reading what is on disk first) never
// lets the file look the same for the settle time: the mirror still reads it between two
// saves, and writes what it has for it, within a second or two of simulated time, not only
// once the editor stops; and nothing is lost or doubled when it does.
TEST_F(MemoryMirrorSteadyWriterTest, AWriterThatKeepsSavingIsCaughtUpWithWhileItSaves) {
    company("acme");
    employee("ann", "acme");
    start();
    mirror->render("acme");
    const fs::path file = annFile();
    atRest(file);
    std::multiset<std::string> expected;
    for (int gapMs : {300, 500}) {
        SCOPED_TRACE(gapMs);
        const std::chrono::milliseconds gap(gapMs);
        const std::string pace = std::to_string(gapMs) + " ms";
        // The most a save waits for the store, and an entry for the file, in saves.
        const int bound = static_cast<int>((options.longestSettle + 2 * options.reconcileDelay + options.renderDelay) / gap) + 1;
        int takenAt = 0;
        int shownAt = 0;
        const std::string remembered = "Remembered while saving every " + pace;
        for (int save = 1; save <= 3 * bound && !shownAt; ++save) {
            eventsBefore = mirror->stats().eventsSeen;
            std::string line = "Save " + std::to_string(save) + " every " + pace;
            writeFile(file, readFile(file) + "- " + line + "\n");
            expected.insert(line);
            afterEvents(gap);
            if (!takenAt && liveBodies("ann").count("Save 1 every " + pace)) {
                takenAt = save;
                // Remembered now: newer than what the file showed so far.
                const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - at(0)).count() + 1;
                memory("0190-stdy-" + std::to_string(gapMs), "acme", MemoryScope::employee, "ann", remembered, 2,
                       false, now);
                expected.insert(remembered);
                mirror->scheduleRender("acme");
            }
            if (takenAt && readFile(file).find("] " + remembered + "\n") != std::string::npos) shownAt = save;
        }
        EXPECT_GT(takenAt, 0) << "the first save never reached the store while the writer saved";
        EXPECT_LE(takenAt, bound);
        EXPECT_GT(shownAt, 0) << "the remembered entry never reached the file while the writer saved";
        EXPECT_LE(shownAt - takenAt, bound);
        atRest(file);
        EXPECT_EQ(liveBodies("ann"), expected);
        EXPECT_EQ(bulletBodies(readFile(file)), expected);
    }
    EXPECT_TRUE(memoryReports(*rt, 0).empty());
}

// The command name the kernel keeps for this process.
std::string ownCommandName() {
    std::string name = readFile("/proc/self/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// A process that keeps a memory file open for writing (`tee -a`, a logger, a shell's
// `exec 3>>`) would hold every new entry and edit out of the file for as long as it held
// it. Once it has left the file as it is for the held settle time: one that only appends
// gets the mirror's text in the file it holds, and what it appends after that lands there
// and is taken in; one that writes where it stands is waited for, the CEO is told once,
// and the file is written as soon as it lets go.
TEST_F(MemoryMirrorSteadyWriterTest, AProcessKeepingTheFileOpenHoldsNothingBackForLong) {
    company("acme");
    employee("ann", "acme");
    start();
    mirror->render("acme");
    const fs::path file = annFile();
    atRest(file);
    struct Case {
        const char* name;
        int flags;
        bool appends;
    } cases[] = {
        {"appends only", O_WRONLY | O_APPEND, true},
        {"writes where it stands", O_WRONLY, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        int fd = ::open(file.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const ino_t held = inode(file);
        const std::string heldText = readFile(file);
        size_t reportsBefore = rt->errors().recent().size();
        auto before = mirror->stats();
        const std::string remembered = "Remembered while held " + std::to_string(round);
        memory("0190-held-00000000000" + std::to_string(round), "acme", MemoryScope::employee, "ann", remembered,
               2, false, 200 + round);
        mirror->render("acme");
        EXPECT_EQ(readFile(file), heldText); // not at once: the holder may be about to write
        passes(options.heldSettle + 2 * options.reconcileDelay);
        EXPECT_EQ(inode(file), held); // never replaced under the holder
        auto told = memoryReports(*rt, reportsBefore);
        if (c.appends) {
            EXPECT_NE(readFile(file).find("] " + remembered + "\n"), std::string::npos) << readFile(file);
            EXPECT_EQ(mirror->stats().writtenInPlace, before.writtenInPlace + 1);
            EXPECT_TRUE(told.empty());
            // What it appends lands in the file, after the mirror's text, and is taken in.
            eventsBefore = mirror->stats().eventsSeen;
            const std::string line = "- Appended while held\n";
            ASSERT_EQ(::write(fd, line.data(), line.size()), ssize_t(line.size()));
            afterEvents(options.heldSettle + 2 * options.reconcileDelay);
            EXPECT_EQ(liveBodies("ann").count("Appended while held"), 1u);
            EXPECT_EQ(bulletBodies(readFile(file)), liveBodies("ann"));
            EXPECT_EQ(inode(file), held);
        } else {
            EXPECT_EQ(readFile(file), heldText);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].where, "memory.held");
            EXPECT_NE(told[0].message.find("acme/people/ann/MEMORY.md is held open for writing by " +
                                           ownCommandName() + " (process " + std::to_string(::getpid()) + ")"),
                      std::string::npos)
                << told[0].message;
            // Said once, however long it waits.
            passes(options.heldSettle * 2);
            EXPECT_EQ(memoryReports(*rt, reportsBefore).size(), 1u);
        }
        eventsBefore = mirror->stats().eventsSeen;
        ::close(fd);
        atRest(file);
        EXPECT_NE(readFile(file).find("] " + remembered + "\n"), std::string::npos);
        EXPECT_EQ(bulletBodies(readFile(file)), liveBodies("ann"));
    }
}

// An editor's autosave or an agent's loop that saves its old copy of the file again and
// again, fast or slow: an entry remembered meanwhile was never seen by it and is not taken
// for removed. It stays, the file shows it again after the saves, and the CEO is told once
// which file keeps being saved over.
TEST_F(MemoryMirrorSteadyWriterTest, AStaleReSaveKeepsWhatWasRememberedMeanwhile) {
    company("acme");
    const int gaps[] = {100, 1000, 3000};
    for (size_t i = 0; i < std::size(gaps); ++i) employee("s" + std::to_string(i), "acme");
    start();
    mirror->render("acme");
    atRest(paths.companyMemoryFile("acme"));
    int round = 0;
    for (int gapMs : gaps) {
        SCOPED_TRACE(std::to_string(gapMs) + " ms");
        const std::string owner = "s" + std::to_string(round++);
        const fs::path file = paths.personMemoryFile("acme", owner);
        memory("0190-stal-00000000010" + std::to_string(round), "acme", MemoryScope::employee, owner,
               "Standing fact " + std::to_string(round));
        mirror->render("acme");
        atRest(file);
        const std::string copy = readFile(file); // what the writer saves, again and again
        const std::chrono::milliseconds gap(gapMs);
        const std::string remembered = "Remembered while saved over " + std::to_string(round);
        size_t reportsBefore = rt->errors().recent().size();
        bool rememberedYet = false;
        for (std::chrono::milliseconds spent{0}; spent < std::chrono::seconds(20); spent += gap) {
            eventsBefore = mirror->stats().eventsSeen;
            writeFile(file, copy);
            afterEvents(gap);
            if (!rememberedYet && spent >= std::chrono::seconds(5)) {
                rememberedYet = true;
                // Dated as the office dates it: before the render that writes it.
                const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - at(0)).count();
                memory("0190-stal-00000000020" + std::to_string(round), "acme", MemoryScope::employee, owner,
                       remembered, 2, false, now);
                mirror->scheduleRender("acme");
            }
        }
        atRest(file);
        std::multiset<std::string> expected{"Standing fact " + std::to_string(round), remembered};
        EXPECT_EQ(liveBodies(owner), expected);
        EXPECT_EQ(bulletBodies(readFile(file)), expected);
        auto told = memoryReports(*rt, reportsBefore);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].where, "memory.savedOver");
        EXPECT_NE(told[0].message.find("acme/people/" + owner + "/MEMORY.md keeps being saved over"), std::string::npos)
            << told[0].message;
    }
}

// A process that holds the file open and writes into it every second or few (a logger
// appending a line, a loop rewriting its status line in place) never leaves the file alone
// for long: once it has held the file for the held settle time, whatever its pace, a file
// only appended to gets what was remembered, and for the other the CEO is told once (as
// information) that the file waits for it.
TEST_F(MemoryMirrorSteadyWriterTest, AWriterThatKeepsWritingHoldsTheFileOnlyAFewSeconds) {
    company("acme");
    struct Case {
        const char* name;
        int flags;
        bool appends;
        int gapMs;
    } cases[] = {
        {"appends a line every second", O_WRONLY | O_APPEND, true, 1000},
        {"appends a line every three seconds", O_WRONLY | O_APPEND, true, 3000},
        {"rewrites its status line every half second", O_RDWR, false, 500},
        {"rewrites its status line every three seconds", O_RDWR, false, 3000},
    };
    for (size_t i = 0; i < std::size(cases); ++i) employee("h" + std::to_string(i), "acme");
    start();
    mirror->render("acme");
    atRest(paths.companyMemoryFile("acme"));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string owner = "h" + std::to_string(round++);
        const fs::path file = paths.personMemoryFile("acme", owner);
        atRest(file);
        const std::chrono::milliseconds gap(c.gapMs);
        int fd = ::open(file.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const ino_t held = inode(file);
        const off_t statusAt = static_cast<off_t>(fs::file_size(file));
        size_t reportsBefore = rt->errors().recent().size();
        std::multiset<std::string> expected;
        const std::string remembered = "Remembered while written " + std::to_string(round);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - at(0)).count() + 1;
        memory("0190-hold-00000000000" + std::to_string(round), "acme", MemoryScope::employee, owner, remembered, 2,
               false, now);
        expected.insert(remembered);
        mirror->scheduleRender("acme");
        // The most it may wait: the held settle time and a pass or two around it.
        const auto bound = options.heldSettle + gap + 2 * options.reconcileDelay + options.renderDelay;
        std::optional<std::chrono::milliseconds> shownAt, toldAt;
        std::string status;
        int step = 0;
        for (std::chrono::milliseconds spent{0}; spent < 2 * bound; spent += gap) {
            eventsBefore = mirror->stats().eventsSeen;
            ++step;
            if (c.appends) {
                const std::string line = "- Line " + std::to_string(step) + "\n";
                ASSERT_EQ(::write(fd, line.data(), line.size()), ssize_t(line.size()));
                expected.insert("Line " + std::to_string(step));
            } else {
                // The same length each time, over the same bytes.
                status = "Status: step " + std::to_string(step % 10);
                const std::string line = "- " + status + "\n";
                ASSERT_EQ(::pwrite(fd, line.data(), line.size(), statusAt), ssize_t(line.size()));
            }
            afterEvents(gap);
            if (!shownAt && readFile(file).find("] " + remembered + "\n") != std::string::npos)
                shownAt = spent + gap;
            if (!toldAt && !memoryReports(*rt, reportsBefore).empty()) toldAt = spent + gap;
        }
        EXPECT_EQ(inode(file), held); // never replaced under the holder
        auto told = memoryReports(*rt, reportsBefore);
        if (c.appends) {
            ASSERT_TRUE(shownAt) << "the remembered entry never reached the file while the writer held it";
            EXPECT_LE(*shownAt, bound);
            EXPECT_TRUE(told.empty()) << told.front().message;
        } else {
            ASSERT_TRUE(toldAt) << "the CEO was never told while the writer held the file";
            EXPECT_LE(*toldAt, bound);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].where, "memory.held");
            EXPECT_NE(told[0].message.find("acme/people/" + owner + "/MEMORY.md is held open for writing"),
                      std::string::npos)
                << told[0].message;
            expected.insert(status);
        }
        eventsBefore = mirror->stats().eventsSeen;
        ::close(fd);
        atRest(file);
        EXPECT_EQ(liveBodies(owner), expected);
        EXPECT_EQ(bulletBodies(readFile(file)), expected);
    }
}

// One writer thread saving by read, add, write back while the mirror runs on real time:
// whatever the interleaving, nothing is lost or doubled and no notice is false.
class MemoryMirrorRealTimeTest : public ::testing::Test, public OfficeDb {
protected:
    Paths paths{dir / "support", dir / "root"};
    test::TestRuntime rt{test::TestRuntime::Options{.realTime = true}};
    std::unique_ptr<MemoryMirror> mirror;
    MemoryMirror::Options options;

    void TearDown() override {
        if (mirror) mirror->stop();
    }
    std::optional<MemoryFile> fileRow(const fs::path& p) {
        return db->read([&](Connection& c) { return Q::memoryFile(c, mirror->rowKey(p)); });
    }
    std::multiset<std::string> liveBodies(const std::string& owner) {
        std::multiset<std::string> out;
        for (const auto& e : db->read([&](Connection& c) { return Q::memories(c, "acme", MemoryScope::employee, owner); }))
            out.insert(e.body);
        return out;
    }
};

TEST_F(MemoryMirrorRealTimeTest, AConcurrentEditingWriterLosesNothing) {
    company("acme");
    employee("ann", "acme");
    std::multiset<std::string> expected;
    for (int i = 1; i <= 7; ++i) {
        memory("0190-conc-00000000000" + std::to_string(i), "acme", MemoryScope::employee, "ann",
               "Standing fact " + std::to_string(i));
        expected.insert("Standing fact " + std::to_string(i));
    }
    options.renderDelay = std::chrono::milliseconds(2);
    options.reconcileDelay = std::chrono::milliseconds(15);
    options.emptySettle = std::chrono::milliseconds(100);
    mirror = std::make_unique<MemoryMirror>(*rt, db, paths, options);
    mirror->startWatching();
    ASSERT_TRUE(mirror->isWatching());
    mirror->render("acme");
    const fs::path file = paths.personMemoryFile("acme", "ann");
    size_t reportsBefore = rt->errors().recent().size();

    constexpr int edits = 40;
    std::thread writer([&] {
        std::minstd_rand pace(7);
        for (int i = 1; i <= edits; ++i) {
            std::string text = readFile(file) + "- Concurrent " + std::to_string(i) + "\n";
            // The pace of a tool at work: now and then slower than the mirror settles.
            std::this_thread::sleep_for(std::chrono::milliseconds(pace() % 25));
            int out = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(out, 0);
            ASSERT_EQ(::write(out, text.data(), text.size()), ssize_t(text.size()));
            ::close(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(pace() % 25));
        }
    });
    writer.join();
    for (int i = 1; i <= edits; ++i) expected.insert("Concurrent " + std::to_string(i));
    // At rest: nothing scheduled or running, and the file in normal form.
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 3000) << "the mirror did not come to rest";
        size_t seen = mirror->stats().eventsSeen;
        ASSERT_TRUE(mirror->waitIdle(std::chrono::seconds(30)));
        auto row = fileRow(file);
        if (row && row->lastRenderedHash == MemoryMirror::hash(readFile(file))) break;
        // An event on its way.
        ASSERT_TRUE(mirror->waitForEvents(seen, std::chrono::seconds(30))) << "the mirror did not come to rest";
    }
    EXPECT_EQ(liveBodies("ann"), expected);
    EXPECT_EQ(bulletBodies(readFile(file)), expected);
    auto told = memoryReports(*rt, reportsBefore);
    EXPECT_TRUE(told.empty()) << told.front().message;
    EXPECT_TRUE(leftOutFiles(file).empty());
}

} // namespace
} // namespace didid
