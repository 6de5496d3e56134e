// Rules of the agenda configuration document without a window: agenda table
// names, colour squares read by key, migration of group-only documents, group
// names and stored times.
#include <gtest/gtest.h>

#include "AgendaConfig.h"
#include "IniFile.h"

using namespace agenda;

namespace {

// Checks the configuration functions against documents held in memory: a test hands INI text to
// doc(), runs a read, write or migration on the resulting IniFile and compares what comes back.
// The tests share no document, so they can run in any order. Inside a test the order counts,
// because later expectations read the document that earlier writes have changed. Names, times and
// holidays need no document and are checked directly, mostly from tables of cases.
settings::IniFile doc(const QString& text) {
  settings::IniFile ini;
  ini.SetText(text);
  return ini;
}

}  // namespace

// The typed name is trimmed, upper-cased and its inner spaces become underscores: "  sala 2 "
// gives SALA_2. Reserved names are refused whatever their case, and "gest attesa" shows that this
// holds for the spaced form too. 31 characters are the longest name accepted.
TEST(AgendaConfig, NewAgendaTableNames) {
  const struct {
    const char* typed;
    const char* table;  // "" = refused
  } cases[] = {
      {"Mario Rossi", "MARIO_ROSSI"},
      {"  sala 2 ", "SALA_2"},
      {"Igiene_1", "IGIENE_1"},
      {"Sala\"; drop table IMPOSTAZIONI; --", ""},
      {"Studio è", ""},
      {"rossi-bianchi", ""},
      {"A234567890123456789012345678901", "A234567890123456789012345678901"},  // 31
      {"A2345678901234567890123456789012", ""},                               // 32
      {"impostazioni", ""},
      {"Note", ""},
      {"gest attesa", ""},
      {"Log_google", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NewAgendaTableName(QString::fromUtf8(c.typed)), c.table) << c.typed;
  EXPECT_TRUE(CreateAgendaTableSql("MARIO_ROSSI").startsWith("CREATE TABLE \"MARIO_ROSSI\" (DATA DATE NOT NULL"));
}

// A square left unset must not move the colours and meanings after it.
TEST(AgendaConfig, ColourSquaresAndMeaningsKeepTheirPlaces) {
  // Colour keys count from 0 but meaning keys from 1, so the meaning 3=igiene belongs to square 2,
  // whose colour is 2=65280.
  settings::IniFile ini = doc("[Barra Colori]\n0=255\n2=65280\n15=16711680\n[Hint Colori]\n1=urgente\n3=igiene\n");
  const QList<TColor> colours = ReadColourSquares(ini);
  // The size must be asserted first: a shorter list would make the index 15 below run past its
  // end.
  ASSERT_EQ(colours.size(), kColourSquares);
  EXPECT_EQ(colours[0], 255);
  EXPECT_EQ(colours[1], 0);
  EXPECT_EQ(colours[2], 65280);
  EXPECT_EQ(colours[15], 16711680);
  const QStringList hints = ReadColourHints(ini);
  EXPECT_EQ(hints[0], "urgente");
  EXPECT_EQ(hints[1], "");
  EXPECT_EQ(hints[2], "igiene");

  QList<TColor> changed = colours;
  // Colour 0 is also what an unset square reads as, so writing it must remove the old key 0=255
  // rather than store a zero.
  changed[0] = 0;
  changed[1] = 128;
  changed[3] = TColor(0xFF000018);  // a system colour is not stored
  QStringList newHints = hints;
  newHints[0].clear();
  WriteColourSquares(ini, changed, newHints);
  EXPECT_EQ(ini.ReadSectionValues("Barra Colori"), QStringList({"1=128", "2=65280", "15=16711680"}));
  EXPECT_EQ(ini.ReadSectionValues("Hint Colori"), QStringList({"3=igiene"}));
  EXPECT_EQ(ReadColourSquares(ini)[2], 65280);
}

// [Agenda] fixes the rows and their order. Colours are looked up by agenda name, while [Medico] is
// keyed the other way round, operator=agenda, so its order does not matter.
TEST(AgendaConfig, AgendaRowsTakeColourAndOperatorByName) {
  settings::IniFile ini = doc(
      "[Agenda]\nRossi=ROSSI\nSala Igiene=SALA_IGIENE\n[Barra Agende Agenda]\nSala Igiene=65280\n"
      "[Medico]\nBB=sala igiene\nAA=Rossi\n");
  const QList<TAgendaRow> rows = ReadAgendaRows(ini);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].op, "AA");
  EXPECT_EQ(rows[0].colore, 0);
  EXPECT_EQ(rows[1].file, "SALA_IGIENE");
  EXPECT_EQ(rows[1].op, "BB");  // case-insensitive
  EXPECT_EQ(rows[1].colore, 65280);
  // Writing replaces the earlier rows instead of merging with them; with no operator left, the
  // [Medico] section itself must go.
  WriteAgendaRows(ini, {{"Bianchi", "BIANCHI", 255, ""}});
  EXPECT_EQ(ini.ReadSectionValues("Agenda"), QStringList({"Bianchi=BIANCHI"}));
  EXPECT_FALSE(ini.SectionExists("Medico"));
}

