// The reference-table exchange on real configuration databases: every section
// written and read back, the merge rules of the update (locate by one and two
// fields, keys with and without "Sostituisci contenuto", generators, notes),
// and what a hostile or faulty file may not do.
#include <QDir>
#include <QDomDocument>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "Cp1252.h"
#include "RefTableUpdate.h"
#include "RefTableXml.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

// A configuration database at the current version with helpers for the exchange.
struct Conn : cfgtest::Conn {
  // Each Conn starts from its own call to newDatabase, so rows filled in one do not show up in
  // another. The round trip relies on this for its source and its targets.
  Conn() : cfgtest::Conn(cfgtest::newDatabase()) {}
  using cfgtest::Conn::exec;
  // Binds every map entry by its parameter name, so the keys must match the names after the colons
  // in the SQL. The using line above keeps the one-argument exec of the base visible, which this
  // overload would otherwise hide. The commit matters because the update is handed db and not tr;
  // commitRetaining leaves tr usable for the next statement.
  void exec(const QString& sql, const QVariantMap& p) {
    db::Query q(&db, &tr);
    q.setSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    tr.commitRetaining();
  }
  // The tests compare the result with the last key handed out, for example 4 after the report
  // Preventivo has received ID 4.
  qint64 gen(const QString& g) { return db::generatorValue(&db, &tr, g, 0); }
  // Runs one update and returns the lines it logs, in the order they came. The result of
  // FindRefSection is dereferenced unchecked, so section must be a known name. With replace left
  // at false the file is merged into the rows already there.
  QStringList update(const QString& section, const QDomDocument& doc, bool replace = false) {
    QStringList notes;
    TRefTableUpdate u(db, *FindRefSection(section), replace, [&](const QString& l) { notes << l; });
    u.ImportaAggiornamento(doc.documentElement());
    return notes;
  }
};

// A file written by hand: tables of (attributes, records of (field, value)).
struct FileTable {
  // locate may name several fields joined by ';', as in "TERAPIA;PROGRESSIVO". gen is empty for
  // tables whose keys come from no generator, such as IMP_MODULE.
  QString name, locate, key, gen;
  // Lists of pairs rather than maps keep the fields in the order written, and a record may leave
  // out any field, even the locate field, which one of the faulty cases needs.
  QList<QList<QPair<QString, QString>>> records;
};
// Builds the document in memory without the exporter, so a test can put in it names, attributes
// and values that the exporter would not choose.
QDomDocument file(const QString& section, const QList<FileTable>& tables) {
  QDomDocument doc = NewExchangeDocument(section, {});
  QDomElement root = doc.documentElement();
  for (const FileTable& t : tables) {
    // The three attributes are written even when empty, so the case without a locate field has the
    // attribute present with no text.
    QDomElement te = doc.createElement("TableName");
    te.setAttribute("LocateField", t.locate);
    te.setAttribute("KeyField", t.key);
    te.setAttribute("GeneratorName", t.gen);
    // The table's name is a bare text node in front of the Record elements. QDomElement::text()
    // would join it with the text of all records, hence TableNameText in the tests.
    te.appendChild(doc.createTextNode(t.name));
    for (const auto& r : t.records) {
      QDomElement re = doc.createElement("Record");
      for (const auto& [f, v] : r) {
        QDomElement e = doc.createElement(f);
        // Values go in as plain text, so "130,5", "8.5" and "nove" reach the update exactly as
        // typed and it has to convert or reject them.
        e.appendChild(doc.createTextNode(v));
        re.appendChild(e);
      }
      te.appendChild(re);
    }
    root.appendChild(te);
  }
  return doc;
}

