// Invoices of the folder (new, pro-forma, credit notes, from a payment or a due date,
// modify, delete with its follow-ups, the balance-date payment) and the payments made
// from an invoice ("Paga Fattura", "Pagamento automatico", the partial payment).
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>

#include "Money.h"
#include "MoneyContext.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltMoney.h"
#include "DMDialogs.h"
#include "OpenSupplierInvoice.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SmallDialogs.h"

using namespace money;

namespace {

// Goes to the active window just before an invoice is inserted (IBContabFatBeforeInsert).
constexpr unsigned MsgComprimiFatture = 1075;

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// With no main frame or no active document window the message is dropped, so dataset handlers may
// call this without checking for a window.
void sendToActiveWindow(unsigned msg) {
  if (IMainFrame* frame = MainFrame())
    if (QMdiSubWindow* w = frame->ActiveDocumentWindow()) SendToDocumentWindow(w, msg, 0, 0);
}

// The file a scan text names ("file" and a path relative to the documents folder),
// only when it lies inside that folder; empty otherwise. Both separators are read.
QString scanFileInside(const QString& documents, const QString& relative) {
  QString rel = relative;
  rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
  // A leading slash is already gone here, so what remains to refuse is an empty rest, an absolute
  // path or a drive letter such as "C:/x".
  if (rel.isEmpty() || QDir::isAbsolutePath(rel) || (rel.size() > 1 && rel.at(1) == QLatin1Char(':'))) return {};
  // Empty when the folder does not exist; nothing can be inside it then.
  const QString root = QDir(documents).canonicalPath();
  if (root.isEmpty()) return {};
  // cleanPath folds the ".." parts before the test below: with root "/docs", "a/../../x" becomes
  // "/x" and fails it.
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + rel);
  // Through links too: the resolved file must stay under the resolved folder.
  const QFileInfo info(path);
  // A file that does not exist has no canonical path, so the cleaned path stands in for it and the
  // caller finds out by itself that nothing is there.
  const QString real = info.exists() ? info.canonicalFilePath() : path;
  // The slash after the root matters: without it "/docs2/a.pdf" would pass as lying inside
  // "/docs".
  if (!real.startsWith(root + QLatin1Char('/'))) return {};
  return real;
}

}  // namespace

// --- new, modify, delete

void TMoney::ActionFatNewExecute(int kind) {
  // Kind 1 appends with tag 6, kind 2 is passed on as source -2, kind 3 copies the current
  // invoice; other values give a plain new one. The checks come before append(), so a refusal
  // leaves no half-made row behind.
  if (!dm.Action(QStringLiteral("ActionCartellaContabile"))->isVisible()) return;
  if (MoneyReadOnlyRefused()) return;
  if (!dm.SupplierSide() && !dm.CanOpenSection(6)) return;
  if (dm.MergedFolders()) throw lm::Error(QStringLiteral("Uscire dalla modalità unione cartelle per emettere una nuova fattura"));
  if (!folderOpenForMoney()) return;
  dm.Salva(false);
  // -1 means no source, -2 is the mark of kind 2, a positive value is the AUTOID of the invoice to
  // copy. EditInvoice hands it to the editor on the customer side.
  int copyFrom = -1;
  if (kind == 3) {
    // Read before append(), which makes the new row current and would hide the source invoice.
    copyFrom = IBContabFat->isEmpty() ? 0 : FieldInt(IBContabFat, "AUTOID");
    if (copyFrom == 0) throw lm::Error(QStringLiteral("Errore nel recupero fattura"));
  } else if (kind == 2) {
    copyFrom = -2;
  }
  {
    // The inner block ends the scope right after append(), so tag 6 of kind 1 (also the TIPO of a
    // pro-forma) covers just the creation of the row.
    TagScope t(IBContabFat, kind == 1 ? 6 : IBContabFat->tag());
    IBContabFat->append();
  }
  if (kind >= 2) SetColumn(*IBContabFat, "TIPOFAT", QStringLiteral("M"));
  // The follow-ups below are for supplier invoices. PAGATO is looked at first, so an invoice
  // marked both paid and due gets a payment and no due date here.
  if (!EditInvoice(copyFrom) || !dm.SupplierSide()) return;
  if (FieldText(IBContabFat, "PAGATO") == QLatin1String("1")) {
    if (!HasPaymentOf(*IBContabFat)) ActionPagaFatturaExecute();
  } else if (FieldText(IBContabFat, "INSCADENZA") == QLatin1String("1") && RowsOfInvoice(IBContabScad, *IBContabFat).isEmpty()) {
    // EditInvoice may already have made the due date; the empty RowsOfInvoice list in the
    // condition keeps a second one from being added.
    DueDateFromInvoice();
  }
}

