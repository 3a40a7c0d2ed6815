/*
 * Checks memory entries, the short handles that refer to them, and the records kept for rendered
 * memory files. Entries are built with a fixed clock and then altered in place to make them
 * superseded, deleted or pinned. Handle lookup builds on two of the rules tested earlier, the
 * short form of an id and whether an entry is live, so a change to either also shows up there. The
 * row tests encode a valid record, spoil or drop single columns, and expect required or malformed
 * values to throw.
 */
#include "core/model/Memory.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

namespace {

// The id and the company vary because handle lookup depends on both; the remaining fields are the
// same for every entry.
MemoryEntry entry(std::string id, std::string company = "c1") {
    ManualClock clock(fromMillis(1'700'000'000'000));
    return MemoryEntry::make({.id = std::move(id),
                              .companyId = std::move(company),
                              .scope = MemoryScope::employee,
                              .ownerId = "e1",
                              .authorKind = ActorKind::employee,
                              .authorId = "e1",
                              .kind = MemoryKind::lesson,
                              .body = "Run the linter first.",
                              .tags = {"ci", "lint"},
                              .importance = 1},
                             clock);
}

} // namespace

// The short id is the last ten characters once hyphens are removed: the first id ends in
// "a1b2c3d4e5f6", which leaves "b2c3d4e5f6". Shorter ids are kept whole, and an empty id gives an
// empty result.
TEST(MemoryEntry, ShortId) {
    struct Case {
        std::string id, shortId;
    } cases[] = {
        {"0190f3c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6", "b2c3d4e5f6"},
        {"0190f3c27a1b7c3d8e4fa1b2c3d4e5f6", "b2c3d4e5f6"},
        {"abc-def", "abcdef"},
        {"0123-456789", "0123456789"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(entry(c.id).shortId(), c.shortId) << c.id;
}

TEST(MemoryEntry, FreshEntryIsLive) {
    auto e = entry("m1");
    EXPECT_FALSE(e.pinned);
    EXPECT_FALSE(e.sourceRunId || e.supersededBy || e.deletedAt);
    EXPECT_TRUE(e.isLive());
    EXPECT_EQ(e.createdAt, fromMillis(1'700'000'000'000));
    EXPECT_EQ(e.updatedAt, e.createdAt);

    // Either mark alone ends an entry's life. The deleted copy is pinned as well, to show that
    // pinning does not keep it live.
    auto superseded = e;
    superseded.supersededBy = "m2";
    auto deleted = e;
    deleted.deletedAt = fromMillis(1);
    deleted.pinned = true;
    EXPECT_FALSE(superseded.isLive());
    EXPECT_FALSE(deleted.isLive());
}

// The lists are compared as a whole, so the order of the enum cases is fixed as well as their
// texts.
TEST(MemoryEntry, EnumerationTexts) {
    std::vector<std::string> kinds, headings, scopes, labels;
    for (auto k : allCases<MemoryKind>()) {
        kinds.emplace_back(toString(k));
        headings.emplace_back(heading(k));
    }
    for (auto s : allCases<MemoryScope>()) {
        scopes.emplace_back(toString(s));
        labels.emplace_back(label(s));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"fact", "decision", "preference", "lesson", "procedure"}));
    EXPECT_EQ(headings, (std::vector<std::string>{"Facts", "Decisions", "Preferences", "Lessons", "Procedures"}));
    EXPECT_EQ(scopes, (std::vector<std::string>{"employee", "department", "company", "project"}));
    // The stored text and the label differ for two scopes: "employee" is shown as "Personal" and
    // "company" as "Workspace". The label is not accepted when parsing, as the last check shows.
    EXPECT_EQ(labels, (std::vector<std::string>{"Personal", "Department", "Workspace", "Project"}));
    EXPECT_EQ(symbol(MemoryKind::decision), "signpost.right");
    EXPECT_EQ(symbol(MemoryKind::procedure), "list.number");
    EXPECT_FALSE(fromString<MemoryKind>("Fact"));
    EXPECT_FALSE(fromString<MemoryScope>("workspace"));
}

TEST(MemoryEntry, RowRoundTripAndStrictDecoding) {
    auto e = entry("0190f3c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6");
    e.sourceRunId = "r1";
    Row row = encodeRow(e);
    EXPECT_EQ(row.size(), 16u);
    // The tags share one text column as a JSON array, which is why the bad cases below include
    // text that is not JSON and an array holding a number.
    EXPECT_EQ(std::get<std::string>(*row.find("tags")), R"(["ci","lint"])");
    EXPECT_EQ(std::get<std::string>(*row.find("authorKind")), "employee");
    EXPECT_TRUE(isNull(*row.find("deletedAt")));
    EXPECT_EQ(decodeRow<MemoryEntry>(row), e);

    // Leaves out the optional columns altogether; each must decode as absent, just as null does.
    Row optionalsGone;
    for (const auto& [name, value] : row.columns())
        if (name != "ownerId" && name != "authorId" && name != "sourceRunId" && name != "supersededBy" &&
            name != "deletedAt")
            optionalsGone.set(name, value);
    auto sparse = decodeRow<MemoryEntry>(optionalsGone);
    EXPECT_FALSE(sparse.ownerId || sparse.authorId || sparse.sourceRunId || sparse.supersededBy || sparse.deletedAt);

    struct Case {
        std::string column;
        DbValue value;
    } bad[] = {{"importance", DbValue{}}, {"kind", std::string("Fact")}, {"kind", std::string("note")},
               {"scope", std::string("team")}, {"authorKind", std::string("ceo")}, {"tags", std::string("ci")},
               {"tags", std::string("[1]")}, {"pinned", DbValue{}}};
    for (const auto& c : bad) {
        Row r = row;
        r.set(c.column, c.value);
        EXPECT_THROW(decodeRow<MemoryEntry>(r), DecodingError) << c.column;
    }
    // The table above set importance to null. Here the column is missing, and that must fail too
    // instead of falling back to a default.
    Row noImportance;
    for (const auto& [name, value] : row.columns())
        if (name != "importance") noImportance.set(name, value);
    EXPECT_THROW(decodeRow<MemoryEntry>(noImportance), DecodingError);
}

