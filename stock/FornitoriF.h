#pragma once
// Suppliers (DITTE) and their agents (RAPPRESENTANTI): the card frames, the two
// stock windows (a list "Ragione Sociale" beside the card) and the card dialogs
// other windows open to show, edit or pick one.
#include <QDialog>
#include <QVariant>
#include <QWidget>

#include "MagaFrm.h"
#include "PrintTable.h"
#include "Report.h"

class QPushButton;
namespace ds {
class SqlDataSet;
}
namespace ui {
class PropertyGrid;
class TGridView;
}

namespace stock {

class TDMMag;
class TStockNavigator;

// The card of a supplier or an agent: the fields of its table and three
// drop-downs of the other table, a navigator and "&Salva e continua".
class TAnagraficaFrame : public QWidget {
  Q_OBJECT
public:
  TAnagraficaFrame(TDMMag& dm, ds::SqlDataSet& data, QWidget* parent);
  TDMMag& dm;
  ds::SqlDataSet& Data;
  TStockNavigator* DBNavigator;
  QPushButton* BtnSalvaContinua;
  ui::PropertyGrid* cxDBVerticalGrid1;
  QWidget* Editor(const QString& field) const;
  void SalvaContinua();
  void FocusName();
  void RefreshLookups();

protected:
  void addLinks(const QString& caption, const QStringList& fields, ds::SqlDataSet& list, const QString& key);
  QList<QPair<QString, ds::SqlDataSet*>> m_links;
  QString m_linkKey;
};

class TFornitoriFrame : public TAnagraficaFrame {
  Q_OBJECT
public:
  TFornitoriFrame(TDMMag& dm, QWidget* parent = nullptr);
};

class TRappresentantiFrame : public TAnagraficaFrame {
  Q_OBJECT
public:
  TRappresentantiFrame(TDMMag& dm, QWidget* parent = nullptr);
};

// The window: list on the left, card on the right; the first template of its group
// prints the current card, any other the list.
class TAnagraficaF : public TMagaFrm {
  Q_OBJECT
public:
  TAnagraficaF(TDMMag& dm, ds::SqlDataSet& data, TAnagraficaFrame* frame, const QString& group, int printType,
               QWidget* parent);
  TDMMag& dm;
  ui::TGridView* cxGrid1DBTableView1;
  TAnagraficaFrame* Frame;
  TStampaTable kbmMem;
  rpt::Report frxReport1;
  void Avvia() override {}
  void PrepareReport() override;
};

class TFornitoriF : public TAnagraficaF {
  Q_OBJECT
public:
  explicit TFornitoriF(TDMMag& dm, QWidget* parent = nullptr);
};

class TRappresentantiF : public TAnagraficaF {
  Q_OBJECT
public:
  explicit TRappresentantiF(TDMMag& dm, QWidget* parent = nullptr);
};

// The card dialog: OK posts a pending change, otherwise it is cancelled.
class TAnagraficaDlg : public QDialog {
  Q_OBJECT
public:
  TAnagraficaDlg(TDMMag& dm, ds::SqlDataSet& data, TAnagraficaFrame* frame, const QString& caption, QWidget* parent);
  TAnagraficaFrame* Frame;
  QPushButton *BtnOK, *BtnCancel;
  void done(int r) override;

private:
  ds::SqlDataSet& m_data;
};

class TFornDlg : public TAnagraficaDlg {
  Q_OBJECT
public:
  TFornDlg(TDMMag& dm, QWidget* parent = nullptr);
  // Positioned on the supplier of that key when it is not null.
  static TFornDlg* CreateEx(TDMMag& dm, QWidget* owner, const QVariant& idf);
};

class TRappDlg : public TAnagraficaDlg {
  Q_OBJECT
public:
  TRappDlg(TDMMag& dm, QWidget* parent = nullptr);
  static TRappDlg* CreateEx(TDMMag& dm, QWidget* owner, const QVariant& idr);
};

}  // namespace stock
