/*
 * Builds patient database files at version 100 or later and fills them with generated rows. The
 * schema has two sources that must not overlap: the base100 text, and those statements of the
 * new-file script that takenFromNewFile lets through. Both creating functions make an empty
 * database, run build100 and close the file; the one for later versions runs the TPatientUpgrade
 * steps before closing. Filling is separate: it takes an open database and needs the generators
 * COD_AN_GEN and COD_CONTAB_GEN to exist. The work goes through the database's default
 * transaction, which the helpers start when needed and commit.
 */
#include "PatientFixture.h"

#include "PatientUpgrade.h"

#include <FbDatabase.h>
#include <Folders.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace dbcheck {

namespace {

// The tables and routines at version 100 that later steps change. Objects that
// no step touches come from the new-file script (see takenFromNewFile).
const char* base100 = R"SQL(
CREATE DOMAIN BOOL AS CHAR(1) CHECK (VALUE IN ('1','0') or VALUE is null);

CREATE TABLE ANAGRAFICA (
  COGNOME VARCHAR(25), NOME VARCHAR(25), CODICE_CLIENTE INTEGER NOT NULL,
  INDIRIZZO VARCHAR(40), CITTA VARCHAR(30), CAP VARCHAR(5), PROVINCIA VARCHAR(2),
  NATO_A VARCHAR(30), DATA_DI_NASCITA DATE, ETA SMALLINT, CF VARCHAR(16), TELEFONO VARCHAR(30),
  INVIATO_DA VARCHAR(30), DOTTORE VARCHAR(2), SESSO CHAR(1),
  COGNOMEF VARCHAR(25), NOMEF VARCHAR(25), INDIRIZZOF VARCHAR(40), CITTAF VARCHAR(30), CAPF VARCHAR(5),
  PROVINCIAF VARCHAR(2), PARENTELA VARCHAR(15), NATO_AF VARCHAR(30), DATA_DI_NASCITAF DATE, CFF VARCHAR(16),
  IN_RICHIAMO SMALLINT, MOTIVO_RICHIAMO VARCHAR(15), MESE SMALLINT, ANNO SMALLINT, FREQUENZA SMALLINT,
  VENUTO_RICHIAMO CHAR(1), TELUFFICIO VARCHAR(30), TELCELL VARCHAR(30), FAX VARCHAR(30),
  EMAIL VARCHAR(50), PREZZIARIO VARCHAR(30), GRAFICO VARCHAR(30), CONIUGE VARCHAR(30),
  PROFESSIONE VARCHAR(30), TESSERASSN VARCHAR(30), CONVENZIONATO VARCHAR(30), COLPROTESI VARCHAR(30),
  ALTRO VARCHAR(60), FOTO BLOB SUB_TYPE 0 SEGMENT SIZE 80, SMS VARCHAR(1), CONTO VARCHAR(4),
  BADGE VARCHAR(15), INTERESSI VARCHAR(60), CAPOFAMIGLIA BOOL, EVIDENZIA BOOL, DATA_RICHIAMO DATE,
  NOTE_RICHIAMO VARCHAR(60), CLI_FOR SMALLINT, CASSA VARCHAR(4), TIP_PAG VARCHAR(2), INTRO_DATE DATE,
  FFLAG VARCHAR(2), OLDCOD INTEGER,
  CONSTRAINT PK_ANAGRAFICA PRIMARY KEY (CODICE_CLIENTE)
);

CREATE TABLE CARTELLE (
  CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL, ACCONTI NUMERIC(15,2),
  CLIN_SCAD CHAR(1), CUREFATTE NUMERIC(15,2), CUREMATURATE NUMERIC(15,2), DATA_ACCONTO DATE,
  DATA_APERTURA DATE, DATA_CHIUSURA DATE, DESCR_PREV VARCHAR(60), DISATTIVA CHAR(1), DOTTORE VARCHAR(2),
  FATTURATO NUMERIC(15,2), GRAFICO VARCHAR(30), INTESTAZIONE VARCHAR(20), MANCANTI VARCHAR(52),
  MODULO SMALLINT, NOTECARTELLA VARCHAR(20), PREVCONV NUMERIC(15,2), PREVENTIVO NUMERIC(15,2),
  PREVTOTSCONT NUMERIC(15,2), PREZZIARIO VARCHAR(30), SALDOPARZIALE NUMERIC(15,2), SCONTO SMALLINT,
  SCONTOIMPORTO NUMERIC(15,2), TIPO VARCHAR(20), NOTE_CLINICHE BLOB SUB_TYPE 1 SEGMENT SIZE 80,
  CONSTRAINT PK_CARTELLE PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA)
);

