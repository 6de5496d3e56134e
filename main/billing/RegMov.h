#pragma once
// TRegMovDlg "Registrazione movimenti": the practice's general movements
// (income, expense, giro between cash desks, entries without cash desk) as
// money records of the placeholder registry row 0 of a data file, each with at
// most one attached document (DOCUMENTI, IDTIPO '6'). The dialog edits the
// movements dataset its opener hands it and owns only its document query.
#include <QDialog>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
namespace ds {
class DataSet;
class SqlDataSet;
}
namespace db {
class Database;
class Transaction;
}

// Fills a lookup list from a dataset: an empty first entry, then each code (item
// data) shown with its description.
void FillLookupCombo(QComboBox* combo, ds::DataSet* source, const char* code = "SIGLA",
                     const char* descr = "DESCRIZIONE");

// The lists the dialog offers, given by its opener: the accounting settings
// (IMP_CONTAB), headings, cash desks, operators, accounts, payment types and sector
// studies; ContiDelTipo puts the accounts of one kind ("R" revenue, "C" cost) into DSConti.
struct TRegMovLookups {
  ds::DataSet* DSImpCont = nullptr;
  ds::DataSet* DSIntest = nullptr;
  ds::DataSet* DSCasse = nullptr;
  ds::DataSet* DSOp = nullptr;
  ds::DataSet* DSConti = nullptr;
  ds::DataSet* DSTipoPag = nullptr;
  ds::DataSet* DSStudiSettore = nullptr;
  std::function<void(const QString& kind)> ContiDelTipo;
};
// The main data module's lists.
TRegMovLookups MainRegMovLookups();

class TRegMovDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRegMovDlg(ds::SqlDataSet& movimenti, QWidget* parent = nullptr);  // MainRegMovLookups()
  TRegMovDlg(ds::SqlDataSet& movimenti, TRegMovLookups lookups, QWidget* parent = nullptr);
  ~TRegMovDlg() override;

  int initTipo = 3;  // the kind given to the next new movement

  // The data files the list offers (connection and transaction), the current one selected.
  void SetFiles(const std::vector<std::pair<db::Database*, db::Transaction*>>& files, const QStringList& names,
                int current);
  void AppendRecord();
  // Before the data module acquires a document: refuses a second one.
  void CanAcquireDoc();
  // After the document store appended the current row of IBQueryDoc: links it.
  void AggiornaStatoDoc();
  // Kind click: clears what the kind has not and switches the accounts.
  void TipoClick(int tipo);
  void ContoScelto();
  void IntestazioneScelta();
  void TipoPagScelto();
  void GiroScelto();
  // OK's save; false when refused (the dialog stays open with the edit pending).
  bool Salva();
  void SalvaEContinua();
  void Scollega();
  void CambiaFile(int index);
  void ApriAllegato();
  void accept() override;
  void reject() override;

  ds::SqlDataSet* IBQueryDoc = nullptr;
  QButtonGroup* RGTipo = nullptr;
  QDateEdit* EditData = nullptr;
  QComboBox *cbCassa = nullptr, *cbGiro = nullptr, *cbConto = nullptr, *cbOperatore = nullptr, *cbTipoPag = nullptr,
            *cbIntestazione = nullptr, *cbStudiSett = nullptr, *cbFile = nullptr;
  QLineEdit *EditDescrPag = nullptr, *EditDescrizione = nullptr, *EditImporto = nullptr, *EditIva = nullptr,
            *EditRa = nullptr, *EditBolli = nullptr, *EditCodCassa = nullptr, *EditCodConto = nullptr;
  QLabel *LabelTotale = nullptr, *LabelFile = nullptr, *ImageSigned = nullptr;
  QPushButton *BtnSalvaContinua = nullptr, *BtnScollega = nullptr, *BtnScansione = nullptr, *BtnCollegaFile = nullptr,
              *BtnFirma = nullptr;
  QCheckBox* CBFirma = nullptr;
  QWidget* PanelStudi = nullptr;

  // The main program's document commands ("&Scansione", "Collega file", the later
  // "Firma" of the linked document), handed in by the opener; without them (the
  // summaries program) the buttons say where to use them.
  std::function<void()> onScansione, onCollegaFile, onFirma;
  // "Firma" is on for a linked, unsigned document acquired without the box.
  void FirmaUpdate();

  // "Reg Movimenti" of the supplier folder: the opening steps, modal.
  static void OpenFromSupplierFolder(QWidget* parent);

protected:
  bool eventFilter(QObject* o, QEvent* e) override;  // a click on the file label opens the file

private:
  void ShowKind(int tipo);
  void SwitchAccounts(const QString& kind, bool writeFirst);
  void ShowTotal();
  void ShowDocument();
  void ResetDocument();
  void RefreshEditors();
  QString Text(const char* field) const;
  void Set(const char* field, const QVariant& value);
  void Edit();

  ds::SqlDataSet& m_mov;
  TRegMovLookups m_lk;
  std::vector<std::pair<db::Database*, db::Transaction*>> m_files;
  QString m_accounts;  // kind of the accounts list: "R" or "C"
  bool m_updating = false;
};
