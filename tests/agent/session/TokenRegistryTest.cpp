/*
 * Checks the in-memory token registry through its life cycle: issue returns a token, setRun
 * attaches or clears a run on it, lookup gives back the caller, and revoke ends it. A test builds
 * its own registry, so counts start from zero. The last test drives one registry from several
 * threads at once.
 */
#include "agent/session/TokenRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace didid;

TEST(TokenRegistry, IssuesDistinctUrlSafeTokensThatMapToTheirCaller) {
    MemoryTokenRegistry tokens;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto t = tokens.issue("e", "c", "s", "p");
        // 32 characters from a 64-symbol alphabet carry 32 × 6 = 192 bits.
        EXPECT_EQ(t.size(), 32u);
        EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_TRUE(seen.insert(t).second);
    }
    auto token = tokens.issue("e1", "c1", "s1", std::nullopt);
    // The third field is the run, empty until setRun; the session given third to issue lands
    // fourth.
    EXPECT_EQ(tokens.lookup(token), (CallerInfo{"e1", "c1", std::nullopt, "s1", std::nullopt}));
}

TEST(TokenRegistry, RunIsSetAndClearedAndUnknownTokensChangeNothing) {
    MemoryTokenRegistry tokens;
    auto office = tokens.issue("e", "c", "office", std::nullopt);
    auto chat = tokens.issue("e", "c", "chat", "p");
    tokens.setRun(office, "r1");
    EXPECT_EQ(tokens.lookup(office)->runId, std::optional<std::string>("r1"));
    EXPECT_EQ(tokens.lookup(chat)->runId, std::nullopt);
    tokens.setRun(office, std::nullopt);
    EXPECT_EQ(tokens.lookup(office), (CallerInfo{"e", "c", std::nullopt, "office", std::nullopt}));

    tokens.setRun("never-issued", "r");
    EXPECT_EQ(tokens.lookup("never-issued"), std::nullopt);
    tokens.revoke(office);
    // Setting a run on a revoked token must not bring its entry back.
    tokens.setRun(office, "r2");
    EXPECT_EQ(tokens.lookup(office), std::nullopt);
    tokens.revoke(office);
    tokens.revoke("unknown");
    // Only chat's entry is left: the repeated and unknown revokes took nothing off the count.
    EXPECT_EQ(tokens.count(), 1u);
}

TEST(TokenRegistry, MatchesTheExactText) {
    MemoryTokenRegistry tokens;
    auto t = tokens.issue("e", "c", std::nullopt, std::nullopt);
    std::string other = t;
    for (auto& ch : other) ch = char(std::islower(ch) ? std::toupper(ch) : std::tolower(ch));
    // A token without letters survives the case swap unchanged, and would rightly be found.
    if (other != t) EXPECT_EQ(tokens.lookup(other), std::nullopt);
    EXPECT_EQ(tokens.lookup(" " + t), std::nullopt);
    EXPECT_EQ(tokens.lookup(t + " "), std::nullopt);
    EXPECT_TRUE(tokens.lookup(t));
}

TEST(TokenRegistry, EqualCallersHashAlike) {
    CallerInfo a{"e", "c", "r", std::nullopt, "p"};
    CallerInfo b = a;
    EXPECT_EQ(std::hash<CallerInfo>{}(a), std::hash<CallerInfo>{}(b));
    // The same "r" moved from run to session must make a different caller. Hashes aren't compared
    // here, since unequal values may collide.
    CallerInfo c{"e", "c", std::nullopt, "r", "p"};
    EXPECT_NE(a, c);
}

TEST(TokenRegistry, ManyThreadsAtOnce) {
    MemoryTokenRegistry tokens;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&tokens, i] {
            for (int j = 0; j < 500; ++j) {
                auto t = tokens.issue("e" + std::to_string(i), "c", std::nullopt, std::nullopt);
                tokens.setRun(t, "r");
                // Each thread has its own employee id, so an entry mixed up between threads shows
                // here.
                EXPECT_EQ(tokens.lookup(t)->employeeId, "e" + std::to_string(i));
                tokens.revoke(t);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(tokens.count(), 0u);
}
