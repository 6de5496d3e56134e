// The agenda page of the settings dialog driven through "Configurazione generale"
// on a started data module, over an agenda database made by its own script: the
// document read into the controls and written back at OK (squares by key),
// migration, new and dropped agenda tables, groups, export and import, the
// database choice, an agenda database out of reach, and the calendar connector
// (a library of the test's own).
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "BuildTree.h"
#include "DMClt.h"
#include "OperatorFixture.h"
#include "AdminDb.h"
#include "AgendaDlgs.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DbFixtures.h"
#include "GoggleSync.h"
#include "ImpostazioniDlg.h"
#include "IniFile.h"
#include "PageAgenda.h"
#include "PageAgendaCalendar.h"
#include "RegisterSettingsDialog.h"
#include "SecretStore.h"
#include "SettingsRules.h"
#include "TimeUtils.h"

namespace {

// An agenda database from its script, with two agendas and the calendar log.
QString agendaFixture() {
  // The lambda builds the database at the path it is given. Tests work on a copy of the result, so
  // their changes do not reach the cached file.
  return lmtest::cachedDatabase("settings-agenda", pattest::fingerprint(), [](const QString& p) {
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbAgenda, p, dbcheck::fixtureUser(), dbcheck::fixturePassword());
    d.setDatabaseName(p);
    d.setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
    d.open();
    // ROSSI and BIANCHI have the date and time key of an agenda. LOG_GOOGLE does not, and serves
    // as a table that must not be taken for one.
    for (const char* sql : {"create table ROSSI (DATA date not null, ORA time not null, primary key (DATA, ORA))",
                            "create table BIANCHI (DATA date not null, ORA time not null, primary key (DATA, ORA))",
                            "create table LOG_GOOGLE (ID integer)"}) {
      db::Query q(&d);
      q.setSQL(sql);
      q.execute();
      // Each table is committed on its own, because Firebird makes a new table usable after the
      // commit of the statement that created it.
      d.defaultTransaction()->commitRetaining();
    }
    d.close();
  });
}

// Gives each test its own agenda database, named in config.ini, and a data module started by the
// administrator AA. run() opens the dialog on the agenda page, store() prepares the settings
// document beforehand, and stored() and tables() look at the database from outside the dialog.
class AgendaPage : public optest::OperatorFixture {
protected:
  QString agenda;
  // Operators and config.ini are prepared before start(), which logs in as "anna" and so needs
  // that operator to exist.
  void SetUp() override {
    OperatorFixture::SetUp();
    exec("delete from OP_VAR");
    exec("delete from OPERATORI");
    addOperator("AA", "anna", {"OP_ADMIN"});
    addOperator("BB", "bruno", {});
    agenda = bin + "/database/agenda.fdb";
    ASSERT_TRUE(QFile::copy(agendaFixture(), agenda));
    QFile::setPermissions(agenda, QFile::ReadOwner | QFile::WriteOwner);
    ini("Database Ag", "File", agenda);
    start("anna");
    RegisterSettingsDialog();
  }
  // These hooks are global and may refer to locals of a finished test, so they are cleared before
  // the base fixture takes the data module down.
  void TearDown() override {
    DMDialogs().Impostazioni = nullptr;
    DMDialogs().CreaDatabase = nullptr;
    OperatorFixture::TearDown();
  }
  // The SQL dialect counts from the moment of connecting, hence the close and reopen around it.
  // Dialect 3 is the one in which DATE and TIME are separate types, as the agenda tables use them.
  std::unique_ptr<db::Database> open() {
    auto d = pattest::open(agenda);
    d->close();
    d->setSqlDialect(3);
    d->open();
    return d;
  }
  // What the agenda database holds now (committed).
  QString stored() {
    // A connection of its own cannot see what the dialog has written but not committed. Without a
    // row the result is an empty string.
    auto d = open();
    QString text;
    pattest::run(d.get(), "select IMPOSTAZIONI from IMPOSTAZIONI", [&](db::Query& q) {
      if (q.next()) text = QString::fromUtf8(q.value(0).asBytes());
    });
    return text;
  }
  void store(const QString& text) {
    auto d = open();
    // The old document goes first, so stored(), which reads a single row, finds the one inserted
    // here.
    pattest::exec(d.get(), "delete from IMPOSTAZIONI");
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values ('Generale', :T)");
    q.bind("T", text);
    q.execute();
    d->defaultTransaction()->commit();
  }
  QStringList tables() {
    QStringList t = pattest::rows(open().get(),
                                  "select rdb$relation_name from rdb$relations where rdb$system_flag = 0 "
                                  "and rdb$view_source is null");
    // Sorted, so that lists taken before and after a step can be compared directly; the callers
    // sort their expectation too.
    t.sort();
    return t;
  }
  static settings::IniFile doc(const QString& text) {
    settings::IniFile ini;
    ini.SetText(text);
    return ini;
  }
  // Opens the dialog on the agenda page and runs act while it is shown.
  void run(std::function<void(TImpostazioniDlg&, TPageAgenda&)> act) {
    // Proves that the dialog really appeared; otherwise a test whose checks never ran would pass.
    bool ran = false;
    dmtest::whenShown<TImpostazioniDlg>([&](TImpostazioniDlg& d) {
      ran = true;
      // The callback runs inside the dialog's event loop, and exceptions must not travel through
      // Qt. They are turned into test failures here.
      try {
        d.PageControl1->setCurrentIndex(settingsdlg::pgAgenda);
        act(d, *d.PageAgenda);
      } catch (const std::exception& e) {
        ADD_FAILURE() << ds::errorText(e).toStdString();
      } catch (const ui::UnansweredQuestion& q) {
        ADD_FAILURE() << "unanswered: " << q.question.text.toStdString();
      }
      // After a failure or an early return the dialog may still be open, and the trigger() below
      // would not come back until it closes.
      if (d.isVisible()) d.reject();
    });
    dm->Action("ActionImpostazioni")->trigger();
    EXPECT_TRUE(ran);
  }
  // Walks the dataset to its end and leaves the cursor there, so callers go to first() or locate()
  // a row before they read fields.
  static QStringList agendaNames(TPageAgenda& p) {
    QStringList out;
    for (p.dxOrari.first(); !p.dxOrari.eof(); p.dxOrari.next())
      out << p.dxOrari.fieldByName("Agenda").asString() + "=" + p.dxOrari.fieldByName("File").asString();
    return out;
  }
};

