// Stock notes and the memo print settings.
#include "AgMemo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AgStrumenti.h"
#include "DM1.h"
#include "IniFile.h"
#include "LmError.h"
#include "UnhandledError.h"
#include "dbNameUtils.h"

namespace {
}  // namespace

// Builds the stock-notes dialog: a list, an edit line and three buttons that change the stored
// notes. Selecting a row copies its text into Edit1, and Aggiungi and Modifica take their text
// from there. All three buttons work alike: note() reads the rows into a QStringList, the method
// changes that copy, and Salva stores it and refills the list.
TMemoTipiciDlg::TMemoTipiciDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MemoTipiciDlg"));
  setWindowTitle(QStringLiteral("Note Tipiche"));
  auto* l = new QVBoxLayout(this);
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  l->addWidget(ListBox1);
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  l->addWidget(Edit1);
  auto* row = new QHBoxLayout;
  const auto button = [row](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    row->addWidget(b);
    return b;
  };
  QPushButton* agg = button("ButtonAggiungi", "Aggiungi", "Aggiungi alle note tipiche");
  QPushButton* mod = button("ButtonModifica", "Modifica", "Modifica la nota corrente");
  QPushButton* eli = button("ButtonElimina", "Elimina", "Elimina la nota corrente");
  l->addLayout(row);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  l->addWidget(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Each button writes the stored notes at once through Salva, so Annulla only closes the dialog
  // and does not take back changes already made.
  connect(agg, &QPushButton::clicked, this, AgProtetto([this] { Aggiungi(); }));
  connect(mod, &QPushButton::clicked, this, AgProtetto([this] { Modifica(); }));
  connect(eli, &QPushButton::clicked, this, AgProtetto([this] { Elimina(); }));
  // Row -1 means no current row. It is skipped, so losing the selection leaves the text in Edit1
  // alone and item(r) is not asked for a row that does not exist.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int r) {
    if (r >= 0) Edit1->setText(ListBox1->item(r)->text());
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // Without the data module the dialog still opens, with an empty list. This comes after the
  // connections, so selecting row 0 below already fills Edit1 with the first note.
  if (!DM1) return;
  ListBox1->addItems(DM1->LeggiNoteTipiche());
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

QStringList TMemoTipiciDlg::note() const {
  QStringList n;
  for (int i = 0; i < ListBox1->count(); ++i) n << ListBox1->item(i)->text();
  return n;
}

// Takes the complete new list, not a single change. Clearing the widget also drops the current
// row, so callers must read currentRow() before this call and set the row again after it.
void TMemoTipiciDlg::Salva(const QStringList& notes) {
  // Stored first: a refused write leaves the list as it was.
  if (DM1) DM1->ScriviNoteTipiche(notes);
  // Keeps currentRowChanged from reaching the handler that writes Edit1 while the rows are
  // replaced. The block ends with this method, so the setCurrentRow of the caller updates Edit1
  // again.
  QSignalBlocker b(ListBox1);
  ListBox1->clear();
  ListBox1->addItems(notes);
}

void TMemoTipiciDlg::Aggiungi() {
  QStringList n = note();
  n << Edit1->text();
  Salva(n);
  // The new note is the last one: with three notes before, n has four entries and row 3 becomes
  // current.
  ListBox1->setCurrentRow(n.size() - 1);
}

// Replaces the current note with the text of Edit1. An empty list has no row to select, so the
// text becomes its first note instead of raising the error.
void TMemoTipiciDlg::Modifica() {
  QStringList n = note();
  const int r = ListBox1->currentRow();
  if (n.isEmpty()) {
    n << Edit1->text();
  } else {
    // Thrown before Salva, so neither the stored notes nor the list have changed.
    if (r < 0) throw lm::Error(QStringLiteral("Selezionare una nota prima di modificare"));
    n[r] = Edit1->text();
  }
  Salva(n);
  // r is -1 when the list was empty. The maximum turns it into 0, the row of the note just added.
  ListBox1->setCurrentRow(std::max(r, 0));
}

void TMemoTipiciDlg::Elimina() {
  const int r = ListBox1->currentRow();
  if (r < 0) throw lm::Error(QStringLiteral("Selezionare una nota"));
  QStringList n = note();
  n.removeAt(r);
  Salva(n);
  Edit1->clear();
  ListBox1->setCurrentRow(-1);
  // No neighbouring note is selected after a deletion, so a second Elimina without a new choice is
  // refused by the test on r.
  ListBox1->clearSelection();
}

// ---------------------------------------------------------------- memo print settings

namespace {
// Gives null when the data module already has its ini file open, and otherwise a file opened here
// and owned by the caller. The result goes to cfg(), which picks the one to use.
std::unique_ptr<settings::IniFile> configIni() {
  if (DM1 && DM1->iniF) return nullptr;
  return OpenConfigIni();
}
// A null own means that DM1->iniF is there, as configIni() guarantees. The reference may point
// into own, so own must outlive it.
settings::IniFile& cfg(std::unique_ptr<settings::IniFile>& own) { return own ? *own : *DM1->iniF; }
}  // namespace

TImpStMemoDlg::TImpStMemoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImpStMemoDlg"));
  setWindowTitle(QStringLiteral("Impostazioni di stampa del memo"));
  auto* form = new QFormLayout(this);
  ComboStampanti = new QComboBox;
  ComboStampanti->setObjectName(QStringLiteral("ComboStampanti"));
  ComboStampanti->addItem(QStringLiteral("<Stampante predefinita>"));
  ComboStampanti->addItems(QPrinterInfo::availablePrinterNames());
  form->addRow(QStringLiteral("Stampante"), ComboStampanti);
  // Both radio buttons end up as children of this box, which makes them exclusive. Salva therefore
  // needs to read RBConferma alone.
  auto* box = new QGroupBox;
  auto* bl = new QVBoxLayout(box);
  RBDiretta = new QRadioButton(QStringLiteral("Stampa direttamente"));
  RBDiretta->setObjectName(QStringLiteral("RBDiretta"));
  RBConferma = new QRadioButton(QStringLiteral("Richiedi conferma"));
  RBConferma->setObjectName(QStringLiteral("RBConferma"));
  bl->addWidget(RBDiretta);
  bl->addWidget(RBConferma);
  form->addRow(box);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  form->addRow(bb);
  // Salva runs before accept(), so an exception while writing leaves the dialog open.
  connect(bb, &QDialogButtonBox::accepted, this, AgProtetto([this] {
            Salva();
            accept();
          }));
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto own = configIni();
  // The stored number is the printer's position in the list, with -1 for the default printer,
  // which takes entry 0 of the box. A stored 2 therefore selects entry 3. If the box has only
  // three entries, 3 is out of range and the default printer is selected.
  const int p = cfg(own).ReadInteger(QStringLiteral("Memo"), QStringLiteral("Stampante"), -1);
  ComboStampanti->setCurrentIndex(p + 1 >= 0 && p + 1 < ComboStampanti->count() ? p + 1 : 0);
  (cfg(own).ReadInteger(QStringLiteral("Memo"), QStringLiteral("Conferma"), 1) == 1 ? RBConferma : RBDiretta)
      ->setChecked(true);
}

// Reverses the shift made when loading: entry 0 is written as -1 and entry 3 as 2. Conferma is 1
// for asking first and 0 for printing directly, and a missing value is read back as 1.
void TImpStMemoDlg::Salva() {
  auto own = configIni();
  settings::IniFile& ini = cfg(own);
  ini.WriteInteger(QStringLiteral("Memo"), QStringLiteral("Stampante"), ComboStampanti->currentIndex() - 1);
  ini.WriteInteger(QStringLiteral("Memo"), QStringLiteral("Conferma"), RBConferma->isChecked() ? 1 : 0);
  ini.WriteString(QStringLiteral("Memo"), QStringLiteral("Report"), QString());
}
