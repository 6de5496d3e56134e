// TDM1: the settings text of the agenda database read into the agenda list, the
// lists and the settings tables; activity colours; per-user files; grid cuts.
#include <QDir>
#include <QFile>
#include <cmath>

#include "AgendaConfig.h"
#include "DM1.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"

namespace {

// Stands in for a mask that is missing or stored empty, so an agenda or operator without its own
// hours gets '1' in every position.
const QString kFullMask = QString(65, QLatin1Char('1'));
constexpr TColor clInfoBk = TColor(0xFF000018);

// Cuts at the first '=', so the value may hold further ones: "A=b=c" gives "b=c". A line without
// '=' has an empty value.
QString valueOf(const QString& line) {
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.mid(eq + 1);
}
// The counterpart of valueOf: a line without '=' is all key.
QString keyOf(const QString& line) {
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? line : line.left(eq);
}

// ReadString returns its default for a missing key; this also covers a key stored with nothing
// after the '='.
QString masksOrFull(const QString& m) { return m.isEmpty() ? kFullMask : m; }

}  // namespace

// ---------------------------------------------------------------- the settings rows

void TDM1::ApriIniLocale(int idGdb) {
  // Both texts are dropped before the query, so a failed read leaves null pointers and not the
  // settings of an earlier call. With no rows iniLocal stays null, which SetImpostazioni uses to
  // recognise a database without settings.
  iniLocal.reset();
  iniLocalv.reset();
  db::Database& d = agendaDb(idGdb);
  db::Transaction& tr = agendaTr(idGdb);
  tr.startIfNeeded();
  db::Query q(&d, &tr);
  q.setSQL(QStringLiteral("select VISTA, IMPOSTAZIONI from IMPOSTAZIONI"));
  q.execute();
  bool first = true;
  while (q.next()) {
    const QString vista = q.value(0).asString();
    const QString text = QString::fromUtf8(q.value(1).asBytes());
    // The first row read becomes the base text whatever its VISTA. A later row is used only when
    // its VISTA equals the one in recDbOpen, and then goes to iniLocalv, which can hide groups and
    // agendas.
    if (first) {
      iniLocal = std::make_unique<settings::IniFile>();
      iniLocal->SetText(text);
      first = false;
    } else if (!recDbOpen.vista.isEmpty() && vista == recDbOpen.vista) {
      iniLocalv = std::make_unique<settings::IniFile>();
      iniLocalv->SetText(text);
    }
  }
  q.close();
}

// Writes the whole base text back to database 0, never iniLocalv. SetImpostazioni releases
// iniLocal when it ends, so a caller has to run ApriIniLocale, change the text and then save;
// without a loaded text nothing is written.
void TDM1::SalvaIniLocale() {
  if (!iniLocal) return;
  agenda::StoreAgendaDocument(agendaDb(0), agendaTr(0), iniLocal->Text());
}

// ---------------------------------------------------------------- the agenda list

QString TDM1::operatorOf(const QString& agenda) const {
  // The lines of listMed read operator=agenda, so the search goes by value and returns the key:
  // with "AB=Sala 1", the agenda "SALA 1" gives "AB". The first match wins, and no match gives an
  // empty string.
  for (const QString& line : listMed)
    if (valueOf(line).compare(agenda, Qt::CaseInsensitive) == 0) return keyOf(line);
  return QString();
}

// An agenda is hidden only by an explicit 0 in the view's text. No view text, or no entry for this
// agenda, means visible.
bool TDM1::agendaVisible(const QString& agenda) const {
  return !iniLocalv || iniLocalv->ReadInteger(QStringLiteral("Agende"), agenda, 1) != 0;
}

