// Section passwords, the document permissions of this workstation and the
// access password of a patient data file: typed text is never trimmed, only
// hashes are stored, letter case counts for sections and not for data files.
#include "DMClt.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "PasswordHash.h"
#include "QsLocale.h"
#include "ReportFixture.h"
#include "dbNameUtils.h"

using namespace rpttest;

namespace {

class Passwords : public ReportTest {
protected:
  QString data;
  void SetUp() override {
    ReportTest::SetUp();
    data = tmp.file("pazienti.gdb");
    QFile::copy(pattest::newFile(), data);
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner);
    cfg("delete from DB");
    cfg(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                "('', 0, '%1', 'SYSDBA', 'masterkey', '0', 1, '0')").arg(data));
  }
  QString filePassword() {
    auto d = pattest::open(data);
    return pattest::rows(d.get(), "select coalesce(PASSWD, '<null>') from IMPOSTAZIONI").value(0);
  }
  bool asked(const QString& part) { return shown(part); }
  // The list row of the data file, its password asked when opened.
  TRecDatabase listed(const QString& pwdfile = {}) const {
    TRecDatabase rec;
    rec.fgdb = data;
    rec.user = "SYSDBA";
    rec.pwd = "masterkey";
    rec.local = true;
    rec.loginfile = true;
    rec.pwdfile = pwdfile;
    return rec;
  }
};

}  // namespace

TEST_F(Passwords, SectionsKeepCaseAndBlanksAndAreHashed) {
  cfg("update PWD set ATTIVA = '0', PWD = 'ignorata' where SEZIONE = 3");
  cfg("update PWD set ATTIVA = '1', PWD = '  Segreta  ' where SEZIONE = 7");
  cfg("update PWD set ATTIVA = null, PWD = 'Vuota' where SEZIONE = 9");
  cfg("delete from PWD where SEZIONE in (10, 14)");
  start();
  const int before = prompter.asked().size();
  EXPECT_TRUE(dm->CanOpenSection(3));   // not active: no question
  EXPECT_TRUE(dm->CanOpenSection(14));  // missing: allowed for the registers only
  EXPECT_FALSE(dm->CanOpenSection(10));
  EXPECT_EQ(prompter.asked().size(), before);

  const struct {
    const char* typed;
    bool opens;
  } cases[] = {{"  Segreta  ", false}, {"segreta", false}, {"Segreta ", false}, {"Segreta", true}, {"SEGRETA", false}};
  for (const auto& c : cases) {
    prompter.answerText(c.typed);
    EXPECT_EQ(dm->CanOpenSection(7), c.opens) << c.typed;
    if (!c.opens) EXPECT_EQ(prompter.texts().last(), LoadLocalizedString(45034)) << c.typed;
  }
  // the clear password typed right became a hash of the text as typed
  const QString stored = cfgRows("select PWD from PWD where SEZIONE = 7").value(0);
  EXPECT_TRUE(IsPasswordHash(stored)) << stored.toStdString();
  EXPECT_TRUE(FilePasswordMatches("Segreta", stored));
  EXPECT_FALSE(FilePasswordMatches("segreta", stored));
  prompter.answerText("Segreta");
  EXPECT_TRUE(dm->CanOpenSection(7));
  prompter.cancel();
  EXPECT_FALSE(dm->CanOpenSection(7));
  prompter.answerText("Vuota");
  EXPECT_TRUE(dm->CanOpenSection(9));  // ATTIVA empty asks
  EXPECT_TRUE(prompter.texts().last().contains("Password Contabilità")) << promptTexts();
}

TEST_F(Passwords, WhereDocumentsAndSignaturesAreAllowed) {
  cfg("insert into POSTAZIONI (SIGLA, DESCRIZIONE, ALERT) values ('77', 'Firma', '1')");
  start();
  dm->PostazioneSigla = "77";
  if (!dm->IBPost->active()) dm->IBPost->open();
  dm->IBPost->refresh();
  dm->SetCurIdFile(0);
  auto reread = [&](const QString& clinic, const QString& file) {
    cfg("update IMP_CLINICA set " + clinic);
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
    auto d = pattest::open(data);
    pattest::exec(d.get(), "update IMPOSTAZIONI set " + file);
    d->defaultTransaction()->commit();
    d->close();
    dm->IBFile->close();
    dm->IBFile->open();
  };
  reread("NO_GEN_DOC = '0', SIGNED = '1'", "NO_GEN_DOC = '0'");
  EXPECT_TRUE(dm->CanMeSavePdf());
  EXPECT_TRUE(dm->CanMeFirm());
  reread("NO_GEN_DOC = '0', SIGNED = '1'", "NO_GEN_DOC = '1'");  // this file produces no documents
  EXPECT_FALSE(dm->CanMeSavePdf());
  EXPECT_FALSE(dm->CanMeFirm());
  dm->IBFile->close();
  EXPECT_TRUE(dm->CanMeSavePdf());  // with no file open only the practice counts
  dm->IBFile->open();
  reread("NO_GEN_DOC = '0', SIGNED = '0'", "NO_GEN_DOC = '0'");
  EXPECT_FALSE(dm->CanMeFirm());
  reread("SIGNED = '1'", "NO_GEN_DOC = '0'");
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::nofirmadig);
  EXPECT_FALSE(dm->CanMeFirm());
  dm->RecOpState().State.exclude(TOpState::nofirmadig);
  EXPECT_TRUE(dm->CanMeFirm());
  cfg("update POSTAZIONI set ALERT = '0' where SIGLA = '77'");
  dm->IBPost->refresh();
  EXPECT_FALSE(dm->CanMeFirm());  // not a signing workstation
  // the chosen template's flags follow
  dm->CanReadImpoStampePdf();
  EXPECT_EQ(dm->GeneraClientFirma, -1);
  EXPECT_EQ(dm->Action("ActionStampeFirma")->property("Tag").toInt(), -1);
}

