/*
 * Reads and writes the DOCUMENTI table through two datasets that share the caller's connection and
 * transaction, and expands the current template's linked numbers into an in-memory table. A new
 * row gets its GUID from NumeroLibero() before it is filled in and its ID from a hook at post
 * time. ConfermaNumero() has to follow the post, because it commits the row and then looks for
 * another row with the same number. SalvaRisorsa() goes through that whole sequence itself, while
 * NuovoModello() stops before the post and leaves the rest to the caller.
 */
#include "DocumentStore.h"

#include <QDir>
#include <QFileInfo>

#include "DMTableSql.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "letters/DocumentTemplates.h"

// Both references are kept, so the database and the transaction must outlive the store.
TDocumentStore::TDocumentStore(db::Database& config, db::Transaction& tr)
    : IBDocumenti(&config, &tr), IBRisorse(&config, &tr), FConfig(config), FTr(tr) {
  IBDocumenti.setObjectName(QStringLiteral("IBDocumenti"));
  IBRisorse.setObjectName(QStringLiteral("IBRisorse"));
  prepare(IBDocumenti);
  prepare(IBRisorse);
  IBRisorse.setSelectSQL(QStringLiteral("select * from DOCUMENTI where stampa = -1 order by Upper(descrizione)"));
  kbmCollegati.setObjectName(QStringLiteral("kbmCollegati"));
  kbmCollegati.addField(QStringLiteral("GUID"), ds::FieldType::Integer);
  kbmCollegati.addField(QStringLiteral("Descrizione"), ds::FieldType::String, 50);
  kbmCollegati.addField(QStringLiteral("Stampa"), ds::FieldType::Integer);
  kbmCollegati.addField(QStringLiteral("Testo"), ds::FieldType::Memo);
  kbmCollegati.addField(QStringLiteral("Tipo"), ds::FieldType::String, 30);
}

TDocumentStore::~TDocumentStore() = default;

void TDocumentStore::prepare(ds::SqlDataSet& d) {
  // Both datasets write DOCUMENTI: the statements built from the catalogue for the first one opened serve
  // the other (one catalogue read per window).
  d.beforeOpen = [this](ds::DataSet& x) {
    // The cast holds because prepare() installs this hook on SqlDataSet objects only.
    auto& me = static_cast<ds::SqlDataSet&>(x);
    ds::SqlDataSet& other = &me == &IBDocumenti ? IBRisorse : IBDocumenti;
    // Nothing is copied when this dataset already has its statements or the other has none yet,
    // which is the case at the first open.
    if (!me.insertSQL().isEmpty() || other.insertSQL().isEmpty()) return;
    me.setInsertSQL(other.insertSQL());
    me.setModifySQL(other.modifySQL());
    me.setDeleteSQL(other.deleteSQL());
  };
  MakeTableWritable(d, QStringLiteral("DOCUMENTI"));
  d.beforePost = [this](ds::DataSet& x) {
    ds::Field& id = x.fieldByName(QStringLiteral("ID"));
    // Only a row without an ID draws one; an edited row keeps its own.
    if (!id.isNull()) return;
    db::Query q(&FConfig, &FTr);
    FTr.startIfNeeded();
    // RDB$DATABASE holds exactly one row, so the generator advances once per query. Generators
    // stand outside transactions: a row that is cancelled or rolled back leaves a gap in the IDs.
    q.setSQL(QStringLiteral("select gen_id(DOC_ID_GEN, 1) from RDB$DATABASE"));
    id.setValue(q.scalar());
  };
}

QStringList TDocumentStore::Categorie() {
  FTr.startIfNeeded();
  db::Query q(&FConfig, &FTr);
  // Rows whose TIPO is null drop out too, since a comparison with null is never true in SQL.
  q.setSQL(QStringLiteral("select DISTINCT TIPO from DOCUMENTI where TIPO <> 'INT_MARKETING'"));
  q.execute();
  QStringList out;
  while (q.next()) out << q.value(0).asString();
  return out;
}

void TDocumentStore::ApriModelli(const QString& categoria, bool tutte) {
  // Both values are remembered because NuovoModello() uses them to decide the category of a new
  // row.
  FCategoria = categoria;
  FTutte = tutte;
  IBDocumenti.close();
  if (tutte) {
    IBDocumenti.setSelectSQL(QStringLiteral("select * from DOCUMENTI order by TIPOLOGIA,descrizione"));
  } else {
    // The stampa condition keeps external resources, stored with -1, out of a category. The query
    // for all categories has no such condition, so they appear there.
    IBDocumenti.setSelectSQL(QStringLiteral("select * from DOCUMENTI WHERE TIPO =  :TIPO and stampa > -1 order by descrizione"));
    IBDocumenti.setParam(QStringLiteral("TIPO"), categoria);
  }
  IBDocumenti.open();
}

void TDocumentStore::ApriRisorse() {
  // Closing first makes the open run the query again and pick up new rows.
  if (IBRisorse.active()) IBRisorse.close();
  IBRisorse.open();
}

