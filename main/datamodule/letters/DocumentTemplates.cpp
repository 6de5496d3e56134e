/*
 * Keeps the blank-separated lists of linked template numbers, draws template numbers, brings the
 * ID generator level with the table, and maps issued documents to their texts and kind codes. No
 * state is held between calls. The two database functions treat transactions differently:
 * NuovoGuidDocumento joins the caller's when it is already running, AllineaDocIdGen opens its own.
 */
#include "DocumentTemplates.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include "LmError.h"
#include "FbDatabase.h"
#include "Folders.h"

QList<int> NumeriCollegati(const QString& collegati) {
  QList<int> out;
  for (const QString& piece : collegati.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = piece.toInt(&ok);
    if (ok) out << n;
  }
  return out;
}

bool ContieneCollegato(const QString& collegati, int guid) { return NumeriCollegati(collegati).contains(guid); }

// Does not look for duplicates: 12 added to "12 15" gives "12 15 12".
QString AggiungiCollegato(const QString& collegati, int guid) {
  const QString base = collegati.trimmed();
  return base.isEmpty() ? QString::number(guid) : base + QLatin1Char(' ') + QString::number(guid);
}

QString RimuoviCollegato(const QString& collegati, int guid) {
  // Whole numbers only: removing 12 keeps 112.
  QStringList pieces = collegati.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 0; i < pieces.size(); ++i) {
    bool ok = false;
    // toInt gives 0 for a piece that is no number, so ok keeps such a piece from matching guid 0.
    // Only the first match is removed.
    if (pieces.at(i).toInt(&ok) == guid && ok) {
      pieces.removeAt(i);
      break;
    }
  }
  return pieces.join(QLatin1Char(' ')).trimmed();
}

int NuovoGuidDocumento(db::Database& config, db::Transaction* tr) {
  const bool own = !tr->inTransaction();
  if (own) tr->start();
  QList<int> used;
  {
    db::Query q(&config, tr);
    q.setSQL(QStringLiteral("select GUID from DOCUMENTI where GUID between 1000 and 9998"));
    q.execute();
    while (q.next()) used << q.value(0).asInteger();
  }
  if (own) tr->commit();
  // 1000 to 9998 are 8999 numbers; stopping here when all are used is what lets the draw below
  // end.
  if (used.size() >= 8999) throw lm::Error(QStringLiteral("Nessun numero libero per un nuovo documento"));
  const QSet<int> taken(used.begin(), used.end());
  for (;;) {
    // The upper bound is exclusive, so 9998 is the highest draw. The number is not reserved: it
    // counts as used once a row holds it.
    const int n = QRandomGenerator::global()->bounded(1000, 9999);
    if (!taken.contains(n)) return n;
  }
}

void AllineaDocIdGen(db::Database& config) {
  db::Transaction tr(&config);
  tr.start();
  try {
    db::Query q(&config, &tr);
    // gen_id with 0 reads the generator without moving it. With a highest ID of 120 and a
    // generator at 100, the step below is 20.
    q.setSQL(QStringLiteral("select coalesce(max(ID), 0), gen_id(DOC_ID_GEN, 0) from DOCUMENTI"));
    q.execute();
    q.next();
    const qint64 top = q.value(0).asInt64(), gen = q.value(1).asInt64();
    q.close();
    if (top > gen) {
      // gen_id adds the gap, so a workstation that drew in between keeps its ids.
      db::Query up(&config, &tr);
      up.setSQL(QStringLiteral("select gen_id(DOC_ID_GEN, %1) from RDB$DATABASE").arg(top - gen));
      up.scalar();
    }
    tr.commit();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}

QString PercorsoRisorsa(const QString& testo) {
  const QString t = testo.trimmed();
  if (t.isEmpty() || !QFileInfo(t).isRelative()) return t;
  return QDir(settings::programFolder()).filePath(t);
}

int PaginaDaNome(const QString& objectName) {
  if (objectName.isEmpty() || !objectName.back().isDigit()) throw lm::Error(QStringLiteral("Wrong sender"));
  return objectName.back().digitValue();
}

QString TestoVisualizza(const QString& link, bool hasScan, bool hasRtf) {
  if (!link.trimmed().isEmpty()) return QStringLiteral("Visualizza");
  if (hasScan) return QStringLiteral("Visualizza Scansione");
  if (hasRtf) return QStringLiteral("Visualizza Rtf");
  return {};
}

QStringList TipiDocumentoEmesso() {
  return {QStringLiteral("Tutti"),     QStringLiteral("Lettere/documenti"), QStringLiteral("Fatture"),
          QStringLiteral("Preventivi"), QStringLiteral("Anamnesi"),         QStringLiteral("Altro"),
          QStringLiteral("Referti")};
}

QString CodiceTipoDocumento(int index) {
  // Same order as TipiDocumentoEmesso, so both lists change together: index 5, "Altro", gives "3".
  // An index outside 0 to 6 gives an empty code, like "Tutti".
  static const char* const codes[] = {"", "0", "1", "2", "4", "3", "7"};
  return index >= 0 && index < 7 ? QString::fromLatin1(codes[index]) : QString();
}
