/*
 * Builds and runs the small form in which the user edits what is sent to the cloud for the current
 * folder. The constructor creates the widgets and copies four folder values into plain labels
 * once; the caller prefills the two editable fields, calls exec() and reads them back, since
 * nothing is sent or saved here. The only data work is Button2Click, which fills the notes from
 * the chart dataset shared with other windows and therefore puts its position back.
 */
#include "CloudCicloCure.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DMShared.h"
#include "SqlDataSet.h"

namespace {
// Gives an empty text when the folder dataset is missing, closed, without rows or without that
// field, so the dialog opens in those cases too.
QString folderText(TDMClt& dm, const char* field) {
  ds::DataSet* c = dmshared::IBCart(dm);
  if (!c || !c->active() || c->isEmpty()) return {};
  ds::Field* f = c->findField(QString::fromLatin1(field));
  return f ? f->displayText() : QString();
}
}  // namespace

TCloudCicloCureDlg::TCloudCicloCureDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), DM(dm) {
  setObjectName(QStringLiteral("CloudCicloCureDlg"));
  setWindowTitle(QStringLiteral("Cartella su Cloud"));
  resize(520, 420);
  auto* lay = new QGridLayout(this);
  auto* descr = new QLabel(QStringLiteral("Descrizione sintetica ciclo di cure"), this);
  EditDescr = new QLineEdit(this);
  EditDescr->setObjectName(QStringLiteral("EditDescr"));
  descr->setBuddy(EditDescr);
  auto* label1 = new QLabel(QStringLiteral("Note per il paziente/Descrizione Ciclo Cure"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  // With wrapping off, a row on the screen is a real line of the text, such as the one-per-line
  // list from Button2Click.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Button2 = new QPushButton(QStringLiteral(">>"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setToolTip(QStringLiteral("Riprendi da Clinica"));
  // Push buttons in a QDialog are auto-default, so Enter would press this one while it has the
  // focus.
  Button2->setAutoDefault(false);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  auto* facts = new QGridLayout;
  auto fact = [&](int row, const char* name, const QString& caption, const char* field) {
    facts->addWidget(new QLabel(caption, this), row, 0);
    auto* t = new QLabel(folderText(DM, field), this);
    t->setObjectName(QString::fromLatin1(name));
    facts->addWidget(t, row, 1);
    return t;
  };
  DBText1 = fact(0, "DBText1", QStringLiteral("Data Apertura"), "DATA_APERTURA");
  DBText2 = fact(1, "DBText2", QStringLiteral("Preventivo"), "PREVTOTSCONT");
  DBText3 = fact(2, "DBText3", QStringLiteral("Saldo"), "SALDOPARZIALE");
  DBText4 = fact(3, "DBText4", QStringLiteral("acconti"), "ACCONTI");

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  Button1 = new QPushButton(QStringLiteral("Elimina dal Cloud"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(QStringLiteral("Elimina tutti i dati del ciclo di cure dal Cloud"));
  Button1->setAutoDefault(false);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Closes with 5, which is neither Accepted (1) nor Rejected (0), so the caller can tell removal
  // apart and ask for confirmation itself.
  connect(Button1, &QPushButton::clicked, this, [this] { done(mrIgnore); });

  lay->addWidget(descr, 0, 0, 1, 2);
  lay->addWidget(EditDescr, 1, 0, 1, 2);
  lay->addWidget(label1, 2, 0);
  lay->addWidget(Button2, 2, 1, Qt::AlignRight);
  lay->addWidget(Memo1, 3, 0, 1, 2);
  lay->addLayout(facts, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons, 5, 0, 1, 2);
  lay->setRowStretch(3, 1);
  lay->setColumnStretch(0, 1);
}

// The old notes are dropped first, so with a closed chart the memo ends up empty.
void TCloudCicloCureDlg::Button2Click() {
  // 1.
  Memo1->clear();
  ds::DataSet* clin = dmshared::IBClin(DM);
  if (!clin || !clin->active()) return;
  // 2.
  const ds::Bookmark mark = clin->bookmark();
  // The loop moves the cursor of a shared dataset. Controls stay disabled meanwhile, and each way
  // out must restore the bookmark and enable them again.
  clin->disableControls();
  QStringList lines;
  try {
    // 3.
    for (clin->first(); !clin->eof(); clin->next()) {
      // Only rows whose PROGRESSIVO is 0 contribute a description.
      if (clin->fieldByName(QStringLiteral("PROGRESSIVO")).asInteger() != 0) continue;
      const QString d = clin->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
      // The comparison is exact, case included: A, B, A gives the two lines A and B.
      if (!lines.contains(d)) lines << d;
    }
  } catch (...) {
    if (clin->bookmarkValid(mark)) clin->gotoBookmark(mark);
    clin->enableControls();
    throw;
  }
  // 4.
  if (clin->bookmarkValid(mark)) clin->gotoBookmark(mark);
  clin->enableControls();
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}
