#pragma once
// "Vai alla data" (TgotodataDlg) and "Copia giornata" (TCopiaGiornataDlg) of the
// appointment-book window.
#include <QDialog>
#include <functional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TgotodataDlg : public QDialog {
  Q_OBJECT
public:
  explicit TgotodataDlg(const QDate& date, QWidget* parent = nullptr);
  QCalendarWidget* MonthCalendar1;
  QLineEdit* MaskDate;  // "gg/mm/aa"
  // The date of the field; an invalid date (message shown) when it names none.
  QDate DataScelta() const;
  void done(int r) override;
};

class TCopiaGiornataDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCopiaGiornataDlg(QWidget* parent = nullptr);
  QDateEdit* DateTimePicker1;  // first source day
  QDateEdit* DateTimePicker3;  // last source day
  QComboBox* ComboBox1;        // source agenda
  QDateEdit* DateTimePicker2;  // first destination day
  QComboBox* ComboBox2;        // destination agenda
  QRadioButton* RadioButton1;  // clear the destination day
  QRadioButton* RadioButton2;  // only the free times
  QCheckBox* CheckBox1;        // delete after the copy
  QCheckBox* CheckBox2;        // every agenda
  QPushButton* OKBtn;          // "&Esci"
  QPushButton* CancelBtn;      // "&Copia"
  // Asks, copies, tells the outcome.
  void Copia();

protected:
  void keyPressEvent(QKeyEvent* e) override;  // Esc presses "&Copia"
  void showEvent(QShowEvent* e) override;
};