void TDocumentStore::RicostruisciCollegati() {
  if (!kbmCollegati.active()) kbmCollegati.open();
  // Emptied before the checks below, so that without a current template the list is blank instead
  // of showing the previous one's links.
  kbmCollegati.emptyTable();
  if (!IBDocumenti.active() || IBDocumenti.isEmpty()) return;
  const QString collegati = IBDocumenti.fieldByName(QStringLiteral("COLLEGATI")).asString();
  FTr.startIfNeeded();
  for (int guid : NumeriCollegati(collegati)) {
    db::Query q(&FConfig, &FTr);
    q.setSQL(QStringLiteral("select GUID, DESCRIZIONE, STAMPA, TIPO, TESTO from DOCUMENTI where GUID = :ID"));
    q.bind(QStringLiteral("ID"), guid);
    q.execute();
    if (!q.next()) continue;  // a number without template stays in COLLEGATI, unseen
    kbmCollegati.append();
    kbmCollegati.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
    // Cut to the width declared for the in-memory field: a description of 60 characters appears
    // here with its first 50.
    kbmCollegati.fieldByName(QStringLiteral("Descrizione")).setAsString(q.value(1).asString().left(50));
    kbmCollegati.fieldByName(QStringLiteral("Stampa")).setAsInteger(q.value(2).asInteger());
    kbmCollegati.fieldByName(QStringLiteral("Tipo")).setAsString(q.value(3).asString().left(30));
    kbmCollegati.fieldByName(QStringLiteral("Testo")).setAsString(q.value(4).asString());
    kbmCollegati.post();
  }
  kbmCollegati.first();
}

// Works on the current row, so IBDocumenti must be open and positioned on the template.
// kbmCollegati is not touched here; RicostruisciCollegati() refills it.
void TDocumentStore::Collega(int guid) {
  IBDocumenti.edit();
  ds::Field& f = IBDocumenti.fieldByName(QStringLiteral("COLLEGATI"));
  f.setAsString(AggiungiCollegato(f.asString(), guid));
  IBDocumenti.post();
}

void TDocumentStore::Scollega(int guid) {
  IBDocumenti.edit();
  ds::Field& f = IBDocumenti.fieldByName(QStringLiteral("COLLEGATI"));
  f.setAsString(RimuoviCollegato(f.asString(), guid));
  IBDocumenti.post();
}

int TDocumentStore::NumeroLibero() {
  // A transaction of its own: the window's retained one would not see what other workstations stored since.
  db::Transaction fresh(&FConfig);
  return NuovoGuidDocumento(FConfig, &fresh);
}

void TDocumentStore::ConfermaNumero(ds::SqlDataSet& d) {
  // Of two rows stored at once with the same number, the one checked last sees the other (its
  // check starts after both commits) and takes another number: a number never stays on two rows.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Has to come before the check: until the row is committed, other transactions cannot see it.
    Commit();
    db::Transaction check(&FConfig);
    check.start();
    db::Query q(&FConfig, &check);
    q.setSQL(QStringLiteral("select count(*) from DOCUMENTI where GUID = :G and ID <> :ID"));
    q.bind(QStringLiteral("G"), d.fieldByName(QStringLiteral("GUID")).asInteger());
    // Leaves the row itself out of the count, so its ID must already have been filled in by the
    // post.
    q.bind(QStringLiteral("ID"), d.fieldByName(QStringLiteral("ID")).asInteger());
    const bool taken = q.scalar().toInt() > 0;
    check.commit();
    if (!taken) return;
    const int guid = NumeroLibero();
    d.edit();
    d.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
    d.post();
  }
  Commit();
}

// The row is left in insert state, so that the caller can fill the other fields and then post or
// cancel.
void TDocumentStore::NuovoModello(int stampa) {
  const int guid = NumeroLibero();
  IBDocumenti.append();
  IBDocumenti.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
  IBDocumenti.fieldByName(QStringLiteral("STAMPA")).setAsInteger(stampa);
  // When all categories are shown, the remembered category is not a filter and TIPO stays unset.
  if (!FTutte) IBDocumenti.fieldByName(QStringLiteral("TIPO")).setAsString(FCategoria);
}

void TDocumentStore::SalvaRisorsa(bool nuova, const QString& descrizione, const QString& indirizzo, bool link) {
  if (!IBRisorse.active()) IBRisorse.open();
  if (nuova) {
    const int guid = NumeroLibero();
    IBRisorse.append();
    IBRisorse.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
  } else {
    IBRisorse.edit();  // the number stays: links and documents to issue keep pointing at it
  }
  // If a field or the post fails, the row is cancelled, so the dataset is not left in edit, and
  // the exception goes on to the caller.
  try {
    IBRisorse.fieldByName(QStringLiteral("TIPO")).setAsString(QStringLiteral("Informazioni"));
    IBRisorse.fieldByName(QStringLiteral("STAMPA")).setAsInteger(-1);
    IBRisorse.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(descrizione.left(60));
    // For a file only the name is kept: "C:/dir/nota.pdf" is stored as "nota.pdf", and
    // DestinazioneRisorsa() builds the full path again when it is opened.
    IBRisorse.fieldByName(QStringLiteral("TESTO")).setAsString(link ? indirizzo : QFileInfo(indirizzo).fileName());
    // This "1" is the mark by which DestinazioneRisorsa() tells an address from a file name.
    IBRisorse.fieldByName(QStringLiteral("COLLEGATI")).setAsString(link ? QStringLiteral("1") : QString());
    IBRisorse.post();
  } catch (...) {
    if (IBRisorse.isEditing()) IBRisorse.cancel();
    throw;
  }
  if (nuova) ConfermaNumero(IBRisorse);
  Commit();
}

QString TDocumentStore::DestinazioneRisorsa(const QString& testo, const QString& collegati) {
  if (collegati.trimmed() == QLatin1String("1")) return testo.trimmed();
  return PercorsoRisorsa(testo);
}

QString TDocumentStore::GetDocTesto(int guid) {
  FTr.startIfNeeded();
  db::Query q(&FConfig, &FTr);
  q.setSQL(QStringLiteral("select Testo from DOCUMENTI where guid = :guid"));
  q.bind(QStringLiteral("guid"), guid);
  q.execute();
  return q.next() ? q.value(0).asString() : QString();
}

void TDocumentStore::Commit() {
  // A retaining commit makes the changes permanent but keeps the transaction's context, so open
  // datasets need not be reopened.
  if (FTr.inTransaction()) FTr.commitRetaining();
}
