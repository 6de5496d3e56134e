// Patients and folders copied, merged, duplicated and deleted over real data files:
// two files whose columns stand in another order and whose keys overlap, a
// refusing trigger to fail a run half way.
#include <gtest/gtest.h>

#include <QTextDocument>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "patient/PatientTransfer.h"
#include "RichText.h"

using namespace transfer;

namespace {

// File A: 5 ROSSI MARIO (badge B5) with two folders, an invoice (100) with a line,
// a payment (101), a chart series (head 100 billed on 100 and paid on 101, row
// 101 attached), a symbol, a recall, a prescription with a detail; 6 and 7 to
// merge into him; 8 without a badge.
// A fresh copy for each test.
QString fileA() {
  return pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (5, 'ROSSI', 'MARIO', 'B5', 0)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (6, 'ROSSI', 'M.', 'B6', 0)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (7, 'ROSSI', 'MARIO G.', 'B7', 0)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (8, 'SENZA', 'BADGE', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DESCR_PREV, PREVENTIVO, ACCONTI, DISATTIVA) "
      "values (5, 1, 1, 'Conservativa', 'Preventivo A', 300, 100, '0')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, PREVENTIVO, DISATTIVA) values (5, 2, 1, 'Igiene', 80, '0')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (6, 1, 1, 'Sei', '0')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (7, 1, 1, 'Sette A', '0')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (7, 3, 1, 'Sette B', '0')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (8, 1, 1, 'Otto', '0')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, IMPORTO) values (5, 1, 100, 1, 'F1', 123.45)",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, IMPORTO) values (5, 1, 101, 2, 'P1', 50)",
      "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO) "
      "values (5, 1, 100, 1, 'Otturazione', 123.45)",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, PREZZO, IDFATT, IDPAG) "
      "values (5, 1, 100, 0, '11', 'OTT', 'Otturazione', 123.45, 100, 101)",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE) "
      "values (5, 1, 101, 100, '11', 'OTT', 'Allegato')",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE) "
      "values (6, 1, 200, 0, '21', 'EST', 'Estrazione')",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE) "
      "values (7, 3, 300, 0, '31', 'IG', 'Igiene')",
      "insert into SCLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID, NOME) values (5, 1, 7, 'Corona')",
      "insert into SCLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID, NOME) values (7, 3, 8, 'Ponte')",
      "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, MOTIVO_RICHIAMO) values (5, 1, 'Igiene')",
      "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, MOTIVO_RICHIAMO) values (6, 2, 'Controllo')",
      "insert into PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE, SINTESI) values (5, 1, 'Antibiotico')",
      "insert into PRESCR_DETT (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT, SNOMECOMM) values (5, 1, 1, 'AMOX')",
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, TESTO) values (1, 7, 'nota di sette')",
  });
}

// File B: its CARTELLE columns in another order (DESCR_PREV and TIPO moved up front), a column of its
// own in CLINICA, patient 9 VERDI whose keys equal A's (folder 1, invoice 100,
// chart row 100), and generators about to give exactly A's keys again.
QString fileB() {
  {
    const QString path = pattest::newFileWith({
        "alter table CARTELLE alter DESCR_PREV position 3",
        "alter table CARTELLE alter TIPO position 4",
        "alter table CLINICA add SOLO_B varchar(10) default 'b'",
    });
    auto d = pattest::open(path);
    for (const char* sql :
         {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (9, 'VERDI', 'ANNA', 'B9', 0)",
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (9, 1, 1, 'Verdi', '0')",
          "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, IMPORTO) values (9, 1, 100, 1, 'V1', 10)",
          "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, IDFATT) "
          "values (9, 1, 100, 0, '48', 'EST', 'Verdi', 100)"})
      pattest::exec(d.get(), sql);
    for (const auto& [g, v] : {std::pair{"COD_CONTAB_GEN", 99}, {"COD_CLIN_GEN", 99}, {"COD_AN_GEN", 20}})
      db::setGenerator(d.get(), d->defaultTransaction(), g, v);
    d->defaultTransaction()->commit();
    return path;
  }
}

