// This program runs the interface's tests beside the layers below it, all on the main thread:
// the main thread is the GUI thread (its blocking checks on) only during an interface test,
// as in the interface program, and a plain thread during the others, as in theirs.

#include "core/runtime/ThreadRole.h"
#include "ui/bridge/GuiThreadCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace didid::test {
namespace {

class InterfaceTestsGuiThread final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        const std::string file = info.file() ? info.file() : "";
        if (file.find("tests/ui/") != std::string::npos) installGuiThreadCheck();
        else setGuiThreadProbe(nullptr);
    }
};

[[maybe_unused]] const bool interfaceTestsGuiThreadListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new InterfaceTestsGuiThread);
    return true;
}();

} // namespace
} // namespace didid::test
