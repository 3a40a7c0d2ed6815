#include "core/util/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>

namespace didid {

bool localeLessIgnoringCase(std::string_view a, std::string_view b) {
    // A collator is not thread-safe for use while it is changed; each thread keeps its own.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) c.reset();
        // Secondary strength: accents count, letter case does not.
        if (c) c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        auto order = collator->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                           icu::StringPiece(b.data(), int32_t(b.size())), status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS;
    }
    return a < b;
}

} // namespace didid
