// The fuzz targets start from small valid documents (fuzz/seeds/<target>/), so
// that a short run gets past the XML check into the readers. The documents are
// what the writers write (LM_FUZZ_SEEDS_WRITE=1 writes them again); every run
// reads them back, so documents an earlier version wrote keep reading.
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QXmlStreamWriter>
#include <functional>
#include <gtest/gtest.h>

#include "BuildTree.h"
#include "FuzzSeeds.h"

#include "EsteticaAlimenti.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaEtichette.h"
#include "EsteticaFarmaci.h"
#include "EsteticaImporta.h"
#include "EsteticaMacchinari.h"
#include "EsteticaPliche.h"
#include "EsteticaProtocolli.h"
#include "EsteticaRecord.h"
#include "LmError.h"
#include "MemDataSet.h"

using namespace estetica;

namespace {

// Makes small documents for the fuzz targets and checks that the readers still take them. The
// table in seeds() pairs a target and a file name with a function that produces the bytes and a
// second one that reads bytes back and tells whether the expected content arrived. Some documents
// come from the program's own writers, the drug and protocol ones are spelled out with an XML
// writer. The checks look at a few facts, such as a record count, and do not compare bytes, so a
// stored document may differ in layout from a new one and still pass.
const QString kSeeds = lmtest::builtPath(LM_FUZZ_SEEDS);

// A fresh catalogue for one call, so that what one function reads cannot reach the next. The
// columns must be defined before the table opens; categorie starts from the predefined ones and
// liste starts empty.
struct Catalogo {
  ds::MemDataSet t;
  QList<TVoceLista> categorie = CategorieAlimentiPredefinite(), liste;
  Catalogo() {
    DefinisciTabellaAlimenti(t);
    t.open();
  }
};

// One full food with a note and one with few attributes and no note, so both shapes of record go
// through the reader.
const char* const kAlimenti =
    "<Alimenti><Lista>"
    "<Rec ID=\"1\" Q=\"150\" U=\"gr\" CT=\"6\" P=\"12.5\" L=\"1.5\" G=\"3\" C=\"52\" QR=\"100\" Pr=\"1\" IL=\"0\">Mela"
    "<note>cruda</note></Rec><Rec ID=\"2\" Q=\"0\" CT=\"0\" IL=\"1\">Acqua</Rec></Lista>"
    "<Categorie><Rec CT=\"1\">Frutta</Rec><Rec CT=\"4\">Pesce</Rec></Categorie>"
    "<Liste><Rec CT=\"0\">Lista</Rec><Rec CT=\"1\">Estate</Rec></Liste></Alimenti>";

// The first two groups have five columns and the third has three. The check below expects two
// records in its first table, as fieldM has here.
const QByteArray kDurnin =
    "<Durnin><fieldM><Record C1=\"30\" C2=\"12\" C3=\"20\" C4=\"22\" C5=\"25\"/>"
    "<Record C1=\"35\" C2=\"14\" C3=\"21\" C4=\"23\" C5=\"26\"/></fieldM>"
    "<fieldF><Record C1=\"30\" C2=\"18.5\" C3=\"24\" C4=\"27\" C5=\"30\"/></fieldF>"
    "<fieldN><Record C1=\"29\" C2=\"20\" C3=\"12\"/><Record C1=\"99\" C2=\"30\" C3=\"18.5\"/></fieldN></Durnin>";

// A catalogue row as the exchange writes it: one element per column.
void record(QXmlStreamWriter& w, const QList<QPair<const char*, const char*>>& columns) {
  w.writeStartElement(QStringLiteral("Record"));
  // Column names are plain ASCII; the values go through UTF-8, so accented text would survive.
  for (const auto& [name, value] : columns) w.writeTextElement(QLatin1String(name), QString::fromUtf8(value));
  w.writeEndElement();
}

// Shared by the drug and protocol documents. ID_RICETTA_PREF is 3 here and in kRicetta: keep the
// two equal, or the drug no longer refers to the recipe written beside it.
const QList<QPair<const char*, const char*>> kFarmaco = {
    {"ID_FARM_PREF", "7"},       {"ID_RICETTA_PREF", "3"}, {"SNOMECOMM", "Crema idratante"}, {"SCODMINSAN", "012345"},
    {"STIPO", "1"},              {"UTILIZZATO", "0"},      {"SPOSOLOGIA", "due volte al giorno"},
    {"DESCRIZIONE", "viso"},     {"SCODFORMAF", "CR"},     {"LISTAFARM", "Cosmetici"},
    {"STATO", "1"},              {"ID_AZIENDA", "2"},      {"ID_BIOTIPO", "4"}, {"ID_PATOLOGIA", "0"}, {"GUID", "11"}};
const QList<QPair<const char*, const char*>> kRicetta = {
    {"ID_RICETTA_PREF", "3"}, {"DESCRIZIONE", "Peeling"}, {"VIEWID", "1"}, {"LISTAFARM", "Cosmetici"}, {"TIPO", "0"}, {"GUID", "5"}};

// The writer works directly on the byte array, which makes the output UTF-8. Elements the body
// leaves open are closed by writeEndDocument, so the bytes are complete only after that call.
QByteArray xmlDocument(const std::function<void(QXmlStreamWriter&)>& body) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  body(w);
  w.writeEndDocument();
  return out;
}