// Adds one agenda to dxOrari. The operator comes from listMed, which therefore has to be filled
// first. Rows must be added in the same order as listAg, because the print code turns an index in
// listAg into a record number here.
void TDM1::appendDxOrari(const QString& agenda, const QString& file, const QString& group, int gdb, TColor colore,
                         const QTime& in, const QTime& fin, int interv, const QVariant& idWeb) {
  dxOrari.append();
  dxOrari.fieldByName(QStringLiteral("Agenda")).setAsString(agenda);
  dxOrari.fieldByName(QStringLiteral("File")).setAsString(file);
  dxOrari.fieldByName(QStringLiteral("Gruppo")).setAsString(group);
  dxOrari.fieldByName(QStringLiteral("GDB")).setAsInteger(gdb);
  dxOrari.fieldByName(QStringLiteral("Colore")).setAsInteger(colore);
  dxOrari.fieldByName(QStringLiteral("OraIn")).setAsTime(in);
  dxOrari.fieldByName(QStringLiteral("OraFin")).setAsTime(fin);
  dxOrari.fieldByName(QStringLiteral("Intervallo")).setAsInteger(interv);
  dxOrari.fieldByName(QStringLiteral("Op")).setAsString(operatorOf(agenda));
  dxOrari.fieldByName(QStringLiteral("ID_Web")).setValue(idWeb);
  dxOrari.post();
}

// Hours and interval are read once for the group, so all its agendas share them; missing values
// give 9:00, 20:00 and 30 minutes. Each name adds its dxOrari row and its listAg entry in the same
// pass, which keeps the two in step.
void TDM1::buildAgendaRows(const QString& group, const QStringList& names, int gdb, bool withIdWeb) {
  const QString hours = agenda::GroupHoursSection(group);
  const bool ofGroup = hours != QLatin1String("Orari");
  const QTime in = agenda::ReadAgendaTime(iniLocal->ReadString(hours, QStringLiteral("Ora Iniziale")), QTime(9, 0));
  const QTime fin = agenda::ReadAgendaTime(iniLocal->ReadString(hours, QStringLiteral("Ora Finale")), QTime(20, 0));
  int interv = iniLocal->ReadInteger(hours, QStringLiteral("Intervallo"), 30);
  // Only a group with its own hours section has a stored 0 turned into 30. In the common "Orari"
  // section the 0 stays, and LeggiColoriAttivita then works with steps of 15 minutes.
  if (ofGroup && interv == 0) interv = 30;
  for (const QString& name : names) {
    // The agenda name is the key and its table the value. Colour and web number use the same key
    // in sections whose names end with the group name.
    const QString file = iniLocal->ReadString(group, name);
    appendDxOrari(name, file, group, gdb, iniLocal->ReadInteger(QStringLiteral("Barra Agende ") + group, name, 0), in,
                  fin, interv,
                  withIdWeb ? QVariant(iniLocal->ReadInteger(QStringLiteral("ID_Web ") + group, name, 0)) : QVariant());
    listAg.push_back({name, file, CreaDataSetAgenda(name, file, gdb)});
  }
}

// Reads the masks from firstAgenda to the end of listAg, so agendas appended later can be added
// without reading the earlier ones again; 0 rebuilds the whole table. Needs iniLocal loaded and
// listAg complete. The sections are named "0" to "6", one for each weekday, with the agenda name
// as key.
void TDM1::readOpeningMasks(int firstAgenda) {
  if (firstAgenda == 0) OrariAgenda.clear();
  OrariAgenda.resize(listAg.size());
  for (size_t a = size_t(firstAgenda); a < listAg.size(); ++a)
    for (int w = 0; w < 7; ++w)
      OrariAgenda[a][size_t(w)] = masksOrFull(iniLocal->ReadString(QString::number(w), listAg[a].agenda, kFullMask));
}

// Refills the operator table and the operators' masks from iniLocal. OrariOperatore is indexed by
// position in listOp, not by row of kbMemOP, so an operator missing from the table does not shift
// the masks of those after it.
void TDM1::readOperators() {
  kbMemOP.close();
  kbMemOP.open();
  kbMemOP.emptyTable();
  MostraOp = iniLocal->ReadBool(QStringLiteral("Mosta Op"), QStringLiteral("Mostra"), false);
  MostraOpAll = iniLocal->ReadBool(QStringLiteral("Mosta Op"), QStringLiteral("MostraAll"), false);
  listOp = iniLocal->ReadSectionValues(QStringLiteral("Operatori"));
  OrariOperatore.assign(size_t(listOp.size()), {});
  for (int i = 0; i < listOp.size(); ++i) {
    const QString code = keyOf(listOp[i]);
    // A row the table refuses is cancelled, so that the next append does not meet a half-edited
    // record. The loop goes on, and the masks of that operator are still read.
    try {
      kbMemOP.append();
      kbMemOP.fieldByName(QStringLiteral("SIGLA")).setAsString(code);
      kbMemOP.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(valueOf(listOp[i]));
      kbMemOP.post();
    } catch (const std::exception&) {
      if (kbMemOP.isEditing()) kbMemOP.cancel();
    }
    for (int w = 0; w < 7; ++w)
      OrariOperatore[size_t(i)][size_t(w)] =
          masksOrFull(iniLocal->ReadString(QString::number(w), QStringLiteral("Orario ") + code, kFullMask));
  }
}

