#pragma once
// Finding appointments: the result window TAppRicercaFrm ("Ricerca
// Appuntamenti", one tool window reused), the criteria dialog TRicercaAppDlg
// ("Ricerca") and the tick list TSelectAppDlg used before deleting.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "AgRec.h"
#include "IpcTypes.h"
#include "MemDataSet.h"

class QLineEdit;
class QComboBox;
class QCheckBox;
class QListWidget;
class QToolBar;
class QAction;
class QLabel;
class QFrame;
namespace ipc {
class Window;
}
namespace ui {
class DateEdit;
class TGridView;
}
namespace rpt {
class Report;
}

class TAppRicercaFrm : public QWidget {
  Q_OBJECT
public:
  explicit TAppRicercaFrm(QWidget* parent = nullptr);
  ~TAppRicercaFrm() override;

  agenda::TAgRec Arec;  // Data (dd/MM/yyyy), App, Badge
  // "Sms Appuntamenti" and "PDF/ICAL Email" of the listed appointments.
  QString TestoSmsAppuntamenti();
  void SmsAppuntamenti();
  void EmailAppuntamenti();
  ds::MemDataSet kbmMemTable1;
  ui::TGridView* cxGrid1DBTableView1 = nullptr;
  QToolBar* Barra = nullptr;
  QComboBox* TBXOp = nullptr;
  QCheckBox* CBOggi = nullptr;  // "Singola Giornata"
  QAction* ButtonStampa = nullptr;
  QHash<QString, QAction*> Comandi;  // the window's commands by object name

  enum class TModo { Semplice, Operatore, Giornata };
  // Runs the search; a start date that is not one raises its error, nothing searched.
  void Ricerca(TModo modo = TModo::Semplice);
  // Shows only the rows of an icon (> 0) and of an activity colour (valid); none: every row.
  void FiltraRisultati(int icona, const QVariant& colore);
  void VaiA();
  void CancellaTutti();
  void MostraOperatore(bool on);
  // Printing of the list ("Memo", or "MemoOP" with the operator search).
  enum class TStampa { Immediata, Dialogo, Anteprima, Design, Pdf };
  void Stampa(TStampa how);
  void ImportaReport();
  void EsportaReport();
  void ImpostazioniStampa();
  QString NomeReport() const;

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  bool caricaReport(rpt::Report& r);
  void leggiStampante();
  bool m_impostando = false;
  bool m_ripristina = false;
  bool m_operatore = false;  // the operator search: its box and "Singola Giornata" shown
  int m_icona = 0;
  QVariant m_colore;
};

// The result window while it exists (made by AppRicerca()).
TAppRicercaFrm* AppRicercaFrmCorrente();
TAppRicercaFrm* AppRicerca();

class TRicercaAppDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRicercaAppDlg(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;  // appointment text
  QLineEdit* Edit2 = nullptr;  // search code
  ui::DateEdit* DateTimePicker1 = nullptr;
  QComboBox* ImgCb = nullptr;
  QComboBox* CBAttivita = nullptr;
  QFrame* Shape1 = nullptr;
  bool HaCriteri() const;
  // "A&pplica": the search in the result window, with the icon and activity filters.
  void Applica();
  // The main program's answer to "&Seleziona" (text before the first comma, then the next field).
  void PazienteScelto(const QString& text);
  ipc::HWND handle() const;

private:
  ipc::Window* m_window = nullptr;
};

class TSelectAppDlg : public QDialog {
  Q_OBJECT
public:
  TSelectAppDlg(ds::MemDataSet& rows, bool conGruppo, QWidget* parent = nullptr);
  QListWidget* Lista = nullptr;
  // Writes the ticks into the table's Select field.
  void Applica(ds::MemDataSet& rows);
};