QStringList rows(db::Database& d, const QString& sql) {
  d.defaultTransaction()->startIfNeeded();
  d.defaultTransaction()->commitRetaining();  // see what others committed
  return pattest::rows(&d, sql);
}

// Every row a patient has, table by table ("" when none).
QString traces(db::Database& d, int code) {
  QStringList out;
  for (const QString& t : FolderTables() + QStringList{"ANAGRAFICA", "RICHIAMI", "NOTE", "PRESCRIZIONE", "PRESCR_DETT"}) {
    const QStringList r = rows(d, QString("select count(*) from %1 where CODICE_CLIENTE = %2").arg(t).arg(code));
    if (!r.isEmpty() && r[0] != "0") out << t + "=" + r[0];
  }
  return out.join(' ');
}

class Transfer : public ::testing::Test {
protected:
  std::unique_ptr<db::Database> a = pattest::open(fileA());
  std::unique_ptr<db::Database> b = pattest::open(fileB());
};

}  // namespace

// A whole patient: columns by name, new keys drawn first (equal to the old ones of
// another patient), every link rewritten once; a second copy replaces him.
TEST_F(Transfer, APatientCopiedWholeKeepsHisLinks) {
  const TCopyResult r = CopyPatient(*a, *b, 5, {}, {});
  EXPECT_FALSE(r.replaced);
  EXPECT_EQ(r.codiceDest, 21);
  EXPECT_EQ(rows(*b, "select COGNOME, NOME, BADGE from ANAGRAFICA where CODICE_CLIENTE = 21"), QStringList{"ROSSI|MARIO|B5"});
  EXPECT_EQ(rows(*b, "select NUMERO_CARTELLA, TIPO, DESCR_PREV, PREVENTIVO from CARTELLE where CODICE_CLIENTE = 21 order by 1"),
            QStringList({"1|Conservativa|Preventivo A|300", "2|Igiene||80"}));
  // invoice 100 -> 100 and payment 101 -> 101 are new keys that only look like the old ones;
  // chart 100 -> 100, 101 -> 101, its series and links follow the maps
  EXPECT_EQ(rows(*b, "select AUTOID, NUMERO, IMPORTO from CONTAB where CODICE_CLIENTE = 21 order by 1"),
            QStringList({"100|F1|123.45", "101|P1|50"}));
  EXPECT_EQ(rows(*b, "select AUTOID, DESCRIZIONE from DETTAGLIOFAT where CODICE_CLIENTE = 21"), QStringList{"100|Otturazione"});
  EXPECT_EQ(rows(*b, "select AUTOID, PROGRESSIVO, IDFATT, IDPAG, SOLO_B from CLINICA where CODICE_CLIENTE = 21 order by 1"),
            QStringList({"100|0|100|101|b", "101|100|||b"}));
  EXPECT_EQ(rows(*b, "select count(*) from SCLINICA where CODICE_CLIENTE = 21"), QStringList{"1"});
  EXPECT_EQ(rows(*b, "select MOTIVO_RICHIAMO from RICHIAMI where CODICE_CLIENTE = 21"), QStringList{"Igiene"});
  EXPECT_EQ(rows(*b, "select P.SINTESI, D.SNOMECOMM from PRESCRIZIONE P join PRESCR_DETT D on D.CODICE_CLIENTE = "
                     "P.CODICE_CLIENTE and D.ID_PRESCRIZIONE = P.ID_PRESCRIZIONE where P.CODICE_CLIENTE = 21"),
            QStringList{"Antibiotico|AMOX"});
  // VERDI keeps what he had
  EXPECT_EQ(rows(*b, "select AUTOID, IDFATT from CLINICA where CODICE_CLIENTE = 9"), QStringList{"100|100"});
  EXPECT_EQ(rows(*b, "select NUMERO from CONTAB where CODICE_CLIENTE = 9"), QStringList{"V1"});

  // again: the same badge is the same patient, replaced under his code, nothing twice
  db::setGenerator(b.get(), b->defaultTransaction(), "COD_CONTAB_GEN", 500);
  b->defaultTransaction()->commit();
  const TCopyResult again = CopyPatient(*a, *b, 5, {}, {});
  EXPECT_TRUE(again.replaced);
  EXPECT_EQ(again.codiceDest, 21);
  EXPECT_EQ(rows(*b, "select count(*) from ANAGRAFICA where BADGE = 'B5'"), QStringList{"1"});
  EXPECT_EQ(rows(*b, "select AUTOID, IDFATT, IDPAG from CLINICA where CODICE_CLIENTE = 21 and PROGRESSIVO = 0"),
            QStringList{"102|501|502"});
  EXPECT_EQ(traces(*b, 21), "CARTELLE=2 CONTAB=2 DETTAGLIOFAT=1 CLINICA=2 SCLINICA=1 ANAGRAFICA=1 RICHIAMI=1 PRESCRIZIONE=1 PRESCR_DETT=1");
  // the source is as it was
  EXPECT_EQ(traces(*a, 5), "CARTELLE=2 CONTAB=2 DETTAGLIOFAT=1 CLINICA=2 SCLINICA=1 ANAGRAFICA=1 RICHIAMI=1 PRESCRIZIONE=1 PRESCR_DETT=1");
}

