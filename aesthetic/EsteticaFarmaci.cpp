/*
 * Keeps a catalogue in the tables POSOLOGIE, FARM_PREF and RICETTA_PREF and moves it to and from
 * XML files. An import parses the whole file and checks it against the columns the database
 * reports before the first delete, then replaces the three tables in one transaction and restarts
 * their key generators. Queries that only read go through the transaction given to the store,
 * while list edits and the replacement commit in transactions of their own. Bad input is reported
 * by throwing lm::Error, whereas a failed schema change is only logged.
 */
#include "EsteticaFarmaci.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "LmError.h"
#include "LogFile.h"
#include "TableName.h"

namespace estetica {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The other lists below work the same way.
const QStringList& NomiBioTipo() {
  static const QStringList n{"Pelle Normale", "Pelle Seborroica", "Pelle Secca", "Pelle Secca asfittica",
                             "Pelle Secca ipo-asteatoica", "Pelle Sensibile", "Pelle invecchiata cronoaging",
                             "Pelle invecchiata fotoaging"};
  return n;
}
const QStringList& NomiTipoRiga() {
  static const QStringList n{"Accert. Diagnostico", "Cosmetico", "Tutori Elastocompressivi", "Non Farmacologico",
                             "Farmacologico", "Altro"};
  return n;
}
const QStringList& SottoTipiIniziali() {
  static const QStringList n{"Idratanti", "Detergenti", "Protettivi", "FotoProtettivi"};
  return n;
}
// The order matters: SeminaKinds stores these so that each one's ID equals its position here, from
// 0 for "Esami" to 5 for "Altro".
const QStringList& TipiIniziali() {
  static const QStringList n{"Esami", "Cosmetici", "Tutori Elastocompressivi", "Non Farmacologico", "Farmaci", "Altro"};
  return n;
}
const QStringList& VociVisualizza() {
  static const QStringList n{"Cosmetici", "Farmaci", "Esami", "Altro"};
  return n;
}

// ---- exchange encoding

void ScriviRecord(QXmlStreamWriter& w, db::Query& q) {
  w.writeStartElement(QStringLiteral("Record"));
  for (int i = 0; i < q.columnCount(); ++i) {
    const db::Value v = q.value(i);
    // NULL and an empty string are both written as an empty element, and ValoreScambio reads that
    // back as null, so the difference does not survive an export and import.
    w.writeTextElement(q.columns()[size_t(i)].name, v.isNull() ? QString() : v.asString());
  }
  w.writeEndElement();
}

namespace {

// First element named `nome` below `e`, depth first.
constexpr int kMaxProfondita = 64;

// Deeper than any file of ours: a hostile nesting stops here.
QDomElement PrimoSotto(const QDomElement& e, const QString& nome, int profondita = 0) {
  // An element below the limit is reported as not found rather than as an error.
  // LeggiEsportazioneTotale measures the depth itself beforehand, so there a file that is too deep
  // is refused outright.
  if (profondita > kMaxProfondita) return {};
  for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    if (c.tagName() == nome) return c;
    // The subtree of one child is searched before its next sibling, so a match nested in an
    // earlier child wins over a direct child that comes later.
    const QDomElement s = PrimoSotto(c, nome, profondita + 1);
    if (!s.isNull()) return s;
  }
  return {};
}

int Profondita(const QDomNode& n, int d = 0) {
  // Recursion stops one level past the limit, so the result never exceeds 65. That is enough for
  // callers, which only ask whether it is above 64, and it bounds the stack used on any input.
  // Text nodes count as a level too.
  if (d > kMaxProfondita) return d;
  int m = d;
  for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
    m = std::max(m, Profondita(c, d + 1));
    if (m > kMaxProfondita) break;
  }
  return m;
}

}  // namespace

QDomElement PrimoElementoSotto(const QDomElement& e, const QString& nome) { return PrimoSotto(e, nome); }

bool TroppoProfondo(const QDomNode& n) { return Profondita(n) > kMaxProfondita; }

