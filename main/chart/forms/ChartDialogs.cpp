#include "ChartDialogs.h"

#include "CartelleDlg.h"
#include "DMDialogs.h"
#include "MainClinica.h"
#include "TherapyForms.h"
#include "TerapieDialogs.h"

void RegisterChartDialogs() {
  RegisterTherapyDialogs();
  RegisterFolderDialogs();
  RegisterTerapieDialogs();
  RegisterClinicaWindows();
}
