#pragma once

// Which renderer draws the windows. Where OpenGL would rasterise on the processor (Mesa's
// llvmpipe and its kin: a machine without a graphics driver, a virtual machine, a remote
// desktop), Qt Quick's software renderer draws them instead: it repaints only the rectangles
// that changed and hands only those to the display, where OpenGL there shades and sends
// the whole window in every frame (a chat opened took about twice as long, and more with
// another program busy). Elsewhere, and wherever the person running the application chose
// a backend (QT_QUICK_BACKEND, QMLSCENE_DEVICE, QSG_RHI_BACKEND), the choice stays Qt's.
//
// The OpenGL renderer is read once, on the main thread, before the first window is made.
// Without shaders the tour's blurs are drawn as the software renderer draws them.

#include <string>

namespace didid::renderer_choice {

struct Facts {
    std::string platform;       // the windowing platform's name ("xcb", "wayland", "offscreen")
    bool backendChosen = false; // a backend named in the environment
    bool probed = false;        // an OpenGL context was made and its renderer read
    std::string glRenderer;     // GL_RENDERER of that context
};

// Whether the windows are drawn by the software renderer.
bool drawsInSoftware(const Facts& facts);

// Reads the facts (making one OpenGL context where the platform has a display and no
// backend was chosen), sets the graphics API to match, and says so on standard error when
// the software renderer is chosen. Before any QQuickWindow; with the application made.
void apply();

} // namespace didid::renderer_choice