// Puts at least one row behind each section that dump() can read. The keys are fixed numbers, and
// the expected results further down are worked out from them.
void fillEverySection(Conn& c) {
  c.exec("insert into DOCUMENTI (ID, DESCRIZIONE, TESTO, TIPO, GUID) values (4, 'Consenso', :T, 'Lettere', 77)",
         {{"T", QString::fromUtf8("Caffè € «citazione»")}});
  // The length 10 is needed: the data begins with a zero byte, and without a length QByteArray
  // would stop there and store nothing.
  c.exec("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT) values (3, 'Fatture', 'Fattura A4', :R)",
         {{"R", QByteArray("\x00\x01\xff report", 10)}});
  c.exec("insert into SIMBOLI (SIMB_ID, NOME, OPACITY, VIEW_ORDER) values (9, 'Ponte', 0.25, 2)");
  // The two DEV rows form a main code and its attachment: the main one has PROGRESSIVO 0 and
  // ID_COD 10, and the attachment carries that 10 as its own PROGRESSIVO.
  c.exec("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('DEV', 0, 10, 'Devitalizzazione', 120.5)");
  c.exec("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('DEV', 10, 11, 'Radiografia', 12.34)");
  // A second price list, created only here. A Conn that has not been filled lacks it, which
  // matters in the round trip.
  c.exec("create table COD_B (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, "
         "ID_COD INTEGER NOT NULL, DESCRIZIONE VARCHAR(60), PREZZO NUMERIC(15,4), PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD))");
  c.exec("insert into COD_B (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE) values ('IMP', 0, 1, 'Impianto')");
  c.exec("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, GUID) values (5, 0, 'Amoxicillina', 501)");
  c.exec("insert into RICETTA_PREF (ID_RICETTA_PREF, DESCRIZIONE, GUID) values (6, 'Post estrazione', 601)");
  // One row serves two sections: Alimenti reads STRUCT_1 and BottoniDiarioClinico reads STRUCT_2.
  // The matching clause makes this work whether or not row 12 exists already.
  c.exec("update or insert into IMP_MODULE (ID, PROGRESSIVO, STRUCT_1, STRUCT_2) values (12, 0, :A, :B) matching (ID, PROGRESSIVO)",
         {{"A", QByteArray("<Alimenti/>")}, {"B", QByteArray("<Bottoni/>")}});
}

// Returns a section's rows as text, one per line in a fixed order, so that two databases can be
// compared with one string. The query for Prescrizioni has no join condition: one row in each
// table gives one line, and an empty table would give none. It leaves out the keys of both tables,
// while the other queries compare theirs.
QString dump(Conn& c, const QString& section) {
  static const QMap<QString, QString> sql = {
      {"Documenti", "select ID, DESCRIZIONE, TESTO, TIPO, GUID from DOCUMENTI order by GUID"},
      {"Prestazioni", "select TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO from CODICI order by ID_COD"},
      {"Simboli", "select SIMB_ID, NOME, OPACITY, VIEW_ORDER from SIMBOLI order by NOME"},
      {"Stampe", "select ID, NOME_REPORT, TIPO, REPORT from STAMPE order by NOME_REPORT"},
      {"BottoniDiarioClinico", "select ID, STRUCT_2 from IMP_MODULE where ID = 12"},
      {"Alimenti", "select ID, STRUCT_1 from IMP_MODULE where ID = 12"},
      {"Prescrizioni", "select f.SNOMECOMM, f.GUID, r.DESCRIZIONE, r.GUID from FARM_PREF f, RICETTA_PREF r order by 1"},
  };
  return c.rows(sql.value(section)).join('\n');
}

}  // namespace

TEST(lmchart_RefTableExchange, EverySectionRoundTrips) {
  Conn from;
  fillEverySection(from);
  // The source is filled once, but every section gets a fresh target, so a section cannot pass
  // thanks to rows brought by an earlier one.
  for (const TRefSection& s : RefSections()) {
    SCOPED_TRACE(s.name.toStdString());
    const QDomDocument doc = EsportaSezione(from.db, s, "Listino 2025\nnote è");
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), "TabellaLumetra");
    EXPECT_EQ(root.attribute("Sezione"), s.name);
    EXPECT_EQ(NoteAggText(root), QString::fromUtf8("Listino 2025\nnote è"));
    // Through text, as the file travels.
    const TExchangeFile f = ParseExchange(doc.toByteArray(), s.name);
    // ASSERT rather than EXPECT, because the update below would otherwise run on a document that
    // was not accepted.
    ASSERT_TRUE(f.ok()) << f.error.toStdString();

    Conn to;
    // Replacing is what makes the dumps comparable: the file's keys are kept, whereas a merge may
    // number new rows again.
    const QStringList notes = to.update(s.name, f.doc, true);
    // Only notes about rows or fields left out count as failures. The target has no COD_B, so
    // Prestazioni may well report a table that does not exist; that wording contains neither text,
    // and dump() reads CODICI alone.
    for (const QString& n : notes) EXPECT_FALSE(n.contains("non registrat") || n.contains("ignorat")) << n.toStdString();
    EXPECT_EQ(dump(to, s.name), dump(from, s.name));
  }
}

