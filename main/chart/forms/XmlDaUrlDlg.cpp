/*
 * Updates one reference table section from an XML file, local or downloaded, and exports a section
 * to such a file. An update goes in steps: choosing a section loads its saved address,
 * verification loads the file and shows its notes, and only a successful verification enables the
 * start button. The import runs in a worker thread with its own database connection and sends its
 * messages back through the event queue. While m_thread is set, verifying, exporting, starting
 * again and closing are refused; fineAggiornamento clears it and frees the controls.
 */
#include "XmlDaUrlDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "FbDatabase.h"
#include "IniFile.h"
#include "Named.h"
#include "PatologieDlg.h"
#include "Prompter.h"
#include "RefTableUpdate.h"
#include "RefTableXml.h"
#include "dbNameUtils.h"

namespace {

QPlainTextEdit* memo(QWidget* parent, const char* name, bool readOnly) {
  auto* m = ui::Named<QPlainTextEdit>(name, parent);
  m->setReadOnly(readOnly);
  return m;
}

}  // namespace

// Keeps a reference to the configuration database, which must outlive the dialog.
TXmlDaUrlDlg::TXmlDaUrlDlg(db::Database& config, QWidget* parent) : QDialog(parent), m_config(config) {
  setObjectName(QStringLiteral("XmlDaUrlDlg"));
  setWindowTitle(QStringLiteral("Aggiorna Da Web"));
  // Read before the combo boxes are filled, as it decides which sections are offered.
  if (auto ini = OpenConfigIni()) nodontoiatria = ini->ReadBool(QStringLiteral("moduli"), QStringLiteral("nodontoiatria"));

  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl1);

  // --- "Aggiorna"
  auto* upd = new QWidget(PageControl1);
  upd->setObjectName(QStringLiteral("TabAggiorna"));
  auto* uf = new QFormLayout(upd);
  ComboSezione = new QComboBox(upd);
  ComboSezione->setObjectName(QStringLiteral("ComboSezione"));
  uf->addRow(QStringLiteral("Sezione da aggiornare"), ComboSezione);
  EditIndirizzo = new QLineEdit(upd);
  EditIndirizzo->setObjectName(QStringLiteral("EditIndirizzo"));
  BtnScegli = ui::NamedButton(upd, "BtnScegli", QStringLiteral("..."));
  auto* addr = new QHBoxLayout;
  addr->addWidget(EditIndirizzo);
  addr->addWidget(BtnScegli);
  uf->addRow(QStringLiteral("Indirizzo (percorso Http o File Locale)"), addr);
  BtnSalvaIndirizzo = ui::NamedButton(upd, "BtnSalvaIndirizzo", QStringLiteral("Salva indirizzo"), QStringLiteral("Ricorda Indirizzo per la sezione corrente"));
  BtnVerifica = ui::NamedButton(upd, "BtnVerifica", QStringLiteral("Verifica"), QStringLiteral("Verifica Presenza Aggiornamento"));
  auto* row = new QHBoxLayout;
  row->addWidget(BtnSalvaIndirizzo);
  row->addWidget(BtnVerifica);
  row->addStretch();
  uf->addRow(row);
  MemoNote = memo(upd, "MemoNote", true);
  uf->addRow(QStringLiteral("Note sull'importazione"), MemoNote);
  CheckSostituisci = new QCheckBox(QStringLiteral("Sostituisci contenuto (svuota prima la tabella)"), upd);
  CheckSostituisci->setObjectName(QStringLiteral("CheckSostituisci"));
  CheckSostituisci->setToolTip(QStringLiteral(
      "E' necessario solo la prima volta che si fa un aggiornamento \r\ntotalmente nuovo per la propria configurazione"));
  uf->addRow(CheckSostituisci);
  Animazione = new QProgressBar(upd);
  Animazione->setObjectName(QStringLiteral("Animazione"));
  // Equal minimum and maximum make Qt show a busy bar without a percentage, since the import
  // reports text lines and not progress.
  Animazione->setRange(0, 0);
  Animazione->hide();
  BtnAvvia = ui::NamedButton(upd, "BtnAvvia", QStringLiteral("Avvia"), QStringLiteral("Esegui aggiornamento"));
  auto* esci = ui::NamedButton(upd, "BtnEsci", QStringLiteral("Esci"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Animazione);
  bottom->addStretch();
  bottom->addWidget(BtnAvvia);
  bottom->addWidget(esci);
  uf->addRow(bottom);
  PageControl1->addTab(upd, QStringLiteral("Aggiorna"));

  // --- "Crea Aggiornamento"
  auto* exp = new QWidget(PageControl1);
  exp->setObjectName(QStringLiteral("TabCrea"));
  auto* ef = new QFormLayout(exp);
  ComboSezioneCrea = new QComboBox(exp);
  ComboSezioneCrea->setObjectName(QStringLiteral("ComboSezioneCrea"));
  ef->addRow(QStringLiteral("Sezione da creare"), ComboSezioneCrea);
  EditFile = new QLineEdit(exp);
  EditFile->setObjectName(QStringLiteral("EditFile"));
  BtnScegliFile = ui::NamedButton(exp, "BtnScegliFile", QStringLiteral("Scegli file"));
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditFile);
  fileRow->addWidget(BtnScegliFile);
  ef->addRow(QStringLiteral("File Locale"), fileRow);
  MemoNoteExp = memo(exp, "MemoNoteExp", false);
  ef->addRow(QStringLiteral("Note sull'esportazione"), MemoNoteExp);
  BtnAvviaExp = ui::NamedButton(exp, "BtnAvviaExp", QStringLiteral("Avvia"), QStringLiteral("Avvia la creazione del file di esportazione"));
  auto* esci2 = ui::NamedButton(exp, "BtnEsci2", QStringLiteral("Esci"));
  auto* bottom2 = new QHBoxLayout;
  bottom2->addStretch();
  bottom2->addWidget(BtnAvviaExp);
  bottom2->addWidget(esci2);
  ef->addRow(bottom2);
  PageControl1->addTab(exp, QStringLiteral("Crea Aggiornamento"));

  for (QComboBox* c : {ComboSezione, ComboSezioneCrea}) c->addItems(chart::OfferedRefSections(nodontoiatria));
  // Nothing can be started until a section and an address or file are given; the handlers below
  // enable each button when its own condition is met.
  BtnAvvia->setEnabled(false);
  BtnVerifica->setEnabled(false);
  BtnSalvaIndirizzo->setEnabled(false);
  BtnScegliFile->setEnabled(false);
  BtnAvviaExp->setEnabled(false);

  // activated comes from the user's choice, not from setCurrentIndex, so synchronising the two
  // combos in scegliSezione does not call back here.
  connect(ComboSezione, &QComboBox::activated, this, [this] { scegliSezione(ComboSezione->currentText()); });
  connect(ComboSezioneCrea, &QComboBox::activated, this, [this] { scegliSezione(ComboSezioneCrea->currentText()); });
  connect(EditIndirizzo, &QLineEdit::textChanged, this, [this](const QString& t) {
    // What was verified may no longer be what the address names, so any edit calls for a new
    // verification before the update can start.
    BtnAvvia->setEnabled(false);
    BtnVerifica->setEnabled(!t.trimmed().isEmpty() && !m_thread);
    EditIndirizzo->setToolTip(t);
  });
  connect(EditFile, &QLineEdit::textChanged, this,
          [this](const QString& t) { BtnAvviaExp->setEnabled(!t.trimmed().isEmpty() && !m_thread); });
  connect(BtnScegli, &QPushButton::clicked, this, [this] {
    // The flag tells opening (false) from saving (true, used for the export with the section's
    // name plus ".xml" as suggestion). An empty result means cancelled and leaves the field alone.
    const QString f = XmlFileChooser()(this, false, QString());
    if (!f.isEmpty()) EditIndirizzo->setText(f);
  });
  connect(BtnSalvaIndirizzo, &QPushButton::clicked, this, [this] {
    if (sezione.isEmpty()) return;
    try {
      // Addresses are kept one per section, with the section's name as the key; scegliSezione
      // reads them back from the same place.
      if (auto ini = OpenConfigIni()) ini->WriteString(QStringLiteral("XmlURL"), sezione, EditIndirizzo->text().trimmed());
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });
  connect(BtnScegliFile, &QPushButton::clicked, this, [this] {
    const QString f = XmlFileChooser()(this, true, sezione + QStringLiteral(".xml"));
    if (!f.isEmpty()) EditFile->setText(f);
  });
  connect(BtnVerifica, &QPushButton::clicked, this, [this] { VerificaAggiornamento(); });
  connect(BtnAvvia, &QPushButton::clicked, this, [this] { AvviaAggiornamento(); });
  connect(BtnAvviaExp, &QPushButton::clicked, this, [this] { EsportaSezione(); });
  connect(esci, &QPushButton::clicked, this, &QDialog::reject);
  connect(esci2, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 460);
}

