/*
 * Stores protocols, which are named groups of catalogue items gathered in lists, and carries them
 * between databases as XML. A protocol is a RICETTA_PREF row. FARM_PREF plays two roles: rows with
 * ID_RICETTA_PREF = 0 are the items, while rows with a protocol's ID are its members and hold the
 * item's ID as text in SNOMECOMM. The export methods write the layout that LeggiProtocolli reads
 * back and checks, and its result is then given to Importa. Single edits commit at once on the
 * store's transaction, but an import runs in a transaction of its own.
 */
#include "EsteticaProtocolli.h"

#include "FbDatabase.h"
#include "LmError.h"

namespace estetica {

// Parses and checks the whole file before anything is written to the database, throwing lm::Error
// on a wrong root or a missing table. The lista flag must match the kind of export, since each
// kind has its own root element.
TFileProtocolli LeggiProtocolli(const QByteArray& xml, bool lista, const TColonneTotali& colonne) {
  TFileProtocolli f;
  const QString radice = lista ? QStringLiteral("EsportazioneProtocolliLista") : QStringLiteral("EsportazioneProtocollo");
  if (!f.doc.setContent(xml) || f.doc.documentElement().tagName() != radice || TroppoProfondo(f.doc.documentElement()))
    throw lm::Error(QStringLiteral("File xml non corretto"));
  TColonneTabella ricette = colonne.ricette;
  TColonneTabella farmaci = colonne.farmaci;
  // The key flags are cleared on local copies, so the caller's column tables stay as they were.
  // Importa draws new keys instead of using the file's.
  for (TColonnaScambio& c : ricette) c.chiave = false;
  for (TColonnaScambio& c : farmaci) c.chiave = false;
  const QDomElement root = f.doc.documentElement();
  // Both tables somewhere below the root (a protocol of a list may have no member).
  if (PrimoElementoSotto(root, QStringLiteral("RICETTA_PREF")).isNull())
    throw lm::Error(QStringLiteral("Tabella PROTOCOLLI non presente. operazione non effettuata"));
  // This looks at the file as a whole: a list passes if at least one of its protocols has a
  // FARM_PREF element.
  if (PrimoElementoSotto(root, QStringLiteral("FARM_PREF")).isNull())
    throw lm::Error(QStringLiteral("Tabella FARM_PREF non presente. operazione non effettuata"));
  auto protocollo = [&](const QDomElement& contenitore) {
    const QDomElement r = PrimoElementoSotto(contenitore, QStringLiteral("RICETTA_PREF"));
    // The check on the root can't replace this one: in a list, one Record may lack the table that
    // another has.
    if (r.isNull()) throw lm::Error(QStringLiteral("Tabella PROTOCOLLI non presente. operazione non effettuata"));
    TProtocolloScambio p;
    p.ricetta = LeggiRecord(r, ricette, QStringLiteral("RICETTA_PREF"));
    // Only direct children count as members, in file order. An empty FARM_PREF element gives a
    // null record, which is still kept in the list.
    for (QDomElement e = contenitore.firstChildElement(QStringLiteral("FARM_PREF")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FARM_PREF"))) {
      const QDomElement rec = e.firstChildElement(QStringLiteral("Record"));
      if (!rec.isNull()) LeggiRecord(rec, farmaci, QStringLiteral("FARM_PREF"));  // checked now, written later
      p.farmaci.push_back(rec);
    }
    f.protocolli.push_back(std::move(p));
  };
  if (!lista) {
    protocollo(root);
  } else {
    for (QDomElement r = root.firstChildElement(QStringLiteral("Record")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("Record")))
      protocollo(r);
  }
  return f;
}

// Retaining commit: the work becomes permanent while the transaction stays open for further use.
// Anything else pending on the same transaction is committed with it.
void TProtocolliStore::Commit() {
  if (FTr) FTr->commitRetaining();
  else FDb.defaultTransaction()->commitRetaining();
}

// Appends the protocol to the end of its list: with a highest VIEWID of 4 it gets 5, and in an
// empty list, where max is null, it gets 1. The name is cut to 40 characters. Returns the new key.
int TProtocolliStore::NuovoProtocollo(const QString& nome, const QString& lista) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("select max(VIEWID) from RICETTA_PREF where LISTAFARM = :L"));
  q.bind(QStringLiteral("L"), lista);
  const QVariant m = q.scalar();
  const int id = NuovaChiave(FDb, FTr, QStringLiteral("ID_RICETTA_PREF_GEN"));
  InserisciRiga(FDb, FTr, QStringLiteral("RICETTA_PREF"),
                {{QStringLiteral("ID_RICETTA_PREF"), id},
                 {QStringLiteral("DESCRIZIONE"), nome.left(40)},
                 {QStringLiteral("VIEWID"), m.isNull() ? 1 : m.toInt() + 1},
                 {QStringLiteral("LISTAFARM"), lista},
                 {QStringLiteral("GUID"), FFarmaci.NuovoGuid()}});
  Commit();
  return id;
}

