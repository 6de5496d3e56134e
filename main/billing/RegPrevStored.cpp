// The quote editor's stored quotes: "Memorizza", the list "Preventivi memorizzati",
// the read-only view of a snapshot ("Vai a", double click, "Torna") and "Elimina".
// The SQL is StoredQuotes.h's.
#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>

#include "DMShared.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegPrev.h"
#include "SqlDataSet.h"
#include "StoredQuotes.h"

using namespace preventivo;

namespace {

QVariant money(Currency c) { return QVariant::fromValue(c); }

// Keeps "no price" apart from a price of zero: a null field gives nullopt, a field holding 0 gives
// 0.
std::optional<Currency> optMoney(const ds::Field& f) {
  if (f.isNull()) return std::nullopt;
  return f.asCurrency();
}

// The rows of a lines table as they stand (hand-typed lines included).
QList<TLine> linesOf(ds::DataSet* d) {
  QList<TLine> out;
  if (!d->active()) return out;
  // The loop moves the dataset's own cursor, so the current row is noted here and set again at the
  // end. Record numbers count from 1; a value of 0 or less means there is no row to go back to.
  const int was = d->recNo();
  auto f = [d](const char* n) -> ds::Field& { return d->fieldByName(QString::fromLatin1(n)); };
  for (d->first(); !d->eof(); d->next()) {
    TLine l;
    l.Q = f("Q").asInteger();
    l.Descrizione = f("Descrizione").asString();
    // The three optMoney fields (Prezzo, PREZZO_CONV, PREZZO_PAZ) carry null through the copy,
    // which matters when TornaAlPreventivo fills the table again from these rows.
    l.Prezzo = optMoney(f("Prezzo"));
    l.Terapia = f("Terapia").asString();
    l.PrInternal = f("PrInternal").asCurrency();
    l.Manual = f("Manual").asInteger();
    l.IDTer = f("IDTer").asInteger();
    l.Progressivo = f("Progressivo").asInteger();
    l.VIEWID = f("VIEWID").asInteger();
    l.Note = f("Note").asString();
    l.SIGLACONV = f("SIGLACONV").asString();
    l.DOTTORE = f("DOTTORE").asString();
    l.Convenzione = f("Convenzione").asString();
    l.ARCATA = f("ARCATA").asString();
    l.Dente = f("Dente").asString();
    l.PREZZO_CONV = optMoney(f("PREZZO_CONV"));
    l.PREZZO_PAZ = optMoney(f("PREZZO_PAZ"));
    l.PREZZO_LISTINO = f("PREZZO_LISTINO").asCurrency();
    out << l;
  }
  if (was > 0) d->setRecNo(was);
  return out;
}

// Values are stored by field position, without names. Calculated fields are included so that the
// positions match when TornaAlPreventivo writes them back by index; the table's fields must not
// change in between.
QVariantList recordOf(ds::DataSet* d) {
  QVariantList v;
  for (int i = 0; i < d->fieldCount(); ++i) v << d->field(i).value();
  return v;
}

}  // namespace

