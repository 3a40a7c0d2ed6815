#include "core/text/ErrorText.h"

namespace didid {

std::string describeException(std::exception_ptr error, std::string_view unknown) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not an exception of ours: it has no words, the caller's stand in.
        return std::string(unknown);
    }
}

std::string describeCurrentException() { return describeException(std::current_exception()); }

} // namespace didid
