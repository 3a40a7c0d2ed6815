#include "agent/session/TurnWrites.h"

#include "agent/session/SessionEnvironment.h"

namespace didid {

namespace {

void reportTurnWrite(Runtime* runtime, const std::string& employeeId, const char* where) {
    if (runtime) runtime->report(where, {}, std::nullopt, employeeId);
}

} // namespace

void TurnWrites::apply(Connection& c) const {
    for (auto& op : writes_) op(c);
}

void TurnWrites::commitWrites(AppDatabase& db, Runtime* runtime, const std::string& employeeId, const char* where) {
    auto writes = std::move(writes_);
    writes_.clear();
    if (writes.empty()) return;
    bool together = true;
    try {
        db.write([&](Connection& c) {
            for (auto& op : writes) op(c);
        });
    } catch (...) {
        // Written again row by row below, so one bad row loses only itself.
        together = false;
    }
    if (together) return;
    for (auto& op : writes) {
        try {
            db.write([&](Connection& c) { op(c); });
        } catch (...) {
            reportTurnWrite(runtime, employeeId, where);
        }
    }
}

void TurnWrites::runActions(Runtime* runtime, const std::string& employeeId, const char* where) {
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