TEST(MemoryEntry, HandleResolvesOnlyWithinItsWorkspaceAndNeverGuesses) {
    // Two live entries of c1 share the short id "b2c3d4e5f6".
    std::vector<MemoryEntry> entries = {
        entry("0190f3c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6", "c1"),
        entry("0190f3c2-7a1b-7c3d-8e4f-99b2c3d4e5f6", "c1"),
        entry("0190f3c2-7a1b-7c3d-8e4f-000000000001", "c1"),
        entry("0190f3c2-7a1b-7c3d-8e4f-000000000002", "c2"),
        entry("0190f3c2-7a1b-7c3d-8e4f-000000000003", "c1"),
        entry("0190f3c2-7a1b-7c3d-8e4f-110000000003", "c1"),
    };
    entries[5].deletedAt = fromMillis(5); // retired twin of entries[4]

    using O = MemoryHandleResolution::Outcome;
    // A handle may be a full id or a short id, compared exactly. "%" is no wildcard, an empty
    // handle finds nothing, and capitals do not match lower-case hex. The company is checked for
    // full ids as well, so knowing an id does not reach into another workspace.
    struct Case {
        std::string company, handle;
        O outcome;
        int index; // the entry found, -1 for none
    } cases[] = {
        {"c1", "b2c3d4e5f6", O::ambiguous, -1},
        {"c1", "0190f3c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6", O::found, 0},
        {"c1", "0000000001", O::found, 2},
        {"c1", "0000000002", O::notFound, -1},                           // another workspace's entry
        {"c2", "0190f3c2-7a1b-7c3d-8e4f-000000000001", O::notFound, -1}, // full id from another workspace
        {"c2", "0000000002", O::found, 3},
        {"c1", "0000000003", O::found, 4}, // the retired twin does not count
        {"c1", "%", O::notFound, -1},
        {"c1", "", O::notFound, -1},
        {"c1", "B2C3D4E5F6", O::notFound, -1},
    };
    for (const auto& c : cases) {
        auto r = resolveMemoryHandle(entries, c.company, c.handle);
        EXPECT_EQ(r.outcome, c.outcome) << c.company << " " << c.handle;
        if (c.index >= 0) {
            // Has to stop on failure, since the next line reads the first match.
            ASSERT_EQ(r.matches.size(), 1u);
            // Matches are pointers to the caller's own entries, not copies, so they become invalid
            // once the vector is destroyed or reallocates.
            EXPECT_EQ(r.matches[0], &entries[size_t(c.index)]);
        }
    }
    // An ambiguous result still lists every candidate, here entries 0 and 1, whose ids differ just
    // before the last ten digits.
    EXPECT_EQ(resolveMemoryHandle(entries, "c1", "b2c3d4e5f6").matches.size(), 2u);
    // Superseding one of the twins takes it out of the search, so the same handle now names a
    // single live entry.
    entries[1].supersededBy = "x";
    EXPECT_EQ(resolveMemoryHandle(entries, "c1", "b2c3d4e5f6").outcome, O::found);
}

// A memory file records the hash of its last rendering along with its path and scope. The hash
// takes part in equality, so two records for one path differ when their hashes do.
TEST(MemoryFile, RowFormAndEquality) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto f = MemoryFile::make("/w/people/ada/MEMORY.md", "c1", MemoryScope::employee, "e1", "0123456789abcdef0123",
                              clock);
    EXPECT_EQ(f.updatedAt, clock.now());
    Row row = encodeRow(f);
    EXPECT_EQ(columnNames<MemoryFile>(), (std::vector<std::string>{"path", "companyId", "scope", "ownerId",
                                                                   "lastRenderedHash", "updatedAt"}));
    EXPECT_EQ(decodeRow<MemoryFile>(row), f);
    auto other = f;
    other.lastRenderedHash = "ffffffffffffffffffff";
    EXPECT_NE(f, other);
    // A workspace-wide file belongs to nobody in particular, so its owner is absent and stored as
    // null.
    auto workspace = MemoryFile::make("/w/MEMORY.md", "c1", MemoryScope::company, std::nullopt, "h", clock);
    EXPECT_TRUE(isNull(*encodeRow(workspace).find("ownerId")));
    // The hash is required: null must throw, not read as an empty hash.
    Row bad = row;
    bad.set("lastRenderedHash", DbValue{});
    EXPECT_THROW(decodeRow<MemoryFile>(bad), DecodingError);
}
