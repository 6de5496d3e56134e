#pragma once
// TRegSterilizzazioneDlg "Registrazione sterilizzazione": the cycles of a dataset the
// opener hands in (of a patient's folder, or the one cycle the register edits), with
// the procedure choice, the receipt-number rule and the assignment to a folder.
// TAssegnaSterDlg "Assegna Sterilizzazione": the unassigned cycles of a period.
#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTableView;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TRegSterilizzazioneDlg : public QDialog {
  Q_OBJECT
public:
  // cycles: the opener's dataset, open; config: procedures and autoclaves; operators:
  // code and description of each operator.
  TRegSterilizzazioneDlg(ds::SqlDataSet& cycles, db::Database& config, const QList<QPair<QString, QString>>& operators,
                         QWidget* parent = nullptr);
  ~TRegSterilizzazioneDlg() override;

  int IDPaz = 0;
  int IDCart = 0;
  QString OP;

  void Aggiungi();                                // "Aggiungi"
  void ScegliProcedura(const QString& codice);    // the procedure list closed on a code
  void ScegliAutoclave(const QString& id);        // the autoclave list left on a number
  void Associa();                                 // "Associa"
  void Disassocia();                              // "Disassocia"
  void SetAssignButtonsVisible(bool visible);     // "Associa", "Disassocia" and the navigator
  void ReloadLists();                             // procedures and autoclaves again
  // The assignment dialog's Execute replaced in tests (the chosen cycle's ID, or -1).
  std::function<int(TRegSterilizzazioneDlg&)> ChooseUnassigned;

  QTableView* cxGrid1 = nullptr;
  QDateTimeEdit* DBDateEdit = nullptr;
  QComboBox* LKOperatore = nullptr;
  QComboBox* LKAutoclave = nullptr;
  QComboBox* LKProcedura = nullptr;
  QLineEdit* EditProgr = nullptr;
  QComboBox* CBFrequenza = nullptr;
  QComboBox* CBOggetto = nullptr;
  QComboBox* CBStato = nullptr;
  QComboBox* CBEsito = nullptr;
  QLineEdit* EditNote = nullptr;
  QLineEdit* EditLotto = nullptr;
  QPushButton* BtnAggiungi = nullptr;
  QPushButton* BtnAssocia = nullptr;
  QPushButton* BtnDisassocia = nullptr;

private:
  ds::SqlDataSet& m_cycles;
  db::Database& m_config;
  ds::DataSetModel* m_model = nullptr;
  bool m_filling = false;
  void fillLists();
  void openProcedures(int page);
  void refreshEditors();
};

class TAssegnaSterDlg : public QDialog {
  Q_OBJECT
public:
  TAssegnaSterDlg(db::Database& file, db::Transaction* tr, QWidget* parent = nullptr);
  ~TAssegnaSterDlg() override;
  void Avvia();  // "Avvia": the pickers' days, the end day whole
  std::unique_ptr<ds::SqlDataSet> IBAssegna;
  QDateEdit* DateTimePicker1 = nullptr;  // "Periodo dal"
  QDateEdit* DateTimePicker2 = nullptr;  // "Al"
  QTableView* cxGrid1 = nullptr;

private:
  ds::DataSetModel* m_model = nullptr;
  void list(const QDate& d1, const QDate& d2);
};