// The folder must have a row, while the invoice dataset needs to be open but may be empty, as it
// is before the first invoice.
bool TMoney::folderOpenForMoney() { return dm.Folder()->active() && !dm.Folder()->isEmpty() && IBContabFat->active(); }

// True when one payment of the invoice has exactly its amount. Partial payments are not added up:
// an invoice of 100 with payments of 60 and 40 gives false.
bool TMoney::HasPaymentOf(ds::DataSet& invoice) {
  const Currency amount = Amount(&invoice, "IMPORTO");
  for (int id : RowsOfInvoice(IBContabPag, invoice)) {
    const ds::Bookmark here = IBContabPag->bookmark();
    const bool same = IBContabPag->locate(QStringLiteral("AUTOID"), id) && Amount(IBContabPag, "IMPORTO") == amount;
    // locate() moved the payments' current row; it is put back before returning or going on, so
    // callers see the row they had.
    if (IBContabPag->bookmarkValid(here)) IBContabPag->gotoBookmark(here);
    if (same) return true;
  }
  return false;
}

void TMoney::ActionFatModExecute() {
  if (!IBContabFat->active() || IBContabFat->isEmpty()) return;
  dm.Salva(false);
  if (!EditInvoice(-1)) return;
  // The question stands last in the condition, so it is asked just for a paid supplier invoice
  // that has no payment of its full amount.
  if (dm.SupplierSide() && FieldText(IBContabFat, "PAGATO") == QLatin1String("1") && !HasPaymentOf(*IBContabFat) &&
      ui::confirm(QStringLiteral("Vuoi generare il pagamento per la fattura?")))
    ActionPagaFatturaExecute();
}