CREATE TABLE CLINICA (
  CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL, DENTE VARCHAR(23),
  TERAPIA VARCHAR(8), AUTOID INTEGER NOT NULL, PROGRESSIVO SMALLINT, DESCRIZIONE VARCHAR(60),
  FATTO CHAR(1), PREZZO NUMERIC(15,2), PREZZOSC NUMERIC(15,2), DATA DATE, DATAFATTO DATE,
  DOTTORE VARCHAR(2), TEMPO VARCHAR(3), COLORE INTEGER, LINK SMALLINT, TIPO VARCHAR(2), STATO SMALLINT,
  CONVENZIONE CHAR(1), IDFATT INTEGER, IDPAG INTEGER, NOTE VARCHAR(40),
  PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID)
);

CREATE TABLE SCLINICA (
  SIMB_ID INTEGER NOT NULL, CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL,
  NOME VARCHAR(40), X INTEGER, Y INTEGER, ID INTEGER, ANGLE INTEGER, OPACITY INTEGER, SCALE INTEGER,
  IMMAGINE BLOB SUB_TYPE 0 SEGMENT SIZE 80, TRANSPARENT VARCHAR(10),
  CONSTRAINT PK_SCLINICA PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID)
);

CREATE TABLE CONTAB (
  CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL, AUTOID INTEGER NOT NULL,
  TIPO SMALLINT, NUMERO VARCHAR(15), DATA DATE, IMPORTO NUMERIC(15,2), DESCRIZIONE VARCHAR(60),
  DOTTORE VARCHAR(2), IMPORTO_TASSE NUMERIC(15,2), DATASCAD DATE, CONTO VARCHAR(4), DESCRMOV VARCHAR(15),
  IMPORTOIVA NUMERIC(15,2), IMPORTORA NUMERIC(15,2), PAGATO CHAR(1), INSCADENZA CHAR(1), CONIVA CHAR(1),
  CONRA CHAR(1), SUFFISSO VARCHAR(3), INTESTAZIONE VARCHAR(20), COGNOME VARCHAR(25), NOME VARCHAR(25),
  INDIRIZZO VARCHAR(40), CITTA VARCHAR(30), CAP VARCHAR(5), PROVINCIA VARCHAR(2), CF VARCHAR(16),
  PARENTELA VARCHAR(15), SCANDOC BLOB SUB_TYPE 0 SEGMENT SIZE 80, TIPOPAG VARCHAR(2), DESCRPAG VARCHAR(20),
  COMPFAT CHAR(1), TIPOFAT CHAR(1), CASSA_BANCA VARCHAR(4), BANCA_DI_GIRO VARCHAR(4),
  CONSTRAINT PK_CONTAB PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID)
);

CREATE TABLE DETTAGLIOFAT (
  CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL, AUTOID INTEGER NOT NULL,
  PROGRESSIVO SMALLINT NOT NULL, TERAPIA VARCHAR(8), DESCRIZIONE VARCHAR(60), PREZZO NUMERIC(15,2), Q SMALLINT,
  CONSTRAINT PK_DETTAGLIOFAT PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO)
);

CREATE TABLE IMMAGINI (
  CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL, AUTOID INTEGER NOT NULL,
  ZONA VARCHAR(23), DATA DATE, EXTFILE VARCHAR(255), GRAPHICS BLOB SUB_TYPE 0 SEGMENT SIZE 80,
  COMMENTO VARCHAR(60),
  CONSTRAINT PK_IMMAGINI PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID)
);

CREATE TABLE DOCUMENTI (
  CODICE_CLIENTE INTEGER NOT NULL, TIPO VARCHAR(20), DATA DATE, TITOLO VARCHAR(60), OP VARCHAR(2),
  SCANDOC BLOB SUB_TYPE 0 SEGMENT SIZE 80, IDDOC INTEGER NOT NULL, RTF BLOB SUB_TYPE 1 SEGMENT SIZE 80,
  NOTE VARCHAR(60),
  CONSTRAINT PK_DOCUMENTI PRIMARY KEY (CODICE_CLIENTE, IDDOC)
);

