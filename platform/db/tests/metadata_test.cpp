/*
 * Builds databases from lists of DDL and compares the text dumps of their schemas. Two lists that
 * describe the same schema in different orders must give equal dumps, and a changed column must
 * give a different one. Each dump comes from a newly created database in a temporary folder, so
 * the comparison covers what the engine stored and not the DDL as written.
 */
#include <gtest/gtest.h>

#include "FbDatabase.h"
#include "TestSupport.h"

namespace {

// The same schema written in two orders, with different layout and auto-named constraints.
const QStringList kOrderA = {
    "CREATE DOMAIN D_FLAG AS CHAR(1) DEFAULT 'N' CHECK (VALUE IN ('S','N'))",
    "CREATE TABLE ANAGRAFICA (CODICE_CLIENTE INTEGER NOT NULL PRIMARY KEY, COGNOME VARCHAR(40),"
    " ATTIVO D_FLAG, SALDO NUMERIC(15,2) DEFAULT 0, CHECK (SALDO >= 0))",
    "CREATE TABLE CARTELLE (NUMERO_CARTELLA INTEGER NOT NULL, CODICE_CLIENTE INTEGER"
    " REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON DELETE CASCADE, NOTE BLOB SUB_TYPE TEXT,"
    " UNIQUE (NUMERO_CARTELLA))",
    "CREATE DESCENDING INDEX IDX_COGNOME ON ANAGRAFICA (COGNOME)",
    "CREATE GENERATOR GEN_CARTELLE",
    "CREATE EXCEPTION E_NEGATIVO 'Saldo negativo'",
    "CREATE VIEW V_CLIENTI (CODICE, COGNOME) AS SELECT CODICE_CLIENTE, COGNOME FROM ANAGRAFICA",
    "CREATE PROCEDURE DOPPIO (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 2; SUSPEND; END",
    "CREATE TRIGGER CARTELLE_BI FOR CARTELLE ACTIVE BEFORE INSERT POSITION 0 AS BEGIN"
    " NEW.NUMERO_CARTELLA = GEN_ID(GEN_CARTELLE, 1); END",
};
// Columns are reordered, keys and checks move into ALTER TABLE, and the primary key gets a name
// that the first list leaves out. A statement still has to follow what it refers to: the foreign
// key comes after ANAGRAFICA and its key, the trigger after its table and generator. DUMMY is
// dropped last, so it must leave no trace in the dump.
const QStringList kOrderB = {
    "CREATE EXCEPTION E_NEGATIVO 'Saldo negativo'",
    "CREATE GENERATOR GEN_CARTELLE",
    "CREATE TABLE DUMMY (X INTEGER)",  // shifts the engine's own numbering
    "CREATE DOMAIN D_FLAG AS CHAR(1) DEFAULT 'N' CHECK (VALUE IN ('S','N'))",
    "CREATE TABLE ANAGRAFICA (SALDO NUMERIC(15,2) DEFAULT 0, COGNOME VARCHAR(40), ATTIVO D_FLAG,"
    " CODICE_CLIENTE INTEGER NOT NULL)",
    "ALTER TABLE ANAGRAFICA ADD CONSTRAINT PK_ANAG PRIMARY KEY (CODICE_CLIENTE)",
    "ALTER TABLE ANAGRAFICA ADD CHECK (SALDO >= 0)",
    "CREATE PROCEDURE DOPPIO (X INTEGER) RETURNS (Y INTEGER) AS\nBEGIN\n  Y = X * 2;\n  SUSPEND;\nEND",
    "CREATE TABLE CARTELLE (NOTE BLOB SUB_TYPE TEXT, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER NOT NULL)",
    "ALTER TABLE CARTELLE ADD UNIQUE (NUMERO_CARTELLA)",
    "ALTER TABLE CARTELLE ADD FOREIGN KEY (CODICE_CLIENTE) REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON DELETE CASCADE",
    "CREATE TRIGGER CARTELLE_BI FOR CARTELLE ACTIVE BEFORE INSERT POSITION 0 AS BEGIN\n"
    "  NEW.NUMERO_CARTELLA = GEN_ID(GEN_CARTELLE, 1);\nEND",
    "CREATE DESCENDING INDEX IDX_COGNOME ON ANAGRAFICA (COGNOME)",
    "CREATE VIEW V_CLIENTI (CODICE, COGNOME) AS SELECT CODICE_CLIENTE, COGNOME FROM ANAGRAFICA",
    "DROP TABLE DUMMY",
};

// The statements run in list order on one connection, and the dump is taken before the database
// object goes out of scope. Give each call in the same folder its own file name, since each one
// creates a database.
QString build(lmtest::TempDir& dir, const QString& name, const QStringList& ddl) {
  db::Database d;
  d.setDatabaseName(dir.file(name));
  d.createDatabase();
  for (const QString& s : ddl) d.executeImmediate(s);
  return db::metadataDump(&d);
}

}  // namespace

TEST(MetadataDump, SameSchemaInAnyOrderGivesSameText) {
  lmtest::TempDir dir;
  const QString a = build(dir, "a.fdb", kOrderA);
  const QString b = build(dir, "b.fdb", kOrderB);
  EXPECT_EQ(a, b);
  for (const char* part : {"TABLE ANAGRAFICA", "PRIMARY KEY (CODICE_CLIENTE)",
                           "FOREIGN KEY (CODICE_CLIENTE) REFERENCES ANAGRAFICA (CODICE_CLIENTE)",
                           "ON DELETE CASCADE", "CHECK (SALDO >= 0)", "INDEX IDX_COGNOME DESC (COGNOME)",
                           "COLUMN ATTIVO CHAR(1) CHARSET UTF8 DOMAIN D_FLAG", "GENERATOR GEN_CARTELLE",
                           "MESSAGE Saldo negativo", "IN 0 X INTEGER", "SOURCE BEGIN Y = X * 2; SUSPEND; END",
                           "ON CARTELLE TYPE 1 POSITION 0 ACTIVE", "VIEW V_CLIENTI",
                           "COLUMN SALDO NUMERIC(15,2) DEFAULT 0", "UNIQUE (NUMERO_CARTELLA)"})
    EXPECT_TRUE(a.contains(part)) << part << "\n" << a.toStdString();
  // Firebird gives INTEG_ names to unnamed constraints and RDB$ names to its own objects, with
  // numbers that depend on creation order.
  EXPECT_FALSE(a.contains("INTEG_"));
  EXPECT_FALSE(a.contains("RDB$"));
}

TEST(MetadataDump, ChangedColumnShows) {
  lmtest::TempDir dir;
  // Adjacent literals join into one list element, so index 1 is the whole ANAGRAFICA statement.
  // The edit works on a copy and leaves kOrderA as it was.
  QStringList changed = kOrderA;
  changed[1].replace("COGNOME VARCHAR(40)", "COGNOME VARCHAR(50)");
  EXPECT_NE(build(dir, "a.fdb", kOrderA), build(dir, "c.fdb", changed));
  QStringList nullable = kOrderA;
  nullable[2].replace("NUMERO_CARTELLA INTEGER NOT NULL", "NUMERO_CARTELLA INTEGER");
  nullable[2].replace(" UNIQUE (NUMERO_CARTELLA)", " CHECK (1 = 1)");
  EXPECT_NE(build(dir, "a2.fdb", kOrderA), build(dir, "n.fdb", nullable));
}
