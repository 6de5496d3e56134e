#pragma once
// TEsteticaInciDlg "Tabella Inci": the cosmetic ingredients of "inci.gdb" (beside
// the configuration database), searched by INCI or Italian name and kept up to
// date in place; a reference table that returns nothing.
#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds

// The ingredient database's name: the configuration database's connection
// string with its file name replaced by "inci.gdb" (either separator; host and
// protocol prefixes kept).
QString NomeDatabaseInci(const QString& nomeConfig);

class TEsteticaInciDlg : public QDialog {
  Q_OBJECT
public:
  explicit TEsteticaInciDlg(QWidget* parent);
  ~TEsteticaInciDlg() override;

  // Published fields.
  db::Database* ptrConfig = nullptr;
  QString SearchString;
  bool isOperating = false;

  // Connects to the ingredient database and opens both tables; throws the
  // database error (the dialog is then not shown).
  void Apri();
  void CercaInci(const QString& testo);
  void CercaItaliano(const QString& testo);
  db::Database* Database() const { return FDb.get(); }

  ds::SqlDataSet *IBInci = nullptr, *IBCategorie = nullptr;
  ds::DataSetModel* cxGrid1DBTableView1 = nullptr;
  QTableView* cxGrid1 = nullptr;
  QLineEdit *EditInci = nullptr, *EditItaliano = nullptr;
  QPushButton *BtnNuovo = nullptr, *BtnElimina = nullptr, *BtnSalva = nullptr, *BtnAnnulla = nullptr, *BtnEsci = nullptr;

protected:
  void done(int r) override;

private:
  void Filtra(int colonna, const QString& testo);  // 0 none, 1 INCI, 2 ITALIANO
  std::unique_ptr<db::Database> FDb;
  std::unique_ptr<db::Transaction> FTr;
  int FColonna = 0;
};

// The chart's "Inci": the dialog over the data module's configuration database.
class TCartelleEstetica;
bool ApriTabellaInci(TCartelleEstetica& chart);
