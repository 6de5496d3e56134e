#pragma once
// "Accettazione Scarico Respondabilità": the health-expense transmission disclaimer,
// read from the rich-text resource "DISCLAIMER" into a read-only box; "Ok" closes it.
#include <QDialog>

class QPushButton;
class QTextEdit;

class TSistemTSDisclDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSistemTSDisclDlg(QWidget* parent = nullptr);  // FormCreate
  QTextEdit* RichEdit1;
  QPushButton* OKBtn;
};

// The disclaimer's rich text as stored in the resource.
QByteArray SistemaTSDisclaimerRtf();
// Shows the disclaimer modally, centred on `owner` (nullptr: the active window).
void ShowSistemaTSDisclaimer(QWidget* owner = nullptr);
