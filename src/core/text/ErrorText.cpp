#include "core/text/ErrorText.h"

namespace didid {

std::string describeException(std::exception_ptr error, std::string_view unknown) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(unknown);
    }
}

std::string describeCurrentException() { return describeException(std::current_exception()); }

} // namespace didid