// Rebuilds the agenda book from the settings text. The order matters: the text is loaded first,
// listMed before the rows that look up operators, listAg before the masks and the activity tables
// that are sized by it. iniLocal and iniLocalv live only during this call. With loadall false the
// general options, the operators and the waiting list are not read again.
void TDM1::SetImpostazioni(bool loadall) {
  DefaultNoHLine = 0;
  listGr.clear();
  listMed.clear();
  clearAgende();
  // Runs after success and before an exception is passed on, so the settings texts do not outlive
  // the call either way.
  const auto release = [this] {
    iniLocal.reset();
    iniLocalv.reset();
    kbmMemAttesa.setTag(0);
  };
  if (!ApriDatabaseAgenda()) {
    ui::warning(QStringLiteral("Attenzione. nessuna tabella agenda impostata"));
    return;
  }
  try {
    ApriIniLocale(0);
    // An empty text takes the place of a missing one, so the reads below need no null checks and
    // simply yield their defaults. hasText remembers the difference: without a real text the
    // loadall block is skipped and the current options stay.
    const bool hasText = iniLocal != nullptr;
    if (!hasText) iniLocal = std::make_unique<settings::IniFile>();
    // A first answer only: it goes back to false below when no group is left to show.
    isAgSql = !iniLocal->SectionExists(QStringLiteral("File Gruppi"));

    const QString setup = QStringLiteral("Setup");
    if (loadall && hasText) {
      const QString fontText = iniLocal->ReadString(setup, QStringLiteral("Font"), FontToString(font, fontColor));
      try {
        StringToFont(fontText, font, fontColor);
      } catch (const std::exception&) {
        // An unreadable font text: the current font stays.
      }
      SincronizzaVisible = iniLocal->ReadBool(setup, QStringLiteral("btnSincronizza"), true);
      ModProtetta = iniLocal->ReadBool(setup, QStringLiteral("Modalita"), false);
      ModProtettaVisible = iniLocal->ReadBool(QStringLiteral("btp"), QStringLiteral("m"), true);
      impModProtettaVisible = iniLocal->ReadBool(QStringLiteral("btp"), QStringLiteral("v"), true);
      if (iniF) NoCambioVista = iniF->ReadBool(QStringLiteral("Database"), QStringLiteral("NoCambioVista"), false);
      MostraOp = iniLocal->ReadBool(QStringLiteral("Mosta Op"), QStringLiteral("Mostra"), false);
      MostraOpAll = iniLocal->ReadBool(QStringLiteral("Mosta Op"), QStringLiteral("MostraAll"), false);
      AgOpLoggato = iniLocal->ReadBool(QStringLiteral("Mosta Op"), QStringLiteral("Logged"), false);
      MostraOpGriglia = iniLocal->ReadBool(QStringLiteral("Mosta Op"), QStringLiteral("InGriglia"), true);
      Pwd1 = iniLocal->ReadString(setup, QStringLiteral("Pwd Modalita1"));
      Pwd2 = iniLocal->ReadString(setup, QStringLiteral("Pwd Modalita2"));
      TxtProtect = iniLocal->ReadString(setup, QStringLiteral("Testo protetto"));
      IcoPretect = iniLocal->ReadString(setup, QStringLiteral("Icona protetta"), QStringLiteral("1")) != "0";
      const QStringList colours = iniLocal->ReadSection(QStringLiteral("Barra Colori"));
      // An empty section leaves the present custom colours alone.
      if (!colours.isEmpty()) {
        CustomColors.clear();
        for (int i = 0; i < colours.size(); ++i) {
          const int v = iniLocal->ReadInteger(QStringLiteral("Barra Colori"), colours[i], 0);
          // Only the order of the entries counts; their stored names give way to letters. A first
          // entry of 255 becomes "ColorA=0000FF". The unsigned cast keeps a negative number from
          // being written with a minus sign.
          CustomColors << QStringLiteral("Color%1=%2")
                              .arg(QChar('A' + i))
                              .arg(QString::number(quint32(v), 16).toUpper().rightJustified(6, '0'));
        }
      }
      DefaultRowHeight = iniLocal->ReadInteger(setup, QStringLiteral("DefaultRowHeight"), 17);
      // The database value serves as default for the per-user file, so a height set by the user
      // wins over the shared one. DefaultNoHLine is read from the user's file alone.
      DefaultRowHeight = LeggiIntAgendaIni(setup, QStringLiteral("DefaultRowHeight"), DefaultRowHeight);
      DefaultNoHLine = LeggiIntAgendaIni(setup, QStringLiteral("DefaultNoHLine"), 0);
      ColorApp = iniLocal->ReadInteger(setup, QStringLiteral("Colore Caselle"), clInfoBk);
      listHint = iniLocal->ReadSectionValues(QStringLiteral("Hint Colori"));
      listMed = iniLocal->ReadSectionValues(QStringLiteral("Medico"));
      // Groups kept in the database are read on each full load, while listFileGr is read only as
      // long as it is empty.
      if (isAgSql)
        listGr = iniLocal->ReadSection(QStringLiteral("Gruppi"));
      else if (listFileGr.isEmpty())
        listFileGr = iniLocal->ReadSectionValues(QStringLiteral("File Gruppi"));
    }
    // Groups the view sets to 0 are taken out; unlisted ones stay. The loop runs backwards because
    // removeAt shifts the entries after the removed one.
    if (isAgSql && iniLocalv)
      for (int i = listGr.size() - 1; i >= 0; --i)
        if (iniLocalv->ReadInteger(QStringLiteral("Gruppi"), listGr[i], 1) == 0) listGr.removeAt(i);

    // The hour at which Gest_OreVisibili splits the day into morning and afternoon.
    oraPom = agenda::ReadAgendaTime(iniLocal->ReadString(QStringLiteral("Orari"), QStringLiteral("Ora Pomeriggio")),
                                    QTime(14, 0));
    if (isAgSql && !listGr.isEmpty()) {
      for (const QString& g : listGr) {
        QStringList names;
        for (const QString& n : iniLocal->ReadSection(g))
          if (agendaVisible(n)) names << n;
        // One count for each entry of listGr, in the same order. A group whose agendas are all
        // hidden still gets its 0, so the positions keep matching.
        listNumAg << QString::number(names.size());
        buildAgendaRows(g, names, 0, false);
      }
    } else {
      // With no groups to show, all visible agendas go into one group called "Agenda". Only these
      // rows get an ID_Web; those of the grouped branch carry an invalid QVariant.
      isAgSql = false;
      QStringList names;
      for (const QString& n : iniLocal->ReadSection(QStringLiteral("Agenda")))
        if (agendaVisible(n)) names << n;
      listGr = QStringList{QStringLiteral("Agenda")};
      listNumAg = QStringList{QString::number(names.size())};
      buildAgendaRows(QStringLiteral("Agenda"), names, 0, true);
    }
    if (listAg.empty()) ui::warning(QStringLiteral("Attenzione. nessuna tabella agenda impostata"));

    GiorniGruppo.assign(size_t(listGr.size()), {});
    for (int g = 0; g < listGr.size(); ++g)
      for (int w = 0; w < 7; ++w)
        GiorniGruppo[size_t(g)][size_t(w)] = agenda::ReadGroupWorkday(*iniLocal, listGr[g], w) ? 1 : 0;
    readOpeningMasks(0);
    // LeggiColoriAttivita takes hours and interval from the current record, so the first agenda
    // sets the slot count for all of them.
    dxOrari.first();
    LeggiColoriAttivita(true);

    if (loadall) readOperators();
    if (iniF) TimerInterval = iniF->ReadInteger(QStringLiteral("Database"), QStringLiteral("Timer"), 60000);
    if (windowHooks.applySettings) windowHooks.applySettings(TimerInterval, ModProtettaVisible, impModProtettaVisible);
    // The book starts again on its first agenda, and DSAg is null when there is none.
    indexCurAg = 0;
    DSAg = listAg.empty() ? nullptr : listAg.front().dataset;
    if (loadall) LeggiAttesa();
    // Passes false only when more than one database group is shown.
    if (windowHooks.showAddDatabase) windowHooks.showAddDatabase(!(isAgSql && listGr.size() > 1));
  } catch (...) {
    release();
    throw;
  }
  release();
}

