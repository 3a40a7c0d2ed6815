#pragma once

// The runtime for MCP tests, reachable from files that also see the session layer's
// headers (which still declare a Scheduler of their own).

#include <asio/any_io_executor.hpp>

#include <memory>

namespace didid {
class OfficeService;
class Runtime;
}

namespace didid::test {

std::shared_ptr<Runtime> makeRuntime(int ioThreads = 2);
asio::any_io_executor strandOf(Runtime& runtime);
void shutdown(Runtime& runtime);
// The permission check's database work on the runtime's pool, as the engine sets it.
void useBlockingPool(OfficeService& service, Runtime& runtime);

} // namespace didid::test
