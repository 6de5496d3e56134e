// TDM1: the hand-over of appointments to the practice's cloud through the main
// program ("EMAILDAAGENDA", word parameter 100) and the reload of one appointment
// when the main program says the upload has ended.
#include <QDebug>
#include <QRegularExpression>
#include <cmath>

#include "AgPromemoria.h"
#include "DM1.h"
#include "Json.h"
#include "Session.h"
#include "Window.h"

namespace {

// Describes appointment changes as JSON and sends them to the main program's window, which is
// looked up again for each message. InviaAppCloud has JsonAppCloud build the text and
// InviaAlProgramma deliver it, while InviaDeleteWeb reports a whole period in one message. The
// member strCloud keeps the last text that carries a screen position. ResfrehAppCloud later reads
// agenda, day, time and column back from it to reload that one appointment, so a newer hand-over
// of this kind replaces the place to refresh.
QString K(const char* s) { return QString::fromLatin1(s); }

QString testo(const QVariantMap& row, const char* f) { return row.value(K(f)).toString(); }

QDateTime inizioDi(const QVariantMap& row) {
  return QDateTime(row.value(K("DATA")).toDate(), row.value(K("ORA")).toTime());
}

}  // namespace

// The second window class is tried only when the first is not found; 0 means that neither window
// exists.
quint64 TDM1::FinestraProgramma() {
  ipc::HWND h = ipc::FindWindow(QStringLiteral("CLASS_WINDOW"));
  return h ? h : ipc::FindWindow(QStringLiteral("TLumetraeWnd"));
}

