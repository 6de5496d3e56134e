/*
 * Shows two modal dialogs, one that copies a folder and one that merges several, and runs the
 * chosen work while the dialog is still open. Each holds a reference to a request made by the
 * caller, which must outlive the dialog; OK reaches the overridden done(), which gathers the
 * choices and calls the request's run through attempt(). Only when that returns true does the base
 * done() end exec() with Accepted. RegisterFolderToolDialogs() puts both behind the data module's
 * function table, so it has to be called before those tools are used.
 */
#include "FolderToolDialogs.h"

#include "CopiaSpostaFrm.h"
#include "patient/CopySpostaCommands.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "LogFile.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "UserRegistry.h"

namespace {

// Holds the three "Union" values of the merge dialog: the constructor reads them and done() writes
// them, so both must use the same key.
const QString kLumetraKey = QStringLiteral("\\software\\quor software\\lumetra");

// Fallbacks are decoded as UTF-8 because some captions have accented letters, such as "Copia
// contabilità".
QString numbered(int number, const char* fallback) { return transfer::NumberedText(number, QString::fromUtf8(fallback)); }

// The work of an OK: false (shown and logged) when it failed, so the dialog stays open.
bool attempt(const char* what, const std::function<void()>& work) {
  // Only exceptions derived from std::exception are turned into a message; others pass through to
  // the caller.
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    // The message says that nothing was saved, so work passed in here must leave no partial
    // changes when it throws. Both arguments go into one arg() call, so a "%1" inside the
    // exception text is not taken as a placeholder.
    const QString text = QStringLiteral("%1 non riuscita, nessuna modifica è stata salvata:\n%2")
                             .arg(QString::fromUtf8(what), QString::fromUtf8(e.what()));
    WriteLogLine(text, QStringLiteral("messaggi"));
    ui::error(text);
    return false;
  }
}

}  // namespace

// --- "Copia cartella"

