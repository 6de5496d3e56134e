/*
 * Puts the year suffix into the fiscal headings and makes the invoice templates print it, and
 * stores the settings of the personal code. The suffix run first updates INTESTAZIONI, then reads
 * each template, patches it in memory and writes it back only if it changed. Work is committed
 * piece by piece, so a run that stops halfway keeps what it has done, and a new run passes over
 * it.
 */
#include "CodeNumbering.h"

#include <QRegularExpression>
#include <vector>

#include "FbDatabase.h"
#include "ReportFormat.h"
#include "ReportModel.h"

namespace {

const QString kNumero = QStringLiteral("[DMClt.IBContabFat.\"NUMERO\"]");
// The second reference prints directly after the number, with a blank closing the pair.
const QString kWithApice = QStringLiteral("[DMClt.IBContabFat.\"NUMERO\"][DMClt.IBContabFat.\"APICE\"] ");

}  // namespace

bool PatchInvoiceNumberSuffix(rpt::Template& t) {
  for (rpt::Band& b : t.bands) {
    if (b.type != rpt::BandType::PageHeader) continue;
    for (rpt::ReportObject& o : b.objects) {
      if (o.kind != rpt::ObjectKind::Text || !o.text.contains(QStringLiteral("\"NUMERO\""), Qt::CaseInsensitive))
        continue;
      // This also makes a second run harmless: a template patched before already names APICE and
      // is not given the suffix twice.
      if (o.text.contains(QStringLiteral("\"APICE\""), Qt::CaseInsensitive)) return false;
      const QString before = o.text;
      // The brackets and dots of the reference are regex syntax, hence the escape. An object that
      // names "NUMERO" through another dataset matches nothing here, so the comparison below
      // returns false.
      o.text.replace(QRegularExpression(QRegularExpression::escape(kNumero),
                                        QRegularExpression::CaseInsensitiveOption),
                     kWithApice);
      return o.text != before;
    }
  }
  return false;
}

TYearSuffixResult ApplyYearSuffix(db::Database* config, db::Transaction* tr, int year) {
  TYearSuffixResult r;
  const QString y = QString::number(year);
  tr->startIfNeeded();
  QStringList headings;
  {
    db::Query q(config, tr);
    q.setSQL(QStringLiteral("select SIGLA, APICE from INTESTAZIONI order by SIGLA"));
    q.execute();
    // For 2025, a heading with "/2024" is listed and its suffix replaced, not extended; one with
    // "/2025" is passed over.
    while (q.next())
      if (!q.value(1).asString().contains(y)) headings << q.value(0).asString();
    q.close();
  }
  for (const QString& s : headings) {
    db::Query u(config, tr);
    u.setSQL(QStringLiteral("update INTESTAZIONI set APICE = :A where SIGLA = :S"));
    u.bind(QStringLiteral("A"), QStringLiteral("/") + y);
    u.bind(QStringLiteral("S"), s);
    u.execute();
    u.close();
    tr->commitRetaining();
    ++r.headings;
  }
  std::vector<std::pair<int, QByteArray>> templates;
  {
    db::Query q(config, tr);
    q.setSQL(QStringLiteral("select ID, REPORT_FR4 from STAMPE where TIPO = 'Fatturazione' order by ID"));
    q.execute();
    while (q.next()) templates.emplace_back(q.value(0).asInteger(), q.value(1).asBytes());
    q.close();
  }
  for (auto& [id, data] : templates) {
    try {
      // Empty data becomes a template without bands, which the patch reports as unchanged, so it
      // counts neither as patched nor as skipped.
      rpt::Template t = data.isEmpty() ? rpt::Template() : rpt::ReadTemplate(data);
      if (!PatchInvoiceNumberSuffix(t)) continue;
      db::Query u(config, tr);
      u.setSQL(QStringLiteral("update STAMPE set REPORT_FR4 = :R where ID = :ID"));
      u.bind(QStringLiteral("R"), rpt::WriteTemplate(t));
      u.bind(QStringLiteral("ID"), id);
      u.execute();
      u.close();
      tr->commitRetaining();
      ++r.templates;
    } catch (const std::exception&) {
      ++r.skipped;  // a template that cannot be patched is left as it is
    }
  }
  return r;
}

void SaveCodPersRule(db::Database* config, db::Transaction* tr, bool numeric, const QString& number) {
  tr->startIfNeeded();
  const QString n = number.trimmed();
  bool isInt = false;
  // An empty text, "12a" or a number beyond the int range leaves isInt false; only the empty one
  // clears the stored number.
  const int value = n.toInt(&isInt);
  db::Query q(config, tr);
  if (n.isEmpty())
    q.setSQL(QStringLiteral("update IMP_CLINICA set MOD_COD_PERS = :M, PROGRESSIVO_COD_PERS = null"));
  else if (isInt)
    q.setSQL(QStringLiteral("update IMP_CLINICA set MOD_COD_PERS = :M, PROGRESSIVO_COD_PERS = :N"));
  else
    q.setSQL(QStringLiteral("update IMP_CLINICA set MOD_COD_PERS = :M"));
  q.bind(QStringLiteral("M"), numeric ? QStringLiteral("1") : QStringLiteral("0"));
  // Only the statement for an integer contains :N, so the bind follows the same condition.
  if (isInt && !n.isEmpty()) q.bind(QStringLiteral("N"), value);
  q.execute();
  q.close();
  tr->commitRetaining();
}
