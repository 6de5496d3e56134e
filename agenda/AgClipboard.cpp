// TAgAbs: the appointment record of the current cell and the clipboard commands.
#include <QApplication>

#include "AgendaConfig.h"
#include "AgAbs.h"
#include "AgMain.h"
#include "DM1.h"
#include "Ipc.h"
#include "Prompter.h"

// Fills rec from the appointment under the cursor. Date and time are set from the cell before the
// checks that can fail, so a caller that gets false still has them; values already in rec are kept
// at that stage. On success with commit false the data set stays open on the record, and the
// caller must close it.
bool TAgAbs::CreaDatiRec(agenda::TAgRec& rec, bool commit) {
  // Comes before CurDataEdit and CurFocusedAg are read, here and in the other commands of this
  // class; keep that order.
  GetEditParam(-1);
  const int row = CurrentRow();
  if (rec.Data.isEmpty()) rec.Data = QLocale().toString(CurDataEdit, QLocale::ShortFormat);
  if (rec.Ora.isEmpty() && row >= 0) rec.Ora = agenda::AgendaTimeText(OraRiga(row));
  const int n = CurFocusedAg;
  if (!cxDBGrid || row < 0 || n <= 0 || CellText(row, n).isEmpty()) return false;
  ds::DataSet* d = DM1 ? DM1->DSAg : nullptr;
  if (!d) return false;
  if (auto* s = qobject_cast<ds::SqlDataSet*>(d)) {
    // Closing first makes the open below run the query again with the new date range instead of
    // keeping the old rows.
    s->close();
    s->setParam(QStringLiteral("D1"), paramD1);
    s->setParam(QStringLiteral("D2"), paramD2);
  }
  d->open();
  if (!LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row))) return false;
  const auto f = [d](const char* name) { return d->fieldByName(QString::fromLatin1(name)); };
  rec.Data = QLocale().toString(f("DATA").asDate(), QLocale::ShortFormat);
  rec.Ora = agenda::AgendaTimeText(f("ORA").asTime());
  rec.App = f("APPUNT").asString();
  rec.Colore = f("COLORE").asInteger();
  rec.Tempo = qint16(f("TEMPO").asInteger());
  rec.P = qint16(f("P").asInteger());
  rec.Note = f("NOTE").asString();
  rec.Op = f("OP").asString().trimmed();
  const QString badge = f("BADGE").asString();
  // A code that is empty or begins with a space counts as none, and rec keeps its previous value.
  // The state below follows the same rule.
  if (!badge.isEmpty() && !badge.startsWith(QLatin1Char(' '))) rec.Badge = badge;
  const QString stato = f("STATO").asString();
  if (!stato.isEmpty() && !stato.startsWith(QLatin1Char(' '))) rec.Stato = stato;
  if (commit) ChiudiDataSet(d);
  return true;
}

void TAgAbs::ToClipboard() {
  agenda::TAgRec rec;
  if (!CreaDatiRec(rec, false)) return;
  ipc::SetClipboardText(agenda::TestoClipboard(rec));
  // CreaDatiRec was called with commit false, so closing falls to this method. DM1 needs no check:
  // success above means that its data set was found.
  ChiudiDataSet(DM1->DSAg);
}

bool TAgAbs::LeggiClipboard(agenda::TAgRec& rec) {
  return agenda::LeggiTestoClipboard(ipc::ClipboardText(), rec, DM1 && DM1->ModProtetta, IntervalloMinuti());
}

