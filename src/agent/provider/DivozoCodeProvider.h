/*
 * Describes one command-line agent to the rest of the program: its fixed identity and
 * capabilities, how it is launched with or without a terminal, how messages to it are encoded, and
 * which decoder reads its output. The class adds no per-instance fields and every override is
 * const, so the launch request and the arguments carry what differs between calls.
 */
#pragma once

#include "agent/provider/AgentProvider.h"

namespace didid {

// The provider for the agent command-line tool Divozo Code (`divozo`).
class DivozoCodeProvider final : public AgentProvider {
public:
    // The settings every process gets: a deny list of destructive commands.
    static const std::string guardrailSettings;
    static std::string settings(bool fastMode);

    std::string id() const override { return "divozo-code"; }
    std::string displayName() const override { return "Divozo Code"; }
    // The flags are or-ed into one value, so a new capability needs its flag added to this
    // expression.
    ProviderCapabilities capabilities() const override {
        return {ProviderCapabilities::streamingInput | ProviderCapabilities::resume |
                ProviderCapabilities::permissionTool | ProviderCapabilities::costReporting |
                ProviderCapabilities::interactiveTerminal};
    }
    LaunchSpec headlessSpec(const LaunchRequest& request) const override;
    LaunchSpec interactiveSpec(const LaunchRequest& request) const override;
    std::string encodeUserMessage(std::string_view text) const override;
    std::string encodeInterrupt(std::string_view requestId) const override;
    std::string encodeSetPermissionMode(std::string_view mode, std::string_view requestId) const override;
    std::unique_ptr<AgentEventDecoder> makeDecoder() const override;
};

} // namespace didid