TEST(lmchart_RefTableExchange, WriterFormsOfValues) {
  Conn c;
  fillEverySection(c);
  const QDomDocument doc = EsportaSezione(c.db, *FindRefSection("Prestazioni"), {});
  const QDomNodeList tables = doc.documentElement().elementsByTagName("TableName");
  // An ASSERT, since the lines below go on to use the first element of the list.
  ASSERT_EQ(tables.size(), 2);  // CODICI and COD_B
  const QDomElement t = tables.at(0).toElement();
  EXPECT_EQ(TableNameText(t), "CODICI");
  EXPECT_EQ(t.attribute("LocateField"), "TERAPIA;PROGRESSIVO");
  EXPECT_EQ(t.attribute("GeneratorName"), "COD_ID_GEN");
  // The second record is the attachment DEV/10, the one priced 12.34.
  const QDomElement second = t.firstChildElement("Record").nextSiblingElement("Record");
  // The exporter writes a decimal comma. The update must accept both forms, as the merge test
  // sends "130,5" and "8.5".
  EXPECT_EQ(second.firstChildElement("PREZZO").text(), "12,34");
  EXPECT_TRUE(second.firstChildElement("NOTE").isNull());  // empty values have no element

  const QDomDocument docs = EsportaSezione(c.db, *FindRefSection("Documenti"), {});
  const QDomElement testo = docs.documentElement().firstChildElement("TableName").firstChildElement("Record").firstChildElement("TESTO");
  EXPECT_EQ(testo.attribute("type"), "blob");
  // The text travels as Windows-1252 bytes, not UTF-8: the euro sign, for instance, takes one byte
  // instead of three.
  EXPECT_EQ(BlobBytes(testo), settings::toWindows1252(QString::fromUtf8("Caffè € «citazione»")));
  // The file says "Documenti" where the SQL says DOCUMENTI, so the spelling in the file is part of
  // what is checked.
  EXPECT_EQ(TableNameText(docs.documentElement().firstChildElement("TableName")), "Documenti");
}

TEST(lmchart_RefTableExchange, UpdateMergesByLocateAndKeepsKeys) {
  Conn c;
  fillEverySection(c);
  c.exec("update STAMPE set ID = 3 where ID = 3");
  // The file below has no NOTE element, so this text shows whether an update leaves alone the
  // columns it was not given.
  c.exec("update CODICI set NOTE = 'mia nota' where ID_COD = 10");
  // Reports: an existing name keeps its ID; a new one takes the next STAMPE_ID_GEN.
  const auto stampe = file("Stampe", {{"STAMPE", "NOME_REPORT", "ID", "STAMPE_ID_GEN",
                                       {{{"ID", "900"}, {"NOME_REPORT", "Fattura A4"}, {"TIPO", "Nuovo"}},
                                        {{"ID", "901"}, {"NOME_REPORT", "Preventivo"}, {"TIPO", "Prev"}}}}});
  c.update("Stampe", stampe);
  // "Fattura A4" is found by name, so the file's 900 is dropped and ID 3 stays while TIPO changes.
  // "Preventivo" is new and gets 4 instead of 901.
  EXPECT_EQ(c.rows("select ID, NOME_REPORT, TIPO from STAMPE order by ID"),
            QStringList({"3|Fattura A4|Nuovo", "4|Preventivo|Prev"}));
  EXPECT_EQ(c.gen("STAMPE_ID_GEN"), 4);

  // Two locate fields; a main code new here takes the generator's number and
  // its attachment follows it (in the locate too); the note nobody sent stays.
  const auto codes = file("Prestazioni", {{"CODICI", "TERAPIA;PROGRESSIVO", "ID_COD", "COD_ID_GEN",
                                           {{{"TERAPIA", "DEV"}, {"PROGRESSIVO", "0"}, {"ID_COD", "500"}, {"PREZZO", "130,5"}},
                                            {{"TERAPIA", "EST"}, {"PROGRESSIVO", "0"}, {"ID_COD", "501"}, {"DESCRIZIONE", "Estrazione"}},
                                            {{"TERAPIA", "EST"}, {"PROGRESSIVO", "501"}, {"ID_COD", "502"}, {"PREZZO", "8.5"}}}}});
  c.update("Prestazioni", codes);
  // DEV/0 is found, so it keeps ID_COD 10 and its note, and takes the price 130.5. EST/0 arrives
  // as 501 and becomes 12. Its attachment arrives with PROGRESSIVO 501, which is translated to 12,
  // and gets 13 for itself. DEV/10 is not in the file and stays as it was.
  EXPECT_EQ(c.rows("select TERAPIA, PROGRESSIVO, ID_COD, PREZZO, NOTE from CODICI order by ID_COD"),
            QStringList({"DEV|0|10|130.5|mia nota", "DEV|10|11|12.34|<null>", "EST|0|12|<null>|<null>", "EST|12|13|8.5|<null>"}));
  EXPECT_EQ(c.gen("COD_ID_GEN"), 13);
  // The same file again finds every row: nothing is added.
  c.update("Prestazioni", codes);
  // The attachment still says 501 in the file, so it is found only if 501 is translated to 12
  // before the search. Searching for EST/501 would add a fifth row.
  EXPECT_EQ(c.rows("select count(*) from CODICI"), QStringList{"4"});

  // "Sostituisci contenuto": the file's keys, the generator at the largest.
  c.update("Stampe", stampe, true);
  EXPECT_EQ(c.rows("select ID, NOME_REPORT from STAMPE order by ID"), QStringList({"900|Fattura A4", "901|Preventivo"}));
  EXPECT_EQ(c.gen("STAMPE_ID_GEN"), 901);
}

