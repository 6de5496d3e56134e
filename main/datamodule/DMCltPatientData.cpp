// The statements and event handlers of the datasets of the current patient and
// folder, the entry notes, and the patient commands bound to the data module.
#include <QAction>
#include <QTimer>

#include "patient/PatientAnamnesis.h"
#include "Commands.h"
#include "AlertWindow.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Posts are committed by the after-post handlers (so the markers of the data
// module's own posts can tell them to do less); a dataset's -100 means "not now".
void commitAfterPost(ds::DataSet& d) {
  // Tested at every post and delete, so the tag can be set and taken back around a group of
  // changes. Until then the row stays in the open transaction, uncommitted.
  if (d.tag() == -100) return;
  // A dataset that is not an SQL one has no transaction and passes through untouched. The
  // retaining commit keeps the transaction context, so datasets open on it need not be reopened.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// Prepares a dataset for editing one table. It overwrites the statement and both after-handlers,
// so a caller that wants its own handler or text must set it afterwards. An empty select is
// accepted for datasets whose statement is set later.
void writable(ds::SqlDataSet* d, const char* table, const QString& select) {
  d->setSelectSQL(select);
  MakeTableWritable(*d, QString::fromLatin1(table));
  // Leaves the commit to commitAfterPost alone; a commit by the dataset itself would ignore the
  // -100 tag.
  d->setCommitOnPost(false);
  d->afterPost = commitAfterPost;
  d->afterDelete = commitAfterPost;
}

}  // namespace

