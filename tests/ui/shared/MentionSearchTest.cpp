// Mention search and ranking, and the notes an outgoing message carries for its mentions.

#include "ui/composer/MentionMenuModel.h"
#include "ui/shared/MentionSearch.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Sets only the three fields that search and notes are checked on; the rest keep their defaults.
Employee mentionPerson(std::string id, std::string name, std::string title) {
    Employee e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.title = std::move(title);
    return e;
}

// Reduces a result to its ids. The order is kept, so comparing these lists checks the ranking as
// well as the matches.
std::vector<std::string> mentionIds(const std::vector<Employee>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.id);
    return out;
}

// The input lists are deliberately not in the expected order, so a search that only filtered would
// fail.
TEST(MentionSearchTest, FilesRankByWhereTheQueryMatches) {
    struct Case {
        std::vector<std::string> paths;
        std::string query;
        size_t limit;
        std::vector<std::string> expected;
    };
    // With "ap", app.txt begins with it, map.txt has it inside the file name, apps/x.md only in a
    // folder, and a/p.md only as scattered letters. That is the order expected, and zzz drops out.
    // Length and then text come in only between paths of the same class.
    std::vector<Case> cases = {
        // File-name prefix, then file-name substring, then a folder match, then a scattered one.
        {{"a/p.md", "apps/x.md", "lib/map.txt", "app.txt", "zzz"}, "ap", 10,
         {"app.txt", "lib/map.txt", "apps/x.md", "a/p.md"}},
        // Same score and name length: the shorter path first.
        {{"docs/README.md", "README.md"}, "read", 10, {"README.md", "docs/README.md"}},
        // Case does not matter.
        {{"docs/README.md", "README.md"}, "Read", 10, {"README.md", "docs/README.md"}},
        // Shorter file names win within a score; then the path's text decides.
        {{"src/bb/main.cpp", "src/aa/main.cpp", "main.c"}, "main", 10, {"main.c", "src/aa/main.cpp", "src/bb/main.cpp"}},
        // The empty query: shortest first, equal lengths in input order, cut at the limit.
        {{"ccc", "a", "bb", "dd", "eeee"}, "", 3, {"a", "bb", "dd"}},
        // Paths come back exactly as passed in.
        {{"Docs/Plan.MD"}, "plan", 1, {"Docs/Plan.MD"}},
        {{"one.txt"}, "zz", 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MentionSearch::files(c.paths, c.query, c.limit), c.expected) << c.query;
}

// "lee" finds Nora Lee by her second name and Leena by the start of her first; "eng" finds two
// people by title. Results keep the team's order and are not ranked. "iris c" runs across the
// space in a name, and an empty query gives the first people up to the limit.
TEST(MentionSearchTest, PeopleByAnyNameWordOrTitleInTheirOrder) {
    std::vector<Employee> team = {mentionPerson("1", "Nora Lee", "Chief of Staff"),
                                  mentionPerson("2", "Iris Chen", "Senior Engineer"),
                                  mentionPerson("3", "Leena Park", "Designer"),
                                  mentionPerson("4", "Élodie Roux", "Engineering Manager")};
    struct Case {
        std::string query;
        size_t limit;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{{"lee", 5, {"1", "3"}},
                                           {"eng", 5, {"2", "4"}},
                                           {"ÉLO", 5, {"4"}},
                                           {"iris c", 5, {"2"}},
                                           {"", 2, {"1", "2"}},
                                           {"zz", 5, {}}})
        EXPECT_EQ(mentionIds(MentionSearch::people(team, c.query, c.limit)), c.expected) << c.query;
}

// The needle's characters must occur in order, with gaps allowed: "ap" fits "a/p.md", but "pa"
// does not, as no a follows the p. An empty needle fits anything. "é" is the bytes C3 A9, so a
// lone A9 must not match its second half.
TEST(MentionSearchTest, SubsequenceTakesWholeCharactersInOrder) {
    struct Case {
        std::string needle, haystack;
        bool expected;
    };
    for (const auto& c : std::vector<Case>{{"", "", true},
                                           {"ap", "a/p.md", true},
                                           {"pa", "a/p.md", false},
                                           {"é", "café", true},
                                           // The bytes of "é" after another lead byte are no match.
                                           {"\xA9", "café", false},
                                           {"abc", "ab", false}})
        EXPECT_EQ(MentionSearch::isSubsequence(c.needle, c.haystack), c.expected) << c.needle << " in " << c.haystack;
}

// File mentions are replaced in the text by the full path in backticks. People stay as written and
// are named in a note with title and id. Notes follow after a blank line, the one about paths
// before the one about people, and a text without mentions comes back unchanged.
TEST(MentionNoteTest, ComposeRewritesFilesAndNamesPeople) {
    std::vector<Employee> team = {mentionPerson("e1", "Nora Lee", "Chief of Staff"),
                                  mentionPerson("e2", "Iris Chen", "Senior Engineer")};
    // Taken from the code under test, so the expected texts follow the note's wording if it
    // changes.
    const std::string paths(MentionNote::pathsNote);
    struct Case {
        std::string text;
        // From the mentioned name to its full path. The map sorts "src/a" before "src/a.txt", so
        // replacing in the map's own order would turn "@src/a.txt" into a path for the wrong file
        // with ".txt" left over. Longer keys have to go first.
        std::map<std::string, std::string> files;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"nothing here", {}, "nothing here"},
        {"ask @Iris Chen", {}, "ask @Iris Chen\n\n(People mentioned: Iris Chen, Senior Engineer, id e2)"},
        // Only the longer key is replaced: the shorter one no longer occurs afterwards.
        {"see @src/a.txt", {{"src/a", "/p/src/a"}, {"src/a.txt", "/p/src/a.txt"}},
         "see `/p/src/a.txt`\n\n" + paths},
        {"@Nora Lee and @Iris Chen read @x and @x", {{"x", "/p/x"}},
         "@Nora Lee and @Iris Chen read `/p/x` and `/p/x`\n\n" + paths +
             "\n(People mentioned: Nora Lee, Chief of Staff, id e1; Iris Chen, Senior Engineer, id e2)"},
        // Case-sensitive: a lower-cased name names no one.
        {"@iris chen", {}, "@iris chen"},
    };
    for (const auto& c : cases) EXPECT_EQ(MentionNote::compose(c.text, team, c.files), c.expected) << c.text;
}

