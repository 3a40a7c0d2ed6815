// Record decoding for every record type: JSON text and database rows. Only DecodingError
// escapes decoding; whatever decodes can be written back as JSON and as a row, and reads
// back equal both ways (a value accepted from JSON that no row can hold is a finding).

#include "FuzzCheck.h"

#include "agent/services/EmployeeDesigner.h"
#include "core/model/Apps.h"
#include "core/model/Audit.h"
#include "core/model/Avatar.h"
#include "core/model/Company.h"
#include "core/model/Cost.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Grant.h"
#include "core/model/Inbox.h"
#include "core/model/InboxPayload.h"
#include "core/model/Memory.h"
#include "core/model/Message.h"
#include "core/model/Notification.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/Routine.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/model/Theme.h"
#include "core/model/UpdatePost.h"
#include "core/model/Vault.h"
#include "core/record/Codec.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/templates/TeamPresets.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <tuple>

using namespace didid;

namespace fuzz_records {

template <class... R> struct Types {};

using AllRecords =
    Types<AppConnection, AppGrant, AuditLog, Setting, Avatar, WorkingHours, CompanySettings, Company, CostEntry,
          Department, Employee, ApprovalGrant, InboxItem, HireDraft, InboxPayload, MemoryEntry, MemoryFile, Message,
          AppNotification, Project, Repo, Routine, Run, RunEvent, SubagentEvent, SessionRecord, TaskContract, WorkTask,
          TaskDependency, TaskActivity, ThemeColor, SpaceTheme, UpdatePost, VaultItem, VaultSecret, VaultGrant, VaultUse,
          Candidate, ModelChoice, RoleTemplate, TeamPreset::Department, TeamPreset::Seat, TeamPreset::Rhythm,
          TeamPreset>;

template <Record R> bool same(const R& a, const R& b) {
    if constexpr (requires { a == b; }) return a == b;
    else return toJsonText(a) == toJsonText(b);
}

// What decoded must write back and read back unchanged, in both forms.
template <Record R> void roundTrips(const R& record) {
    (void)hashRecord(record);
    std::string json = toJsonText(record);
    FUZZ_CHECK(same(fromJsonText<R>(json), record));
    Row row = encodeRow(record);
    FUZZ_CHECK(same(decodeRow<R>(row), record));
}

template <Record R> void fromJsonInput(std::string_view text) {
    std::optional<R> record;
    try {
        record = fromJsonText<R>(text);
    } catch (const DecodingError&) {
        return;
    }
    roundTrips(*record);
}

DbValue value(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return DbValue{};
    case 1: return in.ConsumeIntegral<int64_t>();
    case 2: {
        // SQLite keeps no NaN (it reads back as NULL).
        double d = in.ConsumeFloatingPoint<double>();
        return std::isnan(d) ? 0.0 : d;
    }
    case 3: return in.ConsumeRandomLengthString(200);
    default: {
        auto bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 40));
        return Bytes(bytes.begin(), bytes.end());
    }
    }
}

template <Record R> void fromRowInput(FuzzedDataProvider& in) {
    Row row;
    for (const auto& name : columnNames<R>())
        if (in.ConsumeIntegralInRange<int>(0, 9) > 0) row.set(name, value(in));
    std::optional<R> record;
    try {
        record = decodeRow<R>(row);
    } catch (const DecodingError&) {
        return;
    }
    try {
        roundTrips(*record);
    } catch (const EncodingError&) {
        // A real column holding an infinity: documented, it has no JSON form.
    }
}

template <class... R> void dispatch(Types<R...>, size_t index, bool asRow, FuzzedDataProvider& in) {
    size_t i = 0;
    auto one = [&]<class T>() {
        if (i++ != index) return;
        if (asRow) fromRowInput<T>(in);
        else fromJsonInput<T>(in.ConsumeRemainingBytesAsString());
    };
    (one.template operator()<R>(), ...);
}

template <class... R> constexpr size_t count(Types<R...>) { return sizeof...(R); }


DIDID_FUZZ_TARGET(records) {
    FuzzedDataProvider in(data, size);
    size_t index = in.ConsumeIntegralInRange<size_t>(0, count(AllRecords{}) - 1);
    bool asRow = in.ConsumeBool();
    dispatch(AllRecords{}, index, asRow, in);
    return 0;
}

} // namespace fuzz_records
