#include "ChartDialogs.h"

#include "DMDialogs.h"
#include "TherapyForms.h"

void RegisterChartDialogs() {
  RegisterTherapyDialogs();
}
