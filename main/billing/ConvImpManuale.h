#pragma once
// TconvimpmanualeDlg "Importi Convenzionati Inseriti Manualmente": an amount split
// by hand between insurer and patient. The caller sets IMPORTOCONV (insurer share)
// and IMPORTOFAT (the whole amount) before showing it and reads IMPORTOCONV after
// OK. "Fondo" is shown only when an invoice row is handed in (its CONVENZIONATO).
#include <QDialog>
#include <QStringList>

#include "Currency.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TconvimpmanualeDlg : public QDialog {
  Q_OBJECT
public:
  // invoice: the invoice row whose CONVENZIONATO "Fondo" edits (nullptr: no "Fondo");
  // fondi: the insurers offered.
  explicit TconvimpmanualeDlg(QWidget* parent = nullptr, ds::DataSet* invoice = nullptr,
                              const QStringList& fondi = {});

  Currency IMPORTOCONV, IMPORTOFAT;

  QLabel* LabelImportoFt;       // "Importo Ft"
  QLineEdit* EditImportoEnte;   // "Importo Ente"
  QLineEdit* EditImportoPaz;    // "Importo Paziente"
  QComboBox* ComboFondo;        // "Fondo"
  QPushButton *ButtonOk, *ButtonCancel;

protected:
  void showEvent(QShowEvent* e) override;

private:
  bool m_setting = false;
  void enteEdited(const QString& text);
  void pazEdited(const QString& text);
};