// Returns false and writes nothing when the item is already a member, so an item appears once per
// protocol.
bool TProtocolliStore::AggiungiMembro(int protocollo, int farmaco) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("select count(*) from FARM_PREF where ID_RICETTA_PREF = :P and SNOMECOMM = :F"));
  q.bind(QStringLiteral("P"), protocollo);
  q.bind(QStringLiteral("F"), QString::number(farmaco));
  if (q.scalar().toInt() > 0) return false;
  InserisciRiga(FDb, FTr, QStringLiteral("FARM_PREF"),
                {{QStringLiteral("ID_FARM_PREF"), NuovaChiave(FDb, FTr, QStringLiteral("ID_FARM_PREF_GEN"))},
                 {QStringLiteral("ID_RICETTA_PREF"), protocollo},
                 {QStringLiteral("SNOMECOMM"), QString::number(farmaco)}});
  Commit();
  return true;
}

void TProtocolliStore::RinominaLista(const QString& vecchio, const QString& nuovo) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("Update RICETTA_PREF set LISTAFARM = :NUOVO where LISTAFARM = :VECCHIO"));
  q.bind(QStringLiteral("NUOVO"), nuovo);
  q.bind(QStringLiteral("VECCHIO"), vecchio);
  q.execute();
  Commit();
}

void TProtocolliStore::EliminaLista(const QString& nome) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("delete from RICETTA_PREF where LISTAFARM = :NOME"));
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
  Commit();
}

QStringList TProtocolliStore::NomiListe() {
  return TestiPrimaColonna(FDb, FTr, QStringLiteral("select Distinct(LISTAFARM) from RICETTA_PREF"));
}

int TProtocolliStore::CiclaPreferito(int farmaco) {
  db::Query q(&FDb, FTr);
  q.setSQL(QStringLiteral("select STATO from FARM_PREF where ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0"));
  q.bind(QStringLiteral("ID"), farmaco);
  const QVariant v = q.scalar();
  // The state goes null, 1, 2 and back to null; the returned 0 stands for the cleared state, which
  // is stored as null. The filter on ID_RICETTA_PREF = 0 keeps member rows out of it.
  const int nuovo = v.isNull() ? 1 : v.toInt() == 1 ? 2 : 0;
  db::Query up(&FDb, FTr);
  up.setSQL(QStringLiteral("update FARM_PREF set STATO = :S where ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0"));
  if (nuovo == 0) up.bindNull(QStringLiteral("S"));
  else up.bind(QStringLiteral("S"), nuovo);
  up.bind(QStringLiteral("ID"), farmaco);
  up.execute();
  Commit();
  return nuovo;
}


// Writes one RICETTA_PREF element followed by one sibling FARM_PREF element per member. The caller
// must already have opened the enclosing element, because LeggiProtocolli looks for both inside
// one container.
void TProtocolliStore::ScriviProtocollo(QXmlStreamWriter& w, int protocollo) {
  w.writeStartElement(QStringLiteral("RICETTA_PREF"));
  {
    db::Query q(&FDb, FTr);
    q.setSQL(QStringLiteral("Select * from RICETTA_PREF\nwhere ID_RICETTA_PREF = :ID"));
    q.bind(QStringLiteral("ID"), protocollo);
    q.execute();
    if (q.next()) ScriviRecord(w, q);
    q.close();
  }
  w.writeEndElement();
  db::Query m(&FDb, FTr);
  m.setSQL(QStringLiteral("select ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM from FARM_PREF where ID_RICETTA_PREF = :ID"));
  m.bind(QStringLiteral("ID"), protocollo);
  m.execute();
  // The member keys are collected first and that query closed; then a single item query is bound
  // again for each key.
  QStringList chiavi;
  while (m.next()) chiavi << m.value(2).asString();
  m.close();
  db::Query f(&FDb, FTr);
  f.setSQL(QStringLiteral("Select * from FARM_PREF\nwhere ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0"));
  for (const QString& k : chiavi) {
    w.writeStartElement(QStringLiteral("FARM_PREF"));
    bool ok = false;
    const int id = k.trimmed().toInt(&ok);
    // A member whose key is not a number, or whose item is gone, still leaves an empty FARM_PREF
    // element.
    if (ok) {
      f.bind(QStringLiteral("ID"), id);
      f.execute();
      if (f.next()) ScriviRecord(w, f);
      f.close();
    }
    w.writeEndElement();
  }
}

