#include "ChartDialogs.h"

#include "DMDialogs.h"
#include "TerapieDialogs.h"

void RegisterChartDialogs() {
  RegisterTerapieDialogs();
}
