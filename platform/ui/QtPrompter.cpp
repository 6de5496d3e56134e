/*
 * Turns each Question into a Qt dialog and waits inside ask() until the user closes it. The kind
 * picks the path: file choice, list choice and text entry each use a ready-made Qt dialog and
 * return early, and the other kinds build a message box from the question's buttons. Whatever the
 * dialog, the result is reduced to an Answer holding a button, perhaps a text, and the remember
 * flag. Nothing is kept between calls.
 */
#include "QtPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <map>

namespace ui {

namespace {
// Italian captions: the buttons the original dialogs showed.
QString buttonText(Button b) {
  switch (b) {
    case Button::Ok: return QStringLiteral("OK");
    case Button::Cancel: return QStringLiteral("Annulla");
    case Button::Abort: return QStringLiteral("Interrompi");
    case Button::Retry: return QStringLiteral("Riprova");
    case Button::Ignore: return QStringLiteral("Ignora");
    case Button::Yes: return QStringLiteral("Sì");
    case Button::No: return QStringLiteral("No");
    default: return QString();
  }
}

// The role lets Qt place the button in the platform's usual order. It also settles Escape when
// ask() names no escape button: with Yes and No, Qt takes the single NoRole button.
QMessageBox::ButtonRole role(Button b) {
  switch (b) {
    case Button::Ok: return QMessageBox::AcceptRole;
    case Button::Yes: return QMessageBox::YesRole;
    case Button::No: return QMessageBox::NoRole;
    case Button::Cancel:
    case Button::Abort: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
  }
}

QString caption(const Question& q) {
  if (!q.caption.isEmpty())
    return q.caption;
  switch (q.kind) {
    case Kind::Information: return QStringLiteral("Informazione");
    case Kind::Warning: return QStringLiteral("Attenzione");
    case Kind::Error: return QStringLiteral("Errore");
    case Kind::Confirmation: return QStringLiteral("Conferma");
    default: return QApplication::applicationName();
  }
}
}  // namespace

Answer QtPrompter::ask(const Question& q) {
  Answer a;
  // Null when none of the program's windows has the focus; the dialog then opens without a parent.
  QWidget* parent = QApplication::activeWindow();
  if (q.kind == Kind::OpenFile || q.kind == Kind::SaveFile) {
    // Several chosen files travel in the one text field, separated by newlines: a.txt and b.txt
    // arrive as "a.txt\nb.txt".
    if (q.kind == Kind::OpenFile && q.multiple)
      a.text = QFileDialog::getOpenFileNames(parent, q.caption, q.defaultText, q.filter).join(QLatin1Char('\n'));
    else
      a.text = q.kind == Kind::OpenFile ? QFileDialog::getOpenFileName(parent, q.caption, q.defaultText, q.filter)
                                        : QFileDialog::getSaveFileName(parent, q.caption, q.defaultText, q.filter);
    // The file functions have no ok flag, so an empty result is the only sign that the user
    // cancelled.
    a.button = a.text.isEmpty() ? Button::Cancel : Button::Ok;
    return a;
  }
  if (q.kind == Kind::Choice) {
    bool ok = false;
    a.text = QInputDialog::getItem(parent, caption(q), q.text, q.items, 0, false, &ok);
    a.button = ok ? Button::Ok : Button::Cancel;
    return a;
  }
  if (q.kind == Kind::Input || q.kind == Kind::Password) {
    // The flag tells an empty text confirmed with OK from a cancelled dialog, which the returned
    // string alone cannot do.
    bool ok = false;
    a.text = QInputDialog::getText(parent, caption(q), q.text,
                                   q.kind == Kind::Password ? QLineEdit::Password : QLineEdit::Normal,
                                   q.defaultText, &ok);
    a.button = ok ? Button::Ok : Button::Cancel;
    return a;
  }

  QMessageBox box(parent);
  box.setWindowTitle(caption(q));
  box.setText(q.text);
  switch (q.kind) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Error: box.setIcon(QMessageBox::Critical); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon);
  }
  std::map<QAbstractButton*, Button> pressed;
  // An empty list becomes a single OK, so the box can be closed and buttons.last() below has an
  // element to return.
  const Buttons buttons = q.buttons.isEmpty() ? Buttons{Button::Ok} : q.buttons;
  for (Button b : buttons) {
    QPushButton* pb = box.addButton(buttonText(b), role(b));
    pressed[pb] = b;
    if (b == q.defaultButton)
      box.setDefaultButton(pb);
    if (b == Button::Cancel || (buttons.size() == 1))
      box.setEscapeButton(pb);
  }
  if (q.offerRemember)
    box.setCheckBox(new QCheckBox(QStringLiteral("Non chiedere più"), &box));
  box.exec();
  auto it = pressed.find(box.clickedButton());
  // A clicked button not found in the map still needs an answer: Cancel if it was offered,
  // otherwise the last button, so {Yes, No} gives No.
  a.button = it == pressed.end() ? (buttons.contains(Button::Cancel) ? Button::Cancel : buttons.last()) : it->second;
  a.remember = box.checkBox() && box.checkBox()->isChecked();
  return a;
}

}  // namespace ui