TEST(lmchart_RefTableExchange, FaultyAndHostileFilesAreNotedAndSkipped) {
  Conn c;
  fillEverySection(c);
  // Both lists are taken before the first case and compared after the last, so a change made by
  // any case shows.
  const QStringList operators = c.rows("select * from OPERATORI");
  const QStringList modules = c.rows("select ID, PROGRESSIVO from IMP_MODULE order by ID, PROGRESSIVO");
  struct Case {
    const char* what;
    QString section;
    QList<FileTable> tables;
    bool replace;
    // Compared as prefixes: a note may go on with more detail, and further notes do not fail the
    // case.
    QStringList expectedNotes;  // each must appear
  };
  // The cases share one database and run in this order, and the checks after the loop look at
  // their combined result.
  const QList<Case> cases = {
      {"another table", "Documenti", {{"OPERATORI", "SIGLA", "SIGLA", "", {{{"SIGLA", "ZZ"}}}}}, true,
       {"la tabella OPERATORI non appartiene alla sezione Documenti: ignorata"}},
      {"an identifier in a generator", "Stampe",
       {{"STAMPE", "NOME_REPORT", "ID", "STAMPE_ID_GEN TO 0; delete from OPERATORI", {{{"NOME_REPORT", "x"}}}}}, true,
       {"la tabella STAMPE indica campi o generatore non previsti per la sezione Stampe: ignorata"}},
      {"a price list with a hostile name", "Prestazioni",
       {{"COD_X; delete from OPERATORI", "TERAPIA;PROGRESSIVO", "ID_COD", "COD_ID_GEN", {}}}, true,
       {"la tabella COD_X; delete from OPERATORI non appartiene alla sezione Prestazioni: ignorata"}},
      {"a missing price list, the other updated", "Prestazioni",
       {{"COD_NONE", "TERAPIA;PROGRESSIVO", "ID_COD", "COD_ID_GEN", {}},
        {"COD_B", "TERAPIA;PROGRESSIVO", "ID_COD", "COD_ID_GEN", {{{"TERAPIA", "IMP"}, {"PROGRESSIVO", "0"}, {"DESCRIZIONE", "Impianto 2"}}}}},
       false,
       {"la tabella COD_NONE non esiste. Crearla e ripetere l'operazione", "tabella COD_B: 1 righe aggiornate, 0 aggiunte"}},
      {"no locate field", "Simboli", {{"SIMBOLI", "", "SIMB_ID", "SIMB_ID_GEN", {}}}, false,
       {"la tabella SIMBOLI non ha il campo locate. tabella non aggiornabile"}},
      {"unknown elements and a row without locate", "Simboli",
       {{"SIMBOLI", "NOME", "SIMB_ID", "SIMB_ID_GEN",
         {{{"NOME", "Ponte"}, {"TotOrario", "3,5"}, {"VIEW_ORDER", "7"}},
          {{"VIEW_ORDER", "8"}},
          {{"NOME", "Corona"}, {"VIEW_ORDER", "nove"}},
          {{"NOME", "Faccetta"}, {"MDC", "1"}, {"VIEW_ORDER", "9"}}}}},
       false,
       {"tabella SIMBOLI: 1 righe aggiornate, 1 aggiunte, 2 non registrate",
        "tabella SIMBOLI: campi non presenti nella tabella, ignorati: TotOrario, MDC",
        "tabella SIMBOLI: riga 2 senza il campo NOME: saltata", "tabella SIMBOLI: riga 3 (Corona) non registrata"}},
      {"structures: only the rows the file brings", "Alimenti",
       {{"IMP_MODULE", "ID", "ID", "", {{{"ID", "12"}, {"STRUCT_1", "<Nuovi/>"}}}}}, true, {"tabella IMP_MODULE: 0 righe aggiornate, 1 aggiunte"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The document goes straight to the update without passing through ParseExchange, so the
    // update has to check tables, fields and generators by itself.
    const QStringList notes = c.update(k.section, file(k.section, k.tables), k.replace);
    for (const QString& e : k.expectedNotes)
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const QString& n) { return n.startsWith(e); }))
          << e.toStdString() << "\nnotes: " << notes.join(" / ").toStdString();
  }
  EXPECT_EQ(c.rows("select * from OPERATORI"), operators);
  // The Alimenti case replaces with a file that holds only row 12. The other rows must remain, and
  // row 12, reported as added, must come back under the same PROGRESSIVO.
  EXPECT_EQ(c.rows("select ID, PROGRESSIVO from IMP_MODULE order by ID, PROGRESSIVO"), modules);
  EXPECT_EQ(c.rows("select STRUCT_1 from IMP_MODULE where ID = 12"), QStringList{"<Nuovi/>"});
  // Ponte went from 2 to 7 and Faccetta was added in spite of its unknown MDC element. Corona is
  // absent because "nove" is no number; together with the record lacking NOME it makes the two
  // rows not recorded.
  EXPECT_EQ(c.rows("select NOME, VIEW_ORDER from SIMBOLI order by NOME"), QStringList({"Faccetta|9", "Ponte|7"}));
  // COD_B is updated although the missing COD_NONE comes before it in the file: one bad table does
  // not stop the next.
  EXPECT_EQ(c.rows("select DESCRIZIONE from COD_B"), QStringList{"Impianto 2"});
}

