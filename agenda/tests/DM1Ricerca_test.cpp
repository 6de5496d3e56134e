// Finding through TDM1: the first free slots of an agenda (every appointment
// overlapping the wanted span, masks, activities, operators, group days), the
// appointment search (criteria bound as values, reserved rows, single day,
// deletion told to the cloud), the reserved-mode passwords and the stock notes.
#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "AgendaFixtures.h"
#include "PasswordHash.h"

using namespace agtest;

namespace {

std::unique_ptr<DmBook> apri(const QString& text, bool cloud = false) { return openDm(text, cloud); }

const QDate kMon(2026, 12, 14);

QString app(const char* table, const QDate& d, const char* ora, const char* who, int tempo, const char* extra = "",
            const char* extraValues = "") {
  return QString("insert into %1 (DATA, ORA, APPUNT, TEMPO%2) values ('%3', '%4', '%5', %6%7)")
      .arg(table, extra, d.toString(Qt::ISODate), ora, who)
      .arg(tempo)
      .arg(extraValues);
}

}  // namespace

TEST(DM1Ricerca, FreeSlotsTestEveryOverlappingAppointment) {
  // Rossi 09.00-12.00 by 30 minutes; Friday's 10.00 closed; Saturday not worked, Sunday
  // worked (ticked: a new practice's Sunday is closed);
  // Tuesday's 10.00-11.00 planned for "Igiene"; operator AB with Mostra.
  QStringList s{"[Agenda]", "Rossi=ROSSI", "Bianchi=BIANCHI", "[Orari]", "Ora Iniziale=09.00", "Ora Finale=12.00",
                "Intervallo=30", "[4]", "Rossi=1101111", "[Giorni]", "5=0", "6=1", "[Attivita]", "Igiene=255",
                "Chirurgia=65280", "[Attivita 1]", "Rossi=0011000", "[Mosta Op]", "Mostra=1", "[Operatori]",
                "AB=Dott. Rossi"};
  auto b = apri(settingsText(s));
  exec(b->file, {// Monday: a long one still running at 10.00, then a short one before it.
                 app("ROSSI", kMon, "09:00", "Lungo", 3), app("ROSSI", kMon, "09:30", "Breve", 0),
                 // Tuesday: ends just before 10.00.
                 app("ROSSI", kMon.addDays(1), "09:30", "Prima", 0),
                 // Wednesday: starts inside the span.
                 app("ROSSI", kMon.addDays(2), "10:30", "Dentro", 0),
                 // Thursday: right after the span; the operator busy in another agenda.
                 app("ROSSI", kMon.addDays(3), "11:00", "Dopo", 0),
                 app("BIANCHI", kMon.addDays(3), "10:00", "Altrove", 0, ", OP", ", 'AB'")});
  TDM1& dm = *b->dm;
  const struct {
    const char* name;
    bool soloAttivi;
    int attivita, operatore;
    QDate dal, al;
    QStringList expected;
  } cases[] = {
      {"active slots only", true, 0, 0, kMon, kMon.addDays(6), {"Tue", "Thu", "Sun"}},
      {"closed slots too", false, 0, 0, kMon, kMon.addDays(6), {"Tue", "Thu", "Fri", "Sun"}},
      {"another activity", true, 2, 0, kMon, kMon.addDays(6), {"Thu", "Sun"}},
      {"the slot's activity", true, 1, 0, kMon, kMon.addDays(6), {"Tue", "Thu", "Sun"}},
      {"operator busy elsewhere", true, 0, 1, kMon, kMon.addDays(6), {"Tue", "Sun"}},
      {"first day after the last", true, 0, 0, kMon.addDays(6), kMon, {}},
      // Christmas (a Friday) and Santo Stefano are closed whatever the masks say.
      {"national holidays", false, 0, 0, QDate(2026, 12, 24), QDate(2026, 12, 27), {"Thu", "Sun"}},
  };
  for (const auto& c : cases) {
    TDM1::TRicercaLiberi r;
    r.dal = c.dal;
    r.al = c.al;
    r.ora = QTime(10, 0);
    r.unita = 2;
    r.agenda = 0;
    r.soloAttivi = c.soloAttivi;
    r.attivita = c.attivita;
    r.operatore = c.operatore;
    const auto found = dm.CercaOrariLiberi(r);
    QStringList got;
    for (const auto& f : found) got << QLocale::c().dayName(f.data.dayOfWeek(), QLocale::ShortFormat);
    EXPECT_EQ(got, c.expected) << c.name;
    for (const auto& f : found) {
      EXPECT_EQ(f.ora, QTime(10, 0));
      EXPECT_EQ(f.agenda, "Rossi");
      EXPECT_EQ(f.file, "ROSSI");
    }
  }
  // A single slot at 10.00 on Monday is still taken by the long appointment;
  // at 11.00 it is free once the long one has ended.
  TDM1::TRicercaLiberi r;
  r.dal = r.al = kMon;
  r.ora = QTime(10, 0);
  EXPECT_TRUE(dm.CercaOrariLiberi(r).empty());
  r.ora = QTime(11, 0);
  EXPECT_EQ(dm.CercaOrariLiberi(r).size(), 1u);
  // An agenda that is not in the book finds nothing.
  r.agenda = 7;
  EXPECT_TRUE(dm.CercaOrariLiberi(r).empty());
}

