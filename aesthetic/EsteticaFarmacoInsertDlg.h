#pragma once
// TEsteticaFarmacoInsertDlg "Elemento Prescrittivo": one catalogue item at a
// time, names taken from the clipboard while it shows; TEsteticaPosologieDlg
// "Lista": one kind of short-list rows (posologies, brands, sub-types, types).
// Both work on the current prescription dialog's datasets.
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TEsteticaFarmacoSelectDlg;
class TEsteticaPrescrDlg;
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TEsteticaFarmacoInsertDlg : public QDialog {
  Q_OBJECT
public:
  TEsteticaFarmacoInsertDlg(QWidget* parent, TEsteticaPrescrDlg* prescr);
  ~TEsteticaFarmacoInsertDlg() override;

  // Published fields.
  QPointer<TEsteticaFarmacoSelectDlg> fEsteticaFarmacoSelectDlg;
  bool isdirty = false;
  bool isLoading = false;

  // The opener's choices: list names, navigator and "Salva e continua" shown.
  void ImpostaListe(const QStringList& nomi);
  void NascondiNavigazione();

  // Commands.
  void SalvaEContinua();
  void ClipboardCambiata();
  void TipoScelto();

  // Controls (component names as objectName).
  QLineEdit *EditId = nullptr, *EditCodice = nullptr, *EditNome = nullptr, *EditDescrizione = nullptr;
  QComboBox *CBPosologia = nullptr, *CBMarca = nullptr, *CBTipo = nullptr, *CBSottotipo = nullptr, *CBBiotipo = nullptr,
            *CBLista = nullptr, *CBStato = nullptr;
  QToolButton* BtnPosologia = nullptr;
  QWidget* Navigatore = nullptr;
  QPushButton *BtnOk = nullptr, *BtnAnnulla = nullptr, *BtnSalvaContinua = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void CreaControlli();
  void RiempiScelte();
  void AbilitaPerTipo(const QVariant& tipo);
  void NuovoConValori(const QVariantList& valori);
  TEsteticaPrescrDlg* FPrescr;
  bool FMostrato = false;
};

class TEsteticaPosologieDlg : public QDialog {
  Q_OBJECT
public:
  // The kind dataset the opener gives it (IBPosologie, IBAziende, IBSottoTipi, IBTipi).
  TEsteticaPosologieDlg(QWidget* parent, TEsteticaPrescrDlg* prescr, ds::SqlDataSet* kind);
  void NascondiId();
  // After OK: the chosen row's description (the kind dataset is on it).
  QString Scelta() const;
  void Nuovo();     // navigator's insert: a new row numbered by the kind's rule
  void Elimina();   // the current row

  QTableView* cxGrid1 = nullptr;
  ds::DataSetModel* Modello = nullptr;
  QPushButton *BtnNuovo = nullptr, *BtnElimina = nullptr, *BtnOk = nullptr, *BtnCancel = nullptr;

protected:
  void done(int r) override;

private:
  TEsteticaPrescrDlg* FPrescr;
  ds::SqlDataSet* FKind;
};

// The posology cell of the prescription lines: the posology texts (free text
// allowed) and the ellipsis button that alone opens the short list; its choice
// is written into the cell's field, the line put in edit state.
class TPosologiaDelegate : public QStyledItemDelegate {
public:
  TPosologiaDelegate(TEsteticaPrescrDlg* prescr, QObject* parent) : QStyledItemDelegate(parent), FPrescr(prescr) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
  TEsteticaPrescrDlg* FPrescr;
};

// Opens the short list of a kind (0 posologies .. 3 types) over the catalogue
// dialog's or the prescription dialog's datasets: the chosen description after
// OK, a null string otherwise.
QString ApriListaKind(QWidget* parent, TEsteticaPrescrDlg* prescr, int tipo, bool nascondiId);
// "Nuovo" (nuovo true) and "Modifica" of the catalogue dialog.
bool ApriElemento(TEsteticaFarmacoSelectDlg* catalogo, TEsteticaPrescrDlg* prescr, bool nuovo);
