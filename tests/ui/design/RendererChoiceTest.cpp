// Which renderer draws the windows: the software renderer only where OpenGL on a display
// would rasterise on the processor, and never over a backend the person running it chose.

#include "ui/design/RendererChoice.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

TEST(RendererChoiceTest, TheSoftwareRendererOnlyWhereOpenGLOnADisplayRunsOnTheProcessor) {
    using renderer_choice::Facts;
    struct Case {
        Facts facts;
        bool software;
    };
    const Case cases[] = {
        {{"xcb", false, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, true},
        {{"wayland", false, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, true},
        {{"xcb", false, true, "softpipe"}, true},
        {{"xcb", false, true, "Software Rasterizer"}, true},
        // A graphics card keeps OpenGL.
        {{"xcb", false, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, false},
        {{"wayland", false, true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)"},
         false},
        {{"xcb", false, true, "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, false},
        // A backend named in the environment is kept, whatever the renderer.
        {{"xcb", true, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, false},
        // No OpenGL to read: Qt's own choice.
        {{"xcb", false, false, ""}, false},
        // Offscreen platforms are Qt's.
        {{"offscreen", false, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, false},
        {{"minimal", false, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderer_choice::drawsInSoftware(c.facts), c.software)
            << c.facts.platform << " / " << c.facts.glRenderer << " / chosen " << c.facts.backendChosen;
}

} // namespace
} // namespace didid::test
