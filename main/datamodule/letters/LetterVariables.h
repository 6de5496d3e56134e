#pragma once
// The merge variables of letters: the list the letter editor offers, the tokens
// it writes into the RTF, and the report variables a printed letter reads them
// from (both the bare and the double-quoted name, so templates of either form print).
#include <QString>
#include <QStringList>

namespace rpt {
class Report;
}
namespace ds {
class DataSet;
}

// The 27 entries of "Variabili", in display order ("Telefono" twice).
const QStringList& LetterVariableNames();
// "[DATE]" for DATE, else the name token ["Name"].
QString LetterVariableToken(const QString& name);
// Sets name and "name" (quotes part of the name) to the value as a report text
// literal (single quotes doubled). Shared by every print that fills patient values.
void SetLetterVariable(rpt::Report& report, const QString& name, const QString& value);
// One registry variable: the patient row's column of that name when the patient
// dataset is open, else "<name> paziente".
void ImpostaVariabilePaziente(rpt::Report& report, const QString& name, ds::DataSet* dsAn);
// Every variable of a letter: the 25 registry ones and "Dottore" (DottoreCurante; the
// text "Nome Dottore curante" in double quotes without a folder).
void CaricaVariabiliLettera(rpt::Report& report, ds::DataSet* dsAn, ds::DataSet* dsCart, ds::DataSet* operatori);
// The folder's doctor: the operator's NOME_COMPLETO, his DESCRIZIONE when he has no full
// name; empty without a doctor or when the code matches no operator.
QString DottoreCurante(ds::DataSet* dsCart, ds::DataSet* operatori);
