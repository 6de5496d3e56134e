/*
 * Builds the checked name and CREATE TABLE text of a new price list, steps through a main code and
 * its attachments, and works out the costs and margins of one code. The walking functions depend
 * on the data set's sort order and share its cursor, which they put back when done. For the
 * figures, CodeCosts copies the current row into a plain structure and DerivedValues calculates
 * from that copy alone, so no data set is needed for the arithmetic. Null amounts stay distinct
 * from zero until they are added up.
 */
#include "PriceList.h"

#include <QHash>

#include "TableName.h"
#include "DataSet.h"

#include <cmath>

namespace chart {

namespace {

// A missing column and a null one give the same empty result, so a list whose table lacks a cost
// column can still be calculated.
std::optional<double> optionalDouble(const ds::DataSet& row, const char* name) {
  const ds::Field* f = row.findField(QString::fromLatin1(name));
  if (!f || f->isNull()) return std::nullopt;
  return f->asFloat();
}

QString text(const ds::DataSet& row, const char* name) {
  const ds::Field* f = row.findField(QString::fromLatin1(name));
  return f ? f->asString().trimmed() : QString();
}

// A data set without the PROGRESSIVO field reads as 0, which makes each of its rows count as a
// main code.
int progressivo(const ds::DataSet& codes) {
  const ds::Field* f = codes.findField(QStringLiteral("PROGRESSIVO"));
  return f ? f->asInteger() : 0;
}

double z(const std::optional<double>& v) { return v.value_or(0.0); }

// Empty when 0.
std::optional<double> nonZero(double v) { return v == 0.0 ? std::nullopt : std::optional<double>(v); }

}  // namespace

// --- names

QString CodeFieldCaption(const QString& field) {
  // The map is built once, on the first call. Its keys are upper-cased because the labels mix
  // cases ("PercCosti", "MDC"), and the lookup upper-cases the requested field in the same way.
  static const QHash<QString, QString> captions = [] {
    const char* const labels[][2] = {
        {"TERAPIA", "Sigla"}, {"PROGRESSIVO", "Progr."}, {"DESCRIZIONE", "Descrizione"}, {"TEMPO", "Tempo"},
        {"TIPO", "Tip."}, {"TIPOLOOKUP", "Tip."}, {"CONVENZIONE", "Conv."}, {"OPLOOKUP", "Op."}, {"PREZZO", "Prezzo"},
        {"PREZZOTOT", "Prezzo totale"}, {"SCONV", "Ente conv."}, {"SIGLACONV", "Sigla Conv."},
        {"PREZZO_CONV", "Prezzo Rimborsato"}, {"PREZZOCONVPAZ", "Pagato dal paziente"}, {"NOTE", "Note"},
        {"ICONA", "Icona"}, {"GRAFICO", "Grafico"}, {"PercCosti", "%Costi"}, {"PercMargine", "%Margine"},
        {"PercOrario", "% Costi Fissi"}, {"PREZZO1", "Prezzo1"}, {"PREZZO2", "Prezzo2"},
        {"ID_DOC1", "Doc. Prest Inserita"}, {"ID_DOC2", "Doc. Prest. Fatta"}, {"ID_DOC3", "Doc. Note Preventivo"},
        {"ID_DOC4", "Doc. Note Informative"}, {"ID_SIMB", "Simbolo"}, {"FTIVA", "Iva"}, {"TEMPOTOT", "Tempo"},
        {"COSTOLAB", "Costo Lab."}, {"COSTOMAT", "Costo Mat."}, {"TotOrario", "Costi Fissi"},
        {"TotCostiVar", "Costi Var."}, {"MDC", "M.d.C."}, {"TotMargine", "Utile"}, {"TotCosti", "Costi"},
        {"TotOp", "Costo Op."}, {"PERCOP", "% Op"}, {"UtileOrario", "Utile Orario"}};
    QHash<QString, QString> h;
    for (const auto& l : labels) h.insert(QString::fromLatin1(l[0]).toUpper(), QString::fromUtf8(l[1]));
    return h;
  }();
  return captions.value(field.trimmed().toUpper());
}

QString NewPriceListName(const QString& typed, QString* error) {
  auto refuse = [error](const QString& why) {
    if (error) *error = why;
    return QString();
  };
  // Trimming comes first so that outer blanks don't turn into underscores, and the prefix goes on
  // before the cut so that it counts towards the 31 characters. "listino 2" becomes "LISTINO 2",
  // then "COD_LISTINO 2", then "COD_LISTINO_2".
  QString name = typed.trimmed().toUpper();
  if (name.isEmpty()) return refuse(QStringLiteral("Indicare il nome del listino."));
  if (!name.startsWith(QLatin1String("COD"))) name.prepend(QLatin1String("COD_"));
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  name = name.left(31);
  // The check runs on the finished name, so what is returned is exactly what was checked.
  const QString checked = db::CheckedTableName(name);
  if (checked.isEmpty())
    return refuse(QStringLiteral("Nome del listino non valido: \"%1\".\nSono ammessi solo lettere senza accenti, "
                                 "cifre, spazi e il carattere _.")
                      .arg(typed.trimmed()));
  if (error) error->clear();
  return checked;
}

QString CreatePriceListSql(const QString& table) {
  // The name goes into the text as it is, so it must have come through NewPriceListName. VALUTA,
  // TIPOSPEC and BOOL are domains the database must already define. The columns match
  // PriceListColumns in PriceListEdit.cpp, and a column added to one belongs in the other.
  return QStringLiteral(
             "CREATE TABLE %1 (\n"
             "  TERAPIA VARCHAR(10) NOT NULL,\n"
             "  PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL,\n"
             "  ID_COD INTEGER NOT NULL,\n"
             "  DESCRIZIONE VARCHAR(60),\n"
             "  PREZZO VALUTA,\n"
             "  TEMPO VARCHAR(3),\n"
             "  TIPO TIPOSPEC,\n"
             "  CONVENZIONE BOOL,\n"
             "  DOTTORE VARCHAR(2),\n"
             "  PREZZOTOT VALUTA,\n"
             "  ICONA SMALLINT,\n"
             "  SCONV VARCHAR(6),\n"
             "  SIGLACONV VARCHAR(8),\n"
             "  NOTE VARCHAR(30),\n"
             "  COSTOLAB VALUTA,\n"
             "  COSTOMAT VALUTA,\n"
             "  TIPOPERCOP CHAR(1),\n"
             "  PERCOP SMALLINT,\n"
             "  TEMPOTOT SMALLINT,\n"
             "  PREZZO1 VALUTA,\n"
             "  PREZZO2 VALUTA,\n"
             "  ID_DOC1 INTEGER,\n"
             "  ID_DOC2 INTEGER,\n"
             "  ID_SIMB INTEGER,\n"
             "  PREZZO_CONV VALUTA,\n"
             "  ID_DOC3 INTEGER,\n"
             "  FTIVA CHAR(1),\n"
             "  ID_DOC4 INTEGER,\n"
             "  PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD)\n"
             ")")
      .arg(table);
}

// --- groups

bool MoveToMainCode(ds::DataSet& codes) {
  if (!codes.active() || codes.isEmpty()) return false;
  if (progressivo(codes) == 0) return true;
  // The search moves the real cursor backwards, so the bookmark is what lets a failed search end
  // on the starting row.
  const ds::Bookmark start = codes.bookmark();
  for (int n = codes.recNo() - 1; n >= 1; --n) {
    codes.setRecNo(n);
    if (progressivo(codes) == 0) return true;
  }
  codes.gotoBookmark(start);
  return false;
}

int WalkGroup(ds::DataSet& codes, const std::function<void(ds::DataSet&, bool)>& fn) {
  if (!codes.active() || codes.isEmpty()) return 0;
  // The current row is taken as the main code without a check. The therapy is read before fn runs,
  // so the comparison keeps the old value even if fn changes it. fn must leave the cursor on its
  // row, because the next step starts from there.
  const ds::Bookmark main = codes.bookmark();
  const QString therapy = text(codes, "TERAPIA");
  fn(codes, true);
  int visited = 1;
  for (codes.next(); !codes.eof() && progressivo(codes) >= 1 && text(codes, "TERAPIA") == therapy; codes.next()) {
    fn(codes, false);
    ++visited;
  }
  codes.gotoBookmark(main);
  return visited;
}

// --- derived values

double RoundHalfEven2(double v) {
  // The value as written in decimals: the binary error of x * 100 is dropped first.
  const double scaled = std::round(v * 100.0 * 1e6) / 1e6;
  // With v = 0.135, scaled is 13.5, f is 13 and diff is 0.5; 13 is odd, so the result is 0.14.
  // With 0.125, f is 12, which is even, so it stays 0.12. The exact test against 0.5 works only
  // because scaled was cleaned first.
  const double f = std::floor(scaled);
  const double diff = scaled - f;
  double r = f;
  if (diff > 0.5)
    r = f + 1;
  else if (diff == 0.5)
    r = std::fmod(f, 2.0) == 0.0 ? f : f + 1;
  return r / 100.0 + 0.0;  // + 0.0: no negative zero
}

TCodeCosts CodeCosts(const ds::DataSet& code) {
  TCodeCosts c;
  c.prezzo = optionalDouble(code, "PREZZO");
  c.prezzoTot = optionalDouble(code, "PREZZOTOT");
  c.prezzoConv = optionalDouble(code, "PREZZO_CONV");
  c.costoLab = optionalDouble(code, "COSTOLAB");
  c.costoMat = optionalDouble(code, "COSTOMAT");
  c.convenzione = text(code, "CONVENZIONE");
  c.tipoPercOp = text(code, "TIPOPERCOP");
  if (const ds::Field* f = code.findField(QStringLiteral("PERCOP"))) c.percOp = f->asInteger();
  if (const ds::Field* f = code.findField(QStringLiteral("TEMPOTOT"))) c.tempoTot = f->asInteger();
  return c;
}

double PatientShare(const QString& convenzione, const std::optional<double>& prezzo,
                    const std::optional<double>& prezzoConv) {
  if (convenzione.trimmed() == QLatin1String("1")) return 0.0;
  if (z(prezzoConv) != 0.0) return RoundHalfEven2(z(prezzo) - z(prezzoConv));
  return z(prezzo);
}

TDerivedValues DerivedValues(const TCodeCosts& c, double hourlyCost) {
  TDerivedValues d;
  // The patient's share doesn't depend on the group total, so it is set before the early returns
  // below.
  d.PREZZOCONVPAZ = PatientShare(c.convenzione, c.prezzo, c.prezzoConv);
  const double tot = z(c.prezzoTot);
  // The percentages divide by the total, so a zero or null total ends here with zero percentages
  // and the amounts left null.
  if (tot == 0.0) {
    d.PercOrario = d.PercCosti = d.PercMargine = 0.0;
    return d;
  }
  // Minutes become hours: 30 minutes at 60.00 an hour give 30.00.
  d.TotOrario = nonZero(RoundHalfEven2(hourlyCost * c.tempoTot / 60.0));
  const double fixed = z(d.TotOrario), lab = z(c.costoLab), mat = z(c.costoMat);
  // With total 100, fixed 30, lab 10, material 5 and a fee of 40 %, basis "0" gives 40 % of 70 =
  // 28, "1" of 85 = 34, "2" of 55 = 22 and "3" of 100 = 40. Basis "4" gives 0. A percentage of 0
  // leaves TotOp null.
  if (c.percOp != 0) {
    const QString kind = c.tipoPercOp;
    double base = tot - fixed;  // '0' and anything unknown
    if (kind == QLatin1String("1"))
      base = tot - lab - mat;
    else if (kind == QLatin1String("2"))
      base = tot - fixed - lab - mat;
    else if (kind == QLatin1String("3"))
      base = tot;
    d.TotOp = kind == QLatin1String("4") ? 0.0 : RoundHalfEven2(c.percOp * base / 100.0);
  }
  d.TotCostiVar = nonZero(RoundHalfEven2(lab + mat + z(d.TotOp)));
  d.TotCosti = nonZero(RoundHalfEven2(z(d.TotCostiVar) + fixed));
  // Without any cost the margin amounts stay null, and MDC is 0, not the full price.
  if (!d.TotCosti) {
    d.PercOrario = d.PercCosti = d.PercMargine = 0.0;
    d.MDC = 0.0;
    return d;
  }
  // Continuing the example with basis "0": variable costs are 43, total costs 73, MDC 57 and
  // TotMargine 27.
  d.MDC = RoundHalfEven2(tot - z(d.TotCostiVar));
  d.TotMargine = RoundHalfEven2(tot - *d.TotCosti);
  d.PercOrario = RoundHalfEven2(fixed * 100.0 / tot);
  d.PercCosti = RoundHalfEven2(z(d.TotCostiVar) * 100.0 / tot);
  // Taken from the two rounded percentages, so that the three shown add up to 100: 100 - 30 - 43 =
  // 27.
  d.PercMargine = RoundHalfEven2(100.0 - *d.PercOrario - *d.PercCosti);
  // The minutes are a divisor, so zero leaves the value null; 27 earned in 30 minutes is 54 an
  // hour.
  if (*d.TotMargine != 0.0 && c.tempoTot != 0) d.UtileOrario = RoundHalfEven2(*d.TotMargine / c.tempoTot * 60.0);
  return d;
}

const QStringList& FeeBaseTexts() {
  // The position in the list is the TIPOPERCOP digit, so the order must follow the branches in
  // DerivedValues.
  static const QStringList texts = {QStringLiteral("Prest.- Costo Fisso (M.d.C)"), QStringLiteral("Prest.- Costo Lab e Mat"),
                                    QStringLiteral("Prest.- Costi Totali"), QStringLiteral("Prest."),
                                    QStringLiteral("Non applicare Costo Op.")};
  return texts;
}

}  // namespace chart