// A document with deliberate gaps. Colour keys count from 0 and meanings from 1: key 0 colours the
// first square and hint 1 belongs to it. Colours are numbers with red in the lowest byte, so 255
// is red and 65280 green. Square 1, hint 2 and the closing time are absent, and the font text is
// malformed, to exercise the defaults.
const char* const kDocument =
    "[Agenda]\r\nRossi=ROSSI\r\nBianchi=BIANCHI\r\n"
    "[Barra Agende Agenda]\r\nRossi=255\r\nBianchi=65280\r\n"
    "[Medico]\r\nAA=Rossi\r\n"
    "[Googleid]\r\nRossi=abc@group.calendar\r\n"
    "[Barra Colori]\r\n0=255\r\n2=65280\r\n"
    "[Hint Colori]\r\n1=urgente\r\n3=igiene\r\n"
    "[Setup]\r\nDefaultRowHeight=21\r\nbtnSincronizza=0\r\nFont=non un font\r\n"
    "[Giorni Agenda]\r\n5=0\r\n"
    "[Orari]\r\nOra Iniziale=08:30\r\nIntervallo=15\r\n"
    "[Database]\r\nTimer=60000\r\n"
    "[Operatori]\r\nBB=Operatore BB\r\n"
    "[Mosta Op]\r\nMostraAll=1\r\n"
    "[LoginGoogle]\r\nLastSync2=01/12/2026 08:00:00\r\n";

