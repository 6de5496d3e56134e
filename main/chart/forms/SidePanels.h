#pragma once
// Small side panels of the chart window, each on its own dock:
// - TPhotoPanel ("Foto", DockFoto): the patient's FOTO; a double click zooms it, the
//   toolbar takes a photo or a webcam frame (the data module's commands).
// - TRegistersPanel ("Registrazioni varie", DockReg, ActionClinVisPannReg): one button
//   per custom record mask (LoadRecordButtons; by default "Reg Radiazioni" Tag 1 and
//   "Lotto Impianti" Tag 2), bold when the patient has records of that kind
//   (NOTE.VIS_CLINICA = Tag + 1); a click opens the records (TNoteClinAggiuntiveDlg).
// - TSignaturePanel ("Firme", DockFirme): the patient's and the operator's signature
//   pictures the chart report prints ("FirmaPaziente", "FirmaMedico").
#include <QImage>
#include <QMap>
#include <QWidget>
#include <functional>

#include "CustomRecordCommands.h"

class QLabel;
class QPushButton;
class QToolBar;
class TNoteClinAggiuntiveDlg;
namespace ds {
class SqlDataSet;
}

class TPhotoPanel : public QWidget {
  Q_OBJECT
public:
  explicit TPhotoPanel(QWidget* parent = nullptr);
  QLabel* ImageFoto;
  QToolBar* ToolbarFoto;
  void Refresh();  // the current patient's FOTO, empty without one

protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

// Buttons (IRegistersPanel): the custom record masks (LoadRecordButtons), in order.
class TRegistersPanel : public QWidget, public IRegistersPanel {
  Q_OBJECT
public:
  // imp: the mask definitions (IMP_MODULE) a window keeps of its own; the data
  // module's IBImpFunction when none.
  explicit TRegistersPanel(QWidget* parent = nullptr, ds::SqlDataSet* imp = nullptr);
  TNoteClinAggiuntiveDlg* RecordsDlg = nullptr;  // made at the first click, kept until the masks change
  QWidget* Widget() override { return this; }
  // Rebuilds the buttons (MsgAggiornaRegistrazioni 2226 too).
  void LoadButtons() override;
  // Bold marks from the patient's record counts; enabled only with an open folder.
  void Refresh();
  // The custom records of a button's kind.
  void ButtonClicked(QPushButton* button);

private:
  ds::SqlDataSet* maskDataSet() const;
  ds::SqlDataSet* FImp = nullptr;
};

class TSignaturePanel : public QWidget {
  Q_OBJECT
public:
  explicit TSignaturePanel(QWidget* parent = nullptr);
  QLabel* ImageFirmaPaz;   // "Raccogli la firma del paziente"
  QLabel* ImageFirmaMed;   // "Raccogli la firma del medico"
  QPushButton* BtnFirmaPaz;  // "Firma paziente"
  // At each refresh: the operator's signature with a patient, cleared without.
  void Refresh();
  // The patient signs on the device into his picture.
  void FirmaPaziente();
  // The operator signs on the device, else a picture file is chosen.
  void FirmaMedico();
  // After a real print (1028 wParam 0) without a Wacom tablet: the patient's signature goes.
  void StampaEseguita(int wParam);
  QImage PatientSignature() const;
  QImage OperatorSignature() const;

protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};
