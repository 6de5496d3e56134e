#include "ChartDialogs.h"

#include "CartelleDlg.h"
#include "DMDialogs.h"

void RegisterChartDialogs() {
  RegisterFolderDialogs();
}
