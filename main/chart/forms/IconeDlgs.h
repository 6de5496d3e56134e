#pragma once
// TIconeImpDlg "Personalizzione Icone": the treatment icons (mode 0, ICONE) or the
// patient category icons (mode 1, ICONE_AN). TAspettoPrestazioniDlg "Stili di
// evidenziazione delle prestazioni": the highlight styles (ASPETTO) and the styles
// of excluded, done and not-accepted treatments.
#include <QDialog>

#include "Drawing.h"  // ColorFromWin, WinFromColor

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TDMClt;
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TIconeImpDlg : public QDialog {
  Q_OBJECT
public:
  TIconeImpDlg(TDMClt& dm, int mode, QWidget* parent = nullptr);
  ~TIconeImpDlg() override;

  QTableView* cxGrid1;  // "Sigla", "Icona", "Ordine" (mode 0 only)
  QLabel* LabelHint;    // "Scegliere solo file icone (*.ico) dim max" (+ "16x16 o 32x32" in mode 1)
  QPushButton *BtnAggiungi, *BtnModifica, *BtnElimina, *BtnEsci;
  ds::SqlDataSet* IBIcone;  // the data module's dataset of the mode
  // The file dialog ("Icona|*.ico"); empty: cancelled. Tests replace it.
  std::function<QString()> ChooseIcon;

  bool Aggiungi(const QString& file);  // a new row with the icon
  bool Modifica(const QString& file);  // the current row's icon replaced
  bool Elimina();                      // the current row; mode 1 renumbers the rest

private:
  bool store(const QString& file, bool append);
  TDMClt& m_dm;
  int m_mode;
  ds::DataSetModel* m_model;
};

class TAspettoPrestazioniDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAspettoPrestazioniDlg(TDMClt& dm, QWidget* parent = nullptr);
  ~TAspettoPrestazioniDlg() override;

  QTableView* cxGrid1;  // "Descrizione", "Sfondo", "Testo", "Grassetto"
  QPushButton *BtnInsert, *BtnDelete, *BtnSfondo, *BtnTesto;
  QCheckBox* CheckBold;  // "Grassetto"
  QComboBox *ComboEsclusa, *ComboFatte, *ComboNonAccettate;
  QLabel* LabelTest;  // "TEST Evidenzia"
  QPushButton *BtnOk, *BtnCancel;
  // The colour chooser; false when cancelled. Tests replace it.
  std::function<bool(QColor& colour)> ChooseColour;

  void Nuovo();                      // a style with the first free ID
  void ScegliColore(bool sfondo);    // COLOREFONDO or COLORETESTO of the focused style
  void AggiornaEsempio();            // the sample label

  void accept() override;
  void reject() override;

private:
  void fillPickers();
  TDMClt& m_dm;
  ds::DataSetModel* m_model;
  bool m_refreshing = false;
};

