// The settings text of the agenda database through TDM1: groups and view rows,
// file groups, hours and slot lengths, operators and masks, fonts, per-user
// files, activity codes in both forms, re-planned stretches, half days, and the
// settings row written back.
#include "AgendaFixtures.h"

using namespace agtest;

namespace {

// Members are destroyed in reverse order, so the data module goes first, while the prompter and
// the program folder still exist.
struct Started {
  ProgramFolder folder;
  ui::ScriptedPrompter prompter;
  std::unique_ptr<TDM1> dm;
};

// A data module started on the fresh database with this general text (and views).
std::unique_ptr<Started> start(const QString& text, const QList<QPair<QString, QString>>& views = {},
                               const QString& vista = QString(), const std::function<void(TDM1&)>& before = {}) {
  // The settings row and the program folder must be ready before the module starts, because
  // DataModuleCreate reads them. An empty vista writes no view key at all.
  const QString file = newAgendaDb();
  writeSettings(file, text, views);
  auto s = std::make_unique<Started>();
  s->folder.setAgenda(file);
  if (!vista.isEmpty()) s->folder.config().WriteString("Database Ag", "vista", vista);
  s->prompter.setAcknowledgeBoxes(true);
  s->dm = std::make_unique<TDM1>();
  // Runs after construction but before the start, for hooks that have to be in place when
  // DataModuleCreate calls them.
  if (before) before(*s->dm);
  s->dm->DataModuleCreate();
  return s;
}

// Walks the whole dataset and leaves it past the last row, so a caller that then reads single
// fields must call first() again. A field without a value appears as empty text.
QStringList column(ds::DataSet& d, const QString& field) {
  QStringList out;
  for (d.first(); !d.eof(); d.next()) out << d.fieldByName(field).asString();
  return out;
}

// Gives each agenda as "name=table" in the order of listAg, so one comparison covers names, tables
// and order.
QStringList agendas(const TDM1& dm) {
  QStringList out;
  for (const TAgendaLine& l : dm.listAg) out << l.agenda + "=" + l.file;
  return out;
}

}  // namespace

TEST(DM1Settings, GroupsViewsAndHours) {
  // Several agendas may share a table: Rossi and Verdi both use ROSSI, Bianchi and Neri both use
  // BIANCHI. Hours, bar colours and working days are set per group, in sections ending in the
  // group's name.
  const QString text = settingsText(
      {"[Gruppi]", "Studio=1", "Sala=1", "Esterni=1", "[Studio]", "Rossi=ROSSI", "[Sala]", "Bianchi=BIANCHI",
       "Verdi=ROSSI", "[Esterni]", "Neri=BIANCHI", "[Orari Studio]", "Ora Iniziale=08:30", "Ora Finale=13.00",
       "Intervallo=0", "[Orari Sala]", "Intervallo=20", "[Orari]", "Ora Pomeriggio=15.00", "[Barra Agende Studio]",
       "Rossi=255", "[Giorni Studio]", "5=0", "6=0", "[Medico]", "AB=rossi", "[0]", "Rossi=0011"});
  // In a view a value of 0 hides an entry. This one hides the agenda Verdi and the whole group
  // Esterni, so Studio keeps Rossi and Sala keeps Bianchi, one agenda each.
  const QString view = settingsText({"[Agende]", "Verdi=0", "[Gruppi]", "Esterni=0"});
  {
    auto s = start(text, {{"Ingresso", view}}, "Ingresso");
    TDM1& dm = *s->dm;
    EXPECT_TRUE(dm.isAgSql);
    EXPECT_EQ(dm.listGr, QStringList({"Studio", "Sala"}));
    EXPECT_EQ(agendas(dm), QStringList({"Rossi=ROSSI", "Bianchi=BIANCHI"}));
    EXPECT_EQ(dm.listNumAg, QStringList({"1", "1"}));
    EXPECT_EQ(dm.oraPom, QTime(15, 0));
    EXPECT_EQ(column(dm.dxOrari, "Gruppo"), QStringList({"Studio", "Sala"}));
    EXPECT_EQ(column(dm.dxOrari, "Intervallo"), QStringList({"30", "20"}));  // 0 in a group reads as 30
    // The operator is matched to the agenda without regard to case: "AB=rossi" reaches the agenda
    // Rossi.
    EXPECT_EQ(column(dm.dxOrari, "Op"), QStringList({"AB", ""}));
    EXPECT_EQ(column(dm.dxOrari, "Colore"), QStringList({"255", "0"}));
    // The column() calls above left the dataset past its end.
    dm.dxOrari.first();
    // Times are read with either separator: "08:30" here and "13.00" on the next line.
    EXPECT_EQ(dm.dxOrari.fieldByName("OraIn").asTime(), QTime(8, 30));
    EXPECT_EQ(dm.dxOrari.fieldByName("OraFin").asTime(), QTime(13, 0));
    // This text has no ID_Web section and the field is null. In the next test the section exists,
    // and Rossi, which it does not list, reads 0.
    EXPECT_TRUE(dm.dxOrari.fieldByName("ID_Web").isNull());
    ASSERT_EQ(dm.GiorniGruppo.size(), 2u);
    // Days are counted from 0, so "5=0" and "6=0" clear the last two of the seven.
    EXPECT_EQ(dm.GiorniGruppo[0], (std::array<int, 7>{1, 1, 1, 1, 1, 0, 0}));
    ASSERT_EQ(dm.OrariAgenda.size(), 2u);
    // The indexes are agenda, then day. Section [0] supplies the text of Rossi for day 0; an
    // agenda and day without an entry get 65 ones.
    EXPECT_EQ(dm.OrariAgenda[0][0], "0011");
    EXPECT_EQ(dm.OrariAgenda[1][3], QString(65, '1'));
    EXPECT_TRUE(s->prompter.texts().isEmpty());
  }
  // The first row is never a view; without a view row everything shows.
  for (const QString& vista : {QString("Generale"), QString("Altra")}) {
    auto s = start(text, {{"Ingresso", view}}, vista);
    // "Generale" is the first row and "Altra" is not a row at all. Either way nothing is hidden:
    // all three groups and all four agendas remain.
    EXPECT_EQ(s->dm->listGr.size(), 3) << vista.toStdString();
    EXPECT_EQ(s->dm->listAg.size(), 4u);
  }
}

