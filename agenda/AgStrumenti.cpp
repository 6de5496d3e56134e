// Tools of the appointment-book window: cell properties, the manual and the
// online guide, remote assistance, and the birthdays menu.
#include "AgStrumenti.h"
#include "AgPromemoria.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "AgAbs.h"
#include "AgMain.h"
#include "DM1.h"
#include "Folders.h"
#include "ManualPages.h"
#include "LmError.h"
#include "Prompter.h"
#include "UnhandledError.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

// Provides the agenda window's tool commands, two small dialogs behind them, and helpers shared
// with other agenda code. createToolMenus ties menu entries to the commands; those that ask for
// input run their dialog through EseguiDialogo and keep the result if it is accepted. Cell
// settings live in DM1 and are previewed on the open grid while being edited, whereas the birthday
// text is kept in the user registry. AgProtetto and AgEseguiDialogo give callers a common way to
// report exceptions and to run a dialog.
const char* const kGuidaAgendaUrl = "https://www.lumetrazirc.it/guida/agenda";

// Held in a variable rather than a plain function, so the way an address is opened can be replaced
// without touching the menu code.
std::function<void(const QString&)> ApriIndirizzo = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

namespace {
}

// The dialog stores nothing itself: it reports each change through onChange, and the caller
// decides what to keep.
agenda::TAltezzaCelleDlg::TAltezzaCelleDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AltezzaCelleDlg"));
  setWindowTitle(QStringLiteral("Altezza Celle"));
  auto* form = new QFormLayout(this);
  cxSpinEdit1 = new QSpinBox;
  cxSpinEdit1->setObjectName(QStringLiteral("cxSpinEdit1"));
  // Values outside the range are pulled to its ends: a stored height of 5 shows as 8.
  cxSpinEdit1->setRange(8, 200);
  CheckBox1 = new QCheckBox(QStringLiteral("Senza linee orizzontali"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  form->addRow(QStringLiteral("Altezza"), cxSpinEdit1);
  form->addRow(CheckBox1);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  form->addRow(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Sends both values together whichever control changed, and does nothing while onChange is
  // unset.
  const auto changed = [this] {
    if (onChange) onChange(cxSpinEdit1->value(), CheckBox1->isChecked());
  };
  connect(cxSpinEdit1, &QSpinBox::valueChanged, this, changed);
  connect(CheckBox1, &QCheckBox::toggled, this, changed);
}

TInputMemoDlg::TInputMemoDlg(const QString& caption, const QString& prompt, const QString& text, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("InputMemo"));
  setWindowTitle(caption);
  auto* l = new QVBoxLayout(this);
  auto* lb = new QLabel(prompt);
  lb->setWordWrap(true);
  l->addWidget(lb);
  // A longer starting text is cut here, because the limit below acts on later changes.
  Memo = new QPlainTextEdit(text.left(255));
  Memo->setObjectName(QStringLiteral("Memo"));
  // Keeps the text within 255 characters by dropping the end. Typing in the middle of a full text
  // therefore pushes out its last character.
  connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = Memo->toPlainText();
    if (t.size() > 255) {
      // Without the blocker, setPlainText would fire textChanged and call this handler again from
      // within itself.
      QSignalBlocker b(Memo);
      Memo->setPlainText(t.left(255));
      // Replacing the text puts the cursor at the start, so it is moved to the end to let typing
      // go on.
      Memo->moveCursor(QTextCursor::End);
    }
  });
  l->addWidget(Memo);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  l->addWidget(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TInputMemoDlg::Testo() const { return Memo->toPlainText(); }

// Wraps a command for use as a slot, since an exception must not pass through Qt's signal
// handling. An lm::Error shows its own message; anything else goes to ReportUnhandledError. The
// wrapper owns fn, but whatever fn captures by pointer must still exist when it runs.
std::function<void()> AgProtetto(std::function<void()> fn) {
  return [fn = std::move(fn)] {
    try {
      fn();
    } catch (const lm::Error& e) {
      // A refusal or a failure with its own message (a missing library, no activities
      // set up, the database's error): the message as it stands, logged too.
      ui::LogUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
      ui::error(e.message());
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  };
}

// Goes through the agenda window's EseguiDialogo when that window exists; without it the dialog
// runs directly, with the same kind of result.
int AgEseguiDialogo(QDialog& d) {
  if (auto* w = AgendaWindow()) return w->EseguiDialogo(d);
  return d.exec();
}

// Looks for exe in the program folder. A missing file and a failed start give different warnings,
// both with the full path, and both return false.
bool AvviaProgrammaAssistenza(const QString& exe) {
  const QString path = QDir(settings::programFolder()).filePath(exe);
  if (!QFile::exists(path)) {
    ui::warning(QStringLiteral("Programma di assistenza non trovato: ") + QDir::toNativeSeparators(path));
    return false;
  }
  if (!RunProgram(path, QString(), false)) {
    ui::warning(QStringLiteral("Impossibile avviare il programma di assistenza: ") + QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the window's side

void TQUOR_AGENDA::ImpostaProprietaCelle() {
  if (!DM1) return;
  // The old values are kept because the preview overwrites them in DM1 while the dialog is still
  // open.
  const int oldHeight = DM1->DefaultRowHeight, oldNoHLine = DM1->DefaultNoHLine;
  // The values go into DM1 even when no view is open; the grid part is then skipped.
  const auto applica = [](int height, int noHLine) {
    DM1->DefaultRowHeight = height;
    DM1->DefaultNoHLine = noHLine;
    if (!VistaCorrente || !VistaCorrente->cxDBGrid) return;
    VistaCorrente->cxDBGrid->verticalHeader()->setDefaultSectionSize(height);
    VistaCorrente->cxDBGrid->setShowGrid(true);
    VistaCorrente->cxDBGrid->viewport()->update();
  };
  TAltezzaCelleDlg dlg(this);
  dlg.cxSpinEdit1->setValue(oldHeight);
  dlg.CheckBox1->setChecked(oldNoHLine == 1);
  // Set after the controls have been filled, so loading the current values doesn't count as a
  // change.
  dlg.onChange = [applica](int h, bool noH) { applica(h, noH ? 1 : 0); };
  if (EseguiDialogo(dlg) == QDialog::Accepted) {
    // By now DM1 already holds the accepted values from the preview, so they just need writing to
    // the settings.
    DM1->ScriviIntAgendaIni(QStringLiteral("Setup"), QStringLiteral("DefaultRowHeight"), DM1->DefaultRowHeight);
    DM1->ScriviIntAgendaIni(QStringLiteral("Setup"), QStringLiteral("DefaultNoHLine"), DM1->DefaultNoHLine);
  } else {
    // Cancelling undoes the preview through the same function, restoring both DM1 and the visible
    // grid.
    applica(oldHeight, oldNoHLine);
  }
}

void TQUOR_AGENDA::ApriManuale() {
  // Page 1 of the manual; without the manual's pages beside the program, said plainly.
  if (ManualPageFile(1).isEmpty()) {
    const QString text = QStringLiteral("Manuale non trovato: le pagine del manuale non sono accanto al programma");
    qWarning().noquote() << text;
    ui::warning(text);
    return;
  }
  OpenManualPage(1);
}

QString TQUOR_AGENDA::TestoSmsCompleanno() const {
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey)) && reg.ValueExists(QStringLiteral("smscompleanno"))) {
    const QString t = reg.ReadString(QStringLiteral("smscompleanno"));
    // An empty stored text counts as none, so clearing the message in TestoCompleanno brings the
    // default back.
    if (!t.isEmpty()) return t;
  }
  return agenda::TestoAuguriDefault();
}

void TQUOR_AGENDA::TestoCompleanno() {
  const QString current = TestoSmsCompleanno();
  // Shown before the editor opens, so the user knows the placeholders while writing; they are
  // saved as typed.
  ui::information(QStringLiteral("E' possibile utilizzare le variabili <nome> e <cognome> nel corpo del messaggio"));
  TInputMemoDlg dlg(QStringLiteral("Testo Sms"), QStringLiteral("Testo"), current, this);
  if (EseguiDialogo(dlg) != QDialog::Accepted) return;
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(kAgendaKey), true)) reg.WriteString(QStringLiteral("smscompleanno"), dlg.Testo());
}

