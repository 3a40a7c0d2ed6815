/*
 * Bridges the header's template to the runtime's pool, keeping Runtime's definition out of that
 * header.
 */
#include "mcp/Offload.h"

#include "core/runtime/Runtime.h"

namespace didid {

asio::awaitable<void> runBlocking(Runtime& runtime, std::function<void()> work) {
    co_await runtime.offload(std::move(work));
}

} // namespace didid
