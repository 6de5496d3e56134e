// Settings rows of the configuration database: codes before post, codes and
// defaults of new rows, the side filter of the sector studies; the delete guard
// of the chart's symbols (the rule itself lives with the chart rows).
#include <QDate>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace {

// The code alphabet: "1" to "9", then "A" to "Z".
QChar nextChar(QChar c) {
  // Between '9' and 'A' the character table holds punctuation, so the step jumps over it.
  // NuovaSiglaDa tests for 'Z' before it calls here, so 'Z' never arrives.
  if (c == QLatin1Char('9')) return QLatin1Char('A');
  return QChar(c.unicode() + 1);
}

// One handler serves several datasets whose columns may differ, so a column the dataset lacks is
// passed over without an error.
void setIfPresent(ds::DataSet& d, const char* column, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
}

}  // namespace

// Counts on from the last code in the list, not from the first gap: with "A1", "A2", "A5" the
// search starts at "A5" and returns "A6". Codes before the start are not tried. An empty result
// means that no code could be offered.
QString TDMClt::NuovaSiglaDa(const QStringList& used, const QString& firstLetter) {
  QChar first, second;
  if (used.isEmpty()) {
    // firstLetter matters only for the first code of an empty table; "m" gives "M1", and an empty
    // one gives "A1".
    first = firstLetter.isEmpty() ? QLatin1Char('A') : firstLetter.at(0).toUpper();
    second = QLatin1Char('1');
  } else {
    // The last code in the order the caller collected them, which need not be the highest.
    const QString last = used.last().trimmed().toUpper();
    first = last.isEmpty() ? QLatin1Char('A') : last.at(0);
    second = last.size() > 1 ? last.at(1) : QLatin1Char('1');
  }
  auto valid = [](QChar c) { return (c >= QLatin1Char('1') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); };
  // The first character is not replaced when it is outside the alphabet: a start such as "0" ends
  // with an empty result.
  if (!valid(first)) return {};
  // A bad second character only restarts the series, so "B0" or "B-" goes on from "B1".
  if (!valid(second)) second = QLatin1Char('1');
  // Every code from the start up to "ZZ" once; none past it.
  for (;;) {
    const QString candidate = QString(first) + second;
    bool taken = false;
    // Stored codes are compared trimmed and without case, so "a1 " also blocks "A1".
    for (const QString& u : used)
      if (u.trimmed().compare(candidate, Qt::CaseInsensitive) == 0) taken = true;
    if (!taken) return candidate;
    // The second character turns over like a digit: "A9" is followed by "AA" and "AZ" by "B1";
    // after "ZZ" the search gives up.
    if (second == QLatin1Char('Z')) {
      if (first == QLatin1Char('Z')) return {};
      second = QLatin1Char('1');
      first = nextChar(first);
    } else {
      second = nextChar(second);
    }
  }
}

// Works on listSigle, which a before-insert handler must have refilled for the same dataset;
// otherwise the codes of another table would be counted. When none is left the user is told and
// the new row gets an empty code.
QString TDMClt::NuovaSigla(const QString& firstLetter) {
  const QString code = NuovaSiglaDa(listSigle, firstLetter);
  if (code.isEmpty()) ui::showMessage(QStringLiteral("Nessun codice libero di due caratteri: inserire il codice a mano."));
  return code;
}

