// This program does not interpose the GUI thread's file calls (the interface programs do,
// tests/support/armed/GuiFileCalls.cpp): the scopes its shared fixtures open mark nothing.

#include "ui/GuiFileCalls.h"

namespace didid::test {

AppEventScope::AppEventScope() = default;
AppEventScope::~AppEventScope() = default;
bool inAppEvent() { return false; }

WatchGuiFileCalls::WatchGuiFileCalls() = default;
WatchGuiFileCalls::~WatchGuiFileCalls() = default;

} // namespace didid::test
