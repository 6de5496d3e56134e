#pragma once
// Operator administration windows: "Operatori" (one operator row), "Gestione
// avanzata operatori" (practice options and the rights grid), "Record Clinico"
// (clinical-field switches) and "Profili Operatori". They work on the data
// module's datasets handed in (TOperatorData), posting into the configuration
// database's shared transaction; the rules are in OperatorRules.h.
#include <QDialog>
#include <QPointer>

#include "FontText.h"

class QCheckBox;
class QPushButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListView;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class SqlDataSet;
class DataSet;
class DataSetModel;
}  // namespace ds

// The data module's datasets the windows work on.
struct TOperatorData {
  ds::SqlDataSet* IBDSOperatori = nullptr;  // real operators ("... where OP_NO_CLINICO > -1")
  ds::SqlDataSet* IBOP_VAR = nullptr;       // rights row of :SIGLA
  ds::SqlDataSet* IBOPProfili = nullptr;    // profiles joined to their rights
  ds::SqlDataSet* IBIMP_CLIN = nullptr;     // practice settings row
  ds::SqlDataSet* IBDSTipologie = nullptr;  // treatment types (percentages)
  ds::SqlDataSet* IBSQLDB = nullptr;        // "select * from DB where vista = :vista"
  db::Database* config = nullptr;           // the configuration database
  db::Transaction* tr = nullptr;            // its shared transaction
};

// The datasets above as the data module (TDMClt) holds them; a template, so that this
// folder needs no link to the data module.
template <class TDataModule>
TOperatorData OperatorDataOf(const TDataModule& dm) {
  TOperatorData d;
  d.IBDSOperatori = dm.IBDSOperatori;
  d.IBOP_VAR = dm.IBOP_VAR;
  d.IBOPProfili = dm.IBOPProfili;
  d.IBIMP_CLIN = dm.IBIMP_CLIN;
  d.IBDSTipologie = dm.IBDSTipologie;
  d.IBSQLDB = dm.IBSQLDB;
  d.config = dm.IBDatabaseConfig;
  d.tr = dm.IBTransactionConfig;
  return d;
}

// The colour swatch and the font sample of a row with COLORE and FONT (operators,
// treatment types): loaded on show, written back when the user picks.
class TColorFontBinder : public QObject {
  Q_OBJECT
public:
  TColorFontBinder(QPushButton* swatch, QPushButton* sample, ds::DataSet* row, QWidget* owner);
  // The swatch takes COLORE unless the row is new; the sample the parsed FONT
  // (a text that does not parse leaves it as designed).
  void Load();
  void SetColor(const QColor& c);
  void SetFont(const QFont& f);

private:
  QPushButton *m_swatch, *m_sample;
  ds::DataSet* m_row;
  TColor m_fontColor = clWindowText;
};

// The rights grid: an "Amministratore" row (OP_ADMIN) on top, then each category of
// OP_VAR_DEFINE with a row per right column of OP_VAR it defines (the column
// name in Qt::UserRole); OP_PROFILO and OP_CLIN_BLOCCA rows have no check.
void BuildRightsGrid(QTreeWidget* grid, db::Database* config, db::Transaction* tr, const QStringList& columns);
QTreeWidgetItem* FindRightRow(QTreeWidget* grid, const QString& column);
void ShowRightChecks(QTreeWidget* grid, ds::DataSet* rights);

// Refuses (message, false) to leave no active administrator when the operator
// `sigla` stops being one: unticked, or his account disabled.
bool CanStopBeingAdmin(const TOperatorData& d, const QString& sigla);

class TOperatoriDlg : public QDialog {
  Q_OBJECT
public:
  TOperatoriDlg(const TOperatorData& data, QWidget* parent = nullptr);

