// The pathology table: structure and data documents in the settings row, the
// standard structure, lookups, the unique code, the exchange files and the
// treatment filter.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Folders.h"
#include "MemDataSet.h"
#include "Patologie.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

// The settings row's columns as IMP_MODULE has them.
struct Fixture {
  // The two datasets are declared before p, so they are destroyed after it; p is given their
  // addresses.
  ds::MemDataSet settingsRow, table;
  std::unique_ptr<TPatologie> p;
  QTemporaryDir dir;
  Fixture() {
    settingsRow.addField("ID", ds::FieldType::Integer);
    settingsRow.addField("PROGRESSIVO", ds::FieldType::Integer);
    settingsRow.addField("TIPO1", ds::FieldType::String, 30);
    settingsRow.addField("TIPO2", ds::FieldType::String, 30);
    settingsRow.addField("STRUCT_1", ds::FieldType::Blob);
    settingsRow.addField("STRUCT_2", ds::FieldType::Blob);
    settings::setProgramFolder(dir.path());  // no "Patologie.xml" unless a test writes one
    reopen();
  }
  // The program folder is global to the process, so it is cleared before the temporary directory
  // goes away and the next test starts.
  ~Fixture() { settings::setProgramFolder(QString()); }
  // The old object is dropped before the new one is built, because both work on the same two
  // datasets. A plain assignment would build the new one while the old one was still alive.
  // settingsRow is kept, so a second call reads back what the first object stored.
  void reopen() {
    p.reset();
    p = std::make_unique<TPatologie>(&settingsRow, nullptr, &table);
    p->LeggiImpostazioniPatologie();
  }
  // Posts one row through the table itself, so the table's own checks apply and a code already
  // present makes this throw. C5 stays unset when no treatment codes are given.
  void add(const QString& code, const QString& name, bool filtra = false, const QString& sigle = {}) {
    table.append();
    table.fieldByName("C0").setAsString(code);
    table.fieldByName("C1").setAsString(name);
    table.fieldByName("C4").setAsBoolean(filtra);
    if (!sigle.isEmpty()) table.fieldByName("C5").setAsString(sigle);
    table.post();
  }
  // Walks the table in its current order, so the expected lists check sorting as well as content.
  // The cursor ends past the last row; call Trova before reading fields of a given row.
  QStringList codes() {
    QStringList out;
    for (table.first(); !table.eof(); table.next()) out << table.field(0).asString();
    return out;
  }
  // Opening for writing truncates, so one name can be reused for several contents. The QFile
  // destructor closes and flushes the file before the caller gets the path.
  QString file(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
  }
  QByteArray read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
};

}  // namespace