// Loads the sample document, changes a few controls, saves with OK and compares section by
// section. The squares are the delicate part: entries must keep their own keys when one in the
// middle is empty, instead of moving up.
TEST_F(AgendaPage, DocumentFillsThePageAndOkWritesItBackSquaresByKey) {
  store(kDocument);
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    EXPECT_EQ(p.EditGdbAgenda->text(), agenda);
    EXPECT_EQ(agendaNames(p), QStringList({"Rossi=ROSSI", "Bianchi=BIANCHI"}));
    p.dxOrari.first();
    EXPECT_EQ(p.dxOrari.fieldByName("Op").asString(), "AA");
    EXPECT_EQ(p.dxOrari.fieldByName("Colore").asInteger(), 255);
    EXPECT_EQ(p.SquareColour(0), 255);
    // No entry for key 1, so the square reads 0, the value for "unset".
    EXPECT_EQ(p.SquareColour(1), 0);
    EXPECT_EQ(p.SquareColour(2), 65280);
    EXPECT_EQ(p.Hints[0]->text(), "urgente");
    EXPECT_EQ(p.Hints[2]->text(), "igiene");
    EXPECT_EQ(p.cxSpinEdit2->value(), 21);
    EXPECT_FALSE(p.CheckSincronizza->isChecked());
    EXPECT_EQ(p.AgendaFont(), p.font());  // a malformed font text keeps the panel's font
    EXPECT_TRUE(p.CheckGiorni[0]->isChecked());
    // Saturday, key 5, is switched off by the document. Sunday, key 6, has no entry and is off by
    // default, whereas Monday without an entry is on.
    EXPECT_FALSE(p.CheckGiorni[5]->isChecked());
    EXPECT_FALSE(p.CheckGiorni[6]->isChecked());
    EXPECT_EQ(p.TimeDalle->time(), QTime(8, 30));
    // The document names no closing time, so this is the default.
    EXPECT_EQ(p.TimeAlle->time(), QTime(20, 0));
    EXPECT_EQ(p.SpinIntervallo->value(), 15);
    // The stored interval is in milliseconds and the control in seconds: 60000 becomes 60.
    EXPECT_EQ(p.SpinRefresh->value(), 60);
    EXPECT_EQ(p.kbmOpAg.recordCount(), 1);
    EXPECT_FALSE(p.CheckMostraOp->isChecked());  // the stored switch, read after the operator rows
    EXPECT_TRUE(p.CheckMostraAll->isChecked());
    EXPECT_TRUE(p.CheckInGriglia->isChecked());
    EXPECT_EQ(p.Calendar->LabelSync->text().left(30), "Prossima sincronizzazione: dal");

    // Square 2 unset, square 1 set, a meaning for square 2, Saturday on.
    p.ChooseColour = [](QColor& c) {
      // White or black turns into dark blue, other colours into black. So the unset square 1
      // becomes blue, and the green square 2 becomes black, which counts as unset.
      c = c == QColor(Qt::white) || c == QColor(Qt::black) ? QColor(0, 0, 128) : QColor(Qt::black);
      return true;
    };
    p.Shapes[1]->click();
    p.Shapes[2]->click();
    p.Hints[1]->setText("controllo");
    p.CheckGiorni[5]->setChecked(true);
    p.TimeAlle->setTime(QTime(19, 30));
    // The calendar id of an agenda, changed in its edit dialog.
    ASSERT_TRUE(p.dxOrari.locate("Agenda", "Bianchi"));
    // Registered before the double click, because the edit dialog is modal and the click does not
    // return until it is closed.
    dmtest::whenShown<TAgModifcaDlg>([](TAgModifcaDlg& m) {
      m.EditGoogleId->setText("bianchi@group.calendar");
      m.BtnOk->click();
    });
    p.cxGridDBAgView1DblClick();
    p.Button1->click();  // a new operator row ticks "Mostra elenco operatori in agenda"
    EXPECT_TRUE(p.CheckMostraOp->isChecked());
    d.BtnOk->click();
  });
  settings::IniFile out = doc(stored());
  // Dark blue has 128 in the highest of the three bytes: 128 * 65536 = 8388608. Key 2 is gone and
  // key 1 is new, while key 0 has not moved.
  EXPECT_EQ(out.ReadSectionValues("Barra Colori"), QStringList({"0=255", "1=8388608"}));
  EXPECT_EQ(out.ReadSectionValues("Hint Colori"), QStringList({"1=urgente", "2=controllo", "3=igiene"}));
  EXPECT_EQ(out.ReadSectionValues("Agenda"), QStringList({"Rossi=ROSSI", "Bianchi=BIANCHI"}));
  EXPECT_EQ(out.ReadSectionValues("Medico"), QStringList({"AA=Rossi"}));
  EXPECT_EQ(out.ReadString("Googleid", "Rossi"), "abc@group.calendar");
  EXPECT_EQ(out.ReadString("Googleid", "Bianchi"), "bianchi@group.calendar");
  // The page offers no control for this value here, so saving has to carry it over from the
  // document that was read.
  EXPECT_EQ(out.ReadString("LoginGoogle", "LastSync2"), "01/12/2026 08:00:00");
  // Times are read with a colon but written with a dot: 08:30 comes back as 08.30.
  EXPECT_EQ(out.ReadString("Orari", "Ora Iniziale"), "08.30");
  EXPECT_EQ(out.ReadString("Orari", "Ora Finale"), "19.30");
  EXPECT_EQ(out.ReadInteger("Giorni Agenda", "5"), 1);
  EXPECT_EQ(out.ReadInteger("Database", "Timer"), 60000);
  // The operator row added with the button was never filled in and leaves no entry.
  EXPECT_EQ(out.ReadSectionValues("Operatori"), QStringList({"BB=Operatore BB"}));
  EXPECT_EQ(out.ReadInteger("Mosta Op", "Mostra"), 1);

  // Read again, every square is where it was left.
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    EXPECT_EQ(p.SquareColour(1), 8388608);
    EXPECT_EQ(p.SquareColour(2), 0);
    EXPECT_EQ(p.Hints[2]->text(), "igiene");
    p.Hints[2]->setText("cambiato");
    d.BtnCancel->click();  // "Annulla" keeps the stored document
  });
  EXPECT_EQ(doc(stored()).ReadString("Hint Colori", "3"), "igiene");
}

