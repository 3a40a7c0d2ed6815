/*
 * Replays a batch of queued writes in order and then runs its follow-up actions. Consecutive event
 * rows gather in an InsertMany, while any other write runs as a call on the connection. A failed
 * transaction is retried write by write, and a failing write or action is reported without
 * stopping the ones after it.
 */
#include "agent/session/TurnWrites.h"

#include "agent/session/SessionEnvironment.h"
#include "core/db/InsertMany.h"

namespace didid {

namespace {

void reportTurnWrite(Runtime* runtime, const std::string& employeeId, const char* where) {
    if (runtime) runtime->report(where, {}, std::nullopt, employeeId);
}

} // namespace

void TurnWrites::writeAlone(Connection& c, const Write& w) {
    if (auto* op = std::get_if<std::function<void(Connection&)>>(&w))
        (*op)(c);
    else
        c.insert(std::get<RunEvent>(w));
}

void TurnWrites::apply(Connection& c) const {
    InsertMany events(c);
    apply(c, events);
    events.flush();
}

void TurnWrites::apply(Connection& c, InsertMany& events) const {
    applyWrites(c, writes_, events);
}

void TurnWrites::applyWrites(Connection& c, const std::vector<Write>& writes, InsertMany& events) {
    for (auto& w : writes) {
        if (auto* event = std::get_if<RunEvent>(&w)) {
            events.add(*event);
        } else {
            // Puts the gathered rows in the database before the call. For event, event, call,
            // event, two rows go in here and the last at the caller's flush.
            events.flush();
            std::get<std::function<void(Connection&)>>(w)(c);
        }
    }
}

void TurnWrites::commitWrites(AppDatabase& db, Runtime* runtime, const std::string& employeeId, const char* where) {
    // Taken out first, so the batch is empty however the commit ends.
    auto writes = std::move(writes_);
    writes_.clear();
    if (writes.empty()) return;
    bool together = true;
    try {
        db.write([&](Connection& c) {
            InsertMany events(c);
            applyWrites(c, writes, events);
            events.flush();
        });
    } catch (...) {
        // Written again row by row below, so one bad row loses only itself.
        together = false;
    }
    if (together) return;
    // Callbacks may run a second time here, so a queued write must tolerate being called again
    // after a failed attempt.
    for (auto& w : writes) {
        try {
            db.write([&](Connection& c) { writeAlone(c, w); });
        } catch (...) {
            reportTurnWrite(runtime, employeeId, where);
        }
    }
}

void TurnWrites::runActions(Runtime* runtime, const std::string& employeeId, const char* where) {
    // An action that queues another one adds to the emptied member, not to the list being walked;
    // it waits for the next run.
    auto actions = std::move(actions_);
    actions_.clear();
    for (auto& action : actions) {
        try {
            action();
        } catch (...) {
            reportTurnWrite(runtime, employeeId, where);
        }
    }
}

void TurnWrites::commit(const SessionEnvironment& env, const std::string& employeeId, const char* where) {
    commitWrites(*env.db, env.runtime, employeeId, where);
    runActions(env.runtime, employeeId, where);
}

} // namespace didid
