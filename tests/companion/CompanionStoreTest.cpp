/*
 * Exercises the paired-device store against real files in a temporary folder. Constructing a store
 * loads or creates its file, and each change is on disk when the call returns, so the tests check
 * results by parsing the file or by opening a second store on the same folder. A file that cannot
 * be used is renamed and replaced by a new identity, with the reason left in `lastError()`. The
 * helpers supply permission bits and device records whose id and key can be varied independently.
 */
#include "companion/CompanionStore.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace didid {
namespace {

using test::TempDir;

// Masking with 07777 drops the file type bits, so the result compares directly with 0600. A failed
// `stat` is recorded as a test failure but does not stop the test.
mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The key is one byte repeated 32 times, so records made with the same `keyByte` share a key even
// when their ids differ. The pairing time is a whole second, and the two optional fields stay
// empty.
PairedDevice phone(std::string id, uint8_t keyByte) {
    return PairedDevice{std::move(id), "Phone", "Model", Bytes(32, keyByte), fromMillis(1'700'000'000'000), {}, {}};
}

TEST(CompanionStore, NoFileCreatesAnIdentityReadableByTheOwnerOnly) {
    TempDir dir;
    // Neither folder level exists yet, so the constructor has to create both.
    auto folder = dir / "support/deeper";
    CompanionStore store(folder);
    EXPECT_FALSE(store.lastError());
    ASSERT_TRUE(std::filesystem::exists(store.url()));
    EXPECT_EQ(modeOf(store.url()), 0600u);
    auto json = nlohmann::json::parse(test::readFile(store.url()));
    EXPECT_EQ(json["serverId"].get<std::string>().size(), 36u);
    EXPECT_EQ(json["serverId"].get<std::string>(), store.serverId());
    EXPECT_TRUE(json["devices"].is_array() && json["devices"].empty());
    EXPECT_EQ(store.identity().rawPrivateKey().size(), 32u);

    // A second load gives the same identity and writes nothing.
    auto before = test::readFile(store.url());
    CompanionStore again(folder);
    EXPECT_EQ(again.serverId(), store.serverId());
    EXPECT_EQ(again.identity().publicKey(), store.identity().publicKey());
    EXPECT_EQ(test::readFile(store.url()), before);
}

TEST(CompanionStore, ADamagedFileIsMovedAsideAndReportedNeverSilentlyReplaced) {
    const std::string damaged[] = {
        "{not json",
        R"({"serverId":"s","privateKey":"AAAA","devices":[]})",                                          // key not 32 bytes
        R"({"serverId":"s","privateKey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})",                 // no devices
        R"({"serverId":"s","privateKey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","devices":[{}]})", // bad device
    };
    // Each content gets its own folder, so the count of moved files below belongs to this content
    // alone.
    for (const auto& content : damaged) {
        TempDir dir;
        test::writeFile(dir / "companion.json", content);
        CompanionStore store(dir.path());
        // This has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(store.lastError()) << content;
        EXPECT_NE(store.lastError()->find("moved to"), std::string::npos);
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            // `rfind` with position 0 can only match at the start, which makes this a prefix test.
            // The rest of the name is left open.
            if (e.path().filename().string().rfind("companion.json.bad-", 0) == 0) {
                ++aside;
                EXPECT_EQ(test::readFile(e.path()), content); // the old bytes are kept
            }
        }
        EXPECT_EQ(aside, 1) << content;
        // The new identity is saved in place of the moved file.
        EXPECT_NO_THROW(CompanionStore::decode(test::readFile(store.url())));
    }
}

TEST(CompanionStore, AnUnreadableFileIsMovedAsideWithWhatItHeld) {
    TempDir dir;
    // A folder where the file should be cannot be read as a file.
    std::filesystem::create_directories(dir / "companion.json");
    // The file inside marks the folder, so it can be recognised after the rename.
    test::writeFile(dir / "companion.json/keep", "x");
    CompanionStore store(dir.path());
    ASSERT_TRUE(store.lastError());
    // Moved aside (a folder can be renamed) and a new file written.
    EXPECT_TRUE(std::filesystem::is_regular_file(store.url()));
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("companion.json.bad-", 0) == 0)
            found = std::filesystem::exists(e.path() / "keep");
    EXPECT_TRUE(found);
}

TEST(CompanionStore, DevicesRoundTripWithOptionalFieldsLeftOut) {
    TempDir dir;
    CompanionStore store(dir.path());
    auto a = phone("a", 1);
    // The file is read straight after this call, with no save or close between, so `upsert` itself
    // must write it.
    store.upsert(a);
    auto json = nlohmann::json::parse(test::readFile(store.url()));
    const auto& d = json["devices"][0];
    // An empty optional is stored by leaving its key out, not by writing null.
    EXPECT_FALSE(d.contains("lastSeenAt"));
    EXPECT_FALSE(d.contains("lastAddress"));
    // Dates count seconds from 2001-01-01.
    EXPECT_DOUBLE_EQ(d["pairedAt"].get<double>(), 1'700'000'000.0 - 978'307'200.0);
    CompanionStore again(dir.path());
    ASSERT_EQ(again.devices().size(), 1u);
    EXPECT_EQ(again.devices()[0], a);
    EXPECT_EQ(again.device(Bytes(32, 1))->id, "a");
    // Lookup needs the whole key: 31 bytes equal to the start of a stored key find nothing.
    EXPECT_FALSE(again.device(Bytes(31, 1)));
}

TEST(CompanionStore, UpsertKeepsOneRecordPerIdAndKeyAndTouchKeepsTheAddress) {
    TempDir dir;
    ManualClock clock(fromMillis(1'800'000'000'000));
    CompanionStore store(dir.path(), clock);
    store.upsert(phone("a", 1));
    store.upsert(phone("b", 2));
    store.upsert(phone("c", 3));
    // Same key as "a", same id as "b": both go, one record is left, at the end.
    store.upsert(phone("b", 1));
    auto devices = store.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "c");
    EXPECT_EQ(devices[1].id, "b");
    EXPECT_EQ(devices[1].publicKey, Bytes(32, 1));

    // `touch` stamps the record with the injected clock, here the starting time. The second call,
    // one minute later, moves the time but passes no address, so the first address must survive.
    store.touch("c", std::string("10.0.0.5"));
    clock.set(fromMillis(1'800'000'060'000));
    store.touch("c", std::nullopt);
    // An id that is not in the list must be tolerated without throwing.
    store.touch("nobody", std::string("x"));
    CompanionStore again(dir.path());
    auto c = again.devices()[0];
    EXPECT_EQ(c.lastAddress, "10.0.0.5");
    EXPECT_EQ(c.lastSeenAt, fromMillis(1'800'000'060'000));

    store.remove("b");
    store.remove("nobody");
    // A new store reads the list from disk, so a count of one shows that the removal was written
    // as well. "c" is the record left.
    EXPECT_EQ(CompanionStore(dir.path()).devices().size(), 1u);
    // The file has been rewritten several times by now, and each rewrite has to keep the
    // owner-only mode.
    EXPECT_EQ(modeOf(store.url()), 0600u);
}

} // namespace
} // namespace didid