TXmlDaUrlDlg::~TXmlDaUrlDlg() {
  if (m_thread) m_thread->wait();  // never reached through the dialog: closing is refused meanwhile
  dropDownload();
}

// Deletes the file if it was downloaded here; a local file chosen by the user is left alone.
// Clearing the flag makes a repeated call harmless.
void TXmlDaUrlDlg::dropDownload() {
  if (m_downloaded && !filename.isEmpty()) QFile::remove(filename);
  m_downloaded = false;
}

// Before the first show the section is just remembered and showEvent applies it, so a verification
// and its messages do not come up ahead of the window.
void TXmlDaUrlDlg::SetSezione(const QString& section) {
  sezione = section;
  if (m_shown) scegliSezione(section);
}

void TXmlDaUrlDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  Animazione->hide();
  // Selected before scegliSezione, which verifies a local file on its own only when the first tab
  // is in front.
  PageControl1->setCurrentIndex(0);
  if (!sezione.isEmpty()) scegliSezione(sezione);
}

// Makes a section current on both tabs and clears what belonged to the previous one. A name
// missing from a combo gives index -1, which leaves that combo without a selection.
void TXmlDaUrlDlg::scegliSezione(const QString& section) {
  sezione = section;
  for (QComboBox* c : {ComboSezione, ComboSezioneCrea}) {
    const QSignalBlocker block(c);
    c->setCurrentIndex(c->findText(section));
  }
  QString address;
  if (auto ini = OpenConfigIni()) address = ini->ReadString(QStringLiteral("XmlURL"), section);
  // A changed text runs the textChanged handler at once, and that sets BtnVerifica. Its enabled
  // state, tested below, thus stands for "there is an address and no import is running".
  EditIndirizzo->setText(address);
  BtnSalvaIndirizzo->setEnabled(true);
  BtnScegliFile->setEnabled(true);
  // Needed besides the textChanged handler, which does not run when the new section has the same
  // address as the old one.
  BtnAvvia->setEnabled(false);
  MemoNote->clear();
  // A local file is verified at once; an http address waits for "Verifica".
  if (PageControl1->currentIndex() == 0 && !chart::IsWebAddress(address) && BtnVerifica->isEnabled())
    VerificaAggiornamento();
}