TEST(DM1Ricerca, SearchBindsItsCriteria) {
  auto b = apri(twoAgendas(), true);
  exec(b->file,
       {app("ROSSI", kMon, "09:00", "D''Angelo Ugo", 1, ", BADGE, OP, NOTE", ", 'DA''01', 'AB', 'lastre'"),
        app("BIANCHI", kMon.addDays(2), "10:00", "D''Angelo Ugo", 0, ", BADGE, OP, ID_WEB", ", 'DA''01', 'CD', 'w1'"),
        app("ROSSI", kMon.addDays(-1), "09:00", "D''Angelo Ugo", 0, ", BADGE", ", 'DA''01'"),
        app("ROSSI", kMon.addDays(2), "11:00", "Riservato Ugo", 0, ", BADGE, P, OP", ", 'DA''01', 1, 'AB'"),
        app("BIANCHI", kMon, "11:00", "Verdi Anna", 0, ", OP", ", 'AB'")});
  TDM1& dm = *b->dm;
  ds::MemDataSet t;
  const auto rows = [&] {
    QStringList out;
    for (t.first(); !t.eof(); t.next())
      out << t.fieldByName("Data").asDate().toString("dd") + " " + t.fieldByName("Ora").asTime().toString("hh.mm") +
                 " " + t.fieldByName("Agenda").asString();
    return out;
  };
  const struct {
    const char* name;
    TDM1::TCriteriRicerca c;
    bool riservata;
    QStringList expected;
  } cases[] = {
      {"badge with an apostrophe", {kMon, "", "DA'01", "", false}, false, {"14 09.00 Rossi", "16 10.00 Bianchi"}},
      {"reserved mode shows reserved rows", {kMon, "", "DA'01", "", false}, true,
       {"14 09.00 Rossi", "16 10.00 Bianchi", "16 11.00 Rossi"}},
      {"text with an apostrophe", {kMon, "d'angelo", "", "", false}, false, {"14 09.00 Rossi", "16 10.00 Bianchi"}},
      {"empty text lists everything", {kMon, "", "", "", false}, false,
       {"14 09.00 Rossi", "14 11.00 Bianchi", "16 10.00 Bianchi"}},
      {"operator from the day on", {kMon, "", "", "AB", false}, true, {"14 09.00 Rossi", "14 11.00 Bianchi", "16 11.00 Rossi"}},
      {"operator single day", {kMon, "", "", "AB", true}, true, {"14 09.00 Rossi", "14 11.00 Bianchi"}},
      {"operator with an apostrophe finds nothing", {kMon, "", "", "A'", false}, true, {}},
  };
  for (const auto& c : cases) {
    dm.ModProtetta = c.riservata;
    dm.RicercaAppuntamenti(c.c, t);
    EXPECT_EQ(rows(), c.expected) << c.name;
  }
  // The fields of a found row.
  dm.ModProtetta = false;
  dm.RicercaAppuntamenti({kMon, "", "DA'01", "", false}, t);
  t.first();
  EXPECT_EQ(t.fieldByName("Tempo").asInteger(), 2);
  EXPECT_EQ(t.fieldByName("M").asInteger(), 1);
  EXPECT_EQ(t.fieldByName("Giorno").asString(), "Lun");
  EXPECT_EQ(t.fieldByName("badge").asString(), "DA'01");
  t.next();
  EXPECT_EQ(t.fieldByName("id_web").asInteger(), 1);
  EXPECT_EQ(t.fieldByName("IDAg").asInteger(), 1);

  // Deleting: both rows gone, the cloud told of the one it knew, after the commit.
  std::vector<TDM1::TAppRif> del{{"ROSSI", "Rossi", 0, kMon, QTime(9, 0)},
                                 {"BIANCHI", "Bianchi", 0, kMon.addDays(2), QTime(10, 0)}};
  dm.CancellaAppuntamenti(del);
  EXPECT_EQ(scalar(b->file, "select count(*) from ROSSI where BADGE = 'DA''01'").toInt(), 2);
  EXPECT_EQ(scalar(b->file, "select count(*) from BIANCHI where BADGE = 'DA''01'").toInt(), 0);
  ASSERT_EQ(b->sent.size(), 1);
  EXPECT_EQ(b->sent[0].del, 1);
  EXPECT_EQ(b->sent[0].tbName, "BIANCHI");
  EXPECT_EQ(b->sent[0].row.value("ID_WEB").toString().trimmed(), "w1");
}