// The agenda Verdi is listed under the group Orto alone, and the section "Agenda" is empty.
// Opening the page copies the agenda and its colour 128 to the general sections.
TEST_F(AgendaPage, GroupOnlyDocumentIsMigratedAndStoredOnOpening) {
  store("[Gruppi]\r\nAgenda=\r\nOrto=\r\n[Agenda]\r\n[Orto]\r\nVerdi=VERDI\r\n[Barra Agende Orto]\r\nVerdi=128\r\n");
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    EXPECT_EQ(agendaNames(p), QStringList({"Verdi=VERDI"}));
    // Closed with "Annulla" on purpose: the migrated document checked below must have been stored
    // on opening, not by OK.
    d.BtnCancel->click();
  });
  settings::IniFile out = doc(stored());
  EXPECT_EQ(out.ReadSectionValues("Agenda"), QStringList({"Verdi=VERDI"}));
  EXPECT_EQ(out.ReadInteger("Barra Agende Agenda", "Verdi"), 128);
}

// A typed name becomes a table name in capitals with underscores for spaces, while the agenda
// keeps the name as typed. Refused are quotes and other signs, accented letters, names that give
// an existing table ("log google" would be LOG_GOOGLE), and a name of 32 characters, one above
// Firebird's classic limit of 31.
TEST_F(AgendaPage, NewAgendaTablesFromTypedNames) {
  const struct {
    const char* typed;
    const char* table;  // "" = refused, nothing created
  } cases[] = {
      {"Mario Rossi", "MARIO_ROSSI"},
      {"sala 2", "SALA_2"},
      {"x\"; drop table IMPOSTAZIONI; --", ""},
      {"Sala è", ""},
      {"impostazioni", ""},
      {"log google", ""},
      {"A2345678901234567890123456789012", ""},
  };
  const QStringList before = tables();
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    QStringList expected = before;
    QStringList rows;
    for (const auto& c : cases) {
      prompter.clear();
      // The answer is queued first, as the click asks for the name and waits for it.
      prompter.answerText(QString::fromUtf8(c.typed));
      p.ButtonNewAg->click();
      if (*c.table) {
        expected << c.table;
        rows << QString::fromUtf8(c.typed) + "=" + c.table;
      } else {
        EXPECT_TRUE(shown("Nome di agenda non valido")) << c.typed;
      }
      expected.sort();
      // Compared after each name: an accepted table exists at once, before OK, and a refused one
      // leaves the list as it was.
      EXPECT_EQ(tables(), expected) << c.typed;
      // Rows stay in the order of creation, unlike the sorted table list.
      EXPECT_EQ(agendaNames(p), rows);
    }
    prompter.clear();
    prompter.cancel();
    p.ButtonNewAg->click();  // Cancel does nothing
    EXPECT_EQ(p.dxOrari.recordCount(), 2);
    d.BtnOk->click();
  });
  EXPECT_EQ(doc(stored()).ReadSectionValues("Agenda"), QStringList({"Mario Rossi=MARIO_ROSSI", "sala 2=SALA_2"}));
}

