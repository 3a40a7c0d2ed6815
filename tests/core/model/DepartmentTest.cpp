/*
 * Checks that a new department starts without a head and that its rows decode strictly. Each
 * required column is nulled in turn, and the error must name that column; the parent and the head
 * may be null.
 */
#include "core/model/Department.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

namespace {
Department sampleDepartment() {
    ManualClock clock(fromMillis(1'700'000'000'250));
    return Department::make("d1", "c1", "Research & Development", "flask", 0.3, "d0", 2, "Finds things out.", clock);
}
} // namespace

TEST(Department, InitialiserHasNoHeadAndIsCreatedNow) {
    auto d = sampleDepartment();
    EXPECT_FALSE(d.headEmployeeId);
    EXPECT_EQ(d.createdAt, fromMillis(1'700'000'000'250));
    EXPECT_EQ(d.parentDepartmentId, "d0");
    EXPECT_EQ(d.sort, 2);
    EXPECT_EQ(d.purpose, "Finds things out.");
    // Purpose takes part in equality, so the round-trip check below would notice if it were lost.
    auto other = d;
    other.purpose = "";
    EXPECT_NE(d, other);
}

TEST(Department, RowRoundTripAndStrictDecoding) {
    auto d = sampleDepartment();
    d.headEmployeeId = "e1";
    Row row = encodeRow(d);
    EXPECT_EQ(row.size(), 10u);
    EXPECT_EQ(std::get<double>(*row.find("hue")), 0.3);
    EXPECT_EQ(decodeRow<Department>(row), d);
    EXPECT_EQ(fromJson<Department>(toJson(d)), d);

    Row top = encodeRow(sampleDepartment());
    top.set("parentDepartmentId", DbValue{});
    top.set("headEmployeeId", DbValue{});
    auto decoded = decodeRow<Department>(top);
    EXPECT_FALSE(decoded.parentDepartmentId || decoded.headEmployeeId);

    for (auto column : {"id", "companyId", "name", "icon", "hue", "sort", "createdAt", "purpose"}) {
        // A fresh row each time, so the error can only come from the column under test.
        Row r = encodeRow(d);
        r.set(column, DbValue{});
        try {
            decodeRow<Department>(r);
            ADD_FAILURE() << column << " should not decode";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.field(), column);
        }
    }
    // In JSON the key is missing, not null; it must be refused just the same instead of defaulting
    // to empty text.
    Json noPurpose = toJson(d);
    noPurpose.erase("purpose");
    EXPECT_THROW(fromJson<Department>(noPurpose), DecodingError);
}
