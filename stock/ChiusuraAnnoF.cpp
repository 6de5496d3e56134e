/*
 * Runs the year-end closing from a page of the stock program. The constructor proposes an archive
 * connection string built from the open database, ScegliArchivio lets the user replace it through
 * the connection dialog, and AvviaArchiviazione passes it to ChiudiAnnoMagazzino with the log-in
 * read from the ini. EditArchivio is what links these steps: its text, typed, proposed or chosen,
 * is the target. The closing runs on the calling thread and reports through a callback that
 * updates the label. On success the open lists are refreshed and the user is told to restart.
 */
#include "ChiusuraAnnoF.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ChiusuraAnno.h"
#include "DMMag.h"
#include "DatabaseDlg.h"
#include "IniFile.h"
#include "LmError.h"
#include "Prompter.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace stock {

namespace {
// The literals hold accented letters such as "è" and "può", so they must be read as UTF-8.
QString S(const char* s) { return QString::fromUtf8(s); }

const char* const kTesto[] = {
    "La procedura va effettuata ad ogni fine anno per azzerare le movimentazioni dei prodotti.",
    "Prima di effettuare la chiusura è necessario fare l'inventario e aver registrato le perdite dei prodotti.",
    "",
    "La chiusura anno effettua le seguenti operazioni:",
    "",
    "1) l'archiviazione del file di magazzino attuale",
    "",
    "2) La creazione di un nuovo file di magazzino",
    "",
    "3) Il riporto di tutte le anagrafiche",
    "",
    "4) il riporto di tutti i prodotti con il carico iniziale corrispondente alla attuale giacenza",
    "",
    "Il magazzino archiviato può essere aperto tramite la funzione apri file magazzino.",
};

// [Database Mag] User and pwd.
std::pair<QString, QString> stockLogin() {
  // Read again at each call, so a log-in changed in the ini meanwhile is used without reopening
  // the page.
  const auto ini = OpenConfigIni();
  return {ini->ReadString(S("Database Mag"), S("User"), S("SYSDBA")),
          secrets::ReadIni(*ini, S("Database Mag"), S("pwd"), QString::fromLatin1(kDefaultDbPassword))};
}
}  // namespace

// Called by the constructor, so a replacement must be set before the page is created.
// RunDatabaseDialog below is looked up at each ScegliArchivio. Both are static and shared by all
// instances.
std::function<QDate()> TChiusuraAnnoF::Today = [] { return QDate::currentDate(); };
std::function<int(TOpenDatabaseDlg&)> TChiusuraAnnoF::RunDatabaseDialog = [](TOpenDatabaseDlg& d) { return d.exec(); };

TChiusuraAnnoF::TChiusuraAnnoF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(S("ChiusuraAnnoF"));
  setWindowTitle(S("Chiusura Anno"));
  MemoTesto = new QTextEdit(this);
  MemoTesto->setObjectName(S("MemoTesto"));
  MemoTesto->setReadOnly(true);
  QFont f = MemoTesto->font();
  f.setBold(true);
  MemoTesto->setFont(f);
  QStringList lines;
  for (const char* l : kTesto) lines << S(l);
  MemoTesto->setPlainText(lines.join(QLatin1Char('\n')));

  EditArchivio = new QLineEdit(this);
  EditArchivio->setObjectName(S("EditArchivio"));
  BtnScegli = new QToolButton(this);
  BtnScegli->setObjectName(S("BtnScegli"));
  BtnScegli->setText(S("..."));
  BtnScegli->setToolTip(S("Scegli il Database di configurazione"));
  BtnAvvia = new QPushButton(S("Avvia l'archiviazione"), this);
  BtnAvvia->setObjectName(S("BtnAvvia"));
  LabelStato = new QLabel(this);
  LabelStato->setObjectName(S("LabelStato"));
  connect(BtnScegli, &QToolButton::clicked, this, [this] { ScegliArchivio(); });
  connect(BtnAvvia, &QPushButton::clicked, this, [this] { AvviaArchiviazione(); });

  // The proposed archive: the open file's name after the year, on its server.
  if (dm.IBDatabaseMagaz.connected()) {
    // Reached only with an open database; otherwise the edit stays empty for the user to fill.
    QString host, protocol, file;
    DecomposeDatabaseName(dm.IBDatabaseMagaz.databaseName(), host, protocol, file);
    // DecomposeDatabaseName gives the protocol as a name, BuildDatabaseName wants a number: "spx"
    // in any case becomes 2, "NamedPipe" 1, everything else, an empty name included, 0.
    const int proto = protocol.compare(S("SPX"), Qt::CaseInsensitive) == 0         ? 2
                      : protocol.compare(S("NamedPipe"), Qt::CaseInsensitive) == 0 ? 1
                                                                                    : 0;
    EditArchivio->setText(BuildDatabaseName(host, ArchiveFileName(file, Today()), proto));
  }

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(MemoTesto, 1);
  lay->addWidget(new QLabel(S("Effettua l'archiviazione del file di magazzino attuale con il nome"), this));
  auto* row = new QHBoxLayout;
  row->addWidget(EditArchivio, 1);
  row->addWidget(BtnScegli);
  lay->addLayout(row);
  lay->addWidget(
      new QLabel(S("Prima di effettuare l'archiviazione assicurarsi che non ci sia nessun utente connesso al magazzino"), this));
  auto* row2 = new QHBoxLayout;
  row2->addWidget(BtnAvvia);
  row2->addWidget(LabelStato, 1);
  lay->addLayout(row2);
}