TDuplicaCartellaDlg::TDuplicaCartellaDlg(transfer::TDuplicaRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request) {
  setObjectName(QStringLiteral("TDuplicaCartellaDlg"));
  setWindowTitle(numbered(46172, "Copia cartella"));
  auto* lay = new QVBoxLayout(this);
  Label1 = new QLabel(request.label, this);
  Label1->setObjectName(QStringLiteral("Label1"));
  lay->addWidget(Label1);
  CheckBox1 = new QCheckBox(numbered(46174, "Copia cartella clinica"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CBPrest = new QCheckBox(QStringLiteral("Prestazioni"), this);
  CBPrest->setObjectName(QStringLiteral("CBPrest"));
  CBSimb = new QCheckBox(QStringLiteral("Simboli Grafici"), this);
  CBSimb->setObjectName(QStringLiteral("CBSimb"));
  CheckBox2 = new QCheckBox(numbered(46175, "Copia contabilità"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  // The start values are set before toggled is connected. The two sub-options start enabled, which
  // fits only because CheckBox1 starts checked; a different default would also need their enabled
  // state set here.
  CheckBox1->setChecked(true);
  CBPrest->setChecked(true);
  CBSimb->setChecked(true);
  CheckBox2->setChecked(false);
  lay->addWidget(CheckBox1);
  for (QCheckBox* b : {CBPrest, CBSimb}) {
    auto* row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(b);
    lay->addLayout(row);
  }
  // Disabling the sub-options does not clear them: with CheckBox1 off, done() can still pass
  // clinica = false together with prestazioni = true.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    CBPrest->setEnabled(on);
    CBSimb->setEnabled(on);
  });
  lay->addWidget(CheckBox2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn = new QPushButton(numbered(46177, "OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(numbered(46173, "Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// accept() and reject() both end here. Cancelling goes straight to the base class, while a failed
// copy returns without calling it, so exec() keeps running and the user can change the options and
// press OK again.
void TDuplicaCartellaDlg::done(int r) {
  if (r == QDialog::Accepted) {
    transfer::TDuplicateOptions o;
    o.clinica = CheckBox1->isChecked();
    o.prestazioni = CBPrest->isChecked();
    o.simboli = CBSimb->isChecked();
    o.contab = CheckBox2->isChecked();
    // Stored in the request before the run, so the options of the last attempt stay there even if
    // it fails.
    m_request.options = o;
    if (!attempt("Copia della cartella", [&] { m_request.run(o); })) return;
  }
  QDialog::done(r);
}

// --- "Unisci Cartelle"

TCartelleUnisciDlg::TCartelleUnisciDlg(transfer::TUnisciRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request) {
  setObjectName(QStringLiteral("TCartelleUnisciDlg"));
  setWindowTitle(QStringLiteral("Unisci Cartelle"));
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Cartelle cliniche"), this));
  ComboBoxMod = new QComboBox(this);
  ComboBoxMod->setObjectName(QStringLiteral("ComboBoxMod"));
  ComboBoxMod->addItems({QStringLiteral("Odontoiatriche"), QStringLiteral("Ortodontiche")});
  top->addWidget(ComboBoxMod, 1);
  lay->addLayout(top);

  auto* lists = new QHBoxLayout;
  ListBoxOr = new QListWidget(this);
  ListBoxOr->setObjectName(QStringLiteral("ListBoxOr"));
  ListBoxDest = new QListWidget(this);
  ListBoxDest->setObjectName(QStringLiteral("ListBoxDest"));
  Action1 = new QAction(QStringLiteral("Ok"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
  Action2 = new QAction(QStringLiteral(">>"), this);
  Action2->setObjectName(QStringLiteral("Action2"));
  Action3 = new QAction(QStringLiteral("<<"), this);
  Action3->setObjectName(QStringLiteral("Action3"));
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  for (QAction* a : {Action2, Action3}) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    middle->addWidget(b);
  }
  middle->addStretch();
  lists->addWidget(ListBoxOr, 1);
  lists->addLayout(middle);
  lists->addWidget(ListBoxDest, 1);
  lay->addLayout(lists);

  // The reference to the member pointer lets the loop below create each box and assign it to its
  // dialog field in one go.
  struct Box {
    QCheckBox*& box;
    const char* name;
    const char* caption;
    const char* value;
  };
  const Box boxes[] = {{CBAzzera, "CBAzzera", "Azzera prezzi prestazioni", "Union 1"},
                       {CBAzzera1, "CBAzzera1", "Azzera totali contabili", "Union 2"},
                       {CBChiudi, "CBChiudi", "Chiudi la cartella clinica", "Union 3"}};
  settings::UserRegistry reg;
  const bool stored = reg.OpenKeyReadOnly(kLumetraKey);
  for (const Box& b : boxes) {
    b.box = new QCheckBox(QString::fromUtf8(b.caption), this);
    b.box->setObjectName(QString::fromLatin1(b.name));
    const QString value = QString::fromLatin1(b.value);
    // A box starts checked when the key can't be opened or its value is absent, so all three are
    // on until a merge has stored other choices.
    b.box->setChecked(stored && reg.ValueExists(value) ? reg.ReadBool(value) : true);
    lay->addWidget(b.box);
  }
  auto* warning = new QLabel(QStringLiteral(
                                 "Attenzione: per l'unione di cartelle con sconti si rende, almeno, necessario azzerare i "
                                 "totali contabili e chiudere la cartella, per non creare confusione futura sul preventivo"),
                             this);
  warning->setWordWrap(true);
  lay->addWidget(warning);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn = new QPushButton(QStringLiteral("Ok"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons);

  connect(Action2, &QAction::triggered, this, [this] { move(ListBoxOr, ListBoxDest); });
  connect(Action3, &QAction::triggered, this, [this] { move(ListBoxDest, ListBoxOr); });
  connect(ListBoxOr, &QListWidget::itemDoubleClicked, this, [this] {
    if (Action2->isEnabled()) Action2->trigger();
  });
  connect(ListBoxDest, &QListWidget::itemDoubleClicked, this, [this] {
    if (Action3->isEnabled()) Action3->trigger();
  });
  connect(ListBoxOr, &QListWidget::currentRowChanged, this, [this] { updateActions(); });
  connect(ListBoxDest, &QListWidget::currentRowChanged, this, [this] { updateActions(); });
  // A QPushButton has no default action as the tool buttons do, so its enabled state is copied
  // from Action1 by hand.
  connect(Action1, &QAction::changed, this, [this] { OKBtn->setEnabled(Action1->isEnabled()); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (Action1->isEnabled()) accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Modules count from 1 and combo rows from 0: modulo 2 selects row 1, while 0 or 5 are held to
  // rows 0 and 1. The row is set before the signal is connected and Riempi() is called once by
  // hand, since choosing row 0 again would emit no change.
  ComboBoxMod->setCurrentIndex(qBound(0, request.modulo - 1, 1));
  connect(ComboBoxMod, &QComboBox::currentIndexChanged, this, [this] { Riempi(); });
  Riempi();
}

void TCartelleUnisciDlg::Riempi() {
  ListBoxOr->clear();
  ListBoxDest->clear();
  // Without a folders callback both lists stay empty, and OK is then disabled.
  if (m_request.folders)
    for (const transfer::TFolderItem& f : m_request.folders(ComboBoxMod->currentIndex() + 1)) {
      auto* item = new QListWidgetItem(f.text, ListBoxOr);
      // The folder number travels with the item through both lists; done() reads it back from this
      // role, not from the text.
      item->setData(Qt::UserRole, f.numero);
    }
  updateActions();
}

// With no current row takeItem() returns null and nothing happens. Otherwise the item belongs to
// this method until addItem() hands it to the other list. It is appended at the end, and that
// order matters: moving folders 5, 2 and 7 across makes 5 the target, and sending 5 back and over
// again makes 2 the target.
void TCartelleUnisciDlg::move(QListWidget* from, QListWidget* to) {
  QListWidgetItem* item = from->takeItem(from->currentRow());
  if (!item) return;
  to->addItem(item);
  to->setCurrentItem(item);
  updateActions();
}

void TCartelleUnisciDlg::updateActions() {
  Action2->setEnabled(ListBoxOr->currentItem() != nullptr);
  Action3->setEnabled(ListBoxDest->currentItem() != nullptr);
  // A merge needs a target and at least one other folder.
  Action1->setEnabled(ListBoxDest->count() >= 2);
  OKBtn->setEnabled(Action1->isEnabled());
}

void TCartelleUnisciDlg::done(int r) {
  if (r == QDialog::Accepted) {
    // Checked again because done() can be reached without the OK button; the dialog then stays
    // open.
    if (ListBoxDest->count() < 2) return;
    // The first row is the folder merged into. The rest go to others in list order, while captions
    // covers the target as well.
    const int target = ListBoxDest->item(0)->data(Qt::UserRole).toInt();
    QList<int> others;
    QHash<int, QString> captions;
    for (int i = 0; i < ListBoxDest->count(); ++i) {
      const int n = ListBoxDest->item(i)->data(Qt::UserRole).toInt();
      captions.insert(n, ListBoxDest->item(i)->text());
      if (i > 0) others << n;
    }
    transfer::TFolderMergeOptions o;
    o.azzeraPrezzi = CBAzzera->isChecked();
    o.azzeraTotali = CBAzzera1->isChecked();
    o.chiudi = CBChiudi->isChecked();
    if (!attempt("Unione delle cartelle", [&] { m_request.run(target, others, captions, o); })) return;
    // The choices are remembered only after a successful merge, so a cancel or a failure keeps the
    // earlier ones. If the key can't be opened the merge still stands and the dialog closes.
    settings::UserRegistry reg;
    if (reg.OpenKey(kLumetraKey, true)) {
      reg.WriteBool(QStringLiteral("Union 1"), o.azzeraPrezzi);
      reg.WriteBool(QStringLiteral("Union 2"), o.azzeraTotali);
      reg.WriteBool(QStringLiteral("Union 3"), o.chiudi);
    }
  }
  QDialog::done(r);
}

void RegisterFolderToolDialogs() {
  RegisterCopiaSpostaFrm();
  // The result is true only when the work succeeded, since done() lets Accepted through only then.
  // exec() blocks, so the request stays valid for as long as the dialog uses it.
  transfer::FolderToolWindows().DuplicaCartella = [](transfer::TDuplicaRequest& r) {
    TDuplicaCartellaDlg dlg(r, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
  };
  transfer::FolderToolWindows().UnisciCartelle = [](transfer::TUnisciRequest& r) {
    TCartelleUnisciDlg dlg(r, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
  };
}