// Pastes the clipboard's appointment into the current cell. With postNow it finds or adds the
// record, posts it and redraws the cell. Without it, the fields of target are filled and the
// record is left in edit for the caller to post, with no search and no question. A null target
// means the main appointment data set.
bool TAgAbs::FromClipboard(bool postNow, ds::DataSet* target) {
  if (!DM1 || DM1->IsRefreshing) return false;
  GetEditParam(-1);
  if (!target) target = DM1->DSAg;
  if (!target) return false;
  agenda::TAgRec rec;
  if (!LeggiClipboard(rec)) return false;
  // Texts are cut to fixed lengths before they are stored: 40 characters here, then 1 for the
  // state, 15 for the patient's code and 2 for the operator.
  rec.App = rec.App.left(40);
  const int row = CurrentRow();
  const int n = CurFocusedAg;
  if (row < 0 || n <= 0) return false;
  bool isNew = false;
  ds::DataSet* d = DM1->DSAg;
  if (postNow) {
    if (auto* s = qobject_cast<ds::SqlDataSet*>(d)) {
      s->close();
      s->setParam(QStringLiteral("D1"), paramD1);
      s->setParam(QStringLiteral("D2"), paramD2);
    }
    d->open();
    isNew = !LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row));
  }
  // A new appointment is checked for room whatever its length; an existing one just when the
  // pasted length is above 0. isNew stays false without postNow.
  if ((isNew || rec.Tempo > 0) && !VerificaSlotLiberi(rec.Tempo)) {
    if (postNow) ChiudiDataSet(d);
    return false;
  }
  if (isNew) {
    target->append();
  } else if (postNow) {
    if (ui::messageDlg(QStringLiteral("Vuoi sovrascrivere l'appuntamento corrente?"), ui::Kind::Confirmation,
                       {ui::Button::Yes, ui::Button::No}) != ui::Button::Yes) {
      ChiudiDataSet(d);
      return false;
    }
    target->edit();
  } else if (!target->isEditing()) {
    target->edit();
  }
  const auto f = [target](const char* name) -> ds::Field& { return target->fieldByName(QString::fromLatin1(name)); };
  f("APPUNT").setAsString(rec.App);
  if (!rec.App.isEmpty()) {
    f("DATA").setAsDate(CurDataEdit);
    f("ORA").setAsTime(OraRiga(row));
    f("STATO").setAsString(rec.Stato.left(1));
    f("BADGE").setAsString(rec.Badge.left(15));
    f("TEMPO").setAsInteger(rec.Tempo);
    f("OP").setAsString(rec.Op.left(2));
    f("COLORE").setAsInteger(rec.Colore);
    // A pasted colour of 0 gives way to the cell's own colour: with 0 pasted and 5 in the cell, 5
    // is stored. With AttAssColore set, a missing operator is also taken from the row's activity.
    const QVariant cellColour = CellValue(row, QStringLiteral("C"), n);
    if (DM1->AttAssColore && !cellColour.isNull()) {
      if (rec.Colore == 0) f("COLORE").setAsInteger(cellColour.toInt());
      if (rec.Op.isEmpty()) {
        const QString op = OperatoreAttivita(row);
        if (!op.isEmpty()) f("OP").setAsString(op.left(2));
      }
    }
    if (rec.Colore == 0 && !cellColour.isNull()) f("COLORE").setAsInteger(cellColour.toInt());
    // The operator is decided last and overrides the pasted one: first the logged-in operator,
    // otherwise the one selected in the list. Selection 0 means none, so 1 reads listOp[0]; from
    // an entry "AB=text" the part before the equals sign, "AB", is stored.
    if (DM1->AgOpLoggato && !DM1->FOpLogged.isEmpty())
      f("OP").setAsString(DM1->FOpLogged.left(2));
    else if (DM1->MostraOp && DM1->indexCurOp > 0 && DM1->indexCurOp - 1 < DM1->listOp.size())
      f("OP").setAsString(DM1->listOp[DM1->indexCurOp - 1].section(QLatin1Char('='), 0, 0).left(2));
    // P and the notes are written just when the clipboard brings them, so overwriting an
    // appointment leaves its existing values otherwise.
    if (rec.P == 1) f("P").setAsInteger(1);
    if (!rec.Note.isEmpty()) f("NOTE").setAsString(rec.Note);
  } else {
    // An empty appointment text is refused: the append or edit begun above is undone and nothing
    // is stored.
    target->cancel();
    if (postNow) ChiudiDataSet(d);
    return false;
  }
  if (!postNow) return true;
  if (!DM1->PostAppuntamento(*target)) {
    target->cancel();
    ChiudiDataSet(d);
    return false;
  }
  // The grid shows the main data set, so it is redrawn just when that is the one written. An
  // overwritten cell is emptied before it is loaded again; a new one has nothing to clear.
  if (target == DM1->DSAg) {
    if (isNew) {
      CaricaAppuntamento(*target, n, ShowMemo && !IsMonthView(), false, false);
    } else {
      SvuotaCella(n);
      CaricaAppuntamento(*target, n, false, false, false);
    }
    FocusRow(row);
    const QString op = target->fieldByName(QStringLiteral("OP")).asString().trimmed();
    // The cast turns a negative index into a huge number, so this one comparison rejects both ends
    // of the range.
    if (DM1->MostraOp && DM1->indexCurOp > 0 && !op.isEmpty() && size_t(DM1->CurFocusedAbsAg) < DM1->listAg.size())
      DM1->VerificaImpegniOP(CurDataEdit, OraRiga(row), op, DM1->listAg[size_t(DM1->CurFocusedAbsAg)].file,
                             rec.Tempo, true);
    if (isNew || target->fieldByName(QStringLiteral("TEMPO")).asInteger() > 0) VerificaSovrapposizione(*target, n);
  }
  // Closed last, because the redraw and the checks above still read the posted record.
  ChiudiDataSet(d);
  return true;
}

// Reads the cloud mark from the grid's memory table without touching the database, so it suits
// frequent refreshes of the commands. A negative column index means that this view has no such
// column.
bool TAgAbs::CellaSuCloud() {
  const int row = CurrentRow(), n = FocusedTag();
  if (row < 0 || n <= 0 || !kbmMemTable1.active()) return false;
  const int f = Col(n).D;
  if (f < 0) return false;
  return kbmMemTable1.field(f).asInteger() == 1;
}

// Action 0 sends the appointment to the cloud at once; other values remove it and ask first, with
// No as the default button. The menu command uses 2 for removal.
void TAgAbs::CloudAppuntamento(int action) {
  if (!DM1) return;
  GetEditParam(-1);
  const int row = CurrentRow();
  ds::DataSet* d = DM1->DSAg;
  if (!d || row < 0) return;
  if (auto* s = qobject_cast<ds::SqlDataSet*>(d)) {
    s->close();
    // Both ends are the same day, as one appointment is wanted and not the whole range on view.
    s->setParam(QStringLiteral("D1"), CurDataEdit);
    s->setParam(QStringLiteral("D2"), CurDataEdit);
  }
  d->open();
  if (LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row))) {
    const bool go = action == 0 || ui::confirm(QStringLiteral("Eliminare l'appuntamento dal cloud?"), ui::Button::No);
    if (go) {
      TAppCloud app;
      // The values are copied under upper-case names, so app does not depend on the data set,
      // which is closed below.
      for (int i = 0; i < d->fieldCount(); ++i) app.row.insert(d->field(i).fieldName().toUpper(), d->field(i).value());
      app.del = action;
      app.recCol = FocusedTag();
      if (action == 0) app.oldMemo = d->fieldByName(QStringLiteral("NOTE")).asString();
      const size_t a = size_t(DM1->CurFocusedAbsAg);
      if (a < DM1->listAg.size()) {
        app.tbName = DM1->listAg[a].file;
        app.agName = DM1->listAg[a].agenda;
      }
      DM1->InviaAppCloud(app);
    }
  }
  ChiudiDataSet(d);
}