void TChiusuraAnnoF::ScegliArchivio() {
  TOpenDatabaseDlg dlg(this);
  dlg.CheckBoxLogin->hide();
  dlg.CheckBoxFileLogin->hide();
  const auto [user, pwd] = stockLogin();
  dlg.EditUt->setText(user);
  dlg.EditPwd->setText(pwd);
  QString host, protocol, file;
  DecomposeDatabaseName(EditArchivio->text().trimmed(), host, protocol, file);
  dlg.EditHost->setText(host);
  dlg.EditFile->setText(file);
  // A negative index would leave the combo box with nothing selected, so 0 is the lowest.
  dlg.ComboBoxProt->setCurrentIndex(qMax(0, ProtocolIndex(protocol)));
  // Cancelling leaves the archive's name as it was.
  if (RunDatabaseDialog(dlg) != QDialog::Accepted) return;
  EditArchivio->setText(
      BuildDatabaseName(dlg.EditHost->text().trimmed(), dlg.EditFile->text().trimmed(), qMax(0, dlg.ProtocolIndex())));
}

bool TChiusuraAnnoF::AvviaArchiviazione() {
  if (ui::messageDlg(S("Avviare la chiusura e riapertura del magazzino?"), ui::Kind::Confirmation,
                     {ui::Button::Ok, ui::Button::Cancel}) != ui::Button::Ok)
    return false;
  const auto [user, pwd] = stockLogin();
  bool done = false;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor takes the wait cursor off on each way out of the block, the return after an
    // error included. Override cursors stack, so each set needs exactly one restore. On success
    // the block ends before the final message, which then shows the normal cursor.
    struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Enabled again only after a failure; once the closing is made it stays off, so this page
    // cannot start a second one.
    BtnAvvia->setEnabled(false);
    QElapsedTimer shown;
    shown.start();
    // The services' lines as they come, a few times a second.
    const ClosingProgress progress = [this, &shown](const QString& line) {
      // Lines that come less than 150 ms after the last one shown are dropped, unless they begin
      // with "Azzeramento". With lines at 100 and 160 ms from the start, the first is skipped, the
      // second shown, and the next ordinary one must wait until 310 ms.
      if (shown.elapsed() < 150 && !line.startsWith(S("Azzeramento"))) return;
      shown.restart();
      LabelStato->setText(line.trimmed());
      // The closing keeps this thread busy, so the label is repainted only if events are processed
      // here. Clicks and keys are held back, so the user cannot start another action in the
      // middle.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
      LabelStato->setText(S("Archiviazione in corso..."));
      ChiudiAnnoMagazzino(dm, EditArchivio->text(), user, pwd, progress);
      done = true;
    } catch (const std::exception& e) {
      LabelStato->clear();
      BtnAvvia->setEnabled(true);
      ui::error(QString::fromUtf8(e.what()));
      return false;
    }
  }
  LabelStato->setText(S("Chiusura effettuata"));
  // The lists show the new year (the program is to be restarted all the same).
  for (ds::SqlDataSet* d : std::initializer_list<ds::SqlDataSet*>{&dm.IBProd, &dm.IBCarico, &dm.IBScarico, &dm.IBPerdite, &dm.IBOrd}) {
    // Each list has its own try: the closing is already made, so a failed refresh must neither
    // stop the other lists nor look like a failed closing. Closed data sets stay closed.
    try {
      if (d->active()) d->refresh();
    } catch (...) {
    }
  }
  ui::showMessage(S("Chiusura e riapertura effettuata correttamente.\nRiavviare il magazzino prima di continuare a lavorarci"));
  return done;
}

}  // namespace stock