// Settles which file is meant, then loads it for the current section. The start button is enabled
// at the very end, so each early return after the notes are cleared leaves it off.
void TXmlDaUrlDlg::VerificaAggiornamento() {
  if (m_thread || sezione.isEmpty()) return;
  const QString address = EditIndirizzo->text().trimmed();
  if (chart::IsWebAddress(address)) {
    const chart::TAggiornamentoFile got = chart::ScaricaAggiornamento(address);
    if (!got.error.isEmpty()) {
      ui::error(got.error);  // notes and buttons as they were
      return;
    }
    // The previous download goes only after the new one has succeeded, and before filename is
    // overwritten, because dropDownload deletes the file that filename names.
    dropDownload();
    filename = got.file;
    m_downloaded = true;
  } else {
    // A missing local file ends quietly, with notes and buttons unchanged; this also runs unasked
    // when a section is chosen.
    if (!QFileInfo::exists(address)) return;
    dropDownload();
    filename = address;
  }
  MemoNote->clear();
  BtnAvvia->setEnabled(false);
  const chart::TExchangeFile f = chart::LoadExchangeFile(filename, sezione);
  // A file that is not XML gets a message box, while other problems are written in the notes. Both
  // leave the update blocked.
  if (f.notXml) {
    ui::error(f.error);
    return;
  }
  if (!f.ok()) {
    MemoNote->setPlainText(f.error);
    return;
  }
  MemoNote->setPlainText(chart::VerificaText(f.doc, sezione));
  BtnAvvia->setEnabled(true);
}

