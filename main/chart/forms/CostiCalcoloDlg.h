#pragma once
// TCostiCalcoloDlg "Calcolo Costo Orario": the dated calculations of the hourly
// cost of a chair, kept in IMP_CONTAB.COSTO_ORARIO_DETT. OK stores the history;
// CostoOrario() is the hourly cost of the calculation chosen.
#include <QDialog>

#include <functional>
#include <vector>

#include "Currency.h"
#include "HourlyCost.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDMClt;

class TCostiCalcoloDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCostiCalcoloDlg(TDMClt& dm, QWidget* parent = nullptr);

  QListWidget* ListDate;                  // one date per calculation
  QPushButton *BtnInsert, *BtnDelete;     // the navigator
  std::vector<QLineEdit*> EditSpese;      // RE7 … RE27
  QLineEdit *EditT1, *EditT2, *EditT3, *EditT4, *EditDescrizione;
  QDateEdit* EditData;
  QLabel *LabelTotCosti, *LabelTotOre, *LabelCostoOrario;
  QPushButton *BtnEsporta, *BtnOk, *BtnCancel;
  // The save dialog of "Esporta"; empty: cancelled. Tests replace it.
  std::function<QString()> ChooseFile;

  const std::vector<chart::TCostoOrarioRow>& Rows() const { return m_rows; }
  int CurrentRow() const { return m_current; }
  void SetCurrentRow(int row);
  void Nuova();
  void Elimina();
  Currency CostoOrario() const;  // of the calculation chosen
  bool Esporta(const QString& file);

  void accept() override;

private:
  void showRow(int row);
  void read();  // the editors into the current row
  void totals();
  TDMClt& m_dm;
  std::vector<chart::TCostoOrarioRow> m_rows;
  int m_current = -1;
  bool m_showing = false;
};
