#pragma once

// How a QML scene ends before its engine: nothing of it may outlive the engine. An
// object still being made asynchronously (a view's row between frames, an asynchronous
// Loader's item) is cleared half made when its owner goes, and Qt then deletes what was
// made of it later (deleteLater), which after the engine is gone touches freed memory; a
// menu or other control cleared half made also stays counted as "being created" by the
// engine for good. So: what is being made finishes, the root objects go, what they
// released goes, and only then the engine.

#include <chrono>
#include <functional>

class QQmlEngine;

namespace didid {

// Ends the scene shown by `engine` (GUI thread, outside any event handler): finishes the
// engine's asynchronous incubations (for at most `budget`), runs `dropRoots` (deletes the
// scene's root objects: its windows), then delivers every deferred delete, so the engine
// can go next. The number of objects still being made when the budget ran out (0 normally).
int endScene(QQmlEngine& engine, const std::function<void()>& dropRoots, std::chrono::milliseconds budget);

} // namespace didid
