/*
 * Gives query tests a real database file and builders that each fill one record, insert it in a
 * write of its own and hand the record back. Callers choose the ids, and a child record names its
 * parent by the id given to an earlier call. Times are whole seconds counted from one fixed
 * moment, so a test states an order with small numbers such as 10 and 20. A query's result is then
 * reduced to its ids, in order, and compared with a plain list.
 */
#pragma once

#include "core/db/AppDatabase.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Memory.h"
#include "core/model/Project.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace didid::test {

// A migrated database file in a fresh folder, with helpers that store minimal records.
struct OfficeDb {
    // Must stay above db: the database path is built from it, and members are destroyed in
    // reverse, so this handle on the database goes before the folder does.
    TempDir dir;
    std::shared_ptr<AppDatabase> db = AppDatabase::onDisk(dir / "didid.sqlite");

    // Seconds are scaled to milliseconds, so at(10) lies 10,000 ms after at(0).
    static Timestamp at(int64_t seconds) { return fromMillis(1'767'225'600'000 + seconds * 1000); }

    Company company(const std::string& id, int64_t sort = 0, int64_t created = 0, bool archived = false,
                    std::string mission = "") {
        Company c;
        c.id = id;
        c.name = "Company " + id;
        c.slug = id;
        c.taskPrefix = "T";
        c.mission = std::move(mission);
        c.sort = sort;
        c.createdAt = at(created);
        // The archive time is derived as one second after creation, so an archived record never
        // ends before it began.
        if (archived) c.archivedAt = at(created + 1);
        db->write([&](Connection& conn) { conn.insert(c); });
        return c;
    }

    Employee employee(const std::string& id, const std::string& companyId, int64_t sort = 0,
                      int64_t hired = 0, bool fired = false) {
        Employee e;
        e.id = id;
        e.companyId = companyId;
        e.name = "Person " + id;
        e.slug = id;
        e.sort = sort;
        e.hiredAt = at(hired);
        if (fired) e.firedAt = at(hired + 1);
        db->write([&](Connection& conn) { conn.insert(e); });
        return e;
    }

    Project project(const std::string& id, const std::string& companyId, int64_t sort = 0,
                    int64_t created = 0, bool archived = false) {
        Project p;
        p.id = id;
        p.companyId = companyId;
        p.name = "Project " + id;
        p.slug = id;
        p.sort = sort;
        p.createdAt = at(created);
        if (archived) p.archivedAt = at(created + 1);
        db->write([&](Connection& conn) { conn.insert(p); });
        return p;
    }

    Department department(const std::string& id, const std::string& companyId, const std::string& name,
                          int64_t sort = 0) {
        Department d;
        d.id = id;
        d.companyId = companyId;
        d.name = name;
        d.sort = sort;
        db->write([&](Connection& conn) { conn.insert(d); });
        return d;
    }

    // Only the id, company, scope, owner and body must be given. Both timestamps come from the
    // same value, so an entry looks never edited.
    MemoryEntry memory(const std::string& id, const std::string& companyId, MemoryScope scope,
                       std::optional<std::string> owner, std::string body, int64_t importance = 2,
                       bool pinned = false, int64_t created = 0, MemoryKind kind = MemoryKind::fact,
                       std::vector<std::string> tags = {}) {
        MemoryEntry m;
        m.id = id;
        m.companyId = companyId;
        m.scope = scope;
        m.ownerId = std::move(owner);
        m.authorKind = ActorKind::human;
        m.kind = kind;
        m.body = std::move(body);
        m.tags = std::move(tags);
        m.importance = importance;
        m.pinned = pinned;
        m.createdAt = at(created);
        m.updatedAt = at(created);
        db->write([&](Connection& conn) { conn.insert(m); });
        return m;
    }
};

// Works for record types with an id that converts to a string, and keeps the order, so one
// comparison checks both which records came back and how they were sorted.
template <class R> std::vector<std::string> ids(const std::vector<R>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
}

} // namespace didid::test
