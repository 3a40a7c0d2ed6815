// The inspector's width under a drag of its handle.

#include "ui/shell/PanelLayout.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

TEST(InspectorDrag, WidthStaysInTheRangeAndRoundsHalvesAway) {
    struct Case {
        double window, stored, translation, expected;
    };
    // A 248-point sidebar: a 1200-point window gives 340 to 482, a 980-point one 300 to 300.
    const Case cases[] = {
        {1200, 460, -100, 482}, {1200, 460, 200, 340},  {1200, 700, 10, 472},  {1200, 400, -10.5, 411},
        {1200, 400, -10.4, 410}, {1200, 400, 10.5, 390}, {1200, 460, 0, 460},  {980, 460, -200, 300},
        {980, 460, 200, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << " " << c.stored << " " << c.translation);
        PanelLayout layout(nullptr, nullptr);
        layout.setSidebar(248);
        layout.setWindow(c.window);
        layout.setInspector(c.stored);
        // The drag starts from the width shown.
        layout.dragInspector(layout.inspectorWidth(), c.translation);
        EXPECT_EQ(layout.inspector(), c.expected);
    }
}

TEST(InspectorDrag, StoresOnlyAChangedWidth) {
    PanelLayout layout(nullptr, nullptr);
    layout.setSidebar(248);
    layout.setWindow(1200);
    layout.setInspector(400);
    int changes = 0;
    QObject::connect(&layout, &PanelLayout::inspectorChanged, [&] { ++changes; });
    for (double t : {-0.2, -0.4, -0.6, -0.8, -1.2}) layout.dragInspector(400, t);
    EXPECT_EQ(layout.inspector(), 401);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace didid::test
