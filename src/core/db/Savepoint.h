#pragma once

#include "core/db/Connection.h"

#include <string>

namespace didid {

// A nested step inside the caller's transaction: release() keeps its changes, going away
// unreleased (or rollback()) undoes them and leaves the transaction open. Lets one
// failing item of a batch be undone without losing the others.
class Savepoint {
public:
    explicit Savepoint(Connection& connection, std::string name = "step");
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();
    void rollback();

private:
    Connection& connection_;
    std::string name_;
    bool open_ = true;
};

} // namespace didid