// Takes what it needs from the widgets first and then leaves the work to the thread. An unknown
// section returns before any button is disabled.
void TXmlDaUrlDlg::AvviaAggiornamento() {
  if (m_thread || filename.isEmpty()) return;
  const chart::TRefSection* section = chart::FindRefSection(sezione);
  if (!section) return;
  BtnAvvia->setEnabled(false);
  BtnVerifica->setEnabled(false);
  BtnAvviaExp->setEnabled(false);
  Animazione->show();
  // Copies for the worker, which must not read widgets or members while the main thread may change
  // them, for instance when another section is chosen during the import.
  const QString file = filename, name = sezione;
  const bool replace = CheckSostituisci->isChecked();
  const QString dbName = m_config.databaseName();
  const QStringList params = m_config.params();
  const int dialect = m_config.sqlDialect();
  auto note = [this](const QString& line) {
    // Called from the worker, but widgets belong to the main thread, so the line is copied and
    // queued to the dialog.
    QMetaObject::invokeMethod(this, [this, line] { MemoNote->appendPlainText(line); }, Qt::QueuedConnection);
  };
  m_thread = QThread::create([file, section, replace, dbName, params, dialect, note] {
    try {
      // Parsed again inside the thread, so no document is shared between threads. The file must
      // stay in place until the import ends; verification, which could delete it, is refused
      // meanwhile.
      const chart::TExchangeFile f = chart::LoadExchangeFile(file, section->name);
      if (!f.ok()) {
        note(f.error);
        return;
      }
      // An attachment of the thread's own: the dialog's connection stays with the main thread.
      db::Database db;
      db.setDatabaseName(dbName);
      db.setParams(params);
      db.setSqlDialect(dialect);
      db.open();
      // Declared after the database, so that it is destroyed before the connection it uses.
      db::Transaction tr(&db);
      // With nowait, a record locked by another user raises an error at once instead of leaving
      // the import hanging.
      tr.setParams({"read_committed", "rec_version", "nowait"});
      db.setDefaultTransaction(&tr);
      {
        chart::TRefTableUpdate u(db, *section, replace, note);
        u.ImportaAggiornamento(f.doc.documentElement());
      }
      // Tested first because the import may already have ended the transaction itself.
      if (tr.inTransaction()) tr.commit();
      db.close();
    } catch (const std::exception& e) {
      // Exceptions must not leave the thread function. The text goes to the notes, the commit
      // above is skipped and the thread still finishes normally, so the controls are released.
      note(QStringLiteral("Aggiornamento interrotto: %1").arg(QString::fromUtf8(e.what())));
    }
  });
  // Queued to the dialog, so it arrives after the notes posted earlier and runs in the main
  // thread.
  connect(m_thread, &QThread::finished, this, [this] { fineAggiornamento(); }, Qt::QueuedConnection);
  m_thread->start();
}

void TXmlDaUrlDlg::fineAggiornamento() {
  if (!m_thread) return;
  // finished is emitted just before the thread really ends, and a QThread must not be deleted
  // while it is still running.
  m_thread->wait();
  delete m_thread;
  // Lifts the guards on closing, verifying and exporting. Avvia stays disabled, so another import
  // needs a new verification.
  m_thread = nullptr;
  Animazione->hide();
  BtnVerifica->setEnabled(!EditIndirizzo->text().trimmed().isEmpty());
  BtnAvviaExp->setEnabled(!EditFile->text().trimmed().isEmpty());
  // Emitted before the message box, so listeners do not have to wait until the user dismisses it.
  emit aggiornamentoFinito();
  ui::information(QStringLiteral("Aggiornamento completato"));
}

// Runs in the main thread on the dialog's own connection, for the section shown in the second
// tab's combo.
void TXmlDaUrlDlg::EsportaSezione() {
  if (m_thread) return;
  const chart::TRefSection* section = chart::FindRefSection(ComboSezioneCrea->currentText());
  const QString path = EditFile->text().trimmed();
  if (!section || path.isEmpty()) return;
  try {
    const QDomDocument doc = chart::EsportaSezione(m_config, *section, MemoNoteExp->toPlainText());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed export
    // leaves an existing file as it was.
    QSaveFile f(path);
    const QByteArray bytes = doc.toByteArray();
    // The steps stop at the first failure; a write shorter than the document counts as one, so a
    // truncated file is not committed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
      ui::error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, f.errorString()));
      return;
    }
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return;
  }
  ui::information(QStringLiteral("File creato con successo"));
}

// Covers the window's close button. Ignoring the event keeps the dialog alive, which the running
// worker relies on when it posts notes to it.
void TXmlDaUrlDlg::closeEvent(QCloseEvent* e) {
  if (m_thread) {
    ui::warning(QStringLiteral("Attendere fine aggiornamento"));
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// Esci and the Escape key arrive here through reject without a close event, so the same refusal is
// needed a second time.
void TXmlDaUrlDlg::done(int r) {
  if (m_thread) {
    ui::warning(QStringLiteral("Attendere fine aggiornamento"));
    return;
  }
  QDialog::done(r);
}

// The dialog lives for the length of the call, and its destructor removes a downloaded file when
// the user is finished.
void RegisterXmlDaUrlDialog() {
  DMDialogs().XmlDaUrl = [](db::Database& config, QWidget* parent) {
    TXmlDaUrlDlg d(config, parent);
    d.exec();
  };
}
