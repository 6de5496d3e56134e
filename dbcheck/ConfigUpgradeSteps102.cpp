// Configuration database upgrade: the block for files without a version and
// steps 102 to 125.
#include <QFile>
#include <QFileInfo>

#include "ConfigUpgrader.h"
#include "FbDatabase.h"

namespace dbcheck {

// Brings an old configuration database forward with table definitions and data updates, one method
// per version. pre102 prepares a file that has no version and marks it 102; the stepNNN methods
// then add tables, columns, default values and operator rights on top of what lower steps left
// behind, so they depend on running in rising order. They share the flag m_repeated, which holds
// back one-time work such as renumbering or loading files, and the transaction m_tr. A step may
// meet a file where part of its work is already done, so the order inside a step and the guards on
// its updates matter.
void ConfigUpgrader::pre102() {
  m_repeated = false;
  setStepName("pre-102");
  exec("ALTER TABLE TIPICARTELLE ADD MODULO SMALLINT");
  // Only the rows the new column found: a run resumed after the folder types
  // below were added must not move them to module 1.
  exec("UPDATE TIPICARTELLE SET MODULO=1 WHERE MODULO IS NULL");
  exec("CREATE TABLE LISTINODEF (MODULO SMALLINT NOT NULL, DESCR VARCHAR(30), PREZZIARIO VARCHAR(30), "
       "GRAFICO VARCHAR(30), DESCRFTACC VARCHAR(80))");
  seed("LISTINODEF");
  seed("TIPICARTELLE");
  // The version last: a file that reads 102 has every row of this block.
  writeVersion(102, false);
  commitRetaining();
}

// Adds three columns to OP_VAR and registers each as a right only if the column was just added or
// was already there, so that no right is registered without its column. Both step102 and step104
// call this, so it has to stand a second run on the same file.
void ConfigUpgrader::moduleRights() {
  if (addedOrThere("OP_VAR", "OP_NO_ORTO", "OP_NO_ORTO SMALLINT")) right("OP_NO_ORTO");
  if (addedOrThere("OP_VAR", "OP_NO_PERIO", "OP_NO_PERIO SMALLINT")) right("OP_NO_PERIO");
  if (addedOrThere("OP_VAR", "OP_NO_IMG", "OP_NO_IMG SMALLINT")) right("OP_NO_IMG");
  // Rewords the description of an existing right. A file without an OP_NO_CLIN row is left as it
  // is, because the UPDATE then matches nothing.
  once("UPDATE OP_VAR_DEFINE SET DESCRIZIONE = 'Disabilita cartella odontoiatrica' where SIGLA = 'OP_NO_CLIN'");
}

// Seed rows follow the creation of their table. A repeated step adds none; a
// first run adds those missing, also when an earlier run was stopped after
// the table was made (the creation then fails, the rows must still come).
void ConfigUpgrader::step102() {
  exec("CREATE TABLE SUFFISSIAN (SIGLA CHAR(2) NOT NULL, SUFFISSO VARCHAR(10) NOT NULL, "
       "CONSTRAINT PK_SUFFISSIAN PRIMARY KEY (SIGLA))");
  seed("SUFFISSIAN");
  exec("CREATE TABLE IMP_PARODONTALE (ID INTEGER NOT NULL, SFONDO SMALLINT, VALCRITICO SMALLINT, "
       "MISTASCREC SMALLINT, MISIPIS SMALLINT, COLORETASC INTEGER, COLOREREC INTEGER, COLOREPERDITA INTEGER, "
       "RESERVERD1 SMALLINT, RESERVERD2 SMALLINT, OPERATORE CHAR(2))");
  seed("IMP_PARODONTALE");
  moduleRights();
  add("IMP_CLINICA", "LOCK_FULL SMALLINT");
  // There is no WHERE, so every row of IMP_CLINICA is set. Run again later it would overwrite a
  // choice made since, which is why it goes through once() and not exec().
  once("UPDATE IMP_CLINICA SET LOCK_FULL = 1");
}

void ConfigUpgrader::step103() {
  add("IMP_PARODONTALE", "ORDER_SIMB VARCHAR(200)");
  add("OP_VAR", "OP_NO_SEARCH SMALLINT");
  add("OP_VAR", "OP_NO_STAMP SMALLINT");
  right("OP_NO_SEARCH");
  right("OP_NO_STAMP");
}

void ConfigUpgrader::step104() {
  add("OP_VAR", "OP_NO_MAG SMALLINT");
  right("OP_NO_MAG");
  add("IMP_CLINICA", "MAGAZ_AUTO SMALLINT");
  once("UPDATE IMP_CLINICA SET MAGAZ_AUTO = 0");
  once("INSERT INTO PWD (SEZIONE, DESCRIZIONE, ATTIVA) VALUES (13, 'Magazzino', '0')");
  moduleRights();
}

void ConfigUpgrader::step105() {
  // eachPriceList hands in the name of one price list table and the lambda returns the statement
  // for it, so all the lists receive the same column definition.
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD ICONA SMALLINT"; });
  exec("CREATE TABLE ICONE (SIGLA TIPOSPEC NOT NULL, IMMAGINE BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
       "VIEW_ORDER SMALLINT, CONSTRAINT PK_ICONE PRIMARY KEY (SIGLA))");
  // The text is the tail of a single ALTER TABLE ... ADD, so each column after the first carries
  // its own ADD. The statement succeeds or fails as a whole: if one of these columns already
  // exists, none of the others is added.
  add("OPERATORI", "LOGIN VARCHAR(15), ADD CODICE_AUT VARCHAR(15), ADD NOME_COMPLETO VARCHAR(30), "
                   "ADD MANSIONE VARCHAR(30), ADD DATASCADPASS DATE, ADD DISATTIVO CHAR(1), ADD NOSCADPASS CHAR(1)");
  add("IMP_CLINICA", "OP_AUT_CODE SMALLINT, ADD ALIASP VARCHAR(100)");
  // Existing operators get their SIGLA as login name, stay enabled and have no password expiry.
  // Without these values the new columns would be NULL for them.
  once("update operatori set login = sigla, disattivo = '0', NOSCADPASS = '1'");
}

void ConfigUpgrader::step106() {
  // The key keeps the engine's own name, as it always had; step 132 replaces it.
  exec("CREATE TABLE CONVENZIONI (SIGLA TIPOSPEC NOT NULL, DESCRIZIONE VARCHAR(30), PRIMARY KEY (SIGLA))");
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD SCONV CHAR(2)"; });
}

void ConfigUpgrader::step107() {
  add("IMP_CLINICA", "SIMPLE_INTERFACE SMALLINT");
  once("UPDATE IMP_CLINICA SET SIMPLE_INTERFACE = 0");
}

void ConfigUpgrader::step108() {
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD SIGLACONV VARCHAR(8), ADD NOTE VARCHAR(30)"; });
  add("CONVENZIONI", "REPORT_PREV VARCHAR(30), ADD REPORT_FATT VARCHAR(30), ADD PREZZIARIO VARCHAR(30)");
}

void ConfigUpgrader::step109() {
  add("IMP_CLINICA", "ANAM_AVVISO SMALLINT");
  once("UPDATE IMP_CLINICA SET ANAM_AVVISO = 0");
}

void ConfigUpgrader::step110() {
  // The script runs on a first run only, while the two columns below are requested every time.
  if (!m_repeated) runScriptFile("newConfigImplant.txt");
  add("IMP_IMMAGINI", "NO_SOTTODIR CHAR(1)");
  add("IMP_CLINICA", "NO_MOD_ANAM SMALLINT");
}

void ConfigUpgrader::step111() {
  exec("CREATE TABLE IVA (SIGLA CHAR(2) NOT NULL, DESCR VARCHAR(30), VALORE SMALLINT, "
       "CONSTRAINT PK_IVA PRIMARY KEY (SIGLA))");
  const char* rows[][3] = {{"80", "Es. Art. 10", "0"}, {"04", "Iva 4%", "4"},      {"20", "Iva 20%", "20"},
                           {"10", "Iva 10%", "10"},    {"15", "Es. Art. 15", "0"}, {"90", "F.C. Iva", "0"}};
  // Each row is bound as text, text and number: {"04", "Iva 4%", "4"} becomes SIGLA '04', DESCR
  // 'Iva 4%', VALORE 4. The exempt entries carry the value 0.
  for (const auto& r : rows)
    once("INSERT INTO IVA (SIGLA, DESCR, VALORE) VALUES (:S, :D, :V)",
         {{"S", r[0]}, {"D", QString::fromUtf8(r[1])}, {"V", QString(r[2]).toInt()}});
  seed("IVA");
}

void ConfigUpgrader::step112() {
  // The key is the pair SIGLA and TIPO, so the same SIGLA may occur once under each TIPO.
  exec("CREATE TABLE FTACCONTO (SIGLA CHAR(2) NOT NULL, TIPO SMALLINT NOT NULL, DESCRFTACC VARCHAR(80), "
       "CONSTRAINT PK_FTACCONTO PRIMARY KEY (SIGLA, TIPO))");
  const char* rows[][3] = {{"01", "1", "Acconto per prestazioni odontoiatriche"},
                           {"02", "1", "Acconto per prestazioni ortodontiche"},
                           {"03", "2", "Ciclo di cure odontoiatrico"},
                           {"04", "2", "Ciclo di cure ortodontico"}};
  // The middle string is turned into a number for TIPO: {"03", "2", ...} is stored as SIGLA '03'
  // with TIPO 2.
  for (const auto& r : rows)
    once("INSERT INTO FTACCONTO (SIGLA, TIPO, DESCRFTACC) VALUES (:S, :T, :D)",
         {{"S", r[0]}, {"T", QString(r[1]).toInt()}, {"D", QString::fromUtf8(r[2])}});
  add("IMP_CONTAB", "DESCRFT VARCHAR(80)");
}

void ConfigUpgrader::step113() {
  add("IMP_IMMAGINI", "UNIQUE_DIR CHAR(1)");
  once("UPDATE IMP_IMMAGINI SET UNIQUE_DIR = '0'");
}

// Widens SIGLA to six characters in CONTI, CASSA_BANCHE and SALDI. Each table goes through the
// same order: drop the primary key, change the column type, create the key again under a fixed
// name. It then relaxes the BOOL domain, splits the document type in two and creates ASPETTO.
void ConfigUpgrader::step114() {
  if (!m_repeated) {
    const QString pk = primaryKeyName("CONTI");
    // The constraint name goes into the text because SQL cannot bind an identifier. An empty name
    // means that no key was found, and the drop is left out.
    if (!pk.isEmpty()) once("alter table conti drop CONSTRAINT " + pk);
  }
  once("ALTER TABLE CONTI ALTER SIGLA TYPE VARCHAR(6)");
  exec("alter table conti add CONSTRAINT PK_CONTI_1 PRIMARY KEY (SIGLA);");
  // The domain's check is removed here and set again further down with '2' as an additional value.
  // A domain holds one CHECK at a time, so the old one has to go first.
  once("alter domain BOOL DROP CONSTRAINT;");
  add("OPERATORI", "ISCR_ORDINE VARCHAR(80), ADD OP_NO_CLINICO SMALLINT DEFAULT 0");
  add("IMP_CLINICA", "SUPPORTOTL SMALLINT DEFAULT 0");
  // Old files name these keys INTEG_4 and INTEG_67; the name is read so that a
  // key the engine named otherwise is replaced too.
  if (!m_repeated) {
    const QString pk = primaryKeyName("CASSA_BANCHE");
    if (!pk.isEmpty()) once("alter table CASSA_BANCHE drop CONSTRAINT " + pk);
  }
  once("ALTER TABLE CASSA_BANCHE ALTER SIGLA TYPE VARCHAR(6)");
  exec("alter table CASSA_BANCHE add CONSTRAINT PK_CASSA_BANCHE_1 PRIMARY KEY (SIGLA);");
  if (!m_repeated) {
    const QString pk = primaryKeyName("SALDI");
    if (!pk.isEmpty()) once("alter table SALDI drop CONSTRAINT " + pk);
  }
  once("ALTER TABLE SALDI ALTER SIGLA TYPE VARCHAR(6)");
  // The key of SALDI has two columns, unlike the other two tables: a SIGLA may appear once for
  // each ANNO.
  exec("alter table SALDI add CONSTRAINT PK_SALDI_1 PRIMARY KEY(SIGLA,ANNO);");
  exec("alter domain BOOL ADD CHECK (VALUE IN ('1','0','2') or Value is null);");
  once("Update OPERATORI SET OP_NO_CLINICO = 0;");
  // Old TIPO: 1 letters, 0 prescriptions. Afterwards STAMPA: 0 letters, 1
  // prescriptions. Labels and new numbers are written in one statement, to the
  // rows not labelled yet: a run stopped after the rename labels the rows in
  // the next run (the rename then fails), and a row is never swapped twice.
  const bool renamed = once("ALTER TABLE DOCUMENTI ALTER TIPO TO STAMPA, ADD TIPO VARCHAR(30);");
  // Traced: an old 1 sits in STAMPA after the rename, gets the label 'Lettere' and becomes 0; an
  // old 0 gets 'Ricette' and becomes 1. TIPO is assigned before STAMPA because its CASE needs the
  // old number. Rows with other numbers or NULL keep them and get no label.
  if (renamed || resumedWith("DOCUMENTI", "STAMPA"))
    once("UPDATE DOCUMENTI SET TIPO = CASE STAMPA WHEN 1 THEN 'Lettere' ELSE 'Ricette' END, "
         "STAMPA = CASE STAMPA WHEN 1 THEN 0 ELSE 1 END WHERE TIPO IS NULL AND STAMPA IN (0, 1)");
  exec("CREATE TABLE ASPETTO (ID CHAR(1) NOT NULL, DESCRIZIONE VARCHAR(30) NOT NULL, COLOREFONDO INTEGER, "
       "COLORETESTO INTEGER, BORDO INTEGER, BOLD CHAR(1), CONSTRAINT PK_ASPETTO PRIMARY KEY (ID))");
  seed("ASPETTO");
}

void ConfigUpgrader::step115() { add("OPERATORI", "INDEX_VIS SMALLINT"); }

void ConfigUpgrader::step116() { add("IMP_CLINICA", "AUTOCOMPLETE_AN SMALLINT"); }

void ConfigUpgrader::step117() { add("INTESTAZIONI", "APICE VARCHAR(5)"); }

void ConfigUpgrader::step118() {
  exec("CREATE TABLE STERILIZZAZIONI (CODICE VARCHAR(10) NOT NULL, NOTE BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
       "DESCRIZIONE VARCHAR(120), FREQUENZA CHAR(1), OGGETTO CHAR(1), ID_AUTOCLAVE VARCHAR(20), "
       "CONSTRAINT STERILIZZAZIONI_PK PRIMARY KEY (CODICE))");
  add("OP_VAR", "OP_NO_DATA SMALLINT");
  add("INTESTAZIONI", "OP CHAR(2)");
  add("INTESTAZIONI", "SCORPOROIVA CHAR(1), ADD APPLPERCOP CHAR(1), ADD NOME_REPORT VARCHAR(20)");
  add("IMP_CLINICA", "MOD_SCONTO CHAR(1)");
  once("UPDATE IMP_CLINICA SET MOD_SCONTO = '0'");
  add("TIPOLOGIE", "STUDIOSETTORE VARCHAR(3)");
  add("IMP_CONTAB", "NO_STUDISETT CHAR(1)");
  add("CONTI", "STUDIOSETTORE VARCHAR(3)");
  exec("CREATE TABLE STUDISETT (QUADRO VARCHAR(1) NOT NULL, SIGLA VARCHAR(4) NOT NULL, DESCRIZIONE VARCHAR(100), "
       "UM VARCHAR(10), UM1 VARCHAR(10), CLIFOR CHAR(1), ID_QUERY INTEGER, ID_QUERY1 INTEGER, "
       "CONSTRAINT PK_STUDISETT PRIMARY KEY (QUADRO, SIGLA))");
  exec("CREATE TABLE STUDISETT_LISTA (ID INTEGER NOT NULL, ANNO INTEGER NOT NULL, INTESTAZIONE CHAR(2) NOT NULL, "
       "DESCRIZIONE VARCHAR(30), LASTCALCOLO DATE, CONSTRAINT STUDISETT_LISTA_PK PRIMARY KEY (ID, ANNO, INTESTAZIONE))");
  exec("CREATE TABLE STUDISETT_LISTA_DETT (ID INTEGER NOT NULL, ANNO INTEGER NOT NULL, INTESTAZIONE CHAR(2) NOT NULL, "
       "SIGLA VARCHAR(4) NOT NULL, VALORE VARCHAR(20), VALORE1 VARCHAR(20), "
       "CONSTRAINT STUDISETT_LISTA_DETT_PK PRIMARY KEY (ID, ANNO, INTESTAZIONE, SIGLA))");
  exec("CREATE TABLE STUDISETT_QUERY (ID_QUERY INTEGER NOT NULL, DESCRIZIONE VARCHAR(50), "
       "QUERY BLOB SUB_TYPE 0 SEGMENT SIZE 80, QUERY1 BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
       "QUERYSELECT BLOB SUB_TYPE 0 SEGMENT SIZE 80, CONSTRAINT STUDISETT_QUERY_PK PRIMARY KEY (ID_QUERY))");
  add("IMP_IMMAGINI", "STATUS BLOB SUB_TYPE -1 SEGMENT SIZE 80");
  // The detail rows follow their header: deleting or renumbering a row of STUDISETT_LISTA does the
  // same to its rows here. The header table must already exist with its three-column key.
  exec("ALTER TABLE STUDISETT_LISTA_DETT ADD CONSTRAINT FK_STUDISETT_LISTA_DETT_1 FOREIGN KEY (ID, ANNO, INTESTAZIONE) "
       "REFERENCES STUDISETT_LISTA (ID, ANNO, INTESTAZIONE) ON UPDATE CASCADE ON DELETE CASCADE");
  once("UPDATE INTESTAZIONI SET SCORPOROIVA = '0'");
  right("OP_NO_DATA");
  // A repeated step stops here, so the status templates already stored are not replaced by those
  // of the file.
  if (m_repeated) return;
  const QString stream = programFile("status.stream");
  QFile f(stream);
  // A missing or unreadable file is only noted: the tables and columns above stay and the upgrade
  // goes on without the templates.
  if (!f.exists()) {
    note(QString(), QString("file %1 non trovato: modelli di status non caricati").arg(stream));
    return;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    note(QString(), QString("file %1 non leggibile (%2): modelli di status non caricati").arg(stream, f.errorString()));
    return;
  }
  // The whole file is bound as one value and written to every row of IMP_IMMAGINI.
  once("update IMP_IMMAGINI set STATUS = :STATUS", {{"STATUS", f.readAll()}});
}

// Gives the symbols a display order and a palette. The order is fixed: renumber, copy the new
// numbers into VIEW_ORDER, then set the generator from the row count, which fits only because the
// numbers run without gaps from 0.
void ConfigUpgrader::step119() {
  add("SIMBOLI", "VIEW_ORDER INTEGER, ADD PALETTE VARCHAR(20), ADD IDPALETTE SMALLINT");
  // A second pass would reset VIEW_ORDER, PALETTE and IDPALETTE of every symbol, losing any
  // arrangement made after the first run.
  if (m_repeated) return;
  renumberSymbols();
  once("update simboli set VIEW_ORDER = SIMB_ID, Palette = 'Generale', idpalette = 0");
  commitRetaining();
  int count = 0;
  try {
    db::Query q(&m_db, m_tr);
    q.setSQL("select count(*) from SIMBOLI");
    count = q.scalar().toInt();
  } catch (const db::Error& e) {
    rollback();
    note("select count(*) from SIMBOLI", e.message());
  }
  // With 5 symbols the numbers in use are 0 to 4 and the generator is set to 5, so the next value
  // drawn with an increment of 1 is 6 and meets no existing symbol.
  once("SET GENERATOR SIMB_ID_GEN TO " + QString::number(count));
  commitRetaining();
  const QString bin = programFile("simboli.bin");
  // A file that cannot be deleted is noted and does not stop the upgrade.
  if (QFileInfo::exists(bin) && !QFile::remove(bin))
    note(QString(), QString("file %1 non eliminato").arg(bin));
}

// Two passes keep the relative order and never collide with a number in use:
// first every symbol moves to 10000 and up (above the largest number when a
// file already uses such numbers), then they take 0, 1, 2 ... Both passes go by
// SIMB_ID: the order the rows happen to be stored in is not the palette's.
void ConfigUpgrader::renumberSymbols() {
  m_runner->flush();
  // One pass reads all the keys in ascending order and then gives them base, base + 1 and so on.
  // The list is read completely and the query closed before the first update, so the updates
  // cannot disturb the reading.
  auto pass = [&](const QString& select, qint64 base) {
    QList<qint64> ids;
    {
      db::Query q(&m_db, m_tr);
      q.setSQL(select);
      q.execute();
      const int col = q.columnIndex("SIMB_ID");
      while (q.next()) ids << q.value(col).asInt64();
      q.close();
    }
    // Example: with keys 3, 7 and 10005 the base moves from 10000 to 10006, and the symbols become
    // 10006, 10007 and 10008. With base 0 the test is off, so the second pass turns them into 0, 1
    // and 2.
    for (qint64 id : ids)
      if (base > 0 && id >= base) base = id + 1;
    db::Query u(&m_db, m_tr);
    u.setSQL("update SIMBOLI set SIMB_ID = :SIMB_ID where SIMB_ID = :OLD_SIMB_ID");
    for (int i = 0; i < ids.size(); ++i) {
      u.bind("SIMB_ID", base + i);
      u.bind("OLD_SIMB_ID", ids[i]);
      u.execute();
    }
    u.close();
    // Each pass is committed by itself. If the run stops between the two, the symbols stay at
    // their high numbers in the right order, and the next run starts above the largest of them.
    m_tr->commitRetaining();
    m_runner->ran("renumber SIMBOLI from " + QString::number(base));
  };
  try {
    pass("select SIMB_ID from simboli order by SIMB_ID", 10000);
    pass("select SIMB_ID from simboli order by SIMB_ID", 0);
  } catch (const db::Error& e) {
    rollback();
    note("update SIMBOLI set SIMB_ID = :SIMB_ID where SIMB_ID = :OLD_SIMB_ID", e.message());
    // Unlike a failed column, this ends the upgrade: the display order and the generator set
    // afterwards rely on the new numbers.
    throw ConfigUpgradeError(QString("Aggiornamento del database di configurazione %1 interrotto al passo 119: "
                                     "rinumerazione dei simboli non riuscita (%2)")
                                 .arg(m_file, e.message()));
  }
}

void ConfigUpgrader::step120() {
  add("OP_VAR", "OP_NO_LIM_NOTE SMALLINT");
  add("OP_VAR", "OP_NO_FATTO SMALLINT");
  add("OP_VAR", "OP_NO_MOD_CONT SMALLINT");
  right("OP_NO_LIM_NOTE");
  right("OP_NO_FATTO");
  right("OP_NO_MOD_CONT");
}

void ConfigUpgrader::step121() {
  // The index is attempted only when the table was created just now; a table that was already
  // there is left with the indexes it has.
  if (exec("CREATE TABLE FARM_PREF (ID_FARM_PREF INTEGER NOT NULL, ID_RICETTA_PREF INTEGER DEFAULT 0 NOT NULL, "
           "SNOMECOMM VARCHAR(40) NOT NULL, SCODMINSAN VARCHAR(10), STIPO CHAR(1) DEFAULT 'F', UTILIZZATO INTEGER, "
           "SPOSOLOGIA VARCHAR(40), DESCRIZIONE VARCHAR(40), SCODFORMAF CHAR(2), "
           "CONSTRAINT PK_FARM_PREF PRIMARY KEY (ID_FARM_PREF, ID_RICETTA_PREF))"))
    exec("CREATE INDEX IDX_SNOMECOMM ON FARM_PREF (SCODMINSAN)");
  exec("CREATE TABLE RICETTA_PREF (ID_RICETTA_PREF INTEGER NOT NULL, DESCRIZIONE VARCHAR(40) NOT NULL, "
       "CONSTRAINT PK_RICETTA_PREF PRIMARY KEY (ID_RICETTA_PREF))");
  exec("CREATE GENERATOR ID_RICETTA_PREF_GEN");
  exec("CREATE GENERATOR ID_FARM_PREF_GEN");
  if (addedOrThere("OP_VAR", "OP_NO_AN_EXTEND", "OP_NO_AN_EXTEND SMALLINT DEFAULT 0")) right("OP_NO_AN_EXTEND");
  add("CONTI", "INDEDUCIBILE SMALLINT DEFAULT 0");
}

void ConfigUpgrader::step122() {
  add("IMP_IMMAGINI", "USERFTP VARCHAR(30), ADD PWDFTP VARCHAR(255), ADD HOSTFTP VARCHAR(30), ADD PORTFTP INTEGER, "
                      "ADD CACHEFTP VARCHAR(256)");
  if (addedOrThere("OP_VAR", "OP_NO_RUBRICA", "OP_NO_RUBRICA SMALLINT DEFAULT 0")) right("OP_NO_RUBRICA");
}

void ConfigUpgrader::step123() {
  // The WHERE limits the default to rows without a value, so a resumed run fills what is missing
  // and keeps a mode already chosen.
  if (addedOrThere("IMP_CLINICA", "MOD_COD_PERS", "MOD_COD_PERS CHAR(1), ADD PROGRESSIVO_COD_PERS INTEGER"))
    exec("UPDATE IMP_CLINICA SET MOD_COD_PERS = '0' WHERE MOD_COD_PERS IS NULL");
}

void ConfigUpgrader::step124() {
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD ID_COSTO INTEGER"; });
  exec("CREATE TABLE COSTI (ID_COSTO INTEGER NOT NULL, DESCRIZIONE VARCHAR(60), COSTO VALUTA, "
       "CONSTRAINT PK_COSTI PRIMARY KEY (ID_COSTO))");
  exec("CREATE TABLE AUTOCLAVI (ID_AUTOCLAVE INTEGER NOT NULL, MARCA_MODELLO VARCHAR(100) NOT NULL, "
       "STATO VARCHAR(20), PROGRESSIVO INTEGER, CONSTRAINT AUTOCLAVI_PK PRIMARY KEY (ID_AUTOCLAVE))");
  exec("CREATE GENERATOR ID_COSTO_GEN");
  exec("CREATE GENERATOR ID_AUTOCLAVE_GEN");
  add("STERILIZZAZIONI", "LOTTO_CARTINE VARCHAR(10)");
  exec("ALTER TABLE OPERATORI ALTER CODICE_AUT TYPE VARCHAR(16)");
  add("IMP_CONTAB", "COSTO_ORARIO VALUTA, ADD COSTO_ORARIO_DETT IMGBLOB");
}

// Moves the laboratory cost from the shared table COSTI into each price list row. The copy has to
// come before ID_COSTO is dropped, and ID_COSTO before COSTI, or the link between the two would be
// lost with the amounts.
void ConfigUpgrader::step125() {
  eachPriceList([](const QString& t) {
    return "ALTER TABLE " + t + " ADD COSTOLAB VALUTA, ADD COSTOMAT VALUTA, ADD TIPOPERCOP CHAR(1), "
                                "ADD PERCOP SMALLINT, ADD TEMPOTOT SMALLINT";
  });
  eachPriceList([](const QString& t) { return "update " + t + " set TIPOPERCOP = '0' where TIPOPERCOP is null;"; });
  // The total time of a treatment stands on its row 0.
  eachPriceList([](const QString& t) {
    // Example: rows of one TERAPIA with TEMPO 10, 20 and 15 give TEMPOTOT 45 on the row with
    // PROGRESSIVO 0. That row's own time is part of the sum, and the other rows keep TEMPOTOT
    // unset.
    return "update " + t + " a set tempotot = (select sum(tempo) from " + t +
           " b where a.terapia = b.terapia) where progressivo = 0";
  });
  eachPriceList([](const QString& t) {
    // A row whose ID_COSTO is empty or has no match in COSTI ends with COSTOLAB NULL, since the
    // subquery then returns nothing.
    return "update " + t + " a set a.costolab = (select costo from costi b where a.id_costo = b.id_costo);";
  });
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " DROP ID_COSTO"; });
  exec("DROP TABLE COSTI;");
  // Firebird 3 keeps RDB$GENERATORS read-only: the generator goes with DROP.
  exec("DROP GENERATOR ID_COSTO_GEN");
}

}  // namespace dbcheck
