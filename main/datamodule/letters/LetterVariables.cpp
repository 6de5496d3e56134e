/*
 * Fills a report's variables with patient and doctor values for a letter. CaricaVariabiliLettera
 * walks the name list, takes the patient values through ImpostaVariabilePaziente, and adds the
 * doctor found by DottoreCurante. Closed datasets give placeholder texts, so the variables have a
 * content even without a patient.
 */
#include "LetterVariables.h"

#include "DataSet.h"
#include "Report.h"

const QStringList& LetterVariableNames() {
  static const QStringList names{
      "Dottore",   "Suffisso",  "Cognome",          "Nome",    "Data_di_nascita", "Nato_a",     "Indirizzo",
      "Citta",     "CAP",       "Provincia",        "Telefono", "Sesso",          "Eta",        "Telefono",
      "Telcell",   "Telufficio", "CF",              "CognomeF", "NomeF",          "Data_di_nascitaF", "Nato_aF",
      "IndirizzoF", "CittaF",   "CAPF",             "ProvinciaF", "DATE",         "CFF"};
  return names;
}

QString LetterVariableToken(const QString& name) {
  if (name == QLatin1String("DATE")) return QStringLiteral("[DATE]");
  return QStringLiteral("[\"") + name + QStringLiteral("\"]");
}

void SetLetterVariable(rpt::Report& report, const QString& name, const QString& value) {
  const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
  const QString literal = rpt::Report::QuotedString(value);
  for (const QString& n : {name, quoted}) {
    // The variable is added before it is set. A name met twice, as "Telefono" is, just gets the
    // same value again.
    if (!report.VariableExists(n)) report.AddVariable(n);
    report.SetVariable(n, literal);
  }
}

void ImpostaVariabilePaziente(rpt::Report& report, const QString& name, ds::DataSet* dsAn) {
  if (dsAn && dsAn->active()) {
    // An open dataset without such a column gives an empty text; the placeholder, such as "Cognome
    // paziente", is for a closed or null dataset.
    ds::Field* f = dsAn->findField(name);
    SetLetterVariable(report, name, f ? f->asString() : QString());
  } else {
    SetLetterVariable(report, name, name + QStringLiteral(" paziente"));
  }
}

void CaricaVariabiliLettera(rpt::Report& report, ds::DataSet* dsAn, ds::DataSet* dsCart, ds::DataSet* operatori) {
  // DATE gets no value here, and "Dottore" comes from the folder, not from the patient's row.
  for (const QString& name : LetterVariableNames())
    if (name != QLatin1String("Dottore") && name != QLatin1String("DATE")) ImpostaVariabilePaziente(report, name, dsAn);
  const QString dottore = QStringLiteral("\"Dottore\"");
  if (!report.VariableExists(dottore)) report.AddVariable(dottore);
  if (!dsCart || !dsCart->active()) {
    report.SetVariable(dottore, QStringLiteral("\"Nome Dottore curante\""));
    return;
  }
  report.SetVariable(dottore, rpt::Report::QuotedString(DottoreCurante(dsCart, operatori)));
}

QString DottoreCurante(ds::DataSet* dsCart, ds::DataSet* operatori) {
  // An unknown doctor leaves the name empty: never the previous print's doctor.
  if (!dsCart || !dsCart->active() || dsCart->isEmpty() || !operatori) return {};
  ds::Field* code = dsCart->findField(QStringLiteral("DOTTORE"));
  const QString sigla = code ? code->asString().trimmed() : QString();
  if (sigla.isEmpty()) return {};
  // Opens the operators when needed and leaves them open, on the row found: a caller that relies
  // on the current operator row must restore it.
  if (!operatori->active()) operatori->open();
  if (!operatori->locate(QStringLiteral("SIGLA"), sigla)) return {};
  // An operator made without a full name is known by his name in the list.
  const QString full = operatori->fieldByName(QStringLiteral("NOME_COMPLETO")).asString().trimmed();
  return full.isEmpty() ? operatori->fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed() : full;
}
