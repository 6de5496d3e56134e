/*
 * Turns a search filter into parameterised SQL, gathers the matching rows of one or more databases
 * in a vector and loads them, sorted, into a memory table for display. SearchPatientFile handles
 * one database per call and appends to the caller's rows and running cid. FillSearchResults is
 * meant to run once after the last of these calls, on a table already laid out by
 * DefinePatientSearchTable. Photos are not part of the search; ReadPatientPhoto fetches one by
 * customer code.
 */
#include "PatientSearch.h"

#include "FbDatabase.h"
#include "MemDataSet.h"

#include <algorithm>

QString CareStateCondition(int careState) {
  switch (careState) {
    // The null test is spelled out because a comparison with null is not true in SQL, so rows
    // whose INCURA was not set would otherwise drop out. Each fragment ends in a blank so that
    // more conditions can follow.
    case csInCura: return QStringLiteral("AND ( (INCURA = '0') or (INCURA Is Null)) ");
    case csNonInCura: return QStringLiteral("AND INCURA = '1' ");
    case csNonPaziente: return QStringLiteral("AND INCURA = '2' ");
    case csPazienti: return QStringLiteral("AND ((INCURA = '1') or (INCURA = '0') or (INCURA Is Null)) ");
    default: return QString();
  }
}

TSearchStatement PatientSearchStatement(const TPatientSearchFilter& f) {
  TSearchStatement s;
  // SearchPatientFile reads these columns by position, so inserting or moving one means
  // renumbering there. The outer join keeps people without a web account, and CODICE_CLIENTE is
  // qualified because both tables have it.
  s.sql = QStringLiteral(
      "select COGNOME,NOME,CF,ANAGRAFICA.CODICE_CLIENTE,FFLAG,DOTTORE,FFLAG1,FFLAG2,FFLAG3,FFLAG4,"
      "DATA_DI_NASCITA,ID_WEB,STATO from anagrafica LEFT OUTER JOIN WEBACCOUNT ON "
      "ANAGRAFICA.CODICE_CLIENTE=WEBACCOUNT.CODICE_CLIENTE where CLI_FOR = :TIPO ");
  s.params << qMakePair(QStringLiteral("TIPO"), QVariant(f.Tipo));
  const QString cognome = f.Cognome.trimmed();
  if (cognome.size() == 1) {
    // One letter: surnames beginning with it in either case (STARTING is exact).
    s.sql += QStringLiteral("AND ( COGNOME STARTING :COG_UP OR COGNOME STARTING :COG_LO) ");
    s.params << qMakePair(QStringLiteral("COG_UP"), QVariant(cognome.toUpper()))
             << qMakePair(QStringLiteral("COG_LO"), QVariant(cognome.toLower()));
  } else if (!cognome.isEmpty()) {
    s.sql += QStringLiteral("AND COGNOME CONTAINING :COG ");
    s.params << qMakePair(QStringLiteral("COG"), QVariant(cognome));
  }
  // Condition and parameter are added together or not at all, so the placeholders in the text
  // match the bound names. Unlike the surname, these texts are not trimmed here: a single blank
  // still adds a condition.
  auto add = [&s](const QString& text, const char* condition, const char* name) {
    if (text.isEmpty()) return;
    s.sql += QString::fromLatin1(condition) + QLatin1Char(' ');
    s.params << qMakePair(QString::fromLatin1(name), QVariant(text));
  };
  add(f.Nome, "AND NOME CONTAINING :NOM", "NOM");
  add(f.CF, "AND CF CONTAINING :CF", "CF");
  add(f.Badge, "AND BADGE = :BADGE", "BADGE");
  add(f.Categoria, "AND FFLAG = :FFLAG", "FFLAG");
  // The care state counts only for Tipo 0; for other values it is ignored even when set.
  if (f.Tipo == 0) s.sql += CareStateCondition(f.CareState);
  if (f.OwnPatientsOnly) {
    s.sql += QStringLiteral("AND DOTTORE = :DOTTORE ");
    s.params << qMakePair(QStringLiteral("DOTTORE"), QVariant(f.Doctor));
  }
  return s;
}

void DefinePatientSearchTable(ds::MemDataSet& t) {
  if (t.active()) t.close();
  t.clearFields();
  t.addField(QStringLiteral("COG"), ds::FieldType::String, 25).setDisplayLabel(QStringLiteral("Cognome"));
  t.addField(QStringLiteral("NOM"), ds::FieldType::String, 25).setDisplayLabel(QStringLiteral("Nome"));
  t.addField(QStringLiteral("CF"), ds::FieldType::String, 16).setDisplayLabel(QStringLiteral("Cod. Fiscale"));
  t.addField(QStringLiteral("CUST_ID"), ds::FieldType::Integer);
  t.addField(QStringLiteral("File"), ds::FieldType::SmallInt);
  t.addField(QStringLiteral("Foto"), ds::FieldType::Blob);
  t.addField(QStringLiteral("Categoria"), ds::FieldType::SmallInt);
  for (int i = 1; i <= 4; ++i) t.addField(QStringLiteral("Categoria%1").arg(i), ds::FieldType::SmallInt);
  t.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  t.addField(QStringLiteral("DATA_DI_NASCITA"), ds::FieldType::Date).setDisplayLabel(QStringLiteral("Nato il"));
  t.addField(QStringLiteral("ID_WEB"), ds::FieldType::String, 20);
  t.addField(QStringLiteral("stato"), ds::FieldType::String, 20);
}