TEST(DM1Settings, NoGroupsFileGroupsAndEmptyLists) {
  {
    auto s = start(settingsText({"[Agenda]", "Rossi=ROSSI", "Bianchi=BIANCHI", "[Orari]", "Intervallo=0",
                                 "[ID_Web Agenda]", "Bianchi=7", "[Barra Agende Agenda]", "Bianchi=99"}));
    TDM1& dm = *s->dm;
    EXPECT_FALSE(dm.isAgSql);
    EXPECT_EQ(dm.listGr, QStringList({"Agenda"}));
    EXPECT_EQ(dm.listNumAg, QStringList({"2"}));
    EXPECT_EQ(column(dm.dxOrari, "Intervallo"), QStringList({"0", "0"}));  // stays 0 without groups
    EXPECT_EQ(column(dm.dxOrari, "ID_Web"), QStringList({"0", "7"}));
    EXPECT_EQ(column(dm.dxOrari, "Colore"), QStringList({"0", "99"}));
  }
  {
    auto s = start(settingsText({"[File Gruppi]", "Sede2=/dati/sede2.fdb", "[Gruppi]", "Studio=1", "[Studio]",
                                 "Rossi=ROSSI", "[Agenda]", "Bianchi=BIANCHI"}));
    // A file group takes precedence: although [Gruppi] and [Studio] are filled in, the agendas
    // come from [Agenda] alone, so Bianchi is listed and Rossi is not.
    EXPECT_FALSE(s->dm->isAgSql);
    EXPECT_EQ(s->dm->listFileGr, QStringList({"Sede2=/dati/sede2.fdb"}));
    EXPECT_EQ(agendas(*s->dm), QStringList({"Bianchi=BIANCHI"}));
  }
  {
    auto s = start(settingsText({"[Setup]", "Modalita=1"}));
    // A text without agendas does not stop the start: the list stays empty and one message is
    // shown.
    EXPECT_TRUE(s->dm->listAg.empty());
    EXPECT_EQ(s->prompter.texts(), QStringList({"Attenzione. nessuna tabella agenda impostata"}));
    EXPECT_TRUE(s->dm->ModProtetta);
  }
}

