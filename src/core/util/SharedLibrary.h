#pragma once

// A system library opened on first use instead of at start: every library the executable
// names is mapped and relocated before main, with the libraries it needs in turn. What
// only some features use is opened with the feature, and its functions are looked up by
// name into a table the feature keeps.

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace didid {

// The library or one of its functions could not be found; the text names the library.
class SharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    // Opens `soname` (never closed: the process keeps it); throws SharedLibraryError
    // "Couldn't load <soname>: <reason>".
    static SharedLibrary open(const std::string& soname);

    // The function `name` of the library or of one it depends on; throws
    // SharedLibraryError "<soname> has no function <name>".
    void* symbol(const char* name) const;
    template <class Fn> void resolve(Fn*& out, const char* name) const { out = reinterpret_cast<Fn*>(symbol(name)); }

    const std::string& soname() const { return soname_; }

    // The table of functions `fill(library, table)` resolves from `soname`, made once per
    // library name and kept for the process; a failed open or lookup throws and is tried again
    // by the next call. Each table type (and caller) keeps its own.
    template <class Table, class Fill> static const Table& tableOf(const std::string& soname, Fill fill) {
        static std::mutex mutex;
        static std::map<std::string, std::unique_ptr<Table>> opened;
        std::lock_guard lock(mutex);
        auto& slot = opened[soname];
        if (!slot) {
            try {
                auto table = std::make_unique<Table>();
                fill(open(soname), *table);
                slot = std::move(table);
            } catch (...) {
                opened.erase(soname);
                throw;
            }
        }
        return *slot;
    }

private:
    SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    void* handle_;
    std::string soname_;
};

} // namespace didid