// Turns the text of one element into the value to store, or throws with the table and column
// named. Empty text gives a null variant, except in a key column, where it is an error.
QVariant ValoreScambio(const TColonnaScambio& c, const QString& testo, const QString& tabella) {
  if (testo.isEmpty()) {
    if (c.chiave)
      throw lm::Error(QStringLiteral("Tabella %1: record senza il valore della chiave %2. Operazione non effettuata")
                          .arg(tabella, c.nome));
    return {};
  }
  if (c.intero) {
    bool ok = false;
    // Only the number is trimmed. Text made of blanks alone is not empty for the test above, so in
    // an integer column it fails here instead of becoming null.
    const qint64 n = testo.trimmed().toLongLong(&ok);
    // Parsing in 64 bits lets the range be checked explicitly: 2147483647 is accepted and
    // 2147483648 is refused, not wrapped around.
    if (!ok || n < INT32_MIN || n > INT32_MAX)
      throw lm::Error(QStringLiteral("Tabella %1, colonna %2: valore non numerico \"%3\". Operazione non effettuata")
                          .arg(tabella, c.nome, testo.left(40)));
    return n;
  }
  // A length of 0 means no limit. With a limit of 80, a text of 80 characters passes and one of 81
  // throws; nothing is cut silently.
  if (c.lunghezza > 0 && testo.size() > c.lunghezza)
    throw lm::Error(QStringLiteral("Tabella %1, colonna %2: testo più lungo di %3 caratteri. Operazione non effettuata")
                        .arg(tabella, c.nome)
                        .arg(c.lunghezza));
  return testo;
}

// Goes by the expected columns, not by the elements found: an element that matches no column is
// ignored, and no column name is ever taken from the file.
TRigaScambio LeggiRecord(const QDomElement& record, const TColonneTabella& colonne, const QString& tabella) {
  TRigaScambio riga;
  for (const TColonnaScambio& c : colonne) {
    const QDomElement e = PrimoSotto(record, c.nome);
    // A missing element is handled as an empty one, so a record lacking a key column throws here.
    const QVariant v = ValoreScambio(c, e.isNull() ? QString() : e.text(), tabella);
    // Nulls are left out of the row, so the later insert does not mention those columns and rows
    // of one table can differ in their column sets.
    if (!v.isNull()) riga.insert(c.nome, v);
  }
  return riga;
}

TDatiTotali LeggiEsportazioneTotale(const QByteArray& xml, const TColonneTotali& colonne) {
  QDomDocument doc;
  // The tests run in this order because the root's name and depth mean something only once the
  // text has parsed.
  if (!doc.setContent(xml) || doc.documentElement().tagName() != QLatin1String("EsportazioneTotFarmaci") ||
      Profondita(doc.documentElement()) > kMaxProfondita)
    throw lm::Error(QStringLiteral("File xml non corretto"));
  const QDomElement root = doc.documentElement();
  struct Sezione {
    const char* nome;
    const char* messaggio;
    const TColonneTabella* colonne;
    std::vector<TRigaScambio>* righe;
  };
  TDatiTotali dati;
  // Ties each section to its message, its columns and the vector it fills. The pointers refer to
  // dati and colonne, which both outlive the array. The order also decides which missing table is
  // reported first.
  const Sezione sezioni[] = {
      {"POSOLOGIE", "Tabella POSOLOGIE non presente. operazione non effettuata", &colonne.posologie, &dati.posologie},
      {"FARM_PREF", "Tabella farmaci non presente. operazione non effettuata", &colonne.farmaci, &dati.farmaci},
      {"RICETTA_PREF", "Tabella Protocollo non presente. operazione non effettuata", &colonne.ricette, &dati.ricette},
  };
  // All three sections must be present before any record is read, so a missing table is reported
  // ahead of a bad value in another one.
  for (const Sezione& s : sezioni) {
    const QDomElement e = PrimoSotto(root, QString::fromLatin1(s.nome));
    if (e.isNull()) throw lm::Error(QString::fromUtf8(s.messaggio));
  }
  for (const Sezione& s : sezioni) {
    const QDomElement e = PrimoSotto(root, QString::fromLatin1(s.nome));
    // Only direct "Record" children count. A section without any is valid and yields no rows,
    // which leaves that table empty after an import.
    for (QDomElement r = e.firstChildElement(QStringLiteral("Record")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("Record")))
      s.righe->push_back(LeggiRecord(r, *s.colonne, QString::fromLatin1(s.nome)));
  }
  return dati;
}

