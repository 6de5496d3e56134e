#include "MainFrame.h"

namespace {
IMainFrame* g_frame = nullptr;
}

IMainFrame* MainFrame() { return g_frame; }
void SetMainFrame(IMainFrame* frame) { g_frame = frame; }