// Display undoes what only the recipient of the message needs: the notes go, while the rewritten
// paths stay in the text.
TEST(MentionNoteTest, DisplayDropsTheNotesAndBoldsEveryNameOnce) {
    // Ann begins Ann Lee, and that is the pair a simple replacement of names would get wrong.
    std::vector<Employee> team = {mentionPerson("e1", "Ann", "Designer"), mentionPerson("e2", "Ann Lee", "Engineer"),
                                  mentionPerson("e3", "Bo", "Writer")};
    struct Case {
        std::string text, expected;
    };
    // The first text is made by compose itself, so the two functions are held to the same note
    // format. Something that merely looks like the start of a note, in the middle of a line, is
    // left alone, while blank lines at the end are trimmed.
    std::vector<Case> cases = {
        {MentionNote::compose("Pair with @Ann Lee on @f", team, {{"f", "/p/f"}}), "Pair with **@Ann Lee** on `/p/f`"},
        // A name that begins another's is bolded on its own and not again inside the longer one.
        {"@Ann and @Ann Lee, @Bo", "**@Ann** and **@Ann Lee**, **@Bo**"},
        {"plain\n\n", "plain"},
        {"keep (People mentioned inline", "keep (People mentioned inline"},
    };
    for (const auto& c : cases) EXPECT_EQ(MentionNote::display(c.text, team), c.expected) << c.text;
}

TEST(MentionMenuTest, RowsHeadersHeightAndEmptyText) {
    MentionMenuModel menu;
    auto person = [](std::string id) {
        return MentionCandidate{MentionCandidate::Person{mentionPerson(id, "Nora " + id, "Chief of Staff")}};
    };
    auto file = [](std::string rel) { return MentionCandidate{MentionCandidate::File{rel, "/p/" + rel}}; };
    // Three people and two files make two sections. The wanted selection 9 is past the end and is
    // brought back to the last row, 4.
    menu.show({person("e1"), person("e2"), person("e3"), file("a/b.txt"), file("c.txt")}, 9, true);
    // Five rows of 30 and two section headers of 24 make 198.
    EXPECT_EQ(menu.contentHeight(), 5 * 30 + 2 * 24);
    EXPECT_EQ(menu.selected(), 4);
    ASSERT_EQ(menu.items().size(), 5u);
    // The flag marks where a header belongs: on row 0 for the people and on row 3 for the files.
    EXPECT_TRUE(menu.items()[0].firstInSection);
    EXPECT_FALSE(menu.items()[1].firstInSection);
    EXPECT_TRUE(menu.items()[3].firstInSection);
    EXPECT_TRUE(menu.items()[4].highlighted);
    // Headers take no index of their own, so row 3 is the first file. Its path "a/b.txt" is split
    // into the name as title and the folder as detail.
    auto row = static_cast<KeyedListBase*>(menu.rows())->get(3);
    EXPECT_EQ(row["title"].toString(), "b.txt");
    EXPECT_EQ(row["detail"].toString(), "a");
    EXPECT_TRUE(row["avatar"].toMap().isEmpty());
    // A person's row carries the person's own avatar, not one the view would make up.
    auto nora = mentionPerson("e9", "Nora", "Chief of Staff");
    // Both values differ from what a new employee would be expected to have, so finding them in
    // the row shows that they came from this person.
    nora.avatar.emoji = "\U0001F98A";
    nora.avatar.hue = 0.3;
    menu.show({MentionCandidate{MentionCandidate::Person{nora}}}, 0, true);
    auto avatar = static_cast<KeyedListBase*>(menu.rows())->get(0)["avatar"].toMap();
    EXPECT_EQ(avatar["emoji"].toString(), QString::fromUtf8("\U0001F98A"));
    EXPECT_DOUBLE_EQ(avatar["hue"].toDouble(), 0.3);
    menu.show({person("e1"), person("e2"), person("e3"), file("a/b.txt"), file("c.txt")}, 9, true);

    std::vector<MentionCandidate> many(16, file("x"));
    // Sixteen files with different names, f0 to f15, so that no two rows share a path.
    for (size_t i = 0; i < many.size(); ++i) many[i] = file("f" + std::to_string(i));
    menu.show(many, 0, true);
    // Sixteen rows and one header would need 16 * 30 + 24 = 504, so the visible list stops at 310
    // and the rest has to be scrolled to.
    EXPECT_EQ(menu.listHeight(), 310);

    menu.show({}, 3, false);
    // With no rows there is no last row to fall back to, so the selection goes to 0. The height is
    // 0 as well, with no header left standing.
    EXPECT_EQ(menu.selected(), 0);
    EXPECT_EQ(menu.contentHeight(), 0);
    // The last argument is false in this call, and the text then adds the hint about giving the
    // project a folder.
    EXPECT_EQ(menu.emptyText(), "No one matches. Give the project a folder to mention its files.");
}

} // namespace
} // namespace didid::test
