#pragma once
// TSistemaTSRecordDlg "Record Sistema TS": edits the current record of the screen's
// list, computes its fiscal code, takes a convention amount, and sends it on its own
// through the screen's hooks. While it is open the list refuses to post a record
// that fails CheckRecordForSave.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class TSFiscalCodePanel;
class TSistemaTSRecords;
namespace ds {
class DataSet;
}
namespace ui {
class DateEdit;
}

class TSistemaTSRecordDlg : public QDialog {
  Q_OBJECT
public:
  TSistemaTSRecordDlg(TSistemaTSRecords& records, QWidget* parent = nullptr);
  ~TSistemaTSRecordDlg() override;

  // The screen's side: send buttons (Tag 0, 1, 2; true closes the dialog with OK),
  // "Esito" and "Recupera warning". An empty send hook hides the send buttons.
  std::function<bool(int tag)> onSend;
  std::function<void()> onEsito;
  std::function<void()> onRecuperaWarning;
  // The municipalities of the fiscal-code panel (CODICE, COMUNE).
  ds::DataSet* comuni = nullptr;

  // Showing steps (checks on, P.Iva, fiscal code checked, fields enabled).
  void FormShow();
  void OperazioneChanged();
  void DataPagamentoExit();
  void DataPagamentoChosen(const QDate& d);
  void DataFatturaExit();
  void ShowFiscalCodePanel();  // "..."
  void CalcolaCodiceFiscale();
  void ShowConvention();       // "Conv"
  void ConvenzioneTyped();
  void ConfermaConvenzione();  // "Conferma"
  void HidePanels();           // "Esci"
  void SalvaEContinua();
  void Ok();
  void Cancel();

  bool oldinviato = false;

  QLineEdit* EditCF;
  QPushButton* BtnCF;
  ui::DateEdit* EditDataPagamento;
  QComboBox* ComboOperazione;
  ui::DateEdit* EditData;
  QLineEdit* EditNumDoc;
  QDoubleSpinBox* EditImporto;
  QComboBox* ComboTipoSpesa;
  QCheckBox* CheckAnticipato;
  ui::DateEdit* EditRimborsoData;
  QLineEdit* EditRimborsoNum;
  QSpinBox* EditDispositivo;
  QCheckBox* CheckInviato;
  QCheckBox* CheckErrore;
  QLineEdit* EditProtocollo;
  QLineEdit* EditEsito;
  QLineEdit* EditDescrizione;
  QLineEdit* EditIntestazione;
  QLabel* LabelPiva;
  QPushButton* BtnEsito;
  QPushButton* BtnInserisci;
  QPushButton* BtnVaria;
  QPushButton* BtnCancella;
  QPushButton* BtnConv;
  QPushButton* BtnRecuperaWarning;
  QPushButton* BtnSalvaContinua;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;
  TSFiscalCodePanel* PanelCF;
  QWidget* PanelConv;
  QLineEdit* EditImponibile;
  QLineEdit* EditBollo;
  QLineEdit* EditIva;
  QLineEdit* EditSpesa;
  QDoubleSpinBox* EditImpConv;
  QLineEdit* EditSpesaNuova;
  QPushButton* BtnConferma;
  QPushButton* BtnEsciConv;

protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

private:
  // Posts through the save checks; false (message shown) when refused.
  bool post();
  void enableByOperation();
  void send(int tag);
  TSistemaTSRecords& R;
  QStackedWidget* m_panels;
  bool m_checks = false;
  bool m_shown = false;
};
