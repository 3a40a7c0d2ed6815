#pragma once

// The demo workspace: people, projects, tasks, inbox, memories, routines, documents and
// scripted conversations, written through the office's own operations (and the narrow
// fixtures interface for what no operation writes). Qt-free.

#include <cstdint>
#include <optional>

namespace didid {

class OfficeEngine;

namespace DemoSeed {
// Seeds the demo workspace once; a database that already holds a workspace is left alone
// (false). With `seed`, every random choice is reproducible.
bool seed(OfficeEngine& engine, std::optional<uint64_t> seed = std::nullopt);
} // namespace DemoSeed

} // namespace didid