TEST(lmchart_Patologie, StandardStructureLookupsAndStoredData) {
  Fixture f;
  // The fixture adds no row to settingsRow, so the values read here were written when the table
  // was first opened.
  EXPECT_EQ(f.settingsRow.fieldByName("TIPO1").asString(), "PatologieImp");
  EXPECT_EQ(f.settingsRow.fieldByName("ID").asInteger(), 21);
  // LKC2 is not one of the stored columns: it shows the text that belongs to the code in C2.
  // VisibleColumns puts it where C2 would stand and leaves the bare code out.
  EXPECT_EQ(f.table.fieldNames(), QStringList({"C0", "C1", "C2", "C3", "C4", "C5", "LKC2"}));
  EXPECT_EQ(f.table.fieldByName("C1").displayLabel(), "Nome");
  EXPECT_EQ(f.p->VisibleColumns(), QStringList({"C0", "C1", "LKC2", "C3", "C4", "C5"}));
  ASSERT_NE(f.p->CodeTable("C2"), nullptr);
  EXPECT_EQ(f.p->CodeTable("C2")->recordCount(), 5);

  // PUL is added before CAR on purpose, so the order seen after reopening proves a sort and not
  // just the order of entry.
  f.add("PUL", "Pulpite", true, "DEV*, IMP1");
  f.table.append();
  f.table.fieldByName("C0").setAsString("CAR");
  f.table.fieldByName("C2").setAsString("2");
  f.table.post();
  // C2 holds only the code "2"; the text comes from the code table of C2.
  EXPECT_EQ(f.table.fieldByName("LKC2").asString(), "ossee");
  EXPECT_THROW(f.add("CAR", "Carie doppia"), ds::Error);  // the code is unique
  // Drops whatever the refused add left pending, so that SalvaDati stores just the two good rows.
  f.table.cancel();
  f.p->SalvaDati();
  EXPECT_FALSE(f.p->DataChanged());
  // LKC2 can be worked out again from C2, so it is kept out of the stored data.
  EXPECT_FALSE(f.p->Dati().contains("LKC2"));

  f.reopen();
  EXPECT_EQ(f.codes(), QStringList({"CAR", "PUL"}));  // ordered by code
  ASSERT_TRUE(f.p->Trova("PUL"));
  EXPECT_EQ(f.table.fieldByName("C5").asString(), "DEV*, IMP1");
  EXPECT_TRUE(f.table.fieldByName("C4").asBoolean());

  // A stored structure that does not parse gives the standard one back; the data stay.
  f.p->SetStruttura("<Patologie><Struttura>");
  f.reopen();
  // The comparison is with the whole standard text, so the broken structure must have been
  // replaced and not just ignored.
  EXPECT_EQ(f.p->Struttura(), TPatologie::StandardStructure());
  EXPECT_EQ(f.codes(), QStringList({"CAR", "PUL"}));
}

TEST(lmchart_Patologie, StructureEditorAddsAFieldAndRecoversFromAFaultyOne) {
  Fixture f;
  f.add("PUL", "Pulpite");
  QByteArray extended = TPatologie::StandardStructure();
  // The new fields go in just before the closing tag, after C5. C6 has a label and a size; C7 is
  // marked as hidden, so it must be missing from the visible columns.
  extended.replace("</Campi>", "<C6 Label=\"Gravità\" Tipo=\"String\" Size=\"12\"/><C7 Tipo=\"String\" Visible=\"0\"/></Campi>");
  // The second argument is the backup to fall back on, here none. An empty result means the
  // structure was accepted; otherwise it is the message for the user.
  EXPECT_EQ(f.p->SalvaStruttura(extended, {}), "");
  EXPECT_TRUE(f.table.findField("C6"));
  EXPECT_EQ(f.table.fieldByName("C6").size(), 12);
  EXPECT_FALSE(f.p->VisibleColumns().contains("C7"));
  EXPECT_EQ(f.codes(), QStringList{"PUL"});  // rows keep their data

  // Faulty text: the backup comes back, or without one the standard structure.
  EXPECT_EQ(f.p->SalvaStruttura("<Patologie><Struttura><Campi/></Struttura></Patologie>", extended),
            QString::fromUtf8(" Si è verificato un errore, viene tentato il ripstino di una struttura di backup"));
  // The refused text was well-formed XML but had no fields, so parsing alone is not enough to be
  // accepted.
  EXPECT_EQ(f.p->Struttura(), extended);
  EXPECT_EQ(f.p->SalvaStruttura("not xml", {}),
            QString::fromUtf8(" Si è verificato un errore, viene riepistinata la struttura iniziale"));
  EXPECT_EQ(f.p->Struttura(), TPatologie::StandardStructure());
  // The row outlives both fallbacks, also the last one, which takes the added fields away again.
  EXPECT_EQ(f.codes(), QStringList{"PUL"});
}

