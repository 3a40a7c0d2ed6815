#pragma once

#include "agent/provider/AgentProvider.h"

#include <string>

namespace didid {

// Decodes the agent tool's line-delimited stream-json output. Never fails: a line that is
// not a JSON object yields nothing, an unknown message yields `Unknown`.
class StreamJSONDecoder final : public AgentEventDecoder {
public:
    std::vector<DecodedEvent> feed(std::string_view bytes) override;
    std::vector<DecodedEvent> finish() override;

    // The events of one line (without its line feed).
    static void decodeLine(std::string_view line, std::vector<DecodedEvent>& out);

private:
    std::string buffer_;
    // How far buffer_ was already searched for a line feed, so a long line arriving in
    // many chunks is scanned once.
    size_t scanned_ = 0;
};

} // namespace didid
