#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace didid {

// What an exception says, for reports: a standard exception's what(), else `unknown`.
std::string describeException(std::exception_ptr error, std::string_view unknown = "unknown error");

// The same for the exception being handled (inside a catch block).
std::string describeCurrentException();

} // namespace didid
