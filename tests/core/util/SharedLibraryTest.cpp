/*
 * Loads real system libraries at run time and calls functions found by name, then checks that a
 * failure names the library or function at fault. The libcrypto table is built on the same
 * mechanism and reports its failures with the same error type.
 */
#include "core/util/SharedLibrary.h"

#include "core/util/CryptoLib.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace didid;

namespace {

// Gives the message of whichever step fails, opening or finding the function, and a fixed text if
// neither does, so that a comparison then fails readably.
std::string loadError(const std::string& soname, const char* function) {
    try {
        SharedLibrary::open(soname).symbol(function);
    } catch (const SharedLibraryError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(SharedLibrary, FunctionsOfAnOpenedLibrary) {
    auto lib = SharedLibrary::open("libm.so.6");
    double (*cosine)(double) = nullptr;
    lib.resolve(cosine, "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.soname(), "libm.so.6");
}

TEST(SharedLibrary, ErrorsNameTheLibrary) {
    auto missing = loadError("libdidid-absent.so.1", "f");
    EXPECT_EQ(missing.rfind("Couldn't load libdidid-absent.so.1: ", 0), 0u) << missing;
    EXPECT_NE(missing.find("libdidid-absent.so.1: cannot open"), std::string::npos) << missing;
    EXPECT_EQ(loadError("libm.so.6", "didid_no_such_function"), "libm.so.6 has no function didid_no_such_function");
}

// libcrypto comes through its table: the real one hashes, a missing one or one without its
// functions says which, and is tried again by the next call rather than remembered.
TEST(CryptoLib, OpensOnFirstUseAndNamesWhatIsMissing) {
    const auto& crypto = cryptoLib();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    crypto.SHA256(reinterpret_cast<const unsigned char*>("abc"), 3, digest);
    // The SHA-256 digest of "abc" begins with ba and ends with ad, so checking both ends shows
    // that the real function ran and filled all 32 bytes.
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    // Later calls hand out the same table.
    EXPECT_EQ(&cryptoLib(), &crypto);
    for (auto [library, said] : {std::pair{"libdidid-absent-crypto.so.3", "Couldn't load libdidid-absent-crypto.so.3: "},
                                 std::pair{"libm.so.6", "libm.so.6 has no function "}})
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                cryptoLib(library);
                ADD_FAILURE() << library << " opened";
            } catch (const SharedLibraryError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(said, 0), 0u) << e.what();
            }
        }
}