CREATE TABLE IMPOSTAZIONI (
  ID INTEGER NOT NULL, PASSWD VARCHAR(30), VERSIONE VARCHAR(10), EXTERNAL_FOLDER VARCHAR(255),
  EXTERNAL_GDB VARCHAR(255), PATHDELIM CHAR(1), SAVETO CHAR(1),
  CONSTRAINT PK_IMPOSTAZIONI PRIMARY KEY (ID)
);

CREATE TABLE ANAMNESI (
  CODICE_CLIENTE INTEGER NOT NULL, DATA DATE, CARDIOPATIE SMALLINT, IPERTENSIONE SMALLINT,
  DIABETE SMALLINT, ALLERGIE SMALLINT, TIPO_ALLERGIE VARCHAR(40), FUMATORE SMALLINT,
  NOTE BLOB SUB_TYPE 1 SEGMENT SIZE 80,
  CONSTRAINT PK_ANAMNESI PRIMARY KEY (CODICE_CLIENTE)
);

CREATE TABLE PRESCRIZIONI (
  ID INTEGER NOT NULL, CODICE_CLIENTE INTEGER NOT NULL, DATA DATE, DESCRIZIONE VARCHAR(60),
  LABORATORIO VARCHAR(60), PRIMARY KEY (ID)
);

SET TERM ^ ;
CREATE PROCEDURE LAST_AUTOID (CUST_NO INTEGER) RETURNS (AUTOID INTEGER)
AS
BEGIN
  SELECT MAX(AUTOID) FROM CLINICA WHERE CODICE_CLIENTE = :CUST_NO INTO :AUTOID;
END^

CREATE PROCEDURE SET_OP_CLINICA (CUST_NO INTEGER, CART_NO SMALLINT, OPERATORE VARCHAR(2))
AS
BEGIN
  UPDATE CLINICA SET DOTTORE = :OPERATORE
   WHERE CODICE_CLIENTE = :CUST_NO AND NUMERO_CARTELLA = :CART_NO AND PROGRESSIVO = 0;
END^

CREATE TRIGGER CLIN_FATTO_ALLEGATI FOR CLINICA ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
  IF (NEW.FATTO <> OLD.FATTO AND NEW.PROGRESSIVO = 0) THEN
    UPDATE CLINICA SET FATTO = NEW.FATTO WHERE PROGRESSIVO = OLD.AUTOID;
END^

CREATE TRIGGER CLIN_DEL_ALLEGATI FOR CLINICA ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.PROGRESSIVO = 0) THEN
    DELETE FROM CLINICA WHERE PROGRESSIVO = OLD.AUTOID;
END^

CREATE TRIGGER CREATE_DOC_ID FOR DOCUMENTI ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.IDDOC IS NULL) THEN
    NEW.IDDOC = GEN_ID(DOC_ID_GEN, 1);
END^
SET TERM ; ^
)SQL";

// Statements of the new-file script that already stood at version 100.
bool takenFromNewFile(const QString& stmt) {
  // The caret covers all the alternatives, since they share one outer group, so a comment left in
  // front of a statement makes the match fail. The word boundary keeps longer names out: a domain
  // VALUTA2 does not pass for VALUTA. CEPH_ followed by any word characters takes a whole family
  // of tables. The domain BOOL is not listed because base100 creates it; an object named in both
  // places would be created twice, which the engine rejects.
  static const QRegularExpression re(
      R"(^(CREATE\s+DOMAIN\s+(CUSTNO|VALUTA|IMGBLOB)\b)"
      R"(|CREATE\s+GENERATOR\s+(COD_AN_GEN|COD_CLIN_GEN|COD_CONTAB_GEN|SIMB_ID_GEN|IMG_ID_GEN|DOC_ID_GEN|TRACC_ID_GEN)\b)"
      R"(|CREATE\s+TABLE\s+(LOCKREC|ORTO_TRACC|CEPH_\w+)\b)"
      R"(|CREATE\s+PROCEDURE\s+(PR_LOCKREC|NEW_PROGR_CART|PAZ_EXISTS|SALDO_DA_SCADENZE)\b))",
      QRegularExpression::CaseInsensitiveOption);
  return re.match(stmt).hasMatch();
}

// Strips comments in a loop, as several may stand before a statement. Given a block comment, then
// a -- line, then CREATE TABLE X, the first round removes the block comment, the second the --
// line, and the third returns CREATE TABLE X. Comments further inside the statement stay.
QString withoutLeadingComments(QString s) {
  for (;;) {
    s = s.trimmed();
    if (s.startsWith("/*")) {
      const int end = s.indexOf("*/");
      // An unterminated comment leaves no statement. The empty result does not match
      // takenFromNewFile, so build100 skips it.
      if (end < 0) return QString();
      s = s.mid(end + 2);
    } else if (s.startsWith("--")) {
      const int end = s.indexOf('\n');
      if (end < 0) return QString();
      s = s.mid(end + 1);
    } else {
      return s;
    }
  }
}