void TProtocolliStore::EsportaProtocollo(const QString& file, int protocollo) {
  ScriviFileXml(file, [this, protocollo](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("EsportazioneProtocollo"));
    ScriviProtocollo(w, protocollo);
    w.writeEndElement();
  });
}

// Protocols are written in VIEWID order, each inside its own Record element, which is what the
// reader steps through in list mode.
void TProtocolliStore::EsportaLista(const QString& file, const QString& lista) {
  QList<int> ids;
  {
    db::Query q(&FDb, FTr);
    q.setSQL(QStringLiteral("select ID_RICETTA_PREF from RICETTA_PREF where LISTAFARM = :L order by VIEWID"));
    q.bind(QStringLiteral("L"), lista);
    q.execute();
    while (q.next()) ids << q.value(0).asInteger();
    q.close();
  }
  ScriviFileXml(file, [this, &ids](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("EsportazioneProtocolliLista"));
    for (int id : ids) {
      w.writeStartElement(QStringLiteral("Record"));
      ScriviProtocollo(w, id);
      w.writeEndElement();
    }
    w.writeEndElement();
  });
}

// Adds all protocols of a parsed file to the given list, whatever list they came from, and returns
// how many there were. Members that were skipped don't lower that count.
int TProtocolliStore::Importa(const TFileProtocolli& f, const QString& lista) {
  db::Transaction tr(&FDb);
  // With rollback as the default action, an exception before the final commit doesn't leave half
  // an import behind.
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  for (const TProtocolloScambio& p : f.protocolli) {
    TRigaScambio r = p.ricetta;
    const int id = NuovaChiave(FDb, &tr, QStringLiteral("ID_RICETTA_PREF_GEN"));
    r.insert(QStringLiteral("ID_RICETTA_PREF"), id);
    r.insert(QStringLiteral("LISTAFARM"), lista);
    if (!r.contains(QStringLiteral("DESCRIZIONE"))) r.insert(QStringLiteral("DESCRIZIONE"), QStringLiteral("Protocollo"));
    InserisciRiga(FDb, &tr, QStringLiteral("RICETTA_PREF"), r);
    for (const QDomElement& e : p.farmaci) {
      if (e.isNull()) continue;  // the item no longer existed when the file was written
      // In the file SNOMECOMM comes from the item's own row and is its name, unlike in a member
      // row, where it is an ID. GetIdFarmaco turns the name into a local ID.
      const QDomElement n = PrimoElementoSotto(e, QStringLiteral("SNOMECOMM"));
      const QString nome = n.isNull() ? QString() : n.text();
      if (nome.isEmpty()) continue;
      // The import's transaction is passed on so that the item lookup works within it, together
      // with the rows written here.
      const int farmaco = FFarmaci.GetIdFarmaco(nome, lista, &e, &tr);
      db::Query q(&FDb, &tr);
      q.setSQL(QStringLiteral("select count(*) from FARM_PREF where ID_RICETTA_PREF = :P and SNOMECOMM = :F"));
      q.bind(QStringLiteral("P"), id);
      q.bind(QStringLiteral("F"), QString::number(farmaco));
      // Two entries of the file may resolve to the same item; the second is dropped, keeping the
      // rule of AggiungiMembro.
      if (q.scalar().toInt() > 0) continue;
      InserisciRiga(FDb, &tr, QStringLiteral("FARM_PREF"),
                    {{QStringLiteral("ID_FARM_PREF"), NuovaChiave(FDb, &tr, QStringLiteral("ID_FARM_PREF_GEN"))},
                     {QStringLiteral("ID_RICETTA_PREF"), id},
                     {QStringLiteral("SNOMECOMM"), QString::number(farmaco)}});
    }
  }
  tr.commit();
  return int(f.protocolli.size());
}

}  // namespace estetica