// A fixed description of the three tables that needs no database, unlike TFarmaciStore::Colonne.
// Integer columns carry length 0, and the true flag marks the key columns, whose values may not be
// empty.
TColonneTotali ColonneStandard() {
  auto i = [](const char* n, bool k = false) { return TColonnaScambio{QString::fromLatin1(n), true, 0, k}; };
  auto t = [](const char* n, int l) { return TColonnaScambio{QString::fromLatin1(n), false, l, false}; };
  TColonneTotali c;
  c.posologie = {i("ID_POSOLOGIE", true), t("DESCRIZIONE", 80), t("TIPO", 1), i("ID")};
  c.farmaci = {i("ID_FARM_PREF", true), i("ID_RICETTA_PREF", true), t("SNOMECOMM", 80), t("SCODMINSAN", 10),
               t("STIPO", 2), i("UTILIZZATO"), t("SPOSOLOGIA", 80), t("DESCRIZIONE", 40), t("SCODFORMAF", 2),
               t("LISTAFARM", 20), i("STATO"), i("ID_AZIENDA"), i("ID_BIOTIPO"), i("ID_PATOLOGIA"), i("GUID")};
  c.ricette = {i("ID_RICETTA_PREF", true), t("DESCRIZIONE", 40), i("VIEWID"), t("LISTAFARM", 20), i("TIPO"), i("GUID")};
  return c;
}

// ---- the store

TFarmaciStore::TFarmaciStore(db::Database& config, db::Transaction* tr) : FDb(config), FTr(tr) {}

// Gives the declared length of a column, or -1 when the table or column does not exist. Callers
// have to test for -1 before comparing widths.
int TFarmaciStore::LarghezzaColonna(db::Database& d, const QString& tabella, const QString& colonna, db::Transaction* tr) {
  db::Query q(&d, tr);
  q.setSQL(QStringLiteral(
      "select coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) from RDB$RELATION_FIELDS r "
      "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
      "where r.RDB$RELATION_NAME = :T and r.RDB$FIELD_NAME = :C"));
  // The system tables hold ordinary unquoted names in upper case, so a name in lower case would
  // find nothing.
  q.bind(QStringLiteral("T"), tabella.toUpper());
  q.bind(QStringLiteral("C"), colonna.toUpper());
  q.execute();
  const int n = q.next() ? q.value(0).asInteger() : -1;
  q.close();
  return n;
}

namespace {

// A refused statement is logged and swallowed, so the remaining changes are still tried and the
// caller carries on with the old column.
void Patch(db::Database& d, const QString& sql) {
  try {
    d.executeImmediate(sql);
  } catch (const lm::Error& e) {
    WriteLogLine(QStringLiteral("Medicina Estetica, modifica dello schema non riuscita (%1): %2").arg(sql, e.message()),
                 QStringLiteral("errori"));
  }
}

}  // namespace

