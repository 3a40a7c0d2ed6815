#pragma once

#include "core/db/AppDatabase.h"
#include "core/db/Connection.h"
#include "core/model/RunEvent.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace didid {

class InsertMany;
class Runtime;
struct SessionEnvironment;

// The database writes of one step of a conversation (a chunk of agent output, the start
// or end of a run), committed in one transaction, and what must follow the commit: live
// events, the status line, notes, a waiting caller. Actions run in the order they were
// added, after the commit, with no lock held.
class TurnWrites {
public:
    void write(std::function<void(Connection&)> op) { writes_.emplace_back(std::move(op)); }
    // A run event's row: consecutive ones, of this batch and of the batches committed with
    // it, are inserted by one statement.
    void writeEvent(RunEvent event) { writes_.emplace_back(std::move(event)); }
    void then(std::function<void()> action) { actions_.push_back(std::move(action)); }
    bool empty() const { return writes_.empty() && actions_.empty(); }
    bool hasWrites() const { return !writes_.empty(); }

    // Commits the writes as one transaction; when that fails, each write alone, so one bad
    // row loses only itself. Failures go to the error feed under `where`. Then runs the
    // actions. Leaves the batch empty.
    void commit(const SessionEnvironment& env, const std::string& employeeId, const char* where);

    // The parts of commit(), for a caller committing several batches together: the
    // writes in order inside the caller's transaction (throws what a write throws); the
    // writes as commit() does them; the actions.
    void apply(Connection& c) const;
    // The same, gathering event rows into `events`, which the caller flushes after the last
    // batch (each other write flushes it first, so every write still sees the ones before).
    void apply(Connection& c, InsertMany& events) const;
    void commitWrites(AppDatabase& db, Runtime* runtime, const std::string& employeeId, const char* where);
    void runActions(Runtime* runtime, const std::string& employeeId, const char* where);

private:
    using Write = std::variant<std::function<void(Connection&)>, RunEvent>;
    static void writeAlone(Connection& c, const Write& w);
    static void applyWrites(Connection& c, const std::vector<Write>& writes, InsertMany& events);
    std::vector<Write> writes_;
    std::vector<std::function<void()>> actions_;
};

} // namespace didid
