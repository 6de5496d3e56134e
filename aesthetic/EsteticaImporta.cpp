/*
 * Reads medicine lists from XML and writes items into FARM_PREF, either from such a list or from
 * another database. LeggiListaFarmaci turns a file into rows of text by column name, and
 * ImportaLista adds them, replaces the list with them or updates items by ID. ImportaDaDatabase
 * copies the columns both databases have. Each import does its writing in one transaction that
 * rolls back unless committed, so a failure on any record undoes the whole import.
 */
#include "EsteticaImporta.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>

#include "FbDatabase.h"
#include "LmError.h"
#include "TableName.h"
#include "dbNameUtils.h"

namespace estetica {

// Rejects text that is not XML, a root whose tag does not contain "Farmaci", and nesting that is
// too deep. The tests run in that order, so the depth is measured on a parsed document.
std::vector<TRigaLista> LeggiListaFarmaci(const QByteArray& xml, const TColonneTabella& colonne) {
  QDomDocument doc;
  if (!doc.setContent(xml) || !doc.documentElement().tagName().contains(QLatin1String("Farmaci")) ||
      TroppoProfondo(doc.documentElement()))
    throw lm::Error(QStringLiteral("File non valido"));
  std::vector<TRigaLista> righe;
  const QDomElement root = doc.documentElement();
  for (QDomElement r = root.firstChildElement(QStringLiteral("Record")); !r.isNull();
       r = r.nextSiblingElement(QStringLiteral("Record"))) {
    TRigaLista riga;
    for (const TColonnaScambio& c : colonne) {
      const QDomElement e = PrimoElementoSotto(r, c.nome);
      const QString t = e.isNull() ? QString() : e.text();
      // An empty element is treated like a missing one. A record with no known column still gives
      // an empty row, so rows and Record elements keep the same count.
      if (!t.isEmpty()) riga.insert(c.nome, t);
    }
    righe.push_back(riga);
  }
  return righe;
}

QString NomeBackupFarmaci(const QString& cartella, const QDate& giorno) {
  // The day is written as eight digits with the year first, so the backups sort by date in a
  // folder.
  return QDir(cartella).filePath(QStringLiteral("backupfarmaci") + giorno.toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral(".xml"));
}

namespace {

// A short transaction of its own that rolls back unless committed.
struct Unita {
  db::Transaction tr;
  explicit Unita(db::Database& d) : tr(&d) {
    // Set before the work starts, so that leaving the scope through an exception undoes what was
    // written.
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
  }
};

}  // namespace

// An empty input returns at once, before any backup or delete.
TEsitoImport TImportaFarmaci::ImportaLista(const std::vector<TRigaLista>& righe, TAzioneImport azione,
                                           const QString& lista, const QString& backup) {
  TEsitoImport esito;
  if (righe.empty()) return esito;
  const TColonneTabella colonne = FStore.Colonne().farmaci;
  // The backup is written before the import's transaction opens. It therefore holds the list as it
  // was, and if the export throws, the table has not been touched.
  if (!backup.isEmpty()) {
    QList<int> ids;
    db::Query q(&FDb);
    db::Transaction tr(&FDb);
    tr.start();
    q.setTransaction(&tr);
    q.setSQL(QStringLiteral("select ID_FARM_PREF from FARM_PREF where ID_RICETTA_PREF = 0 and ID_PATOLOGIA is not null "
                            "and LISTAFARM = :L order by UPPER(SNOMECOMM)"));
    q.bind(QStringLiteral("L"), lista);
    q.execute();
    while (q.next()) ids << q.value(0).asInteger();
    q.close();
    tr.commit();
    FStore.EsportaLista(backup, ids);
  }
  Unita u(FDb);
  // The delete shares the transaction of the inserts, so a bad record later on also brings the
  // deleted items back.
  if (azione == SostituisciTutto) {
    db::Query del(&FDb, &u.tr);
    del.setSQL(QStringLiteral("delete from FARM_PREF where ID_RICETTA_PREF = 0 and LISTAFARM = :L"));
    del.bind(QStringLiteral("L"), lista);
    del.execute();
  }
  // The first column of the store's list is taken as the key; that is why the loop below starts at
  // 1 and the file's ID is never written.
  const QString chiave = colonne.empty() ? QString() : colonne.front().nome;
  int n = 0;
  for (const TRigaLista& r : righe) {
    ++n;
    try {
      TRigaScambio valori;
      // Every column after the first that holds a text.
      for (size_t c = 1; c < colonne.size(); ++c) {
        const auto it = r.constFind(colonne[c].nome);
        // A column without text is left out: an update keeps its stored value and an insert does
        // not name it.
        if (it == r.cend()) continue;
        TColonnaScambio col = colonne[c];
        col.chiave = false;
        valori.insert(col.nome, ValoreScambio(col, it.value(), QStringLiteral("FARM_PREF")));
      }
      if (azione == AggiornaStessoId) {
        bool ok = false;
        const int id = r.value(chiave).trimmed().toInt(&ok);
        db::Query q(&FDb, &u.tr);
        q.setSQL(QStringLiteral("select count(*) from FARM_PREF where ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0 and "
                                "ID_PATOLOGIA is not null and LISTAFARM = :L"));
        q.bind(QStringLiteral("ID"), id);
        q.bind(QStringLiteral("L"), lista);
        // A record is skipped, not refused, when its ID is not a number or matches no item of this
        // list.
        if (!ok || q.scalar().toInt() == 0) {
          ++esito.saltate;
          continue;
        }
        valori.remove(QStringLiteral("LISTAFARM"));  // the item keeps its own list
        valori.remove(QStringLiteral("ID_RICETTA_PREF"));
        // With nothing to set, the update would be invalid SQL. The item was found, so it counts
        // as imported.
        if (valori.isEmpty()) {
          ++esito.importate;
          continue;
        }
        QStringList sets;
        int i = 0;
        for (auto it = valori.cbegin(); it != valori.cend(); ++it) {
          // Column names go into the SQL text and are checked first; values are bound. Two columns
          // X and Y give "X = :P0, Y = :P1".
          const QString c = db::CheckedTableName(it.key());
          if (c.isEmpty()) throw lm::Error(QStringLiteral("Nome di colonna non valido: ") + it.key());
          sets << c + QStringLiteral(" = :P") + QString::number(i++);
        }
        db::Query up(&FDb, &u.tr);
        up.setSQL(QStringLiteral("update FARM_PREF set %1 where ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0").arg(sets.join(", ")));
        // The second pass walks the same unchanged map, so restarting at 0 pairs each value with
        // its placeholder.
        i = 0;
        for (auto it = valori.cbegin(); it != valori.cend(); ++it) up.bind(QStringLiteral("P") + QString::number(i++), it.value());
        up.bind(QStringLiteral("ID"), id);
        up.execute();
      } else {
        // The current list replaces whatever list the file names. The type falls back to 0 because
        // the backup and update queries skip items whose ID_PATOLOGIA is null.
        valori.insert(QStringLiteral("LISTAFARM"), lista);
        valori.insert(QStringLiteral("ID_RICETTA_PREF"), 0);
        if (!valori.contains(QStringLiteral("ID_PATOLOGIA"))) valori.insert(QStringLiteral("ID_PATOLOGIA"), 0);
        if (!valori.contains(QStringLiteral("GUID"))) valori.insert(QStringLiteral("GUID"), FStore.NuovoGuid());
        valori.insert(QStringLiteral("ID_FARM_PREF"), NuovaChiave(FDb, &u.tr, QStringLiteral("ID_FARM_PREF_GEN")));
        InserisciRiga(FDb, &u.tr, QStringLiteral("FARM_PREF"), valori);
      }
      ++esito.importate;
    } catch (const lm::Error& e) {
      const QString nome = r.value(QStringLiteral("SNOMECOMM"));
      // The position counts from 1 among the rows passed in, which may be a selection. Name and
      // message go into one arg call, so a "%3" inside a name is not taken for a placeholder.
      // Throwing also leaves the scope of the transaction and rolls it back.
      throw lm::Error(QStringLiteral("Record %1%2 non importato: %3\r\nNessun elemento è stato importato.")
                          .arg(n)
                          .arg(nome.isEmpty() ? QString() : QStringLiteral(" (") + nome.left(80) + QLatin1Char(')'), e.message()));
    }
  }
  u.tr.commit();
  // Reached after a successful commit, so a failed import does not restart the generator.
  FStore.RiavviaGeneratoreFarmaci();
  return esito;
}

// Empty text gives -1, " 12 " gives 12 and "abc" throws. A typed "-1" also gives -1, so callers
// that must tell it from empty look at the text as well.
int TImportaFarmaci::TipoImport(const QString& testo) {
  const QString t = testo.trimmed();
  if (t.isEmpty()) return -1;
  bool ok = false;
  const int n = t.toInt(&ok);
  if (!ok) throw lm::Error(QStringLiteral("Il tipo \"%1\" non è un numero intero").arg(t.left(40)));
  return n;
}

int TImportaFarmaci::ImportaDaDatabase(const QString& sorgente, const QString& tipo, bool cancellaPrima, const QString& lista) {
  const int t = TipoImport(tipo);
  // Deleting first needs a definite type: "-1" is refused here and an empty text just below, so
  // past these checks the delete runs with a type of 0 or more.
  if (cancellaPrima && t < 0 && !tipo.trimmed().isEmpty()) throw lm::Error(QStringLiteral("Tipo non valido"));
  if (cancellaPrima && tipo.trimmed().isEmpty())
    throw lm::Error(QStringLiteral("Indicare il tipo degli elementi da cancellare prima dell'importazione"));
  db::Database src;
  src.setDatabaseName(sorgente);
  src.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + QString::fromLatin1(kDefaultDbPassword)});
  src.setLoginPrompt(false);
  src.open();
  db::Transaction str(&src);
  // The source is read and not written, so its transaction can simply end in a rollback.
  str.setDefaultAction(db::TxAction::Rollback);
  str.start();
  if (!src.tableExists(QStringLiteral("FARM_PREF"), &str))
    throw lm::Error(QStringLiteral("Il database scelto non contiene la tabella FARM_PREF"));
  db::Query q(&src, &str);
  q.setSQL(QStringLiteral("select * from FARM_PREF where id_ricetta_pref = 0") +
           (t >= 0 || !tipo.trimmed().isEmpty() ? QStringLiteral("\nand ID_PATOLOGIA = :TIPO") : QString()));
  if (t >= 0 || !tipo.trimmed().isEmpty()) q.bind(QStringLiteral("TIPO"), t);
  q.execute();
  // The columns both tables have, by name; the key is new here.
  const TColonneTabella colonne = FStore.Colonne().farmaci;
  // Each pair joins a column's position in the source query to its description in this database.
  // The source's key is left out because each copied row gets a new one.
  std::vector<std::pair<int, TColonnaScambio>> comuni;
  for (const TColonnaScambio& c : colonne) {
    if (c.nome == QLatin1String("ID_FARM_PREF") || db::CheckedTableName(c.nome).isEmpty()) continue;
    const int i = q.columnIndex(c.nome);
    if (i >= 0) comuni.emplace_back(i, c);
  }
  if (comuni.empty()) throw lm::Error(QStringLiteral("La tabella FARM_PREF del database scelto non ha colonne in comune"));
  // Opened after the source has been checked, so a wrong file or type throws before anything here
  // is deleted.
  Unita u(FDb);
  if (cancellaPrima) {
    db::Query del(&FDb, &u.tr);
    del.setSQL(QStringLiteral("delete from FARM_PREF where ID_RICETTA_PREF = 0 and ID_PATOLOGIA is not null and "
                              "ID_PATOLOGIA = :TIPO and LISTAFARM = :L"));
    del.bind(QStringLiteral("TIPO"), t);
    del.bind(QStringLiteral("L"), lista);
    del.execute();
  }
  int copiate = 0;
  while (q.next()) {
    TRigaScambio riga;
    for (const auto& p : comuni) {
      const db::Value v = q.value(p.first);
      // Nulls are left out of the insert instead of being converted as text.
      if (v.isNull()) continue;
      riga.insert(p.second.nome, ValoreScambio(p.second, v.asString(), QStringLiteral("FARM_PREF")));
    }
    // Set after the copied values, so these replace whatever the source held for the same columns.
    riga.insert(QStringLiteral("ID_RICETTA_PREF"), 0);
    riga.insert(QStringLiteral("ID_FARM_PREF"), NuovaChiave(FDb, &u.tr, QStringLiteral("ID_FARM_PREF_GEN")));
    InserisciRiga(FDb, &u.tr, QStringLiteral("FARM_PREF"), riga);
    ++copiate;
  }
  q.close();
  u.tr.commit();
  if (cancellaPrima) FStore.RiavviaGeneratoreFarmaci();
  return copiate;
}

}  // namespace estetica