TEST_F(Passwords, TheAccessPasswordOfADataFile) {
  start();
  // "No" to 45038: nothing opened, nothing written
  prompter.answer(ui::Button::No);
  dm->ImpostaPwdDatabase(0, QString(), true, nullptr);
  EXPECT_EQ(prompter.texts().last(), LoadLocalizedString(45038));
  EXPECT_EQ(filePassword(), "<null>");

  // a new password, confirmed; the list row gets the same hash
  ds::MemDataSet row;
  row.addField("PWDFILE", ds::FieldType::String, 128);
  row.open();
  prompter.answer(ui::Button::Yes).answerText(" Apri Sesamo ").answerText(" Apri Sesamo ");
  dm->ImpostaPwdDatabase(0, QString(), true, &row);
  const QString hash = filePassword();
  EXPECT_TRUE(IsPasswordHash(hash)) << hash.toStdString();
  EXPECT_EQ(row.fieldByName("PWDFILE").asString(), hash);
  EXPECT_TRUE(DataFilePasswordMatches("Apri Sesamo", hash));
  EXPECT_TRUE(DataFilePasswordMatches("apri sesamo", hash));

  // the file opens without a question when its list row carries that hash
  const TRecDatabase rec = listed(hash);
  db::Database probe;
  const int questions = prompter.asked().size();
  EXPECT_TRUE(dm->OpenDataFileWithPassword(probe, rec));
  EXPECT_EQ(prompter.asked().size(), questions);

  // "Password sul file": the current password (any letter case) is checked before a new one
  DMDialogs().ChiudiDatabase = [] { return 0; };
  prompter.answerText("Apri Sesam0");
  dm->ActionFilePasswordExecute();
  EXPECT_EQ(prompter.texts().last(), LoadLocalizedString(45034));
  EXPECT_EQ(filePassword(), hash);
  prompter.answerText("APRI SESAMO").answerText("").answerText("");
  dm->ActionFilePasswordExecute();
  EXPECT_EQ(filePassword(), "<null>");  // cleared: stored as null

  // a file that is not a patient file is left closed and unchanged
  const QString other = tmp.file("altro.gdb");
  QFile::copy(configPath(), other);
  QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
  const int asked = prompter.asked().size();
  try {
    dm->ImpostaPwdDatabase(-1, other, false, nullptr);
  } catch (const std::exception&) {
    // database errors reach the default handler
  }
  for (int i = asked; i < prompter.asked().size(); ++i)
    EXPECT_FALSE(prompter.asked()[i].kind == ui::Kind::Password) << prompter.asked()[i].text.toStdString();
}

TEST_F(Passwords, ADataFileOpensWithItsPasswordInAnyLetterCase) {
  start();
  const QString hash = DataFilePasswordHash("Chiave");
  const QString oldHash = FilePasswordHash("Chiave");  // stored while letter case counted
  enum After { Kept, CaseFreeHash };
  const struct {
    const char* name;
    QString stored, typed;
    bool opens;
    After after;
  } cases[] = {
      {"hash, same case", hash, "Chiave", true, Kept},
      {"hash, other case", hash, "CHIAVE", true, Kept},
      {"hash, wrong", hash, "Chiavi", false, Kept},
      {"old clear value, other case", "Chiave", "chiave", true, CaseFreeHash},
      {"old hash, as it was made", oldHash, "Chiave", true, CaseFreeHash},
      {"old hash, other case", oldHash, "chiave", false, Kept},
  };
  const TRecDatabase rec = listed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto d = pattest::open(data);
      pattest::exec(d.get(), "update IMPOSTAZIONI set PASSWD = '" + c.stored + "'");
      d->defaultTransaction()->commit();
      d->close();
    }
    prompter.answerText(c.typed);
    const int shownBefore = prompter.texts().size();
    db::Database probe;
    EXPECT_EQ(dm->OpenDataFileWithPassword(probe, rec), c.opens);
    EXPECT_EQ(prompter.pending(), 0);  // asked
    EXPECT_EQ(prompter.texts().mid(shownBefore).contains(LoadLocalizedString(45034)), !c.opens);
    const QString now = filePassword();
    if (c.after == Kept) {
      EXPECT_EQ(now, c.stored);
    } else {
      bool rehash = true;
      EXPECT_TRUE(IsPasswordHash(now)) << now.toStdString();
      EXPECT_TRUE(DataFilePasswordMatches("CHIAVE", now, &rehash));
      EXPECT_FALSE(rehash);
    }
  }
}
