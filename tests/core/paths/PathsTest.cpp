/*
 * Checks where the application keeps its files and how its two roots, for support data and for
 * workspaces, are chosen. Fixed roots serve to test the layout and the refusal of names that would
 * leave their folder. The tests of standard and resolve work through the environment, which EnvVar
 * changes for one scope and puts back, and set HOME themselves so that the results do not depend
 * on who runs them; FakeDefaults stands in for stored settings. The last test uses a real
 * temporary folder.
 */
#include "core/paths/Paths.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace didid;
namespace fs = std::filesystem;

namespace {

struct FakeDefaults final : UserDefaults {
    std::map<std::string, std::string, std::less<>> values;
    std::optional<std::string> string(std::string_view key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

// Sets or clears an environment variable for one test and restores it afterwards.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied at once, because the pointer from getenv may stop being valid
        // when the variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        // A variable that was unset before is removed again, not left empty, since a reader can
        // tell the two apart.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // A bare pointer that the destructor uses again, so the name must outlive the object; the
    // string literals passed here do.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(Paths, LocationsUnderBothRoots) {
    Paths p("/s/Didid", "/Users/x/Didid");
    struct Case {
        fs::path got;
        const char* want;
    } cases[] = {
        {p.databaseURL(), "/s/Didid/didid.sqlite"},
        {p.logsDir(), "/s/Didid/logs"},
        {p.blobsDir(), "/s/Didid/blobs"},
        {p.patchesDir(), "/s/Didid/patches"},
        {p.companyDir("acme"), "/Users/x/Didid/acme"},
        {p.companyMemoryFile("acme"), "/Users/x/Didid/acme/COMPANY.md"},
        {p.docsDir("acme"), "/Users/x/Didid/acme/docs"},
        {p.worktreesDir("acme"), "/Users/x/Didid/acme/worktrees"},
        {p.personDir("acme", "chief-of-staff"), "/Users/x/Didid/acme/people/chief-of-staff"},
        {p.personWorkspace("acme", "chief-of-staff"), "/Users/x/Didid/acme/people/chief-of-staff/workspace"},
        {p.personMemoryFile("acme", "chief-of-staff"), "/Users/x/Didid/acme/people/chief-of-staff/MEMORY.md"},
        {p.projectDir("acme", "web"), "/Users/x/Didid/acme/projects/web"},
        {p.projectDocsDir("acme", "web"), "/Users/x/Didid/acme/projects/web/docs"},
        {p.projectMemoryFile("acme", "web"), "/Users/x/Didid/acme/projects/web/PROJECT.md"},
        {p.departmentMemoryFile("acme", "Growth & Sales"),
         "/Users/x/Didid/acme/departments/growth-sales/DEPARTMENT.md"},
        {p.departmentMemoryFile("acme", "!!!"), "/Users/x/Didid/acme/departments/untitled/DEPARTMENT.md"},
        {p.departmentMemoryFile("acme", "../.."), "/Users/x/Didid/acme/departments/untitled/DEPARTMENT.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, fs::path(c.want));
}

TEST(Paths, RefusesComponentsThatLeaveTheirFolder) {
    Paths p("/s", "/w");
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // end there and be the valid name "a".
    const std::string bad[] = {"", ".", "..", "a/b", "/abs", "../x", std::string("a\0b", 3)};
    for (const auto& s : bad) {
        SCOPED_TRACE(s);
        EXPECT_THROW(p.companyDir(s), PathComponentError);
        EXPECT_THROW(p.personMemoryFile("acme", s), PathComponentError);
        EXPECT_THROW(p.projectDocsDir("acme", s), PathComponentError);
        // Only the company gets the bad values here: a department name is turned into a slug, so
        // "../.." becomes "untitled" instead of being refused.
        EXPECT_THROW(p.departmentMemoryFile(s, "Ops"), PathComponentError);
    }
    // Dots inside a name and odd but harmless characters stay usable.
    EXPECT_EQ(p.companyDir("..acme"), fs::path("/w/..acme"));
    EXPECT_EQ(p.personDir("acme", "a b"), fs::path("/w/acme/people/a b"));
}

TEST(Paths, StandardUsesXdgDataHomeAndHome) {
    EnvVar home("HOME", "/home/u");
    {
        EnvVar xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(Paths::standard(), Paths("/data/Didid", "/home/u/Didid"));
    }
    {
        EnvVar xdg("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(Paths::standard(), Paths("/home/u/.local/share/Didid", "/home/u/Didid"));
        EXPECT_EQ(Paths::standard(fs::path("/elsewhere")).workspaceRoot, fs::path("/elsewhere"));
    }
    {
        EnvVar xdg("XDG_DATA_HOME", "relative/dir"); // ignored, as the XDG rules say
        EXPECT_EQ(Paths::standard().appSupport, fs::path("/home/u/.local/share/Didid"));
    }
}

TEST(Paths, StartupOrderDefaultThenDataDir) {
    EnvVar home("HOME", "/home/u");
    EnvVar xdg("XDG_DATA_HOME", std::nullopt);
    FakeDefaults defaults;

    EXPECT_EQ(Paths::resolve(defaults, std::nullopt), Paths::standard());

    // An empty stored root counts as none, and so does the empty data folder passed further down.
    defaults.values["workspaceRoot"] = "";
    EXPECT_EQ(Paths::resolve(defaults, std::nullopt).workspaceRoot, fs::path("/home/u/Didid"));

    defaults.values["workspaceRoot"] = "/mnt/offices";
    auto moved = Paths::resolve(defaults, std::string());
    EXPECT_EQ(moved, Paths("/home/u/.local/share/Didid", "/mnt/offices"));

    // A data folder outranks the stored workspaceRoot, which is still /mnt/offices, and gives both
    // roots: support and workspace inside it.
    auto data = Paths::resolve(defaults, std::string("/tmp/t"));
    EXPECT_EQ(data.databaseURL(), fs::path("/tmp/t/support/didid.sqlite"));
    EXPECT_EQ(data.companyDir("acme"), fs::path("/tmp/t/workspace/acme"));

    EnvVar dataDir("DIDID_DATA_DIR", "/tmp/t2");
    // Without the second argument the data folder comes from DIDID_DATA_DIR.
    EXPECT_EQ(Paths::resolve(defaults), Paths("/tmp/t2/support", "/tmp/t2/workspace"));
}

TEST(Paths, EnsureCreatesParentsAndReportsFileSystemErrors) {
    test::TempDir tmp;
    auto deep = tmp / "a/b/c";
    Paths::ensure(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    test::writeFile(deep / "keep.txt", "x");
    Paths::ensure(deep); // again: no failure, nothing changed
    EXPECT_EQ(test::readFile(deep / "keep.txt"), "x");

    test::writeFile(tmp / "file", "x");
    // A plain file in the place of a parent, or of the folder itself, is an error and is not taken
    // for an existing folder.
    EXPECT_THROW(Paths::ensure(tmp / "file" / "sub"), fs::filesystem_error);
    EXPECT_THROW(Paths::ensure(tmp / "file"), fs::filesystem_error);
}
