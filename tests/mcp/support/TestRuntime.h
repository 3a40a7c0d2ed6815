#pragma once

// The runtime for MCP tests, reachable from files that also see the session layer's
// headers (which still declare a Scheduler of their own).

#include <asio/any_io_executor.hpp>

#include <memory>

namespace didid {
class Runtime;
}

namespace didid::test {

std::shared_ptr<Runtime> makeRuntime(int ioThreads = 2);
asio::any_io_executor strandOf(Runtime& runtime);
void shutdown(Runtime& runtime);

} // namespace didid::test