// Places the list of stored quotes in left and the two buttons in bar, then wires them to the
// methods below. "Memorizza" writes the current quote, "Vai a" or a double click swaps a stored
// one into the editor's own tables, and "Torna" swaps the current one back.
void TRegPrevDlg::creaPreventiviMemorizzati(QWidget* page, QBoxLayout* left, QBoxLayout* bar) {
  auto* title = new QLabel(QStringLiteral("Preventivi memorizzati"), page);
  left->addWidget(title);
  cxGridPrevMem = new QTableView(page);
  cxGridPrevMem->setObjectName(QStringLiteral("cxGridPrevMem"));
  cxGridPrevMem->setToolTip(QStringLiteral("<Preventivi memorizzati>"));
  // The model sits on the data module's IBContabPrev, not on a copy. Its current row is how the
  // methods below know which stored quote is meant, as they pass only *dm to the SQL functions.
  m_prevMemModel = new ds::DataSetModel(dmshared::IBContabPrev(*dm), this);
  m_prevMemModel->setColumns({QStringLiteral("DATA"), QStringLiteral("NUMERO"), QStringLiteral("IMPORTO"),
                              QStringLiteral("DESCRIZIONE"), QStringLiteral("DOTTORE"), QStringLiteral("IMPORTOIVA"),
                              QStringLiteral("IMPORTORA")});
  // Two columns hold something other than their names say: IMPORTOIVA is shown as the percentage
  // discount and IMPORTORA as the discount amount.
  const char* labels[][2] = {{"DATA", "Data"},        {"NUMERO", "Numero"},         {"IMPORTO", "Importo"},
                             {"DESCRIZIONE", "Note"}, {"DOTTORE", "Op."},           {"IMPORTOIVA", "Sc. Perc."},
                             {"IMPORTORA", "Sc. Imp."}};
  for (auto& l : labels) m_prevMemModel->setColumnLabel(QString::fromLatin1(l[0]), QString::fromUtf8(l[1]));
  cxGridPrevMem->setModel(m_prevMemModel);
  cxGridPrevMem->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridPrevMem->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridPrevMem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridPrevMem->horizontalHeader()->setStretchLastSection(true);
  // Makes the dataset follow the selected row; the comparison avoids a second move when the
  // dataset is already there. While a stored quote is on view, that move also loads the new one
  // through afterScroll. The connection must come after setModel, which gives the view a new
  // selection model.
  connect(cxGridPrevMem->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
    if (now.isValid() && now.row() != m_prevMemModel->currentRow()) m_prevMemModel->setCurrentRow(now.row());
  });
  ActionVaiA = new QAction(QStringLiteral("Vai a"), cxGridPrevMem);
  ActionVaiA->setObjectName(QStringLiteral("ActionVaiA"));
  ActionEliminaPrev = new QAction(QStringLiteral("Elimina"), cxGridPrevMem);
  ActionEliminaPrev->setObjectName(QStringLiteral("ActionEliminaPrev"));
  cxGridPrevMem->addAction(ActionVaiA);
  cxGridPrevMem->addAction(ActionEliminaPrev);
  cxGridPrevMem->setContextMenuPolicy(Qt::ActionsContextMenu);
  left->addWidget(cxGridPrevMem, 1);

  ButtonMemorizza = new QPushButton(QStringLiteral("Memorizza"), this);
  ButtonMemorizza->setObjectName(QStringLiteral("ButtonMemorizza"));
  ButtonMemorizza->setToolTip(QStringLiteral("Memorizza il preventivo attuale"));
  // In a dialog a push button can take the Enter key by default. Switched off here, so that Enter
  // pressed in a field does not store the quote.
  ButtonMemorizza->setAutoDefault(false);
  ButtonTorna = new QPushButton(QStringLiteral("Torna"), this);
  ButtonTorna->setObjectName(QStringLiteral("ButtonTorna"));
  ButtonTorna->setToolTip(QStringLiteral("Torna al preventivo attuale"));
  ButtonTorna->setAutoDefault(false);
  ButtonTorna->hide();
  // Fixed positions in the caller's bar: the two buttons become its third and fourth items, so
  // reordering the bar where it is built also moves them.
  bar->insertWidget(2, ButtonMemorizza);
  bar->insertWidget(3, ButtonTorna);

  connect(ButtonMemorizza, &QPushButton::clicked, this, [this] { Memorizza(true); });
  connect(ButtonTorna, &QPushButton::clicked, this, [this] { TornaAlPreventivo(true); });
  connect(ActionVaiA, &QAction::triggered, this, &TRegPrevDlg::MostraPreventivoMemorizzato);
  connect(cxGridPrevMem, &QTableView::doubleClicked, this, &TRegPrevDlg::MostraPreventivoMemorizzato);
  connect(ActionEliminaPrev, &QAction::triggered, this, &TRegPrevDlg::EliminaPreventivoMemorizzato);
}

