#pragma once
// TMsMsgFrm: the alert window of a recurring reminder: its text, its title, its rule
// and "Disattiva messaggio", which closes it with OK (the caller then dismisses it).
#include <QDialog>

class QLabel;
class QPushButton;

class TMsMsgFrm : public QDialog {
  Q_OBJECT
public:
  explicit TMsMsgFrm(QWidget* parent = nullptr);
  // Caption and Label2 the title, Label1 the text, LabelRicorr the rule.
  void SetReminder(const QString& descrizione, const QString& messaggio, int criterio, const QString& sottocriterio);
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelRicorr = nullptr;
  QPushButton* BtnDisattiva = nullptr;
};
