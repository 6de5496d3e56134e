// Every stock template shipped beside the program reads, prepares on the data
// sets its windows give it and prints its texts into a PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "Expression.h"
#include "MemDataSet.h"
#include "Report.h"
#include "TestSupport.h"

namespace {

// Builds an open in-memory data set standing on its first row. The column type follows from the
// exact name: the four price and amount names become Currency, "DATA" becomes Date and the rest
// are strings of 60. The comparison respects case, so "IMPORTO" is Currency while "Data" is a
// string.
std::unique_ptr<ds::MemDataSet> table(const QStringList& fields, const QList<QVariantList>& rows) {
  auto d = std::make_unique<ds::MemDataSet>();
  for (const QString& f : fields)
    d->addField(f, f == "Prezzo" || f == "PrInternal" || f == "IMPORTO" || f == "PREZZO" ? ds::FieldType::Currency
                   : f == "DATA"                                           ? ds::FieldType::Date
                                                                           : ds::FieldType::String,
                f == "Prezzo" || f == "PrInternal" || f == "IMPORTO" || f == "PREZZO" || f == "DATA" ? 0 : 60);
  d->open();
  for (const QVariantList& r : rows) {
    d->append();
    // Values are matched to fields by position, so a row must follow the order of the field list
    // and may not be longer than it.
    for (int i = 0; i < r.size(); ++i) d->field(i).setValue(r[i]);
    d->post();
  }
  // Appending leaves the cursor on the last row; a report has to find it on the first.
  d->first();
  return d;
}

// The "-" sends the text to standard output, and -layout keeps words of one printed line together,
// so a label and its amount can be found as one string. If the tool fails, the result is empty and
// the text checks fail.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(StockTemplates, EachPrints) {
  // The printed text can only be read back with this external tool, so the test is skipped where
  // it is not installed.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
  lmtest::TempDir tmp;
  const QString folder = lmtest::sourceDir() + "/main/reports/report";
  // The invoice total expected below is 80 + 240 = 320, the plain sum of the prices. Multiplying
  // by Q would give 560.
  auto lines = table({"Q", "Descrizione", "Prezzo", "PrInternal"},
                     {{1, "Igiene orale professionale", QVariant::fromValue(Currency::fromInt(80)), QVariant::fromValue(Currency::fromInt(80))},
                      {2, "Otturazione in composito", QVariant::fromValue(Currency::fromInt(240)), QVariant::fromValue(Currency::fromInt(240))}});
  // One row of 650 serves the quote as well as the done and the not done treatments, which is why
  // the progress sheet expects "Da eseguire € 650,00".
  auto quote = table({"Descrizione", "Prezzo"}, {{"Corona in ceramica", QVariant::fromValue(Currency::fromInt(650))}});
  auto chartRows = table({"DENTE", "TERAPIA", "DESCRIZIONE", "PREZZO"},
                         {{"11", "OTT", "Otturazione", QVariant::fromValue(Currency::fromInt(90))}});
  auto payments = table({"DATA", "DESCRIZIONE", "IMPORTO"},
                        {{QDate(2024, 3, 1), "Acconto", QVariant::fromValue(Currency::fromInt(150))}});
  // The figures fit together: 300 less 40 and 50 leaves 210, which is 70 percent of 300. Change
  // them together.
  auto codes = table({"TERAPIA", "DESCRIZIONE", "TEMPO", "PREZZO", "PREZZOTOT", "TotCostiVar", "TotMargine", "TotOrario",
                      "PercMargine"},
                     {{"DEV", "Devitalizzazione", 60, QVariant::fromValue(Currency::fromInt(300)),
                       QVariant::fromValue(Currency::fromInt(300)), QVariant::fromValue(Currency::fromInt(40)),
                       QVariant::fromValue(Currency::fromInt(210)), QVariant::fromValue(Currency::fromInt(50)), 70}});
  // 100 + 22 + 2 gives the 124 that the supplier chart expects as "124,00".
  auto yearly = table({"ANNO", "IMPORTO", "IVA", "RA", "BOLLI", "TOTALE"},
                      {{2024, QVariant::fromValue(Currency::fromInt(100)), QVariant::fromValue(Currency::fromInt(22)),
                        QVariant::fromValue(Currency()), QVariant::fromValue(Currency::fromInt(2)),
                        QVariant::fromValue(Currency::fromInt(124))}});
  auto patient = table({"COGNOME", "NOME", "CITTA", "NOTE_AN"}, {{"Rossi", "Mario", "Torino", "Allergico alla penicillina"}});
  // The thirteen values follow the field order. ALLERGIE is 1 and its kind is filled in, which
  // gives the questionnaire the "penicillina" it is checked for.
  auto anamnesis = table({"DATA", "CARDIOPATIE", "IPERTENSIONE", "DIABETE", "ALLERGIE", "TIPO_ALLERGIE", "FUMATORE",
                          "FARMACI_ASSUNTI", "ANTICOAGULANTI", "GRAVIDANZA", "PACE_MAKER", "ALTRE_MALATTIE", "NOTE"},
                         {{QDate(2024, 3, 5), 0, 1, 0, 1, "penicillina", 0, "", 0, 0, 0, "", "Nessuna"}});
  // The trailing underscore is needed because register is a reserved word in C++.
  auto register_ = table({"Data", "CODICE", "LKFrequenza", "PAZIENTE", "STATO_CICLO", "nFile"},
                        {{QDateTime(QDate(2024, 5, 3), QTime(9, 30)), "KIT", "Per ciclo", "Rossi Mario", "Eseguito", 2}});
  auto report = table({"TITOLO", "DATA"}, {{"Ecografia addome", QDate(2024, 3, 1)}});
  // Left without rows on purpose, so templates also have to prepare with an empty image set. The
  // picture list takes its expected date and comment from the set below.
  auto images = table({"FileImmagine", "Data"}, {});
  auto selectedImages = table({"DATA", "COMMENTO"}, {{QDate(2024, 3, 1), "Panoramica"}});
  auto notes = table({"DATA", "TESTO"}, {{QDate(2024, 3, 1), "Controllo semestrale"}});
  // Three sets of the same shape with different descriptions, so the cash register's text shows
  // which ones were printed: "Cassa studio" can only come from the desks and "Mario Rossi" from
  // the operators.
  auto byKind = table({"SIGLA", "Descrizione", "Entrata", "Uscita"}, {{"CO", "Contanti", 150.0, 0.0}});
  auto byDesk = table({"SIGLA", "Descrizione", "Entrata", "Uscita"}, {{"C1", "Cassa studio", 150.0, 0.0}});
  auto byOperator = table({"Sigla", "Descrizione", "Entrata", "Uscita"}, {{"MR", "Mario Rossi", 150.0, 0.0}});
  // The path is relative to the template folder, and each text must occur somewhere in the printed
  // PDF. Order and position are not checked.
  struct Expect {
    const char* file;
    QStringList texts;
  };
  // Each template needs exactly one entry, because the number of entries is compared with the
  // number of files at the end. Amounts and dates are written as they print, with a decimal comma
  // and day first.
  const Expect cases[] = {
      {"Fatturazione/Fatturazione.fr3", {"Fattura n.", "Otturazione in composito", "Totale prestazioni € 320,00", "Pagina 1 di 1",
                                         "Via Roma 1", "P.IVA 12345678903", "Es. Art. 10", "Operazione esente IVA"}},
      {"FatturazionePF/FatturazionePF.fr3", {"Fattura ProForma n.", "Igiene orale professionale"}},
      {"FatturazionePF/ProForma.fr3", {"Fattura ProForma n."}},
      {"Preventivi/Preventivi.fr3", {"Preventivo n. 7 del", "Corona in ceramica", "650,00", "Paziente: Cognome paziente"}},
      {"Avanzamento_cure/Avanzamento_cure.fr3", {"Avanzamento cure", "Corona in ceramica", "Eseguita", "Da eseguire € 650,00"}},
      {"Avanzamento_cure/Avanzamento_cure_listino.fr3", {"Avanzamento cure (listino)", "Corona in ceramica", "Listino €"}},
      {"Cartella_contabile/Cartella_contabile.fr3", {"Cartella contabile di", "Acconto", "Totale pagato € 150,00"}},
      {"Cartella_contabile/Pagamento.fr3", {"Ricevuta di pagamento", "la somma di € 150,00"}},
      {"Cartella_contabile/Deposito.fr3", {"Ricevuta di deposito"}},
      {"Cartella_contabile/Riep_Ente_Paziente.fr3", {"Riepilogo Ente/Paziente", "Fatturato", "Saldo Prest."}},
      {"Cartella_clinica/Cartella_clinica.fr3", {"Cartella clinica di", "Otturazione", "Totale prestazioni € 90,00"}},
      {"Cartella_generale/Cartella_generale.fr3", {"Cartella clinica generale di", "OTT", "Totale prestazioni € 90,00"}},
      {"Lettere/Lettere.fr3", {"Gentile Cognome paziente"}},
      {"Lettere/Consenso.fr3", {"Gentile Cognome paziente", "Firma del medico"}},
      {"Lettere/Tablet.fr3", {"Gentile Cognome paziente", "Firma del paziente"}},
      {"ElencoPrestazioni/ElencoPrestazioni.fr3", {"Elenco prestazioni - Listino", "Devitalizzazione", "300,00"}},
      {"ElencoPrestazioni/Analisi Economica.fr3", {"Analisi Economica - Listino", "Devitalizzazione", "210,00"}},
      {"Cartella_fornitore/Grafico Fornitore.fr3", {"Importi per anno di Rossi", "relativi a: Fatture", "2024", "124,00"}},
      {"Anagrafica/Anagrafica.fr3", {"Scheda anagrafica", "Rossi Mario", "Torino", "Allergico alla penicillina"}},
      {"Sterilizzazioni/Sterilizzazioni.fr3", {"Registro Sterilizzazioni", "dal 01/05/2024 al 31/05/2024", "KIT", "Rossi Mario", "Eseguito"}},
      {"Anamnesi/Anamnesi.fr3", {"Questionario anamnestico", "Paziente: Rossi Mario", "Tipo di allergie", "penicillina",
                                 "Firma del paziente"}},
      {"Referti/RefertoA4.fr3", {"Ecografia addome", "Paziente: Cognome paziente Nome paziente", "01/03/2024", "Esito nella norma"}},
      {"Referti/RefertoA5.fr3", {"Ecografia addome", "Esito nella norma", "Referto - pagina 1 di 1"}},
      {"Referti/RefertoA4Img.fr3", {"Ecografia addome", "Esito nella norma"}},
      {"Registrazioni_varie/Registrazioni_varie.fr3", {"Registro Sterilizzazioni", "Rossi Mario", "Pagina 1 di 1"}},
      {"Registro_Incassi/Registro_Incassi.fr3", {"Registro Sterilizzazioni", "Rossi Mario", "Totali per tipo di pagamento", "Cassa studio", "Mario Rossi"}},
      {"RegCuranimbus/RegCuranimbus.fr3", {"Registrazione Curanimbus", "Gentile Nome Cognome", "Nome utente: utente"}},
      {"Immagini/Immagini.fr3", {"Immagini di Rossi Mario", "01/03/2024", "Panoramica", "Pagina 1 di 1"}},
      {"NoteGenerali/SingolaNota.fr3", {"Nota clinica di Rossi Mario", "Data: 01/03/2024", "Controllo semestrale", "Gengive sane"}},
      {"NoteGenerali/TutteLeNote.fr3", {"Note cliniche generali di Rossi Mario", "01/03/2024", "Controllo semestrale", "Gengive sane"}},
  };
  // Numbers the PDF files and also counts the templates that were processed.
  int seen = 0;
  for (const Expect& c : cases) {
    // A new report for each template, so objects, variables and handlers of one case cannot reach
    // the next.
    rpt::Report r;
    r.LoadFromFile(folder + "/" + c.file);
    r.FileName = QFileInfo(c.file).completeBaseName();
    // Every report gets all data sets, whether its template uses them or not. The names are the
    // ones templates look up, and a dotted name such as "DMClt.IBAn" is passed as one plain
    // string.
    r.SetDataSet("DBLineeFatt", lines.get());
    // The same object stands behind three names, so these bands also share one cursor.
    r.SetDataSet("frDBPrev", quote.get());
    r.SetDataSet("frDBDFatte", quote.get());
    r.SetDataSet("frDBDNoFatte", quote.get());
    r.SetDataSet("DMclt.IBContabPag", payments.get());
    r.SetDataSet("frDBDClin", chartRows.get());
    r.SetDataSet("frDBCod", codes.get());
    r.SetDataSet("DMClt.IBAn", patient.get());
    r.SetDataSet("DMClt.IBAnmnesi", anamnesis.get());
    r.SetDataSet("dxMemData1", register_.get());
    // The cash register's totals by payment kind, cash desk or bank, and operator.
    r.SetDataSet("TotTipoPag", byKind.get());
    r.SetDataSet("TotCasseBanche", byDesk.get());
    r.SetDataSet("TotOp", byOperator.get());
    // Variable values are expressions, so a text has to carry its own quotes. QuotedString adds
    // them here; the literals below have them written in.
    r.SetVariable("NomeElenco", rpt::Report::QuotedString("Registro Sterilizzazioni"));
    r.SetVariable("Periodo", "'dal 01/05/2024 al 31/05/2024'");
    // What the invoice and quote editors set before printing.
    r.SetVariable("NUMERO_PREV_TESTO", "' n. 7'");
    r.SetVariable("IVA_RIGA", "'Es. Art. 10'");
    r.SetVariable("IVA_TESTO", "'Operazione esente IVA'");
    r.SetDataSet("frDBGrafico", yearly.get());
    r.SetDataSet("LetterERicette", report.get());
    r.SetDataSet("frDBImg", images.get());
    r.SetDataSet("frDBSelectImg", selectedImages.get());
    r.SetDataSet("DMClt.IBNote", notes.get());
    r.SetDataSet("frDBDataSetAllNote", notes.get());
    // The register prints its grid as a cross-table the window fills before printing.
    r.OnBeforePrint = [](rpt::ReportObject& o) {
      if (o.kind != rpt::ObjectKind::CrossTab) return;
      auto cells = std::make_shared<rpt::CrossCells>();
      cells->columns = {"Data", "Codice", "Frequenza", "Paziente", "Stato"};
      cells->rows = {{"03/05/2024 09:30", "KIT", "Per ciclo", "Rossi Mario", "Eseguito"}};
      o.cells = cells;
    };
    // FindObject returns null when a template has no object of that name, so each text is set only
    // where it belongs. The bracketed "Cognome" is an expression resolved during printing, which
    // is why the letters expect "Gentile Cognome paziente".
    if (rpt::ReportObject* rich = r.FindObject("RtfTesto")) rich->data = "{\\rtf1\\ansi Gentile [\"Cognome\"]\\par}";
    if (rpt::ReportObject* rich = r.FindObject("RichReferto")) rich->data = "{\\rtf1\\ansi Esito nella norma\\par}";
    if (rpt::ReportObject* rich = r.FindObject("RtfNota")) rich->data = "{\\rtf1\\ansi Gengive sane\\par}";
    // The letterhead supplies "Via Roma 1" and the "P.IVA" line that the invoice case looks for.
    if (rpt::ReportObject* rich = r.FindObject("RtfIntestazione"))
      rich->data = "{\\rtf1\\ansi Studio Bianchi\\par Via Roma 1\\par P.IVA 12345678903\\par}";
    // A fatal check, since there would be no pages to export; the message names the template and
    // the report's own error.
    ASSERT_TRUE(r.PrepareReport()) << c.file << ": " << r.ErrorText().toStdString();
    const QString pdf = tmp.file(QString("stock%1.pdf").arg(seen++));
    ASSERT_TRUE(r.ExportPdf(pdf)) << c.file;
    const QString text = pdfText(pdf);
    // Not fatal, so one run lists every missing text along with what was actually printed.
    for (const QString& t : c.texts) EXPECT_TRUE(text.contains(t)) << c.file << ": " << t.toStdString() << "\n" << text.toStdString();
  }
  // every file of the folder is covered
  int files = 0;
  // Counts only .fr3 files lying directly in a group folder, one level below the report folder. A
  // template added there without an entry in the list makes this count one higher than seen, and
  // the test fails.
  for (const QString& group : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    files += QDir(folder + "/" + group).entryList({"*.fr3"}).size();
  EXPECT_EQ(files, seen);
}