TEST(DM1Settings, DisplaySwitchesFontsOperatorsAndWindowHooks) {
  int timer = 0;
  bool addDb = true;
  const QString text = settingsText(
      {"[Gruppi]", "A1=1", "A2=1", "[A1]", "Rossi=ROSSI", "[A2]", "Bianchi=BIANCHI", "[Setup]",
       "Font=Arial,10,1000,clRed", "Pwd Modalita1=uno", "Testo protetto=Riservato", "Icona protetta=0",
       "DefaultRowHeight=22", "Colore Caselle=12345", "[btp]", "m=0", "[Mosta Op]", "Mostra=1", "InGriglia=0",
       "[Barra Colori]", "a=255", "b=65280", "[Hint Colori]", "1=Prima visita", "[Operatori]", "AB=Dott. Rossi",
       "CD=Dott.ssa Bianchi", "[2]", "Orario CD=000111"});
  // The hooks are set before the start because the module reports the timer and the add-database
  // switch while it starts. They write to locals declared before s, which therefore outlive the
  // module.
  auto s = start(text, {}, QString(), [&](TDM1& dm) {
    dm.windowHooks.applySettings = [&](int ms, bool, bool) { timer = ms; };
    dm.windowHooks.showAddDatabase = [&](bool v) { addDb = v; };
  });
  TDM1& dm = *s->dm;
  EXPECT_EQ(dm.font.family(), "Arial");
  EXPECT_TRUE(dm.font.bold());
  EXPECT_EQ(dm.fontColor, clRed);
  EXPECT_EQ(dm.Pwd1, "uno");
  EXPECT_EQ(dm.TxtProtect, "Riservato");
  EXPECT_FALSE(dm.IcoPretect);
  EXPECT_FALSE(dm.ModProtettaVisible);
  EXPECT_TRUE(dm.impModProtettaVisible);
  EXPECT_TRUE(dm.MostraOp);
  EXPECT_FALSE(dm.MostraOpGriglia);
  EXPECT_EQ(dm.DefaultRowHeight, 22);
  EXPECT_EQ(dm.ColorApp, 12345);
  // Each decimal value becomes six hex digits under a key built from its letter: a=255 gives
  // ColorA=0000FF and b=65280 gives ColorB=00FF00.
  EXPECT_EQ(dm.CustomColors, QStringList({"ColorA=0000FF", "ColorB=00FF00"}));
  EXPECT_EQ(dm.listHint, QStringList({"1=Prima visita"}));
  EXPECT_EQ(column(dm.kbMemOP, "SIGLA"), QStringList({"AB", "CD"}));
  ASSERT_EQ(dm.OrariOperatore.size(), 2u);
  // The indexes are operator, then day: section [2] with "Orario CD" fills the second operator's
  // day 2. AB has no entry there and gets the default of 65 ones.
  EXPECT_EQ(dm.OrariOperatore[1][2], "000111");
  EXPECT_EQ(dm.OrariOperatore[0][2], QString(65, '1'));
  EXPECT_EQ(timer, 60000);
  EXPECT_FALSE(addDb);  // two groups

  // The per-user row height wins; an unreadable font text keeps the current font.
  dm.ScriviIntAgendaIni("Setup", "DefaultRowHeight", 30);
  EXPECT_TRUE(QFile::exists(TDM1::CartellaDatiUtente() + "/Lumetra/Agenda.ini"));
  dm.ScriviIntVisione("Visione", "Vista", 2);
  // The default passed is 0, so reading 2 proves that the value was really stored.
  EXPECT_EQ(dm.LeggiIntVisione("Visione", "Vista", 0), 2);
  // Only the font text changes. The settings row still says DefaultRowHeight=22, so the 30 read
  // after the reload can only come from the user's own file.
  writeSettings(dm.listDB[0]->databaseName(), QString(text).replace("Arial,10,1000,clRed", "Arial;10"));
  dm.SetImpostazioni(true);
  EXPECT_EQ(dm.DefaultRowHeight, 30);
  EXPECT_EQ(dm.font.family(), "Arial");
  EXPECT_EQ(dm.fontColor, clRed);
}