// A patient without a badge receives one in his own file before the match.
TEST_F(Transfer, APatientWithoutBadgeGetsOneFirst) {
  const TCopyResult r = CopyPatient(*a, *b, 8, {}, [] { return QString("NEW8"); });
  EXPECT_EQ(rows(*a, "select BADGE from ANAGRAFICA where CODICE_CLIENTE = 8"), QStringList{"NEW8"});
  EXPECT_EQ(rows(*b, QString("select BADGE from ANAGRAFICA where CODICE_CLIENTE = %1").arg(r.codiceDest)), QStringList{"NEW8"});
  EXPECT_THROW(CopyPatient(*a, *a, 5, {}, {}), lm::Error);  // source equal to destination
}

// Chosen folders, added or replacing; only images: no amounts; without the
// accounting the chart rows link no invoice.
TEST_F(Transfer, ChosenFoldersAndContents) {
  TCopyOptions o;
  o.folders = {1};
  o.contab = false;
  CopyPatient(*a, *b, 5, o, {});
  EXPECT_EQ(rows(*b, "select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = 21"), QStringList{"1"});
  EXPECT_EQ(rows(*b, "select IDFATT, IDPAG from CLINICA where CODICE_CLIENTE = 21 and PROGRESSIVO = 0"), QStringList{"|"});
  o.appendFolders = true;
  const TCopyResult added = CopyPatient(*a, *b, 5, o, {});
  EXPECT_EQ(added.folders.value(1), 2);
  EXPECT_EQ(rows(*b, "select NUMERO_CARTELLA, TIPO from CARTELLE where CODICE_CLIENTE = 21 order by 1"),
            QStringList({"1|Conservativa", "2|Conservativa"}));
  o.appendFolders = false;
  o.folders = {2};
  o.clinica = false;
  CopyPatient(*a, *b, 5, o, {});  // replacing: his folders go, the chosen one comes
  EXPECT_EQ(rows(*b, "select NUMERO_CARTELLA, PREVENTIVO, ACCONTI from CARTELLE where CODICE_CLIENTE = 21"),
            QStringList{"2||"});
  EXPECT_EQ(traces(*b, 21), "CARTELLE=1 ANAGRAFICA=1");
}

