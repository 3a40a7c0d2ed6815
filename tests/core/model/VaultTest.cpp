/*
 * Checks how the vault's records survive storage: items, grants and uses as database rows, and the
 * secret as JSON text. Each row record is built through its make function with a hand-set clock,
 * encoded, and decoded back to an equal value; then single columns or keys are spoiled to show
 * which must be present and of the right type. A use has one more stage, since its id is filled in
 * after insertion.
 */
#include "core/model/Vault.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(VaultItem, InitialiserAndRowForm) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto item = VaultItem::make("v1", "c1", "GitHub", {"github.com", "api.github.com"}, Bytes{0, 1, 255}, true,
                                false, clock);
    EXPECT_EQ(item.createdAt, clock.now());
    EXPECT_GE(item.updatedAt, item.createdAt);
    Row row = encodeRow(item);
    ASSERT_TRUE(std::holds_alternative<Bytes>(*row.find("sealed")));
    EXPECT_EQ(std::get<Bytes>(*row.find("sealed")), (Bytes{0, 1, 255}));
    // The sites share one text column as a JSON array, in the order given.
    EXPECT_EQ(std::get<std::string>(*row.find("sites")), R"(["github.com","api.github.com"])");
    EXPECT_EQ(decodeRow<VaultItem>(row), item);

    auto resealed = item;
    resealed.sealed = Bytes{0, 1, 254};
    EXPECT_NE(resealed, item);

    Row noCompany = row;
    noCompany.set("companyId", DbValue{});
    // A null companyId is legal and decodes to no company, unlike the nulls in the list below,
    // which throw.
    EXPECT_FALSE(decodeRow<VaultItem>(noCompany).companyId);
    // The sealed column takes bytes only: text there is refused just as null is, not converted.
    for (auto [column, value] : std::vector<std::pair<std::string, DbValue>>{
             {"sealed", std::string("AAEC")}, {"sealed", DbValue{}}, {"hasCode", DbValue{}}, {"name", DbValue{}}}) {
        Row r = row;
        r.set(column, value);
        EXPECT_THROW(decodeRow<VaultItem>(r), DecodingError) << column;
    }
}

TEST(VaultSecret, JsonForm) {
    VaultSecret plain{.username = "ada", .password = "p\"w", .notes = ""};
    auto text = toJsonText(plain);
    EXPECT_EQ(Json::parse(text), Json::parse(R"({"username":"ada","password":"p\"w","notes":""})"));
    EXPECT_EQ(fromJsonText<VaultSecret>(text), plain);
    // An explicit null totp reads the same as an absent one.
    EXPECT_EQ(fromJsonText<VaultSecret>(R"({"username":"ada","password":"p\"w","notes":"","totp":null})"), plain);

    VaultSecret withCode = plain;
    withCode.totp = "JBSWY3DPEHPK3PXP";
    EXPECT_EQ(fromJsonText<VaultSecret>(toJsonText(withCode)), withCode);

    for (auto bad : {R"({"password":"p","notes":""})", R"({"username":"a","notes":""})",
                     R"({"username":"a","password":"p"})", R"({"username":"a","password":1,"notes":""})"})
        EXPECT_THROW(fromJsonText<VaultSecret>(bad), DecodingError) << bad;
}

TEST(VaultSecret, DecodingErrorsDoNotRepeatTheSecret) {
    try {
        fromJsonText<VaultSecret>(R"({"username":"ada","password":["hunter2"],"notes":"n"})");
        FAIL();
    } catch (const DecodingError& e) {
        // The password is an array where text is expected, so decoding fails on the secret itself;
        // the error's text must not quote it, as such texts tend to be logged.
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
}

TEST(VaultGrant, RowForm) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto g = VaultGrant::make("e1", "v1", clock);
    EXPECT_EQ(g.createdAt, clock.now());
    EXPECT_EQ(columnNames<VaultGrant>(), (std::vector<std::string>{"employeeId", "itemId", "createdAt"}));
    EXPECT_EQ(decodeRow<VaultGrant>(encodeRow(g)), g);
    Row r = encodeRow(g);
    r.set("itemId", DbValue{});
    EXPECT_THROW(decodeRow<VaultGrant>(r), DecodingError);
}

TEST(VaultUse, InitialiserInsertionAndKinds) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto use = VaultUse::make("v1", "e1", "", VaultUse::Kind::code, clock);
    // The id stays empty, and its column null, until didInsert is given the row's number.
    EXPECT_FALSE(use.id);
    EXPECT_EQ(use.at, clock.now());
    Row row = encodeRow(use);
    EXPECT_TRUE(isNull(*row.find("id")));
    EXPECT_EQ(std::get<std::string>(*row.find("site")), "");
    EXPECT_EQ(std::get<std::string>(*row.find("kind")), "code");
    EXPECT_EQ(decodeRow<VaultUse>(row), use);
    use.didInsert(12);
    EXPECT_EQ(decodeRow<VaultUse>(encodeRow(use)).id, 12);

    EXPECT_EQ(fromString<VaultUse::Kind>("login"), VaultUse::Kind::login);
    // Kinds match by exact, case-sensitive spelling. An unknown one gives no value here; decoding
    // a row turns it into a DecodingError.
    EXPECT_FALSE(fromString<VaultUse::Kind>("Login"));
    EXPECT_FALSE(fromString<VaultUse::Kind>("password"));
    Row bad = row;
    bad.set("kind", std::string("Login"));
    EXPECT_THROW(decodeRow<VaultUse>(bad), DecodingError);
    Row noSite = row;
    // An empty site is a valid value, as the row above shows, but null is not.
    noSite.set("site", DbValue{});
    EXPECT_THROW(decodeRow<VaultUse>(noSite), DecodingError);
}
