/*
 * Keeps one process-wide raw container pointer that callers register and fetch.
 */
#include "ChartWidgetsIntf.h"

namespace {
IWidgetContainer* g_container = nullptr;
}

IWidgetContainer* WidgetContainer() { return g_container; }
void SetWidgetContainer(IWidgetContainer* container) { g_container = container; }
