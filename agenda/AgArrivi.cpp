// TAgAbs: the arrival commands on the current cell, kept in step with the board.
#include <QLocale>

#include "AgAbs.h"
#include "DM1.h"
#include "Prompter.h"

namespace {
bool ask(const QString& text) {
  return ui::messageDlg(text, ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No}) == ui::Button::Yes;
}

// Depends on the record dxOrari currently stands on, so moving that cursor changes which agenda
// the board rows are matched with.
QString agendaName() { return DM1->dxOrari.fieldByName(QStringLiteral("Agenda")).asString(); }

// The board's row of an appointment (filter off while looking), or false.
bool rigaArrivi(const QDate& day, const QTime& ora, const QString& agenda) {
  // A hit also moves the board's cursor onto the row, which is why callers can remove or edit it
  // straight away.
  return DM1->kbmMemArrivi.locate(QStringLiteral("Data;ora;Agenda"), QVariantList{day, ora, agenda});
}
}  // namespace

// Common gate of the three commands. On true the day's dataset stays open on the appointment: the
// caller goes on through DM1->DSAg and has to close it. After a failed lookup or a refused state
// question it is closed here. forArrival adds the date check, the board clean-up and both
// questions.
bool TAgAbs::VerificaArrivo(bool forArrival) {
  if (!DM1 || DM1->IsRefreshing) return false;
  GetEditParam(-1);
  if (forArrival && CurDataEdit != DM1->dArrivi) {
    ui::warning(QStringLiteral("Data dell'appuntamento non compatibile con quella degli arrivi"));
    return false;
  }
  const int row = CurrentRow();
  const int n = CurFocusedAg;
  if (row < 0 || n <= 0 || CellText(row, n).isEmpty()) return false;
  ds::MemDataSet& board = DM1->kbmMemArrivi;
  const bool wasFiltered = board.filtered();
  const QTime ora = OraRiga(row);
  if (forArrival) {
    if (!board.active()) board.open();
    // A row hidden by the filter would not be found, and the caller would then append a second one
    // for the same appointment.
    board.setFiltered(false);
    if (rigaArrivi(CurDataEdit, ora, agendaName())) {
      if (!ask(QStringLiteral("L'appuntamento è già fra gli arrivi\r\nVuoi reimpostarlo all'orario attuale?"))) {
        board.setFiltered(wasFiltered);
        return false;
      }
      // The old row must go because SetArrivato and SetRitarda append a fresh one instead of
      // updating it.
      board.remove();
    }
    board.setFiltered(wasFiltered);
  }
  ds::DataSet* d = ApriDataSetGiorno(CurDataEdit);
  if (!d || !LocalizzaAppuntamento(*d, CurDataEdit, ora)) {
    ChiudiDataSet(d);
    return false;
  }
  // Any non-blank BLINK counts as a state already set, so it is overwritten only after a yes.
  if (forArrival && !d->fieldByName(QStringLiteral("BLINK")).asString().trimmed().isEmpty() &&
      !ask(QStringLiteral("L'appuntamento ha già uno stato di arrivo\r\nVuoi reimpostare lo stato come arrivato "
                          "all'orario attuale?"))) {
    ChiudiDataSet(d);
    return false;
  }
  return true;
}

namespace {
// Copies from the dataset's current record, so it has to run after the post and before
// ChiudiDataSet. An invalid arrivo means a row without an arrival time.
void appendBoardRow(ds::DataSet& d, const QString& blink, const QVariant& arrivo) {
  ds::MemDataSet& board = DM1->kbmMemArrivi;
  board.append();
  board.fieldByName(QStringLiteral("Appunt")).setAsString(d.fieldByName(QStringLiteral("APPUNT")).asString());
  board.fieldByName(QStringLiteral("oraarrivo")).setValue(arrivo);
  board.fieldByName(QStringLiteral("File")).setAsString(DM1->dxOrari.fieldByName(QStringLiteral("File")).asString());
  board.fieldByName(QStringLiteral("Agenda")).setAsString(agendaName());
  board.fieldByName(QStringLiteral("ora")).setAsTime(d.fieldByName(QStringLiteral("ORA")).asTime());
  board.fieldByName(QStringLiteral("Data")).setAsDate(d.fieldByName(QStringLiteral("DATA")).asDate());
  board.fieldByName(QStringLiteral("BLINK")).setAsString(blink);
  board.fieldByName(QStringLiteral("GDB")).setAsInteger(DM1->dxOrari.fieldByName(QStringLiteral("GDB")).asInteger());
  board.post();
}
}  // namespace

