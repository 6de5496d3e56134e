/*
 * Turns an operator's database rows into rights that a program can test in memory. ReadState picks
 * the row that supplies them, maps its columns to bits through kColumns and assigns the finished
 * record in one go. ReadReparto adds departments and price lists, and has to run after it because
 * it reads State and Sigla.
 */
#include "RecOp.h"

#include <bit>

#include "DataSet.h"
#include "FoundationError.h"
#include "SqlDataSet.h"

namespace {

// Indexed by the ordinal of TOpState, so a new right takes the same position in both. One name too
// few would still compile and leave a null pointer at the end.
const char* const kColumns[TOpStateCount] = {
    "OP_ADMIN",        "OP_NO_AN",        "OP_NO_PREV",      "OP_NO_CONT",      "OP_NO_CLIN",
    "OP_NO_AG",        "OP_NO_MODPRES",   "OP_NO_CANC",      "OP_NO_CODICI",    "OP_NO_PREZZI",
    "OP_NO_CARTELLE",  "NO_NEWPAZ",       "NO_APRIFILE",     "OP_GDB",          "NO_COPIASPOSTA",
    "NO_NUOVOFILE",    "OP_NO_SMS",       "OP_NO_RIEP",      "OP_NO_RIEPAN",    "OP_NO_ORTO",
    "OP_NO_PERIO",     "OP_NO_IMG",       "OP_NO_MAG",       "OP_NO_STAMP",     "OP_NO_SEARCH",
    "OP_NO_CLINICO",   "OP_NO_DATA",      "OP_NO_LIM_NOTE",  "OP_NO_FATTO",     "OP_NO_MOD_CONT",
    "OP_NO_AN_EXTEND", "OP_NO_RUBRICA",   "OP_NO_PREVMOD",   "OP_NO_MODLETTER", "OP_NO_FIRMADIG",
    "OP_NO_MODAGENDA", "OP_CLIN_BLOCCA",  "OP_CLIN_NODATE",  "OP_NO_CONFIG",    "OP_NO_STERILIZ",
    "OP_NO_GRUPPIFAM", "OP_NO_NUMFTMOD",  "OP_NOCONTOLD",    "OP_NOPAGSCAD",    "OP_ANAM_MSG",
    "OP_CLOUD_MSG",    "OP_PNLCLOUD",     "NO_CARTCHIUSE",   "CART_READONLY",
};

// The rights row a right is read from. A column missing from it, or no row at
// all, is an error: read as 0 it would grant what the row may forbid.
const ds::Field& column(ds::DataSet& d, const char* name) {
  if (!d.active() || d.isEmpty())
    throw EFoundationError(QStringLiteral("Diritti dell'operatore non leggibili: nessuna riga in %1").arg(d.name()));
  const ds::Field* f = d.findField(QString::fromLatin1(name));
  if (!f)
    throw EFoundationError(
        QStringLiteral("Diritti dell'operatore non leggibili: manca la colonna %1 in %2").arg(QString::fromLatin1(name), d.name()));
  return *f;
}

// A right column counts only when it holds the integer 1; empty, NULL, 0, 2 or text
// that is no number leave the right out.
bool isOne(ds::DataSet& d, const char* name) {
  const ds::Field& f = column(d, name);
  if (f.isNull()) return false;
  const QVariant v = f.value();
  switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      bool ok = false;
      // Trimmed first, so " 1 " counts as 1, while "1.0" does not parse as an integer and leaves
      // the right out.
      const int n = v.toString().trimmed().toInt(&ok);
      return ok && n == 1;
    }
    case QMetaType::Double:
    case QMetaType::Float:
      // Compared as a double because the integer conversion below rounds: 1.4 would come out as 1.
      return v.toDouble() == 1.0;
    default: {
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      return ok && n == 1;
    }
  }
}

QString text(ds::DataSet& d, const char* name) { return column(d, name).asString(); }

}  // namespace

const char* OpStateColumn(TOpState s) { return kColumns[int(s)]; }

int TOpStateSet::count() const { return std::popcount(m_bits); }

void TRecOp::ReadState(ds::DataSet& dsvar, ds::DataSet& dsOp, ds::DataSet& dsProfili, const QString& name) {
  // Built aside and assigned at the end, so a database error leaves the record intact.
  TRecOp r = *this;
  r.State.clear();
  r.FOPAv = true;
  r.clinCampi.clear();
  r.Sigla = name.left(2);

  if (isOne(dsvar, "OP_ADMIN")) {
    r.State = {TOpState::admin};
    *this = r;
    return;
  }

  ds::DataSet* src = &dsvar;
  const QString profilo = text(dsvar, "OP_PROFILO");
  if (!profilo.isEmpty()) {
    if (!dsProfili.active()) dsProfili.open();
    // A profile that is found replaces the operator's row as a whole, the two are not merged. If
    // it is not found, the operator's own row stays in use.
    if (dsProfili.locate("SIGLA", profilo)) src = &dsProfili;
  }

  for (int i = 1; i < TOpStateCount; ++i) {
    const auto s = TOpState(i);
    if (s == TOpState::opClinBlocca) {
      // This column holds text: any non-empty value sets the right and is kept as the list of
      // locked fields.
      const QString campi = text(*src, kColumns[i]);
      if (!campi.isEmpty()) {
        r.clinCampi = campi;
        r.State.include(s);
      }
      continue;
    }
    // The profile rows are selected by -1 in this column, so it can say nothing about the
    // operator; his own row does.
    ds::DataSet& from = s == TOpState::noClinico ? dsOp : *src;
    if (isOne(from, kColumns[i])) r.State.include(s);
  }
  *this = r;
}

void TRecOp::ReadReparto(ds::SqlDataSet& dsrep, ds::SqlDataSet& dslis) {
  // Emptied before the admin test, so an admin ends with three empty texts, while an operator
  // without departments gets ";" in the first two.
  reparto.clear();
  listini.clear();
  repdef.clear();
  if (State.contains(TOpState::admin)) return;

  QString rep = ";", lis = ";", def;
  dsrep.close();
  dsrep.paramByName("TIPO").setAsString("OP");
  dsrep.paramByName("SIGLA").setAsString(Sigla);
  dsrep.open();
  for (dsrep.first(); !dsrep.eof(); dsrep.next()) {
    const QString id = dsrep.fieldByName("ID_REPARTO").asString();
    if (def.isEmpty()) def = id;
    // Departments 3 and 7 give ";3;7;" and the default 3. With separators on both sides a search
    // for ";3;" cannot hit 13.
    rep += id + ";";
    // Closed before the parameter changes, so that opening it again reads the rows of this
    // department.
    dslis.close();
    dslis.paramByName("ID_REPARTO").setAsString(id);
    dslis.open();
    for (dslis.first(); !dslis.eof(); dslis.next()) lis += dslis.fieldByName("SIGLA_ELEMENTO").asString() + ";";
    dslis.close();
  }
  dsrep.close();
  reparto = rep;
  listini = lis;
  repdef = def;
}

void TRecOp::ClearState() {
  State.clear();
  Sigla.clear();
  clinCampi.clear();
  reparto.clear();
  listini.clear();
  repdef.clear();
}
