#pragma once
// "Configurazione" of the stock program: the stock file, the settings row, the
// lists (categories, destinations, storage places, sector-study codes, VAT
// rates) and the order counter, each page on a dataset of the stock data module.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class TOpenDatabaseDlg;
namespace ds {
class DataSet;
class DataSetModel;
}

namespace stock {

class TDMMag;

// A list page: the grid, a navigator (insert, delete, post, cancel) and the
// new-item row "Scrivere qui per aggiungere nuovi record" (Enter adds a row
// with the typed code). Deletions ask no confirmation.
class TListaPage : public QWidget {
  Q_OBJECT
public:
  TListaPage(ds::DataSet& ds, const QList<QPair<QString, QString>>& columns, QWidget* parent = nullptr);
  QTableView* Grid;
  QLineEdit* NewItem;
  ds::DataSetModel* Model;
  QPushButton *BtnInsert, *BtnDelete, *BtnPost, *BtnCancel;
  // Adds a row with the code (the first column) and posts it; false when refused.
  bool AddItem(const QString& code);

private:
  ds::DataSet& m_ds;
  QString m_firstField;
};

class TConfigurazioneDlg : public QDialog {
  Q_OBJECT
public:
  TConfigurazioneDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TConfigurazioneDlg() override;

  QTabWidget* PageControl1;
  QLineEdit* EditDatabase;      // "Database magazzino", read only
  QPushButton* BtnDatabase;     // hint "Scegli il Database di configurazione"
  QLineEdit* EditPwdConfig;     // "Password di configurazione"; the stored hash is never shown
  QCheckBox* CheckLoginOp;      // "Richiedi il login operatore" (IMP.PWD_OP)
  QCheckBox* CheckPwdOp;        // "Richiedi password operatore" (IMP.PWD_OP1)
  QSpinBox* EditProgrOrdini;    // "Progressivo ordini"
  TListaPage *PageCategorie, *PageDestinatari, *PageSedi, *PageIva, *PageStudi;

  // Runs the connection dialog; exec() by default (tests set the controls and answer).
  std::function<int(TOpenDatabaseDlg&)> RunDatabaseDialog;

  void BtnDatabaseClick();
  void done(int r) override;

private:
  void bindSettings();
  void openOrderCounter();
  TDMMag& m_dm;
  bool m_pwdEdited = false;
};

}  // namespace stock