TEST(DM1Settings, ActivityCodesInBothForms) {
  // 09.00 to 10.00 every 30 minutes: n = 3 slots, tables of 5.
  auto s = start(settingsText({"[Agenda]", "Rossi=ROSSI", "Bianchi=BIANCHI", "[Orari]", "Ora Iniziale=09.00",
                               "Ora Finale=10.00", "Intervallo=30", "[Attivita]", "Igiene=255", "Chirurgia=65280",
                               "[Attivita 0]", "Rossi=01a3", "Bianchi=2,x,1,0,2", "[Attivita 6]",
                               "Rossi=1111111", "[Attivita Assegna]", "OP=1"}));
  TDM1& dm = *s->dm;
  // The module puts its own "exclude" entry at index 0, so the configured activities count from 1.
  // A code in the slot texts is an index into this list: 1 is Igiene, 2 is Chirurgia.
  EXPECT_EQ(dm.listAtt, QStringList({"<Escludi attività>=0", "Igiene=255", "Chirurgia=65280"}));
  EXPECT_TRUE(dm.AttAssOp);
  ASSERT_EQ(dm.NumeriAttivita.size(), 2u);
  ASSERT_EQ(dm.NumeriAttivita[0].size(), 5u);
  // Picks one day out of a table indexed by agenda, slot and day. The lambda below does the same
  // for colours, where a slot without one gives empty text.
  const auto nums = [&](int a, int w) {
    QList<int> out;
    for (const auto& slot : dm.NumeriAttivita[size_t(a)]) out << slot[size_t(w)];
    return out;
  };
  const auto cols = [&](int a, int w) {
    QStringList out;
    for (const auto& slot : dm.ColoriAttivita[size_t(a)]) out << slot[size_t(w)].toString();
    return out;
  };
  // Digit form: every digit is kept, a colour only for a known activity.
  EXPECT_EQ(nums(0, 0), QList<int>({0, 1, 0, 3, 0}));
  // For "01a3" the letter counts as 0 and the fifth slot, which has no digit, is 0 as well. Code 3
  // stays in the numbers but has no colour, because the list ends at 2.
  EXPECT_EQ(cols(0, 0), QStringList({"", "255", "", "", ""}));
  // Comma form: the text after the last comma is dropped, a code that is not a number marks nothing.
  EXPECT_EQ(nums(1, 0), QList<int>({2, 0, 1, 0, 0}));
  // For "2,x,1,0,2" the x gives 0 and the final 2 is lost, so only the first and third slots are
  // coloured.
  EXPECT_EQ(cols(1, 0), QStringList({"65280", "", "255", "", ""}));
  // Codes past slot n+1 are not read.
  EXPECT_EQ(nums(0, 6), QList<int>({1, 1, 1, 1, 1}));

  // "Intervallo" 0 without groups: 15-minute slots and 100 of them.
  writeSettings(dm.listDB[0]->databaseName(),
                settingsText({"[Agenda]", "Rossi=ROSSI", "[Orari]", "Intervallo=0", "[Attivita]", "Igiene=255"}));
  dm.SetImpostazioni(true);
  // Finterv is a fraction of a day: 15 of its 1440 minutes.
  EXPECT_DOUBLE_EQ(dm.Finterv, 15 / 1440.0);
  // The tables are rebuilt on reload, not extended: the new text has one agenda, so one table is
  // left. It has 102 entries, the 100 slots plus the same two extra as above.
  ASSERT_EQ(dm.NumeriAttivita.size(), 1u);
  EXPECT_EQ(dm.NumeriAttivita[0].size(), 102u);
}