// The table name of a row comes from the document and cannot be relied on, so the drop has to
// check it against the real agenda tables first. The rows name the settings table, other service
// tables, a table that does not exist, and a name with a second statement attached.
TEST_F(AgendaPage, DropRemovesOnlyAgendaTables) {
  // Rows an imported or hand-edited document may hold.
  store(
      "[Agenda]\r\nRossi=rossi\r\nConfig=IMPOSTAZIONI\r\nNote=NOTE\r\nAttesa=GEST_ATTESA\r\nLog=LOG_GOOGLE\r\n"
      "Strana=ROSSI; drop table BIANCHI\r\nSparita=NESSUNA\r\n");
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    const QStringList kept = tables();
    for (const char* name : {"Config", "Note", "Attesa", "Log", "Strana", "Sparita"}) {
      ASSERT_TRUE(p.dxOrari.locate("Agenda", name));
      prompter.clear();
      p.ButtonDropAg->click();
      EXPECT_TRUE(shown("non è un'agenda del database delle agende")) << name;
      // The whole list is compared, so a drop of some other table, such as BIANCHI through the
      // attached statement, would be noticed too.
      EXPECT_EQ(tables(), kept) << name;
      EXPECT_TRUE(p.dxOrari.locate("Agenda", name));
    }
    // The document spells this table "rossi" in small letters, yet it is matched to ROSSI and can
    // be dropped.
    ASSERT_TRUE(p.dxOrari.locate("Agenda", "Rossi"));
    // Answering No must leave the table alone; the same click with Yes then removes table and row.
    prompter.answer(ui::Button::No);
    p.ButtonDropAg->click();
    EXPECT_TRUE(tables().contains("ROSSI"));
    prompter.answer(ui::Button::Yes);
    p.ButtonDropAg->click();
    EXPECT_FALSE(tables().contains("ROSSI"));
    EXPECT_TRUE(tables().contains("BIANCHI"));
    EXPECT_FALSE(p.dxOrari.locate("Agenda", "Rossi"));
    d.BtnCancel->click();
  });
}

// Follows one group from its name to its removal. Saving, renaming and deleting each write the
// document at once, so stored() is read while the dialog is still open.
TEST_F(AgendaPage, GroupsAreNamedFilledSavedRenamedAndRemoved) {
  store("[Agenda]\r\nRossi=ROSSI\r\nBianchi=BIANCHI\r\n[Barra Agende Agenda]\r\nRossi=255\r\n");
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    p.PageControl3->setCurrentIndex(3);
    p.TabSheet27Show();
    EXPECT_TRUE(p.TabSheet27->isEnabled());
    EXPECT_EQ(p.ComboBoxGr->count(), 0);
    // A group's name becomes a section of the document, so it must not meet an existing one:
    // "AGENDA" differs from "Agenda" by case alone, and "Setup" holds other settings. A closing
    // bracket would break the section header.
    for (const char* bad : {"AGENDA", "ab", "Setup", "a]b"}) {
      prompter.clear();
      prompter.answerText(bad);
      p.ButtonGrNew->click();
      EXPECT_EQ(p.ComboBoxGr->count(), 0) << bad;
      EXPECT_EQ(prompter.texts().size(), 2) << bad;  // the prompt and its refusal
    }
    prompter.answerText("Igiene");
    p.ButtonGrNew->click();
    ASSERT_EQ(p.ComboBoxGr->currentText(), "Igiene");
    // The selection dialog is modal, so its answer has to be in place before the button is
    // clicked.
    dmtest::whenShown<TAgSelectDlg>([](TAgSelectDlg& s) {
      s.cxGrid1->setCurrentRow(0);  // Rossi
      s.accept();
    });
    p.BtnGrAgAdd->click();
    EXPECT_EQ(p.ListGrAg->count(), 1);
    p.CheckGrGiorni[6]->setChecked(false);
    p.BtnGrAgSave->click();
    EXPECT_TRUE(shown("Gruppo Igiene Salvato"));
    settings::IniFile saved = doc(stored());
    EXPECT_EQ(saved.ReadSection("Gruppi"), QStringList({"Igiene"}));
    EXPECT_EQ(saved.ReadSectionValues("Igiene"), QStringList({"Rossi=ROSSI"}));
    // The group takes over the colour the agenda has in the general list.
    EXPECT_EQ(saved.ReadInteger("Barra Agende Igiene", "Rossi"), 255);
    EXPECT_EQ(saved.ReadInteger("Giorni Igiene", "6"), 0);

    prompter.answerText("Chirurgia");
    p.ButtonGrRen->click();
    settings::IniFile renamed = doc(stored());
    EXPECT_EQ(renamed.ReadSection("Gruppi"), QStringList({"Chirurgia"}));
    // The sections move to the new name, and nothing stays under the old one.
    EXPECT_FALSE(renamed.SectionExists("Igiene"));
    EXPECT_EQ(renamed.ReadSectionValues("Chirurgia"), QStringList({"Rossi=ROSSI"}));

    prompter.answer(ui::Button::Yes);
    p.ButtonGrDel->click();
    settings::IniFile removed = doc(stored());
    // Removing the last group takes the list of groups away too, along with the group's own
    // sections; the agendas themselves stay.
    EXPECT_FALSE(removed.SectionExists("Gruppi"));
    EXPECT_FALSE(removed.SectionExists("Chirurgia"));
    EXPECT_FALSE(removed.SectionExists("Giorni Chirurgia"));
    EXPECT_EQ(removed.ReadSectionValues("Agenda"), QStringList({"Rossi=ROSSI", "Bianchi=BIANCHI"}));
    d.BtnCancel->click();
  });
}