// Rows are appended, not replaced, and the return value counts only those added by this call. The
// transaction is started if needed and left running for the caller to end.
int SearchPatientFile(db::Database& database, db::Transaction& tr, const TPatientSearchFilter& filter,
                      const TCategoryIcons& icons, int fileIndex, std::vector<TSearchRow>& rows, int& cid,
                      const std::function<bool()>& goOn, bool* stopped) {
  if (stopped) *stopped = false;
  if (!database.connected()) database.open();
  tr.startIfNeeded();
  const TSearchStatement st = PatientSearchStatement(filter);
  db::Query q(&database, &tr);
  q.setSQL(st.sql);
  for (const auto& [name, value] : st.params) q.bind(name, value);
  q.execute();
  auto icon = [&icons](const db::Value& v) -> QVariant {
    const QString sigla = v.asString().trimmed();
    // A blank code gives a valid 0, while an unknown one gives an unset value. FillSearchResults
    // keeps the two apart: 0 is written, unset leaves the field untouched.
    if (sigla.isEmpty()) return 0;
    return icons.value(sigla);  // unknown or without a picture: unset
  };
  const int flagCols[] = {4, 6, 7, 8, 9};  // FFLAG, FFLAG1..4 in the statement
  int added = 0;
  for (int sinceCheck = 0; q.next();) {
    // goOn is asked once every SearchCheckRows rows, before the row just fetched is stored. Were
    // the constant 100, a stop at the first check would leave 99 rows added, and these stay in the
    // vector.
    if (goOn && ++sinceCheck >= SearchCheckRows) {
      sinceCheck = 0;
      if (!goOn()) {
        if (stopped) *stopped = true;
        break;
      }
    }
    TSearchRow r;
    r.cog = q.value(0).asString();
    r.nom = q.value(1).asString();
    r.cf = q.value(2).asString();
    r.custId = q.value(3).asInteger();
    for (int k = 0; k < 5; ++k) r.categoria[k] = icon(q.value(flagCols[k]));
    if (const db::Value born = q.value(10); !born.isNull()) r.born = born.asDate();
    if (!q.value(11).asString().trimmed().isEmpty()) r.web = q.value(12).asString();
    // File numbers start at 1, so fileIndex 0 is stored as 1. The id goes on counting through cid,
    // so rows from several databases stay distinct as long as the caller passes the same variable.
    r.file = fileIndex + 1;
    r.id = ++cid;
    rows.push_back(std::move(r));
    ++added;
  }
  q.close();
  return added;
}

// The caller's vector is itself reordered. "rossi" and "ROSSI" compare equal, so first name and
// then file number decide, and full ties keep the order in which they were read.
void FillSearchResults(std::vector<TSearchRow>& rows, ds::MemDataSet& out) {
  // Sorted here, once: the table then needs no index that re-sorts it.
  std::stable_sort(rows.begin(), rows.end(), [](const TSearchRow& a, const TSearchRow& b) {
    if (const int c = QString::compare(a.cog, b.cog, Qt::CaseInsensitive)) return c < 0;
    if (const int c = QString::compare(a.nom, b.nom, Qt::CaseInsensitive)) return c < 0;
    return a.file < b.file;
  });
  out.setIndexFieldNames(QString());
  out.emptyTable();
  // The enumerators index the names array below, so both must keep the same order. CAT is 5 and
  // the five category fields take 5 to 9, which puts ID at 10, NATO at 11 and WEB at 12.
  enum { COG, NOM, CF, CUST, FILE, CAT, ID = CAT + 5, NATO, WEB };
  ds::Field* fields[WEB + 1];
  const char* names[] = {"COG", "NOM", "CF", "CUST_ID", "File", "Categoria", "Categoria1", "Categoria2",
                         "Categoria3", "Categoria4", "ID", "DATA_DI_NASCITA", "ID_WEB"};
  for (int i = 0; i <= WEB; ++i) fields[i] = &out.fieldByName(QString::fromLatin1(names[i]));
  out.disableControls();
  try {
    for (const TSearchRow& r : rows) {
      out.append();
      fields[COG]->setValue(r.cog);
      fields[NOM]->setValue(r.nom);
      fields[CF]->setValue(r.cf);
      fields[CUST]->setValue(r.custId);
      fields[FILE]->setValue(r.file);
      for (int k = 0; k < 5; ++k)
        if (r.categoria[k].isValid()) fields[CAT + k]->setValue(r.categoria[k]);
      fields[ID]->setValue(r.id);
      if (r.born.isValid()) fields[NATO]->setValue(r.born);
      if (!r.web.isEmpty()) fields[WEB]->setValue(r.web);
      out.post();
    }
  } catch (...) {
    // The half-filled row is discarded, but rows posted before the failure remain. The controls
    // are enabled again on this path too, or the views on the table would stay frozen.
    if (out.isEditing()) out.cancel();
    out.enableControls();
    throw;
  }
  out.enableControls();
  out.first();
}

QByteArray ReadPatientPhoto(db::Database& database, db::Transaction& tr, int codiceCliente) {
  if (!database.connected()) database.open();
  tr.startIfNeeded();
  db::Query q(&database, &tr);
  q.setSQL(QStringLiteral("select FOTO from ANAGRAFICA where CODICE_CLIENTE = :ID"));
  q.bind(QStringLiteral("ID"), codiceCliente);
  q.execute();
  QByteArray bytes;
  // No row with that code gives an empty array, not an error.
  if (q.next()) bytes = q.value(0).asBytes();
  q.close();
  return bytes;
}
