#include "core/util/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace didid;

namespace {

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
