/*
 * Checks how SiteStorage turns the names of IndexedDB folders on disk into web origins, and how it
 * takes the host out of an origin. The folders are left empty, since the names alone carry the
 * origin.
 */
#include "browser/SiteStorage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace didid;
using namespace didid::test;

// The engine names each origin's IndexedDB folder "<scheme>_<host>_<port>", port 0 for
// the scheme's own; only web origins count.
TEST(SiteStorageTest, StoredOriginsAreReadFromTheIndexedDBFolders) {
    TempDir dir;
    auto idb = dir.path() / "IndexedDB";
    // The .blob folder of example.com must not add a second entry, and the file, extension and
    // non-numeric port names give no origin.
    for (auto name : {"http_127.0.0.1_8080.indexeddb.leveldb", "https_example.com_0.indexeddb.leveldb",
                      "https_example.com_0.indexeddb.blob", "https_a.b.example.com_8443.indexeddb.leveldb",
                      "file__0.indexeddb.leveldb", "chrome-extension_abc_0.indexeddb.leveldb",
                      "https_bad.test_x1.indexeddb.leveldb"})
        std::filesystem::create_directories(idb / name);
    auto origins = SiteStorage::storedOrigins(dir.path());
    std::sort(origins.begin(), origins.end());
    EXPECT_EQ(origins, (std::vector<std::string>{"http://127.0.0.1:8080", "https://a.b.example.com:8443",
                                                 "https://example.com"}));
    // A missing folder means no origins, not an error.
    EXPECT_TRUE(SiteStorage::storedOrigins(dir.path() / "none").empty());
    // The host comes back in lower case and without its port.
    EXPECT_EQ(SiteStorage::originHost("https://A.Example.com:8443"), "a.example.com");
}