// ---------------------------------------------------------------- activities

void TDM1::LeggiColoriAttivita(bool readactivity) {
  // Depends on iniLocal, so a call made after SetImpostazioni has released it changes nothing.
  // With readactivity false the activity list in memory is kept and only the slot tables are
  // rebuilt.
  if (!iniLocal) return;
  if (readactivity) {
    listAtt = iniLocal->ReadSectionValues(QStringLiteral("Attivita"));
    // Colours are stored as colour names or "$00BBGGRR": kept here as numbers.
    for (QString& l : listAtt) {
      TColor c = 0;
      try {
        c = StringToColor(valueOf(l).trimmed());
      } catch (const std::exception&) {
        c = 0;  // an unreadable colour: no colour
      }
      l = keyOf(l) + QLatin1Char('=') + QString::number(c);
    }
    listAttOP = iniLocal->ReadSectionValues(QStringLiteral("Attivita OP"));
    AttAssOp = iniLocal->ReadBool(QStringLiteral("Attivita Assegna"), QStringLiteral("OP"), AttAssOp);
    AttAssColore = iniLocal->ReadBool(QStringLiteral("Attivita Assegna"), QStringLiteral("C"), AttAssColore);
    AttVisible = iniLocal->ReadBool(QStringLiteral("Attivita Assegna"), QStringLiteral("Visible"), AttVisible);
    // The added entry takes index 0, so stored codes, which count from 1, can index listAtt
    // directly and 0 means no activity.
    listAtt.insert(0, QStringLiteral("<Escludi attività>=0"));
    // Only the added entry is there, so no activity is defined and the slot tables are emptied.
    if (listAtt.size() == 1) {
      ColoriAttivita.clear();
      NumeriAttivita.clear();
      return;
    }
  }
  // The slot count used when there is no agenda row or its interval is 0.
  int n = 100;
  const int interv = dxOrari.isEmpty() ? 0 : dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger();
  Finterv = interv / 1440.0;
  if (Finterv != 0) {
    const double in = dxOrari.fieldByName(QStringLiteral("OraIn")).asTime().msecsSinceStartOfDay() / 86400000.0;
    // From 9:00 to 20:00 by 30 minutes this is (660 + 30) / 30 = 23, counting the slot that starts
    // at 20:00. The small addend keeps a result such as 22.9999999999 from being cut to 22.
    const double fin = dxOrari.fieldByName(QStringLiteral("OraFin")).asTime().msecsSinceStartOfDay() / 86400000.0;
    // Minutes, to keep the whole part exact.
    n = int(std::floor((fin - in + Finterv) * 1440.0 / interv + 1e-9));
  } else {
    Finterv = 15 / 1440.0;
  }
  // Two more slots than n, so the last index is n + 1, the limit both loops below test before
  // writing. If the end lies well before the start, n is negative; max keeps the size valid and
  // the loops then write little or nothing.
  const size_t nslots = size_t(std::max(n, 0) + 2);
  const auto colourOf = [this](int k) { return QVariant(valueOf(listAtt[k]).trimmed().toInt()); };
  ColoriAttivita.assign(listAg.size(), std::vector<std::array<QVariant, 7>>(nslots));
  NumeriAttivita.assign(listAg.size(), std::vector<std::array<int, 7>>(nslots, std::array<int, 7>{}));
  for (size_t a = 0; a < listAg.size(); ++a) {
    for (int w = 0; w < 7; ++w) {
      const QString codes = iniLocal->ReadString(QStringLiteral("Attivita ") + QString::number(w), listAg[a].agenda);
      // Two notations are read. With commas each part is a number, so codes above 9 are possible:
      // "3,12," puts 3 in slot 0 and 12 in slot 1. Without commas each character is one slot: "30"
      // puts 3 in slot 0 and nothing in slot 1.
      if (codes.contains(QLatin1Char(','))) {
        QStringList parts = codes.split(QLatin1Char(','));
        parts.removeLast();  // the text after the last comma
        for (int p = 0; p < parts.size(); ++p) {
          bool ok = false;
          const int k = parts[p].trimmed().toInt(&ok);
          // A code that is not a number marks no activity.
          if (ok && k > 0 && k < listAtt.size() && p <= n + 1) {
            ColoriAttivita[a][size_t(p)][size_t(w)] = colourOf(k);
            NumeriAttivita[a][size_t(p)][size_t(w)] = k;
          }
        }
      } else {
        for (int p = 0; p < codes.size() && p <= n + 1; ++p) {
          const QChar c = codes.at(p);
          // A character that is not a digit counts as 0, no activity, but still takes up its slot.
          const int k = c.isDigit() ? c.digitValue() : 0;
          if (k > 0 && k < listAtt.size()) ColoriAttivita[a][size_t(p)][size_t(w)] = colourOf(k);
          NumeriAttivita[a][size_t(p)][size_t(w)] = k;
        }
      }
    }
  }
}

