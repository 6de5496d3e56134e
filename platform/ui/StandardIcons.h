#pragma once
// The style's standard icons (tool bar extension arrows, title bar buttons,
// message box pictures) are read from their picture files at every request:
// every tool bar, menu bar and sub-window asks for the same few at its
// creation, each time going through every image reader installed. After this
// call the application's style hands out each icon read once.

namespace ui {

// Wraps the application's style (same look) in one that keeps the icons it
// has handed out. Call after the QApplication exists, before windows are made.
void CacheStandardIcons();

}  // namespace ui
