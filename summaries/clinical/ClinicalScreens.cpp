/*
 * Registers the screens with tags 13 and 24, and runs a screen's load under a wait box, which
 * supplies the file-error and stop callbacks that the reading uses.
 */
#include "ClinicalScreens.h"

#include "DataSet.h"
#include "FileReading.h"
#include "PrestFatt.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "StatClin.h"

void RegisterClinicalScreens() {
  RegisterRiepScreen(13, [](QWidget* p) -> TRiepForm* { return new TStatClinFrm(p); });
  RegisterRiepScreen(24, [](QWidget* p) -> TRiepForm* { return new TPrestFattFrm(p); });
}

void LoadUnderWaitBox(QWidget* screen, TDatiGenForm& form, TFileReading& reading, ds::DataSet& table,
                      const std::function<void(const std::vector<db::Database*>&)>& load) {
  const std::vector<db::Database*> files = TickedFiles(form);
  // Held until the wait box is gone and the table's controls are back on, so the message comes
  // after both.
  QString failure;
  {
    TRiepLoad box(screen, &form);
    reading.onFileError = box.FileError();
    reading.stopRequested = box.Stop();
    table.disableControls();
    try {
      load(files);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    table.enableControls();
    box.Finish(reading.stopped);
  }
  if (!failure.isEmpty()) ui::error(failure);
}
