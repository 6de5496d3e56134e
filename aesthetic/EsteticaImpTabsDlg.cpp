/*
 * Edits the tab names of a pager, one per line, and its tab size. SetPager must run first: it
 * fills the controls and keeps the pager and a callback. A new size goes to the callback at once,
 * while the names wait for accept(). The two reset buttons record a choice in the spin box's "Tag"
 * property, which the caller reads through ResetTag().
 */
#include "EsteticaImpTabsDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "Prompter.h"

TEsteticaImpTabsDlg::TEsteticaImpTabsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TEsteticaImpTabsDlg"));
  setWindowTitle(QStringLiteral("Impostazioni Nomi Pagine"));
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("Nomi Pagine"), this), 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  g->addWidget(Memo1, 1, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Altezza tab"), this), 2, 0);
  cxSpinEdit1 = new QSpinBox(this);
  cxSpinEdit1->setObjectName(QStringLiteral("cxSpinEdit1"));
  // setValue clamps to this range: a pager width of 1200 would show as 1000, while TabSize() still
  // returns 1200.
  cxSpinEdit1->setRange(0, 1000);
  cxSpinEdit1->setProperty("Tag", 0);
  g->addWidget(cxSpinEdit1, 2, 1);
  Button1 = new QPushButton(QStringLiteral("Reset Tab"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(QStringLiteral("Resetta posizione e nomi pagine"));
  Button2 = new QPushButton(QStringLiteral("Reset Pan"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setToolTip(QStringLiteral("Posizione originale dei pannelli foto e note paziente"));
  g->addWidget(Button1, 3, 0);
  g->addWidget(Button2, 3, 1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  g->addWidget(OKBtn, 4, 0);
  g->addWidget(CancelBtn, 4, 1);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    if (!FFilling) FDirty = true;
  });
  // Once a reset has been chosen the size is no longer passed on. The callback is tested because
  // calling an empty std::function throws.
  connect(cxSpinEdit1, &QSpinBox::valueChanged, this, [this](int v) {
    if (FFilling || ResetTag() != 0) return;
    FDirty = true;
    if (FSetTabSize) FSetTabSize(v);
  });
  // The tag is set before the controls are emptied, and FFilling keeps their signals quiet.
  // Pressing Button2 afterwards replaces the 1 with 2, so the last reset pressed counts.
  connect(Button1, &QPushButton::clicked, this, [this] {
    cxSpinEdit1->setProperty("Tag", 1);
    FFilling = true;
    Memo1->clear();
    cxSpinEdit1->setValue(0);  // the chart's tabs stay as they are
    FFilling = false;
    FDirty = true;
    ui::showMessage(QStringLiteral("La sezione verrà cancellata. Chiudere e riaprire Lumetra"));
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    cxSpinEdit1->setProperty("Tag", 2);
    ui::showMessage(QStringLiteral("I pannelli verrano ripristinati. Chiudere e riaprire Lumetra"));
  });
}

int TEsteticaImpTabsDlg::ResetTag() const { return cxSpinEdit1->property("Tag").toInt(); }

// The pager is borrowed and must outlive the dialog's use of it. FFilling keeps the initial values
// from reaching the callback, and FDirty is cleared once everything is filled.
void TEsteticaImpTabsDlg::SetPager(QTabWidget* pager, std::function<void(int)> setTabSize) {
  FPager = pager;
  FSetTabSize = std::move(setTabSize);
  FFilling = true;
  QStringList names;
  // The last tab is left out: a pager with 6 tabs lists 5 names. accept() relies on the same
  // count.
  for (int i = 0; i < pager->count() - 1; ++i) names << pager->tabText(i);
  Memo1->setPlainText(names.join(QLatin1Char('\n')));
  FTabSize = pager->property("TabWidth").toInt();
  cxSpinEdit1->setValue(FTabSize);
  FFilling = false;
  FDirty = false;
}

void TEsteticaImpTabsDlg::accept() {
  if (FDirty && FPager) {
    QString text = Memo1->toPlainText();
    // Splitting an empty string would give one empty line, so empty text is turned into no lines.
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    // The count is checked before any tab is renamed, so names are not applied in part. With 6
    // tabs exactly 5 lines are needed; a trailing newline makes a sixth and keeps the dialog open.
    if (lines.size() != FPager->count() - 1) {
      ui::showMessage(QStringLiteral("Nomi Pagine Errate"));
      return;
    }
    for (int i = 0; i < lines.size(); ++i) FPager->setTabText(i, lines[i]);
  }
  QDialog::accept();
}
