#include "core/record/Codec.h"

namespace didid::detail {

const char* dbTypeName(const DbValue& v) {
    switch (v.index()) {
    case 0: return "NULL";
    case 1: return "integer";
    case 2: return "real";
    case 3: return "text";
    default: return "blob";
    }
}

const char* jsonTypeName(const Json& j) { return j.type_name(); }

void failType(const char* expected, const DbValue& v) {
    throw CodecFailure{std::string("expected ") + expected + ", found " + dbTypeName(v)};
}

void failType(const char* expected, const Json& j) {
    throw CodecFailure{std::string("expected ") + expected + ", found " + jsonTypeName(j)};
}

Json parseJsonText(const DbValue& v) {
    auto* s = std::get_if<std::string>(&v);
    if (!s) failType("JSON text", v);
    Json j = Json::parse(*s, nullptr, false);
    if (j.is_discarded()) throw CodecFailure{"not JSON text"};
    return j;
}

} // namespace didid::detail