TEST(DM1Ricerca, ReservedPasswordsAreHashedAndReplaced) {
  // An access password stored in clear by an older version, no safety password.
  QString text = twoAgendas();
  text += settingsText({"[Setup]", "Pwd Modalita1=Segreta"});
  auto b = apri(text);
  TDM1& dm = *b->dm;
  using P = TDM1::TPwdProtetta;
  EXPECT_EQ(dm.VerificaPwdProtetta(""), P::Errata);
  EXPECT_EQ(dm.VerificaPwdProtetta("segreta"), P::Errata);  // letter case counts
  EXPECT_EQ(dm.VerificaPwdProtetta("Segreta"), P::Accesso);
  // The clear value is replaced by its hash, in memory and in the settings text.
  EXPECT_NE(dm.Pwd1, "Segreta");
  EXPECT_TRUE(FilePasswordMatches("Segreta", dm.Pwd1));
  const QString stored = dm.LeggiImpProtetta().pwd1.value_or("");
  EXPECT_NE(stored, "Segreta");
  EXPECT_TRUE(FilePasswordMatches("Segreta", stored));
  EXPECT_EQ(dm.VerificaPwdProtetta("Segreta"), P::Accesso);

  // The settings: a kept access password, a new safety password; then the access
  // password removed takes the safety password with it.
  TDM1::TImpProtetta imp = dm.LeggiImpProtetta();
  imp.pwd1 = std::nullopt;
  imp.pwd2 = QString("Forzata");
  imp.testo = "Riservato";
  imp.icona = 0;
  dm.ScriviImpProtetta(imp);
  TDM1::TImpProtetta back = dm.LeggiImpProtetta();
  EXPECT_EQ(back.pwd1, stored);
  EXPECT_TRUE(FilePasswordMatches("Forzata", back.pwd2.value_or("")));
  EXPECT_NE(back.pwd2, QString("Forzata"));
  EXPECT_EQ(back.testo, "Riservato");
  EXPECT_EQ(back.icona, 0);
  imp.pwd1 = QString();
  imp.pwd2 = std::nullopt;
  dm.ScriviImpProtetta(imp);
  back = dm.LeggiImpProtetta();
  EXPECT_EQ(back.pwd1, QString());
  EXPECT_EQ(back.pwd2, QString());
}

TEST(DM1Ricerca, StockNotesLiveInTheClinicRow) {
  const QString config = cfgtest::newDatabase();
  {
    auto d = pattest::open(config);
    pattest::execCommitted(d.get(), "delete from IMP_CLINICA");
    pattest::execCommitted(d.get(), "insert into IMP_CLINICA (ID, MEMO_AGENDA) values (1, 'Portare lastre' || ascii_char(13) || ascii_char(10) || 'Digiuno')");
  }
  ProgramFolder folder;
  folder.setAgenda(folder.file("nessuna.fdb"), config);
  TDM1 dm;
  EXPECT_EQ(dm.LeggiNoteTipiche(), QStringList({"Portare lastre", "Digiuno"}));
  dm.ScriviNoteTipiche({"Portare lastre", "", "Controllo"});
  TDM1 other;
  EXPECT_EQ(other.LeggiNoteTipiche(), QStringList({"Portare lastre", "", "Controllo"}));
  dm.ScriviNoteTipiche({});
  EXPECT_TRUE(other.LeggiNoteTipiche().isEmpty());
}

