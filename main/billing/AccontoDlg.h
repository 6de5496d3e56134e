#pragma once
// TAccontoDlg "Dati fattura": the stored invoice texts (FTACCONTO) of one kind
// (0 advance, latest-done, manual invoices and headers; 2 balance invoices), kept
// in a grid ("SIGLA", "Scelta testo per fattura"). A new text takes the first free
// SIGLA (A1, B1, ..., Z1, A2 ...). OK (or a double-click) gives the chosen text.
#include <QDialog>
#include <QStringList>

class QLabel;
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

class TAccontoDlg : public QDialog {
  Q_OBJECT
public:
  // config: the configuration database; tipo: the kind of texts; testo: the current one.
  TAccontoDlg(db::Database& config, int tipo, const QString& testo, QWidget* parent = nullptr);
  ~TAccontoDlg() override;

  QStringList listSigle;   // SIGLA values already used
  ds::SqlDataSet* IBQuery; // FTACCONTO of the kind
  QTableView* cxGrid1;
  QLabel* LabelTesto;      // the text chosen (the caller's current one at first)
  QPushButton *ButtonNuovo, *ButtonElimina, *ButtonOk, *ButtonCancel;

  QString Testo() const;
  void Nuovo();            // a new row with the first free SIGLA
  void Ok();

private:
  int m_tipo;
  db::Transaction* m_tr;
  ds::DataSetModel* m_model;
};