TEST(lmchart_RefTableExchange, FilesOfAnotherKindAreRefused) {
  const struct {
    QByteArray bytes;
    const char* error;
    // Tells a file that cannot be read as XML from one that is well formed but of the wrong kind
    // or section.
    bool notXml;
  } cases[] = {
      {"not xml at all", "Il file non è un documento XML leggibile", true},
      {"<Altro Sezione=\"Simboli\"/>", "File Errato", false},
      {"<TabellaLumetra Sezione=\"Documenti\"/>", "File Errato", false},
      {"<TabellaLumetra Sezione=\"Simboli\" Data=\"01/02/2025\"/>", "", false},
  };
  for (const auto& k : cases) {
    const TExchangeFile f = ParseExchange(k.bytes, "Simboli");
    // An empty expected text means that the file must be accepted with no error at all; otherwise
    // the error only has to begin with the text.
    EXPECT_TRUE(*k.error ? f.error.startsWith(QString::fromUtf8(k.error)) : f.error.isEmpty()) << k.bytes.constData() << ": " << f.error.toStdString();
    EXPECT_EQ(f.notXml, k.notXml);
  }
  // The date is passed in, so the text expected below does not depend on the day the test runs.
  const TExchangeFile ok = ParseExchange(NewExchangeDocument("Simboli", "Nuovi simboli", QDate(2025, 2, 1)).toByteArray(), "Simboli");
  EXPECT_EQ(VerificaText(ok.doc, "Simboli"),
            QString::fromUtf8("File per Simboli\r\nData di creazione del file 01/02/2025\r\nNuovi simboli\r\n\r\n"
                              "L'indirizzo è stato verificato, clicca su Avvia per continuare."));
  // The two lists are compared in order as well as content. Simboli is offered only for false;
  // Prescrizioni, BottoniDiarioClinico and Alimenti only for true.
  EXPECT_EQ(OfferedRefSections(false), QStringList({"Documenti", "Prestazioni", "Simboli", "Stampe"}));
  EXPECT_EQ(OfferedRefSections(true),
            QStringList({"Documenti", "Prestazioni", "Prescrizioni", "BottoniDiarioClinico", "Alimenti", "Stampe"}));
}
