// Memory Markdown files. Any text parses into bullets that each fit on one line with a
// body. And a file rendered from entries reads back as exactly one bullet per entry (the
// entry as its line shows it), with its marker: nothing in a title, intro, body or tag
// adds a bullet that the next reconcile would take in as a new entry, or hides one.

#include "FuzzCheck.h"

#include "core/memory/MemoryMirror.h"
#include "core/record/Enum.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace didid;

namespace fuzz_memory_files {

void anyText(std::string_view text) {
    for (const auto& b : MemoryMirror::parse(text)) {
        FUZZ_CHECK(!b.body.empty());
        FUZZ_CHECK(b.body.find('\n') == std::string::npos);
        for (const auto& t : b.tags) FUZZ_CHECK(!t.empty() && t.find('\n') == std::string::npos);
    }
    (void)MemoryMirror::hash(text);
}

void renderRoundTrip(FuzzedDataProvider& in) {
    std::string title = in.ConsumeRandomLengthString(40);
    std::optional<std::string> intro;
    if (in.ConsumeBool()) intro = in.ConsumeRandomLengthString(200);
    std::vector<MemoryEntry> entries(in.ConsumeIntegralInRange<size_t>(0, 6));
    static constexpr auto kinds = allCases<MemoryKind>();
    static constexpr char idChars[] = "0123456789abcdef-";
    for (auto& e : entries) {
        // Identifiers are made by the office (UUIDs), not typed.
        for (int i = in.ConsumeIntegralInRange<int>(1, 36); i > 0; --i)
            e.id += idChars[in.ConsumeIntegralInRange<size_t>(0, sizeof idChars - 2)];
        e.kind = kinds[in.ConsumeIntegralInRange<size_t>(0, kinds.size() - 1)];
        e.body = in.ConsumeRandomLengthString(80);
        e.tags.resize(in.ConsumeIntegralInRange<size_t>(0, 3));
        for (auto& t : e.tags) t = in.ConsumeRandomLengthString(16);
        e.pinned = in.ConsumeBool();
    }

    std::vector<MemoryMirror::ParsedBullet> expected;
    for (MemoryKind kind : kinds)
        for (const auto& e : entries) {
            if (e.kind != kind) continue;
            FUZZ_CHECK(MemoryMirror::renderLine(e).find('\n') == std::string::npos);
            auto shown = MemoryMirror::asRendered(e);
            FUZZ_CHECK(shown.shortId == e.shortId());
            if (!shown.body.empty()) expected.push_back(std::move(shown));
        }
    auto text = MemoryMirror::renderFile(title, intro, entries);
    FUZZ_CHECK(MemoryMirror::parse(text) == expected);
}


DIDID_FUZZ_TARGET(memory_files) {
    anyText(fuzz::text(data, size));
    FuzzedDataProvider in(data, size);
    renderRoundTrip(in);
    return 0;
}

} // namespace fuzz_memory_files
