/*
 * Reads and trims the signatures queued as a JSON array in the memo of a WEBLOG row. The reader
 * returns the first element of the first matching row that has one, with the row's ID_WEBLOG, and
 * that id is what the trimming routine needs to drop the element again. Both share one memo
 * parser, for which a blank memo or JSON of another kind counts as no signatures. Each runs in its
 * own transaction, so nothing holds the row between the two calls.
 */
#include "TabletSignatures.h"

#include "FbDatabase.h"
#include "Json.h"

namespace {

// The signature array of a row's memo; an empty handle when it is none.
json::Array signaturesOf(const QString& memo) {
  if (memo.trimmed().isEmpty()) return {};
  const json::Value v = json::parse(memo);
  return v.type() == json::Type::Array ? v.asArray() : json::Array();
}

}  // namespace

QByteArray PngDaFirma(const QString& firmapaziente, bool* decoded) {
  const int comma = firmapaziente.indexOf(QLatin1Char(','));
  // "data:image/png;base64,iVBO" leaves "iVBO"; without a comma the whole text is taken as base64.
  const QByteArray base64 = (comma >= 0 ? firmapaziente.mid(comma + 1) : firmapaziente).trimmed().toLatin1();
  // The option makes an illegal character fail the decoding instead of being skipped. Empty text
  // decodes well, to an empty picture.
  const auto r = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
  if (decoded) *decoded = bool(r);
  return r ? *r : QByteArray();
}

std::optional<TTabletSignature> LeggiFirmaTablet(db::Database& config, const QString& badge, int tipoLog) {
  if (badge.trimmed().isEmpty()) return std::nullopt;
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select ID_WEBLOG, campo_memo, badge from WEBLOG where TIPO_LOG = :TIPO_LOG and action_log = 2 "
                          "and badge = :badge"));
  q.bind(QStringLiteral("TIPO_LOG"), tipoLog);
  q.bind(QStringLiteral("badge"), badge);
  q.execute();
  std::optional<TTabletSignature> out;
  while (!out && q.next()) {
    const json::Array a = signaturesOf(q.value(1).asString());
    if (a.size() == 0) continue;
    TTabletSignature s;
    s.IdWebLog = q.value(0).asDateTime();
    s.Count = a.size();
    const json::Object first = a.objectAt(0);
    s.Json = json::write(a.at(0));
    // An element that is not an object passes empty text on, so Png stays empty while Decoded is
    // true.
    s.Png = PngDaFirma(first ? first.S(QStringLiteral("firmapaziente")) : QString(), &s.Decoded);
    out = s;
  }
  q.close();
  tr.commit();
  return out;
}

int EliminaPrimaFirmaTablet(db::Database& config, const QDateTime& idWebLog) {
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.start();
  try {
    db::Query q(&config, &tr);
    q.setSQL(QStringLiteral("select campo_memo from WEBLOG where ID_WEBLOG = :ID_WEBLOG"));
    q.bind(QStringLiteral("ID_WEBLOG"), idWebLog);
    q.execute();
    if (!q.next()) {
      tr.commit();
      return 0;
    }
    const json::Array a = signaturesOf(q.value(0).asString());
    q.close();
    json::Array rest = json::Array::New();
    // Starting at 1 drops the first: [A,B,C] is stored as [B,C] and 2 is returned, while [A]
    // leaves nothing and the row goes.
    for (int i = 1; i < a.size(); ++i) rest.append(a.at(i));
    db::Query w(&config, &tr);
    if (rest.size() > 0) {
      w.setSQL(QStringLiteral("update WEBLOG set campo_memo = :campo_memo where ID_WEBLOG = :ID_WEBLOG"));
      w.bind(QStringLiteral("campo_memo"), json::write(rest));
    } else {
      w.setSQL(QStringLiteral("delete from WEBLOG where ID_WEBLOG = :ID_WEBLOG"));
    }
    w.bind(QStringLiteral("ID_WEBLOG"), idWebLog);
    w.execute();
    tr.commit();
    return rest.size();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}