TEST(DM1Settings, ReplannedStretchesAndHalfDays) {
  auto s = start(twoAgendas() + settingsText({"[Attivita]", "Igiene=255"}));
  TDM1& dm = *s->dm;
  // Set directly on the module instead of through the settings text, so a reload before the checks
  // below could replace it.
  dm.oraPom = QTime(10, 30);
  const QString file = dm.listDB[0]->databaseName();
  // The first row names the table in lower case, and the calls below still find it with "Rossi"
  // and "ROSSI". Igiene is the only activity configured, so ID 1 has a colour and ID 7 has none.
  exec(file, {"insert into GEST_ATTIVITA (DATA, ORAIN, ID, ORAFIN, TBAGENDA, ID_ATTIVITA) values ('2026-12-14', "
              "'09:00', 1, '10:00', 'rossi', 1)",
              "insert into GEST_ATTIVITA (DATA, ORAIN, ID, ORAFIN, TBAGENDA, ID_ATTIVITA) values ('2026-12-15', "
              "'09:00', 2, '10:00', 'ROSSI', 7)"});
  // Builds a week grid in memory: one row every 30 minutes from 9:00 and one column per day, C1 to
  // C7, all left without a value. Six rows end at 11:30, twenty at 18:30.
  const auto grid = [](int rows) {
    auto t = std::make_unique<ds::MemDataSet>();
    t->addField("ora", ds::FieldType::Time);
    for (int c = 1; c <= 7; ++c) t->addField(QString("C%1").arg(c), ds::FieldType::Integer);
    t->open();
    for (int i = 0; i < rows; ++i) {
      t->append();
      t->fieldByName("ora").setAsTime(QTime(9, 0).addSecs(i * 1800));
      t->post();
    }
    return t;
  };
  auto g = grid(6);
  // With -1 each date of the range goes to its own column: 14 December, a Monday, fills C1. The
  // stretch ends before 10:00, so only the rows 9:00 and 9:30 take the colour.
  dm.Gest_Attivita_Spostate(QDate(2026, 12, 14), QDate(2026, 12, 20), "Rossi", *g, -1);
  EXPECT_EQ(column(*g, "C1"), QStringList({"255", "255", "", "", "", ""}));
  EXPECT_EQ(column(*g, "C2"), QStringList({"", "", "", "", "", ""}));  // activity 7 does not exist
  // A column number replaces the one worked out from the date: the same Monday now lands in C3.
  dm.Gest_Attivita_Spostate(QDate(2026, 12, 14), QDate(2026, 12, 14), "ROSSI", *g, 3);
  EXPECT_EQ(column(*g, "C3"), QStringList({"255", "255", "", "", "", ""}));

  // Half days: the row of "Ora Pomeriggio" divides, else half the rows.
  const struct {
    TShowOrary show;
    int rows;
    bool withOra;
    QStringList left;
  } cases[] = {
      {dsAll, 6, true, {"09:00", "09:30", "10:00", "10:30", "11:00", "11:30"}},
      {dsMorning, 6, true, {"09:00", "09:30", "10:00", "10:30"}},
      {dsAfternoon, 6, true, {"10:30", "11:00", "11:30"}},
  };
  // The dividing row belongs to both halves: with "Ora Pomeriggio" at 10:30, the morning ends with
  // that row and the afternoon begins with it.
  for (const auto& c : cases) {
    auto t = grid(c.rows);
    dm.FShowOrary = c.show;
    dm.Gest_OreVisibili(t.get());
    QStringList left;
    for (t->first(); !t->eof(); t->next()) left << t->fieldByName("ora").asTime().toString("hh:mm");
    EXPECT_EQ(left, c.left) << int(c.show);
    EXPECT_EQ(t->tag(), 0);
  }
  // 20 rows and no row at "Ora Pomeriggio": rows 1-10 in the morning, from row 10 in the afternoon.
  dm.oraPom = QTime(23, 0);
  for (TShowOrary show : {dsMorning, dsAfternoon}) {
    auto t = grid(20);
    dm.FShowOrary = show;
    dm.Gest_OreVisibili(t.get());
    // Half of 20 is 10. The morning keeps rows 1 to 10; the afternoon keeps rows 10 to 20, which
    // makes 11. Row 10 is at 13:30, nine half hours after 9:00, and appears in both.
    EXPECT_EQ(t->recordCount(), show == dsMorning ? 10 : 11);
    t->first();
    EXPECT_EQ(t->fieldByName("ora").asTime(), show == dsMorning ? QTime(9, 0) : QTime(13, 30));
  }
}

TEST(DM1Settings, TheSettingsRowIsWrittenBack) {
  auto s = start(twoAgendas());
  TDM1& dm = *s->dm;
  // Loads the settings text of the first database into iniLocal. The edit below changes only that
  // copy until SalvaIniLocale writes it to the table.
  dm.ApriIniLocale(0);
  ASSERT_TRUE(dm.iniLocal);
  dm.iniLocal->WriteString("Setup", "Testo protetto", "Occupato");
  dm.SalvaIniLocale();
  const QString file = dm.listDB[0]->databaseName();
  // Still one row: saving updates the existing row and keeps its view name.
  EXPECT_EQ(scalar(file, "select count(*) from IMPOSTAZIONI").toInt(), 1);
  EXPECT_EQ(scalar(file, "select VISTA from IMPOSTAZIONI").toString(), "Generale");
  // Reading the settings again shows that the new text really reached the database.
  dm.SetImpostazioni(true);
  EXPECT_EQ(dm.TxtProtect, "Occupato");
  // An empty table gets the row "Generale".
  exec(file, {"delete from IMPOSTAZIONI"});
  // A new settings text built in memory stands in for a loaded one, as the table has no row to
  // read any more.
  dm.iniLocal = std::make_unique<settings::IniFile>();
  dm.iniLocal->WriteString("Agenda", "Rossi", "ROSSI");
  dm.SalvaIniLocale();
  EXPECT_EQ(scalar(file, "select VISTA from IMPOSTAZIONI").toString(), "Generale");
}
