/*
 * Small helpers that build, use and stop the runtime for callers that have only its forward
 * declaration.
 */
#include "mcp/support/TestRuntime.h"

#include "agent/office/OfficeService.h"
#include "core/runtime/Runtime.h"

namespace didid::test {

std::shared_ptr<Runtime> makeRuntime(int ioThreads) {
    return std::make_shared<Runtime>(Runtime::Options{.ioThreads = ioThreads});
}

asio::any_io_executor strandOf(Runtime& runtime) { return runtime.makeStrand(); }

void shutdown(Runtime& runtime) { runtime.shutdown(); }

void useBlockingPool(OfficeService& service, Runtime& runtime) {
    // Captures a bare pointer, so the runtime must outlive the work the service offloads.
    service.setBlockingWork([rt = &runtime](std::function<void()> work) { return rt->offload(std::move(work)); });
}

} // namespace didid::test
