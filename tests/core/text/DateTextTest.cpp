#include "core/text/DateText.h"
#include "core/util/TimeZone.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// 2026-01-05 15:04:00 UTC.
constexpr int64_t kMoment = 1'767'625'440'000;

std::string plainSpaces(std::string s) {
    // ICU puts a narrow no-break space before the day period in some locales.
    for (const std::string nb : {"\xE2\x80\xAF", "\xC2\xA0"})
        for (size_t at; (at = s.find(nb)) != std::string::npos;) s.replace(at, nb.size(), " ");
    return s;
}

TEST(DateTextTest, AbbreviatedDateAndShortTimeInTheGivenLocaleAndZone) {
    auto utc = zoneOrCurrent("UTC");
    auto berlin = zoneOrCurrent("Europe/Berlin");
    EXPECT_EQ(plainSpaces(abbreviatedDateShortTime(fromMillis(kMoment), utc, "en_US")), "Jan 5, 2026, 3:04 PM");
    EXPECT_EQ(plainSpaces(abbreviatedDateShortTime(fromMillis(kMoment), berlin, "de_DE")), "05.01.2026, 16:04");
}

} // namespace
} // namespace didid