void TFarmaciStore::AllineaSchema() {
  // Checked in the order the dialogs open them: short lists, then the catalogue.
  const int descr = LarghezzaColonna(FDb, QStringLiteral("POSOLOGIE"), QStringLiteral("DESCRIZIONE"), FTr);
  // Columns are only ever widened: a width of 40 is changed, 80 or 100 is left alone, and -1 for
  // an absent column is skipped. Once the change has succeeded, later calls find nothing to do.
  if (descr >= 0 && descr < 80) Patch(FDb, QStringLiteral("ALTER TABLE Posologie alter descrizione type VARCHAR(80);"));
  if (!FDb.columnExists(QStringLiteral("POSOLOGIE"), QStringLiteral("ID"), FTr))
    Patch(FDb, QStringLiteral("ALTER TABLE POSOLOGIE add ID INTEGER;"));
  const int pos = LarghezzaColonna(FDb, QStringLiteral("FARM_PREF"), QStringLiteral("SPOSOLOGIA"), FTr);
  if (pos >= 0 && pos < 80) Patch(FDb, QStringLiteral("ALTER TABLE FARM_PREF alter SPOSOLOGIA type VARCHAR(80);"));
  if (!FDb.columnExists(QStringLiteral("FARM_PREF"), QStringLiteral("SCODFORMAF"), FTr))
    Patch(FDb, QStringLiteral("ALTER TABLE FARM_PREF add SCODFORMAF CHAR(2);"));
}

// Applies the same widening rule to a database other than the store's own, which is why it comes
// in as a parameter.
void TFarmaciStore::AllineaPrescrDett(db::Database& paziente) {
  const int n = LarghezzaColonna(paziente, QStringLiteral("PRESCR_DETT"), QStringLiteral("POSOLOGIA"));
  if (n >= 0 && n < 80) Patch(paziente, QStringLiteral("ALTER TABLE PRESCR_DETT alter POSOLOGIA type VARCHAR(80);"));
}

bool TFarmaciStore::KindVuoto(int tipo) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("select count(*) from POSOLOGIE where TIPO = :TIPO"));
  // TIPO is a one-character text column, so the number is bound as its digits. The other
  // statements on TIPO do the same.
  q.bind(QStringLiteral("TIPO"), QString::number(tipo));
  return q.scalar().toInt() == 0;
}

// Appends an entry to one short list and returns its ID. ID numbers the entries within a type,
// while ID_POSOLOGIE is the table-wide key drawn from the generator.
int TFarmaciStore::AggiungiKind(int tipo, const QString& descrizione) {
  // Reading the maximum and then inserting is not atomic, so two workstations could pick the same
  // ID; taking a turn prevents that. Being declared before tr, it is destroyed after it, so the
  // next holder sees a finished transaction.
  db::DatabaseTurn turno;
  if (!turno.take(FDb, 30))
    throw lm::Error(QStringLiteral("Un'altra postazione sta modificando gli elenchi: riprovare fra qualche istante"));
  int id = 0;
  db::Transaction tr(&FDb);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  {
    db::Query q(&FDb, &tr);
    q.setSQL(QStringLiteral("select Max(ID) from POSOLOGIE where tipo = :tipo"));
    q.bind(QStringLiteral("tipo"), QString::number(tipo));
    const QVariant m = q.scalar();
    // The maximum is null when the type has no numbered rows, and numbering then starts at 1. With
    // a highest ID of 4 the new entry gets 5.
    id = m.isNull() ? 1 : m.toInt() + 1;
    db::Query ins(&FDb, &tr);
    ins.setSQL(QStringLiteral("insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values "
                              "(gen_id(ID_POSOLOGIE_GEN, 1), :DESCRIZIONE, :TIPO, :ID)"));
    ins.bind(QStringLiteral("DESCRIZIONE"), descrizione);
    ins.bind(QStringLiteral("TIPO"), QString::number(tipo));
    ins.bind(QStringLiteral("ID"), id);
    ins.execute();
  }
  tr.commit();
  return id;
}

