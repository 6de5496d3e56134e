/*
 * Holds the datasets behind the implant chart and the operations that change them. The catalogue
 * is read from the configuration database; cases and implants come from the patient file and hang
 * on a chain of masters, from patient to case to implant. Hooks set in the constructor supply
 * keys, refuse changes while the patient is held elsewhere and commit deletes, so the operations
 * rely on them. BindPatientFile has to run before OpenCases, because the constructor gives the two
 * patient datasets no database. After a change, the chart window is told by a message if HWNDImpl
 * is set.
 */
#include "DMImpl.h"

#include <QAction>
#include <QDate>

#include "DMShared.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "ImplantPictures.h"
#include "Ipc.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// A missing column reads as empty text here, whereas fieldByName is used where the column has to
// exist.
QString text(ds::DataSet* d, const char* column) {
  const ds::Field* f = d->findField(QString::fromLatin1(column));
  return f ? f->asString() : QString();
}

// The owner becomes the QObject parent and deletes the dataset. The set comes back closed and with
// no database.
ds::SqlDataSet* makeSet(QObject* owner, const char* name, const QString& select) {
  auto* d = new ds::SqlDataSet(owner);
  d->setName(QString::fromLatin1(name));
  d->setSelectSQL(select);
  return d;
}

// The commit-on-post setting concerns posts, so deletes need their own commit. The cast holds
// because the hook is installed on a SqlDataSet.
void commitAfterDelete(ds::SqlDataSet* d) {
  d->afterDelete = [](ds::DataSet& row) { TDMImpl::CommitRetaining(static_cast<ds::SqlDataSet*>(&row)); };
}

bool editing(ds::DataSet* d) { return TDMImpl::Editing(d); }

}  // namespace

// The hook runs just before a post, so the key can be read once post returns; SeedCatalogue and
// NuovoCaso depend on that. A key that is already set is kept, so posting an edit draws no number.
// The two names are captured as bare pointers and must outlive the dataset, as string literals do.
// The number comes from the dataset's own database.
void TDMImpl::KeyFromGenerator(ds::SqlDataSet* d, const char* key, const char* generator) {
  d->beforePost = [key, generator](ds::DataSet& row) {
    ds::Field& f = row.fieldByName(QString::fromLatin1(key));
    if (!f.isNull()) return;
    auto& s = static_cast<ds::SqlDataSet&>(row);
    f.setValue(db::generatorValue(s.database(), s.transaction(), QString::fromLatin1(generator), 1));
  };
}

QAction* TDMImpl::NewAction(QObject* owner, const char* name, const char* caption, const char* hint) {
  auto* a = new QAction(QString::fromUtf8(caption), owner);
  a->setObjectName(QString::fromLatin1(name));
  // Reads the first character, so the hint may be empty but not null. With no tooltip set, Qt
  // shows the action's text instead.
  if (*hint) a->setToolTip(QString::fromUtf8(hint));
  return a;
}

// Accepts null and closed datasets and answers false for both.
bool TDMImpl::Editing(ds::DataSet* d) {
  return d && d->active() && (d->state() == ds::State::Edit || d->state() == ds::State::Insert);
}

