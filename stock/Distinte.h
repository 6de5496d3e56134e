#pragma once
// Kits and the unloads by treatment: the kit dialog "Distinta prodotti", the
// kit unload "Scarico distinta materiali" (a working table reviewed and then
// written at once) and "Terapie con scarico automatico", the materials each
// treatment phase consumes.
#include <QDialog>
#include <QVariant>

#include "MemDataSet.h"
#include "SqlDataSet.h"

class QLabel;
class QPushButton;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;
class TStockNavigator;
class TTargetFileButton;

class TDistProdDlg : public QDialog {
  Q_OBJECT
public:
  TDistProdDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TDistProdDlg() override;
  TDMMag& dm;
  ui::TGridView *GridDistinte, *GridDettaglio;
  TStockNavigator *NavDistinte, *NavDettaglio;
  QLabel* LabelNome;
  QPushButton *BtnOK, *BtnCancel, *BtnCopia;
  // "Copia": the current kit copied under a name asked; the new kit's key, 0 when none.
  int Copia();
  void done(int r) override;
};

class TScaricoDistintaDlg : public QDialog {
  Q_OBJECT
public:
  TScaricoDistintaDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TScaricoDistintaDlg() override;
  static TScaricoDistintaDlg* CreateEx(TDMMag& dm, QWidget* owner, int id_dist, const QVariant& Paz, const QVariant& Ter);
  TDMMag& dm;
  ds::SqlDataSet IBDist, IBDettDist;
  ds::MemDataSet kbmMemScar;  // the working rows
  ui::TGridView* cxGrid1DBTableView1;
  TStockNavigator* DBNavigator;
  QLabel* LabelNome;
  QPushButton *BtnOK, *BtnCancel;
  TTargetFileButton* File;
  QString FPaz, FTer;
  int id_dist = 0;
  // Fills the working rows; with conferma shows the dialog and writes on OK,
  // without it writes at once. The result (Accepted when written).
  int Scarica(bool conferma);
  // "Da carico" on the current working row.
  void DaCarico();
  // The working rows written (into the target file when it is another one).
  bool Scrivi();
  void done(int r) override;
};

class TTerapieDlg : public QDialog {
  Q_OBJECT
public:
  TTerapieDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TTerapieDlg() override;
  TDMMag& dm;
  ui::TGridView* cxGrid1DBTableView1;
  TStockNavigator* DBNavigator;
  QPushButton* BtnEsci;  // "&Esci"
  void done(int r) override;
};

// The unload of a treatment done in the main program: the row of treatment ter
// and phase fase gives a kit or a product; TIPO_SCAR "0" writes at once, "1" asks.
// No row: nothing (false). The operator given becomes the unload's.
bool ScaricoDaTerapia(TDMMag& dm, const QString& paziente, const QString& ter, const QString& op, int fase,
                      QWidget* owner = nullptr);

}  // namespace stock