// Paints the activity stretches stored in gest_attivita into the colour columns of a grid already
// filled with its hours, and returns true if at least one slot was painted. LeggiColoriAttivita
// has to run first, since listAtt gives the colours and Finterv the step. Database errors are not
// passed on.
bool TDM1::Gest_Attivita_Spostate(const QDate& GiornoIn, const QDate& GiornoEnd, const QString& fileag,
                                  ds::DataSet& fMemTable, int posc) {
  // Without activities no stretch could be painted: nothing to read.
  if (listDB.empty() || listAtt.isEmpty()) return false;
  bool painted = false;
  db::Database& d = agendaDb(0);
  db::Transaction& tr = agendaTr(0);
  // The views read a day agenda by agenda: one statement serves them all, and
  // only a transaction started here is committed here.
  const bool started = !tr.inTransaction();
  try {
    tr.startIfNeeded();
    // The query is kept from call to call and only bound again. After an error it is dropped, so
    // the next call builds a new one.
    if (!m_attSpostate) {
      m_attSpostate = std::make_unique<db::Query>(&d, &tr);
      m_attSpostate->setSQL(QStringLiteral("select * from gest_attivita\nwhere data between :D1 and :D2\nand "
                                           "UPPER(TBAGENDA) = :TBAGENDA"));
    }
    db::Query& q = *m_attSpostate;
    q.bind(QStringLiteral("D1"), GiornoIn);
    q.bind(QStringLiteral("D2"), GiornoEnd);
    q.bind(QStringLiteral("TBAGENDA"), fileag.toUpper());
    q.execute();
    // Finterv is a fraction of a day, so 30 / 1440 becomes 30 again; rounding absorbs the
    // floating-point error. The minimum of 1 makes sure the loop below advances.
    const int step = std::max(1, int(std::lround(Finterv * 1440.0)));
    while (q.next()) {
      const int k = q.value(QStringLiteral("ID_ATTIVITA")).asInteger();
      if (k < 0 || k >= listAtt.size()) continue;
      // -1: the column of the weekday; -2: the column of the day counted from GiornoIn.
      const QDate day = q.value(QStringLiteral("DATA")).asDate();
      // For a grid starting on a Wednesday, a row dated Friday goes to C5 with -1 and to C3 with
      // -2. Any other posc is the column number itself.
      const int column = posc == -1 ? day.dayOfWeek() : posc == -2 ? int(GiornoIn.daysTo(day)) + 1 : posc;
      const QTime from = q.value(QStringLiteral("ORAIN")).variant().toTime();
      const QTime to = q.value(QStringLiteral("ORAFIN")).variant().toTime();
      const QVariant colour = valueOf(listAtt[k]).trimmed().toInt();
      // The end is excluded: 10:00 to 11:00 by 30 paints 10:00 and 10:30. A row without a valid
      // end paints nothing, and a time the grid does not hold is passed over by locate.
      for (int m = from.msecsSinceStartOfDay() / 60000; to.isValid() && m < to.msecsSinceStartOfDay() / 60000;
           m += step) {
        if (fMemTable.locate(QStringLiteral("Ora"), QTime(0, 0).addSecs(m * 60))) {
          fMemTable.edit();
          fMemTable.fieldByName(QStringLiteral("C") + QString::number(column)).setValue(colour);
          fMemTable.post();
          painted = true;
        }
      }
    }
  } catch (const std::exception&) {
    // The painting stops; the grid keeps what it shows.
    m_attSpostate.reset();
  }
  // Runs after success and failure alike. An error while closing or committing is swallowed, so
  // the caller still learns whether something was painted.
  try {
    if (m_attSpostate) m_attSpostate->close();
    if (started && tr.inTransaction()) tr.commit();
  } catch (...) {
  }
  return painted;
}