// A refusing trigger half way: the destination is as it was, the source too.
TEST_F(Transfer, AFailureHalfWayLeavesBothFilesWhole) {
  pattest::execCommitted(b.get(), "create exception NO_SYMBOLS 'simboli rifiutati'");
  b->defaultTransaction()->commit();
  pattest::exec(b.get(), "create trigger REFUSE_SYMBOLS for SCLINICA before insert as begin exception NO_SYMBOLS; end");
  b->defaultTransaction()->commit();
  const QString before = traces(*b, 21) + "/" + rows(*b, "select count(*) from CONTAB").join("");
  EXPECT_THROW(CopyPatient(*a, *b, 5, {}, {}), std::exception);
  EXPECT_EQ(traces(*b, 21) + "/" + rows(*b, "select count(*) from CONTAB").join(""), before);
  EXPECT_EQ(traces(*a, 5), "CARTELLE=2 CONTAB=2 DETTAGLIOFAT=1 CLINICA=2 SCLINICA=1 ANAGRAFICA=1 RICHIAMI=1 PRESCRIZIONE=1 PRESCR_DETT=1");
  // and a merge refused half way changes nothing either
  pattest::exec(a.get(), "create exception NO_NOTES 'note rifiutate'");
  a->defaultTransaction()->commit();
  pattest::exec(a.get(), "create trigger REFUSE_NOTES for NOTE before update as begin exception NO_NOTES; end");
  a->defaultTransaction()->commit();
  EXPECT_THROW(MergePatients(*a, 5, {6, 7}, false), std::exception);
  EXPECT_EQ(traces(*a, 7), "CARTELLE=2 CLINICA=1 SCLINICA=1 ANAGRAFICA=1 NOTE=1");
}

// Merged patients: their folders follow the survivor's last, with every row; nothing of them stays.
TEST_F(Transfer, MergedPatientsBecomeFoldersOfTheFirst) {
  MergePatients(*a, 5, {6, 7}, false);
  EXPECT_EQ(rows(*a, "select NUMERO_CARTELLA, TIPO from CARTELLE where CODICE_CLIENTE = 5 order by 1"),
            QStringList({"1|Conservativa", "2|Igiene", "3|Sei", "4|Sette A", "5|Sette B"}));
  EXPECT_EQ(rows(*a, "select NUMERO_CARTELLA, DESCRIZIONE from CLINICA where CODICE_CLIENTE = 5 and AUTOID >= 200 order by 1"),
            QStringList({"3|Estrazione", "5|Igiene"}));
  EXPECT_EQ(rows(*a, "select NUMERO_CARTELLA from SCLINICA where CODICE_CLIENTE = 5 and SIMB_ID = 8"), QStringList{"5"});
  EXPECT_EQ(rows(*a, "select count(*) from RICHIAMI where CODICE_CLIENTE = 5"), QStringList{"2"});
  EXPECT_EQ(rows(*a, "select TESTO from NOTE where CODICE_CLIENTE = 5"), QStringList{"nota di sette"});
  EXPECT_EQ(traces(*a, 6) + traces(*a, 7), "");
}

// Deleting a patient or a folder leaves nothing behind.
TEST_F(Transfer, DeletionLeavesNothingBehind) {
  DeleteFolder(*a, 5, 1);
  EXPECT_EQ(traces(*a, 5), "CARTELLE=1 ANAGRAFICA=1 RICHIAMI=1 PRESCRIZIONE=1 PRESCR_DETT=1");
  DeletePatient(*a, 5);
  EXPECT_EQ(traces(*a, 5), "");
}