void TDMClt::WireImpostazioniRighe() {
  // One handler for many tables: it tells them apart by the address of the dataset it receives, so
  // a dataset added here falls under the two-character rule unless the handler names it.
  for (ds::SqlDataSet* d : {IBDSOperatori, IBDSTipologie, IBTIPI_CART, IBCassaBanche, IBTipoPag, IBIntestazioni, IBPost,
                            IBSuff_an, IBIcone, IBConv, IBIva, IBControlloGestione})
    d->beforePost = [this](ds::DataSet& r) { IBCassaBancheBeforePost(r); };
  for (ds::SqlDataSet* d : {IBCassaBanche, IBControlloGestione})
    d->onNewRecord = [this](ds::DataSet& r) { IBCassaBancheNewRecord(r); };
  IBConti->onNewRecord = [this](ds::DataSet& r) { IBContiNewRecord(r); };
  // The settings dialogs edit these rows through the data module's datasets.
  const std::pair<ds::SqlDataSet*, const char*> tables[] = {
      {IBModulDig, "IMP_MODULE"}, {IBCassaBanche, "CASSA_BANCHE"}, {IBTipoPag, "TIPOPAG"}, {IBIntestazioni, "INTESTAZIONI"},
      {IBPost, "POSTAZIONI"}, {IBSuff_an, "SUFFISSIAN"}, {IBIcone, "ICONE"}, {IBConv, "CONVENZIONI"}, {IBIva, "IVA"},
      {IBControlloGestione, "CONTROLLO_GESTIONE"}, {IBConti, "CONTI"}, {IBReparti, "REPARTO"}, {IBTIPI_CART, "TIPICARTELLE"},
      {IBDSOperatori, "OPERATORI"}, {IBRepOp, "REPARTO_ASSOC"}, {IBRepLis, "REPARTO_ASSOC"},
      {IBOP_VAR, "OP_VAR"}, {IBImpCont, "IMP_CONTAB"}};
  // Statements are generated only for datasets that have no insert statement yet; one that brings
  // its own SQL keeps it.
  for (const auto& [d, table] : tables)
    if (d->insertSQL().isEmpty()) MakeTableWritable(*d, QString::fromLatin1(table));
  IBModulDig->afterOpen = [this](ds::DataSet& r) { IBModulDigAfterOpen(r); };
  // Collects the existing codes while the dataset can still be walked, before the new-record
  // handlers ask NuovaSigla for the next one.
  for (ds::SqlDataSet* d : {IBDSOperatori, IBTIPI_CART, IBCassaBanche, IBControlloGestione})
    d->beforeInsert = [this](ds::DataSet& r) { IBSIGLA_BeforeInsert(r); };
  IBReparti->beforeInsert = [this](ds::DataSet& r) { IBRepartiBeforeInsert(r); };
  IBPost->onNewRecord = [this](ds::DataSet& r) { IBPostNewRecord(r); };
  IBReparti->onNewRecord = [this](ds::DataSet& r) { IBRepartiNewRecord(r); };
  for (ds::SqlDataSet* d : {IBRepOp, IBRepLis, IBRepFound, IBLisFound})
    d->onNewRecord = [this](ds::DataSet& r) { IBRepOpNewRecord(r); };
  IBDSOperatori->onNewRecord = [this](ds::DataSet& r) { IBDSOperatoriNewRecord(r); };
  IBTIPI_CART->onNewRecord = [this](ds::DataSet& r) { IBTIPI_CARTNewRecord(r); };
  IBStudiSettore->onFilterRecord = [this](ds::DataSet& r) { return IBStudiSettoreFilterRecord(r); };
  IBSClin->beforeDelete = [this](ds::DataSet& r) { IBClinBeforeDelete(r); };
}

// Refuses the row by showing a message and throwing ds::Abort, which keeps the post from going
// ahead. The defaults at the end are filled only once the code has passed.
void TDMClt::IBCassaBancheBeforePost(ds::DataSet& d) {
  const QString sigla = FieldText(&d, "SIGLA");
  // These two tables take a code of any length as long as there is one; the others need exactly
  // two characters.
  if (&d == IBConv || &d == IBCassaBanche) {
    if (sigla.isEmpty()) {
      ui::showMessage(QStringLiteral("Campo Sigla Obbligatori"));
      throw ds::Abort();
    }
  } else if (sigla.size() != 2) {
    ui::showMessage(LoadLocalizedString(45056));
    throw ds::Abort();
  }
  if (&d == IBPost && FieldText(&d, "NETBIOSNAME").isEmpty())
    d.fieldByName(QStringLiteral("NETBIOSNAME")).setValue(d.fieldByName(QStringLiteral("DESCRIZIONE")).value());
  if (&d == IBDSOperatori && FieldText(&d, "LOGIN").isEmpty())
    d.fieldByName(QStringLiteral("LOGIN")).setAsString(sigla);
}

void TDMClt::IBCassaBancheNewRecord(ds::DataSet& d) { setIfPresent(d, "SIGLA", NuovaSigla(QString())); }

