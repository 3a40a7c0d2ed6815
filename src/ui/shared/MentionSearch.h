#pragma once

// What an @-mention in the composer points at, how the candidates are found and ranked,
// and the notes an outgoing message carries for its mentions (and drops again when shown).
// Pure functions; the composer calls them on the interface thread on every keystroke, so
// the file search stays cheap over the 20,000 paths of a project.

#include "core/model/Employee.h"

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace didid {

struct MentionCandidate {
    struct Person {
        Employee employee;
        bool operator==(const Person&) const = default;
    };
    // A file of the current project: its path relative to the project folder, and joined.
    struct File {
        std::string relative;
        std::string absolute;
        bool operator==(const File&) const = default;
    };
    // A file of the docs library: its path relative to the library's root, and joined.
    struct Doc {
        std::string name;
        std::string absolute;
        bool operator==(const Doc&) const = default;
    };
    std::variant<Person, File, Doc> value;

    bool operator==(const MentionCandidate&) const = default;

    bool isPerson() const { return std::holds_alternative<Person>(value); }
    // "p:" + employee id, "f:" / "d:" + absolute path.
    std::string id() const;
    // "People", "Files" or "Docs".
    std::string_view section() const;
    // What follows "@" in the draft: the full name, the relative path or the doc's name.
    const std::string& token() const;
    // The absolute path of a file or doc; empty for a person.
    std::string absolutePath() const;
};

namespace MentionSearch {

// Employees, in input order, of whom a word of the name or the name starts with the query,
// or whose title contains it (case-insensitive); the first `limit` when the query is empty.
std::vector<Employee> people(const std::vector<Employee>& employees, std::string_view query, size_t limit);

// Paths ranked for the query: file name starts with it, then contains it, then the path
// contains it, then its characters occur in order; ties by file name length, path length,
// then the path. An empty query gives the shortest paths. Paths come back as passed in.
std::vector<std::string> files(const std::vector<std::string>& paths, std::string_view query, size_t limit);

// Whether the characters of `needle` occur in `haystack` in the same order.
bool isSubsequence(std::string_view needle, std::string_view haystack);

} // namespace MentionSearch

namespace MentionNote {

inline constexpr std::string_view pathsNote =
    "(Paths in backticks are files the CEO pointed at \u2014 read them with the Read tool.)";
inline constexpr std::string_view peoplePrefix = "(People mentioned: ";

// The text to send: "@" + each key of `files` replaced by its absolute path in backticks
// (longest keys first), then a blank line and the notes for the paths and the people.
std::string compose(std::string_view text, const std::vector<Employee>& people,
                    const std::map<std::string, std::string>& files);

// A sent message as shown: without the notes, trimmed, each "@" + name in bold.
std::string display(std::string_view text, const std::vector<Employee>& people);

} // namespace MentionNote

} // namespace didid
