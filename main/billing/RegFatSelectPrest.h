#pragma once
// TRegFatSelectPrestDlg "Seleziona le prestazioni da fatturare": the invoice editor's
// list of treatments (kbmMemTableList) with the "Fatturare" tick, which treatments
// are shown ("Mostra Prestazioni") and from which folders, and the live amounts
// "Importo di listino" and "Importo da fatturare" (with the folder's discount).
// Afterwards the editor rebuilds its lines (RicalcolaLinee) and, when the amounts
// changed, the folder's totals first (RicalcolaPrev).
#include <QDialog>

#include "Currency.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TRegFatDlg;
namespace ds {
class DataSetModel;
}

class TRegFatSelectPrestDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRegFatSelectPrestDlg(TRegFatDlg& editor);

  Currency prev, cfatte;
  bool RicalcolaPrev = false, RicalcolaLinee = false;

  QLabel *LabelListino, *LabelDaFatturare;  // their values
  QComboBox *ComboMostra, *ComboCartelle;
  QTableView* cxGrid1;
  QPushButton* ButtonEsci;

  void accept() override;
  void reject() override;

private:
  TRegFatDlg& m_editor;
  ds::DataSetModel* m_model;
  bool m_setting = false;
  void UpdateSums();
};
