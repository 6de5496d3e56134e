#pragma once
// TDetContoDlg "Dettaglio Conto": the movements and split lines posted to one account
// over the ticked files, with credits and debits summed; "Esporta" writes an .xlsx.
// TAccountDetail is the list without windows.
#include <QDate>
#include <QDialog>
#include <vector>

#include "MemDataSet.h"

class QPushButton;
class TDatiGenForm;
namespace db {
class Database;
}
namespace ui {
class TGridView;
}

class TAccountDetail {
public:
  TAccountDetail();
  ds::MemDataSet Rows;  // dxMemData1
  QDate D1, D2;
  QString C;       // the account code
  bool All = false, IvaInclusa = false, RicaviSottoConti = false, IsIva = false;
  QString intest;  // a heading code (bound), empty for every heading
  int ContRec = 0;
  void Avvia(const std::vector<db::Database*>& files);
  bool LoadFileMovements(int file, db::Database* d);
};

class TDetContoDlg : public QDialog {
  Q_OBJECT
public:
  TDetContoDlg(TDatiGenForm& form, QWidget* parent = nullptr);
  TAccountDetail detail;
  ui::TGridView* cxGrid1DBTableView1;
  QPushButton *Button2, *BtnEsci;
  void Avvia();
  void Button2Click();  // "Esporta"

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDatiGenForm& m_form;
};