// Wires the datasets as a chain: most follow the patient row in IBAn, the images follow the folder
// in IBCart, and the invoice details follow IBContabFat. Apart from IBDataSetComuni, which is made
// here, the datasets and FPatient must already exist.
void TDMClt::SetupPatientDatasets() {
  IBDataSetComuni = makeSql("IBDataSetComuni", QStringLiteral("select * from comuni order by comune"), IBDatabaseConfig);

  writable(IBAn, "ANAGRAFICA", QStringLiteral("select * from anagrafica where codice_cliente = :Codice_Cliente"));
  // Replaces the handler that writable has just installed, so it must come after that call.
  // Deletes still go through commitAfterPost.
  IBAn->afterPost = [this](ds::DataSet& d) { FPatient->IBAnAfterPost(d); };
  FPatient->BindRecordRules(*IBAn, true);
  // These fields are not columns of ANAGRAFICA; IBANCalcFields is called to fill them for each
  // row.
  for (const char* f : {"ALL_COG", "ALL_IND", "ALL_TEL"}) IBAn->addCalcField(QString::fromLatin1(f), ds::FieldType::String, 200);
  for (const char* f : {"Icona", "Icona1", "Icona2", "Icona3", "Icona4"})
    IBAn->addCalcField(QString::fromLatin1(f), ds::FieldType::SmallInt);
  IBAn->onCalcFields = [this](ds::DataSet& d) { IBANCalcFields(d); };
  IBAn->afterOpen = [this](ds::DataSet& d) { IBAnAfterOpen(d); };
  IBAn->onNewRecord = [this](ds::DataSet& d) { IBANNewRecord(d); };
  IBAn->beforePost = [this](ds::DataSet& d) { IBANBeforePost(d); };

  writable(IBCart, "CARTELLE",
           QStringLiteral("select * from CARTELLE\nwhere codice_cliente = :codice_cliente\n"
                          "order by View_order, Data_Apertura desc"));
  // The :codice_cliente parameter takes its value from the current row of IBAn, so the folders
  // follow the patient.
  IBCart->setMasterSource(IBAn);

  // The filters keep rows apart. A document with icona -3 appears only in IBDocAudio, one with -1
  // or -5 in neither list, one with null in IBDoc; the null test is needed because a comparison
  // with null is not true in SQL. Notes with vis_clinica '1' go to IBNoteClinGen, those with null
  // or '0' to IBNote.
  for (auto [d, sql] : {std::pair{IBAnmnesi, "select * from ANAMNESI where codice_cliente = :codice_cliente"},
                        std::pair{IBDoc, "select * from  DOCUMENTI where codice_cliente = :codice_cliente \n"
                                         "and ((icona <> -1)  and (icona<>-3) and (icona<>-5) or (icona is null))\n"
                                         "order by data,IDDOC"},
                        std::pair{IBDocAudio, "select * from  DOCUMENTI where codice_cliente = :codice_cliente "
                                              "and icona = -3 order by data,IDDOC"},
                        std::pair{IBNote, "select * from NOTE where codice_cliente = :codice_cliente and\n"
                                          "(vis_clinica is null or vis_clinica = '0')\norder by data"},
                        std::pair{IBNoteClinGen, "select * from NOTE where codice_cliente = :codice_cliente and "
                                                 "vis_clinica = '1'\norder by data desc"}}) {
    // Looked up by object name, so a dataset added to the list above needs an entry here too;
    // without one the table name would be a null pointer.
    static const QHash<QString, const char*> tables{{"IBAnmnesi", "ANAMNESI"}, {"IBDoc", "DOCUMENTI"},
                                                    {"IBDocAudio", "DOCUMENTI"}, {"IBNote", "NOTE"},
                                                    {"IBNoteClinGen", "NOTE"}};
    writable(d, tables.value(d->name()), QString::fromLatin1(sql));
    d->setMasterSource(IBAn);
  }
  FPatient->BindFolderRules();
  if (MemDBCod) MemDBCod->onFilterRecord = [this](ds::DataSet& d) { return FPatient->MemDBCodFilterRecord(d); };
  // Not passed to writable: the result is a count, with no row to edit.
  IBRichiamiAttivi->setSelectSQL(QStringLiteral("select count(in_richiamo) as IN_RICHIAMO from richiami\n"
                                                "where in_richiamo = 1 and codice_cliente= :codice_cliente"));
  IBRichiamiAttivi->setMasterSource(IBAn);
  writable(IBImmagini, "IMMAGINI",
           QStringLiteral("select * from  IMMAGINI where codice_cliente = :codice_cliente and numero_cartella = "
                          ":numero_cartella"));
  // The master is the folder, not the patient, because the statement needs numero_cartella as
  // well.
  IBImmagini->setMasterSource(IBCart);
  // The layouts and free boards write their rows through it.
  writable(IBImmaginiDet, "IMMAGINI_DET",
           QStringLiteral("select * from  IMMAGINI_DET where codice_cliente = :codice_cliente and\n"
                          "index_status = :index_status and (modulo = 0 or Modulo is null)"));
  IBImmaginiDet->setMasterSource(IBAn);

  // Folder level: parameterised by OpenFolderDetails.
  writable(IBClin, "CLINICA", QString());
  writable(IBSClin, "SCLINICA",
           QStringLiteral("select * from SClinica where codice_cliente = :codice_cliente and numero_cartella = "
                          ":numero_cartella"));
  writable(IBContabPag, "CONTAB", QString());
  writable(IBContabFat, "CONTAB", QString());
  writable(IBContabScad, "CONTAB", QString());
  writable(IBContabDep, "CONTAB", QString());
  // Has to follow the five calls with an empty select, since writable overwrites whatever
  // statement a dataset holds.
  RestoreFolderStatements();
  writable(IBContabPrev, "CONTAB",
           QStringLiteral("select * from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                          ":NUMERO_CARTELLA \nand Tipo = 20\norder by data,autoid"));
  writable(IBDetFat, "DETTAGLIOFAT",
           QStringLiteral("select * from DETTAGLIOFAT\nwhere CODICE_CLIENTE = :CODICE_CLIENTE \n"
                          "and NUMERO_CARTELLA = :NUMERO_CARTELLA \nand AUTOID = :AUTOID"));
  // All three keys come from the current IBContabFat row, so the detail rows change as that
  // dataset moves.
  IBDetFat->setMasterSource(IBContabFat);
}

// Walks the patient's notes and opens one alert window for each that has its alert on and some
// text. It moves the shared IBNote cursor, so a caller cannot count on its position afterwards.
void TDMClt::MostraNote() {
  if (!IBNote->database() || !IBAn->active()) return;
  if (!IBNote->active()) IBNote->open();
  // Read once for the whole run: 0 pins the windows, another value such as 10 leaves them
  // unpinned.
  const bool pinned = FieldInt(IBIMP_CLIN, "TIMER_NOTE") == 0;
  for (IBNote->first(); !IBNote->eof(); IBNote->next()) {
    // "0" is the entry note's alert switched on.
    if (FieldText(IBNote, "FINACTIVE") != QLatin1String("0")) continue;
    const QString text = IBNote->fieldByName(QStringLiteral("TESTO")).asString();
    if (text.trimmed().isEmpty()) continue;
    const QDate date = IBNote->fieldByName(QStringLiteral("DATA")).asDate();
    ui::AlertWindow* w = dxAlertWindowManager1->Show(
        QStringLiteral("Nota del ") + date.toString(QStringLiteral("dd/MM/yyyy")), text, 1);
    // Ties the window to its row, so the note can be found again from the alert.
    w->Tag = FieldInt(IBNote, "ID_NOTE");
    w->SetPinned(pinned);
  }
  // The loop ends past the last row; this puts the cursor back on a real one, though not on the
  // row it stood on before.
  IBNote->first();
}

void TDMClt::BindPatientCommands() {
  // A second run would connect Timer1 again, and each timeout would then call Timer1Timer twice.
  if (FPatientCommandsBound) return;
  FPatientCommandsBound = true;
  // A command that fails tells the user and leaves the program running.
  auto bind = [this](const char* name, std::function<void()> fn) { BindCommand(name, std::move(fn)); };
  bind("ActionSearchAn", [this] { ActionSearchAnExecute(); });
  bind("ActionChiudiAn", [this] { ActionChiudiAnExecute(); });
  bind("ActionNuovaAn", [this] { ActionNuovaAnExecute(); });
  bind("ActionAnagr", [this] { ActionAnagrExecute(); });
  bind("ActionAnagr1", [this] { ActionAnagrExecute(); });
  bind("ActionAnReload", [this] { FPatient->ActionAnReloadExecute(); });
  FPatient->BindGroupCommands();
  BindAnamnesisCommands(*this, *FPatient);
  FPatient->BindFindCommands();
  bind("ActionDelLock", [this] { ActionDelLockExecute(); });
  bind("ActionClientClose", [this] { ActionClientCloseExecute(); });
  // The two commands share one method; the argument, 0 or 1, tells it which was chosen.
  bind("ActionFileCentralizzati", [this] { ActionFileCentralizzatiExecute(0); });
  bind("ActionFileCentralizzatiPulisci", [this] { ActionFileCentralizzatiExecute(1); });
  Action(cmd::ActionFileCentralizzati)->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F3));
  Action(cmd::ActionFileCentralizzatiPulisci)->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F10));
  Action(cmd::ActionFileCentralizzatiPulisci)->setProperty("Tag", 1);
  // Naming this as the context object ends the connection when the data module is destroyed.
  connect(Timer1, &QTimer::timeout, this, [this] {
    // The timer does not go through BindCommand, so it needs its own catch: Qt does not support
    // exceptions that leave a slot and pass through the event loop.
    try {
      Timer1Timer();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  ActionSearchAnUpdate();
  ActionChiudiAnUpdate();
}