// Fills only the lists that have no rows, so a list with even one entry is left alone. Returns
// true if anything was added.
bool TFarmaciStore::SeminaKinds() {
  bool fatto = false;
  if (KindVuoto(KindSottoTipi)) {
    for (const QString& s : SottoTipiIniziali()) AggiungiKind(KindSottoTipi, s);
    fatto = true;
  }
  if (KindVuoto(KindTipi)) {
    // "Esami" is type 0: the first row is renumbered to 0 right after it is made.
    AggiungiKind(KindTipi, TipiIniziali().first());
    db::Transaction tr(&FDb);
    tr.start();
    db::Query q(&FDb, &tr);
    // Must run before the loop below, because AggiungiKind continues from the highest ID. With the
    // first row moved from 1 to 0, "Cosmetici" gets 1 and "Altro" gets 5. The literal '3' has to
    // agree with KindTipi.
    q.setSQL(QStringLiteral("update POSOLOGIE set ID = 0 where TIPO = '3' and ID = 1"));
    q.execute();
    tr.commit();
    for (int i = 1; i < TipiIniziali().size(); ++i) AggiungiKind(KindTipi, TipiIniziali()[i]);
    fatto = true;
  }
  return fatto;
}

// Ignores letter case and counts only rows outside any recipe with ID_PATOLOGIA set. The second
// query in GetIdFarmaco relies on the same conditions, so change them together.
bool TFarmaciStore::NomeEsiste(const QString& nome) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("select Count( *) from FARM_PREF where UPPER(SNOMECOMM) = UPPER(:SNOMECOMM) and "
                          "ID_PATOLOGIA is not null and ID_RICETTA_PREF = 0"));
  q.bind(QStringLiteral("SNOMECOMM"), nome);
  return q.scalar().toInt() > 0;
}

// bounded excludes its upper limit, so the results run from 1000 to 9998.
int TFarmaciStore::NuovoGuid() { return 1000 + int(QRandomGenerator::global()->bounded(8999)); }

// Finds an item by name and returns its key. If there is none, it creates the item from nodo, or
// returns -1 when nodo is null.
int TFarmaciStore::GetIdFarmaco(const QString& nome, const QString& lista, const QDomElement* nodo, db::Transaction* tr) {
  db::Transaction* t = tr ? tr : FTr;
  // The exact name first; an item named so in another letter case is the same item
  // for the name rule, so it is reused rather than refused.
  for (const char* sql : {"select first 1 ID_FARM_PREF from FARM_PREF where SNOMECOMM = :N and ID_RICETTA_PREF = 0",
                          "select first 1 ID_FARM_PREF from FARM_PREF where UPPER(SNOMECOMM) = UPPER(:N) and "
                          "ID_RICETTA_PREF = 0 and ID_PATOLOGIA is not null order by ID_FARM_PREF"}) {
    db::Query q(&FDb, t);
    q.setSQL(QString::fromLatin1(sql));
    q.bind(QStringLiteral("N"), nome);
    const QVariant v = q.scalar();
    if (!v.isNull()) return v.toInt();
  }
  if (!nodo) return -1;
  TColonneTabella colonne = Colonne().farmaci;
  // The key stored in the node belongs to the database it came from; here a new one is drawn from
  // the generator.
  std::erase_if(colonne, [](const TColonnaScambio& c) { return c.nome == QLatin1String("ID_FARM_PREF"); });
  // With the key flags cleared, a node lacking ID_RICETTA_PREF does not make LeggiRecord throw;
  // that column is set below anyway.
  for (TColonnaScambio& c : colonne) c.chiave = false;
  TRigaScambio riga = LeggiRecord(*nodo, colonne, QStringLiteral("FARM_PREF"));
  // These three replace whatever the node carried, so the new row always has the requested name
  // and list and lies outside any recipe.
  riga.insert(QStringLiteral("SNOMECOMM"), nome);
  riga.insert(QStringLiteral("LISTAFARM"), lista);
  riga.insert(QStringLiteral("ID_RICETTA_PREF"), 0);
  if (!riga.contains(QStringLiteral("GUID"))) riga.insert(QStringLiteral("GUID"), NuovoGuid());
  // NULL here would hide the row from NomeEsiste and from the search that ignores case, so a
  // missing value becomes 0.
  if (!riga.contains(QStringLiteral("ID_PATOLOGIA"))) riga.insert(QStringLiteral("ID_PATOLOGIA"), 0);
  const int id = NuovaChiave(FDb, t, QStringLiteral("ID_FARM_PREF_GEN"));
  riga.insert(QStringLiteral("ID_FARM_PREF"), id);
  InserisciRiga(FDb, t, QStringLiteral("FARM_PREF"), riga);
  // Commits only when the caller passed no transaction. Otherwise the new row stands or falls with
  // the caller's own work.
  if (!tr) {
    if (FTr) FTr->commitRetaining();
    else FDb.defaultTransaction()->commitRetaining();
  }
  return id;
}