// Runs one statement and commits it at once, because Firebird completes schema changes at commit
// and the next statement may use the new object. The commit is a retaining one, so the transaction
// is still active on return; build100 ends it with a full commit.
void runStatement(db::Database* db, const QString& sql) {
  db::Transaction* tr = db->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(db, tr);
  // Procedure bodies contain :NAME variables that belong to the procedure. Parameter parsing would
  // take them for values to bind.
  q.setParamCheck(false);
  q.setSQL(sql);
  q.execute();
  q.close();
  tr->commitRetaining();
}

}  // namespace

QString fixtureUser() { return "SYSDBA"; }
QString fixturePassword() { return "masterkey"; }

static void createEmpty(db::Database& database, const QString& path) {
  database.setDatabaseName(path);
  // These are clauses of the CREATE DATABASE statement, with quoted values, so they have to be in
  // place before createDatabase.
  database.setParams({QString("USER \"%1\" PASSWORD \"%2\" PAGE_SIZE 4096").arg(fixtureUser(), fixturePassword())});
  // The dialect changes what the column types in base100 mean: in dialect 1 a DATE also holds a
  // time of day, and NUMERIC(15,2) is stored as a double.
  database.setSqlDialect(1);
  database.createDatabase();
}

// Builds the schema in three passes: domains, generators and plain tables from the script, then
// base100, then the procedures from the script. The passes follow the dependencies between
// objects, so moving one breaks the creation of a later object. Expects a new, connected database
// and leaves it connected with no transaction open.
static void build100(db::Database& database, const QString& scriptFolder) {
  const QDir folder(scriptFolder.isEmpty() ? settings::programFolder() : scriptFolder);
  QFile f(folder.filePath("newgdbfile.txt"));
  if (!f.open(QIODevice::ReadOnly))
    throw db::Error(QString("File script mancante: %1").arg(f.fileName()));
  const QString text = QString::fromUtf8(f.readAll());
  // Domains and generators first: the base tables use them.
  for (const QString& stmt : db::splitScript(text)) {
    const QString code = withoutLeadingComments(stmt);
    // Procedures wait for the last pass, since the engine compiles a procedure against tables that
    // must already exist. The generators made here are needed early too: the trigger CREATE_DOC_ID
    // in base100 draws from DOC_ID_GEN.
    if (takenFromNewFile(code) && !code.startsWith("CREATE PROCEDURE", Qt::CaseInsensitive))
      runStatement(&database, code);
  }
  // base100 switches terminators with SET TERM, which is a script command and not SQL, so it needs
  // the script runner instead of runStatement.
  db::ScriptRunner runner(&database, database.defaultTransaction());
  runner.setScript(QString::fromUtf8(base100));
  runner.execute();
  for (const QString& stmt : db::splitScript(text)) {
    const QString code = withoutLeadingComments(stmt);
    if (code.startsWith("CREATE PROCEDURE", Qt::CaseInsensitive) && takenFromNewFile(code))
      runStatement(&database, code);
  }
  // Customer 0 and its folder 0 are fixed rows, marked by CLI_FOR -1. A new generator starts at 0
  // and its first draw gives 1, so patients generated at version 100 do not collide with this
  // code.
  runStatement(&database, "insert into anagrafica (COGNOME, CODICE_CLIENTE,cli_for) Values ('Dato Anagrafico',0,-1)");
  runStatement(&database, "insert into cartelle (CODICE_CLIENTE,NUMERO_CARTELLA) Values (0,0)");
  // VERSIONE is a text column, hence the quotes. The value has to agree with the schema that was
  // just built.
  runStatement(&database, "insert into impostazioni (ID,VERSIONE) Values (0,'100')");
  database.defaultTransaction()->commit();
}

void CreatePatientFileAt100(const QString& path, const QString& scriptFolder) {
  db::Database database;
  createEmpty(database, path);
  build100(database, scriptFolder);
  database.close();
}

