#pragma once
// The page "Contabilità" of the settings dialog: cash desks and banks with
// their yearly balances, accounts, the invoice and quote print options,
// payment types, VAT rates and sector studies.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TDMClt;
class TFrameImpFattFr;
class TFrameImpPrevFrm;
namespace ds {
class DataSetModel;
}

class TPageContabilita : public QWidget {
  Q_OBJECT
public:
  TPageContabilita(TDMClt& dm, QWidget* parent = nullptr);

  QTabWidget* PageControlCont;  // "Cassa/Banche", "Conti", "Fatturazione", "Preventivo", "Tipo di pagamenti", "Iva", "St. Sett."
  // "Cassa/Banche"
  QTableView *cxGridCassa, *cxGridSaldi;
  QCheckBox* CheckIdleTimer;    // "Associa i pagamenti alle prestazioni cliniche "
  QComboBox* ComboBollo;        // "ID Marca da Bollo in fattura"
  QFormLayout* FormCassa;       // the frame adds "Data di consolidamento prestazioni" here
  QGroupBox* GroupArchivio;     // "File di archiviazione della contabilità" (hidden)
  QLineEdit* EditGdbCont;
  QPushButton *SpeedButton23, *ButtonSostCassa;
  // "Conti"
  QComboBox* ComboBoxTipoConti;
  QTableView* cxGridConti;
  QCheckBox* CheckSuddConti;    // "Suddivi in conti i pagamenti pazienti" (ticked = 0)
  QPushButton* ButtonSostConti;
  // "Fatturazione", "Preventivo"
  TFrameImpFattFr* FrameFatt;
  TFrameImpPrevFrm* FramePrev;
  // "Tipo di pagamenti", "Iva"
  QTableView *cxGridTipoPag, *cxGridIva;
  QCheckBox* CheckModPagNeed;   // "Obbliga inserimento modalità di pagamento" (posted at once)
  // "St. Sett."
  QTableView* cxGrid12;
  QPushButton *BtnStAdd, *BtnStSalva, *BtnStRicarica, *BtnImportaXml, *BtnEsportaXml;
  QCheckBox* CheckNoStudiSett;  // "Disabilita studi di settore"

  // After the page's datasets opened.
  void Load();
  void ComboBoxTipoContiChange();
  void Button4Click(int tag);   // "Sostituisci Sigla": 0 accounts, 1 cash desks
  void SpeedButton23Click();    // the accounting archive file
  void EsportaXml1Click();
  void ImportaXml1Click();

private:
  TDMClt& m_dm;
};