// Exports the stored document, offers two files that are not configurations, then imports a valid
// one. An import is stored straight away, so "Annulla" does not bring the old document back.
TEST_F(AgendaPage, ExportAndImportOfTheConfiguration) {
  store(kDocument);
  const QString exported = tmp.file("agenda_config.txt");
  const QString binary = tmp.file("foto.txt");
  const QString noSections = tmp.file("note.txt");
  const QString other = tmp.file("altra.txt");
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // The length is given because the bytes include zeros: taken as a plain C string, the data would
  // stop after the first 8 of its 16 bytes.
  write(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  write(noSections, "solo testo\r\nsenza sezioni\r\n");
  write(other, "[Agenda]\r\nVerdi=VERDI\r\n");
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    QString chosen;
    // Refers to the variable, not a copy of it, so each step just assigns the path that the next
    // command is to receive.
    p.ChooseFile = [&](bool) { return chosen; };
    chosen = exported;
    p.Esporta();
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must hold the document exactly as stored, line ends included.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), stored());
    for (const QString& bad : {binary, noSections}) {
      prompter.clear();
      chosen = bad;
      p.Importa();
      EXPECT_TRUE(shown("non è una configurazione delle agende")) << bad.toStdString();
      // A refused file must leave the stored document untouched, not just show the message.
      EXPECT_EQ(stored(), QString::fromUtf8(kDocument));
    }
    chosen = other;
    p.Importa();
    EXPECT_EQ(agendaNames(p), QStringList({"Verdi=VERDI"}));
    d.BtnCancel->click();
  });
  EXPECT_EQ(stored(), "[Agenda]\r\nVerdi=VERDI\r\n");
}

// The page has to open even without its database. Since nothing was read, OK must not write an
// empty document or ask anything.
TEST_F(AgendaPage, AgendaDatabaseOutOfReachLeavesThePageEmptyAndSavesNothing) {
  const QString missing = bin + "/database/nessuna.fdb";
  ini("Database Ag", "File", missing);
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    EXPECT_FALSE(p.Ag.Connected());
    EXPECT_EQ(p.dxOrari.recordCount(), 0);
    EXPECT_TRUE(p.EditGdbAgenda->text().isEmpty());
    d.BtnOk->click();
  });
  EXPECT_TRUE(prompter.unanswered().isEmpty());
  // Trying to connect must not create the file that was missing.
  EXPECT_FALSE(QFile::exists(missing));
}

