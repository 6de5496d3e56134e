#pragma once
// The dialogs of the stock movements: the load dialog (an invoice's loads or one
// load), the VAT calculator, the unload dialog with its target stock file, the
// loss dialog, the tie of an unload to a load and the lists of the loads and
// unloads entered since opening.
#include <QDialog>
#include <QVariant>

#include "Currency.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;
class TCarichiFrame;
class TScarichiFrame;
class TPerditeFrame;

class TCalcolaIvaDlg : public QDialog {
  Q_OBJECT
public:
  TCalcolaIvaDlg(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  QLineEdit* EditImponibile;  // "Imponibile"
  QComboBox* ComboIva;        // "Codice Iva"
  QLabel* LabelPrezzo;        // "Prezzo Unitario Ivato:" result
  Currency imp;
  // The net text and the product's VAT code give imp; a text that is not a number
  // is told and imp keeps its value.
  void Calcola();
};

// The list of the rows a movement dataset shows ("Carichi" or "Scarichi"): read only,
// one for the run, docked to the right of its dialog.
class TVisMovCorrentiFrm : public QDialog {
  Q_OBJECT
public:
  TVisMovCorrentiFrm(ds::DataSet& data, const QString& caption, const QStringList& fields, QWidget* parent = nullptr);
  ui::TGridView* cxGrid1DBTableView1;
  // Docked to the right of dlg (left = dlg's right, same top and height, the rest of the screen wide).
  void DockBeside(QWidget* dlg);
};
using TVisCarCorrentiFrm = TVisMovCorrentiFrm;
using TVisSCarCorrentiFrm = TVisMovCorrentiFrm;

class TCaricoFatDlg : public QDialog {
  Q_OBJECT
public:
  TCaricoFatDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TCaricoFatDlg() override;
  static TCaricoFatDlg* CreateEx1(TDMMag& dm, QWidget* owner, bool append);
  static TCaricoFatDlg* CreateEx(TDMMag& dm, QWidget* owner, const QString& num_fat, const QString& Rag_Soc,
                                 const QDate& Data_Fatt, const QVariant& id_Fatt, bool append);
  static TCaricoFatDlg* CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& ID_CAR);
  TDMMag& dm;
  TCarichiFrame* CarichiFrame;
  QPushButton *BtnOK, *BtnCancel, *BtnVisualizza, *BtnCarichiFattura;
  void Visualizza();
  void CarichiFattura();
  void done(int r) override;
  static TVisCarCorrentiFrm* VisList(TDMMag& dm);

private:
  void showList(const QString& line);
};

// The target stock file of the unload dialogs: one text for the run once the user
// chose it; until then the stock file open when a dialog opens.
QString& TargetStockFile();
// The "&File" button and its menu ("Apri File breve", a separator, "File di default",
// a file entry) as the unload dialogs use them.
class TTargetFileButton : public QObject {
  Q_OBJECT
public:
  TTargetFileButton(TDMMag& dm, QWidget* parent);
  TDMMag& dm;
  QToolButton* BtnFile;
  QMenu* PopupFile;
  QAction *ActionBreve, *ActionDefault;
  QAction* FileEntry = nullptr;
  void Setup();
  void Default();
  void ApriBreve();
  void ScegliFile();
  void SetTarget(const QString& target);
  // Whether rows go to another file than the current stock database.
  bool OtherFile() const;
};

class TScaricoProdDlg : public QDialog {
  Q_OBJECT
public:
  TScaricoProdDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TScaricoProdDlg() override;
  static TScaricoProdDlg* CreateEx1(TDMMag& dm, QWidget* owner, bool append);
  static TScaricoProdDlg* CreateEx(TDMMag& dm, QWidget* owner, const QVariant& Paziente, const QVariant& Terapia,
                                   const QString& Tipo_Scar, int id_prod, double prod_q, bool append);
  static TScaricoProdDlg* CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& ID_SCAR);
  TDMMag& dm;
  TScarichiFrame* ScarichiFrame;
  TTargetFileButton* File;
  QPushButton *BtnOK, *BtnCancel, *BtnVisualizza;
  ds::MemDataSet kbmMemScar;
  int Fid_prod = 0;
  double Fprod_q = 0;
  // With conferma the dialog asks; without it the row is saved at once. The result.
  int Scarica(bool conferma);
  // The saving of OK: false when the row stays (refused or not written).
  bool Salva();
  void done(int r) override;
  static TVisSCarCorrentiFrm* VisList(TDMMag& dm);
};

class TPerditeProdDlg : public QDialog {
  Q_OBJECT
public:
  TPerditeProdDlg(TDMMag& dm, QWidget* parent = nullptr);
  ~TPerditeProdDlg() override;
  static TPerditeProdDlg* CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& ID_CAR);
  TDMMag& dm;
  TPerditeFrame* PerditeFrame;
  QPushButton *BtnOK, *BtnCancel;
  void done(int r) override;
};

class TAssociaCaricoDlg : public QDialog {
  Q_OBJECT
public:
  enum { Dissassocia = 3 };
  TAssociaCaricoDlg(TDMMag& dm, QWidget* parent = nullptr);
  static TAssociaCaricoDlg* CreateEx(TDMMag& dm, QWidget* owner, int ID_PROD, const QVariant& ID_SCAR);
  TDMMag& dm;
  ds::SqlDataSet IBCarichi;  // the product's free loads, or the tied one
  ui::TGridView* cxGrid1DBTableView1;
  QLabel* LabelNome;
  QPushButton *BtnOK, *BtnCancel, *BtnDissassocia;
  int CurrentLoad();  // ID_CARICO of the chosen row; 0 when none
};

}  // namespace stock