void TAgAbs::SetArrivato() {
  if (!VerificaArrivo(true)) return;
  ds::DataSet* d = DM1->DSAg;
  const QTime now = DM1->oraCorrente();
  // Seconds are dropped so that arriving within the booked minute counts as reaching it: for a
  // 10:30 appointment, 10:30:45 becomes 10:30 and gives "3", while 10:29:50 becomes 10:29 and
  // gives "1".
  const QTime at(now.hour(), now.minute());
  d->edit();
  const QString blink = at >= d->fieldByName(QStringLiteral("ORA")).asTime() ? QStringLiteral("3") : QStringLiteral("1");
  d->fieldByName(QStringLiteral("BLINK")).setAsString(blink);
  d->fieldByName(QStringLiteral("OR_ARRIVO")).setAsTime(at);
  d->fieldByName(QStringLiteral("OR_SERVITO")).clear();
  // The board gets its row only once the appointment is stored; a failed post undoes the edit and
  // appends nothing.
  if (!DM1->PostAppuntamento(*d)) {
    d->cancel();
    ChiudiDataSet(d);
    return;
  }
  appendBoardRow(*d, blink, at);
  ChiudiDataSet(d);
}

void TAgAbs::SetRitarda() {
  if (!VerificaArrivo(true)) return;
  ds::DataSet* d = DM1->DSAg;
  d->edit();
  d->fieldByName(QStringLiteral("BLINK")).setAsString(QStringLiteral("2"));
  d->fieldByName(QStringLiteral("OR_ARRIVO")).clear();
  d->fieldByName(QStringLiteral("OR_SERVITO")).clear();
  if (!DM1->PostAppuntamento(*d)) {
    d->cancel();
    ChiudiDataSet(d);
    return;
  }
  // State "2" has no arrival time yet, hence the empty variant.
  appendBoardRow(*d, QStringLiteral("2"), QVariant());
  ChiudiDataSet(d);
}

void TAgAbs::SetMancato() {
  // With false there is no date check and no question, so an appointment of another day can be
  // marked too.
  if (!VerificaArrivo(false)) return;
  ds::DataSet* d = DM1->DSAg;
  d->edit();
  d->fieldByName(QStringLiteral("BLINK")).setAsString(QStringLiteral("4"));
  d->fieldByName(QStringLiteral("OR_ARRIVO")).clear();
  d->fieldByName(QStringLiteral("OR_SERVITO")).clear();
  // Taken now because the dataset is closed before the board is searched.
  const QDate day = d->fieldByName(QStringLiteral("DATA")).asDate();
  const QTime ora = d->fieldByName(QStringLiteral("ORA")).asTime();
  if (!DM1->PostAppuntamento(*d)) {
    d->cancel();
    ChiudiDataSet(d);
    return;
  }
  ChiudiDataSet(d);
  ds::MemDataSet& board = DM1->kbmMemArrivi;
  // Here an existing row is updated in place; none is added when the appointment is not on the
  // board, and a closed board stays closed.
  if (board.active()) {
    const bool wasFiltered = board.filtered();
    board.setFiltered(false);
    if (rigaArrivi(day, ora, agendaName())) {
      board.edit();
      board.fieldByName(QStringLiteral("oraarrivo")).clear();
      board.fieldByName(QStringLiteral("BLINK")).setAsString(QStringLiteral("4"));
      board.post();
    }
    board.setFiltered(wasFiltered);
  }
}