TEST(lmchart_Patologie, ExchangeOperations) {
  Fixture f;
  f.add("CAR", "Carie");
  f.add("PUL", "Pulpite");
  // Stored now, so that Dati() holds both rows when the failing imports below are compared against
  // it.
  f.p->SalvaDati();

  // Selected rows, or the current one when none is selected.
  const QString sel = f.dir.filePath("sel.xml");
  ASSERT_TRUE(f.p->Trova("PUL"));
  // The selection list is empty, so the row that Trova made current is the one exported. The file
  // is used again below as an import with a single row.
  EXPECT_EQ(f.p->EsportaSelezione(sel, {}), "");
  EXPECT_TRUE(f.read(sel).contains("PUL"));
  EXPECT_FALSE(f.read(sel).contains("CAR"));

  // Written while the table holds CAR and PUL; importing it at the end must bring back exactly
  // these two.
  const QString all = f.dir.filePath("all.xml");
  EXPECT_EQ(f.p->EsportaDatieStruttura(all), "");
  const QString onlyData = f.dir.filePath("dati.xml");
  EXPECT_EQ(f.p->EsportaDatiSuFile(onlyData), "");
  EXPECT_EQ(f.p->EsportaStruttura(f.dir.filePath("struttura.xml")), "");

  struct Case {
    const char* what;
    // The import operations share one signature, a path in and an error text out, so a member
    // pointer lets one loop run them.
    QString (TPatologie::*op)(const QString&);
    QByteArray file;
    QString error;
  } cases[] = {
      {"data without PatologieDati", &TPatologie::ImportaDatiDaFile, "<Patologie/>", "File Xml Errato"},
      {"merge without PatologieDati", &TPatologie::ImpAggiungiDatiDaFile, "<Altro/>", "File Xml Errato"},
      {"structure of another root", &TPatologie::ImportaStruttura, "<Altro><Struttura/></Altro>", "File Xml Errato"},
      {"structure and data without Struttura", &TPatologie::ImportaDatieStruttura,
       "<Patologie><PatologieDati/></Patologie>", "il file non contiene la struttura xml"},
      {"not xml", &TPatologie::ImportaDatiDaFile, "{", "File Xml Errato"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Data and structure are joined into one value, so a change to either of them shows in a
    // single comparison.
    const QByteArray before = f.p->Dati() + f.p->Struttura();
    EXPECT_EQ((f.p.get()->*k.op)(f.file("bad.xml", k.file)), k.error);
    EXPECT_EQ(f.p->Dati() + f.p->Struttura(), before);  // nothing stored
  }

  // Merging updates by code and appends; replacing takes the file as it is.
  const QString merge = f.file("merge.xml",
                               "<Patologie><PatologieDati><Record><C0>PUL</C0><C1>Pulpite acuta</C1></Record>"
                               "<Record><C0>GEN</C0><C1>Gengivite</C1></Record></PatologieDati></Patologie>");
  // PUL exists, so its name is replaced; GEN is new and is appended; CAR is not in the file and
  // stays. That gives three rows, again in code order.
  EXPECT_EQ(f.p->ImpAggiungiDatiDaFile(merge), "");
  EXPECT_EQ(f.codes(), QStringList({"CAR", "GEN", "PUL"}));
  ASSERT_TRUE(f.p->Trova("PUL"));
  EXPECT_EQ(f.table.fieldByName("C1").asString(), "Pulpite acuta");
  EXPECT_TRUE(f.p->Dati().contains("Gengivite"));  // saved
  // This file holds PUL alone, so CAR and GEN disappear: replacing does not keep rows that the
  // file lacks.
  EXPECT_EQ(f.p->ImportaDatiDaFile(sel), "");
  EXPECT_EQ(f.codes(), QStringList{"PUL"});
  EXPECT_EQ(f.p->ImportaDatieStruttura(all), "");
  EXPECT_EQ(f.codes(), QStringList({"CAR", "PUL"}));
  // The combined file is taken apart on import: each stored document keeps its own section and
  // nothing of the other.
  EXPECT_FALSE(f.p->Struttura().contains("PatologieDati"));
  EXPECT_FALSE(f.p->Dati().contains("Struttura"));
}

TEST(lmchart_Patologie, FirstUseLoadsPatologieXmlBesideTheProgram) {
  QTemporaryDir program;
  QFile xml(QDir(program.path()).filePath("Patologie.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  xml.write("<Patologie><PatologieDati><Record><C0>ASC</C0><C1>Ascesso</C1></Record></PatologieDati></Patologie>");
  xml.close();
  // The fixture is not used here, because it opens the table at once with a program folder that
  // has no such file. An empty settings row is what makes this a first use.
  ds::MemDataSet row, table;
  for (const char* n : {"ID", "PROGRESSIVO"}) row.addField(n, ds::FieldType::Integer);
  for (const char* n : {"TIPO1", "TIPO2"}) row.addField(n, ds::FieldType::String, 30);
  for (const char* n : {"STRUCT_1", "STRUCT_2"}) row.addField(n, ds::FieldType::Blob);
  settings::setProgramFolder(program.path());
  TPatologie p(&row, nullptr, &table);
  p.LeggiImpostazioniPatologie();
  // Reset before the assertions: a failing ASSERT leaves the function at once and would keep the
  // global folder set for later tests.
  settings::setProgramFolder(QString());
  ASSERT_TRUE(p.Trova("ASC"));
  EXPECT_EQ(table.fieldByName("C1").asString(), "Ascesso");
}

TEST(lmchart_Patologie, TreatmentFilter) {
  Fixture f;
  f.add("PUL", "Pulpite", true, "DEV*, IMP1");
  // CAR has a pattern but its flag is off, which the last check of this test relies on.
  f.add("CAR", "Carie", false, "DEV*");
  const struct {
    const char* pattern;
    const char* code;
    bool accepted;
  } cases[] = {
      {"DEV*,IMP1", "DEV", true},     {"DEV*,IMP1", "DEV2", true},   {"DEV*,IMP1", "dev3", true},
      {"DEV*,IMP1", "imp1", true},    {"DEV*,IMP1", "IMP10", false}, {"DEV*,IMP1", "DE", false},
      {" dev* , Imp1 ,", "DEVX", true}, {" dev* , Imp1 ,", "IMP1", true}, {"*", "ANY", true},
  };
  for (const auto& k : cases) {
    // A trailing star accepts the codes that begin with the pattern, the bare "DEV" included;
    // without it the whole code must match, so "IMP10" is refused. Case and surrounding blanks are
    // ignored.
    f.p->CreaFiltro(k.pattern);
    EXPECT_TRUE(f.p->IsFiltroAttivo());
    EXPECT_EQ(f.p->AcceptPrestazione(k.code), k.accepted) << k.pattern << " / " << k.code;
  }
  // Only separators and blanks leave no pattern at all, and that means no filter rather than one
  // that refuses everything.
  f.p->CreaFiltro(" , ");
  EXPECT_FALSE(f.p->IsFiltroAttivo());

  // Choosing a pathology: its codes filter only when "Filtra Prestazioni" is ticked.
  QString chosen;
  // Stands in for the dialog: it moves the table to the chosen row and reports success. chosen is
  // captured by reference, so each Seleziona call below picks what was set just before it.
  f.p->hooks.EditDlg = [&](TPatologie& p, QWidget*, TPatologie::DlgMode mode) {
    EXPECT_EQ(mode, TPatologie::DlgMode::Pick);
    return p.Trova(chosen);
  };
  QString code;
  chosen = "PUL";
  ASSERT_TRUE(f.p->Seleziona(nullptr, code));
  EXPECT_EQ(code, "PUL");
  EXPECT_EQ(f.p->Filtro(), QStringList({"DEV*", "IMP1"}));
  chosen = "CAR";
  ASSERT_TRUE(f.p->Seleziona(nullptr, code));
  // Choosing CAR also removes the filter left by PUL, although CAR has "DEV*" in C5.
  EXPECT_FALSE(f.p->IsFiltroAttivo());
}
