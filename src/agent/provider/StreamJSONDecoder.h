#pragma once

#include "agent/provider/AgentProvider.h"

#include <memory>
#include <string>

namespace didid {

// Decodes the agent tool's line-delimited stream-json output. Never fails: a line that is
// not a JSON object yields nothing, an unknown message yields `Unknown`.
//
// A line is taken as JSON only when all of it is: valid UTF-8 (so `raw` always is), no
// byte after the object but blanks, and nested at most `maxDepth` levels deep; any other
// line yields nothing, like text that does not parse. The depth bound keeps a hostile
// line from costing more than its length: nothing here recurses on the input's depth.
class StreamJSONDecoder final : public AgentEventDecoder {
public:
    static constexpr size_t maxDepth = 1024;

    StreamJSONDecoder();
    ~StreamJSONDecoder() override;
    StreamJSONDecoder(StreamJSONDecoder&&) noexcept;
    StreamJSONDecoder& operator=(StreamJSONDecoder&&) noexcept;

    std::vector<DecodedEvent> feed(std::string_view bytes) override;
    std::vector<DecodedEvent> finish() override;

    // The events of one line (without its line feed).
    static void decodeLine(std::string_view line, std::vector<DecodedEvent>& out);

    // Bytes the line buffer holds on to: after an oversized line is decoded, no more than
    // the unfinished rest needs (about 1 MiB at most).
    size_t bufferCapacity() const { return buffer_.capacity(); }

    struct Parser;

private:
    // The bytes after the last line feed, followed by padding the JSON parser may read
    // past the end (`size_` counts only the bytes).
    std::string buffer_;
    size_t size_ = 0;
    // How far buffer_ was already searched for a line feed, so a long line arriving in
    // many chunks is scanned once.
    size_t scanned_ = 0;
    std::unique_ptr<Parser> parser_;
};

} // namespace didid