void TFarmaciStore::RiavviaGeneratoreFarmaci() {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("Select max(ID_FARM_PREF) from FARM_PREF"));
  // On an empty table max is NULL, which toInt turns into 0.
  const int n = q.scalar().toInt();
  FDb.executeImmediate(QStringLiteral("ALTER SEQUENCE ID_FARM_PREF_GEN RESTART WITH %1").arg(n));
}

// Generators work outside transaction control, so a number drawn is not given back by a rollback
// and gaps in the keys are normal.
int NuovaChiave(db::Database& d, db::Transaction* tr, const QString& generatore) {
  // An identifier cannot be bound as a parameter, so the name is checked before it goes into the
  // SQL text.
  const QString g = db::CheckedTableName(generatore);
  if (g.isEmpty()) throw lm::Error(QStringLiteral("Generatore non valido: ") + generatore);
  db::Query gen(&d, tr);
  gen.setSQL(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(g));
  return gen.scalar().toInt();
}

// Runs sql exactly as given, with no parameters. NULLs are dropped, but empty strings stay in the
// list.
QStringList TestiPrimaColonna(db::Database& d, db::Transaction* tr, const QString& sql) {
  db::Query q(&d, tr);
  q.setSQL(sql);
  q.execute();
  QStringList l;
  while (q.next())
    if (!q.value(0).isNull()) l << q.value(0).asString();
  q.close();
  return l;
}

// Inserts one row in the caller's transaction and leaves the commit to the caller. Column names
// are checked because they become part of the SQL; the values are bound.
void InserisciRiga(db::Database& d, db::Transaction* tr, const QString& tabella, const TRigaScambio& riga) {
  const QString t = db::CheckedTableName(tabella);
  QStringList cols, params;
  for (auto it = riga.cbegin(); it != riga.cend(); ++it) {
    const QString c = db::CheckedTableName(it.key());
    if (t.isEmpty() || c.isEmpty()) throw lm::Error(QStringLiteral("Nome di colonna non valido: ") + it.key());
    cols << c;
    params << QStringLiteral(":P") + QString::number(params.size());
  }
  db::Query ins(&d, tr);
  ins.setSQL(QStringLiteral("insert into %1 (%2) values (%3)").arg(t, cols.join(','), params.join(',')));
  int i = 0;
  // Walks the row in the same order as the loop above, so the numbers match: columns A and B
  // become :P0 and :P1 and receive their values in that order. The row must not change between the
  // two loops.
  for (auto it = riga.cbegin(); it != riga.cend(); ++it) ins.bind(QStringLiteral("P") + QString::number(i++), it.value());
  ins.execute();
}

QStringList TFarmaciStore::NomiListe() {
  return TestiPrimaColonna(FDb, FTr, QStringLiteral("select Distinct(LISTAFARM) from FARM_PREF order by LISTAFARM"));
}

namespace {

// One statement in a short transaction of its own, committed.
void Esegui(db::Database& d, const QString& sql, const QList<QPair<QString, QVariant>>& params) {
  db::Transaction tr(&d);
  // If the statement throws, tr is destroyed without a commit and its changes are undone.
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&d, &tr);
  q.setSQL(sql);
  for (const auto& [n, v] : params) q.bind(n, v);
  q.execute();
  tr.commit();
}

}  // namespace

