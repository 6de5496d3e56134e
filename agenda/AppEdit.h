#pragma once
// TAppEditDlg ("Inserimento appuntamento"): the modal editor of one appointment,
// bound to the current row of the agenda dataset. The base view opens it
// (TAgAbs::ModificaAppuntamento) and posts or cancels the row after it closes.
// The dialog asks the main program for patients and treatments and takes the
// answers through its own window (class "TAppEditDlg").
#include <QDialog>
#include <QTime>

#include "DataSet.h"
#include "MemDataSet.h"
#include "IpcTypes.h"

namespace rpt {
class Report;
}
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TAgAbs;
namespace ipc {
class Window;
}

class TAppEditDlg : public QDialog {
  Q_OBJECT
public:
  TAppEditDlg(ds::DataSet* dataSet, TAgAbs* view, QWidget* parent = nullptr);
  ~TAppEditDlg() override;
  // The stock-note button: a note appended to the appointment's note.
  void NoteTipiche();

  ipc::HWND hw = 0;          // the main program's window, 0 when there is none
  double Finterv = 0;        // the agenda's interval as a fraction of a day
  QTime oraIn;               // start of the slot
  // The "Memo" template over this appointment, prepared; converti: an old template
  // is converted (printing), else a missing one raises "Report non trovato".
  bool PreparaMemo(rpt::Report& report, ds::MemDataSet& table, bool converti);
  void EmailAppuntamento();  // PDF and calendar file by e-mail
  void SmsAppuntamento();
  // The SMS number from the phone label: after "cell " without . / - and blanks, "+39" in front.
  static QString NumeroSms(const QString& label);
  int curRecordMem = 0;      // view column of the cell

  QLineEdit* DBEdit2 = nullptr;   // APPUNT
  QPushButton* BtnNote = nullptr, *BtnPrest = nullptr;
  QLabel* LabelTel = nullptr;
  QComboBox* Icona = nullptr;     // STATO
  QSpinBox* SpinTempo = nullptr;  // TEMPO
  QLabel* LabelDalle = nullptr, *LabelAlle = nullptr, *LabelData = nullptr, *LabelAg = nullptr;
  QPlainTextEdit* DBMemo1 = nullptr;  // NOTE
  QFrame* Shape1 = nullptr;
  QPushButton* BtnAnnullaColore = nullptr, *BtnColoreAtt = nullptr;
  QComboBox* DbOp = nullptr;      // OP
  QCheckBox* CheckRis = nullptr;  // P
  QLineEdit* DBEdit1 = nullptr;   // BADGE
  QGroupBox* GroupConferma = nullptr;
  QPushButton* BtnOra = nullptr, *BtnCancConferma = nullptr;
  QDateEdit* DataConferma = nullptr;
  QTimeEdit* OraConferma = nullptr;
  QComboBox* CodConferma = nullptr;
  QAction* CancellaEntryId = nullptr;
  QTimeEdit* OraArrivo = nullptr, *OraServito = nullptr;
  QComboBox* StatoArrivo = nullptr;
  QLabel* LabelRefresh = nullptr;
  QPushButton* BtnStampa = nullptr, *BtnEmail = nullptr, *BtnSms = nullptr;
  QPushButton* BtnOK = nullptr, *BtnAnnulla = nullptr, *BtnSeleziona = nullptr, *BtnIncolla = nullptr,
               *BtnNuovoPaz = nullptr;

  ipc::HWND handle() const;
  int IntervalloMinuti() const;
  // Shows the network warning instead of the cloud identifier.
  void MostraVariatoInRete();
  // The length's maximum (free slots after the cell); hidden when 0.
  void ImpostaMassimoTempo(int count);
  void SetColore(int colour);
  // The sample alone (the cell's colour when the editor opens).
  void SetColoreCampione(int colour);
  // Shows the row's values again (after the row was appended or changed outside the editors).
  void Aggiorna();
  // The answers of the main program and the dialog's own actions.
  void AggiornaFine();
  void ConfermaAdesso();
  void CancellaConferma();
  void CancellaEntryIdClick();
  void RichiestaTelefoni(const QString& badge);
  void StampaAppuntamento();
  // The window procedure (WM_COPYDATA 200 to 203, EMAILDAAGENDA answers).
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM wp, ipc::LPARAM lp);

protected:
  void showEvent(QShowEvent* e) override;

private:
  void build();
  void bindAll();
  void putInEdit();
  void mostraAggiornamento();
  void mostraTelefoni(const QString& text);
  void fromCopyData(quint32 code, const QString& text);
  ds::Field* field(const char* name) const;
  void readTimes();
  void writeConferma();

  ds::DataSet* m_ds;
  TAgAbs* m_view;
  ipc::Window* m_window = nullptr;
  bool m_loading = false;
};
