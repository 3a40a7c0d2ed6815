#include "agent/session/TurnWrites.h"

#include "agent/session/SessionEnvironment.h"

namespace didid {

void TurnWrites::commit(const SessionEnvironment& env, const std::string& employeeId, const char* where) {
    auto writes = std::move(writes_);
    auto actions = std::move(actions_);
    writes_.clear();
    actions_.clear();
    if (!writes.empty()) {
        bool together = true;
        try {
            env.db->write([&](Connection& c) {
                for (auto& op : writes) op(c);
            });
        } catch (...) {
            // Written again row by row below, so one bad row loses only itself.
            together = false;
        }
        if (!together) {
            for (auto& op : writes) {
                try {
                    env.db->write([&](Connection& c) { op(c); });
                } catch (...) {
                    env.report(where, employeeId);
                }
            }
        }
    }
    for (auto& action : actions) {
        try {
            action();
        } catch (...) {
            env.report(where, employeeId);
        }
    }
}

} // namespace didid
