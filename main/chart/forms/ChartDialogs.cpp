#include "ChartDialogs.h"

#include "CartelleDlg.h"
#include "DMDialogs.h"
#include "TerapieDialogs.h"

void RegisterChartDialogs() {
  RegisterFolderDialogs();
  RegisterTerapieDialogs();
}
