// The unified-diff parser: never fails; ids rise through the whole text, line numbers
// are set exactly for the kinds that carry them, and parsing is a pure function.

#include "FuzzCheck.h"

#include "git/DiffParser.h"

using namespace didid;

DIDID_FUZZ_TARGET(diff_parser) {
    auto text = fuzz::text(data, size);
    auto files = DiffParser::parse(text);
    int64_t lastHunk = 0, lastLine = 0;
    for (const auto& f : files) {
        (void)f.displayPath();
        FUZZ_CHECK(f.additions() >= 0 && f.deletions() >= 0);
        for (const auto& h : f.hunks) {
            FUZZ_CHECK(h.id > lastHunk);
            lastHunk = h.id;
            FUZZ_CHECK(h.header.starts_with("@@"));
            for (const auto& l : h.lines) {
                FUZZ_CHECK(l.id > lastLine);
                lastLine = l.id;
                using K = DiffLine::Kind;
                FUZZ_CHECK(l.oldNumber.has_value() == (l.kind == K::context || l.kind == K::removed));
                FUZZ_CHECK(l.newNumber.has_value() == (l.kind == K::context || l.kind == K::added));
            }
        }
    }
    FUZZ_CHECK(DiffParser::parse(text) == files);
    (void)DiffParser::unquote(text);
    return 0;
}
