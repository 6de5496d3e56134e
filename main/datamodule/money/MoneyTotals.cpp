// Folder totals: the price summary of the current folder, the three
// recalculations of the totals stored on the folder row, the money records'
// defaults and their after-post/after-delete rules.
//
// The recalculations read the rows of the already open datasets by position
// (valueAt), without moving their cursors: the windows bound to them see no
// scrolling and the rows' own scroll handlers do not run once per row. Folder
// columns are written only when their value changes, so the load of an
// unchanged folder posts nothing.
#include <QAction>
#include <QLabel>

#include "CloudLink.h"
#include "InvoiceNumbers.h"
#include "Money.h"
#include "MoneyContext.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "DocumentWindows.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "LmError.h"

namespace {

// Controls of a dataset off for a scope (the windows bound to it are not redrawn).
class ControlsOff {
public:
  // Controls come back on when the scope ends, by early return or exception too. The dataset must
  // outlive the guard, and copying is barred because a second destructor would enable the controls
  // once too often.
  explicit ControlsOff(ds::DataSet* d) : m_d(d) { m_d->disableControls(); }
  ~ControlsOff() { m_d->enableControls(); }
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

private:
  ds::DataSet* m_d;
};

// Turns a column value of any stored type into money: null gives zero, integers and doubles are
// converted directly, anything else goes through its text. Text that is no amount throws, which
// ends the calling recalculation instead of summing a wrong figure.
Currency toMoney(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short: return Currency::fromInt(v.toLongLong());
    case QMetaType::Double: return Currency::fromDouble(v.toDouble());
    default: {
      bool ok = false;
      const Currency c = Currency::fromString(v.toString(), &ok);
      if (!ok) throw lm::Error(QStringLiteral("Importo non valido: %1").arg(v.toString()));
      return c;
    }
  }
}

// The rows of an open dataset read by position, columns by name (a column the
// schema lacks reads as null).
class Rows {
public:
  // All rows are fetched first, because the count is taken once and the loops run up to it. Build
  // a new Rows after anything that adds, removes or filters rows.
  explicit Rows(ds::DataSet& d) : m_d(d) {
    m_d.fetchAll();
    m_count = m_d.fetchedCount();
  }
  int count() const { return m_count; }
  // A missing column gives -1, which value() turns into null, so the caller sees zero, empty text
  // or an invalid date and needs no test of its own.
  int column(const char* name) const {
    ds::Field* f = m_d.findField(QString::fromLatin1(name));
    return f ? f->index() : -1;
  }
  QVariant value(int pos, int col) const { return col < 0 ? QVariant() : m_d.valueAt(pos, col); }
  Currency money(int pos, int col) const { return toMoney(value(pos, col)); }
  QString text(int pos, int col) const { return value(pos, col).toString().trimmed(); }
  int integer(int pos, int col) const { return value(pos, col).toInt(); }
  // The time of day is dropped, so that two movements of the same day compare as equal.
  QDate date(int pos, int col) const {
    const QVariant v = value(pos, col);
    if (v.isNull()) return {};
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
  }

private:
  ds::DataSet& m_d;
  int m_count = 0;
};

// Writes a folder column only when its value differs; the row goes into edit
// on the first change. Null and zero are the same amount.
void setMoney(ds::DataSet& d, const char* column, Currency v) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  // A folder table without the column is passed over silently. A null column meeting a zero total
  // also stays null and causes no edit.
  if (!f || f->asCurrency() == v) return;
  if (!d.isEditing()) d.edit();
  f->setAsCurrency(v);
}

// A date column takes a later date.
void raiseDate(ds::DataSet& d, const char* column, const QDate& date) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  if (!f || !date.isValid()) return;
  const QDate stored = f->isNull() ? QDate() : f->asDate();
  // The date only moves forward: with 10 March stored, a latest movement of 5 March changes
  // nothing.
  if (stored.isValid() && date <= stored) return;
  if (!d.isEditing()) d.edit();
  // A timestamp column takes the day at midnight.
  if (f->dataType() == ds::FieldType::DateTime) f->setAsDateTime(QDateTime(date, QTime(0, 0)));
  else f->setAsDate(date);
}

// Posts the folder row when a recalculation changed it. A failing post leaves
// nothing half-written: the edit this recalculation started is cancelled.
void postFolder(ds::DataSet& cart, bool wasEditing) {
  // Not in edit means that no setter found a difference, so nothing is posted. If the row was
  // already in edit before the recalculation, this post stores those pending changes as well.
  if (!cart.isEditing()) return;
  try {
    cart.post();
  } catch (...) {
    // An edit opened before the recalculation is left open, since cancelling it would discard
    // changes that are not ours.
    if (!wasEditing && cart.isEditing()) cart.cancel();
    throw;
  }
}

// Commits while keeping the transaction context, so the open datasets stay usable. A dataset of
// another class, or one without a running transaction, is left alone.
void commitRetaining(ds::DataSet* d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

}  // namespace