// Copies the header and the lines as they stand on screen into a new stored quote. Does nothing
// while a stored quote is shown, because the tables then hold that one and not the current quote.
// With ask false the confirmation is skipped. A failure is logged and shown, and the editor's
// tables are left as they were.
void TRegPrevDlg::Memorizza(bool ask) {
  if (m_snapshot) return;
  if (ask && ui::messageDlg(LoadLocalizedString(45095), ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel},
                            ui::Button::Ok) != ui::Button::Ok)
    return;
  // Values still being typed belong to the quote, so both tables are posted before anything is
  // read from them.
  if (kbmMemTable1->isEditing()) kbmMemTable1->post();
  if (MemTablePrevGen->isEditing()) MemTablePrevGen->post();
  ds::DataSet* h = MemTablePrevGen;
  auto cur = [h](const char* f) { return h->fieldByName(QString::fromLatin1(f)).asCurrency(); };
  TStoredQuote q;
  ds::Field& data = h->fieldByName(QStringLiteral("Data"));
  if (!data.isNull()) q.Data = data.asDate();
  // The names cross over: Importo takes the discounted total and ImportoTasse the header's
  // "Importo". CaricaPreventivoMemorizzato undoes this by writing them to "ImportoScontato" and
  // "Importo", so change both places together.
  q.Importo = impTotSCGen;
  q.ImportoTasse = cur("Importo");
  // The header keeps the percentage as text. "10" becomes 10, while empty text or text that is not
  // a whole number becomes 0.
  q.ScontoPerc = Currency::fromInt(header("ScontoPerc").trimmed().toInt());
  q.ScontoImp = cur("ScontoImp");
  q.Descrizione = header("Descrizione");
  q.Dottore = header("Dottore");
  q.Intestazione = header("Intestazione");
  q.Numero = header("NUMERO_PREV");
  q.ModSconto = modSconto();
  q.ImpConv = optMoney(h->fieldByName(QStringLiteral("ImpConv")));
  // prezzo_conv has two meanings. Under discount method "2" it carries the list price, otherwise
  // the agreement price with null taken as zero. The stored ModSconto is what lets the reader tell
  // which one it is.
  const bool listPrice = modSconto() == QLatin1String("2");
  QList<fattura::TLine> lines;
  for (const TLine& l : linesOf(kbmMemTable1)) {
    fattura::TLine s;
    s.Q = l.Q;
    s.Terapia = l.Terapia;
    s.Descrizione = l.Descrizione;
    s.Prezzo = l.Prezzo;
    s.DOTTORE = l.DOTTORE;
    s.Convenzione = l.Convenzione;
    s.SIGLACONV = l.SIGLACONV;
    s.prezzo_conv = listPrice ? l.PREZZO_LISTINO : l.PREZZO_CONV.value_or(Currency());
    lines << s;
  }
  try {
    preventivo::MemorizzaPreventivo(*dm, q, lines);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Preventivo non memorizzato: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    ui::error(QStringLiteral("Il preventivo non è stato memorizzato.\r\n") + QString::fromUtf8(e.what()));
  }
}