// Runs the supplier or the customer editor on the current invoice row, which a caller making a new
// invoice has already appended, and returns whether the editor was confirmed. A caller may prepare
// FRegFat beforehand; the customer branch then uses that editor instead of creating one. Totals
// and charts are refreshed afterwards.
bool TMoney::EditInvoice(int copyfromid) {
  if (!dm.SectorStudies()->active() && dm.ConfigurationDatabase()->connected()) dm.SectorStudies()->open();
  // Cleared first, so that a value left by an earlier invoice is not taken for this one; the
  // customer branch sets it from the editor.
  dm.PaymentFromInvoice() = false;
  dm.PdfDocName() = QStringLiteral("Fattura");
  // Its destructor runs on each way out, exceptions included, so an editor prepared by a caller
  // cannot carry over to the next invoice.
  struct End {
    TMoney* m;
    ~End() {
      m->FRegFat.reset();
      m->dm.PdfDocName().clear();
    }
  } end{this};
  // Taken before the editor runs, because the row is no longer in Insert once it is posted.
  const bool inserting = IBContabFat->state() == ds::State::Insert;
  // A new invoice abandoned without its editor gives back the number drawn for it.
  auto abandon = [this, inserting] {
    // An existing invoice, or a new one whose row has already left Insert, is not touched.
    if (!inserting || IBContabFat->state() != ds::State::Insert) return;
    // Number and heading are read before cancel(), which discards the row that holds them.
    const QString numero = FieldText(IBContabFat, "NUMERO");
    const QString heading = FieldText(IBContabFat, "INTESTAZIONE");
    IBContabFat->cancel();
    // With NUMFATT_BEFOREPOST at "1" a number is held until the post and the after-cancel handler
    // rolls it back. Otherwise it was committed when drawn and has to be given back here; the
    // false keeps this silent when it cannot be.
    if (!numero.isEmpty() && FieldText(dm.AccountSettings(), "NUMFATT_BEFOREPOST") != QLatin1String("1"))
      AnnullaNuovoNumeroFatt(IBContabFat, heading, false, numero.toInt());
  };
  bool ok = false, reload = false;
  if (dm.SupplierSide()) {
    auto dlg = DMDialogs().FatForn(IBContabFat);
    if (dm.SectorStudies()->active()) dm.SectorStudies()->locate(QStringLiteral("CLIFOR"), QStringLiteral("1"));
    TFatFornDefaults def;
    // The supplier defaults come from folder columns with unrelated names: SCONTO gives percRa,
    // SC_COMPLESSO gives calcIva and GRAFICO gives stSettore.
    def.percRa = Amount(dm.Folder(), "SCONTO");
    def.calcIva = FieldText(dm.Folder(), "SC_COMPLESSO") == QLatin1String("1");
    def.stSettore = FieldText(dm.Folder(), "GRAFICO");
    // The folder's module field names a VAT code: IVA is keyed by SIGLA (the editor
    // takes the code's text from the folder itself).
    if (const QString vat = FieldText(dm.Folder(), "MODULO"); !vat.isEmpty() && vat != QLatin1String("0")) {
      def.codIva = vat.toInt();
      if (dm.VatRates()->active() || dm.ConfigurationDatabase()->connected()) {
        if (!dm.VatRates()->active()) dm.VatRates()->open();
        // SIGLA is CHAR(2): compared trimmed
        for (dm.VatRates()->first(); !dm.VatRates()->eof(); dm.VatRates()->next())
          if (FieldText(dm.VatRates(), "SIGLA") == vat) {
            // The first matching code wins. With no match, percIva keeps the value
            // TFatFornDefaults starts with.
            def.percIva = Amount(dm.VatRates(), "VALORE");
            break;
          }
      }
    }
    dlg->SetDefaults(def);
    // Done for new rows; an existing invoice keeps the amount stored with it.
    if (inserting) SetAmount(*IBContabFat, "IMPORTO_TASSE", Amount(dm.Folder(), "SCONTOIMPORTO"));
    dlg->SetReadOnly(dm.ReadOnly());
    try {
      ok = dlg->Execute();
    } catch (...) {
      // The row is cancelled before the error goes on, otherwise the dataset would stay in Insert
      // with a number drawn for it.
      abandon();
      throw;
    }
    if (!ok) abandon();
    if (ok && FieldText(IBContabFat, "INSCADENZA") == QLatin1String("1") && RowsOfInvoice(IBContabScad, *IBContabFat).isEmpty())
      DueDateFromInvoice();
  } else {
    try {
      // This check can throw before an editor exists, and a new row has been appended by then, so
      // it needs the same clean-up as a failing editor.
      PastMovementRefused(*IBContabFat);
    } catch (...) {
      abandon();
      throw;
    }
    // Decided before the editor opens: a pro-forma being created must not lead to the offer below
    // to delete pro-formas.
    const bool newInvoice = inserting && FieldInt(IBContabFat, "TIPO") != 6;
    // Keeps an editor prepared by ActionFatturaPagamentoExecute or ActionFatturaScadenzaExecute,
    // with the payment or the line they gave it.
    if (!FRegFat) FRegFat = DMDialogs().RegFat(IBContabFat);
    FRegFat->SetReadOnly(dm.ReadOnly());
    if (!inserting && MoneyRightRefused(TOpState::noModCont)) FRegFat->SetNoModCont();
    FRegFat->SetCopyFromId(copyfromid);
    try {
      ok = FRegFat->Execute();
    } catch (...) {
      abandon();
      throw;
    }
    // Both answers of the editor are read before reset() destroys it.
    reload = FRegFat->ForceReloadClin();
    dm.PaymentFromInvoice() = ok && FRegFat->ModificaPag();
    FRegFat.reset();
    if (!ok) abandon();
    if (newInvoice && ok) {
      // A pro-forma of the folder is offered for deletion once the real invoice exists.
      const int invoice = FieldInt(IBContabFat, "AUTOID");
      const bool wasFiltered = IBContabFat->filtered();
      // IBContabFatFilterRecord hides TIPO 6, so with the filter on the search below would find no
      // pro-forma.
      IBContabFat->setFiltered(false);
      if (IBContabFat->locate(QStringLiteral("TIPO"), 6)) {
        if (ui::confirm(QStringLiteral("Cancellare le fatture ProForma"))) IBContabFat->remove();
      }
      IBContabFat->setFiltered(wasFiltered);
      // The search and the deletion move the current row; the code after this, and the callers,
      // expect the invoice just saved.
      IBContabFat->locate(QStringLiteral("AUTOID"), invoice);
    }
  }
  // The editor can ask for a reload even when it was cancelled, so the refresh does not depend on
  // ok alone.
  if (ok || reload) {
    if (!dm.SupplierSide()) {
      for (ds::SqlDataSet* d : {dm.ChartRows(), dm.ChartSummary()})
        if (d->active()) {
          // Closing and opening reads the rows again, so the chart shows what the editor stored.
          d->close();
          d->open();
        }
      if (folderOpenForMoney()) dm.Prices().SetPrezziCartella(*dm.Folder());
      RecalcChartTotals();
    }
    // The id is kept across MoneyTotals() so that the invoice is current again when this returns.
    const int invoice = FieldInt(IBContabFat, "AUTOID");
    MoneyTotals();
    IBContabFat->locate(QStringLiteral("AUTOID"), invoice);
  } else if (dm.Folder()->active() && !dm.Folder()->isEmpty()) {
    dm.Prices().SetPrezziCartella(*dm.Folder());
  }
  dm.SalvaUltimoReport(false);
  sendToActiveWindow(MsgAttivaReport);
  return ok;
}

