/*
 * Runs the payment dialog: FrameRegPag and the heading page work on the payments dataset, while
 * the treatments are listed in the in-memory dataset m_memClin. That list is filled by
 * VericaPrestazioni into the side panel or by TabChanged into the third tab, with one grid moved
 * between the two. Ricalcola turns the ticked rows into the payment's amount, Conferma checks and
 * posts the payment, and done() undoes the edit on any other ending. Callers reach the dialog
 * through the RegPagDialog adapter, whose factory RegisterPaymentDialogs installs; they set its
 * options, call Execute and then read the results from it.
 */
#include "RegPagDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "PagPrestazioni.h"
#include "Prompter.h"
#include "RegPagFrm.h"
#include "RegPagWidgets.h"
#include "ScadNewDlg.h"
#include "SqlDataSet.h"

using namespace billing;

TRegPagDlg::TRegPagDlg(ds::DataSet* payments, QWidget* parent)
    : QDialog(parent), m_payments(payments), m_memClin(std::make_unique<ds::MemDataSet>()) {
  setObjectName(QStringLiteral("RegPagDlg"));
  setWindowTitle(QStringLiteral("Pagamento"));
  m_memClin->setObjectName(QStringLiteral("MemClin"));
  const std::pair<const char*, ds::FieldType> fields[] = {
      {"Dente", ds::FieldType::String},    {"Terapia", ds::FieldType::String}, {"Descrizione", ds::FieldType::String},
      {"Prezzo", ds::FieldType::Currency}, {"PrezzoSC", ds::FieldType::Currency}, {"AutoID", ds::FieldType::Integer},
      {"Pag", ds::FieldType::Boolean},     {"Fat", ds::FieldType::Boolean},    {"Fatto", ds::FieldType::Boolean},
      {"Includi", ds::FieldType::Boolean}};
  // Only the text fields get a length, 200 characters; the other types pass 0.
  for (const auto& [name, type] : fields) m_memClin->addField(QString::fromLatin1(name), type, type == ds::FieldType::String ? 200 : 0);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  FrameRegPag = new TRegPagFrm(payments, this);
  FrameRegPag->pform = this;
  TabGenerale = FrameRegPag;
  PageControl1->addTab(TabGenerale, QStringLiteral("Generale"));
  TabIntestazione = MakeIntestazionePage(this, payments, QStringLiteral("Codice fiscale"), false);
  PageControl1->addTab(TabIntestazione, QStringLiteral("Intestazione fiscale"));
  TabPrestazioni = new QWidget(this);
  TabPrestazioni->setObjectName(QStringLiteral("TabPrestazioni"));
  // The page needs a layout of its own although it starts empty, because MoveGrid adds the grid to
  // the target's layout.
  new QVBoxLayout(TabPrestazioni);
  PageControl1->addTab(TabPrestazioni, QStringLiteral("Prestazioni associate al pagamento"));
  // Index 2 is this page's position, and TabChanged, VericaPrestazioni and exec() use the same
  // number, so a page inserted before it would break them. It stays hidden until exec() finds a
  // positive m_tabTag on a payment that is not being inserted.
  PageControl1->setTabVisible(2, false);

  m_memModel = new ds::DataSetModel(m_memClin.get(), this);
  m_memModel->setColumns({QStringLiteral("Dente"), QStringLiteral("Terapia"), QStringLiteral("Descrizione"),
                          QStringLiteral("Prezzo"), QStringLiteral("PrezzoSC"), QStringLiteral("Pag"),
                          QStringLiteral("Fat"), QStringLiteral("Includi")});
  m_memModel->setColumnLabel(QStringLiteral("Dente"), QStringLiteral("Zona"));
  m_memModel->setColumnLabel(QStringLiteral("Terapia"), QStringLiteral("Ter."));
  m_memModel->setColumnLabel(QStringLiteral("Descrizione"), QStringLiteral("Descr."));
  m_memModel->setColumnLabel(QStringLiteral("Prezzo"), QStringLiteral("Pr.List."));
  m_memModel->setColumnLabel(QStringLiteral("PrezzoSC"), QStringLiteral("Pr. Ap."));
  m_memModel->setColumnLabel(QStringLiteral("Pag"), QStringLiteral("Pg."));
  m_memModel->setColumnLabel(QStringLiteral("Fat"), QStringLiteral("Ft."));
  cxGridPrest = new QTableView(this);
  cxGridPrest->setObjectName(QStringLiteral("cxGridPrest"));
  cxGridPrest->setModel(m_memModel);
  cxGridPrest->horizontalHeader()->setStretchLastSection(true);

  PanelPrest = new QWidget(this);
  PanelPrest->setObjectName(QStringLiteral("PanelPrest"));
  auto* panel = new QVBoxLayout(PanelPrest);
  panel->addWidget(new QLabel(QStringLiteral("Prestazioni in pagamento"), PanelPrest));
  auto* selector = new QHBoxLayout;
  cxComboBoxSel = new QComboBox(PanelPrest);
  cxComboBoxSel->setObjectName(QStringLiteral("cxComboBoxSel"));
  cxComboBoxSel->addItems(TreatmentSelectorItems());
  BtnMostra = new QPushButton(QStringLiteral("Mostra"), PanelPrest);
  BtnMostra->setObjectName(QStringLiteral("BtnMostra"));
  BtnMostra->setToolTip(QStringLiteral("Mostra tutte le prestazioni secondo\nil criterio indicato a lato"));
  BtnRicalcola = new QPushButton(QStringLiteral("Ricalcola"), PanelPrest);
  BtnRicalcola->setObjectName(QStringLiteral("BtnRicalcola"));
  BtnRicalcola->setToolTip(QStringLiteral("Ricalcola il prezzo a partire dalle prestazioni incluse"));
  selector->addWidget(cxComboBoxSel, 1);
  selector->addWidget(BtnMostra);
  selector->addWidget(BtnRicalcola);
  panel->addLayout(selector);
  panel->addWidget(cxGridPrest, 1);
  PanelPrest->setVisible(false);
  BtnMostra->setVisible(false);
  BtnRicalcola->setVisible(false);

  CheckBox1 = new QCheckBox(QStringLiteral("Non associare il pagamento alle prestazioni"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  BtnPrest = new QPushButton(QStringLiteral("&Prestazioni"), this);
  BtnPrest->setObjectName(QStringLiteral("BtnPrest"));
  BtnPrest->setVisible(false);
  DBNavigator1 = new QWidget(this);
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  auto* nav = new QHBoxLayout(DBNavigator1);
  nav->setContentsMargins(0, 0, 0, 0);
  auto* prior = new QPushButton(QStringLiteral("<"), DBNavigator1);
  prior->setObjectName(QStringLiteral("BtnPrior"));
  auto* next = new QPushButton(QStringLiteral(">"), DBNavigator1);
  next->setObjectName(QStringLiteral("BtnNext"));
  nav->addWidget(prior);
  nav->addWidget(next);
  DBNavigator1->setVisible(false);
  // The current payment is posted before moving; if that fails the cursor stays put, so the user
  // can correct the row that was refused.
  auto move = [this](bool forward) {
    if (!PostShown(*m_payments)) return;
    forward ? m_payments->next() : m_payments->prior();
  };
  connect(prior, &QPushButton::clicked, this, [move] { move(false); });
  connect(next, &QPushButton::clicked, this, [move] { move(true); });
  Button1 = new QPushButton(QStringLiteral("Stampa"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(QStringLiteral("Stampa rivevuta di pagamento\n(Report Pagamento della Cartella Contabile)"));
  Button1->setVisible(false);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;

  auto* body = new QHBoxLayout;
  body->addWidget(PageControl1, 1);
  body->addWidget(PanelPrest, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DBNavigator1);
  buttons->addWidget(CheckBox1);
  buttons->addWidget(BtnPrest);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(body, 1);
  lay->addLayout(buttons);

  connect(BtnOk, &QPushButton::clicked, this, &TRegPagDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, &TRegPagDlg::Stampa);
  connect(BtnRicalcola, &QPushButton::clicked, this, &TRegPagDlg::Ricalcola);
  // The button and the selector's own choice both list again with useSelector true, which lets
  // VericaPrestazioni run on an existing payment too.
  connect(BtnMostra, &QPushButton::clicked, this, [this] { VericaPrestazioni(false, 0, 0, true); });
  connect(cxComboBoxSel, &QComboBox::activated, this, [this] { VericaPrestazioni(false, 0, 0, true); });
  connect(BtnPrest, &QPushButton::clicked, this, &TRegPagDlg::ApriPrestazioni);
  connect(PageControl1, &QTabWidget::currentChanged, this, &TRegPagDlg::TabChanged);
  adjustSize();
  // Measured while the side panel is still hidden. VericaPrestazioni compares the current width
  // with it to tell whether the window has already been widened.
  m_designedWidth = width();
  newWitdh = m_designedWidth + 420;
}

// Defined here, where MemDataSet.h is included, because destroying the unique_ptr member needs the
// complete type.
TRegPagDlg::~TRegPagDlg() = default;

void TRegPagDlg::SetReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  BtnOk->setEnabled(!readOnly);
  BtnRicalcola->setEnabled(!readOnly);
}

// Adding the grid to the other layout also takes it out of the old one and changes its parent, so
// the same view and model serve both places. The target must already have a layout.
void TRegPagDlg::MoveGrid(QWidget* into) {
  if (cxGridPrest->parentWidget() == into) return;
  into->layout()->addWidget(cxGridPrest);
}

// Appends the query's rows to m_memClin. The database is that of the payments dataset when it is
// an SQL one, otherwise that of the data module's IBContabPag; with neither, the method returns
// before opening m_memClin, which then still counts as not loaded.
void TRegPagDlg::FillMemClin(const TreatmentQuery& query, bool includeDoneOnly) {
  auto* file = qobject_cast<ds::SqlDataSet*>(m_payments);
  db::Database* database = file ? file->database() : (DMClt ? dmshared::IBContabPag(*DMClt)->database() : nullptr);
  if (!database) return;
  m_memClin->open();
  db::Transaction tr(database);
  tr.start();
  // An exception is held back until the transaction has been ended and the cursor set to the first
  // row, then thrown on to the caller. Rows appended before the failure stay in the list.
  std::exception_ptr failure;
  try {
    db::Query q(database, &tr);
    q.setSQL(query.sql);
    for (auto it = query.params.begin(); it != query.params.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    while (q.next()) {
      m_memClin->append();
      auto set = [&](const char* field, const QVariant& v) { m_memClin->fieldByName(QString::fromLatin1(field)).setValue(v); };
      set("Dente", q.value(QStringLiteral("DENTE")).asString());
      set("Terapia", q.value(QStringLiteral("TERAPIA")).asString());
      set("Descrizione", q.value(QStringLiteral("DESCRIZIONE")).asString());
      set("Prezzo", QVariant::fromValue(q.value(QStringLiteral("PREZZO")).asCurrency()));
      set("PrezzoSC", QVariant::fromValue(q.value(QStringLiteral("PREZZOSC")).asCurrency()));
      set("AutoID", q.value(QStringLiteral("AUTOID")).asInteger());
      set("Pag", q.value(QStringLiteral("IDPAG")).asInteger() > 0);
      set("Fat", q.value(QStringLiteral("IDFATT")).asInteger() > 0);
      // FATTO is text, and only "1" after trimming means done. With includeDoneOnly a row holding
      // "1" starts ticked and one holding "0" does not; without it each row starts ticked.
      const bool done = q.value(QStringLiteral("FATTO")).asString().trimmed() == QLatin1String("1");
      set("Fatto", done);
      set("Includi", includeDoneOnly ? done : true);
      m_memClin->post();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  tr.commit();
  m_memClin->first();
  if (failure) std::rethrow_exception(failure);
}

// Rebuilds the treatment list in the side panel, for an invoice, a payment or the criterion chosen
// in the selector. The old list is closed and emptied first, so the early returns below leave no
// rows of an earlier call behind.
void TRegPagDlg::VericaPrestazioni(bool supplier, int invoiceId, int paymentId, bool useSelector) {
  m_memClin->close();
  m_memClin->emptyTable();
  if (supplier) {
    QApplication::beep();
    return;
  }
  // A payment that is not being inserted gets a list only when a payment id or the selector asks
  // for one. For example, invoice 12 with payment 0 on a browsed row stops here.
  if (m_payments->state() != ds::State::Insert && paymentId <= 0 && !useSelector) return;
  PanelPrest->setVisible(true);
  if (m_tabTag > 0 && PageControl1->isTabVisible(2)) PageControl1->setTabVisible(2, false);
  MoveGrid(PanelPrest);
  // Clearing the tag keeps a following exec() from showing the tab and pulling the grid out of the
  // panel again.
  m_tabTag = 0;
  // For an invoice the tick column is hidden, so inclusion cannot be changed in the grid.
  cxGridPrest->setColumnHidden(m_memModel->columnOf(QStringLiteral("Includi")), invoiceId > 0);
  // Widens only from the designed width, so a size the user has set survives a later "Mostra".
  // With a designed width of 600, newWitdh is 1020: a screen 1920 wide gives max(960, 1020) =
  // 1020, one 2560 wide gives 1280.
  if (width() == m_designedWidth) {
    const QScreen* screen = this->screen();
    resize(std::max(screen ? screen->availableGeometry().width() / 2 : 0, newWitdh), height());
  }
  // The combo's index is cast straight to the enum, so the order of TreatmentSelectorItems() must
  // match the order of TreatmentSelector.
  const auto selector = useSelector ? TreatmentSelector(cxComboBoxSel->currentIndex()) : TreatmentSelector::None;
  FillMemClin(TreatmentListQuery(IntOf(m_payments, QStringLiteral("CODICE_CLIENTE")), IntOf(m_payments, QStringLiteral("NUMERO_CARTELLA")),
                                 invoiceId, paymentId, selector),
              useSelector);
  BtnRicalcola->setVisible(true);
  BtnMostra->setVisible(true);
}

// Loads the tab's list on its first showing; once m_memClin is active, coming back to the tab
// keeps the rows. A payment without a positive AUTOID has nothing to look up yet.
void TRegPagDlg::TabChanged(int index) {
  if (index != 2 || m_memClin->active()) return;
  const int id = IntOf(m_payments, QStringLiteral("AUTOID"));
  if (id <= 0) return;
  cxGridPrest->setColumnHidden(m_memModel->columnOf(QStringLiteral("Includi")), true);
  // An existing payment's treatments start included: OK keeps them linked.
  FillMemClin(TreatmentListQuery(IntOf(m_payments, QStringLiteral("CODICE_CLIENTE")), IntOf(m_payments, QStringLiteral("NUMERO_CARTELLA")), 0, id,
                                 TreatmentSelector::None),
              false);
}

// Sets IMPORTO to the sum of PrezzoSC, not Prezzo, over the ticked rows: ticked rows of 50.00 and
// 30.00 beside an unticked one of 20.00 give 80.00. The payment is left in edit, and Conferma
// posts it later.
void TRegPagDlg::Ricalcola() {
  if (!m_memClin->active()) return;
  // A tick just changed in the grid may still be pending; posting it first makes it count in the
  // sum.
  if (m_memClin->isEditing()) m_memClin->post();
  Currency sum;
  // The loop runs to fetchedCount(), so all rows must be fetched beforehand.
  m_memClin->fetchAll();
  const int cIn = m_memClin->fieldByName(QStringLiteral("Includi")).index();
  const int cSc = m_memClin->fieldByName(QStringLiteral("PrezzoSC")).index();
  for (int i = 0; i < m_memClin->fetchedCount(); ++i)
    if (m_memClin->valueAt(i, cIn).toBool()) sum += CurrencyOf(m_memClin->valueAt(i, cSc));
  // The error is shown here because an exception must not leave a slot called by Qt's event loop.
  try {
    if (!m_payments->isEditing()) m_payments->edit();
    m_payments->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(sum);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

void TRegPagDlg::Conferma() {
  // The caller can read the ticks from m_memClin after the dialog closes, so a pending change is
  // stored first.
  if (m_memClin->active() && m_memClin->isEditing()) m_memClin->post();
  const CheckFailure failure = CheckPayment(PaymentCheckOf(*m_payments, obbligaModPag, DMClt && dmshared::NoContOld(*DMClt)));
  if (failure.failed()) {
    ui::showMessage(failure.message);
    // The payment type takes the focus unless the failed check names the date, the amount or the
    // cash desk.
    QWidget* focus = FrameRegPag->DBLookupComboBoxTipoPag;
    if (failure.field == QLatin1String("DATA")) focus = FrameRegPag->cxDBDateEditData;
    else if (failure.field == QLatin1String("IMPORTO")) focus = FrameRegPag->cxDBCurrencyEditImporto;
    else if (failure.field == QLatin1String("CASSA_BANCA")) focus = FrameRegPag->DBLookupComboBoxCassa;
    // The general page comes to the front before the focus is set, since the field to correct may
    // lie on a page that is not showing.
    PageControl1->setCurrentWidget(TabGenerale);
    focus->setFocus();
    return;
  }
  if (!PostShown(*m_payments)) return;
  accept();
}

// Confirms like OK but leaves stampadeposito set for the caller to read after Execute. If Conferma
// refuses, the dialog is still visible and the flag is cleared, so a later plain OK does not ask
// for a print.
void TRegPagDlg::Stampa() {
  stampadeposito = true;
  Conferma();
  if (result() != QDialog::Accepted && isVisible()) stampadeposito = false;
}

void TRegPagDlg::ApriPrestazioni() {
  if (!DMClt) return;
  TPagPrestazioniDlg dlg(dmshared::IBClin(*DMClt), this);
  dlg.exec();
}

// Prepares the frame at each opening, after the caller has set the options: lists, accounts,
// heading and total are brought in line with the current payment before the modal loop starts.
int TRegPagDlg::exec() {
  PageControl1->setCurrentWidget(TabGenerale);
  FrameRegPag->RefreshLists();
  FrameRegPag->VerificaConti();
  FrameRegPag->HeadingChanged();
  FrameRegPag->CalcTotale();
  FrameRegPag->SetHeadingsVisible(FrameRegPag->Lookups().ShowHeadingsWhenMany());
  // With the date locked, typing starts at the amount.
  if (!FrameRegPag->cxDBDateEditData->isEnabled()) FrameRegPag->cxDBCurrencyEditImporto->setFocus();
  // An existing payment shows its treatments in the tab, which TabChanged fills when it is opened;
  // one being inserted relies on the side panel instead. The tag is used up here.
  if (m_tabTag > 0 && m_payments->state() != ds::State::Insert) {
    PageControl1->setTabVisible(2, true);
    MoveGrid(TabPrestazioni);
    m_tabTag = 0;
  }
  return QDialog::exec();
}

// Overridden here rather than in reject() because each way of closing a QDialog, Esc and the
// window's close button included, ends in done(). The refresh needs a browsed row, so it is
// skipped when the cancel leaves the dataset empty. A failure in either step still lets the dialog
// close.
void TRegPagDlg::done(int r) {
  if (r != QDialog::Accepted) {
    // "Annulla": the edit is dropped and the row read again (errors ignored).
    try {
      if (m_payments->isEditing()) m_payments->cancel();
      if (m_payments->active() && !m_payments->isEmpty() && m_payments->state() == ds::State::Browse) m_payments->refresh();
    } catch (const std::exception&) {
    }
  }
  QDialog::done(r);
}

namespace {

// Holds the dialog by value, so flags, ticks and list remain readable after Execute for as long as
// the adapter lives.
class RegPagDialog : public IRegPagDialog {
public:
  explicit RegPagDialog(ds::DataSet* payments) : dlg(payments) {}
  TRegPagDlg dlg;
  void SetReadOnly(bool readOnly) override { dlg.SetReadOnly(readOnly); }
  void SetNavigatorVisible(bool visible) override { dlg.DBNavigator1->setVisible(visible); }
  void SetObbligaModPag(bool required) override { dlg.obbligaModPag = required; }
  void SetLabelDepositoVisible(bool visible) override { dlg.FrameRegPag->LabelDeposito->setVisible(visible); }
  void SetDateEnabled(bool enabled) override { dlg.FrameRegPag->SetDateEnabled(enabled); }
  void SetIsCliente(bool patient) override { dlg.FrameRegPag->SetIsCliente(patient); }
  void SetOperatorLocked(bool locked) override { dlg.FrameRegPag->SetOperatorLocked(locked); }
  void SetStampaVisible(bool visible) override { dlg.Button1->setVisible(visible); }
  void SetServicesTag(int tag) override { dlg.SetServicesTag(tag); }
  void SetNonAssociare(bool ticked) override { dlg.CheckBox1->setChecked(ticked); }
  void SetPrestazioniVisible(bool visible) override { dlg.BtnPrest->setVisible(visible); }
  // Passes payment 0 and no selector, so only a payment being inserted gets a list this way.
  void VericaPrestazioni(bool supplier, int invoiceId) override { dlg.VericaPrestazioni(supplier, invoiceId, 0, false); }
  void SuddividiConti(ds::DataSet& invoiceLines) override { dlg.FrameRegPag->SuddividiConti(invoiceLines); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  bool StampaDeposito() const override { return dlg.stampadeposito; }
  bool NonAssociare() const override { return dlg.CheckBox1->isChecked(); }
  // Returns null when no list was loaded, which callers must check. The dataset still belongs to
  // the dialog and goes with it.
  ds::DataSet* MemClin() override { return dlg.MemClin()->active() ? dlg.MemClin() : nullptr; }
};

}  // namespace

// Must run before anything opens a payment through DMDialogs().RegPag. Each call of the stored
// factory builds a new dialog, owned by the caller through the unique_ptr.
void RegisterPaymentDialogs() {
  DMDialogs().RegPag = [](ds::DataSet* payments) { return std::make_unique<RegPagDialog>(payments); };
  RegisterDueDateDialogs();
}
