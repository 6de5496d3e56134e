// Chart rows from the price list: a code and its linked codes become chart rows on
// a zone; the price, price-reset and quote commands; quote numbers; informative
// notes taken from the practice's document templates.
#include <QAction>
#include <QDate>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QScopeGuard>

#include "AlertWindow.h"
#include "DMClt.h"
#include "tablet/LocalServerGateway.h"
#include "DMCltReport.h"
#include "letters/DocumentTemplates.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltCartelle.h"
#include "DMCltClinSteps.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "InvoiceCounter.h"
#include "Window.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace {

// Raised by the price and quote analysis commands. ActionPreventivoExecute tests the same rights
// but returns without a message.
const QString kNoRights = QStringLiteral("Non hai i diritti per eseguire questo comando");

// The zone codes of a zone list: codes separated by blanks. The chart's own zone
// names decide which codes exist; here every code given makes its row.
QStringList zoneCodes(const QString& zona) {
  // Empty parts are skipped, so doubled blanks make no empty zone: "11  12" gives 11 and 12. A
  // blank list becomes the single code GL, so the result holds at least one code and a caller's
  // loop over it runs at least once.
  QStringList codes = zona.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (codes.isEmpty()) codes << QStringLiteral("GL");
  return codes;
}

// The code as the chart row stores it: cut to the column's size.
QString storedCode(ds::DataSet& rows, const QString& code) {
  // A missing column or a size of 0 leaves the code uncut. The duplicate check passes its code
  // through here too, because it is compared with what the rows already hold.
  ds::Field* f = rows.findField(QStringLiteral("TERAPIA"));
  return f && f->size() > 0 ? code.left(f->size()) : code;
}

// Moves to the row of a chart-row identity. The rows just posted are at the cursor: the
// row is looked for from there back before the whole folder is read through.
void gotoRow(ds::DataSet& rows, int autoId) {
  // recNo counts from 1 while valueAt counts from 0, hence the minus one here and the plus one
  // when the row is found. With the cursor on record 200 the scan reads indexes 199 down to 136,
  // 64 rows at most, before it falls back to locate.
  if (ds::Field* f = rows.findField(QStringLiteral("AUTOID"))) {
    for (int r = rows.recNo() - 1, seen = 0; r >= 0 && seen < 64; --r, ++seen)
      if (rows.valueAt(r, f->index()).toInt() == autoId) {
        rows.setRecNo(r + 1);
        return;
      }
  }
  // Reached when the identity lies outside the 64 rows scanned, below the cursor for instance, or
  // when the AUTOID column was not found.
  rows.locate(QStringLiteral("AUTOID"), autoId);
}

}  // namespace

using clinsteps::commitRetaining;
using clinsteps::finally;

// --- birth of chart rows

bool TDMClt::ChartHoldsCode(ds::DataSet& rows, const QString& zone, const QString& code) {
  // The code must arrive already cut by storedCode, or a long code would never equal its stored
  // form. A missing column or a closed dataset answers false, which means no question to the user.
  ds::Field* dente = rows.findField(QStringLiteral("DENTE"));
  ds::Field* terapia = rows.findField(QStringLiteral("TERAPIA"));
  if (!rows.active() || !dente || !terapia) return false;
  // Without this, rows not yet fetched would be left out of the count and a duplicate further down
  // the folder would be missed.
  rows.fetchAll();
  for (int i = 0, n = rows.fetchedCount(); i < n; ++i) {
    if (rows.valueAt(i, terapia->index()).toString().trimmed() != code) continue;
    // DENTE may hold several zones, so it is split and compared zone by zone: "11 12" holds 12,
    // but it does not hold 1.
    if (rows.valueAt(i, dente->index()).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(zone))
      return true;
  }
  return false;
}