// One root with three sections. FARM_PREF holds a single record, which is the one drug the check
// counts.
QByteArray esportazioneTotale() {
  return xmlDocument([](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("EsportazioneTotFarmaci"));
    w.writeStartElement(QStringLiteral("POSOLOGIE"));
    record(w, {{"ID_POSOLOGIE", "1"}, {"DESCRIZIONE", "la sera"}, {"TIPO", "1"}, {"ID", "1"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("FARM_PREF"));
    record(w, kFarmaco);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("RICETTA_PREF"));
    record(w, kRicetta);
    w.writeEndElement();
    w.writeEndElement();
  });
}

// Writes the two sections without an element around them, so the caller decides what encloses a
// protocol: the root of a single export, or one Record per protocol in a list.
void protocollo(QXmlStreamWriter& w) {
  w.writeStartElement(QStringLiteral("RICETTA_PREF"));
  record(w, kRicetta);
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("FARM_PREF"));
  record(w, kFarmaco);
  w.writeEndElement();
}

// An lm::Error counts as a document the reader refused; another kind of exception passes through
// to the caller. The function handed in returns nothing, so callers keep the result in a captured
// variable.
bool throwsNothing(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const lm::Error&) {
    return false;
  }
}

// Loads the text into a new grid and saves it again. Searching the saved text proves that the
// content went through the grid, which searching the input would not.
QString dietaCaricata(const QString& testo) {
  QTableWidget g;
  InizializzaGrigliaDieta(&g);
  TAsgLoader l;
  l.asg = &g;
  l.CaricaDieta(testo);
  return l.SalvaDieta();
}