// Connects the price summary and the money datasets to the methods below. The tags set here are
// part of the wiring: IBContabPagNewRecord copies the tag into TIPO and IBDetFatNewRecord picks
// the parent dataset by it, so a changed tag changes what new records contain.
void TMoney::WireTotali() {
  // Closed settings or a value that is no number give 0.
  dm.Prices().DefaultModSconto = [this] {
    if (!dm.ChartSettings()->active()) return 0;
    bool ok = false;
    const int v = FieldText(dm.ChartSettings(), "MOD_SCONTO").toInt(&ok);
    return ok ? v : 0;
  };
  dm.Prices().SaldoScadenze = [this] {
    // The query runs in the folder's own transaction, so it also sees what that transaction has
    // posted and not yet committed.
    db::Query q(dm.Folder()->database(), dm.Folder()->transaction());
    q.setSQL(QStringLiteral("select TOT_SALDO from SALDO_DA_SCADENZE(:CUST_NO, :CART_NO)"));
    q.bind(QStringLiteral("CUST_NO"), dm.Folder()->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    q.bind(QStringLiteral("CART_NO"), dm.Folder()->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
    return toMoney(q.scalar());  // the cursor is closed by the query, also on failure
  };
  dm.Prices().Changed = [this] { UpdatePriceBar(); };
  dm.Prices().Clear();
  BindTotaliCommands();

  // One handler serves five datasets with different columns; it skips the columns that a dataset
  // lacks.
  for (ds::SqlDataSet* d : {IBContabPag, IBContabFat, IBContabScad, IBContabDep, dm.Quotes()})
    d->onNewRecord = [this](ds::DataSet& r) { IBContabPagNewRecord(r); };
  for (ds::SqlDataSet* d : {IBContabPag, IBContabFat, IBContabScad, IBContabDep}) {
    d->beforePost = [this](ds::DataSet& r) { IBContabPagBeforePost(r); };
    d->onCalcFields = [this](ds::DataSet& r) { IBContabPagCalcFields(r); };
    // The test keeps a second wiring from adding the two calculated fields again.
    if (!d->findField(QStringLiteral("imptot"))) {
      d->addCalcField(QStringLiteral("imptot"), ds::FieldType::Currency);
      d->addCalcField(QStringLiteral("totale"), ds::FieldType::Currency);
    }
  }
  for (ds::SqlDataSet* d : {IBDetFat, dm.QuoteLines(), IBDetPag}) d->onNewRecord = [this](ds::DataSet& r) { IBDetFatNewRecord(r); };
  // IBDetFat is given no tag here; the line handler takes 0 as invoice lines, 1 as quote lines and
  // other values as payment lines.
  dm.QuoteLines()->setTag(1);
  IBDetPag->setTag(2);
  IBDetPag->beforePost = [this](ds::DataSet& r) { IBDetPagBeforePost(r); };
  // Deposits are left out of this loop because their after-post and after-delete, set below,
  // recalculate the deposit totals instead of the account totals.
  for (ds::SqlDataSet* d : {IBContabPag, IBContabFat, IBContabScad}) {
    d->afterPost = [this](ds::DataSet& r) { IBContabPagAfterPost(r); };
    d->afterDelete = [this](ds::DataSet& r) { IBContabPagAfterDelete(r); };
  }
  // These numbers become the TIPO of new records: 12 for a deposit, 2 for IBContabScad, 20 for a
  // quote.
  IBContabDep->setTag(12);
  IBContabScad->setTag(2);
  dm.Quotes()->setTag(20);
  IBContabDep->afterPost = [this](ds::DataSet& r) { IBContabDepAfterPost(r); };
  IBContabDep->afterDelete = [this](ds::DataSet& r) { IBContabDepAfterDelete(r); };
}

void TMoney::RicalcoloTotali(bool chart, bool account) {
  if (dm.ReadOnly()) return;
  // The chart goes first, because the balance in the account totals is worked out from the matured
  // amount that the chart rows give.
  if (chart) RecalcChartTotals();
  if (account) RecalcAccountTotals();
}

void TMoney::CaricaTotaliCartella() {
  if (!dm.Folder()->active() || dm.Folder()->isEmpty()) {
    dm.Prices().Clear();
    return;
  }
  // The summary is loaded before the recalculations, which ask it for the quote date and the
  // matured amount.
  dm.Prices().SetPrezziCartella(*dm.Folder());
  // Supplier folders skip the chart: RecalcAccountTotals keeps their paid and invoiced sums in
  // PREVTOTSCONT, PREVCONV and PREVENTIVO, and the chart totals would write over them.
  if (!dm.SupplierSide()) RecalcChartTotals();
  RecalcAccountTotals();
  RecalcDepositTotals();
}

// Sums the chart rows in one pass without moving the cursor, numbers them if none has a view
// number, then writes the sums to the folder row and the summary. Nothing is done in read-only
// mode or without an open folder.
void TMoney::RecalcChartTotals() {
  if (dm.ReadOnly() || !dm.ChartRows()->active() || !dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  Currency q, qs, qc, done, doneSc, doneConv, excluded, notAccepted;
  dm.Prices().lastViewId = 0;
  const int folder = FieldInt(dm.Folder(), "NUMERO_CARTELLA");
  {
    ControlsOff off(dm.ChartRows());
    try {
      Rows r(*dm.ChartRows());
      const int cView = r.column("VIEWID"), cFolder = r.column("NUMERO_CARTELLA"), cData = r.column("DATA"),
                cStato = r.column("STATO"), cPrezzo = r.column("PREZZO"), cPrezzoSc = r.column("PREZZOSC"),
                cConv = r.column("CONVENZIONE"), cPrezzoConv = r.column("PREZZO_CONV"), cFatto = r.column("FATTO");
      for (int i = 0; i < r.count(); ++i) {
        // Taken before the folder test, so the highest view number covers every loaded row, also
        // those of other folders or before the quote date.
        dm.Prices().lastViewId = qMax(dm.Prices().lastViewId, r.integer(i, cView));
        if (r.integer(i, cFolder) != folder) continue;
        if (dm.Prices().BeforeQuoteDate(r.date(i, cData))) continue;
        const Currency prezzo = r.money(i, cPrezzo), prezzoSc = r.money(i, cPrezzoSc);
        const Currency prezzoConv = r.money(i, cPrezzoConv);
        const bool byConvention = r.text(i, cConv) == QLatin1String("1");
        const bool isDone = r.text(i, cFatto) == QLatin1String("1");
        // Take a done row with STATO 0, PREZZO 100, PREZZOSC 80 and PREZZO_CONV 60. It adds 100 to
        // q and done, 80 to qs and doneSc, and 60 to qc and doneConv. With CONVENZIONE "1" the
        // same row adds 100 to qc and 80 to doneConv.
        switch (r.integer(i, cStato)) {  // null reads as 0: part of the quote
          case 1:
          case 3:
          // Excluded and not accepted rows stay out of the quote and are summed apart at their
          // discounted price.
          case 4: excluded += prezzoSc; break;
          case 2: notAccepted += prezzoSc; break;
          case 0:
            if (byConvention) qc += prezzo;
            else if (!prezzoConv.isZero()) qc += prezzoConv;
            qs += prezzoSc;
            if (isDone) {
              doneSc += prezzoSc;
              done += prezzo;
            }
            q += prezzo;
            break;
          default: break;
        }
        // Placed after the switch, so a done row counts here whatever its STATO.
        if (isDone) doneConv += byConvention ? prezzoSc : prezzoConv;
      }
    } catch (const std::exception& e) {
      // Returning here keeps the partial sums away from the folder row, which stays as stored.
      WriteLogLine(QStringLiteral("Ricalcolo prezzi: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
      ui::showMessage(QStringLiteral("Errore nel ricalcolo dei prezzi della cartella clinica"));
      return;
    }

    // Rows of a folder made before view numbers existed get theirs, in order.
    if (!q.isZero() && dm.Prices().lastViewId == 0 && !dm.ChartRows()->isEditing()) {
      // Unlike the summing pass, the numbering moves the cursor, so the position is kept here and
      // restored at the end.
      const ds::Bookmark here = dm.ChartRows()->bookmark();
      const int oldTag = dm.ChartRows()->tag();
      try {
        dm.ChartRows()->setTag(-100);
        int n = 0;
        for (dm.ChartRows()->first(); !dm.ChartRows()->eof(); dm.ChartRows()->next()) {
          dm.ChartRows()->edit();
          // Numbers follow the dataset's present order: three rows get 1, 2 and 3.
          dm.ChartRows()->fieldByName(QStringLiteral("VIEWID")).setAsInteger(++n);
          dm.ChartRows()->post();
        }
        dm.ChartRows()->setTag(0);
        // One commit after the loop covers all the numbered rows.
        commitRetaining(dm.ChartRows());
        dm.Prices().lastViewId = n;  // the next new row follows the numbered ones
      } catch (const std::exception& e) {
        // A row left in edit is cancelled before the cursor goes back. The failure is only logged,
        // and the totals are still written below.
        if (dm.ChartRows()->isEditing()) dm.ChartRows()->cancel();
        dm.ChartRows()->setTag(oldTag);
        WriteLogLine(QStringLiteral("Numerazione prestazioni: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
      }
      if (dm.ChartRows()->bookmarkValid(here)) dm.ChartRows()->gotoBookmark(here);
    }
  }

  // Holds the discounted sum of the done rows while CureMaturate is called; afterwards the matured
  // amount takes its place.
  dm.Prices().CureFatteSC = doneSc;
  dm.Prices().CureFattenosc = done;
  dm.Prices().prestfatteconv = doneConv;
  // Must be read before the first setMoney, which may itself put the row into edit.
  const bool wasEditing = dm.Folder()->isEditing();
  try {
    // With "1" the agreement price was set by hand, so neither the column nor the summary is
    // replaced by the sum of the rows.
    if (FieldText(dm.Folder(), "PREZZO_CONV_MANUALE") != QLatin1String("1")) {
      setMoney(*dm.Folder(), "PREVCONV", qc);
      dm.Prices().PrevConv = qc;
    }
    setMoney(*dm.Folder(), "PREVENTIVO", q);
    dm.Prices().Preventivo = q;
    setMoney(*dm.Folder(), "CUREFATTE", done);
    setMoney(*dm.Folder(), "PREVTOTSCONT", qs);
    dm.Prices().PreventivoSC = qs;
    // Asked only after the new quote totals are in the summary.
    const Currency matured = dm.Prices().CureMaturate();
    setMoney(*dm.Folder(), "CUREMATURATE", matured);
    dm.Prices().CureFatteSC = matured;
    setMoney(*dm.Folder(), "IMP_ESCLUSE", excluded);
    setMoney(*dm.Folder(), "IMP_NONACCETTATE", notAccepted);
    // When no total changed and no edit was open, there is neither a post nor a commit.
    if (dm.Folder()->isEditing()) {
      postFolder(*dm.Folder(), wasEditing);
      commitRetaining(dm.Folder());
    }
  } catch (const std::exception& e) {
    // The totals stay as stored; the next recalculation writes them.
    WriteLogLine(QStringLiteral("Totali cartella: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  // The price bar reads the folder's columns, so it is refreshed after they are written; a failed
  // write also ends up here.
  UpdatePriceBar();
  dm.ContabWindowCall("CalcolaSaldoTot");
}

// Works out paid, invoiced and balance in numbered steps, gathering all changes in one edit of the
// folder row that is posted once at the end. The order matters: the balance reads the ACCONTI just
// written and the summary reloaded from the row.
void TMoney::RecalcAccountTotals() {
  if (dm.ReadOnly() || !IBContabPag->active() || !dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  // The loops below add to these members, so without the reset each recalculation would count on
  // top of the last.
  dm.Prices().impArrot = dm.Prices().fattconv = dm.Prices().pagatoconv = Currency();
  const bool supplier = dm.SupplierSide();
  const bool wasEditing = dm.Folder()->isEditing();
  // The guards last until the method returns, also when a step throws.
  ControlsOff offPag(IBContabPag), offFat(IBContabFat), offScad(IBContabScad);
  try {
    // 1. payments
    Currency paid;
    QDate latest;
    {
      Rows r(*IBContabPag);
      const int cData = r.column("DATA"), cTipo = r.column("TIPO"), cImp = r.column("IMPORTO"),
                cArrot = r.column("IMPORTO_ARROT"), cTasse = r.column("IMPORTO_TASSE"), cIva = r.column("IMPORTOIVA"),
                cRa = r.column("IMPORTORA"), cConIva = r.column("CONIVA"), cConto = r.column("CONTO");
      for (int i = 0; i < r.count(); ++i) {
        const QDate date = r.date(i, cData);
        // Payments before the quote date and those of TIPO 102 count neither in the sum nor for
        // the latest date.
        if (dm.Prices().BeforeQuoteDate(date) || r.integer(i, cTipo) == 102) continue;
        // With IMPORTO 100, IMPORTO_ARROT 0.50 and IMPORTOIVA 22, net is 99.50. A patient payment
        // adds the 22 only when CONIVA is "2", giving 121.50; a supplier payment adds it whatever
        // CONIVA says, together with IMPORTO_TASSE and IMPORTORA.
        const Currency net = r.money(i, cImp) - r.money(i, cArrot);
        paid += net;
        if (supplier) paid += r.money(i, cTasse) + r.money(i, cIva) + r.money(i, cRa);
        else if (r.text(i, cConIva) == QLatin1String("2")) paid += r.money(i, cIva);
        // The comparison is exact, upper and lower case included, and only the net amount is
        // added, without VAT.
        if (r.text(i, cConto) == QLatin1String("REnte")) dm.Prices().pagatoconv += net;
        if (date.isValid() && (!latest.isValid() || date > latest)) latest = date;
      }
    }
    // The row may go into edit here; the post waits until step 6.
    raiseDate(*dm.Folder(), "DATA_ACCONTO", latest);
    setMoney(*dm.Folder(), "ACCONTI", paid);

    // 2. invoices (pro-forma ones count nowhere)
    Currency invoiced, roundings;
    if (IBContabFat->active()) {
      Rows r(*IBContabFat);
      const int cData = r.column("DATA"), cTipo = r.column("TIPO"), cImp = r.column("IMPORTO"),
                cArrot = r.column("IMPORTO_ARROT"), cTasse = r.column("IMPORTO_TASSE"), cIva = r.column("IMPORTOIVA"),
                cRa = r.column("IMPORTORA"), cConIva = r.column("CONIVA"), cConv = r.column("IMPORTOCONV");
      for (int i = 0; i < r.count(); ++i) {
        if (dm.Prices().BeforeQuoteDate(r.date(i, cData)) || r.integer(i, cTipo) == 6) continue;
        const Currency arrot = r.money(i, cArrot);
        roundings -= arrot;
        // Same rule as for payments: the rounding comes off, and VAT is added for suppliers or
        // when CONIVA is "2".
        invoiced += r.money(i, cImp) - arrot;
        if (supplier) invoiced += r.money(i, cTasse) + r.money(i, cIva) + r.money(i, cRa);
        else if (r.text(i, cConIva) == QLatin1String("2")) invoiced += r.money(i, cIva);
        dm.Prices().fattconv += r.money(i, cConv);
      }
    }
    setMoney(*dm.Folder(), "FATTURATO", invoiced);

    // 3. the summary as the folder row now stands
    dm.Prices().SetPrezziCartella(*dm.Folder());

    // 4. balance due
    Currency balance;
    if (supplier) {
      // With 500 invoiced and 200 paid, 300 is still due to the supplier.
      balance = invoiced - paid;
    } else {
      // The sign is turned back: roundings of 0.30 and 0.20 were gathered as -0.50 and are kept as
      // 0.50.
      dm.Prices().impArrot = -roundings;
      if (dm.Prices().Clin_Scad == QLatin1String("1")) {
        // In this mode the balance comes from the stored procedure that WireTotali connected, not
        // from the work done.
        balance = dm.Prices().SaldoDaScadenze();
      } else {
        // With 300 matured and 120 paid the balance is 180. ACCONTI is read back from the row,
        // where step 1 has just set it.
        balance = dm.Prices().CureMaturate() - dm.Folder()->fieldByName(QStringLiteral("ACCONTI")).asCurrency();
        // With no quote and no work done, a payment of 50 would give a balance of -50; such a
        // folder shows zero instead.
        if (dm.Prices().Preventivo.isZero() && dm.Prices().PreventivoSC.isZero() && dm.Prices().CureFatteSC.isZero()) balance = Currency();
      }
    }
    setMoney(*dm.Folder(), "SALDOPARZIALE", balance);

    // 5. supplier folders keep paid, invoiced and their difference in the quote columns
    if (supplier) {
      auto everyRow = [](ds::SqlDataSet* d) {
        // The filter hides rows of the window's choice; the totals take them all.
        d->setFiltered(false);
        Currency sum;
        // Has to be built after the filter is dropped, because Rows takes its row count when it is
        // made.
        Rows r(*d);
        const int cols[] = {r.column("IMPORTO"), r.column("IMPORTO_TASSE"), r.column("IMPORTOIVA"), r.column("IMPORTORA")};
        for (int i = 0; i < r.count(); ++i)
          for (int c : cols) sum += r.money(i, c);
        d->setFiltered(true);
        return sum;
      };
      // The unfiltered sum is taken only when the stored figure differs and a filter is on.
      // setMoney then compares again, so a full sum equal to the stored one writes nothing.
      if (dm.Folder()->fieldByName(QStringLiteral("PREVTOTSCONT")).asCurrency() != paid) {
        if (IBContabPag->filtered()) paid = everyRow(IBContabPag);
        setMoney(*dm.Folder(), "PREVTOTSCONT", paid);
      }
      if (IBContabFat->active() && dm.Folder()->fieldByName(QStringLiteral("PREVCONV")).asCurrency() != invoiced) {
        if (IBContabFat->filtered()) invoiced = everyRow(IBContabFat);
        setMoney(*dm.Folder(), "PREVCONV", invoiced);
      }
      // Uses the two sums as they stand after the unfiltered passes, where these were made.
      setMoney(*dm.Folder(), "PREVENTIVO", invoiced - paid);
    }

    // 6. the folder row, when changed (its after-post commits)
    postFolder(*dm.Folder(), wasEditing);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Totali contabili: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  UpdatePriceBar();
  dm.ContabWindowCall("CalcolaSaldoTot");
}

// Brings the folder's deposit amount and date in line with the deposit rows, or makes the first
// row out of an amount kept only on the folder.
void TMoney::RecalcDepositTotals() {
  if (dm.ReadOnly() || !IBContabDep->active() || !dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  // Appending the legacy row below posts it, and its after-post comes back here.
  if (FDepositTotalsRunning) return;
  // Cleared at the end of the method. A return added in between would leave it set and shut out
  // every later deposit recalculation.
  FDepositTotalsRunning = true;
  const bool wasEditing = dm.Folder()->isEditing();
  // Kept before the append below, which moves the cursor to the new row.
  const ds::Bookmark here = IBContabDep->bookmark();
  try {
    ControlsOff off(IBContabDep);
    Rows r(*IBContabDep);
    const Currency stored = dm.Folder()->fieldByName(QStringLiteral("DEPOSITO_IMPORTO")).asCurrency();
    // With no rows and 150 stored on the folder, one deposit of 150 is created. The folder row is
    // not written in this case, as it already has the amount.
    if (r.count() == 0 && !stored.isZero()) {
      // A deposit kept only on the folder (older files) becomes a deposit row.
      ds::Field& when = dm.Folder()->fieldByName(QStringLiteral("DEPOSITO_DATA"));
      const QDate date = when.isNull() ? QDate() : when.asDate();
      // Appending runs IBContabPagNewRecord, which fills in today's date and may propose the
      // balance due as the amount. Date and amount are therefore set afterwards, and an unknown
      // date is cleared so that today's does not remain.
      IBContabDep->append();
      if (date.isValid()) IBContabDep->fieldByName(QStringLiteral("DATA")).setAsDate(date);
      else IBContabDep->fieldByName(QStringLiteral("DATA")).clear();
      IBContabDep->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(stored);
      // The after-post commits the new row; its call back to this method ends at the running flag.
      IBContabDep->post();
    } else {
      Currency sum;
      QDate latest;
      const int cData = r.column("DATA"), cImp = r.column("IMPORTO");
      for (int i = 0; i < r.count(); ++i) {
        const QDate date = r.date(i, cData);
        // Deposits before the quote date count neither in the amount nor for the date.
        if (dm.Prices().BeforeQuoteDate(date)) continue;
        sum += r.money(i, cImp);
        if (date.isValid() && (!latest.isValid() || date > latest)) latest = date;
      }
      raiseDate(*dm.Folder(), "DEPOSITO_DATA", latest);
      setMoney(*dm.Folder(), "DEPOSITO_IMPORTO", sum);
      postFolder(*dm.Folder(), wasEditing);
    }
  } catch (const std::exception& e) {
    // Drops an unfinished deposit row, so that it cannot be posted later.
    if (IBContabDep->isEditing()) IBContabDep->cancel();
    WriteLogLine(QStringLiteral("Totali depositi: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  // Failing to find the old position again must not stop the method before the flag is cleared, so
  // the error is ignored.
  try {
    if (IBContabDep->bookmarkValid(here)) IBContabDep->gotoBookmark(here);
  } catch (...) {
  }
  FDepositTotalsRunning = false;
}

// Shows what the folder row holds and calculates no totals, so callers write the row first. Each
// control may be absent and is tested on its own.
void TMoney::UpdatePriceBar() {
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  const bool folder = dm.Folder()->active() && !dm.Folder()->isEmpty();
  // The list total beside the discounted one, when the practice shows it and they differ.
  const bool showList = folder && dm.Prices().PreventivoSC != dm.Prices().Preventivo && FieldInt(dm.ChartSettings(), "NO_LISTINOPREZZI") == 1;
  if (QWidget* w = frame->PriceListCaption()) w->setVisible(showList);
  if (auto* w = frame->PriceListTotal()) {
    w->setVisible(showList);
    // Without an open folder the text is empty, which differs from an amount of zero.
    w->setText(folder ? dm.Folder()->fieldByName(QStringLiteral("PREVENTIVO")).asCurrency().toString(2, true) : QString());
  }
  auto amount = [this, folder](const char* column) {
    return folder ? dm.Folder()->fieldByName(QString::fromLatin1(column)).asCurrency().toString(2, true) : QString();
  };
  // The quote description turns yellow under a quote date.
  if (auto* w = frame->QuoteCaption()) {
    // The empty style sheet takes the yellow away again once there is no quote date.
    w->setStyleSheet(dm.Prices().datainit.isValid() ? QStringLiteral("background-color: yellow") : QString());
    w->setText(folder && dm.Prices().datainit.isValid()
                   ? QStringLiteral("Preventivo dal %1").arg(dm.Prices().datainit.toString(QStringLiteral("dd/MM/yyyy")))
                   : QStringLiteral("Preventivo"));
  }
  if (auto* w = frame->QuoteTotal()) w->setText(amount("PREVTOTSCONT"));
  if (auto* w = frame->PartialBalance()) w->setText(amount("SALDOPARZIALE"));
  if (auto* w = frame->BalanceNetOfDeposit()) {
    // Visible only while the folder has a deposit. The net balance is read from its own column,
    // not worked out here.
    w->setVisible(folder && !dm.Folder()->fieldByName(QStringLiteral("DEPOSITO_IMPORTO")).asCurrency().isZero());
    w->setText(QStringLiteral("(netto deposito %1)").arg(amount("SALDOPARZIALE_DEP")));
  }
}

// --- money records

void TMoney::IBContabPagNewRecord(ds::DataSet& d) {
  // Columns that the dataset lacks are skipped, which lets one handler fill payments, invoices,
  // due dates, deposits and quotes. Later steps overwrite earlier ones, so their order decides the
  // final value.
  auto set = [&d](const char* column, const QVariant& v) {
    if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
  };
  auto an = [this](const char* column) { return FieldText(dm.PatientRow(), column); };
  if (!dm.Headings()->active() && dm.ConfigurationDatabase()->connected()) dm.Headings()->open();
  // 2. the folder's key, a new record number, today
  set("CODICE_CLIENTE", dm.Folder()->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  set("NUMERO_CARTELLA", dm.Folder()->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  // The number comes from a database generator, which a rollback does not turn back, so a
  // cancelled record leaves a gap. Without a connection the column is not filled here.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->database() && s->database()->connected())
    set("AUTOID", db::generatorValue(s->database(), s->transaction(), QStringLiteral("COD_CONTAB_GEN"), 1));
  set("DATA", QDate::currentDate());
  set("PAGATO", QStringLiteral("0"));
  set("INSCADENZA", QStringLiteral("0"));
  set("TIPO", d.tag());
  // 3. the patient
  for (const char* c : {"COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "CF"}) set(c, an(c));
  // 4. the agreement of the folder, else of the patient
  const QString conv = FieldText(dm.Folder(), "CONVENZIONATO");
  // The folder's agreement wins; the patient's is used only when the folder has none.
  if (!conv.isEmpty()) set("CONVENZIONATO", conv);
  else if (!an("CONVENZIONATO").isEmpty()) set("CONVENZIONATO", an("CONVENZIONATO"));
  // 5. the practice's fiscal heading (the default one, else the only one there is);
  // among several none is guessed, and the invoice's OK asks for one
  const QString heading = money::DefaultHeading(*dm.AccountSettings(), *dm.Headings());
  set("INTESTAZIONE", heading);
  // Moves the headings to the chosen row, because SCORPOROIVA below and SIGLA in
  // IBContabPagBeforePost are read from the current one.
  if (dm.Headings()->active() && !heading.isEmpty()) dm.Headings()->locate(QStringLiteral("SIGLA"), heading);
  // 6. the revenue account: on invoices when the heading separates VAT, else on payments
  const QString scorporo = FieldText(dm.Headings(), "SCORPOROIVA");
  const bool vatApart = !scorporo.isEmpty() && scorporo != QLatin1String("0");
  // Only one of the two kinds takes the account: the invoice when VAT is kept apart, otherwise the
  // payment.
  if ((vatApart && &d == IBContabFat) || (!vatApart && &d == IBContabPag)) set("CONTO", an("CONTO"));
  // 7. payments and deposits
  if (&d == IBContabPag || &d == IBContabDep) {
    // Replaces the tag written in step 2 with the type the payments query was opened with, so the
    // new row belongs to the rows shown. Deposits keep 12.
    if (&d == IBContabPag) set("TIPO", IBContabPag->paramByName(QStringLiteral("TipoDoc")).value());
    set("CASSA_BANCA", an("CASSA"));
    set("DOTTORE", FieldText(dm.Folder(), "DOTTORE"));
    if (!dm.SupplierSide()) {
      // The balance due is proposed as the amount only when positive: 180 is filled in, while 0 or
      // -20 leaves IMPORTO alone.
      const Currency due = dm.Folder()->fieldByName(QStringLiteral("SALDOPARZIALE")).asCurrency();
      if (Currency() < due) set("IMPORTO", QVariant::fromValue(due));
      if (!an("COGNOMEF").isEmpty()) {
        const char* holder[][2] = {{"COGNOME", "COGNOMEF"}, {"NOME", "NOMEF"},       {"INDIRIZZO", "INDIRIZZOF"},
                                   {"CITTA", "CITTAF"},     {"CAP", "CAPF"},         {"PROVINCIA", "PROVINCIAF"},
                                   {"CF", "CFF"},           {"PARENTELA", "PARENTELA"}};
        // An empty holder column is copied too, so the record does not mix the holder's name with
        // the patient's address.
        for (auto& h : holder) set(h[0], an(h[1]));
      }
    }
    const QString tipoPag = an("TIP_PAG");
    if (!tipoPag.isEmpty()) {
      set("TIPOPAG", tipoPag);
      if (dm.PaymentKinds()->active() || dm.ConfigurationDatabase()->connected()) {
        if (!dm.PaymentKinds()->active()) dm.PaymentKinds()->open();
        // The account of the payment kind takes precedence over the patient's CASSA set above.
        if (dm.PaymentKinds()->locate(QStringLiteral("SIGLA"), tipoPag) && !FieldText(dm.PaymentKinds(), "CASSABANCA").isEmpty())
          set("CASSA_BANCA", FieldText(dm.PaymentKinds(), "CASSABANCA"));
      }
    }
  }
  // 8. invoices
  if (&d == IBContabFat) {
    set("TIPO", dm.SupplierSide() ? 7 : 1);
    // The F columns, when COGNOMEF is filled, replace the patient as the person invoiced. Sex,
    // birth date and birthplace instead fall back to the patient's one by one.
    const bool holderSet = !an("COGNOMEF").isEmpty();
    set("SESSO", !an("SESSOF").isEmpty() ? an("SESSOF") : an("SESSO"));
    const ds::Field& bornF = dm.PatientRow()->fieldByName(QStringLiteral("DATA_DI_NASCITAF"));
    set("DATA_DI_NASCITA", !bornF.isNull() ? bornF.value() : dm.PatientRow()->fieldByName(QStringLiteral("DATA_DI_NASCITA")).value());
    set("NATO_A", !an("NATO_AF").isEmpty() ? an("NATO_AF") : an("NATO_A"));
    set("NO_TS", an("NO_TS").isEmpty() ? QStringLiteral("0") : an("NO_TS"));
    // A supplier invoice gets today as its due date, and no number from here.
    if (dm.SupplierSide()) {
      set("DATASCAD", QDate::currentDate());
    } else {
      // Under tag 6 the invoice becomes a pro-forma, which the account totals leave out.
      if (d.tag() == 6) set("TIPO", 6);
      const QString kind = FieldText(dm.AccountSettings(), "TIPO");
      // Under "0" the two amounts are compared in whole units, with the decimals cut off: 500.00
      // and 500.80 are equal and give "S", while 500.00 and 499.90 differ and give "A".
      if (kind == QLatin1String("2")) set("TIPOFAT", QStringLiteral("M"));
      else if (kind == QLatin1String("0"))
        set("TIPOFAT", dm.Folder()->fieldByName(QStringLiteral("PREVTOTSCONT")).asCurrency().raw() / Currency::Scale ==
                                   dm.Folder()->fieldByName(QStringLiteral("CUREMATURATE")).asCurrency().raw() / Currency::Scale
                               ? QStringLiteral("S")
                               : QStringLiteral("A"));
      else set("TIPOFAT", QStringLiteral("P"));
      const char* holder[][2] = {{"COGNOME", "COGNOMEF"}, {"NOME", "NOMEF"},   {"INDIRIZZO", "INDIRIZZOF"},
                                 {"CITTA", "CITTAF"},     {"CAP", "CAPF"},     {"PROVINCIA", "PROVINCIAF"},
                                 {"CF", "CFF"}};
      // All the columns come from one person, either the holder or the patient.
      for (auto& h : holder) set(h[0], an(holderSet ? h[1] : h[0]));
      if (holderSet) set("PARENTELA", an("PARENTELA"));
      // Checked after the holder's data is copied, so the test is on what the invoice will really
      // carry.
      if (FieldInt(dm.AccountSettings(), "BLOCCANOCF") == 1) {
        // The first empty one, named as it is tested.
        const char* needed[][2] = {{"NOME", "Nome"}, {"CF", "Codice Fiscale"}, {"CITTA", "Città"},
                                   {"PROVINCIA", "PROVINCIA"}, {"CAP", "CAP"}, {"INDIRIZZO", "Indirizzo"}};
        for (auto& n : needed)
          if (FieldText(&d, n[0]).isEmpty()) {
            // Thrown from the new-record event, the new record is taken away.
            throw lm::Error(QStringLiteral("Per la fatturazione manca il campo ") + QString::fromUtf8(n[1]) +
                            QStringLiteral(". Impossibile fatturare"));
          }
      }
      // Comes after the check for missing data, so a refused invoice has not reached the
      // numbering.
      NumeraNuovaRiga(d, heading);
      // The value "2" here is what makes RecalcAccountTotals add the VAT to the invoice amount.
      const QString coniva = FieldText(dm.Headings(), "SCORPOROIVA");
      set("CONIVA", coniva.isEmpty() ? QStringLiteral("0") : coniva);
    }
  }
  // 9. the operator, by the practice's rule, under operator log-in
  if (!dm.SupplierSide() && dm.OPAv()) {
    // Runs last and so replaces the DOTTORE set in step 7; a value other than 0, 1 or 2 leaves it
    // as it is.
    switch (FieldInt(dm.ChartSettings(), "OP_NEWPAG")) {
      case 0: set("DOTTORE", FieldText(dm.Folder(), "DOTTORE")); break;
      case 1: set("DOTTORE", dm.RecOpState().Sigla); break;
      case 2: set("DOTTORE", FieldText(dm.ChartSettings(), "OP_PAG")); break;
      default: break;
    }
  }
}

void TMoney::IBContabPagCalcFields(ds::DataSet& d) {
  // A column the dataset lacks counts as zero, so the same sums work for all four money datasets.
  auto money = [&d](const char* c) {
    ds::Field* f = d.findField(QString::fromLatin1(c));
    return f ? f->asCurrency() : Currency();
  };
  // With IMPORTO 100, IMPORTO_ARROT 0.50, IMPORTO_TASSE 2, IMPORTOIVA 22 and no IMPORTORA, imptot
  // is 100.50 and totale 124.50.
  const Currency imptot = money("IMPORTO") + money("IMPORTO_ARROT");
  d.fieldByName(QStringLiteral("imptot")).setValue(QVariant::fromValue(imptot));
  d.fieldByName(QStringLiteral("totale"))
      .setValue(QVariant::fromValue(imptot + money("IMPORTO_TASSE") + money("IMPORTOIVA") + money("IMPORTORA")));
}

// Completes the record and stops the post by throwing. The steps build on each other: type first,
// then heading, then the number, which depends on both, and the checks on the number last.
void TMoney::IBContabPagBeforePost(ds::DataSet& d) {
  if (&d == IBContabFat && d.state() == ds::State::Insert && dm.AccountsSection() && FieldInt(&d, "TIPO") != 6)
    d.fieldByName(QStringLiteral("TIPO")).setAsInteger(1);
  // The heading must be filled before the numbering below, which is asked for a number under that
  // heading.
  if (FieldText(&d, "INTESTAZIONE").isEmpty() && d.findField(QStringLiteral("INTESTAZIONE")))
    d.fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(FieldText(dm.Headings(), "SIGLA"));
  // Read after the type may have been set to 1 above, so the tests below see the final one.
  const int tipo = FieldInt(&d, "TIPO");
  if ((tipo == 1 || tipo == 6) && FieldText(&d, "NUMERO").isEmpty() &&
      FieldText(dm.AccountSettings(), "NUMFATT_BEFOREPOST") == QLatin1String("1"))
    NuovoNumeroFatt(FieldText(&d, "INTESTAZIONE"), &d);
  // A new patient invoice is never stored without its number.
  if (&d == IBContabFat && d.state() == ds::State::Insert && !dm.SupplierSide() && (tipo == 1 || tipo == 6) &&
      FieldText(&d, "NUMERO").isEmpty())
    throw lm::Error(NumeroFattMancante(FieldText(&d, "INTESTAZIONE")));
  // Pro-forma invoices, TIPO 6, need a number but do not go through this check.
  if (&d == IBContabFat && d.state() == ds::State::Insert && tipo == 1) VerificaNumeroNuovaFattura(&d);
  // Limited to new records, so a later change to the payment does not register the due date a
  // second time.
  if (&d == IBContabPag && dm.SupplierSide() && d.state() == ds::State::Insert) {
    ds::Field* ra = d.findField(QStringLiteral("IMPORTORA"));
    if (ra && !ra->asCurrency().isZero()) RegistraScadenzaRA();
  }
}

void TMoney::IBDetFatNewRecord(ds::DataSet& d) {
  // The line takes its key from the parent's current row, so the parent must stand on the right
  // record when a line is added.
  ds::SqlDataSet* parent = d.tag() == 0 ? IBContabFat : d.tag() == 1 ? dm.Quotes() : IBContabPag;
  for (const char* c : {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"})
    if (ds::Field* f = d.findField(QString::fromLatin1(c))) f->setValue(parent->fieldByName(QString::fromLatin1(c)).value());
  if (d.tag() != 0 && d.tag() != 1)
    if (ds::Field* q = d.findField(QStringLiteral("Q"))) q->setValue(parent->fieldByName(QStringLiteral("TIPO")).value());
  if (ds::Field* p = d.findField(QStringLiteral("PROGRESSIVO"))) p->setAsInteger(1);
}

void TMoney::IBDetPagBeforePost(ds::DataSet& d) {
  try {
    if (!FieldText(&d, "TERAPIA").isEmpty()) {
      // A price of 33.33 with VAT at 22 gives 7.3326, stored as 7.33.
      const Currency vat = (d.fieldByName(QStringLiteral("PREZZO")).asCurrency() *
                            (d.fieldByName(QStringLiteral("IVA")).asFloat() / 100.0))
                               .roundedCents();
      // On therapy lines DESCRIZIONE carries the VAT amount as text, and DOTTORE the heading of
      // the payment.
      d.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(vat.toString());
      d.fieldByName(QStringLiteral("DOTTORE")).setAsString(FieldText(IBContabPag, "INTESTAZIONE"));
    } else {
      // A line without a therapy keeps neither a VAT rate nor an amount from an earlier edit.
      d.fieldByName(QStringLiteral("DESCRIZIONE")).clear();
      d.fieldByName(QStringLiteral("IVA")).clear();
    }
  } catch (const std::exception&) {
  }
}

void TMoney::IBContabPagAfterPost(ds::DataSet& d) {
  // Tag -100 silences the handler: no commit, no follow-ups and no totals, which are then left to
  // whoever set the tag.
  if (d.tag() == -100) return;
  // The commit comes first, so that the record is stored before anything is sent out, and the
  // totals come last.
  CommitMoneyRow(d);
  MoneyRowFollowUps(d);
  RecalcAccountTotals();
}

void TMoney::CommitMoneyRow(ds::DataSet& d) { commitRetaining(&d); }

void TMoney::MoneyRowFollowUps(ds::DataSet& d) {
  // The follow-ups run after the commit; a failure there never undoes the post.
  if (d.tag() != -1000) {
    // Tag -1000 skips only this sending; the commit and the totals in IBContabPagAfterPost still
    // take place.
    try {
      if (&d == IBContabPag && dm.WebArea()) CloudLink().AggiornaPag(d, 0, false);
      const ds::Field* idInvio = d.findField(QStringLiteral("TS_IDINVIO"));
      // Sends only a paid record of TIPO 1 whose NO_TS is "0", with both settings on. The two
      // tests on TS_IDINVIO and TS_PROTINVIO keep a record that already has an id or a protocol
      // from being sent again when it is next posted.
      if (FieldInt(&d, "TIPO") == 1 && FieldInt(dm.AccountSettings(), "SISTEMATS") == 1 && FieldInt(dm.AccountSettings(), "SISTEMATS_INVIO") == 1 &&
          FieldText(&d, "PAGATO") == QLatin1String("1") && FieldText(&d, "NO_TS") == QLatin1String("0") &&
          (!idInvio || idInvio->isNull()) && FieldText(&d, "TS_PROTINVIO").isEmpty()) {
        QString result;
        if (!CloudLink().InserisciSpesaSincrono(d, QStringLiteral("I"), result) && !result.isEmpty())
          WriteLogLine(QStringLiteral("Sistema TS: ") + result, QStringLiteral("messaggi"));
      }
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Invio del movimento: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
  }
}

void TMoney::IBContabPagAfterDelete(ds::DataSet& d) {
  commitRetaining(&d);
  // Tag 10000 asks for the payments to be reopened once after the delete; it is reset first, so
  // the next delete does not repeat it.
  if (&d == IBContabPag && d.tag() == 10000) {
    d.setTag(0);
    IBContabPag->close();
    IBContabPag->open();
  }
  // Runs after the reopening, so the sums are taken from the fresh rows.
  RecalcAccountTotals();
}

void TMoney::IBContabDepAfterPost(ds::DataSet& d) {
  // As for payments, tag -100 leaves both commit and totals to the code that set it.
  if (d.tag() == -100) return;
  commitRetaining(&d);
  RecalcDepositTotals();
}

void TMoney::IBContabDepAfterDelete(ds::DataSet& d) {
  commitRetaining(&d);
  // With other deposits left, the normal recalculation gives the right sum.
  if (!d.isEmpty()) {
    RecalcDepositTotals();
    return;
  }
  // The last deposit gone: the folder's balance is cleared here, or the
  // recalculation would take the stored amount for an older file's deposit
  // and make the row again.
  if (dm.ReadOnly() || !dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  const bool wasEditing = dm.Folder()->isEditing();
  try {
    // A zero amount also keeps the next RecalcDepositTotals from finding a stored deposit without
    // rows.
    setMoney(*dm.Folder(), "DEPOSITO_IMPORTO", Currency());
    postFolder(*dm.Folder(), wasEditing);
  } catch (const std::exception& e) {
    // The delete is already committed by now, so a failure here is logged and not passed on.
    WriteLogLine(QStringLiteral("Totali depositi: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
}