// Removes from a filled grid the rows outside the half day chosen in FShowOrary; a null table
// means CurMemTable. The rows are really deleted, so showing the other half requires filling the
// table again.
void TDM1::Gest_OreVisibili(ds::DataSet* table) {
  if (FShowOrary == dsAll) return;
  ds::DataSet* t = table ? table : CurMemTable;
  if (!t || !t->active()) return;
  // The row of oraPom, or the middle of the table if that hour has no row.
  int r = 0;  // 1-based
  if (t->findField(QStringLiteral("ora")) && t->locate(QStringLiteral("ora"), oraPom))
    r = t->recNo();
  else
    r = t->recordCount() / 2;
  // The tag is -1 while rows are being removed and goes back to 0 on both ways out.
  t->setTag(-1);
  try {
    // The row of oraPom stays in both halves. With rows from 9:00 by 30 minutes, 14:00 is row 11:
    // the morning keeps rows 1 to 11, the afternoon drops the first 10 and starts at 14:00.
    if (FShowOrary == dsMorning) {
      while (t->recordCount() > r) {
        t->last();
        t->remove();
      }
    } else {
      for (int i = 0; i < r - 1; ++i) {
        t->first();
        t->remove();
      }
    }
  } catch (...) {
    t->setTag(0);
    throw;
  }
  t->setTag(0);
  t->first();
}

