#include "ChartDialogs.h"

#include "CartelleDlg.h"
#include "DMDialogs.h"
#include "TherapyForms.h"

void RegisterChartDialogs() {
  RegisterTherapyDialogs();
  RegisterFolderDialogs();
}