// Fills the chart row under insertion from the current price list row, for main and linked codes
// alike. Zone, parent and state are left to the caller, which sets them afterwards. A failure is
// logged and not passed on, so the caller goes on with the columns set up to that point.
void TDMClt::CopiaRecord(ds::DataSet& DSDCod, ds::DataSet& DataSource1) {
  auto text = [&](const char* c) { return ColumnText(DSDCod, c); };
  // Hands over the field's own value instead of its text, so a null price stays null. A column
  // absent from the price list gives an empty variant.
  auto value = [&](const char* c) {
    ds::Field* f = DSDCod.findField(QString::fromLatin1(c));
    return f ? f->value() : QVariant();
  };
  try {
    SetColumn(DataSource1, "TERAPIA", storedCode(DataSource1, text("TERAPIA")));
    for (const char* c : {"DESCRIZIONE", "PREZZO", "TIPO", "TEMPO"}) SetColumn(DataSource1, c, value(c));
    SetColumn(DataSource1, "SIGLACONV", text("SIGLACONV"));
    for (const char* c : {"CONVENZIONE", "ICONA", "PREZZO_CONV"}) SetColumn(DataSource1, c, value(c));
    SetColumn(DataSource1, "SCONV", text("SCONV"));
    // An operator named in the price list wins; otherwise AssegnaOpNewTer picks one.
    // AggiungiPrestazione may still replace the result, with defOp on a main row or with the main
    // row's operator on a linked one.
    if (const QString op = text("DOTTORE"); !op.isEmpty())
      SetColumn(DataSource1, "DOTTORE", op);
    else
      AssegnaOpNewTer(DataSource1);
    SetColumn(DataSource1, "IDFATT", text("FTIVA") == QLatin1String("1") ? QVariant(-10000) : QVariant());
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("CopiaRecord: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
}

// Zone, code and identity are read from the chart row, so they must be set there before the call.
// An empty ID_SIMB converts to 0 and adds no symbol. The position is PtInsPrest as it stands at
// that moment, and AggiungiPrestazione moves it after each main row it places.
void TDMClt::AggiungiSimbolo(ds::DataSet& DSDCod, ds::DataSet& DataSource1) {
  const int symbol = ColumnText(DSDCod, "ID_SIMB").toInt();
  if (symbol == 0 || !FDentalChart) return;
  FDentalChart->AddSimbolo(symbol, ColumnText(DataSource1, "DENTE"), ColumnText(DataSource1, "TERAPIA"),
                           ColumnText(DataSource1, "AUTOID").toInt(), PtInsPrest);
}

// Adds one treatment per zone: main row, linked rows, a single commit, then the documents. An
// insert the caller has already opened on the rows is taken as the first zone's main row and must
// already be filled, since only rows appended here go through CopiaRecord and defOp. The result is
// a warning for the caller to show, or an empty string; a failure is thrown after the unfinished
// treatment has been removed.
QString TDMClt::AggiungiPrestazione(const QString& zona, ds::DataSet& DSDCod, ds::DataSet* DataSource1, bool msg,
                                    const QString& defOp, bool Esclusa, const QString& inserita, bool listaUnica) {
  ds::DataSet& rows = DataSource1 ? *DataSource1 : *IBClin;
  // Drops only a row still under insertion. Each way out calls it, so an insert opened by the
  // caller does not stay pending when nothing is added.
  auto cancelPending = [&rows] {
    if (rows.state() == ds::State::Insert) rows.cancel();
  };
  if (!rows.active() || !IBCart->active() || IBCart->isEmpty() || !DSDCod.active() || DSDCod.isEmpty()) {
    cancelPending();
    return QString();
  }
  if (ReadOnly()) {
    cancelPending();
    throw lm::Error(QStringLiteral("La cartella è stata messa in Ciclo di cure finito.\rNon è possibile aggiungere prestazioni"));
  }
  // A linked code is added with its main code, never alone.
  while (DSDCod.recNo() > 1 && ColumnText(DSDCod, "PROGRESSIVO").toInt() != 0) DSDCod.prior();
  // Read after the walk back to the main code, so a call made on a linked row adds the whole
  // treatment.
  const QString code = ColumnText(DSDCod, "TERAPIA");
  const ds::Bookmark mainCode = DSDCod.bookmark();
  // Puts the price list back on the main code on every exit, exceptions included, because the loop
  // over linked rows moves its cursor.
  const auto backToCode = qScopeGuard([&] {
    if (DSDCod.active() && DSDCod.bookmarkValid(mainCode)) DSDCod.gotoBookmark(mainCode);
  });
  // The chart's commands follow the rows once the treatment is in (or given up): while
  // its rows are written their states wait (HeldCommits below).
  const auto statesOnce = qScopeGuard([this] {
    try {
      ActionTerGiuUpdate();
      ActionTerSaveUpdate();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("AggiungiPrestazione: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
  });
  const bool docs = FieldText(IBIMP_CLIN, "PRESTAZIONI_DOC") == QLatin1String("1");
  // Rows this call posted: taken away again when a later row of the same code fails.
  QList<int> posted;
  // Kept apart from posted, which is emptied after each commit: this one survives to place the
  // cursor at the end, and 0 means that no zone was added.
  int lastMain = 0;
  try {
    // With listaUnica, "11 12" makes one row whose DENTE is "11 12"; without it, two treatments,
    // one on 11 and one on 12.
    const QStringList zones = listaUnica ? QStringList{zoneCodes(zona).join(QLatin1Char(' '))} : zoneCodes(zona);
    for (const QString& zone : zones) {
      // One commit for the main row and its linked rows, after the last of them.
      clinsteps::HeldCommits held(rows);
      // Asked for each zone with No as the default; GL is exempt. Refusing skips that zone only,
      // and the others still go through.
      if (msg && zone != QLatin1String("GL") && ChartHoldsCode(rows, zone, storedCode(rows, code)) &&
          ui::messageDlg(LoadLocalizedString(45109).arg(zone, code), ui::Kind::Confirmation,
                         {ui::Button::Yes, ui::Button::No}, ui::Button::No) != ui::Button::Yes) {
        cancelPending();
        continue;
      }
      // True from the second zone on, or when the caller opened no insert. A row already under
      // insertion keeps the values it came with.
      if (rows.state() != ds::State::Insert) {
        rows.append();
        CopiaRecord(DSDCod, rows);
        if (!defOp.isEmpty()) SetColumn(rows, "DOTTORE", defOp);
      }
      SetColumn(rows, "DENTE", zone);
      if (!inserita.isEmpty()) SetColumn(rows, "INSERITA_DA", inserita);
      if (Esclusa) SetColumn(rows, "STATO", 1);
      // An x of 0 or less means no position was chosen and the row gets none. Otherwise each main
      // row shifts the point by 100, so that treatments do not overlap: starting at 50, three
      // zones land at 50, 150 and 250. Linked rows are not placed.
      auto place = [&] {
        if (PtInsPrest.x() <= 0) return;
        SetColumn(rows, "X", PtInsPrest.x());
        SetColumn(rows, "Y", PtInsPrest.y());
        PtInsPrest.rx() += 100;
      };
      place();
      // The main row's values, read before its post (a post may reopen the rows).
      const int mainId = ColumnText(rows, "AUTOID").toInt();
      const QString mainOp = ColumnText(rows, "DOTTORE"), diagnosis = ColumnText(rows, "DIAGNOSI");
      rows.post();
      // Recorded only after the post has succeeded, and before any linked row, so the first entry
      // is always the main row. The cleanup below relies on that.
      posted << mainId;
      lastMain = mainId;
      // The code's linked rows become the main row's attached rows.
      for (DSDCod.next(); !DSDCod.eof() && ColumnText(DSDCod, "PROGRESSIVO").toInt() >= 1 &&
                          ColumnText(DSDCod, "TERAPIA") == code;
           DSDCod.next()) {
        cancelPending();
        rows.append();
        CopiaRecord(DSDCod, rows);
        if (Esclusa) SetColumn(rows, "STATO", 1);
        // The column changes meaning here: in the price list it numbers the linked codes 1, 2 and
        // so on, in the chart it holds the main row's AUTOID. Linked rows of main row 500 all
        // carry 500. This must follow CopiaRecord and is what lets the cleanup delete find them.
        SetColumn(rows, "PROGRESSIVO", mainId);
        SetColumn(rows, "DENTE", zone);
        // The main row's operator replaces one that CopiaRecord has set; a linked row left without
        // an operator stays without one.
        if (!ColumnText(rows, "DOTTORE").isEmpty()) SetColumn(rows, "DOTTORE", mainOp);
        if (!diagnosis.isEmpty()) SetColumn(rows, "DIAGNOSI", diagnosis);
        if (!inserita.isEmpty()) SetColumn(rows, "INSERITA_DA", inserita);
        const int id = ColumnText(rows, "AUTOID").toInt();
        rows.post();
        posted << id;
      }
      // The loop stops past the last linked row. The next zone and the document columns below must
      // be read from the main code again.
      DSDCod.gotoBookmark(mainCode);
      held.commitHeld();
      posted.clear();  // a whole treatment stands: it stays whatever follows
      // Documents after the rows: a document's failure never leaves a treatment half-made.
      if (docs)
        for (const char* c : {"ID_DOC1", "ID_DOC4"})
          if (const int doc = ColumnText(DSDCod, c).toInt(); doc != 0) AggiungiDocEmettere(doc, true);
    }
  } catch (...) {
    // A pending insert is dropped first, then the rows already posted for the current zone are
    // deleted. Zones committed earlier stay, as posted was emptied after each of them. A document
    // that fails also finds posted empty and removes nothing.
    cancelPending();
    // Nothing half-written: a treatment whose rows did not all post is taken away.
    if (!posted.isEmpty()) {
      // A failure of the cleanup is only logged, so the caller still receives the original
      // exception from the rethrow below.
      try {
        auto* sql = qobject_cast<ds::SqlDataSet*>(&rows);
        if (sql && sql->database()) {
          // Runs in the dataset's own transaction, the one its rows are posted in.
          db::Query q(sql->database(), sql->transaction());
          q.setSQL(QStringLiteral("delete from CLINICA where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and "
                                  "(AUTOID = :ID or PROGRESSIVO = :ID)"));
          q.bind(QStringLiteral("C"), FieldInt(IBCart, "CODICE_CLIENTE"));
          q.bind(QStringLiteral("N"), FieldInt(IBCart, "NUMERO_CARTELLA"));
          // The main identity is enough: it matches the main row by AUTOID and its linked rows by
          // PROGRESSIVO.
          q.bind(QStringLiteral("ID"), posted.first());
          q.execute();
          commitRetaining(rows);
          rows.refresh();
          RicalcoloTotali(true, false);
        }
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("AggiungiPrestazione: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
      }
    }
    throw;
  }
  cancelPending();
  if (lastMain == 0) return QString();  // nothing added: nothing to tell
  if (rows.active()) gotoRow(rows, lastMain);
  // From here on only the warning is decided. It needs CLIN_SCAD at 1 and at least one CONTAB row
  // of TIPO 2 for this folder; every other path returns an empty string.
  if (FieldText(IBCart, "CLIN_SCAD") != QLatin1String("1")) return QString();
  auto* sql = qobject_cast<ds::SqlDataSet*>(&rows);
  db::Database* database = sql ? sql->database() : IBClin->database();
  if (!database || !database->connected()) return QString();
  db::Transaction* tr = sql && sql->transaction() ? sql->transaction() : database->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(database, tr);
  q.setSQL(QStringLiteral(
      "select count(*) from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and TIPO = 2"));
  q.bind(QStringLiteral("C"), FieldInt(IBCart, "CODICE_CLIENTE"));
  q.bind(QStringLiteral("N"), FieldInt(IBCart, "NUMERO_CARTELLA"));
  if (q.scalar().toInt() == 0) return QString();
  return QStringLiteral(
      "Il paziente ha un rateizzazione attiva e l'importo del preventivo è variato\r\nVerificare l'importo delle rate");
}

// --- prices and quote

void TDMClt::ActionClinPrezzoExecute(int tag) {
  // Rights bind only when OPAv() is true. Tag 0 works on the current chart row and is checked
  // against it; tag 1 concerns the folder's convention prices and skips those checks.
  const TOpStateSet& s = FRecOp.State;
  if (OPAv() && (s.contains(TOpState::noPrev) || s.contains(TOpState::noTerPrez))) throw lm::Error(kNoRights);
  // An empty chart passes straight to the dialog. Otherwise the row must be a main one
  // (PROGRESSIVO 0), not started and with STATO 0.
  if (tag == 0 && IBClin->active() && !IBClin->isEmpty()) {
    if (ColumnText(*IBClin, "PROGRESSIVO").toInt() != 0)
      throw lm::Error(QStringLiteral("Cambiare il prezzo partendo dalla prestazione principale"));
    if (ColumnText(*IBClin, "FATTO") != QLatin1String("0"))
      throw lm::Error(QStringLiteral("Non è possibile modificare il prezzo di una prestazione fatta o in corso"));
    if (ColumnText(*IBClin, "STATO").toInt() != 0)
      throw lm::Error(QStringLiteral("Non è possibile modificare il prezzo di una prestazione esclusa o  non accettata"));
  }
  IsOperating = true;
  // Resets the flag even when the dialog throws.
  const auto end = finally([this] { IsOperating = false; });
  std::unique_ptr<ICambiaPrezzoDialog> dlg = DMDialogs().CambiaPrezzo();
  dlg->SetPage(tag);
  dlg->SetCaption(Action(tag == 1 ? QStringLiteral("ActionClinPrezzoConv") : QStringLiteral("ActionClinPrezzo"))->text());
  ps.SetPrezziCartella(*IBCart);
  if (tag == 1 && FieldText(IBCart, "PREZZO_CONV_MANUALE") == QLatin1String("1"))
    dlg->SetNota(QStringLiteral("N.B. Importo totale convenzione in modalità manuale"));
  dlg->Execute();
  // Read before the dialog is destroyed; the totals are recalculated only once it is gone.
  const bool reload = dlg->ForceReload();
  dlg.reset();
  if (reload) RicalcoloTotali(true, true);
}

// Zeroes the prices in the table by SQL, then the folder's totals through the dataset, and finally
// reloads the rows and recalculates. The order matters: a recalculation on rows not yet reopened
// would still see the old prices.
void TDMClt::ActionPrezziAzzeraExecute() {
  if (!IBCart->active() || IBCart->isEmpty()) return;
  if (ReadOnly()) throw lm::Error(QStringLiteral("La cartella è stata messa in Ciclo di cure finito.\rNon è possibile modificare i prezzi"));
  if (!ui::confirm(LoadLocalizedString(54084))) return;
  // Taken before anything is posted, so that the folder can be found again if the cursor moves.
  const int patient = FieldInt(IBCart, "CODICE_CLIENTE"), folder = FieldInt(IBCart, "NUMERO_CARTELLA");
  IsOperating = true;
  const auto end = finally([this] { IsOperating = false; });
  {
    db::Database* database = IBClin->database();
    db::Transaction* tr = IBClin->transaction() ? IBClin->transaction() : database->defaultTransaction();
    tr->startIfNeeded();
    db::Query q(database, tr);
    // There is no condition on state: done, excluded and linked rows of the folder are zeroed too.
    q.setSQL(QStringLiteral("update clinica set Prezzo = 0,PrezzoSc = 0 where codice_cliente = :C and Numero_Cartella = :N"));
    q.bind(QStringLiteral("C"), patient);
    q.bind(QStringLiteral("N"), folder);
    q.execute();
    tr->commitRetaining();
  }
  const int tag = IBCart->tag();
  // The tag stays at -1 while the totals are written. The guard gives back the former value and
  // cancels an edit that a failed post has left open.
  IBCart->setTag(-1);
  {
    const auto restore = finally([this, tag] {
      if (IBCart->state() == ds::State::Edit) IBCart->cancel();
      IBCart->setTag(tag);
    });
    IBCart->edit();
    for (const char* c : {"PREVENTIVO", "PREVTOTSCONT", "SCONTOIMPORTO", "SALDOPARZIALE", "SCONTO"}) SetColumn(*IBCart, c, 0);
    IBCart->post();
  }
  if (FieldInt(IBCart, "NUMERO_CARTELLA") != folder) IBCart->locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  // The update went round this dataset, so only reopening it brings in the zeroed prices.
  IBClin->close();
  IBClin->open();
  ps.SetPrezziCartella(*IBCart);
  RicalcoloTotali(true, true);
}

void TDMClt::ActionPreventivoExecute() {
  const TOpStateSet& s = FRecOp.State;
  if (OPAv() && (s.contains(TOpState::noPrev) || s.contains(TOpState::noTerPrez))) return;
  if (!IBCart->active() || IBCart->isEmpty()) return;
  if (!CanOpenSection(1)) return;
  // Remembered because the folder dataset is closed and reopened after the dialog, which loses its
  // position.
  const int folder = FieldInt(IBCart, "NUMERO_CARTELLA");
  Salva(false);
  IBContabPrev->open();
  IsOperating = true;
  pdfDocName = QStringLiteral("Preventivo");
  IBClin->disableControls();
  // Runs on cancel, success and exception alike. After a confirmed quote it comes last, so the
  // reports are refreshed on the reloaded data and the controls are enabled again only then.
  const auto end = finally([this] {
    FRegPrevOpen = nullptr;
    OpenQuoteDialog() = nullptr;
    IBClin->enableControls();
    IBContabPrev->close();
    RefreshReports(*this);
    IsOperating = false;
    pdfDocName.clear();
  });
  std::unique_ptr<IRegPrevDialog> dlg = DMDialogs().RegPrev();
  if (OPAv() && s.contains(TOpState::noscontoprev)) dlg->LockDiscounts();
  FRegPrevOpen = dlg.get();
  OpenQuoteDialog() = dlg.get();  // tablet signatures reach it
  const bool ok = dlg->Execute();
  // Both pointers are cleared before the dialog is destroyed, so nothing can reach it through them
  // afterwards. The guard repeats this for the case where Execute throws.
  FRegPrevOpen = nullptr;
  OpenQuoteDialog() = nullptr;
  dlg.reset();
  if (!ok) return;
  // Chart rows are closed before the folder and opened after it has been located again, so they
  // load for the right folder.
  IBClin->close();
  IBSClin->close();
  IBCart->close();
  IBCart->open();
  IBCart->locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  if (FDentalChart) {
    // A missing or null date is passed on as an invalid QDate, so the chart does not keep the
    // previous folder's date.
    ds::Field* date = IBCart->findField(QStringLiteral("DATA_PREVENTIVO"));
    FDentalChart->SetDataPreventivo(date && !date->isNull() ? date->asDate() : QDate());
  }
  // Reopening the folder may already have opened these two, hence the test.
  if (!IBClin->active()) IBClin->open();
  if (!IBSClin->active()) IBSClin->open();
  ps.SetPrezziCartella(*IBCart);
  RicalcoloTotali(true, true);
}

void TDMClt::ActionClinAnalisiPrevExecute() {
  const TOpStateSet& s = FRecOp.State;
  if (OPAv() && (s.contains(TOpState::noPrev) || s.contains(TOpState::noTerPrez))) throw lm::Error(kNoRights);
  ds::Field* quote = IBCart->active() ? IBCart->findField(QStringLiteral("PREVENTIVO")) : nullptr;
  ds::Field* discounted = IBCart->active() ? IBCart->findField(QStringLiteral("PREVTOTSCONT")) : nullptr;
  std::unique_ptr<IClinicaAnalisiPrevDialog> dlg = DMDialogs().ClinicaAnalisiPrev();
  // True only when both columns exist and differ; a closed folder dataset gives false.
  dlg->SetLabelPrevScont(quote && discounted && quote->asCurrency() != discounted->asCurrency());
  // While it is shown, chart rows inserted through the data module join its list.
  ClinicaAnalisiPrevOpen() = dlg.get();
  const auto gone = qScopeGuard([] { ClinicaAnalisiPrevOpen() = nullptr; });
  dlg->Execute();
}

void TDMClt::cxEditRepository1NUMERO_PREVPropertiesButtonClick() {
  if (!IBCart->active() || IBCart->isEmpty()) return;
  const bool none = FieldText(IBCart, "NUMERO_PREV").isEmpty();
  if (!ui::confirm(none ? QStringLiteral("Emettere un nuovo Numero Preventivo?")
                        : QStringLiteral("Il preventivo ha già un numero. Emettere un nuovo Numero?")))
    return;
  const QString heading = FieldText(IBCart, "INTESTAZIONE");
  // One statement in a transaction of its own: two workstations never get one number.
  TNumberDraw draw(*IBDatabaseConfig);
  // An empty heading draws nothing and ends in the same error as an unknown one.
  const std::optional<int> number = heading.isEmpty() ? std::nullopt : draw.Draw(heading, TCounterKind::Quote);
  if (!number)
    throw lm::Error(QStringLiteral("Intestazione fiscale \"%1\" della cartella non trovata: impossibile emettere il numero del preventivo")
                        .arg(heading));
  // Committed before the folder is touched: if the folder's edit is later cancelled, the number is
  // used up and leaves a gap, but it is not issued twice.
  draw.Commit();
  Money().ReopenIntestazioni(heading);
  const QString text = QString::number(*number);
  // An edit already in progress is kept and joined. Nothing is posted here, so the number is
  // stored only when the folder itself is posted.
  if (IBCart->state() == ds::State::Browse) IBCart->edit();
  SetColumn(*IBCart, "NUMERO_PREV", text);
  if (FRegPrevOpen) FRegPrevOpen->SetNumeroPrev(text);
}

// --- informative notes

void TDMClt::AggiungiRisEsterna(int IDDOC) {
  db::Database* database = IBAn->database();
  if (CurId() <= 0 || !database || !database->connected() || !IBDatabaseConfig->connected()) return;
  db::Transaction* tr = database->defaultTransaction();
  tr->startIfNeeded();
  {
    db::Query q(database, tr);
    // A patient gets a template's note once. Rows whose ICONA is -1, -3 or -5 do not count, while
    // a null one does. The row inserted below has -4, so a second call with the same template
    // stops here.
    q.setSQL(QStringLiteral("select count(*) from DOCUMENTI where CODICE_CLIENTE = :C and ID_ORIG = :ID and "
                            "(ICONA is null or ICONA not in (-1, -3, -5))"));
    q.bind(QStringLiteral("C"), CurId());
    q.bind(QStringLiteral("ID"), IDDOC);
    if (q.scalar().toInt() > 0) return;
  }
  // Templates live in the configuration database, with its own transaction, apart from the
  // patient's one used for the check and the insert.
  IBTransactionConfig->startIfNeeded();
  db::Query t(IBDatabaseConfig, IBTransactionConfig);
  t.setSQL(QStringLiteral("Select DESCRIZIONE,TIPO,STAMPA,GUID,COLLEGATI,TESTO from documenti where GUID = :id"));
  t.bind(QStringLiteral("id"), IDDOC);
  t.execute();
  // An unknown template, or one with GUID 0, ends the call without a message.
  if (!t.next() || t.value(3).asInteger() == 0) return;
  const QString description = t.value(0).asString().trimmed(), kind = t.value(1).asString().trimmed();
  const int guid = t.value(3).asInteger();
  const bool linked = t.value(4).asString().trimmed() == QLatin1String("1");
  // A linked template's TESTO is used as the path as it stands; otherwise PercorsoRisorsa turns it
  // into one.
  const QString file = linked ? t.value(5).asString().trimmed() : PercorsoRisorsa(t.value(5).asString());
  t.close();
  // A template's file that is not linked becomes a stored document of the patient,
  // whose stored path the row links.
  QString link = file;
  if (!linked) {
    int stored = 0;
    try {
      // An exception is logged and leaves stored at 0, so it meets the same test as a failed save:
      // the user gets one message and no row is inserted.
      stored = salvadocumento(link, false, 0);
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("AggiungiRisEsterna %1: %2").arg(file, QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    if (stored < 1) throw lm::Error(QStringLiteral("Impossibile salvare il file"));
  }
  db::Query ins(database, tr);
  ins.setSQL(QStringLiteral("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, ID_ORIG, TIPO, ICONA, IDTIPO, LINK) "
                            "values (:C, -1, :DATA, :TITOLO, :ID_ORIG, :TIPO, -4, '0', :LINK)"));
  ins.bind(QStringLiteral("C"), CurId());
  ins.bind(QStringLiteral("DATA"), QDate::currentDate());
  ins.bind(QStringLiteral("TITOLO"), description.left(60));
  ins.bind(QStringLiteral("ID_ORIG"), guid);
  ins.bind(QStringLiteral("TIPO"), kind.left(20));
  ins.bind(QStringLiteral("LINK"), link.left(128));
  ins.execute();
  tr->commitRetaining();
  if (IBDoc->active()) IBDoc->refresh();
  // With LettereOpen set, the note is added without the alert.
  if (LettereOpen) return;
  ui::AlertWindow* w = dxAlertWindowManager1->Show(QStringLiteral("Documenti"),
                                                   QStringLiteral("Aggiunta Nota Informativa\r\n") + description, 5);
  if (w && w->ButtonCount() > 0) w->Button(0)->setToolTip(QStringLiteral("Apri Documenti"));
}
