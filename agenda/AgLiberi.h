#pragma once
// "Primo orario disponibile" (TRicAppLiberiDlg): the days on which an agenda is
// free at a time for a length, and the jump to a found day.
#include <QDate>
#include <QDialog>
#include <vector>

#include "DM1.h"

class QLineEdit;
class QSpinBox;
class QListWidget;
class QComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
namespace ui {
class DateEdit;
}

// The first day searched from the shown day: today when the shown day is past and
// in today's week (no past days listed), else the shown day.
QDate PrimoGiornoLiberi(const QDate& shown, const QDate& today);

class TRicAppLiberiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRicAppLiberiDlg(QWidget* parent = nullptr);
  ui::DateEdit* DateTimePicker1 = nullptr;  // "Dal giorno"
  ui::DateEdit* DateTimePicker2 = nullptr;  // "al giorno"
  QLineEdit* TimeEdit1 = nullptr;           // "&Orario", hh.mm
  QSpinBox* cxSpinEdit1 = nullptr;          // length in units
  QListWidget* CheckListBox1 = nullptr;     // the agenda searched
  QComboBox* DbOp = nullptr;
  QLabel* LbOp = nullptr;
  QComboBox* CBAttivita = nullptr;
  QCheckBox* CBAttivi = nullptr;
  QListWidget* ListBox1 = nullptr;          // the days found
  QPushButton *ButtonRic = nullptr, *Button1 = nullptr, *OKBtn = nullptr;
  int curAg = 0;
  std::vector<TDM1::TOrarioLibero> kbmMemTable1;  // one row per line of ListBox1

  void Preseleziona();  // curAg and the book's operator (FormShow)
  // Runs the search; a time that is not one raises its error, nothing searched.
  void Ricerca();
  // Moves the appointment book to the selected day.
  void VaiA();
};
