#pragma once
// TChiusuraAnnoF "Chiusura Anno": the year-end closing of the stock (see
// rules/ChiusuraAnno.h). The archive's name is proposed after the year and can be
// chosen with the connection dialog; "Avvia l'archiviazione" asks, archives,
// clears and tells the user to restart the program.
#include <QDate>
#include <functional>

#include "MagaFrm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;
class TOpenDatabaseDlg;

namespace stock {

class TDMMag;

class TChiusuraAnnoF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TChiusuraAnnoF(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  QTextEdit* MemoTesto;
  QLineEdit* EditArchivio;      // the archive's connection string
  QToolButton* BtnScegli;       // "Scegli il Database di configurazione"
  QPushButton* BtnAvvia;        // "Avvia l'archiviazione"
  QLabel* LabelStato;           // the services' progress

  void Avvia() override {}
  // The button beside the edit: the connection dialog, its log-in boxes hidden.
  void ScegliArchivio();
  // "Avvia l'archiviazione". True when the closing was made.
  bool AvviaArchiviazione();

  // The day the archive's year counts from (tests fix it).
  static std::function<QDate()> Today;
  // How the connection dialog runs (exec by default; tests set its controls).
  static std::function<int(TOpenDatabaseDlg&)> RunDatabaseDialog;
};

}  // namespace stock