// Builds version 100 first and then replays the upgrade steps on the same connection, so the
// result has gone through the same changes as an upgraded file.
void CreatePatientFileAtVersion(const QString& path, int version, const QString& scriptFolder) {
  db::Database database;
  createEmpty(database, path);
  build100(database, scriptFolder);
  TPatientUpgrade up(&database, database.defaultTransaction());
  up.setScriptFolder(scriptFolder);
  // Steps run in ascending order, as each one builds on the schema left by the one before. Version
  // 103 runs 101, 102 and 103; version 100 runs none.
  for (int to = 101; to <= version; ++to) up.runStep(to);
  // The last step may leave the transaction open or already ended, and with version 100 build100
  // has ended it, so the commit is conditional.
  if (database.defaultTransaction()->inTransaction()) database.defaultTransaction()->commit();
  database.close();
}

// Can be called again on the same file: patient codes come from a generator, so a second call adds
// new patients. Zero or negative patients return at once, which also keeps the division below from
// dividing by zero.
void FillPatientFile(db::Database* db, int patients, int chartRows) {
  if (patients <= 0) return;
  db::Transaction* tr = db->defaultTransaction();
  // Rows that do not divide evenly go to the first patients. With 10 patients and 23 rows,
  // perPatient is 2 and extra is 3: patients 1 to 3 get 3 rows, the other seven get 2, and 9 + 14
  // makes 23.
  const int perPatient = chartRows / patients;
  const int extra = chartRows - perPatient * patients;
  // Chunks keep each transaction's undo log small.
  const int chunk = 5000;
  for (int first = 1; first <= patients; first += chunk) {
    // The last chunk may be short: 12000 patients give 1-5000, 5001-10000 and 10001-12000.
    const int last = std::min(patients, first + chunk - 1);
    tr->startIfNeeded();
    db::Query q(db, tr);
    q.setSQL(R"SQL(EXECUTE BLOCK (PFROM INTEGER = :PFROM, PTO INTEGER = :PTO, PER INTEGER = :PER, EXTRA INTEGER = :EXTRA)
AS
DECLARE I INTEGER;
DECLARE C INTEGER;
DECLARE J INTEGER;
DECLARE K INTEGER;
DECLARE ID INTEGER;
DECLARE MAINID INTEGER;
BEGIN
  I = PFROM;
  WHILE (I <= PTO) DO
  BEGIN
    C = GEN_ID(COD_AN_GEN, 1);
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CF, BADGE, CLI_FOR, SESSO, NATO_A,
                            DATA_DI_NASCITA, CITTA, TELCELL, SMS)
      VALUES (:C, 'COGNOME' || :C, 'NOME' || MOD(:C, 97), 'CF' || :C, 'B' || :C, 0, 'F', 'Roma',
              '1970-01-01', 'Roma', '333' || :C, '1');
    INSERT INTO CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DATA_APERTURA, DISATTIVA, MODULO, TIPO)
      VALUES (:C, 1, '2020-01-01', '0', 1, 'Ortodonzia');
    K = PER;
    IF (I <= EXTRA) THEN K = K + 1;
    J = 0;
    MAINID = 0;
    WHILE (J < K) DO
    BEGIN
      ID = J + 1;
      IF (MOD(J, 5) = 0) THEN MAINID = ID;
      INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA,
                           DESCRIZIONE, FATTO, PREZZO, PREZZOSC, DATA, STATO, DOTTORE)
        VALUES (:C, 1, :ID, IIF(MOD(:J, 5) IN (1, 2), :MAINID, 0), '1' || MOD(:J, 8) + 1, 'T' || MOD(:J, 40),
                'Terapia ' || :J, '0', 100, 90, '2021-03-01', MOD(:J, 3), 'AB');
      J = J + 1;
    END
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, DESCRIZIONE)
      VALUES (:C, 1, GEN_ID(COD_CONTAB_GEN, 1), 0, '2021-04-01', 50, 'Pagamento');
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, DESCRIZIONE)
      VALUES (:C, 1, GEN_ID(COD_CONTAB_GEN, 1), 1, :C, '2021-04-01', 50, 'Fattura');
    I = I + 1;
  END
END)SQL");
    q.bind("PFROM", first);
    q.bind("PTO", last);
    q.bind("PER", perPatient);
    // The block compares EXTRA with I, which runs on across chunks, so the surplus rows are handed
    // out once and not again in every chunk.
    q.bind("EXTRA", extra);
    q.execute();
    q.close();
    // A full commit, so the next round starts a new transaction. If a later chunk fails, the
    // earlier ones stay in the file. Work the caller left pending in this transaction is committed
    // with the first chunk.
    tr->commit();
  }
}

}  // namespace dbcheck
