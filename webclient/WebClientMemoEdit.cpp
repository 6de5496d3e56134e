/*
 * Shows a modal editor for one text and gives back the edited version only when the user saves.
 * Buttons and shortcuts lead to the same two actions, so disabling an action blocks both ways to
 * it. Edit is the ready-made entry: it fills the box, runs the dialog and copies the text back.
 */
#include "WebClientMemoEdit.h"

#include <QAction>
#include <QDate>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

TMemoEditDlg::TMemoEditDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MemoEditDlg"));
  setWindowTitle(QStringLiteral("Modifica"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The Tab key types a tab into the text instead of moving to the next control.
  Memo1->setTabChangesFocus(false);
  Action1 = new QAction(QStringLiteral("Oggi"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
  Action1->setToolTip(QStringLiteral("Inserisci data odierna"));
  Action1->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  Action2 = new QAction(QStringLiteral("Salva"), this);
  Action2->setObjectName(QStringLiteral("Action2"));
  Action2->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  addAction(Action1);
  addAction(Action2);
  OKBtn = new QPushButton(QStringLiteral("Salva"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  Button1 = new QPushButton(QStringLiteral("Oggi"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(Action1->toolTip());
  connect(Action1, &QAction::triggered, this, &TMemoEditDlg::Action1Execute);
  connect(Action2, &QAction::triggered, this, &QDialog::accept);
  connect(Button1, &QPushButton::clicked, Action1, &QAction::trigger);
  connect(OKBtn, &QPushButton::clicked, Action2, &QAction::trigger);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Memo1);
  l->addLayout(buttons);
  resize(520, 380);
}

void TMemoEditDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Places the cursor after the existing text, ready for additions.
  Memo1->moveCursor(QTextCursor::End);
}

void TMemoEditDlg::Action1Execute() {
  // appendPlainText adds a new paragraph at the end, wherever the cursor stands, so the date does
  // not split existing text.
  Memo1->appendPlainText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' '));
  Memo1->setFocus();
  Memo1->moveCursor(QTextCursor::End);
}

// On cancel, lines is left alone. On saving, line ends come back as \n, so "a\r\nb" returns as
// "a\nb".
bool TMemoEditDlg::Edit(QWidget* parent, QString& lines) {
  TMemoEditDlg dlg(parent);
  dlg.Button1->setVisible(false);
  // Hiding the button alone would leave Ctrl+O working.
  dlg.Action1->setEnabled(false);
  dlg.Memo1->setPlainText(lines);
  if (dlg.exec() != QDialog::Accepted) return false;
  lines = dlg.Memo1->toPlainText();
  return true;
}
