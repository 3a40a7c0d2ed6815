#pragma once

// Who is who in the open workspace: names and avatars of people by id, as pages show them
// in rows, toasts and live phrases. The people the snapshot shows answer at once; anyone
// else (a fired employee) is read once on the runtime's pool and kept. The main thread
// never reads the database. Main thread only.

#include "core/model/Avatar.h"
#include "core/model/Employee.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppDatabase;
class MainAnchor;
class Runtime;

class WorkspaceDirectory : public QObject {
    Q_OBJECT

public:
    struct Person {
        std::string name;
        std::string title;
        Avatar avatar;
        // Not among the people the snapshot shows (fired, or of another workspace).
        bool former = false;
        bool operator==(const Person&) const = default;
    };

    // Without a database or runtime only the observed people are known.
    WorkspaceDirectory(std::shared_ptr<AppDatabase> db, Runtime* runtime, QObject* parent = nullptr);
    ~WorkspaceDirectory() override;

    // The people the open workspace's snapshot shows now.
    void observed(const std::vector<Employee>& employees);
    const Person* person(const std::string& id) const;
    std::optional<std::string> knownName(const std::string& id) const;
    // The name by id, fired ones included: "the CEO" for none and "Former employee" for an
    // id no record has. `then` runs on the main thread, at once when the person is known.
    void name(const std::optional<std::string>& id, std::function<void(std::string)> then);

Q_SIGNALS:
    // A person was added, changed or left.
    void changed();

private:
    void lookedUp(const std::string& id, std::optional<Employee> row);

    std::shared_ptr<AppDatabase> db_;
    Runtime* runtime_;
    std::shared_ptr<MainAnchor> anchor_;
    std::map<std::string, Person> people_;
    std::map<std::string, std::vector<std::function<void(std::string)>>> waiting_;
};

} // namespace didid