// ---------------------------------------------------------------- fonts and per-user files

QString TDM1::FontToString(const QFont& font, TColor color) { return ::FontToString(font, color); }

// The leading :: reaches the free function; without it the method would call itself.
void TDM1::StringToFont(const QString& text, QFont& font, TColor& color) { ::StringToFont(text, font, color); }

// Falls back to the root folder when no configuration folder is known. It only builds the path and
// does not create it.
QString TDM1::CartellaDatiUtente() {
  QString base = settings::userConfigFolder();
  if (base.isEmpty()) base = QDir::rootPath();
  return base + QStringLiteral("/Quor Software");
}

namespace {
QString agendaIni() { return TDM1::CartellaDatiUtente() + QStringLiteral("/Lumetra/Agenda.ini"); }
QString visioneFile() { return TDM1::CartellaDatiUtente() + QStringLiteral("/SyncOutLook/setup"); }
// A missing file gives the default at once, without an IniFile being built for it.
int readInt(const QString& file, const QString& section, const QString& key, int def) {
  if (!QFile::exists(file)) return def;
  return settings::IniFile(file).ReadInteger(section, key, def);
}
void writeInt(const QString& file, const QString& section, const QString& key, int value) {
  // The folders may not exist before the first write, so they are created first.
  QDir().mkpath(QFileInfo(file).absolutePath());
  settings::IniFile(file).WriteInteger(section, key, value);
}
}  // namespace

// SetImpostazioni reads through this to let the user's own values win over those of the database.
int TDM1::LeggiIntAgendaIni(const QString& section, const QString& key, int def) {
  return readInt(agendaIni(), section, key, def);
}
void TDM1::ScriviIntAgendaIni(const QString& section, const QString& key, int value) {
  writeInt(agendaIni(), section, key, value);
}
int TDM1::LeggiIntVisione(const QString& section, const QString& key, int def) {
  return readInt(visioneFile(), section, key, def);
}
void TDM1::ScriviIntVisione(const QString& section, const QString& key, int value) {
  writeInt(visioneFile(), section, key, value);
}