  bool opav = false;  // operator log-in in force: the agenda field shows
  QLineEdit *EditSigla, *EditDescrizione, *EditPercentuale, *EditLogin, *EditCodiceAut, *EditNomeCompleto,
      *EditMansione, *EditIscrOrdine, *EditShowAgenda;
  QLineEdit* EditPwd;  // a new password, stored as its hash; empty = unchanged
  QLabel* LabelShowAgenda;
  QComboBox* ComboNoScadPass;  // 0 "Scade ogni 3 mesi", 1 "Non scade mai", 2 "Scade ogni giorno", 3 "Scade ogni mese"
  QDateEdit* EditDataScadPass;
  QCheckBox *CheckDisattivo, *CheckNoClinico, *CheckNoRiepiloghi, *CheckRivalsa, *CheckRA;
  QPushButton* ShapeColore;  // the colour swatch
  QPushButton* LabelFont;    // sample "AaBbC"; a click opens the font dialog
  QLabel* ImageFirma;
  QToolButton* ButtonFirma;  // "Acquisci Firma": "da Dispositivo Firma...", "da File...", "Cancella"
  QPushButton* ButtonPerc;   // "..." percentages
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void FormShow();
  TColorFontBinder* ColorFont;
  void NoScadPassChange();
  void DisattivoClick();
  // The picture file (any format Qt reads) stored as a 32-bit BMP in FIRMA.
  void LoadFirmaFromFile(const QString& path);
  void ClearFirma();
  // true when the dialog may close with that result.
  bool FormCloseQuery(int result);
  void done(int r) override;
  // The percentages window for this operator ("..."); replaced by the caller.
  std::function<void(const QString& sigla)> OpenPercentuali;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TOperatorData m_d;
  ds::SqlDataSet* ds() const { return m_d.IBDSOperatori; }
  void editRow();
  bool m_loading = false;
};

class TImpCampiClinDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpCampiClinDlg(ds::DataSet* opVar, QWidget* parent = nullptr);
  QListWidget* cxCheckListBox1;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QString Text() const { return m_text; }
  // OK with a changed text: OP_CLIN_BLOCCA takes it, OP_ADMIN 0, posted.
  void Accept();

private:
  ds::DataSet* m_opVar;
  QString m_text;
  bool m_sync = false;
  void sync();
};

class TImpProfiliDlg : public QDialog {
  Q_OBJECT
public:
  // picking: the list alone, for choosing a profile; otherwise management.
  TImpProfiliDlg(const TOperatorData& data, bool picking, QWidget* parent = nullptr);
  QListWidget* ListProfili;       // "<Profili non impostati>" when empty
  QPushButton* ButtonAdd;         // "+" "Nuovo Profilo Operatore"
  QPushButton* ButtonDel;         // "-" "Elimina Profilo Operatore"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QTreeWidget* cxDBVerticalGrid1 = nullptr;  // management: the selected profile's rights
  QString ChosenCode() const;     // the selected profile's code, empty when none
  void ButtonAddClick();
  void ButtonDelClick();
  void Reload();
  // Management: the rights row follows the selected profile.
  void ProfileChanged();
  void done(int r) override;  // the rights row goes back to the operator

private:
  TOperatorData m_d;
  QString m_operator;  // the operator the rights row was on
  bool m_building = false;
};

class TGestAvOpDlg : public QDialog {
  Q_OBJECT
public:
  TGestAvOpDlg(const TOperatorData& data, QWidget* parent = nullptr);

  QCheckBox* CheckPostOpFisso;  // "Abilita la gestione avanzata degli operatori"
  QComboBox *ComboOpNewPaz, *ComboOpNewCar, *ComboOpNewTer, *ComboOpNewPag;
  QLineEdit* EditOpPag;         // operator of value 2 of OP_NEWPAG
  QCheckBox *CheckCambioOpFatte, *CheckConfCambioOp, *CheckCommitAlways, *CheckPwdOp, *CheckOpAutCode, *CheckNoModAnam,
      *CheckAbilitaLog;
  QPushButton* ButtonLog;       // "..." "Mostra Log"
  QListView* cxGridOperatori;   // the operators
  QTreeWidget* cxDBVerticalGrid1;  // the rights grid: categories, then one row per right
  QPushButton* ButtonProfiloAdd;   // "+"
  QPushButton* ButtonProfiloDel;   // "-"
  QPushButton* ButtonClinBlocca;   // "..." of OP_CLIN_BLOCCA
  QPushButton* ButtonProfili;      // "Profili"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // The grid row of a right column (OP_ADMIN, OP_PROFILO ...), nullptr when none.
  QTreeWidgetItem* RightRow(const QString& column) const;
  // Moves to the operator at that row of the list and re-lays the grid.
  void SelectOperator(int row);
  // A right's check changed in the grid (value posted at once for OP_ADMIN).
  void RightChanged(QTreeWidgetItem* item);
  void ReLayout();
  void ButtonProfiloAddClick();
  void ButtonProfiloDelClick();
  void ButtonClinBloccaClick();
  bool FormCloseQuery(int result);
  void done(int r) override;
  // The windows it opens; tests and the caller may replace them.
  std::function<QString()> PickProfile;  // the chosen profile code, empty when none
  std::function<void()> OpenOpDatabase;  // the operator's own data files (OP_GDB ticked)
  std::function<void()> OpenLog;

private:
  TOperatorData m_d;
  ds::DataSetModel* m_model;
  bool m_building = false;
  void buildGrid();
  void reopenRights();
  QString currentSigla() const;
};