// The first call puts the current quote aside and locks the editor; with a stored quote already on
// view, just the loading at the end runs. TornaAlPreventivo is the counterpart and must undo every
// change made here.
void TRegPrevDlg::MostraPreventivoMemorizzato() {
  ds::SqlDataSet* c = dmshared::IBContabPrev(*dm);
  if (!c->active() || c->isEmpty()) return;
  if (!m_snapshot) {
    // Stays true for as long as the stored quote is shown, and TornaAlPreventivo lowers it. It
    // goes up before the posts so that handlers testing it, such as lineAfterPost, ignore them.
    isAuto = true;
    if (kbmMemTable1->isEditing()) kbmMemTable1->post();
    if (MemTablePrevGen->isEditing()) MemTablePrevGen->post();
    // Taken after the posts and before the first load, which empties both tables. From here on
    // these two copies are the only record of lines typed by hand and of unsaved header values.
    kbmMemTableTmp = linesOf(kbmMemTable1);
    MemTablePrevGenOld = recordOf(MemTablePrevGen);
    m_snapshot = true;
    ButtonOk->setEnabled(false);
    ButtonMemorizza->setEnabled(false);
    ButtonPianifica->setEnabled(false);
    ButtonTorna->show();
    m_shown.clear();
    for (QWidget* w : {static_cast<QWidget*>(PanelOp), static_cast<QWidget*>(ButtonPev),
                       static_cast<QWidget*>(ButtonImpostazioni)}) {
      // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
      // when a parent is not showing, and the widget would then stay hidden after "Torna".
      m_shown.append({w, !w->isHidden()});
      w->hide();
    }
    m_rowsReadOnly.clear();
    for (const QString& r : cxDBVerticalGrid1->rowNames()) {
      // Each row's own state is kept, since some may have been read-only before; unlocking them
      // all on return would open those too.
      m_rowsReadOnly.insert(r, cxDBVerticalGrid1->rowReadOnly(r));
      cxDBVerticalGrid1->setRowReadOnly(r, true);
    }
    cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("Clin_Scad")), false);
    // Moving through the list now loads each quote reached. The handler holds this dialog's
    // pointer but sits on a dataset of the data module, so togliAggancioScroll has to remove it
    // before the dialog is destroyed.
    c->afterScroll = [this](ds::DataSet&) {
      if (m_snapshot) CaricaPreventivoMemorizzato();
    };
    m_scrollHooked = true;
  }
  CaricaPreventivoMemorizzato();
}

// Replaces the contents of both editor tables with the stored quote on IBContabPrev's current row.
// Nothing is put aside here, so MostraPreventivoMemorizzato must have run first.
void TRegPrevDlg::CaricaPreventivoMemorizzato() {
  ds::SqlDataSet* c = dmshared::IBContabPrev(*dm);
  if (!c->active() || c->isEmpty()) return;
  // Puts back the value found on entry. During a stored view that is already true, so handlers
  // stay quiet after this method returns as well.
  QScopedValueRollback g(isAuto, true);
  const TStoredQuote q = PreventivoMemorizzato(*dm);
  ds::MemDataSet* h = MemTablePrevGen;
  h->emptyTable();
  h->append();
  auto set = [h](const char* f, const QVariant& v) { h->fieldByName(QString::fromLatin1(f)).setValue(v); };
  // An undated quote leaves the field null. With a valid date and no time, QDateTime takes
  // midnight.
  if (q.Data.isValid()) set("Data", QDateTime(q.Data, QTime()));
  set("ImportoScontato", money(q.Importo));
  set("ScontoPerc", QString::number(q.ScontoPerc.raw() / Currency::Scale));
  set("ScontoImp", money(q.ScontoImp));
  set("Importo", money(q.ImportoTasse));
  set("Descrizione", q.Descrizione);
  set("Dottore", q.Dottore);
  set("Intestazione", q.Intestazione);
  set("NUMERO_PREV", q.Numero);
  set("MOD_SCONTO", q.ModSconto);
  set("ImpConv", q.ImpConv ? money(*q.ImpConv) : QVariant());
  h->post();
  // Only the label changes. impTotSCGen keeps the current quote's total, from which
  // TornaAlPreventivo rewrites the label.
  LabelTotSC->setText(q.Importo.toString(2, true));

  const bool listPrice = q.ModSconto == QLatin1String("2");
  QList<TLine> lines;
  for (const TStoredLine& s : LineeMemorizzate(*dm)) {
    TLine l;
    l.Terapia = s.Terapia;
    l.Descrizione = s.Descrizione;
    l.Prezzo = s.Prezzo;
    // Equal to Prezzo, so the pair agrees just as lineAfterPost leaves it on an edited line.
    l.PrInternal = s.Prezzo;
    l.Q = s.Q;
    l.Convenzione = s.Convenzione;
    l.SIGLACONV = s.SIGLACONV;
    l.DOTTORE = s.DOTTORE;
    l.Manual = 0;
    // The stored sequence number serves as the line's view number, and IDTer is not set because a
    // stored line has no link to a treatment row here.
    l.VIEWID = s.Progressivo;
    // Reverses the choice made in Memorizza: the same stored amount goes to the list price under
    // method "2" and to the agreement price otherwise.
    if (listPrice) l.PREZZO_LISTINO = s.PrezzoConv;
    else l.PREZZO_CONV = s.PrezzoConv;
    // For an agreement line this is the patient's part: a price of 100 with 30 under the agreement
    // leaves 70.
    l.PREZZO_PAZ = s.Prezzo - s.PrezzoConv;
    lines << l;
  }
  FillTable(kbmMemTable1, lines, false);
}