TEST(DM1Ricerca, PrintTablesOfADayAndAWeek) {
  QString text = twoAgendas();
  text += settingsText({"[Mosta Op]", "Mostra=1", "[Operatori]", "AB=Dott. Rossi"});
  auto b = apri(text);
  exec(b->file, {app("ROSSI", kMon, "09:00", "Lungo", 2, ", OP, COLORE, STATO, BADGE", ", 'AB', 255, '4', 'LU1'"),
                 app("ROSSI", kMon, "09:30", "Sovrapposto", 0),
                 app("ROSSI", kMon, "10:15", "Fuori griglia", 0),
                 app("ROSSI", kMon, "11:00", "Riservato", 0, ", P", ", 1"),
                 app("ROSSI", kMon.addDays(2), "09:00", "Mercoledi", 1, ", NOTE", ", 'lastre'")});
  TDM1& dm = *b->dm;
  ds::MemDataSet g;
  dm.RiempiStampaGiorno(0, kMon, {}, g);
  const auto riga = [&g](const char* ora) {
    EXPECT_TRUE(g.locate("Ora", QTime::fromString(ora, "hh:mm"))) << ora;
    return g.fieldByName("Appunt").asString();
  };
  EXPECT_EQ(g.recordCount(), 8);  // 09.00 to 12.30
  EXPECT_EQ(riga("09:00"), "AB Lungo");
  EXPECT_EQ(g.fieldByName("Colore").asInteger(), 255);
  EXPECT_EQ(g.fieldByName("badge").asString(), "LU1");
  EXPECT_EQ(riga("09:30"), "Sovrapposto**");  // covered by Lungo: an overlap
  EXPECT_EQ(riga("10:00"), "\"\"");
  EXPECT_EQ(g.fieldByName("Colore").asInteger(), 255);
  EXPECT_EQ(riga("11:00"), "");  // reserved, outside reserved mode
  dm.ModProtetta = true;
  dm.RiempiStampaGiorno(0, kMon, {}, g);
  EXPECT_EQ(riga("11:00"), "Riservato");
  TDM1::TFiltroStampa icona;
  icona.icona = 4;
  dm.RiempiStampaGiorno(0, kMon, icona, g);
  EXPECT_EQ(riga("09:00"), "AB Lungo");
  EXPECT_EQ(riga("11:00"), "");
  dm.ModProtetta = false;

  ds::MemDataSet s;
  TDM1::TFiltroStampa memo;
  memo.memo = true;
  dm.RiempiStampaSettimana(0, kMon, memo, s);
  ASSERT_TRUE(s.locate("Ora", QTime(9, 0)));
  EXPECT_EQ(s.fieldByName("A1").asString(), "AB Lungo");
  EXPECT_EQ(s.fieldByName("A3").asString(), "Mercoledi -- lastre");
  EXPECT_EQ(s.fieldByName("I1").asString(), "4");
  ASSERT_TRUE(s.locate("Ora", QTime(9, 30)));
  EXPECT_EQ(s.fieldByName("A1").asString(), "Sovrapposto");  // kept under Lungo's span
  EXPECT_EQ(s.fieldByName("A3").asString(), "\"\"");
  ASSERT_TRUE(s.locate("Ora", QTime(10, 0)));
  EXPECT_EQ(s.fieldByName("A1").asString(), "\"\"");
  EXPECT_EQ(s.fieldByName("C1").asInteger(), 255);
  ASSERT_TRUE(s.locate("Ora", QTime(11, 0)));
  EXPECT_EQ(s.fieldByName("A1").asString(), "");
  // The first half only: the afternoon rows are dropped.
  dm.FShowOrary = dsMorning;
  dm.oraPom = QTime(10, 0);
  dm.RiempiStampaSettimana(0, kMon, memo, s);
  EXPECT_EQ(s.recordCount(), 3);
  // An agenda that cannot be read raises its error.
  dm.FShowOrary = dsAll;
  dm.dxOrari.setRecNo(1);
  dm.dxOrari.edit();
  dm.dxOrari.fieldByName("File").setAsString("MANCANTE");
  dm.dxOrari.post();
  EXPECT_ANY_THROW(dm.RiempiStampaGiorno(0, kMon, {}, g));
}

