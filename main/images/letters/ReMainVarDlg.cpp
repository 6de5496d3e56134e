/*
 * Lets the user pick a letter variable from a list and puts its token into a text editor.
 * InsertLetterVariable() runs the dialog, reads the entry through Selected() and passes the token
 * on as a suffix, so selected text stays and the token follows it.
 */
#include "ReMainVarDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "SelectValDlg.h"
#include "letters/LetterVariables.h"

TReMainVarDlg::TReMainVarDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReMainVarDlg"));
  setWindowTitle(QStringLiteral("Variabili"));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->addItems(LetterVariableNames());
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
    if (ListBox1->currentRow() >= 0) accept();
  });
  QDialogButtonBox* buttons = OkCancelButtons(this);
  auto* l = new QVBoxLayout(this);
  l->addWidget(ListBox1);
  l->addWidget(buttons);
}

QString TReMainVarDlg::Selected() const {
  const QListWidgetItem* i = ListBox1->currentItem();
  // A list can have a current item that is not selected, so both are checked.
  return i && i->isSelected() ? i->text() : QString();
}

void InsertTextAroundSelection(QTextEdit* editor, const QString& prefix, const QString& suffix) {
  QTextCursor c = editor->textCursor();
  if (!c.hasSelection()) {
    c.insertText(prefix);
    const int between = c.position();
    c.insertText(suffix);
    // With only a suffix, as for a variable, the caret stays after the inserted text.
    if (!prefix.isEmpty() && !suffix.isEmpty()) c.setPosition(between);
    editor->setTextCursor(c);
    return;
  }
  const int start = c.selectionStart(), end = c.selectionEnd();
  c.setPosition(start);
  c.insertText(prefix);
  // The prefix has pushed the end along: for a selection from 3 to 7 and a prefix of two
  // characters, the suffix goes in at 9.
  c.setPosition(end + int(prefix.size()));
  c.insertText(suffix);
  editor->setTextCursor(c);
}

void InsertLetterVariable(QTextEdit* editor) {
  TReMainVarDlg dlg(editor);
  if (dlg.exec() != QDialog::Accepted) return;
  const QString name = dlg.Selected();
  if (name.isEmpty()) return;
  InsertTextAroundSelection(editor, QString(), LetterVariableToken(name));
}
