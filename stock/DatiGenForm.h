#pragma once
// "Periodo": the period of the stock summaries. Built here are the two dates
// and the criterion that decides them at start; the list of periods, the
// criteria page and the headings page come with the summaries.
#include <QDialog>

class QDateEdit;

namespace stock {

class TDatiGenForm : public QDialog {
  Q_OBJECT
public:
  explicit TDatiGenForm(QWidget* parent = nullptr);

  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  bool isLoading = false;

  // "Periodo corrente per le ricerche: dal %s al %s".
  QString PeriodText() const;

signals:
  void PeriodChanged();
};

}  // namespace stock