// A patient file is a valid database of the wrong kind. It is refused both when chosen in the
// dialog and when config.ini already names it, and the stored agenda document survives both.
TEST_F(AgendaPage, PatientDataFileIsRefusedAsAgendaDatabase) {
  store(kDocument);
  const QString patient = bin + "/database/pazienti.fdb";
  ASSERT_TRUE(QFile::copy(pattest::newFile(), patient));
  QFile::setPermissions(patient, QFile::ReadOwner | QFile::WriteOwner);
  QString offered;
  DMDialogs().CreaDatabase = [&](TDatabaseDlgData& data) {
    // Records the kind of database asked for and whether the log-in boxes are hidden, to be
    // compared after the click.
    offered = QString::number(data.tipo) + "|" + (data.hideLoginBoxes ? "nologin" : "login");
    data.file = patient;
    data.user = dbcheck::fixtureUser();
    data.pwd = dbcheck::fixturePassword();
    return true;
  };
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    p.SpeedButtonGdbAgenda->click();
    EXPECT_EQ(offered, "3|nologin");
    EXPECT_TRUE(shown(QString::fromUtf8("il file non è un file agenda")));
    // The refusal leaves the page without a connection for the rest of this session, though
    // config.ini still names the previous agenda database.
    EXPECT_FALSE(p.Ag.Connected());
    d.BtnOk->click();  // nothing to save while not connected
  });
  settings::IniFile cfg(bin + "/config.ini");
  EXPECT_EQ(cfg.ReadString("Database Ag", "File"), agenda);
  EXPECT_EQ(stored(), QString::fromUtf8(kDocument));

  // Named in config.ini by hand, it is not read as an agenda database either.
  ini("Database Ag", "File", patient);
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    EXPECT_FALSE(p.Ag.Connected());
    EXPECT_EQ(p.dxOrari.recordCount(), 0);
    d.BtnOk->click();
  });
}

// The agenda database's login password in config.ini: an older clear one is
// offered to the database dialog as it stands and stored sealed at the choice;
// the agenda's own reader opens the database with it afterwards.
TEST_F(AgendaPage, AgendaDatabasePasswordIsStoredSealed) {
  store(kDocument);
  ini("Database Ag", "User", dbcheck::fixtureUser());
  ini("Database Ag", "pwd", dbcheck::fixturePassword());
  QString offered;
  DMDialogs().CreaDatabase = [&](TDatabaseDlgData& data) {
    // Keeps what the page offers before the hook answers; user and password are then handed back
    // unchanged.
    offered = data.pwd;
    data.file = agenda;
    return true;
  };
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    p.SpeedButtonGdbAgenda->click();
    EXPECT_EQ(offered, dbcheck::fixturePassword());
    EXPECT_TRUE(p.Ag.Connected());
    d.BtnOk->click();
  });
  settings::IniFile cfg(bin + "/config.ini");
  EXPECT_TRUE(secrets::IsSealed(cfg.ReadString("Database Ag", "pwd")));
  QFile f(bin + "/config.ini");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Searches the raw bytes of the whole file, so a clear copy left under another key would be
  // found as well.
  EXPECT_FALSE(f.readAll().contains(dbcheck::fixturePassword().toUtf8()));
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    EXPECT_TRUE(p.Ag.Connected());
    // The sealed value has to be opened again before connecting: the connection parameters carry
    // the password in clear.
    EXPECT_TRUE(p.Ag.IBDatabaseAg.params().contains("password=" + dbcheck::fixturePassword()));
    d.BtnOk->click();
  });
}

// ---------------------------------------------------------------- calendar connector

class AgendaCalendar : public AgendaPage {
protected:
  QString log;
  // The test's library runs in this same process and learns from the environment variable where to
  // log its calls, so the variable is set before the library is loaded.
  void SetUp() override {
    AgendaPage::SetUp();
    log = tmp.file("aggoogle.log");
    qputenv("LM_FAKE_AGGOOGLE_LOG", log.toLocal8Bit());
  }
  void TearDown() override {
    qunsetenv("LM_FAKE_AGGOOGLE_LOG");
    AgendaPage::TearDown();
  }
  // One call per line. A log file that does not exist means that nothing was called, which is what
  // the tests expect while the library is missing.
  QStringList calls() {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // Copied under the file name the connector opens. It is a separate step so that a test can first
  // look at the page without the library.
  void installLibrary() { ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_FAKE_AGGOOGLE), bin + "/libLMAgGoogle.so")); }
};