void TQUOR_AGENDA::createToolMenus(QMenu* file, QMenu* help) {
  // Creates an action, registers it under its object name and binds the command to that name. The
  // window is its parent, as a menu doesn't take ownership of an action added to it.
  const auto add = [this](QMenu* m, const char* name, const char* caption, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    ActionList1.insert(a->objectName(), a);
    m->addAction(a);
    bindAction(name, std::move(fn));
    return a;
  };
  file->addSeparator();
  add(file, "MenuProprietaCelle", "Imposta Proprietà Celle", [this] { ImpostaProprietaCelle(); });
  file->addAction(Action(QStringLiteral("ActionImpModProtetta")));
  add(file, "MenuManualeOnLine", "Manuale on line", [] { ApriIndirizzo(QString::fromLatin1(kGuidaAgendaUrl)); });
  file->addSeparator();
  add(file, "MenuTeamViewer", "Assistenza Remota Team Viewer",
      [] { AvviaProgrammaAssistenza(QStringLiteral("TeamViewer.exe")); });
  add(file, "MenuAmmyy", "Assistenza Remota AmmYY", [] { AvviaProgrammaAssistenza(QStringLiteral("AA_v3_Quor.exe")); });
  add(help, "MenuManuale", "Manuale", [this] { ApriManuale(); });

  // The menu has to exist before the two entries below are added to it.
  PopupMenuCompleanni = new QMenu(this);
  PopupMenuCompleanni->setObjectName(QStringLiteral("PopupMenuCompleanni"));
  add(PopupMenuCompleanni, "MenuSmsAuguri", "Invia Sms Auguri", [this] { SmsAuguri(); });
  add(PopupMenuCompleanni, "MenuTestoAuguri", "Testo predefinito", [this] { TestoCompleanno(); });
}