TEST(AgendaConfig, GroupOnlyDocumentsAreMigratedOnce) {
  settings::IniFile two = doc(
      "[Gruppi]\nAgenda=\nOrto=\n[Agenda]\n[Orto]\nVerdi=VERDI\n[Barra Agende Orto]\nVerdi=128\n");
  // an empty [Agenda] section counts as no agendas
  EXPECT_TRUE(MigrateAgendaGroups(two));
  EXPECT_EQ(two.ReadSectionValues("Agenda"), QStringList({"Verdi=VERDI"}));
  // The colours move along with the agendas, from the section of Orto to that of Agenda.
  EXPECT_EQ(two.ReadInteger("Barra Agende Agenda", "Verdi"), 128);
  EXPECT_FALSE(MigrateAgendaGroups(two));  // has agendas now

  settings::IniFile one = doc("[Gruppi]\nOrto=\n[Orto]\nVerdi=VERDI\n");
  EXPECT_FALSE(MigrateAgendaGroups(one));
  // A declined migration must not leave an empty [Agenda] section behind.
  EXPECT_FALSE(one.SectionExists("Agenda"));
}

// Group names become parts of section names, so brackets and other INI punctuation are refused, as
// is a name like "Barra Agende X", which would collide with the colour section of a group X.
TEST(AgendaConfig, GroupNames) {
  const struct {
    const char* name;
    const char* refusal;  // "" = accepted
  } cases[] = {
      {"Ortodonzia", ""},
      {"abc", ""},
      {"agenda", "Nome non consentito"},
      {"AGENDA", "Nome non consentito"},
      {"Setup", "Nome non consentito"},        // would share the display settings' section
      {"Barra Agende X", "Nome non consentito"},
      {"ab", "Scegliere un nome di almeno 3 caratteri"},
      {"a]b[c", "Il nome del gruppo non può contenere [ ] = ; # né a capo"},
      {"x=y", "Il nome del gruppo non può contenere [ ] = ; # né a capo"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupNameRefusal(QString::fromUtf8(c.name)), QString::fromUtf8(c.refusal)) << c.name;
  // The group Agenda, in any case, uses the bare section name; other groups append theirs.
  EXPECT_EQ(GroupDaysSection("agenda"), "Giorni");
  EXPECT_EQ(GroupHoursSection("Orto"), "Orari Orto");
}

// The group "Agenda" keeps its working days under "Giorni Agenda"; a document written
// before reads "Giorni" until "Giorni Agenda" exists. A new practice works Monday to
// Saturday: its Sunday is closed until it is ticked.
TEST(AgendaConfig, WorkingDaysOfTheGroupAgenda) {
  EXPECT_EQ(GroupWorkdaysSection("Agenda"), "Giorni Agenda");
  EXPECT_EQ(GroupWorkdaysSection("Orto"), "Giorni Orto");
  settings::IniFile ini;
  // Days count from 0 for Monday to 6 for Sunday.
  EXPECT_TRUE(ReadGroupWorkday(ini, "Agenda", 5));
  EXPECT_FALSE(ReadGroupWorkday(ini, "Agenda", 6));  // nothing written yet
  ini.SetText("[Giorni]\r\n4=0\r\n[Giorni Orto]\r\n5=0\r\n");
  EXPECT_FALSE(ReadGroupWorkday(ini, "Agenda", 4));
  EXPECT_TRUE(ReadGroupWorkday(ini, "Agenda", 5));
  EXPECT_FALSE(ReadGroupWorkday(ini, "Orto", 5));
  EXPECT_TRUE(ReadGroupWorkday(ini, "Orto", 6));  // a missing day works
  // One key is enough to create the new section and end the fallback for the whole week: day 4,
  // closed under [Giorni], opens because the new section has no key 4.
  ini.WriteInteger("Giorni Agenda", "0", 0);
  EXPECT_TRUE(ReadGroupWorkday(ini, "Agenda", 4));  // the older section is no longer read
  EXPECT_FALSE(ReadGroupWorkday(ini, "Agenda", 0));
  EXPECT_FALSE(ReadGroupWorkday(ini, "Agenda", 6));
  ini.WriteInteger("Giorni Agenda", "6", 1);
  EXPECT_TRUE(ReadGroupWorkday(ini, "Agenda", 6));
}

// Dot and colon both separate, and seconds may follow. Unreadable text yields the second argument,
// 9:00, which differs from the other expected times so that a fallback cannot pass for a parsed
// value.
TEST(AgendaConfig, StoredTimes) {
  EXPECT_EQ(ReadAgendaTime("08.30", QTime(9, 0)), QTime(8, 30));
  EXPECT_EQ(ReadAgendaTime("8:30", QTime(9, 0)), QTime(8, 30));
  EXPECT_EQ(ReadAgendaTime("14.00.00", QTime(9, 0)), QTime(14, 0));
  EXPECT_EQ(ReadAgendaTime("mattina", QTime(9, 0)), QTime(9, 0));
  EXPECT_EQ(AgendaTimeText(QTime(8, 5)), "08.05");
}

// Easter Monday moves with the year: Easter falls on 5 April 2026 and 28 March 2027, so 6 April
// and 29 March are closed. Easter Sunday itself is not reported, and a null date gives false.
TEST(AgendaConfig, NationalHolidaysIncludeEasterMonday) {
  const struct {
    QDate day;
    bool closed;
  } cases[] = {{QDate(2026, 12, 25), true}, {QDate(2027, 1, 6), true},  {QDate(2026, 4, 6), true},
               {QDate(2027, 3, 29), true},  {QDate(2026, 4, 5), false}, {QDate(2027, 3, 30), false},
               {QDate(2026, 6, 2), true},   {QDate(2026, 12, 24), false}, {QDate(), false}};
  for (const auto& c : cases) EXPECT_EQ(agenda::FestivitaNazionale(c.day), c.closed) << c.day.toString().toStdString();
}