void TMoney::ActionFatDelExecute() {
  if (DeleteConfirmed(dm.RecOpState(), dm.ReadOnly(), IBContabFat, 45011)) IBContabFat->remove();
}

// Runs while the invoice row still exists, since the related rows are found through its fields.
// Customer invoices first give back their number and lose their chart links and detail rows; then
// come the payment, the due dates and the scan.
void TMoney::IBContabFatBeforeDelete(ds::DataSet& d) {
  RefuseDeletion(dm.RecOpState());
  Hourglass wait;
  const int id = FieldInt(&d, "AUTOID");
  const bool proForma = FieldInt(&d, "TIPO") == 6;
  const QDate date = DateOf(&d);
  // The rows removed with it find the invoice again, but must not write to it.
  struct Guard {
    TMoney* dm;
    int old;
    // Puts back the earlier value instead of clearing it, also after an exception, so a deletion
    // started inside another one leaves the outer mark in place.
    ~Guard() { dm->FDeletingInvoice = old; }
  } guard{this, FDeletingInvoice};
  FDeletingInvoice = id;
  if (!dm.SupplierSide()) {
    WriteNumberingLog(QStringLiteral("Cancellazione fattura ") + dm.RecOpState().Sigla, QStringLiteral("numfatt"));
    const QString numero = FieldText(&d, "NUMERO");
    // The counter steps back just when this was the last number issued. With the counter at 12,
    // deleting 12 brings it to 11, while deleting 9 leaves a gap for the later check.
    if (!numero.isEmpty()) AnnullaNuovoNumeroFatt(&d, FieldText(&d, "INTESTAZIONE"), false, numero.toInt());
    if (!proForma) ClearChartLinks(dm.ChartRows(), "IDFATT", "DATA_FATT", id);
    if (IBDetFat->active()) {
      IBDetFat->first();
      while (!IBDetFat->isEmpty()) IBDetFat->remove();
    }
    // Commits the steps so far and keeps the transaction context open for the rest of the
    // deletion.
    CommitRetaining(&d);
  }
  if (!proForma) {
    for (int pay : RowsOfInvoice(IBContabPag, d)) {
      // Payments dated in another year are passed over. For an invoice of 2024 with payments of
      // 2023 and 2024, the question is about the second.
      if (!IBContabPag->locate(QStringLiteral("AUTOID"), pay) || DateOf(IBContabPag).year() != date.year()) continue;
      if (ui::confirm(LoadLocalizedString(45009).arg(FieldText(&d, "NUMERO")), ui::Button::No)) IBContabPag->remove();
      // One payment at most is offered: the loop ends after the first question, whatever the
      // answer.
      break;
    }
    // The ids are collected before the removals, which change the dataset, and one question covers
    // the whole list.
    const QList<int> due = RowsOfInvoice(IBContabScad, d);
    if (!due.isEmpty() && ui::confirm(LoadLocalizedString(45010).arg(FieldText(&d, "NUMERO")), ui::Button::No))
      for (int row : due)
        if (IBContabScad->locate(QStringLiteral("AUTOID"), row)) IBContabScad->remove();
  }
  // The attached scan.
  const ds::Field* scan = d.findField(QStringLiteral("SCANDOC"));
  // A dataset without the column, or a null in it, gives an empty text and nothing to remove.
  const QString text = scan && !scan->isNull() ? scan->asString() : QString();
  // The limit counts UTF-8 bytes, not characters; a longer text is not taken as a reference to a
  // scan.
  if (!text.isEmpty() && text.toUtf8().size() < 256) {
    if (text.startsWith(QLatin1String("file"))) {
      const QString docs = dm.DocumentsFolder();
      // Skips "file" and the one character after it: "file:2024/a.pdf" becomes "2024/a.pdf".
      const QString file = scanFileInside(docs, text.mid(5));
      if (file.isEmpty()) {
        WriteLogLine(QStringLiteral("Scansione della fattura fuori dalla cartella dei documenti, non eliminata: ") + text,
                     QStringLiteral("messaggi"));
      } else if (QFile::exists(file)) {
        QFile::remove(file);
        const QString folder = QFileInfo(file).absolutePath();
        // The documents folder itself is kept even when its last file has gone.
        if (folder != QDir(docs).canonicalPath()) QDir().rmdir(folder);  // only when empty
      }
    } else if (dm.StoredDocuments()->active() && dm.StoredDocuments()->locate(QStringLiteral("GUID_DOC"), text)) {
      dm.StoredDocuments()->remove();
    }
  }
  // The deletion goes on with the invoice current again.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && FieldInt(s, "AUTOID") != id) {
    const bool wasFiltered = s->filtered();
    if (!s->locate(QStringLiteral("AUTOID"), id)) {
      // The row may be hidden by the filter, as a pro-forma is; it is then looked for again with
      // the filter off.
      s->setFiltered(false);
      s->locate(QStringLiteral("AUTOID"), id);
      Q_UNUSED(wasFiltered);
    }
  }
}