// Starts without the library, installs it halfway and goes on in the same dialog, so a failed
// attempt must not stop a later one. The log then shows which entries were called, in which order
// and with which files.
TEST_F(AgendaCalendar, LibraryMissingThenEntriesCalledOrSkipped) {
  store(kDocument);
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    TPageAgendaCalendar& c = *p.Calendar;
    EXPECT_EQ(c.ListFileSync->count(), 1);  // the current agenda database
    EXPECT_EQ(c.ListFileSync->item(0)->text(), agenda);
    EXPECT_FALSE(c.BtnCreaAgende->isEnabled());  // no authorisation yet
    for (QPushButton* b : {c.BtSvcInstall, c.BtSvcUnInstall, c.BtnSvcStop, c.BtnSvcStart}) EXPECT_FALSE(b->isEnabled());
    c.BtnAuth->click();
    EXPECT_TRUE(shown("Impossibile aprire libLMAgGoogle.so"));
    EXPECT_TRUE(calls().isEmpty());

    installLibrary();
    c.BtnAuth->click();
    c.LabelManualAuth->click();  // the library has no such entry: nothing happens
    c.ListFileSync->addItem(QString::fromUtf8("server:/dati/agenda è.fdb"));
    // Called directly with the button as its argument, so the step does not depend on the button
    // being enabled.
    c.BtnAuthClick(c.BtnCreaAgende);
    EXPECT_TRUE(p.Ag.Connected());  // reconnected after the library worked on it
    // A listed patient file that is not connected at the moment is passed all the same.
    const QString patient = bin + "/database/pazienti.fdb";
    ASSERT_TRUE(QFile::copy(pattest::newFile(), patient));
    QFile::setPermissions(patient, QFile::ReadOwner | QFile::WriteOwner);
    // Adds the file to the data module's list, whose last entry is then closed while staying
    // listed.
    ASSERT_TRUE(dm->AddArchiveConnection(patient));
    dm->listDB.back()->close();
    c.Button11->click();
    QStringList files;
    for (const auto& f : dm->listDB) files << f->databaseName();
    // Each line is the entry's name, a colon and its argument. The doubled backslashes stand for
    // the characters \r\n written out, as the log escapes line breaks to keep a call on one line.
    EXPECT_EQ(calls(), QStringList({"GetAuth:", QString::fromUtf8("CreaAgende:%1\\r\\nserver:/dati/agenda è.fdb").arg(agenda),
                                    "SyncContattiConfig:" + files.join("\\r\\n")}));
    d.BtnCancel->click();
  });
}

// Both the start date and the list of files are stored as soon as they change, with no OK needed;
// the test ends with "Annulla".
TEST_F(AgendaCalendar, StartDateAndFileListAreStored) {
  store(kDocument);
  run([&](TImpostazioniDlg& d, TPageAgenda& p) {
    TPageAgendaCalendar& c = *p.Calendar;
    const QDateTime chosen(QDate(2026, 11, 2), QTime(6, 45));
    // Stands in for the date dialog: returning true accepts the date placed in the argument.
    c.ChooseDateTime = [&](QDateTime& dt) {
      dt = chosen;
      return true;
    };
    c.BtnNewSyncDate->click();
    EXPECT_EQ(c.LabelSync->text(), "Prossima sincronizzazione: dal 02/11/2026 06:45:00");
    settings::IniFile out = doc(stored());
    EXPECT_EQ(out.ReadString("LoginGoogle", "ForceDate"), "1");
    // The choice is local time and the stored start is UTC, so both sides are compared as UTC,
    // whatever the time zone of the machine.
    EXPECT_EQ(settingsdlg::SyncStart(out, NowUTC()).utc, LocalToUTC(chosen));

    c.ListFileSync->addItem("altro:/agenda2.fdb");
    c.ListFileSync->clearSelection();
    c.BtDelGrAg->click();  // nothing selected: back to the current agenda database
    ASSERT_EQ(c.ListFileSync->count(), 1);
    EXPECT_EQ(c.ListFileSync->item(0)->text(), agenda);
    // The list handed to the library has to follow the visible one, so the second file must be
    // gone from both.
    EXPECT_EQ(c.Sync->FileList(), agenda);
    d.BtnCancel->click();
  });
}

}  // namespace
