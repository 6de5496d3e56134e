#include "ChartDialogs.h"

#include "DMDialogs.h"

void RegisterChartDialogs() {
}