void TMoney::IBContabFatBeforeInsert(ds::DataSet&) { sendToActiveWindow(MsgComprimiFatture); }

bool TMoney::IBContabFatFilterRecord(ds::DataSet& d) { return FieldInt(&d, "TIPO") != 6; }

void TMoney::ActionFatElencoPagExecute() {
  if (!IBContabFat->active() || IBContabFat->isEmpty()) return;
  // A dataset of its own leaves the current row of IBContabPag alone, and sharing the transaction
  // lets it see changes not yet committed. The query goes by customer code, so payments of the
  // customer's other folders are listed too.
  ds::SqlDataSet pag(IBContabPag->database(), IBContabPag->transaction());
  pag.setSelectSQL(QStringLiteral("select data, numero, apice, importo,importo_tasse, conto, autoid from contab where "
                                  "tipo = 0\nand codice_cliente=:cod\norder by data"));
  pag.setParam(QStringLiteral("cod"), dm.Folder()->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  pag.open();
  if (!DMDialogs().ElencoPagamenti(pag) || pag.isEmpty()) return;
  IBContabFat->edit();
  // The row left current by the list is the chosen payment; its date becomes the balance date of
  // the invoice.
  SetDate(*IBContabFat, "DATASCAD", DateOf(&pag, "DATA"));
  PostOrCancel(*IBContabFat);
}

// --- invoice from a payment, from a due date

void TMoney::ActionFatturaPagamentoExecute() {
  if (!IBContabPag->active() || IBContabPag->isEmpty() || !folderOpenForMoney()) return;
  const int payment = FieldInt(IBContabPag, "AUTOID");
  IBContabFat->append();
  // The id is noted right after append(), because the editor and the totals can move the current
  // row before the payment is linked.
  const int invoice = FieldInt(IBContabFat, "AUTOID");
  FRegFat = DMDialogs().RegFat(IBContabFat);
  // EditInvoice finds this editor already in FRegFat and runs it instead of a new one.
  FRegFat->CreaDaPagamento();
  if (!EditInvoice(-1)) return;
  if (IBContabPag->locate(QStringLiteral("AUTOID"), payment) && IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) {
    IBContabPag->edit();
    // Heading and suffix with the number: the payment finds its invoice by all three.
    CopyColumns(*IBContabPag, *IBContabFat, {"NUMERO", "APICE", "INTESTAZIONE"});
    PostOrCancel(*IBContabPag);
  }
}

void TMoney::ActionFatturaPagamentoUpdate() {
  QAction* a = dm.Action(QStringLiteral("ActionFatturaPagamento"));
  // The action is shown on the customer side when IDLE_TIMER of the chart settings is above zero.
  a->setVisible(!dm.SupplierSide() && FieldInt(dm.ChartSettings(), "IDLE_TIMER") > 0);
  // A payment that already carries a number belongs to an invoice, so the action stays disabled
  // for it.
  a->setEnabled(!dm.ReadOnly() && IBContabPag->active() && !IBContabPag->isEmpty() &&
                FieldText(IBContabPag, "NUMERO").isEmpty());
}

void TMoney::ActionFatturaScadenzaExecute() {
  if (!IBContabScad->active() || IBContabScad->isEmpty() || !folderOpenForMoney()) return;
  const QString numero = FieldText(IBContabScad, "NUMERO");
  // A number on the due date means that an invoice exists for it; a second one is refused with a
  // message.
  if (!numero.isEmpty()) {
    ui::showMessage(LoadLocalizedString(45017).arg(numero));
    return;
  }
  // The values are copied out first, since the due date has to be found again by id once the
  // editor has closed.
  const int due = FieldInt(IBContabScad, "AUTOID");
  const Currency amount = Amount(IBContabScad, "IMPORTO");
  const QString descr = FieldText(IBContabScad, "DESCRIZIONE");
  IBContabFat->append();
  SetColumn(*IBContabFat, "TIPOFAT", QStringLiteral("A"));
  SetAmount(*IBContabFat, "IMPORTO", amount);
  FRegFat = DMDialogs().RegFat(IBContabFat);
  FRegFat->AddLine(descr, amount);
  if (!EditInvoice(-1)) return;
  try {
    if (IBContabScad->locate(QStringLiteral("AUTOID"), due)) {
      if (ConfermaConMemoria(LoadLocalizedString(45016), cbSi | cbNo, QStringLiteral("CancellaScadenza"))) {
        IBContabScad->remove();
      } else {
        IBContabScad->edit();
        // When the due date is kept, it is marked as paid so that it does not stay open beside the
        // invoice that replaces it.
        SetColumn(*IBContabScad, "PAGATO", QStringLiteral("1"));
        PostOrCancel(*IBContabScad);
      }
    }
  } catch (...) {
    // The invoice is already stored at this point, so the totals are brought up to date even when
    // changing the due date fails.
    MoneyTotals();
    throw;
  }
  MoneyTotals();
}

// --- paying an invoice

void TMoney::FillPaymentFromInvoice(int how, Currency amount) {
  // how: 0 "Paga Fattura", 1 "Pagamento automatico", 2 partial payment.
  ds::DataSet& p = *IBContabPag;
  ds::DataSet& f = *IBContabFat;
  // A partial payment takes the amount passed in; the other two kinds ignore that argument and pay
  // the invoice in full.
  SetAmount(p, "IMPORTO", how == 2 ? amount : Amount(&f, "IMPORTO"));
  if (how != 0) SetAmount(p, "IMPORTO_ARROT", Amount(&f, "IMPORTO_ARROT"));
  // Zero amounts are not copied, so the payment keeps what it has in those columns.
  CopyNonZero(p, f, {"IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA"});
  // These three columns tie the payment to the invoice, and RowsOfInvoice depends on them.
  CopyColumns(p, f, {"NUMERO", "APICE", "INTESTAZIONE"});
  if (how != 2) CopyColumns(p, f, {"CONIVA"});
  CopyNonEmpty(p, f, {"TIPOPAG", "DESCRPAG", "CASSA_BANCA"});
  if (how != 2) {
    QString scorporo;
    if (dm.Headings()->active() && dm.Headings()->locate(QStringLiteral("SIGLA"), FieldText(&f, "INTESTAZIONE")))
      scorporo = FieldText(dm.Headings(), "SCORPOROIVA");
    // A heading that is not found leaves scorporo empty and counts like "0": the account of the
    // patient row is used.
    if (scorporo.isEmpty() || scorporo == QLatin1String("0")) SetColumn(p, "CONTO", FieldText(dm.PatientRow(), "CONTO"));
  }
  if (how == 1 && EditNextInvoicePayment) SetDate(p, "DATA", DateOf(&f));
  // For a supplier's partial payment on invoice 12 of 5 March 2024 the text becomes "Acconto ft 12
  // del 05/03/2024"; on the customer side it is "Acconto ft 12".
  const QString numero = FieldText(&f, "NUMERO");
  const QString date = dateText(DateOf(&f));
  QString descr;
  if (how == 2)
    descr = dm.SupplierSide() ? QStringLiteral("Acconto ft %1 del %2").arg(numero, date) : QStringLiteral("Acconto ft %1").arg(numero);
  else if (dm.SupplierSide())
    descr = LoadLocalizedString(45046).arg(numero) + QStringLiteral(" del ") + date;
  else {
    descr = LoadLocalizedString(45045).arg(numero);
    if (how == 0 && !FieldText(&f, "APICE").isEmpty()) descr += QLatin1Char(' ') + FieldText(&f, "APICE");
  }
  SetColumn(p, "DESCRIZIONE", descr);
}

void TMoney::ActionPagaFatturaExecute() {
  if (!IBContabFat->active() || IBContabFat->isEmpty() || !IBContabPag->active()) return;
  const int invoice = FieldInt(IBContabFat, "AUTOID");
  IBContabPag->append();
  FillPaymentFromInvoice(0, Currency());
  // A payment that is not confirmed ends the action here, with the invoice and its due dates
  // unchanged.
  if (!EditPayment(true, 1)) return;
  const Currency paid = Amount(IBContabPag, "IMPORTO");
  const QDate paidOn = DateOf(IBContabPag);
  if (!IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) return;
  if (FieldText(IBContabFat, "PAGATO") != QLatin1String("1")) {
    IBContabFat->edit();
    SetColumn(*IBContabFat, "PAGATO", QStringLiteral("1"));
    SetColumn(*IBContabFat, "INSCADENZA", QStringLiteral("0"));
    // The invoice is marked paid in either case, but the balance date is written just when the
    // amounts match. Paying 80 on an invoice of 100 shows the message and leaves DATASCAD as it
    // was.
    if (paid != Amount(IBContabFat, "IMPORTO"))
      ui::showMessage(QStringLiteral("Attenzione: per la fattura non è stata impostata la data del saldo"));
    else
      SetDate(*IBContabFat, "DATASCAD", paidOn);
    PostOrCancel(*IBContabFat);
  }
  // Its due dates, after a question, up to a withholding-tax one.
  const QList<int> due = RowsOfInvoice(IBContabScad, *IBContabFat);
  bool asked = false;
  for (int row : due) {
    if (!IBContabScad->locate(QStringLiteral("AUTOID"), row)) continue;
    // Stops at the first "_RA_" row: it and the rows after it stay, and if it comes first no
    // question is asked.
    if (FieldText(IBContabScad, "CONTO") == QLatin1String("_RA_")) break;
    if (!asked) {
      asked = true;
      // Asked once for the whole list; a No keeps the due dates that follow as well.
      if (!ui::confirm(LoadLocalizedString(45010).arg(FieldText(IBContabFat, "NUMERO")), ui::Button::No)) break;
    }
    IBContabScad->remove();
  }
  IBContabFat->locate(QStringLiteral("AUTOID"), invoice);
}

// Like ActionPagaFatturaExecute, but the due dates go without a question, "_RA_" ones included,
// and the balance date is set without comparing amounts.
void TMoney::ActionPagaFatturaImmediataExecute() {
  if (!IBContabFat->active() || IBContabFat->isEmpty() || !IBContabPag->active()) return;
  const int invoice = FieldInt(IBContabFat, "AUTOID");
  IBContabPag->append();
  FillPaymentFromInvoice(1, Currency());
  if (!EditPayment(false, 1)) return;
  const QDate paidOn = DateOf(IBContabPag);
  // Its due dates go once the payment is stored (a payment left to complete and
  // then cancelled keeps them).
  if (!IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) return;
  for (int row : RowsOfInvoice(IBContabScad, *IBContabFat))
    if (IBContabScad->locate(QStringLiteral("AUTOID"), row)) IBContabScad->remove();
  // The invoice is located again because removing due dates may have moved its dataset to another
  // row.
  if (IBContabFat->locate(QStringLiteral("AUTOID"), invoice) && FieldText(IBContabFat, "PAGATO") != QLatin1String("1")) {
    IBContabFat->edit();
    SetColumn(*IBContabFat, "PAGATO", QStringLiteral("1"));
    SetColumn(*IBContabFat, "INSCADENZA", QStringLiteral("0"));
    SetDate(*IBContabFat, "DATASCAD", paidOn);
    PostOrCancel(*IBContabFat);
  }
}

// Stores a part payment and leaves PAGATO, INSCADENZA and the due dates as they are, so the
// invoice can still be paid later.
void TMoney::ActionPagaFatturaParziale(Currency amount) {
  if (!IBContabFat->active() || IBContabFat->isEmpty() || !IBContabPag->active()) return;
  IBContabPag->append();
  FillPaymentFromInvoice(2, amount);
  EditPayment(false, 1);
}

void TMoney::ActionPagaFatturaUpdate() {
  const bool any = !dm.ReadOnly() && IBContabFat->active() && !IBContabFat->isEmpty();
  dm.Action(QStringLiteral("ActionNotaCreditoDaFatt"))->setEnabled(any);
  // The order of the tests keeps PAGATO from being read when no invoice is current. A credit note
  // stays possible for a paid invoice, the two payment actions do not.
  const bool unpaid = any && FieldText(IBContabFat, "PAGATO") != QLatin1String("1");
  dm.Action(QStringLiteral("ActionPagaFattura"))->setEnabled(unpaid);
  dm.Action(QStringLiteral("ActionPagaFatturaImmediata"))->setEnabled(unpaid);
}

namespace money {
namespace {
TSupplierInvoiceDocHooks& hooks() {
  // Built at the first call, so setting or reading the hooks does not depend on the order in which
  // static objects are initialised.
  static TSupplierInvoiceDocHooks h;
  return h;
}
}  // namespace
const TSupplierInvoiceDocHooks& OpenSupplierInvoiceHooks() { return hooks(); }
// Replaces the whole set; a hook missing from the new one is not kept from the old.
void SetOpenSupplierInvoiceHooks(TSupplierInvoiceDocHooks h) { hooks() = std::move(h); }
}  // namespace money