// A new account takes its TIPO from the Tipo parameter the dataset was opened with, so it falls in
// the group being edited.
void TDMClt::IBContiNewRecord(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d)) setIfPresent(d, "TIPO", s->paramByName(QStringLiteral("Tipo")).value());
  setIfPresent(d, "ESCLUSO_RED", QStringLiteral("0"));
}

void TDMClt::IBModulDigAfterOpen(ds::DataSet& d) {
  // An ID other than 0 means the row was found, and nothing is written.
  if (FieldInt(&d, "ID") != 0) return;
  // Inserted only when absent, in a transaction of its own: programs starting
  // together on a new database each find it missing, and the first one's row stands.
  db::writeOnce(*IBDatabaseConfig, [this](db::Transaction& tr) {
    db::Query q(IBDatabaseConfig, &tr);
    // RDB$DATABASE holds exactly one row, so the select yields one row to insert, or none when ID
    // 27 exists.
    q.setSQL(QStringLiteral("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1) select 27, 0, 'ModDigitale' from "
                            "RDB$DATABASE where not exists (select 1 from IMP_MODULE where ID = 27)"));
    q.execute();
  });
  // The dataset was opened before the insert and shows the row only after being read again.
  d.refresh();
}

// Walks the whole dataset and leaves it at the end. The order of the rows matters, since
// NuovaSiglaDa continues from the last one.
void TDMClt::IBSIGLA_BeforeInsert(ds::DataSet& d) {
  listSigle.clear();
  for (d.first(); !d.eof(); d.next()) listSigle << FieldText(&d, "SIGLA");
}

void TDMClt::IBRepartiBeforeInsert(ds::DataSet& d) {
  listSigle.clear();
  for (d.first(); !d.eof(); d.next()) listSigle << FieldText(&d, "ID_REPARTO");
}

void TDMClt::IBPostNewRecord(ds::DataSet& d) { setIfPresent(d, "ALERT", QStringLiteral("1")); }

void TDMClt::IBRepartiNewRecord(ds::DataSet& d) {
  setIfPresent(d, "ID_REPARTO", NuovaSigla(QString()));
  setIfPresent(d, "DESCRIZIONE", QStringLiteral("<nome reparto>"));
}

// IBRepFound and IBLisFound are wired here too but match neither branch, so their new rows get no
// defaults. The other two share one table, where TIPO tells operator rows from price list rows.
void TDMClt::IBRepOpNewRecord(ds::DataSet& d) {
  if (&d == IBRepOp) {
    setIfPresent(d, "TIPO", QStringLiteral("OP"));
    setIfPresent(d, "SIGLA_ELEMENTO", FieldText(IBDSOperatori, "SIGLA"));
  } else if (&d == IBRepLis) {
    setIfPresent(d, "TIPO", QStringLiteral("LIS"));
    setIfPresent(d, "SIGLA_ELEMENTO", FieldText(MemDBCod, "NOME"));
  }
}

void TDMClt::IBDSOperatoriNewRecord(ds::DataSet& d) {
  setIfPresent(d, "DISATTIVO", QStringLiteral("0"));
  setIfPresent(d, "NOSCADPASS", QStringLiteral("1"));
  setIfPresent(d, "OP_NO_CLINICO", 0);
  setIfPresent(d, "SIGLA", NuovaSigla(QString()));
}

void TDMClt::IBTIPI_CARTNewRecord(ds::DataSet& d) {
  const int modulo = FieldInt(IBModuliDef, "MODULO");
  setIfPresent(d, "MODULO", modulo);
  // The module number supplies the first character while there are no folder types: module 3
  // starts at "31". Later codes follow the last one present.
  setIfPresent(d, "SIGLA", NuovaSigla(QString::number(modulo)));
}

bool TDMClt::IBStudiSettoreFilterRecord(ds::DataSet& d) {
  const QString side = FieldText(&d, "CLIFOR");
  // On the supplier side everything but "T" passes, an empty CLIFOR included; on the other side
  // only "0" does.
  return IsContabForn ? side != QLatin1String("T") : side == QLatin1String("0");
}