TEST(DM1Ricerca, ActivityCodesAndRenumbering) {
  // Reading: both forms, codes not numbers or beyond the list read 0.
  const struct {
    const char* text;
    int righe, nSlot;
    std::vector<int> codes;
  } cases[] = {{"0120", 3, 5, {0, 1, 2, 0, 0}},        {"0190", 3, 4, {0, 1, 0, 0}},
               {"1,x,12,3,", 13, 4, {1, 0, 12, 3}},    {"1,2", 3, 3, {1, 0, 0}},
               {"", 3, 2, {0, 0}},                      {"2,14,", 13, 2, {2, 0}}};
  for (const auto& c : cases) EXPECT_EQ(TDM1::LeggiCodiciAttivita(c.text, c.righe, c.nSlot), c.codes) << c.text;
  EXPECT_EQ(TDM1::ScriviCodiciAttivita({0, 1, 9}, 10 - 1), "019");
  EXPECT_EQ(TDM1::ScriviCodiciAttivita({0, 1, 9}, 10), "0,1,9,");  // a tenth line: the comma form
  EXPECT_EQ(TDM1::RinumeraLegamiOp({"1=AB", "2=CD", "3=EF"}, 2), QStringList({"1=AB", "2=EF"}));

  // Deleting activity 1 of three: every agenda's plan and GEST_ATTIVITA follow.
  QStringList s{"[Agenda]", "Rossi=ROSSI", "Bianchi=BIANCHI", "[Orari]", "Ora Iniziale=09.00", "Ora Finale=10.00",
                "Intervallo=30", "[Attivita]", "Igiene=clYellow", "Chirurgia=$0000FF00", "Visita=255",
                "[Attivita 0]", "Rossi=1230", "Bianchi=3311", "[Attivita 4]", "Rossi=2"};
  auto b = apri(settingsText(s));
  TDM1& dm = *b->dm;
  ASSERT_EQ(dm.listAtt.size(), 4);
  EXPECT_EQ(dm.listAtt[1], "Igiene=" + QString::number(0x00FFFF));  // colour names and "$" read
  EXPECT_EQ(dm.listAtt[2], "Chirurgia=" + QString::number(0xFF00));
  TDM1::TAttivitaSpostata a;
  a.data = kMon;
  a.oraIn = QTime(9, 0);
  a.oraFin = QTime(9, 30);
  a.tbAgenda = "rossi";
  a.idAttivita = 3;
  dm.SalvaAttivitaSpostata(a);
  EXPECT_GT(a.id, 0);
  TDM1::TAttivitaSpostata b1 = a;
  b1.id = 0;
  b1.oraIn = QTime(9, 30);
  b1.idAttivita = 1;
  dm.SalvaAttivitaSpostata(b1);
  auto found = dm.LeggiAttivitaSpostata("ROSSI", kMon, QTime(9, 0));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->idAttivita, 3);
  EXPECT_EQ(found->tbAgenda, "ROSSI");

  dm.ApriIniLocale(0);
  dm.RinumeraAttivita(1, 4);
  EXPECT_EQ(dm.iniLocal->ReadString("Attivita 0", "Rossi"), "0120");
  EXPECT_EQ(dm.iniLocal->ReadString("Attivita 0", "Bianchi"), "2200");
  EXPECT_EQ(dm.iniLocal->ReadString("Attivita 4", "Rossi"), "1");
  dm.iniLocal.reset();
  EXPECT_EQ(dm.LeggiAttivitaSpostata("ROSSI", kMon, QTime(9, 0))->idAttivita, 2);
  EXPECT_EQ(dm.LeggiAttivitaSpostata("ROSSI", kMon, QTime(9, 30))->idAttivita, 0);
  // Changing the key of a stretch, then deleting it.
  auto moved = *dm.LeggiAttivitaSpostata("ROSSI", kMon, QTime(9, 0));
  const auto old = moved;
  moved.oraIn = QTime(9, 30);
  moved.data = kMon.addDays(1);
  dm.SalvaAttivitaSpostata(moved, old);
  EXPECT_FALSE(dm.LeggiAttivitaSpostata("ROSSI", kMon, QTime(9, 0)).has_value());
  dm.EliminaAttivitaSpostata(moved);
  EXPECT_EQ(dm.ListaAttivitaSpostate().size(), 1u);
}
