#pragma once
// The page "Immagini" of the settings dialog: the image storage row IMP_IMMAGINI
// in a vertical grid with category rows (folder chooser, FTP password masked),
// the device settings of the two X-ray devices ("..." beside each device combo,
// form "Impostazioni sensore"), the VixWin check on choosing a device. The
// combos themselves, the video and scanner settings and "Apri Immagini" are the
// frame's (written at OK).
#include <QDialog>
#include <QWidget>
#include <functional>

#include "images/SensorSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDMClt;
namespace ui {
class PropertyGrid;
}

// "Impostazioni sensore": the values of one device.
class TImpSensoreDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpSensoreDlg(QWidget* parent = nullptr);
  QLineEdit *EditNome, *EditDpi, *EditAppName, *EditExchangeFile, *EditExchangeParam, *EditExchangeCommand, *EditFmtData;
  QCheckBox *CheckCollegaSubito, *CheckSaveToJpeg, *CheckVaiA, *CheckCodPersNum, *CheckExParam;
  QPushButton *BtnOk, *BtnCancel;
  QStringList Devices;  // the device list, for the name check
  int Index = -1;
  void SetValues(const sensors::TSensoreSettings& s);
  sensors::TSensoreSettings Values() const;
  void accept() override;  // refuses a name that cannot be a key of [Sensori]
};

class TPageImmagini : public QWidget {
  Q_OBJECT
public:
  TPageImmagini(TDMClt& dm, QComboBox* sensore1, QComboBox* sensore2, QWidget* parent = nullptr);
  QPushButton* SpeedButton16;   // "..." of "RX Digitale 1" (tag 0)
  QPushButton* SpeedButton16b;  // "..." of "RX Digitale 2" (tag 1)
  QPushButton* BtnImgImpFile;   // "Impostazioni salvataggio immagini per singolo file dati"
  ui::PropertyGrid* cxDBVerticalGrid1;  // IMP_IMMAGINI
  // Replaceable folder chooser ("Cartella immagini"; tests answer it): the folder, empty on cancel.
  std::function<QString(const QString& current)> ChooseFolder;
  void CBSensore1CloseUp(QComboBox* combo);
  void SpeedButton16Click(int tag);
  void cxDBVerticalGrid1EXTERNAL_FOLDER1EditPropertiesButtonClick();

private:
  TDMClt& m_dm;
  QComboBox *m_sensore1, *m_sensore2;
};
