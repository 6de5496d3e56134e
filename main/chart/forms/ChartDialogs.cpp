/*
 * Gathers the registration functions of the chart windows into one call, so that the program needs
 * to know a single entry point; a separate function prepares the shared picture.
 */
#include "ChartDialogs.h"

#include "CartelleDlg.h"
#include "ElencoCartelleDlg.h"
#include "ChartZones.h"
#include "ChartRowDialogs.h"
#include "ConvenzioniANDlg.h"
#include "DMDialogs.h"
#include "MainClinica.h"
#include "NoteDialogs.h"
#include "SelGrafClinDlg.h"
#include "PatologieDlg.h"
#include "PriceListForms.h"
#include "RefertiFrm.h"
#include "XmlDaUrlDlg.h"
#include "TherapyForms.h"
#include "TerapieDialogs.h"

void RegisterChartDialogs() {
  RegisterTherapyDialogs();
  RegisterFolderDialogs();
  RegisterFolderListDialog();
  RegisterTerapieDialogs();
  RegisterConvenzioniDialogs();
  RegisterChartRowDialogs();
  RegisterClinicaWindows();
  RegisterPatologieDialogs();
  RegisterXmlDaUrlDialog();
  RegisterPriceListDialogs();
  RegisterNoteDialogs();
  RegisterSelGrafClinDialog();
  RegisterChartWidgets();
  RegisterRecordWindows();
}

// The result is dropped: the call is made for its drawing work alone.
void PrepareChartPictures() { chartzones::StandardPicture(); }