// Renaming to a name already in use merges the two lists, since afterwards their rows differ in
// nothing that marks the list.
void TFarmaciStore::RinominaLista(const QString& vecchio, const QString& nuovo) {
  Esegui(FDb, QStringLiteral("Update FARM_PREF set LISTAFARM = :NUOVO where LISTAFARM = :VECCHIO"),
         {{QStringLiteral("NUOVO"), nuovo}, {QStringLiteral("VECCHIO"), vecchio}});
}

// There is no condition on ID_RICETTA_PREF, so rows that belong to recipes go too if they carry
// this list name.
void TFarmaciStore::EliminaLista(const QString& nome) {
  Esegui(FDb, QStringLiteral("delete from FARM_PREF where LISTAFARM = :NOME"), {{QStringLiteral("NOME"), nome}});
}

// Sets each generator to the highest key in its table. Run it after rows have been replaced with
// keys of their own, otherwise the generators still reflect the old contents.
void TFarmaciStore::RiavviaGeneratori() {
  static const char* const g[][3] = {{"ID_FARM_PREF", "FARM_PREF", "ID_FARM_PREF_GEN"},
                                     {"ID_POSOLOGIE", "POSOLOGIE", "ID_POSOLOGIE_GEN"},
                                     {"ID_RICETTA_PREF", "RICETTA_PREF", "ID_RICETTA_PREF_GEN"}};
  for (const auto& r : g) {
    db::Query q(&FDb, FTr);
    q.setSQL(QStringLiteral("Select max(%1) from %2").arg(QLatin1String(r[0]), QLatin1String(r[1])));
    const int n = q.scalar().toInt();
    FDb.executeImmediate(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(QLatin1String(r[2])).arg(n));
  }
}

// Without data, Sostituisci only does the deleting, and the generators then restart at 0.
void TFarmaciStore::EliminaTutto() { Sostituisci(nullptr); }

TColonneTotali TFarmaciStore::Colonne() {
  // The columns as this database has them (a widened or added column included).
  auto leggi = [this](const char* tabella) {
    TColonneTabella out;
    db::Query q(&FDb, FTr);
    // The names are trimmed because system tables pad them with blanks, and a padded name would
    // match neither the XML elements nor the key columns below. Types without a character length
    // get 0, which ValoreScambio takes as no limit.
    q.setSQL(QStringLiteral(
        "select trim(r.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$CHARACTER_LENGTH, 0) from RDB$RELATION_FIELDS r "
        "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = :T "
        "order by r.RDB$FIELD_POSITION"));
    q.bind(QStringLiteral("T"), QString::fromLatin1(tabella));
    q.execute();
    while (q.next()) {
      const int type = q.value(1).asInteger();
      // 7 SMALLINT, 8 INTEGER, 16 BIGINT; 14 CHAR, 37 VARCHAR
      TColonnaScambio c{q.value(0).asString(), type == 7 || type == 8 || type == 16, q.value(2).asInteger(), false};
      out.push_back(c);
    }
    q.close();
    // The query above says nothing about keys, so the flag is added here by matching column names;
    // a keyPosition of 0 or more marks a key column.
    for (const db::Database::TableColumn& k : FDb.tableColumns(QString::fromLatin1(tabella), FTr))
      for (TColonnaScambio& c : out)
        if (c.nome == k.name && k.keyPosition >= 0) c.chiave = true;
    return out;
  };
  return {leggi("POSOLOGIE"), leggi("FARM_PREF"), leggi("RICETTA_PREF")};
}

void ScriviFileXml(const QString& file, const std::function<void(QXmlStreamWriter&)>& corpo) {
  // QSaveFile writes to a temporary file and replaces the target only on commit. If corpo throws
  // or writing fails, an existing file stays as it was.
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly))
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, f.errorString()));
  QXmlStreamWriter w(&f);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  corpo(w);
  w.writeEndDocument();
  // The writer's state is tested first, so a document with an error is never committed.
  if (w.hasError() || !f.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, f.errorString()));
}

void TFarmaciStore::ScriviFileTemporaneo(const QString& file, const std::function<void(QXmlStreamWriter&)>& corpo) {
  ScriviFileXml(file, corpo);
}

