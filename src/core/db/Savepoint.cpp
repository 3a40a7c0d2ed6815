#include "core/db/Savepoint.h"

namespace didid {

Savepoint::Savepoint(Connection& connection, std::string name)
    : connection_(connection), name_(quoteIdentifier(name)) {
    connection_.exec("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
    if (!open_) return;
    try {
        rollback();
    } catch (...) {
        // A failed statement may have ended the whole transaction already; the caller's
        // transaction reports that when it commits.
    }
}

void Savepoint::release() {
    connection_.exec("RELEASE " + name_);
    open_ = false;
}

void Savepoint::rollback() {
    open_ = false;
    if (!connection_.inTransaction()) return;
    connection_.exec("ROLLBACK TO " + name_);
    connection_.exec("RELEASE " + name_);
}

} // namespace didid
