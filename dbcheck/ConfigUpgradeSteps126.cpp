// Configuration database upgrade: steps 126 to 153.
#include <QDir>
#include <QFileInfo>

#include "ConfigUpgrader.h"
#include "FbDatabase.h"
#include "IniFile.h"

namespace dbcheck {

namespace {

// Continues the upgrade of the configuration database with one method per version, again in rising
// order. Later steps often correct earlier ones: step131 can run step130 again, step147 rebuilds
// the WEBLOG table, and step154 replaces a procedure made in step146. A few helpers hold work that
// several steps share, such as the WEBLOG definition, whose column list stands here. The last two
// steps create generators and start them from the keys already in the tables. Steps that query the
// database themselves flush m_runner first and then work on the same transaction m_tr.
const char* const WeblogColumns =
    "ID_WEBLOG TIMESTAMP NOT NULL, PC VARCHAR(25) NOT NULL, TIPO_LOG SMALLINT, ACTION_LOG SMALLINT, "
    "LOGIN_PAZIENTE VARCHAR(100), PWD_PAZIENTE VARCHAR(100), NICKNAME VARCHAR(100), DATA_ORA_REC DATE, DATA DATE, "
    "TITOLO VARCHAR(100), PATH_DOC VARCHAR(255), DB_PATH VARCHAR(255), COGNOME VARCHAR(25), NOME VARCHAR(25), "
    "BADGE VARCHAR(100), NUMERO_CARTELLA SMALLINT, PREV_TOT NUMERIC(15,2), CURE_FATTE NUMERIC(15,2), "
    "ACCONTI NUMERIC(15,2), PREV_ENTE NUMERIC(15,2), SALDO NUMERIC(15,2), CAMPO_MEMO BLOB SUB_TYPE 1 SEGMENT SIZE 80, "
    "DATA_APPUNT DATE, DATA_FINE_APPUNT DATE, MEDICO VARCHAR(30), CAMPO1 VARCHAR(100), CAMPO2 VARCHAR(100), "
    "CAMPO3 VARCHAR(100), CAMPO4 VARCHAR(100), CAMPO5 VARCHAR(100), CAMPO6 VARCHAR(100), CAMPO7 VARCHAR(100), "
    "CAMPO8 VARCHAR(100), CAMPO9 VARCHAR(100), CAMPO10 VARCHAR(100), CAMPO11 VARCHAR(100), CODICE_CLIENTE INTEGER, "
    "AUTOID INTEGER, DATA_SPEDIZIONE DATE, ID_RESPONSE SMALLINT, DESC_ERROR VARCHAR(100), ID_WEB VARCHAR(60), "
    "ID_WEB_DETTAGLIO VARCHAR(60)";

}  // namespace

// Creates WEBLOG with the shared column list and one of two keys: ID_WEBLOG alone, or ID_WEBLOG
// with PC. Both columns are NOT NULL in the list, as a primary key requires. It does not remove an
// existing table, so a caller that wants another key must drop the table first.
bool ConfigUpgrader::createWeblog(bool keyWithPc) {
  return exec(QString("CREATE TABLE WEBLOG (%1, CONSTRAINT PK_WEBLOG PRIMARY KEY (%2))")
                  .arg(WeblogColumns, keyWithPc ? "ID_WEBLOG, PC" : "ID_WEBLOG"));
}

// Called by two successive steps. On the second call the tables are normally there, CREATE TABLE
// fails and leaves them unchanged, so a department already entered is kept.
void ConfigUpgrader::createDepartments() {
  exec("CREATE TABLE REPARTO (ID_REPARTO VARCHAR(6) NOT NULL, DESCRIZIONE VARCHAR(60), MODULO SMALLINT, "
       "TIPO_CARTELLA VARCHAR(20), CONSTRAINT REPARTO_PK PRIMARY KEY (ID_REPARTO))");
  exec("CREATE TABLE REPARTO_ASSOC (ID_REPARTO VARCHAR(6) NOT NULL, SIGLA_ELEMENTO VARCHAR(30) NOT NULL, "
       "TIPO VARCHAR(6) NOT NULL)");
  add("IMP_CLINICA", "MOD_REPARTO CHAR(1)");
}

// A switch that moved from config.ini into IMP_CONTAB. The value is parsed as
// a whole number and bound; anything else is reported and left out.
void ConfigUpgrader::iniValueUpdate(const QString& column, const QString& key) {
  const QString iniPath = programFile("config.ini");
  // A missing config.ini or a missing entry counts as "0", so the switch ends up off and not NULL.
  QString raw = "0";
  if (QFileInfo::exists(iniPath)) {
    settings::IniFile ini(iniPath);
    raw = ini.ReadString("Fatturazione", key, "0").trimmed();
  }
  bool ok = false;
  // Example: "1" gives 1 and goes on to the update, while "si" or "1.5" leaves ok false, so the
  // value is noted and the column is not touched.
  const int value = raw.toInt(&ok);
  if (!ok) {
    note(QString(), QString("config.ini [Fatturazione] \"%1\": valore \"%2\" non numerico, %3 non impostato")
                        .arg(key, raw, column));
    return;
  }
  once("UPDATE IMP_CONTAB set " + column + " = :V", {{"V", value}});
}

void ConfigUpgrader::step126() {
  add("OP_VAR", "OP_NO_PREVMOD SMALLINT DEFAULT 0");
  right("OP_NO_PREVMOD");
  add("IMP_CLINICA", "ID_ESCLUSA CHAR(1)");
}

void ConfigUpgrader::step127() {
  exec("CREATE TABLE LOG (ID INTEGER NOT NULL, DATA DATE DEFAULT 'NOW' NOT NULL, DESCR VARCHAR(50) NOT NULL, "
       "ESITO CHAR(1) DEFAULT '0', CONSTRAINT LOG_PK PRIMARY KEY (ID))");
  exec("CREATE GENERATOR ID_LOG_GEN");
  // Both columns come with one statement, so testing ABILITA_LOG is enough to tell whether they
  // are there. The update repeats the default explicitly because rows that existed before the
  // columns may read NULL.
  if (addedOrThere("IMP_CLINICA", "ABILITA_LOG", "ABILITA_LOG CHAR(1) DEFAULT '0', ADD CONSERVA_LOG CHAR(1) DEFAULT '0'"))
    exec("UPDATE IMP_CLINICA SET ABILITA_LOG = '0', CONSERVA_LOG = '0' WHERE ABILITA_LOG IS NULL");
}

void ConfigUpgrader::step128() {
  exec("CREATE TABLE DBT (DB_IDF INTEGER NOT NULL, HOSTF VARCHAR(20), UIDF VARCHAR(20), PWDF VARCHAR(20), "
       "FILEF BLOB SUB_TYPE 0 SEGMENT SIZE 80, CONSTRAINT PK_DBT PRIMARY KEY (DB_IDF))");
  // The procedure does nothing but post an event. Firebird delivers events to listening clients
  // when the transaction that posted them commits.
  exec("CREATE PROCEDURE PR_RELOAD AS\nBEGIN\n  POST_EVENT 'file_changed';\nEND");
}

void ConfigUpgrader::step129() {
  add("IMP_CONTAB", "MOD_SCAD BLOB SUB_TYPE 0 SEGMENT SIZE 80");
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD PREZZO1 VALUTA"; });
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD PREZZO2 VALUTA"; });
}

// The longest step, and one that step131 may run a second time on the same file. For that reason
// several columns are requested twice, alone and within a longer list, and several updates touch
// only rows that are still NULL.
void ConfigUpgrader::step130() {
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD ID_DOC1 INTEGER, ADD ID_DOC2 INTEGER, ADD ID_SIMB INTEGER"; });
  add("SIMBOLI", "GRAFICO_IE IMGBLOB");
  add("OPERATORI", "PREZZI_PREST BLOB SUB_TYPE 0 SEGMENT SIZE 80");
  add("IMP_CLINICA", "NO_PATH_FILE SMALLINT, ADD BARRA_MSG SMALLINT, ADD OP_NEWPAG SMALLINT, ADD OP_PAG CHAR(2), "
                     "ADD NO_STAMPEFR4 SMALLINT, ADD STILE_NOTE VARCHAR(50), ADD STAMPREV2DOC SMALLINT, "
                     "ADD ID_STILEFATTE CHAR(1)");
  // Also part of the statement above. Where that one succeeded, this fails on a duplicate column
  // and changes nothing; where it failed as a whole, the column still gets its own chance. The
  // single additions further down work in the same way.
  add("IMP_CLINICA", "ID_STILEFATTE CHAR(1)");
  add("IMP_CLINICA", "SIGNED CHAR(1), ADD SIGNED_FOLDER VARCHAR(256), ADD SIGNED_SUBJECT VARCHAR(30), "
                     "ADD SIGNED_IMG CHAR(1), ADD SIGNED_SCAN CHAR(1), ADD NO_GEN_DOC CHAR(1), "
                     "ADD ID_NONACCETTATA CHAR(1), ADD DIAGNOSI_FONT VARCHAR(50), ADD DIAGNOSI_SHOW CHAR(1), "
                     "ADD PRESTAZIONI_DOC CHAR(1), ADD PRESTAZIONI_DOCF CHAR(1)");
  add("IMP_CLINICA", "DIAGNOSI_FONT VARCHAR(50), ADD DIAGNOSI_SHOW CHAR(1)");
  add("IMP_CLINICA", "PRESTAZIONI_DOC CHAR(1)");
  add("IMP_CLINICA", "PRESTAZIONI_DOCF CHAR(1)");
  once("UPDATE IMP_CLINICA set NO_PATH_FILE = 0, NO_STAMPEFR4 = 0, BARRA_MSG = 0");
  once("ALTER TABLE FARM_PREF ALTER STIPO TYPE VARCHAR(2), ALTER SNOMECOMM TYPE VARCHAR(80)");
  add("FARM_PREF", "LISTAFARM VARCHAR(20)");
  add("FARM_PREF", "STATO SMALLINT");
  add("RICETTA_PREF", "VIEWID INTEGER");
  // Rows from before the column was added are put in the list named 'Lista'; rows that already
  // name a list keep it.
  exec("UPDATE FARM_PREF SET LISTAFARM = 'Lista' WHERE LISTAFARM IS NULL");
  add("RICETTA_PREF", "LISTAFARM VARCHAR(20)");
  add("RICETTA_PREF", "VIEWID INTEGER");
  exec("UPDATE RICETTA_PREF SET LISTAFARM = 'Lista' WHERE LISTAFARM IS NULL");
  // If the column cannot be added, the table may be missing, so it is created with TIPO included.
  // If the table was there with the column already, the creation fails too and nothing changes.
  if (!add("POSOLOGIE", "TIPO CHAR(1) DEFAULT '0' NOT NULL"))
    exec("CREATE TABLE POSOLOGIE (ID_POSOLOGIE INTEGER NOT NULL, DESCRIZIONE VARCHAR(40) NOT NULL, "
         "TIPO CHAR(1) DEFAULT '0' NOT NULL, ID INTEGER, CONSTRAINT PK_POSOLOGIE PRIMARY KEY (ID_POSOLOGIE))");
  add("DOCUMENTI", "TIPOLOGIA VARCHAR(4)");
  add("DOCUMENTI", "COLLEGATI VARCHAR(50)");
  add("FARM_PREF", "ID_AZIENDA INTEGER, ADD ID_BIOTIPO INTEGER");
  add("RICETTA_PREF", "TIPO INTEGER");
  add("LISTINODEF", "GRAFICO1 VARCHAR(30)");
  add("SFONDI", "MODULO SMALLINT DEFAULT 1 NOT NULL");
  add("SFONDI", "GRAFICO_IE IMGBLOB");
  // The column is dropped and made again to change its blob subtype from 0 to -1. The pictures
  // stored in it are lost with the drop.
  once("ALTER TABLE ICONE drop IMMAGINE");
  exec("ALTER TABLE ICONE add IMMAGINE Blob SUB_TYPE -1 SEGMENT SIZE 80");
  add("OP_VAR", "OP_NO_MODLETTER SMALLINT");
  add("OP_VAR", "OP_NO_FIRMADIG SMALLINT, ADD OP_NO_MODAGENDA SMALLINT, ADD OP_CLIN_BLOCCA VARCHAR(30), "
                "ADD OP_PROFILO VARCHAR(6), ADD OP_CLIN_NODATE SMALLINT");
  // The list is abandoned at the first right that cannot be registered, so the order of the names
  // matters. OP_NO_FIRMADIG, which step131 looks for, comes fourth: finding it means that the
  // three before it went through.
  for (const char* r : {"OP_NO_MODPRES", "OP_NO_MODAGENDA", "OP_NO_MODLETTER", "OP_NO_FIRMADIG", "OP_CLIN_BLOCCA",
                        "OP_CLIN_NODATE", "F3", "OP_PROFILO"})
    if (!right(r)) break;
  add("OP_VAR", "OP_NO_CONFIG SMALLINT");
  right("OP_NO_CONFIG");
  add("OP_VAR", "OP_NO_STERILIZ SMALLINT, ADD OP_NO_GRUPPIFAM SMALLINT");
  if (right("OP_NO_STERILIZ")) right("OP_NO_GRUPPIFAM");
  // The patient-category icons are rebuilt with the current picture type.
  once("DROP TABLE ICONE_AN;");
  exec("CREATE TABLE ICONE_AN (SIGLA VARCHAR(2) NOT NULL, IMMAGINE BLOB SUB_TYPE -1 SEGMENT SIZE 80, "
       "CONSTRAINT PK_ICONE_AN PRIMARY KEY (SIGLA))");
  add("STAMPE", "REPORT_FR4 IMGBLOB");
  add("STAMPE", "SAVEPDF CHAR(1), ADD FIRMA CHAR(1), ADD ADDTODIARIO CHAR(1)");
  // These two updates set the new flags by type of print: letters and consents get all three,
  // invoicing gets SAVEPDF and FIRMA only, and other types stay NULL.
  once("UPDATE STAMPE set SAVEPDF ='1', FIRMA ='1' where TIPO in ('Lettere','Consensi','Fatturazione');");
  once("UPDATE STAMPE set ADDTODIARIO ='1' where TIPO in ('Lettere','Consensi');");
  add("STUDISETT", "SIGLA_ST VARCHAR(4)");
  add("STUDISETT_LISTA_DETT", "SIGLA_ST VARCHAR(4)");
  add("FARM_PREF", "ID_PATOLOGIA INTEGER");
  add("TIPOLOGIE", "CONTO VARCHAR(6)");
  add("IMP_CONTAB", "SCONTABOLLO CHAR(1), ADD NO_SUDDCONTI CHAR(1)");
  add("INTESTAZIONI", "PROGRESSIVOV SMALLINT");
}

void ConfigUpgrader::step131() {
  // A file marked 131 whose step 130 did not finish lacks these rights: it is
  // completed first (failures ignored, as in every step).
  int count = -1;
  // Whatever the runner still holds has to reach the database before this query reads it on the
  // same transaction.
  m_runner->flush();
  try {
    db::Query q(&m_db, m_tr);
    q.setSQL("select count(*) from OP_VAR_DEFINE where sigla = 'OP_NO_FIRMADIG'");
    count = q.scalar().toInt();
  } catch (const db::Error& e) {
    rollback();
    note("select count(*) from OP_VAR_DEFINE where sigla = 'OP_NO_FIRMADIG'", e.message());
  }
  if (count == 0) {
    // The step name is kept aside and set to 130, so that what the inner call reports appears
    // under the step it belongs to. It is put back afterwards for the rest of this step.
    const QString name = m_stepName;
    setStepName("130");
    step130();
    try {
      // The file is marked 131 after the completion. An error in this write is swallowed so that
      // the remaining changes of this step still run.
      writeVersion(131, false);
    } catch (...) {
    }
    commitRetaining();
    setStepName(name);
  }
  add("INTESTAZIONI", "ASSICURAZIONI BLOB SUB_TYPE 1 SEGMENT SIZE 80");
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD PREZZO_CONV VALUTA"; });
  // SCONV was created with two characters in step106 and is widened to six here. Kind::FirstRun
  // marks the change as one for the first run only.
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ALTER SCONV TYPE VARCHAR(6)"; }, Kind::FirstRun);
  add("IMP_CLINICA", "ID_PRIVACY INTEGER");
  add("DOCUMENTI", "GUID INTEGER");
  // Existing rows take their own key as GUID. Rows that have a GUID keep it, so the update can be
  // run again; the same holds for the two tables below.
  exec("UPDATE DOCUMENTI SET GUID = ID where GUID is Null");
  add("FARM_PREF", "GUID INTEGER");
  exec("UPDATE FARM_PREF SET GUID = ID_FARM_PREF where GUID is Null");
  add("RICETTA_PREF", "GUID INTEGER");
  exec("UPDATE RICETTA_PREF SET GUID = ID_RICETTA_PREF where GUID is Null");
  exec("UPDATE OPERATORI SET OP_NO_CLINICO = 0 where OP_NO_CLINICO is Null");
  add("OPERATORI", "SHOW_AGENDA VARCHAR(20)");
  add("IMP_CLINICA", "STATO_CARTELLA INTEGER");
  exec("UPDATE IMP_CLINICA set STATO_CARTELLA = 0 where STATO_CARTELLA is null");
  add("IMP_IMMAGINI", "MAXSIZEW INTEGER, ADD MAXSIZEH INTEGER");
}

void ConfigUpgrader::step132() {
  add("IMP_CLINICA", "MEMO_AGENDA BLOB SUB_TYPE 1 SEGMENT SIZE 80, ADD GDB_COD_EXTERNAL VARCHAR(256), "
                     "ADD USE_GDB_COD_EXTERNAL CHAR(1)");
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD ID_DOC3 INTEGER, ADD FTIVA CHAR(1)"; });
  exec("CREATE TABLE ANAGRAFICA_ENTE (CODICE_ENTE INTEGER NOT NULL, RAG_SOC VARCHAR(50) NOT NULL, "
       "INDIRIZZO VARCHAR(40), CITTA VARCHAR(30), CAP VARCHAR(5), PROVINCIA CHAR(2), TELUFFICIO VARCHAR(30), "
       "FAX VARCHAR(30), EMAIL VARCHAR(60), REFERENTE VARCHAR(50), REF_TELEFONO VARCHAR(30), "
       "REF_TELCELL VARCHAR(30), REF_EMAIL VARCHAR(60), RAG_SOC1F VARCHAR(25), RAG_SOC2F VARCHAR(25), "
       "INDIRIZZOF VARCHAR(40), CITTAF VARCHAR(30), CAPF CHAR(5), PROVINCIAF CHAR(2), CFF VARCHAR(16), "
       "IVAF VARCHAR(16), NOTE_AN BLOB SUB_TYPE 1 SEGMENT SIZE 80, "
       "CONSTRAINT PK_ANAGRAFICA_ENTE PRIMARY KEY (CODICE_ENTE))");
  exec("CREATE GENERATOR CODICE_ENTE_GEN");
  // An insert with CODICE_ENTE NULL or negative draws the next number from the generator, while 0
  // or a positive code is stored as given. The generator has to exist before the trigger that
  // names it.
  exec("CREATE TRIGGER SET_CODICE_ENTE FOR ANAGRAFICA_ENTE ACTIVE BEFORE INSERT POSITION 0 AS\n"
       "BEGIN\n"
       "  IF (NEW.CODICE_ENTE IS NULL OR NEW.CODICE_ENTE < 0) THEN\n"
       "    NEW.CODICE_ENTE = GEN_ID(CODICE_ENTE_GEN, 1);\n"
       "END");
  // Old files name this key INTEG_62; the name is read for keys named otherwise.
  if (!m_repeated) {
    const QString pk = primaryKeyName("CONVENZIONI");
    // Skipped when no key is found, and also when the key already carries the final name, so a
    // finished conversion is not taken apart again.
    if (!pk.isEmpty() && pk != "PK_CONVENZIONI_1") once("ALTER TABLE CONVENZIONI drop CONSTRAINT " + pk + ";");
  }
  once("ALTER TABLE CONVENZIONI ALTER SIGLA TYPE VARCHAR(6)");
  // The key is created only after the type change: SIGLA leaves the TIPOSPEC domain for a plain
  // VARCHAR(6) while no constraint rests on it.
  exec("ALTER TABLE CONVENZIONI ADD CONSTRAINT PK_CONVENZIONI_1 PRIMARY KEY (SIGLA);");
  add("CONVENZIONI", "CODICE_ENTE INTEGER, ADD DISATTIVA CHAR(1), ADD DATA_ATT DATE, ADD DATA_DIS DATE, "
                     "ADD NOTE BLOB SUB_TYPE 1 SEGMENT SIZE 80");
}

void ConfigUpgrader::step133() {
  add("OPERATORI", "FIRMA BLOB SUB_TYPE -1 SEGMENT SIZE 80");
  add("IMP_CLINICA", "TIMER_NOTE INTEGER");
}

void ConfigUpgrader::step134() { add("INTESTAZIONI", "PROGRESSIVOD SMALLINT"); }

void ConfigUpgrader::step135() { add("INTESTAZIONI", "PROGRESSIVOP SMALLINT"); }

void ConfigUpgrader::step136() {
  add("IMP_CONTAB", "NUMFATT_BEFOREPOST CHAR(1)");
  once("UPDATE IMP_CONTAB SET NUMFATT_BEFOREPOST = '0'");
}

void ConfigUpgrader::step137() {
  right("OP_NO_NUMFTMOD");
  add("OP_VAR", "OP_NO_NUMFTMOD SMALLINT");
}

void ConfigUpgrader::step138() {
  once("ALTER TABLE IMP_CLINICA ALTER SIGNED_SUBJECT TYPE VARCHAR(100)");
  add("OPERATORI", "FT_RIVALSA SMALLINT");
  add("OPERATORI", "FT_RA SMALLINT");
  add("IMP_CONTAB", "PERC_INPS NUMERIC(15,2)");
  add("IMP_CONTAB", "PERC_RA NUMERIC(15,2)");
  // step151 asks for this generator again. CREATE GENERATOR fails on an existing name, so the
  // counter is not set back there.
  exec("CREATE GENERATOR ID_POSOLOGIE_GEN");
  once("ALTER TABLE FARM_PREF ALTER SPOSOLOGIA TYPE VARCHAR(60)");
}

void ConfigUpgrader::step139() {
  add("CONVENZIONI", "RA SMALLINT");
  add("IMP_CLINICA", "STATO_CLINICA_AUTO SMALLINT");
  add("IMP_CLINICA", "LABEL_FATTURE BLOB SUB_TYPE 1 SEGMENT SIZE 80");
  // The value from config.ini is copied only when the column exists, whether added now or by an
  // earlier run; otherwise the update would name an unknown column.
  if (addedOrThere("IMP_CONTAB", "BLOCCANOCF", "BLOCCANOCF SMALLINT")) iniValueUpdate("BLOCCANOCF", "BloccaNoCF");
  add("IMP_CONTAB", "BLOCCACLINNOCF SMALLINT");
  if (addedOrThere("IMP_CONTAB", "NOCHECKNUMFATT", "NOCHECKNUMFATT SMALLINT"))
    iniValueUpdate("NOCHECKNUMFATT", "No Controllo Numerazione");
}

void ConfigUpgrader::step140() { add("TIPOPAG", "CASSABANCA VARCHAR(6)"); }

void ConfigUpgrader::step141() {
  // The second right is attempted only if the first was registered. Both columns are then
  // requested in a single statement, whatever the outcome.
  if (right("OP_NOCONTOLD")) right("OP_NOPAGSCAD");
  add("OP_VAR", "OP_NOCONTOLD SMALLINT, ADD OP_NOPAGSCAD SMALLINT");
  add("IMP_CONTAB", "DATA_CONSOLID DATE");
}

void ConfigUpgrader::step142() {
  // At this version the key is the timestamp alone, so two entries with the same ID_WEBLOG cannot
  // both be stored. step147 changes that.
  createWeblog(false);
  exec("CREATE TABLE WEBACCOUNT (ID INTEGER NOT NULL, WEBDATI_STUDIO BLOB SUB_TYPE -1 SEGMENT SIZE 80, "
       "WEB_TIPOINVIO SMALLINT, WEB_SINCRONIZZA VARCHAR(10), MSG_LAST_SYNCO DATE, "
       "WEB_AG BLOB SUB_TYPE -1 SEGMENT SIZE 80, WEB_TIME_SYNC INTEGER)");
  // The key pairs ID_WEBMSG with TIPO, so the same message number may exist once for each type.
  exec("CREATE TABLE WEBMSG (ID_WEBMSG INTEGER NOT NULL, TIPO INTEGER NOT NULL, CREATED DATE, MODIFIED DATE, "
       "TESTO BLOB SUB_TYPE 1 SEGMENT SIZE 80, ID_WEB_PAZ VARCHAR(60), PAZIENTE VARCHAR(60), LETTO SMALLINT, "
       "USERNAME VARCHAR(60), DATA DATE, CONSTRAINT PK_WEBMSG PRIMARY KEY (ID_WEBMSG, TIPO))");
  exec("CREATE PROCEDURE PR_WEBMSG AS\nBEGIN\n  POST_EVENT 'newmsg';\nEND");
  right("OP_ANAM_MSG");
  add("OP_VAR", "OP_ANAM_MSG SMALLINT");
  right("OP_CLOUD_MSG");
  add("OP_VAR", "OP_CLOUD_MSG SMALLINT");
}

void ConfigUpgrader::step143() { createDepartments(); }

void ConfigUpgrader::step144() { createDepartments(); }

void ConfigUpgrader::step145() { add("IMP_CLINICA", "NO_LISTINOPREZZI SMALLINT"); }

void ConfigUpgrader::step146() {
  exec("CREATE TABLE CONTROLLO_GESTIONE (SIGLA TIPOSPEC NOT NULL, DESCRIZIONE VARCHAR(60), "
       "CONSTRAINT CONTROLLO_GESTIONE_PK PRIMARY KEY (SIGLA))");
  const char* rows[][2] = {{"00", "nuovo paziente"},
                           {"01", "paziente ritornato"},
                           {"02", "ritorno da richiami"},
                           {"03", "ritorno dopo cambio dentista"},
                           {"04", "ritorno per promozione"}};
  // UPDATE OR INSERT with MATCHING writes the standard text over an existing SIGLA and inserts a
  // missing one, so no duplicate can arise. The first failure ends the loop.
  for (const auto& r : rows)
    if (!once("UPDATE OR INSERT INTO CONTROLLO_GESTIONE (SIGLA, DESCRIZIONE) VALUES (:S, :D) MATCHING (SIGLA)",
              {{"S", r[0]}, {"D", QString::fromUtf8(r[1])}}))
      break;
  add("SALDI", "DATA_SALDO DATE");
  add("CONVENZIONI", "BOLLO_CONV BOOL");
  add("IMP_CONTAB", "DATAMIN_PREST_FAT DATE");
  add("IMP_CONTAB", "MOD_PAG_NEED BOOL");
  exec("UPDATE DOCUMENTI SET GUID = ID where GUID is Null");
  add("INTESTAZIONI", "TESTATA_HTM BLOB SUB_TYPE 0 SEGMENT SIZE 80");
  // Reads the counter of one heading, adds one, stores it and returns it: with PROGRESSIVO 41 the
  // caller gets 42. step154 replaces this body.
  exec("CREATE PROCEDURE PR_NUM_FAT (SIGLA VARCHAR(6))returns (NUMERO INTEGER) AS\n"
       " begin \n"
       " SELECT PROGRESSIVO FROM INTESTAZIONI WHERE SIGLA = :SIGLA INTO :NUMERO;\n"
       " NUMERO = NUMERO+1;\n"
       " UPDATE INTESTAZIONI SET PROGRESSIVO = :NUMERO where SIGLA = :SIGLA;\n"
       " EXIT; end");
  eachPriceList([](const QString& t) { return "ALTER TABLE " + t + " ADD ID_DOC4 INTEGER"; });
  // The table is thrown away with its rows and made again from the shared column list, so entries
  // still in it are lost. Without the drop the creation would fail and an older layout would
  // remain.
  once("drop table WEBLOG");
  createWeblog(false);
}

void ConfigUpgrader::step147() {
  // Two workstations may queue a change in the same instant: the key takes PC.
  once("drop table WEBLOG");
  // Example: two entries with the same timestamp from PC 'A' and PC 'B' are now two different
  // keys; only a repetition from the same PC collides.
  createWeblog(true);
}

void ConfigUpgrader::step148() {
  add("OP_VAR", "OP_PNLCLOUD SMALLINT");
  right("OP_PNLCLOUD");
}

void ConfigUpgrader::step149() {
  add("STAMPE", "NO_TRACE CHAR(1)");
  exec("CREATE PROCEDURE PR_CLIENTCLOSE AS\nBEGIN\n  POST_EVENT 'clientclose';\nEND");
}

void ConfigUpgrader::step150() {
  // Already requested in step149. On a file that has the column, the statement fails on the
  // duplicate and leaves it as it is.
  add("STAMPE", "NO_TRACE CHAR(1)");
  add("INTESTAZIONI", "SISTEMATS BLOB SUB_TYPE -1 SEGMENT SIZE 80, ADD ACCOUNT_SISTEMATS BLOB SUB_TYPE -1 SEGMENT SIZE 80");
  add("OPERATORI", "NO_RIEPILOGHI SMALLINT");
  add("TIPOLOGIE", "TS_SPESA VARCHAR(4)");
  add("REPARTO_ASSOC", "PREF SMALLINT");
  if (addedOrThere("IMP_CLINICA", "PREST_AGENZA", "PREST_AGENZA SMALLINT"))
    exec("UPDATE IMP_CLINICA SET PREST_AGENZA = 0 WHERE PREST_AGENZA IS NULL");
  add("OP_VAR", "NO_CARTCHIUSE SMALLINT");
  add("OP_VAR", "CART_READONLY SMALLINT");
  // CART_READONLY is registered only after NO_CARTCHIUSE went through; both columns have been
  // requested by then.
  if (right("NO_CARTCHIUSE")) right("CART_READONLY");
}

void ConfigUpgrader::step151() {
  exec("CREATE GENERATOR ID_POSOLOGIE_GEN");
  add("IMP_CONTAB", "SISTEMATS SMALLINT");
  add("IMP_CONTAB", "SISTEMATS_INVIO SMALLINT");
}

void ConfigUpgrader::step152() {
  add("IMP_CONTAB", "MOD_BOLLO SMALLINT");
  // Every row starts with 0. The statement has no condition, so it would undo a later choice if it
  // were run again, hence once().
  once("UPDATE IMP_CONTAB Set MOD_BOLLO = 0;");
  add("INTESTAZIONI", "LOGO BLOB SUB_TYPE -1 SEGMENT SIZE 80");
  add("INTESTAZIONI", "IBAN VARCHAR(100)");
}

void ConfigUpgrader::step153() { add("TIPICARTELLE", "COMPENSI_OP SMALLINT"); }

// CREATE OR ALTER lets the step run again and works whether or not step146 made the procedure. A
// counter of 41 is stored and returned as 42; a NULL counter gives 1, where the earlier body gave
// NULL. For a SIGLA that does not exist no row is updated and NUMERO stays NULL.
void ConfigUpgrader::step154() {
  // The invoice counter drawn by one statement: the body before read the counter,
  // then wrote it, and two callers could both read the same value. The same text
  // as the creation script's.
  exec(QStringLiteral(
      "CREATE OR ALTER PROCEDURE PR_NUM_FAT (SIGLA VARCHAR(6)) RETURNS (NUMERO INTEGER) AS\n"
      "BEGIN\n"
      "  /* One statement: the update holds the heading's row before it reads the\n"
      "     counter, so two callers never get the same number. */\n"
      "  UPDATE INTESTAZIONI SET PROGRESSIVO = COALESCE(PROGRESSIVO, 0) + 1 WHERE SIGLA = :SIGLA\n"
      "    RETURNING PROGRESSIVO INTO :NUMERO;\n"
      "END"));
}

void ConfigUpgrader::step155() {
  // The generators of the reference-table exchange: document templates, report
  // templates and the rows of every price list. Each starts at the highest key
  // present, so that a row added by an update never takes a used key.
  // A generator already there is left alone (a repeated step notes nothing).
  m_runner->flush();
  // Looks the name up in Firebird's own list of generators, where unquoted names are stored in
  // capitals, so the argument must be in capitals too. If the query fails, the answer is false and
  // the creation is attempted; on an existing generator that attempt fails without changing it.
  const auto exists = [this](const QString& gen) {
    try {
      db::Query q(&m_db, m_tr);
      q.setSQL("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = :G");
      q.bind("G", gen);
      return q.scalar().toInt() > 0;
    } catch (const db::Error&) {
      rollback();
      return false;
    }
  };
  for (const char* gen : {"COD_ID_GEN", "DOC_ID_GEN", "STAMPE_ID_GEN"})
    if (!exists(gen)) exec(QStringLiteral("CREATE GENERATOR %1").arg(gen));
  // A repeated step may create a missing generator but does not set any value, so counters that
  // have moved on since the first run are not put back.
  if (m_repeated) return;
  m_runner->flush();
  // Returns the largest key of a table. An unreadable table is noted and yields 0, which the code
  // below takes as no value to set. Table and column are joined into the text because identifiers
  // cannot be bound.
  const auto highest = [this](const QString& table, const QString& key) -> qint64 {
    try {
      db::Query q(&m_db, m_tr);
      q.setSQL("select max(" + key + ") from " + table);
      return q.scalar().toLongLong();
    } catch (const db::Error& e) {
      rollback();
      note(QString(), "chiave massima di " + table + " non leggibile: " + e.message());
      return 0;
    }
  };
  qint64 cod = 0;
  // All price lists share one generator, so it has to start from the largest ID_COD of all of
  // them: maxima of 120, 340 and 75 give 340, and the next number drawn is 341.
  for (const QString& t : priceLists()) cod = std::max(cod, highest(t, "ID_COD"));
  const std::pair<QString, qint64> values[] = {
      {"COD_ID_GEN", cod}, {"DOC_ID_GEN", highest("DOCUMENTI", "ID")}, {"STAMPE_ID_GEN", highest("STAMPE", "ID")}};
  // A value of 0 is skipped: a newly created generator stands at 0 already, and its first number
  // is 1.
  for (const auto& [gen, value] : values)
    if (value > 0) exec(QStringLiteral("SET GENERATOR %1 TO %2").arg(gen).arg(value), Kind::FirstRun);
}

// Works in two rounds: the first creates the generators that are missing and remembers their
// names, the second sets a starting value for those names only. A generator that was there before
// keeps its current value, even if it is higher than the largest key.
void ConfigUpgrader::step156() {
  // The generators of the clinical cases (CASICLINICI, DETCLINICA, DETSCLINICA),
  // each set to the highest key present; one already there is left alone.
  m_runner->flush();
  // Each entry is a generator name followed by the table and the key column from which it takes
  // its starting value.
  const std::pair<const char*, std::pair<const char*, const char*>> gens[] = {
      {"CASI_ID_GEN", {"CASICLINICI", "ID_CASO"}},
      {"CASI_DET_ID_GEN", {"DETCLINICA", "ID_DETCASO"}},
      {"CASI_DETS_ID_GEN", {"DETSCLINICA", "ID"}}};
  QStringList added;
  for (const auto& [gen, key] : gens) {
    // Stays false when the query fails, so the creation is then attempted, as in the step before.
    bool there = false;
    try {
      db::Query q(&m_db, m_tr);
      q.setSQL("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = :G");
      q.bind("G", QString::fromLatin1(gen));
      there = q.scalar().toInt() > 0;
    } catch (const db::Error&) {
      rollback();
    }
    if (there) continue;
    exec(QStringLiteral("CREATE GENERATOR %1").arg(QLatin1String(gen)));
    added << QLatin1String(gen);
  }
  // With nothing created there is no value to set, and a repeated step leaves the values alone.
  if (m_repeated || added.isEmpty()) return;
  m_runner->flush();
  for (const auto& [gen, key] : gens) {
    if (!added.contains(QLatin1String(gen))) continue;
    // Set back to 0 for each generator, so that a table that cannot be read does not inherit the
    // maximum of the one before it.
    qint64 value = 0;
    try {
      db::Query q(&m_db, m_tr);
      q.setSQL(QStringLiteral("select max(%1) from %2").arg(QLatin1String(key.second), QLatin1String(key.first)));
      value = q.scalar().toLongLong();
    } catch (const db::Error& e) {
      rollback();
      note(QString(), QStringLiteral("chiave massima di %1 non leggibile: %2").arg(QLatin1String(key.first), e.message()));
    }
    // Example: if the largest ID_CASO is 57, CASI_ID_GEN is set to 57 and the next case gets 58.
    // For an empty table the value is 0 and the new generator stays at its start.
    if (value > 0) exec(QStringLiteral("SET GENERATOR %1 TO %2").arg(QLatin1String(gen)).arg(value), Kind::FirstRun);
  }
}

}  // namespace dbcheck
