#pragma once
// TMemoEditDlg "Modifica": edits one long text of the management window.
#include <QDialog>

class QAction;
class QPlainTextEdit;
class QPushButton;

class TMemoEditDlg : public QDialog {
  Q_OBJECT
public:
  explicit TMemoEditDlg(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* Button1;  // "Oggi"; callers may hide it
  QAction* Action1;      // "Oggi"
  QAction* Action2;      // "Salva"

  void Action1Execute();

  // Shows the editor modally over lines (its "Oggi" hidden); true on OK, with
  // the text edited in lines.
  static bool Edit(QWidget* parent, QString& lines);

protected:
  void showEvent(QShowEvent* e) override;
};