// A folder duplicated with and without its accounting.
TEST_F(Transfer, DuplicatedFolder) {
  const int plain = DuplicateFolder(*a, 5, 1, {});
  EXPECT_EQ(plain, 3);
  EXPECT_EQ(rows(*a, "select TIPO from CARTELLE where CODICE_CLIENTE = 5 and NUMERO_CARTELLA = 3"), QStringList{"Conservativa"});
  EXPECT_EQ(rows(*a, "select count(*), min(IDFATT), min(IDPAG) from CLINICA where CODICE_CLIENTE = 5 and NUMERO_CARTELLA = 3"),
            QStringList{"2||"});
  EXPECT_EQ(rows(*a, "select count(*) from CONTAB where CODICE_CLIENTE = 5 and NUMERO_CARTELLA = 3"), QStringList{"0"});
  TDuplicateOptions o;
  o.contab = true;
  o.simboli = false;
  const int full = DuplicateFolder(*a, 5, 1, o);
  EXPECT_EQ(full, 4);
  // the copied treatment points at the copied invoice and payment, its attached row at the copied head
  const QStringList chart = rows(*a, "select C.PROGRESSIVO, F.NUMERO, P.NUMERO, C.AUTOID from CLINICA C "
                                     "left join CONTAB F on F.CODICE_CLIENTE = C.CODICE_CLIENTE and F.AUTOID = C.IDFATT and F.NUMERO_CARTELLA = 4 "
                                     "left join CONTAB P on P.CODICE_CLIENTE = C.CODICE_CLIENTE and P.AUTOID = C.IDPAG and P.NUMERO_CARTELLA = 4 "
                                     "where C.CODICE_CLIENTE = 5 and C.NUMERO_CARTELLA = 4 order by C.PROGRESSIVO");
  ASSERT_EQ(chart.size(), 2);
  EXPECT_TRUE(chart[0].startsWith("0|F1|P1|"));
  EXPECT_EQ(chart[1].section('|', 0, 0), chart[0].section('|', 3, 3));
  EXPECT_EQ(rows(*a, "select D.DESCRIZIONE from DETTAGLIOFAT D join CONTAB F on F.CODICE_CLIENTE = D.CODICE_CLIENTE and "
                     "F.NUMERO_CARTELLA = D.NUMERO_CARTELLA and F.AUTOID = D.AUTOID where D.NUMERO_CARTELLA = 4"),
            QStringList{"Otturazione"});
  EXPECT_EQ(rows(*a, "select count(*) from SCLINICA where CODICE_CLIENTE = 5 and NUMERO_CARTELLA = 4"), QStringList{"0"});
}

// Folders merged: rows moved, notes joined under their captions, clean-ups, the others gone.
TEST_F(Transfer, MergedFolders) {
  QTextDocument n1, n2;
  n1.setPlainText("note della prima");
  n2.setPlainText("note della seconda");
  for (const auto& [f, doc] : {std::pair{1, &n1}, {2, &n2}}) {
    db::Query q(a.get(), a->defaultTransaction());
    a->defaultTransaction()->startIfNeeded();
    q.setSQL("update CARTELLE set NOTE_CLINICHE = :R where CODICE_CLIENTE = 5 and NUMERO_CARTELLA = :N");
    q.bind("R", richtext::WriteRtf(doc));
    q.bind("N", f);
    q.execute();
  }
  a->defaultTransaction()->commit();
  pattest::exec(a.get(), "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, PREZZO) "
                         "values (5, 2, 150, 0, '12', 'IG', 40)");
  a->defaultTransaction()->commit();
  MergeFolders(*a, 5, 1, {2}, {}, {{2, "01/02/2024 Igiene"}});
  EXPECT_EQ(rows(*a, "select NUMERO_CARTELLA, PREVENTIVO, ACCONTI, DISATTIVA from CARTELLE where CODICE_CLIENTE = 5"),
            QStringList{"1|0|0|1"});
  EXPECT_EQ(rows(*a, "select NUMERO_CARTELLA, count(*), sum(PREZZO) from CLINICA where CODICE_CLIENTE = 5 group by 1"),
            QStringList{"1|3|0"});
  const QString notes = richtext::RtfToPlainText(
      rows(*a, "select NOTE_CLINICHE from CARTELLE where CODICE_CLIENTE = 5").value(0).toUtf8());
  EXPECT_TRUE(notes.contains("note della prima")) << notes.toStdString();
  EXPECT_TRUE(notes.contains("------ 01/02/2024 Igiene ------")) << notes.toStdString();
  EXPECT_GT(notes.indexOf("note della seconda"), notes.indexOf("------ 01/02/2024 Igiene")) << notes.toStdString();
  EXPECT_THROW(MergeFolders(*a, 5, 1, {}, {}, {}), lm::Error);  // fewer than two folders
}