// Puts the remembered lines and header back and undoes the locking. Calling it when no stored
// quote is shown has no effect. With reload false, the remembered rows are left as restored,
// without the two loading calls at the end.
void TRegPrevDlg::TornaAlPreventivo(bool reload) {
  if (!m_snapshot) return;
  {
    QScopedValueRollback g(isAuto, true);
    FillTable(kbmMemTable1, kbmMemTableTmp, false);
    ds::MemDataSet* h = MemTablePrevGen;
    h->emptyTable();
    h->append();
    for (int i = 0; i < h->fieldCount() && i < MemTablePrevGenOld.size(); ++i)
      if (!h->field(i).isCalculated()) h->field(i).setValue(MemTablePrevGenOld[i]);
    h->post();
  }
  // Lowered once the tables are back; from this point the afterScroll handler, still attached for
  // a few lines, does nothing even if it fires.
  m_snapshot = false;
  kbmMemTableTmp.clear();
  MemTablePrevGenOld.clear();
  // Storing and confirming come back only if the data module is not read-only; viewing a stored
  // quote must not unlock them.
  ButtonOk->setEnabled(!dmshared::ReadOnly(*dm));
  ButtonMemorizza->setEnabled(!dmshared::ReadOnly(*dm));
  ButtonTorna->hide();
  ButtonPianifica->setEnabled(true);
  for (const auto& [w, shown] : m_shown) w->setVisible(shown);
  for (auto it = m_rowsReadOnly.cbegin(); it != m_rowsReadOnly.cend(); ++it)
    cxDBVerticalGrid1->setRowReadOnly(it.key(), it.value());
  togliAggancioScroll();
  cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("Clin_Scad")), true);
  LabelTotSC->setText(impTotSCGen.toString(2, true));
  // Last of the state to be released, so that no handler takes the restoring above for the user's
  // edits. The reload below then runs with isAuto false.
  isAuto = false;
  cxGrid1DBTableView1->setFocus();
  if (reload) {
    CaricaDatiPreventivo();
    CreaElenco();
  }
}

// Deletes the current stored quote after a question that defaults to No. If the stored view is
// open it must then show something else: the quote now current, or the user's own when the list
// has become empty.
void TRegPrevDlg::EliminaPreventivoMemorizzato() {
  ds::SqlDataSet* c = dmshared::IBContabPrev(*dm);
  if (!c->active() || c->isEmpty()) return;
  if (!ui::confirm(LoadLocalizedString(45007), ui::Button::No)) return;
  try {
    // The qualifier is needed: inside this method the bare name finds the member, not the function
    // in the namespace.
    preventivo::EliminaPreventivoMemorizzato(*dm);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Preventivo memorizzato non eliminato: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    ui::error(QStringLiteral("Il preventivo memorizzato non è stato eliminato.\r\n") + QString::fromUtf8(e.what()));
    // After a failure the view stays on the quote, which has not been deleted.
    return;
  }
  if (!m_snapshot) return;
  if (c->isEmpty()) TornaAlPreventivo(false);
  else CaricaPreventivoMemorizzato();
}

void TRegPrevDlg::togliAggancioScroll() {
  // The flag makes repeated calls harmless and keeps this dialog from clearing an afterScroll
  // handler it did not set.
  if (!m_scrollHooked) return;
  dmshared::IBContabPrev(*dm)->afterScroll = nullptr;
  m_scrollHooked = false;
}