// A retaining commit keeps the transaction going, so datasets open on it stay usable. With no
// transaction, or none started, nothing happens.
void TDMImpl::CommitRetaining(ds::SqlDataSet* d) {
  if (db::Transaction* tr = d->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

bool TDMImpl::ReadOnly() { return dmshared::PatientHeldElsewhere(); }

const QString& TDMImpl::ReadOnlyText() {
  static const QString t = QStringLiteral("Cartella clinica in uso su un'altra postazione.\rImpossibile effettuare modifiche");
  return t;
}

// Datasets, hooks and actions are set up first, whether or not there is a main data module.
// Binding and opening come last, because SeedCatalogue posts rows and needs the key hooks in place
// by then.
TDMImpl::TDMImpl(TDMClt* dm, QObject* parent) : QObject(parent), dmlumetra(dm) {
  setObjectName(QStringLiteral("DMImpl"));
  // The catalogue on the configuration database.
  IBMarca = makeSet(this, "IBMarca", QStringLiteral("select * from MARCA"));
  IBSerie = makeSet(this, "IBSerie", QStringLiteral("select * from SERIE order by ID_MARCA,ID_SERIE"));
  IBImpianti = makeSet(this, "IBImpianti", QStringLiteral("select * from IMPIANTI order by ID_MARCA,ID_SERIE,ID_IMPL"));
  // An inner join, so a type whose brand or series row is missing does not show. This list is left
  // out of the loop below that makes the other six datasets writable; types are changed through
  // IBImpianti.
  IBSelectImp = makeSet(this, "IBSelectImp",
                        QStringLiteral("SELECT  MARCA.DESCRIZIONE, SERIE.DESCRIZIONE as DESCRIZIONE1, IMPIANTI.* FROM  MARCA, SERIE, IMPIANTI "
                                       "WHERE  MARCA.ID_MARCA=IMPIANTI.ID_MARCA AND SERIE.ID_SERIE=IMPIANTI.ID_SERIE\n"
                                       "order by ID_MARCA,ID_SERIE"));
  IBSetting = makeSet(this, "IBSetting", QStringLiteral("select * from IMP_IMPLANT"));
  // The cases and implants on the patient file.
  IBImpl = makeSet(this, "IBImpl",
                   QStringLiteral("select * from IMPLANT where codice_cliente = :codice_cliente order by DATA desc, ID_IMPLANT desc"));
  // Both parameters carry the names of columns in IBImpl, which becomes the master of this set
  // below.
  IBImplDet = makeSet(this, "IBImplDet",
                      QStringLiteral("select * from IMPLANT_DET where codice_cliente = :codice_cliente and id_implant = :id_implant"));

  for (auto [d, table] : {std::pair{IBMarca, "MARCA"}, {IBSerie, "SERIE"}, {IBImpianti, "IMPIANTI"},
                          {IBSetting, "IMP_IMPLANT"}, {IBImpl, "IMPLANT"}, {IBImplDet, "IMPLANT_DET"}}) {
    MakeTableWritable(*d, QString::fromLatin1(table));
    d->setCommitOnPost(true);
  }
  KeyFromGenerator(IBMarca, "ID_MARCA", "ID_MARCA_GEN");
  KeyFromGenerator(IBSerie, "ID_SERIE", "ID_SERIE_GEN");
  KeyFromGenerator(IBImpianti, "ID_IMPL", "ID_IMPL_GEN");
  // This key and the next are drawn from the patient file, since that is where BindPatientFile
  // connects the two datasets.
  KeyFromGenerator(IBImpl, "ID_IMPLANT", "IMPL_ID_GEN");
  KeyFromGenerator(IBImplDet, "ID_IMPLANT_DET", "IMPLDET_ID_GEN");
  commitAfterDelete(IBImpianti);
  commitAfterDelete(IBImplDet);
  commitAfterDelete(IBImpl);
  // Takes effect while the filter is switched on through SetPreferredFilter.
  IBSelectImp->onFilterRecord = [](ds::DataSet& d) { return text(&d, "PREFERRED") == QLatin1String("1"); };

  // Fills in the patient and today's date as defaults; NuovoCaso then overwrites the date. With no
  // patient open, the code stays unset.
  IBImpl->onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("DATA")).setValue(QDate::currentDate());
    if (DSAn && DSAn->active()) d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(DSAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  };
  // An implant copies its case's key, so the case must have been posted first: ID_IMPLANT is drawn
  // during that post.
  IBImplDet->onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(IBImpl->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    d.fieldByName(QStringLiteral("ID_IMPLANT")).setValue(IBImpl->fieldByName(QStringLiteral("ID_IMPLANT")).value());
  };
  Guard(IBImpl);
  Guard(IBImplDet);
  // Opening and scrolling both change the current implant, so both move the type list to its type.
  IBImplDet->afterScroll = [this](ds::DataSet&) { FollowImplantType(); };
  IBImplDet->afterOpen = [this](ds::DataSet&) { FollowImplantType(); };

  auto action = [this](const char* name, const char* caption, const char* hint) {
    return TDMImpl::NewAction(this, name, caption, hint);
  };
  ActionImp = action("ActionImp", "Config.", "Configurazione impianti");
  ActionScegliImp = action("ActionScegliImp", "Nuovo Impianto", "Inserisci Impianto");
  ActionCasoNew = action("ActionCasoNew", "Nuovo Caso", "Nuovo caso implantare");
  ActionDelImp = action("ActionDelImp", "Elimina", "Cancella l'impianto selezionato");
  ActionModImp = action("ActionModImp", "Modifica", "Cambia il tipo d'impianto");
  ActionChangeImg = action("ActionChangeImg", "Cambia Immagine", "");
  ActionCasoSel = action("ActionCasoSel", "Scelta Caso", "Scelta caso");
  ActionCasoDel = action("ActionCasoDel", "Elimina caso", "Elimina il caso corrente");

  // DataModuleCreate.
  if (dm) {
    // IBImpl and IBImplDet are missing here on purpose: their database is the patient's and may
    // change, so BindPatientFile sets it.
    for (ds::SqlDataSet* d : {IBMarca, IBSerie, IBSelectImp, IBImpianti, IBSetting}) {
      d->setDatabase(dmshared::ConfigDatabase(*dm));
      d->setTransaction(dmshared::ConfigTransaction(*dm));
    }
    DSAn = dmshared::IBAn(*dm);
    DSIBImg = dmshared::IBImmagini(*dm);
    IBImpl->setMasterSource(DSAn);
    IBImplDet->setMasterSource(IBImpl);
    // Opened just to see whether a catalogue exists. Either branch leaves it closed again. This
    // has to precede the opening of IBSelectImp, or a newly seeded catalogue would not appear in
    // the list.
    IBMarca->open();
    if (IBMarca->isEmpty()) SeedCatalogue();
    else IBMarca->close();
    IBSelectImp->open();
    IBSetting->open();
    // The settings row is updated only.
    IBSetting->setInsertSQL(QString());
    IBSetting->setDeleteSQL(QString());
  }
  UpdateActions(true);
}

TDMImpl::~TDMImpl() = default;

// The lock is checked when the operation starts, so one taken by another workstation after the
// datasets were opened still counts. Throwing ds::Abort is what stops the operation; callers of
// edit, append and remove must expect it.
void TDMImpl::Guard(ds::SqlDataSet* d) {
  auto refuse = [](ds::DataSet&) {
    if (!ReadOnly()) return;
    ui::showMessage(ReadOnlyText());
    throw ds::Abort();
  };
  d->beforeEdit = refuse;
  d->beforeInsert = refuse;
  d->beforeDelete = refuse;
}

// Works from brand to series to types, because each level needs the key that the post above it has
// just drawn. Expects IBMarca open and empty, and closes all three datasets at the end.
void TDMImpl::SeedCatalogue() {
  const QByteArray png = implant::DefaultImplantPng();
  IBMarca->append();
  IBMarca->fieldByName(QStringLiteral("DESCRIZIONE")).setValue(QStringLiteral("Marca"));
  IBMarca->post();
  const QVariant marca = IBMarca->fieldByName(QStringLiteral("ID_MARCA")).value();
  IBSerie->open();
  IBSerie->append();
  IBSerie->fieldByName(QStringLiteral("DESCRIZIONE")).setValue(QStringLiteral("Serie"));
  IBSerie->fieldByName(QStringLiteral("ID_MARCA")).setValue(marca);
  IBSerie->post();
  const QVariant serie = IBSerie->fieldByName(QStringLiteral("ID_SERIE")).value();
  IBImpianti->open();
  struct Type {
    const char *sigla, *modello;
    double d, l;
    int colore;
  };
  // In rows 02 to 08 the model name repeats d and l, so they must be changed together: Mod 4x12
  // has d 4 and l 12. The code in the first column is what LocateType searches for.
  static const Type types[] = {{"01", "Mod 1", 3.3, 10, 255},        {"02", "Mod 3.3x12", 3.3, 12, 255},
                               {"03", "Mod 3.3x14", 3.3, 14, 255},   {"04", "Mod 3.3x16", 3.3, 16, 255},
                               {"05", "Mod 4x10", 4, 10, 65535},     {"06", "Mod 4x12", 4, 12, 65535},
                               {"07", "Mod 4x14", 4, 14, 65535},     {"08", "Mod 4x16", 4, 16, 65535}};
  for (const Type& t : types) {
    IBImpianti->append();
    IBImpianti->fieldByName(QStringLiteral("ID_MARCA")).setValue(marca);
    IBImpianti->fieldByName(QStringLiteral("ID_SERIE")).setValue(serie);
    IBImpianti->fieldByName(QStringLiteral("SIGLA_IMP")).setValue(QString::fromLatin1(t.sigla));
    IBImpianti->fieldByName(QStringLiteral("MODELLO")).setValue(QString::fromLatin1(t.modello));
    IBImpianti->fieldByName(QStringLiteral("D_OCC")).setValue(t.d);
    IBImpianti->fieldByName(QStringLiteral("LUNGHEZZA")).setValue(t.l);
    IBImpianti->fieldByName(QStringLiteral("COLORE")).setValue(t.colore);
    // Marked as preferred, so the seeded types stay visible when the filter is on.
    IBImpianti->fieldByName(QStringLiteral("PREFERRED")).setValue(QStringLiteral("1"));
    IBImpianti->fieldByName(QStringLiteral("BITMAP")).setValue(png);
    IBImpianti->post();
  }
  IBMarca->close();
  IBSerie->close();
  IBImpianti->close();
}

// If posting the implant throws, the case is not posted and its edit stays pending.
void TDMImpl::Salva() {
  if (editing(IBImplDet)) IBImplDet->post();
  if (editing(IBImpl)) IBImpl->post();
}

bool TDMImpl::CasesOpen() const { return IBImpl->active(); }
// Zero stands for no case, which works because generated ids start at 1.
int TDMImpl::CurrentCase() {
  return CasesOpen() && !IBImpl->isEmpty() ? IBImpl->fieldByName(QStringLiteral("ID_IMPLANT")).asInteger() : 0;
}
bool TDMImpl::HasCase() { return CurrentCase() != 0; }
bool TDMImpl::HasImplant() { return IBImplDet->active() && !IBImplDet->isEmpty(); }
// Counts in the database, so the current row of IBImpl does not move. The query shares the
// dataset's transaction and therefore sees the same data.
int TDMImpl::CaseCount() {
  if (!CasesOpen()) return 0;
  db::Query q(IBImpl->database(), IBImpl->transaction());
  q.setSQL(QStringLiteral("select count(*) from IMPLANT where CODICE_CLIENTE = :C"));
  q.bind(QStringLiteral("C"), DSAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  return q.scalar().toInt();
}

// Selecting a case changes nothing, so it remains available while the patient is held elsewhere;
// actions that alter cases or implants do not. The dataset hooks do not call this, so it must be
// called again after a change of patient, case, implant or page.
void TDMImpl::UpdateActions(bool graficoPage) {
  const bool patient = DSAn && DSAn->active();
  const bool open = patient && !ReadOnly();
  ActionImp->setEnabled(true);
  ActionChangeImg->setEnabled(open && HasCase());
  ActionCasoNew->setEnabled(open);
  ActionCasoSel->setEnabled(patient && HasCase());
  ActionCasoDel->setEnabled(open && HasCase());
  ActionScegliImp->setEnabled(open && HasCase() && graficoPage);
  ActionDelImp->setEnabled(open && HasImplant());
  ActionModImp->setEnabled(open && HasImplant());
}

void TDMImpl::BindPatientFile() {
  if (!DSAn) return;
  auto* an = qobject_cast<ds::SqlDataSet*>(DSAn);
  // The two datasets are moved together, so checking IBImpl is enough. Staying on the same file
  // leaves them open and untouched.
  if (!an || IBImpl->database() == an->database()) return;
  for (ds::SqlDataSet* d : {IBImplDet, IBImpl}) {
    d->close();
    d->setDatabase(an->database());
    d->setTransaction(nullptr);  // that database's default transaction
    // Repeated here because the constructor's call was made before the dataset had a database.
    MakeTableWritable(*d, d == IBImpl ? QStringLiteral("IMPLANT") : QStringLiteral("IMPLANT_DET"));
  }
}

// The case is opened before its implants, which take their parameters from it. Calling this again
// is harmless, as sets already open are skipped. CloseCases closes in the reverse order and leaves
// DSIBImg alone.
void TDMImpl::OpenCases() {
  if (!DSAn || !DSAn->active()) return;
  if (!IBImpl->active()) IBImpl->open();
  if (!IBImplDet->active()) IBImplDet->open();
  if (DSIBImg && !DSIBImg->active()) DSIBImg->open();
}

void TDMImpl::CloseCases() {
  IBImplDet->close();
  IBImpl->close();
}

// The implants are opened last, so they load for the located case and not for the rows passed on
// the way. Disabled controls spare attached views the same jumps. With id 0 the first row stays
// current, the newest by date. A failed locate is not reported, so a caller that depends on the
// row must check it.
void TDMImpl::RiapriCasi(int idImplant) {
  IBImplDet->close();
  IBImpl->disableControls();
  IBImpl->close();
  IBImpl->open();
  if (idImplant) IBImpl->locate(QStringLiteral("ID_IMPLANT"), idImplant);
  IBImpl->enableControls();
  IBImplDet->open();
}

int TDMImpl::NuovoCaso(const QDateTime& when, const QString& description, int idImg) {
  IBImplDet->close();
  IBImpl->append();
  // With -1 the picture column is left unset in the new row.
  if (idImg != -1) IBImpl->fieldByName(QStringLiteral("ID_IMG")).setValue(idImg);
  IBImpl->fieldByName(QStringLiteral("DATA")).setValue(when.date());
  IBImpl->fieldByName(QStringLiteral("DESCRIZIONE")).setValue(description);
  IBImpl->post();
  const int id = IBImpl->fieldByName(QStringLiteral("ID_IMPLANT")).asInteger();
  // Cases are sorted by date, so a case dated earlier than others belongs further down; reopening
  // puts it in its place and makes it current again.
  RiapriCasi(id);
  return id;
}

// Reopening first shows the rows as they now stand, and the second locate finds out whether the
// case still exists. Without that check, the delete would hit whichever case happened to be
// current.
void TDMImpl::EliminaCaso(int idImplant) {
  RiapriCasi(idImplant);
  IBImplDet->close();
  if (!IBImpl->locate(QStringLiteral("ID_IMPLANT"), idImplant)) return;
  if (ReadOnly()) {
    ui::showMessage(ReadOnlyText());
    return;
  }
  // The case and its implants go together: nothing reads implants of a case that is gone.
  db::Transaction* tr = IBImpl->transaction();
  tr->startIfNeeded();
  auto exec = [&](const QString& sql) {
    db::Query q(IBImpl->database(), tr);
    q.setSQL(sql);
    // The savepoint statements have no parameters, so binding is limited to the statement that
    // names them.
    if (sql.contains(QLatin1String(":ID"))) {
      q.bind(QStringLiteral("ID"), idImplant);
      q.bind(QStringLiteral("C"), IBImpl->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    }
    q.execute();
    q.close();
  };
  // Marks the point to return to if either delete fails, so a case cannot survive without its
  // implants.
  exec(QStringLiteral("SAVEPOINT LM_IMPL_CASE_DELETE"));
  try {
    // Deleted by a plain query, since removing rows through IBImplDet would commit after each one
    // and put them beyond the savepoint.
    exec(QStringLiteral("delete from IMPLANT_DET where ID_IMPLANT = :ID and CODICE_CLIENTE = :C"));
    // The guard runs again here and may throw ds::Abort if the lock was taken meanwhile; that also
    // ends in the catch below.
    IBImpl->remove();  // commits
  } catch (...) {
    // A failing rollback is swallowed so that the caller receives the original error.
    try {
      exec(QStringLiteral("ROLLBACK TO SAVEPOINT LM_IMPL_CASE_DELETE"));
    } catch (...) {
    }
    throw;
  }
  if (!IBImpl->isEmpty()) IBImplDet->open();
}

void TDMImpl::CambiaImmagine(int idImg, const QDateTime& when, const QString& description) {
  if (!HasCase()) return;
  IBImpl->edit();
  if (idImg != -1) IBImpl->fieldByName(QStringLiteral("ID_IMG")).setValue(idImg);
  IBImpl->fieldByName(QStringLiteral("DATA")).setValue(when.date());
  IBImpl->fieldByName(QStringLiteral("DESCRIZIONE")).setValue(description);
  IBImpl->post();
  // The id is read before the datasets close, and the changed date may move the case within the
  // order.
  RiapriCasi(CurrentCase());
}

// Copies the code, colour and sizes into the implant, so later catalogue changes do not alter it.
// The guard on edit covers the lock. The message follows the post, so the chart finds the new
// values.
void TDMImpl::CambiaTipo() {
  if (!HasImplant() || !IBSelectImp->active() || IBSelectImp->isEmpty()) return;
  IBImplDet->edit();
  for (const char* c : {"SIGLA_IMP", "COLORE", "D_OCC", "LUNGHEZZA"})
    IBImplDet->fieldByName(QString::fromLatin1(c)).setValue(IBSelectImp->fieldByName(QString::fromLatin1(c)).value());
  IBImplDet->post();
  if (HWNDImpl) ipc::SendMessage(HWNDImpl, MsgImplCambiaTipo, 0, 0);
}

void TDMImpl::EliminaImpianto() {
  if (!HasImplant()) return;
  // Checked here as well as in the guard, so that the chart is not told of a deletion that is then
  // refused.
  if (ReadOnly()) {
    ui::showMessage(ReadOnlyText());
    return;
  }
  if (HWNDImpl) ipc::PostMessage(HWNDImpl, MsgImplElimina, 0, 0);
  IBImplDet->remove();  // commits
}

bool TDMImpl::LocateType(const QString& sigla) {
  if (!IBSelectImp->active() || sigla.isEmpty()) return false;
  // A current row that already matches is kept. If two types share a code, this prevents a jump
  // from the chosen one to the first.
  if (!IBSelectImp->isEmpty() && text(IBSelectImp, "SIGLA_IMP") == sigla) return true;
  return IBSelectImp->locate(QStringLiteral("SIGLA_IMP"), sigla);
}

void TDMImpl::SetPreferredFilter(bool on) {
  if (IBSelectImp->filtered() != on) IBSelectImp->setFiltered(on);
}

void TDMImpl::FollowImplantType() {
  if (!IBSelectImp->active() || !IBImplDet->active() || IBImplDet->isEmpty()) return;
  const QString sigla = text(IBImplDet, "SIGLA_IMP");
  // An implant without a code leaves the list where it is, and so does a code that cannot be
  // found.
  if (!sigla.isEmpty() && (IBSelectImp->isEmpty() || sigla != text(IBSelectImp, "SIGLA_IMP"))) LocateType(sigla);
}

// The list is reopened even when ok is false; ok decides just whether the chart reloads its case.
void TDMImpl::AfterCatalogue(bool ok) {
  IBSelectImp->close();
  IBSelectImp->open();
  if (editing(IBSetting)) {
    IBSetting->post();
    IBSetting->close();
    IBSetting->open();
  }
  if (ok && HWNDImpl) ipc::PostMessage(HWNDImpl, MsgImplRicarica, 0, 0);
}