void TFarmaciStore::EsportaTutto(const QString& file) {
  ScriviFileTemporaneo(file, [this](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("EsportazioneTotFarmaci"));
    // These element names are the sections that LeggiEsportazioneTotale looks for, under the root
    // it requires; change both sides together.
    for (const char* t : {"POSOLOGIE", "FARM_PREF", "RICETTA_PREF"}) {
      w.writeStartElement(QString::fromLatin1(t));
      db::Query q(&FDb, FTr);
      // Columns added later are exported without a change here, because the import matches fields
      // by name.
      q.setSQL(QStringLiteral("Select * from ") + QString::fromLatin1(t));
      q.execute();
      while (q.next()) ScriviRecord(w, q);
      q.close();
      w.writeEndElement();
    }
    w.writeEndElement();
  });
}

// Writes the records in the order of ids and skips an id that no longer exists or belongs to a
// recipe. The root is "Farmaci", so Importa refuses such a file.
void TFarmaciStore::EsportaLista(const QString& file, const QList<int>& ids) {
  ScriviFileTemporaneo(file, [this, &ids](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("Farmaci"));
    db::Query q(&FDb, FTr);
    q.setSQL(QStringLiteral("select * from FARM_PREF where ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0"));
    for (int id : ids) {
      q.bind(QStringLiteral("ID"), id);
      q.execute();
      if (q.next()) ScriviRecord(w, q);
      // The same query runs again for the next id, so its cursor is closed first.
      q.close();
    }
    w.writeEndElement();
  });
}

void TFarmaciStore::Importa(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file ") + file);
  // The file is read and checked completely before anything is deleted, so a bad one throws with
  // the catalogue untouched.
  const TDatiTotali dati = LeggiEsportazioneTotale(f.readAll(), Colonne());
  Sostituisci(&dati);
}

void TFarmaciStore::Sostituisci(const TDatiTotali* dati) {
  // Emptied and filled in one transaction: a failure leaves the catalogue as it was.
  db::Transaction tr(&FDb);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  for (const char* t : {"Delete from POSOLOGIE", "Delete from RICETTA_PREF", "Delete from FARM_PREF"}) {
    db::Query q(&FDb, &tr);
    q.setSQL(QString::fromLatin1(t));
    q.execute();
  }
  auto inserisci = [this, &tr](const char* tabella, const std::vector<TRigaScambio>& righe) {
    // One prepared statement per set of columns: files written here carry the same columns on every row.
    QString ultimaFirma;
    db::Query q(&FDb, &tr);
    for (const TRigaScambio& r : righe) {
      QStringList cols = r.keys();
      // Sorting gives equal column sets the same signature whatever order the keys come in. Empty
      // fields are absent from a row, so the text changes when neighbours differ in which fields
      // are filled: rows with A,B then A,B then A set the SQL twice.
      cols.sort();
      const QString firma = cols.join(',');
      if (firma != ultimaFirma) {
        QStringList params;
        // Each parameter is named after its column, so binding needs no numbering. In an import
        // these names come from the database's own columns, not from the file.
        for (const QString& c : cols) params << QLatin1Char(':') + c;
        q.setSQL(QStringLiteral("insert into %1 (%2) values (%3)").arg(QLatin1String(tabella), firma, params.join(',')));
        ultimaFirma = firma;
      }
      for (const QString& c : cols) q.bind(c, r.value(c));
      q.execute();
    }
  };
  if (dati) {
    inserisci("POSOLOGIE", dati->posologie);
    inserisci("RICETTA_PREF", dati->ricette);
    inserisci("FARM_PREF", dati->farmaci);
  }
  tr.commit();
  // Work still pending in the store's own transaction is committed as well, and that transaction
  // stays open for its owner.
  if (FTr && FTr->inTransaction()) FTr->commitRetaining();
  // After the commit: each generator restarts at its table's highest key (0 when empty).
  RiavviaGeneratori();
}

}  // namespace estetica
