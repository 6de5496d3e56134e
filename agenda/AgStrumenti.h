#pragma once
// Small tools of the appointment-book window: the cell-properties dialog
// (TAltezzaCelleDlg), the multi-line text box (InputMemo), the manual and
// the online guide, the remote-assistance programs.
#include <QDialog>
#include <functional>

class QSpinBox;
class QCheckBox;
class QPlainTextEdit;

// The online guide of the appointment book (an address of ours).
extern const char* const kGuidaAgendaUrl;
// Opens an address with the desktop's browser (tests replace it).
extern std::function<void(const QString& url)> ApriIndirizzo;

// "Altezza Celle": row height and "horizontal lines off"; each change is handed
// to onChange at once.
// In a namespace: the main program, in whose process this library runs, has a
// dialog of the same name.
namespace agenda {
class TAltezzaCelleDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAltezzaCelleDlg(QWidget* parent = nullptr);
  QSpinBox* cxSpinEdit1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  std::function<void(int height, bool noHLine)> onChange;
};
}  // namespace agenda
using agenda::TAltezzaCelleDlg;

// A modal box with a multi-line text (at most 255 characters): "Ok" and "Annulla".
class TInputMemoDlg : public QDialog {
  Q_OBJECT
public:
  TInputMemoDlg(const QString& caption, const QString& prompt, const QString& text, QWidget* parent = nullptr);
  QPlainTextEdit* Memo = nullptr;
  QString Testo() const;
};

// A handler whose exception is reported as the window reports it, never left to Qt.
std::function<void()> AgProtetto(std::function<void()> fn);
// A modal dialog through the window (tests answer it), else exec().
int AgEseguiDialogo(QDialog& d);

// Starts a program of the suite's folder; false (said plainly) when it is not there or does not start.
bool AvviaProgrammaAssistenza(const QString& exe);
