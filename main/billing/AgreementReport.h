#pragma once
// The patient's agreement (ANAGRAFICA.CONVENZIONATO, a CONVENZIONI row located by
// DESCRIZIONE) and a report of its own: REPORT_PREV for quotes, REPORT_FATT for
// invoices. A document printed with the agreement's report lists the treatments
// without price too.
#include <QString>

class TDMClt;

// The report name in that column of the patient's agreement; empty when the
// patient has no agreement, the agreement has none, or the configuration is closed.
QString AgreementReport(TDMClt& dm, const char* column);