const std::vector<lmtest::FuzzSeed>& seeds() {
  static const std::vector<lmtest::FuzzSeed> all = {
      {"alimenti_fuzz", "catalogo.xml",
       [] {
         Catalogo c;
         // A failed read is reported as a test failure here, but the function still goes on and
         // returns what the writer makes.
         EXPECT_TRUE(LeggiAlimenti(QString::fromUtf8(kAlimenti), c.t, c.categorie, c.liste));
         return ScriviAlimenti(c.t, c.categorie, c.liste).toUtf8();
       },
       [](const QByteArray& b) {
         Catalogo c;
         // The record count catches a reader that reports success on a document from which it took
         // nothing.
         return LeggiAlimenti(QString::fromUtf8(b), c.t, c.categorie, c.liste) && c.t.recordCount() > 0;
       }},
      {"alimenti_fuzz", "lista.xml",
       [] {
         Catalogo c;
         EXPECT_TRUE(LeggiAlimenti(QString::fromUtf8(kAlimenti), c.t, c.categorie, c.liste));
         return ScriviListaAlimenti(c.t).toUtf8();
       },
       [](const QByteArray& b) {
         Catalogo c;
         bool some = false;
         // The call stands left of &&, so the flag is read after the reader has set it; the checks
         // below rely on the same order.
         return throwsNothing([&] { some = !LeggiListaAlimenti(QString::fromUtf8(b), c.t).isEmpty(); }) && some;
       }},
      {"dieta_fuzz", "settimana.xml",
       [] {
         QTableWidget g;
         InizializzaGrigliaDieta(&g);
         TAsgLoader l;
         l.asg = &g;
         l.AddAlimento(1, 1, "200", 4, "Latte");
         // Pasta and Pollo share their first two arguments, so the document also covers two foods
         // in one place.
         l.AddAlimento(1, 3, "80", 11, "Pasta");
         l.AddAlimento(1, 3, "120", 12, "Pollo");
         l.AddAlimento(3, 5, "", 5, "Acqua");
         return l.SalvaDieta().toUtf8();
       },
       [](const QByteArray& b) {
         QString scritto;
         return throwsNothing([&] { scritto = dietaCaricata(QString::fromUtf8(b)); }) && scritto.contains("Pollo");
       }},
      {"durnin_fuzz", "tabelle.xml",
       [] {
         ds::MemDataSet m, f, n;
         DefinisciTabellaDurnin(m, false);
         DefinisciTabellaDurnin(f, false);
         DefinisciTabellaDurnin(n, true);
         // The tables go in the same order to the reader, to the writer and to the check. The
         // first two have the same definition, so swapping them would not show as a wrong
         // structure.
         EXPECT_TRUE(LeggiTabelleDurnin(kDurnin, {&m, &f, &n}));
         return ScriviTabelleDurnin({&m, &f, &n});
       },
       [](const QByteArray& b) {
         ds::MemDataSet m, f, n;
         DefinisciTabellaDurnin(m, false);
         DefinisciTabellaDurnin(f, false);
         DefinisciTabellaDurnin(n, true);
         return LeggiTabelleDurnin(b, {&m, &f, &n}) && m.recordCount() == 2;
       }},
      {"farmaci_fuzz", "esportazione.xml", esportazioneTotale,
       [](const QByteArray& b) {
         bool righe = false;
         return throwsNothing([&] { righe = LeggiEsportazioneTotale(b, ColonneStandard()).farmaci.size() == 1; }) && righe;
       }},
      {"protocolli_fuzz", "protocollo.xml",
       [] {
         return xmlDocument([](QXmlStreamWriter& w) {
           w.writeStartElement(QStringLiteral("EsportazioneProtocollo"));
           protocollo(w);
           w.writeEndElement();
         });
       },
       [](const QByteArray& b) {
         bool uno = false;
         return throwsNothing([&] { uno = LeggiProtocolli(b, false, ColonneStandard()).protocolli.size() == 1; }) && uno;
       }},
      {"protocolli_fuzz", "lista_protocolli.xml",
       [] {
         return xmlDocument([](QXmlStreamWriter& w) {
           w.writeStartElement(QStringLiteral("EsportazioneProtocolliLista"));
           // The two protocols are identical, ids included, and the check expects two: the reader
           // must not merge them.
           for (int i = 0; i < 2; ++i) {
             w.writeStartElement(QStringLiteral("Record"));
             protocollo(w);
             w.writeEndElement();
           }
           w.writeEndElement();
         });
       },
       [](const QByteArray& b) {
         bool due = false;
         // The second argument is true for the list form and false for the single protocol above.
         return throwsNothing([&] { due = LeggiProtocolli(b, true, ColonneStandard()).protocolli.size() == 2; }) && due;
       }},
      {"protocolli_fuzz", "lista_farmaci.xml",
       [] {
         return xmlDocument([](QXmlStreamWriter& w) {
           w.writeStartElement(QStringLiteral("ListaFarmaci"));
           record(w, kFarmaco);
           w.writeEndElement();
         });
       },
       [](const QByteArray& b) {
         bool uno = false;
         return throwsNothing([&] { uno = LeggiListaFarmaci(b, ColonneStandard().farmaci).size() == 1; }) && uno;
       }},
      {"cartella_fuzz", "record.xml",
       [] {
         TEsteticaRecord r;
         r.op = {{"01/03/2026 10:00", "AA"}, {"02/03/2026 11:30", "BB"}};
         r.pesi = {{"01/03/2026", "72,5"}};
         QList<TextPair> plica;
         // Takes the columns from PlicaColumns, so the document follows that list when it changes.
         for (const QString& c : PlicaColumns()) plica << TextPair{c, "12"};
         r.pliche = {plica};
         r.campi = {{"EditAltezza", "172"}, {"MemoNote", "pelle secca"}};
         r.hasRecordClinico = true;
         r.documenti = {{"MemoNote", 9}};
         return WriteEsteticaRecord(r).toUtf8();
       },
       [](const QByteArray& b) {
         const TEsteticaRecord r = ParseEsteticaRecord(QString::fromUtf8(b));
         return r.complete() && r.op.size() == 2 && r.pliche.size() == 1 && r.documenti.value("MemoNote") == 9;
       }},
      {"cartella_fuzz", "etichette.xml",
       [] { return ScriviEtichette({{"EditAltezza", "Statura"}, {"MemoNote", "Annotazioni"}}).toUtf8(); },
       [](const QByteArray& b) {
         bool ok = false;
         return LeggiEtichette(QString::fromUtf8(b), &ok).size() == 2 && ok;
       }},
      {"macchinari_fuzz", "macchine.xml",
       [] {
         QDomDocument doc = DocumentoMacchinariPredefinito(400, {{1, "Radiofrequenza", 0, ""}, {2, "Laser", 30, ""}});
         return TestoMacchinari(doc).toUtf8();
       },
       [](const QByteArray& b) {
         QDomDocument doc;
         // The document holds machines 1 and 2, so the next tag must be above 2.
         return doc.setContent(b) && ProssimoTagMacchina(doc, 0) > 2;
       }},
      {"macchinari_fuzz", "registro.xml",
       [] {
         TRegistroMacchine r = LeggiRegistroMacchine(QString());
         (void)ScriviVociMacchina(r, 1, {{1, "01/03/2026", {"viso", "20", "", "note"}}});
         // Returns the text after the second machine is added. The text of the first call is
         // dropped because r carries its entries on, and the check wants both machines, 1 and 2.
         return ScriviVociMacchina(r, 2, {{2, "02/03/2026", {"gambe", "35"}}, {3, "09/03/2026", {"gambe", "40"}}}).toUtf8();
       },
       [](const QByteArray& b) {
         const TRegistroMacchine r = LeggiRegistroMacchine(QString::fromUtf8(b));
         return r.leggibile && MacchineRegistrate(QString::fromUtf8(b)) == QList<int>({1, 2}) &&
                VociMacchina(r, 2, 2).size() == 2;
       }},
  };
  return all;
}

}  // namespace

TEST(FuzzSeeds, EveryTargetStartsFromDocumentsItsReaderTakes) { lmtest::CheckFuzzSeeds(kSeeds, seeds()); }
