/*
 * Runs one test body over a list of enumerations to check that their text names can be stored and
 * read back without loss. For each type it walks the table of values, turns each into its name and
 * parses that name again. Along the way it collects the names to find duplicates, and tries near
 * misses that must not parse. A new enumeration is covered once it is added to the type list.
 */
#include "core/model/Actor.h"
#include "core/model/Apps.h"
#include "core/model/Employee.h"
#include "core/model/Grant.h"
#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Message.h"
#include "core/model/Routine.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/model/Theme.h"
#include "core/model/Vault.h"
#include "core/record/Enum.h"
#include "core/templates/ModelCatalogue.h"
#include "core/util/Unicode.h"
#include "core/vault/Totp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace didid {
namespace {

// Every enumeration stored in the database or sent on the wire.
using StoredEnums =
    ::testing::Types<ActorKind, TaskStatus, RunTrigger, RunOutcome, TaskActivityKind, SessionScope, SessionState,
                     InboxKind, InboxStatus, AppConnection::Status, EmployeeKind, EmployeeStatus, PermissionProfile,
                     ApprovalRoute, GrantScope, MemoryScope, MemoryKind, SpeechAct, RecipientKind, VaultUse::Kind,
                     RunEventKind, SubagentEvent::Phase, RoutineKind, CatchUpPolicy, ThemeMode, TOTP::Algorithm,
                     EffortLevel>;

// Holds no state. It is a template only so that the test framework can make one suite for each
// listed type.
template <class E> struct StoredEnumNames : ::testing::Test {};
TYPED_TEST_SUITE(StoredEnumNames, StoredEnums);

TYPED_TEST(StoredEnumNames, EveryValueHasOneNameThatReadsBackAndNoOtherTextReads) {
    using E = TypeParam;
    auto all = allCases<E>();
    std::set<std::string_view> names;
    for (size_t i = 0; i < all.size(); ++i) {
        // The table lists every value, in declaration order.
        EXPECT_EQ(static_cast<size_t>(all[i]), i) << EnumCases<E>::typeName;
        auto name = toString(all[i]);
        EXPECT_FALSE(name.empty()) << EnumCases<E>::typeName << " " << i;
        // insert reports false for a name already in the set, which means two values share it.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(fromString<E>(name), all[i]) << name;
        // Names are exact: no other case, no surrounding blanks.
        std::string other = uppercased(name);
        // A name without lower-case letters equals its upper-case form and must parse, so it is
        // left out of this check.
        if (other != name) EXPECT_FALSE(fromString<E>(other)) << other;
        EXPECT_FALSE(fromString<E>(" " + std::string(name))) << name;
    }
    EXPECT_FALSE(fromString<E>(""));
    EXPECT_FALSE(fromString<E>("unknown-name"));
}

} // namespace
} // namespace didid