// True means that the window was found and the message was passed to it; it tells nothing about
// the outcome of the upload.
bool TDM1::InviaAlProgramma(quint64 wParam, const QString& text) {
  const ipc::HWND main = FinestraProgramma();
  if (!main) return false;
  ipc::SendTextMessage(main, ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA")), wParam, text);
  return true;
}

// With del at 0 the text describes a new or changed appointment, with 2 a deletion that also
// carries position and database, and with other values above 0 a short deletion. An empty text
// means there is nothing to send.
QString TDM1::JsonAppCloud(const TAppCloud& app) {
  const QVariantMap& r = app.row;
  const QString idWeb = testo(r, "ID_WEB");
  if (app.del > 0 && idWeb.isEmpty()) return {};  // it never reached the cloud
  // The agenda's own slot length and database, found by its table.
  int interv = int(std::lround(Finterv * 1440.0));
  QString dbPath = recDbOpen.fgdb;
  // The search below moves the current row of dxOrari, which other code shares, so its place is
  // kept and put back afterwards.
  const int pos = dxOrari.recNo();
  for (dxOrari.first(); !dxOrari.eof(); dxOrari.next()) {
    if (dxOrari.fieldByName(K("File")).asString().compare(app.tbName, Qt::CaseInsensitive) != 0) continue;
    if (const int i = dxOrari.fieldByName(K("Intervallo")).asInteger(); i > 0) interv = i;
    const int gdb = dxOrari.fieldByName(K("GDB")).asInteger();
    if (gdb >= 0 && gdb < int(listDB.size())) dbPath = listDB[size_t(gdb)]->databaseName();
    break;
  }
  if (pos > 0) dxOrari.setRecNo(pos);
  // Slot length is taken from the agenda's own row if positive, else from Finterv, a fraction of a
  // day, and at last set to 15 minutes, so that the end never falls on or before the start.
  if (interv <= 0) interv = 15;
  // TEMPO counts the slots after the first one. With 15-minute slots, TEMPO 0 lasts 15 minutes,
  // and TEMPO 2 from 09:00 ends at 09:45.
  const auto fine = [&](const QVariantMap& row) {
    return inizioDi(row).addSecs(qint64(row.value(K("TEMPO")).toInt() + 1) * interv * 60);
  };
  // Looks up an operator code in the "code=name" lines of listOp. Without a match the field
  // "medico" is left out rather than sent empty.
  const auto medico = [&](const QString& op) {
    for (const QString& line : listOp) {
      const int eq = line.indexOf(QLatin1Char('='));
      if (eq >= 0 && line.left(eq) == op) return std::optional<QString>(line.mid(eq + 1));
    }
    return std::optional<QString>();
  };
  json::Object o = json::Object::New();
  o.set(K("id_web"), idWeb);
  o.set(K("badge"), testo(r, "BADGE"));
  // These are the values ResfrehAppCloud reads back. Without a positive recCol the field is
  // missing and no reload takes place.
  const auto posizione = [&] {
    o.set(K("curfocusedabsag"), QString::number(CurFocusedAbsAg));
    o.set(K("data"), double(agenda::NumeroGiorno(r.value(K("DATA")).toDate())));
    o.set(K("ora"), agenda::FrazioneGiorno(r.value(K("ORA")).toTime()));
    if (app.recCol > 0) o.set(K("recCol"), app.recCol);
  };
  const auto periodo = [&] {
    o.set(K("data_inizio"), agenda::TestoDataOraCloud(inizioDi(r)));
    o.set(K("data_fine"), agenda::TestoDataOraCloud(fine(r)));
  };
  const QString note = testo(r, "NOTE").split(QRegularExpression(QStringLiteral("\r?\n"))).join(K("<br>"));
  if (app.del == 0) {
    posizione();
    // A row that already has a cloud id and comes with its old state sends only the fields that
    // differ. A row without a cloud id takes the full form, even if an old state is given.
    if (!app.oldRow.isEmpty() && !idWeb.isEmpty()) {
      const QVariantMap& old = app.oldRow;
      if (testo(r, "APPUNT") != testo(old, "APPUNT")) o.set(K("descrizione"), testo(r, "APPUNT"));
      // The old note comes in oldMemo, apart from the old row; when it is missing it counts as
      // empty, so any text in the note is sent.
      if (testo(r, "NOTE") != app.oldMemo.value_or(QString())) o.set(K("note"), note);
      if (testo(r, "OP") != testo(old, "OP"))
        if (const auto m = medico(testo(r, "OP"))) o.set(K("medico"), *m);
      // Start and end go together: a new TEMPO moves only the end, yet both dates are sent.
      if (inizioDi(r) != inizioDi(old) || r.value(K("TEMPO")).toInt() != old.value(K("TEMPO")).toInt()) periodo();
    } else {
      o.set(K("db_path"), dbPath);
      o.set(K("descrizione"), testo(r, "APPUNT"));
      o.set(K("note"), note);
      o.set(K("tabella"), app.tbName);
      o.set(K("agenda"), app.agName);
      if (!testo(r, "OP").isEmpty())
        if (const auto m = medico(testo(r, "OP"))) o.set(K("medico"), *m);
      periodo();
    }
    strCloud = json::write(o);
    return strCloud;
  }
  o.set(K("tabella"), app.tbName);
  o.set(K("agenda"), app.agName);
  o.set(K("delete"), true);
  if (app.del == 2) {
    o.set(K("db_path"), dbPath);
    posizione();
    strCloud = json::write(o);
  }
  return json::write(o);
}

void TDM1::InviaAppCloud(const TAppCloud& app) {
  if (cloudHandOver) cloudHandOver(app);
  // Cleared before building, because JsonAppCloud can return early with an empty text, and the
  // place of an earlier appointment would then remain for the next reload. A short deletion, del
  // 1, leaves it as it was.
  if (app.del == 0 || app.del == 2) strCloud.clear();
  const QString text = JsonAppCloud(app);
  if (text.isEmpty()) return;
  // Without the main program the appointment is published at its next change.
  if (!InviaAlProgramma(100, text)) qWarning().noquote() << QStringLiteral("Cloud: programma principale assente");
}

void TDM1::InviaDeleteWeb(const QDate& d1, const QDate& d2, const QString& tbname, const QString& agname) {
  if (!isAreaOnLine) return;
  json::Object o = json::Object::New();
  o.set(K("tabella"), tbname);
  o.set(K("agenda"), agname);
  o.set(K("data_inizio"), agenda::TestoDataOraCloud(QDateTime(d1, QTime(0, 0))));
  // The end is midnight after the last day, so that d2 is covered in full: for 3 to 5 March the
  // period runs to 6 March, 00:00.
  o.set(K("data_fine"), agenda::TestoDataOraCloud(QDateTime(d2.addDays(1), QTime(0, 0))));
  o.set(K("deleteperiodo"), true);
  if (cloudHandOver) {
    TAppCloud app;
    app.del = 1;
    app.tbName = tbname;
    app.agName = agname;
    app.row.insert(K("DATA"), d1);
    app.row.insert(K("DATAFIN"), d2);
    cloudHandOver(app);
  }
  InviaAlProgramma(100, json::write(o));
}

void TDM1::ResfrehAppCloud() {
  if (strCloud.isEmpty()) return;
  const json::Object o = json::parseObject(strCloud);
  // Without a column to redraw there is nothing to reload; a recCol of 0 also stands for a missing
  // field.
  if (!o || !o.filled(K("curfocusedabsag")) || o.I(K("recCol")) == 0) return;
  const qint64 pos = o.I(K("curfocusedabsag"));
  if (pos < 0 || pos >= qint64(listAg.size()) || !listAg[size_t(pos)].dataset) return;
  ds::SqlDataSet& d = *listAg[size_t(pos)].dataset;
  // The day is a count from 30 December 1899, so 2 is 1 January 1900.
  const QDate data = QDate(1899, 12, 30).addDays(o.I(K("data")));
  // The time is a fraction of a day: 0.375 * 86400 = 32400 seconds, 09:00. Rounding to whole
  // seconds matters because the search below compares times for equality.
  const QTime ora = QTime::fromMSecsSinceStartOfDay(int(std::lround(o.D(K("ora")) * 86400.0)) * 1000);
  // The agenda's own dataset is reopened for just this day to read fresh values, and is left
  // closed afterwards.
  d.close();
  d.setParam(K("D1"), data);
  d.setParam(K("D2"), data);
  d.open();
  for (d.first(); !d.eof(); d.next())
    if (d.fieldByName(K("ORA")).asTime() == ora) {
      if (windowHooks.ricaricaAppuntamento) windowHooks.ricaricaAppuntamento(d, int(o.I(K("recCol"))));
      break;
    }
  d.close();
  // Ends the transaction the read may have opened, so that it does not stay open after the reload.
  if (db::Transaction* tr = d.transaction(); tr && tr->inTransaction()) tr->commit();
}
