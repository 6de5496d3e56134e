// The quote editor's page "Analisi economica": the analysis record
// (kbmMemTableCosti) from the rules of QuoteAnalysis.h, the costs of the price
// lists and the booked costs through the money gateway (money/QuoteCosts.h), the
// cost mode, both sliders, "Azzera Sconto", "Memorizza", "Reset", the per-treatment
// cost grid and the pie chart. The page's controls are made when it is first
// entered (or asked for through AnalisiPage()): most openings never show it.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "money/Money.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QuoteAnalysis.h"
#include "RegPrev.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "money/QuoteCosts.h"

using namespace preventivo;
using ds::FieldType;

namespace {

// UserRegistry key holding the cost mode: the combo box's handler writes it and EntraAnalisi reads
// it back, both under the value name CBCostiSostenuti.
const char* const kPreventivoKey = "\\software\\quor software\\lumetra\\preventivo";

QString eur(Currency c) { return c.toString(2, true); }

}  // namespace

// Builds the page on the first call and hands back the same one afterwards. Code that needs the
// controls goes through here, while ChiudiAnalisi tests m_analisiPage directly so that closing the
// analysis never builds the page.
TRegPrevDlg::TAnalisiPage& TRegPrevDlg::AnalisiPage() {
  if (!m_analisiPage) creaAnalisi();
  return *m_analisiPage;
}

// Runs once, from AnalisiPage(), and fills the empty m_analisiTab. The two tables get their fields
// here but stay closed; CalcolaAnalisi and mostraAnalisi open them on first use. The dialog is
// their parent, so they live as long as it does.
void TRegPrevDlg::creaAnalisi() {
  QWidget* page = m_analisiTab;
  m_analisiPage = std::make_unique<TAnalisiPage>();
  TAnalisiPage& pg = *m_analisiPage;
  pg.kbmMemTableCosti = new ds::MemDataSet(this);
  pg.kbmMemTableCosti->setName(QStringLiteral("kbmMemTableCosti"));
  for (const char* n : {"PrevScontato", "TotCostoOrario", "CostoLab", "CostoMat", "CostoOp", "CostiSostenuti",
                        "TotCostiVar", "TotSconto", "MDC"})
    pg.kbmMemTableCosti->addField(QString::fromLatin1(n), FieldType::Currency);
  pg.kbmMemTableCosti->addField(QStringLiteral("TotTempo"), FieldType::Integer);
  pg.kbmMemTableCostiPrest = new ds::MemDataSet(this);
  pg.kbmMemTableCostiPrest->setName(QStringLiteral("kbmMemTableCostiPrest"));
  for (const char* n : {"Dente", "Terapia", "Descrizione"})
    pg.kbmMemTableCostiPrest->addField(QString::fromLatin1(n), FieldType::String, 200);
  pg.kbmMemTableCostiPrest->addField(QStringLiteral("Tempo"), FieldType::Integer);
  for (const char* n : {"costoorario", "costolab", "costomat", "costoop"})
    pg.kbmMemTableCostiPrest->addField(QString::fromLatin1(n), FieldType::Currency);

  auto* l = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  m_analisiForm = form;
  // Adds a caption and value row and registers the label by name in m_analisiLabels. mostraAnalisi
  // looks labels up by the same names and uses the result without a null test, so a name changed
  // here must be changed there too.
  auto value = [&](const char* name, const char* caption) {
    auto* v = new QLabel(page);
    v->setObjectName(QString::fromLatin1(name));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QString::fromUtf8(caption), v);
    m_analisiLabels.insert(QString::fromLatin1(name), v);
    return v;
  };
  value("LabelPrevScontato", "Preventivo Scontato");
  value("LabelTotSconto", "Sconto");
  value("LabelPerSconto", "% Sconto");
  value("LabelTotTempo", "T.");
  value("LabelTotCostoOrario", "Costi Fissi");
  value("LabelCostoLab", "Lab.");
  value("LabelCostoMat", "Mat.");
  value("LabelCostoOp", "Op.");
  pg.LabelCostiSostenuti = value("LabelCostiSostenuti", "Costi sostenuti");
  value("LabelTotCostiVar", "Costi Variabili");
  value("LabelTotaleCosti", "Tot. Costi");
  value("LabelMDC", "M.d.C.");
  value("LabelTotUtile", "Utile");
  value("LabelPercCostoFisso", "% Costi Fissi");
  value("LabelPercCostiVar", "% Costi Variabili");
  value("LabelPercMargine", "% Utile");
  pg.CBCostiSostenuti = new QComboBox(page);
  pg.CBCostiSostenuti->setObjectName(QStringLiteral("CBCostiSostenuti"));
  // The order is a contract: CalcolaAnalisi casts the current index straight to ModoCosti, and the
  // registry stores the same index. Inserting or moving an item changes the meaning of both.
  pg.CBCostiSostenuti->addItems({QStringLiteral("Solo Costi Var."), QStringLiteral("Costi Var. + Costi Costenuti"),
                              QStringLiteral("Solo Costi Sostenuti")});
  left->addWidget(pg.CBCostiSostenuti);
  left->addLayout(form);
  auto slider = [&](const char* name, const char* caption, int lo, int hi) {
    auto* s = new QSlider(Qt::Horizontal, page);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    left->addWidget(new QLabel(QString::fromUtf8(caption), page));
    left->addWidget(s);
    return s;
  };
  // The two ranges are repeated as clamps in mostraAnalisi, where the sliders are set from the
  // computed percentages. Keep them equal on both sides.
  pg.TrackBarSconto = slider("TrackBarSconto", "Sconto %", -100, 100);
  pg.TrackBarMargine = slider("TrackBarMargine", "Margine %", 0, 100);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), page);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    // In a QDialog push buttons are auto-default, so without this Enter pressed elsewhere in the
    // window could trigger one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  pg.ButtonAzzeraSconto = button("ButtonAzzeraSconto", "Azzera Sconto", "");
  pg.ButtonMemorizzaAnalisi = button("ButtonMemorizzaAnalisi", "Memorizza", "Memorizza il prezzo scontato");
  pg.ButtonResetAnalisi = button("ButtonResetAnalisi", "Reset", "Riporta al valore precedentemente\nsalvato del preventivo");
  pg.ButtonCosti = button("ButtonCosti", "+", "");
  left->addLayout(buttons);
  pg.cxGridCosti = new QTableView(page);
  pg.cxGridCosti->setObjectName(QStringLiteral("cxGridCosti"));
  // The grid reads the per-treatment table through this model. Captions are set for the four cost
  // columns, whose field names would otherwise serve as headings.
  auto* model = new ds::DataSetModel(pg.kbmMemTableCostiPrest, this);
  model->setColumns({QStringLiteral("Dente"), QStringLiteral("Terapia"), QStringLiteral("Descrizione"),
                     QStringLiteral("Tempo"), QStringLiteral("costoorario"), QStringLiteral("costolab"),
                     QStringLiteral("costomat"), QStringLiteral("costoop")});
  model->setColumnLabel(QStringLiteral("costoorario"), QStringLiteral("C. Fisso"));
  model->setColumnLabel(QStringLiteral("costolab"), QStringLiteral("C. Lab."));
  model->setColumnLabel(QStringLiteral("costomat"), QStringLiteral("C. Mat."));
  model->setColumnLabel(QStringLiteral("costoop"), QStringLiteral("C. Op."));
  pg.cxGridCosti->setModel(model);
  pg.cxGridCosti->setFixedSize(505, 210);
  // Starts hidden, which matches the "+" on ButtonCosti; the button's handler keeps the two in
  // step.
  pg.cxGridCosti->hide();
  left->addWidget(pg.cxGridCosti);
  left->addStretch();
  l->addLayout(left);
  pg.ChartAnalisi = new QChartView(page);
  pg.ChartAnalisi->setObjectName(QStringLiteral("ChartAnalisi"));
  pg.ChartAnalisi->setRenderHint(QPainter::Antialiasing);
  pg.ChartAnalisi->setMinimumSize(360, 300);
  l->addWidget(pg.ChartAnalisi, 1);

  // A change by the user recomputes with the new mode and remembers it. ChiudiAnalisi has to come
  // first, because CalcolaAnalisi returns at once while the record is valid. The IsChanging test
  // keeps EntraAnalisi's restoring of the index from computing and from writing the value back.
  connect(pg.CBCostiSostenuti, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (IsChanging) return;
    ChiudiAnalisi();
    CalcolaAnalisi();
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(kPreventivoKey), true)) reg.WriteInteger(QStringLiteral("CBCostiSostenuti"), index);
  });
  // The discount slider changes *m_analisi in place and redraws. Passing false for discountFollows
  // leaves the slider under the user's hand alone while the margin slider moves to the resulting
  // margin.
  connect(pg.TrackBarSconto, &QSlider::valueChanged, this, [this](int d) {
    if (IsChanging || !m_analisiValid) return;
    ApplicaSconto(*m_analisi, listinoAnalisi(), d);
    mostraAnalisi(false, true);
  });
  connect(pg.TrackBarMargine, &QSlider::valueChanged, this, [this](int m) {
    // Position 100 is ignored: record and labels keep the figures of the previous margin.
    if (IsChanging || !m_analisiValid || m == 100) return;
    ApplicaMargine(*m_analisi, listinoAnalisi(), m);
    mostraAnalisi(true, false);
  });
  // Unlike the sliders, the button moves neither control itself, so both are asked to follow. With
  // a zero discount there is nothing to undo and the record is not redrawn.
  connect(pg.ButtonAzzeraSconto, &QPushButton::clicked, this, [this] {
    if (!m_analisiValid || m_analisi->TotSconto.isZero()) return;
    AzzeraSconto(*m_analisi, listinoAnalisi());
    mostraAnalisi(true, true);
  });
  connect(pg.ButtonMemorizzaAnalisi, &QPushButton::clicked, this, &TRegPrevDlg::MemorizzaAnalisi);
  // Throws away what the sliders did: the record is computed again from impTotSCGen, which the
  // sliders do not touch.
  connect(pg.ButtonResetAnalisi, &QPushButton::clicked, this, [this] {
    ChiudiAnalisi();
    CalcolaAnalisi();
  });
  // The pointers are captured by value because pg is a local reference of this function.
  // isHidden() is the grid's own flag, so the toggle does not depend on whether the parents are
  // visible.
  connect(pg.ButtonCosti, &QPushButton::clicked, this, [grid = pg.cxGridCosti, button = pg.ButtonCosti] {
    grid->setVisible(grid->isHidden());
    button->setText(grid->isHidden() ? QStringLiteral("+") : QStringLiteral("-"));
  });
}

// The list total before discounts, read from the header's Importo at each call, so the discount
// percentage is measured against the quote as it now stands.
Currency TRegPrevDlg::listinoAnalisi() const {
  return MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency();
}

// Marks the record out of date without recomputing it. CreaLinee calls this at every change of the
// quote, so it must stay cheap and must work when the page was never made. *m_analisi keeps its
// old figures; m_analisiValid tells whether they may be used.
void TRegPrevDlg::ChiudiAnalisi() {
  m_analisiValid = false;
  if (m_analisiPage) m_analisiPage->kbmMemTableCosti->close();
}

// Entering the page restores the stored cost mode before computing, since CalcolaAnalisi reads the
// mode from the combo box. The stored index is clamped to 0..2, the three items present, so a
// value of 7 selects item 2. A record that is still valid is kept, together with any slider
// changes in it.
void TRegPrevDlg::EntraAnalisi() {
  TAnalisiPage& pg = AnalisiPage();
  {
    QScopedValueRollback g(IsChanging, true);
    settings::UserRegistry reg;
    if (reg.OpenKeyReadOnly(QString::fromLatin1(kPreventivoKey)))
      pg.CBCostiSostenuti->setCurrentIndex(qBound(0, reg.ReadInteger(QStringLiteral("CBCostiSostenuti")), 2));
  }
  if (!m_analisiValid) CalcolaAnalisi();
}

// Writes the costs into m_rows and their sums into tot, starting with the folder's own price list.
// A true result from AssegnaCostiPrestazioni ends the search. Errors are not caught here: they
// pass to CalcolaAnalisi, which reports them.
void TRegPrevDlg::CaricaCostiListino(TCostiPrev& tot) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor puts the cursor back on each of the early returns below and also when a query
  // throws.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  dmshared::AssegnaPrezziario(*dm);
  const QString own = FieldText(dmshared::MemCurPrezz(*dm), "Nome").trimmed();
  // Without a list name no search is made, neither here nor in the other lists, and the rows keep
  // the zero costs CalcolaAnalisi gave them.
  if (own.isEmpty()) return;
  if (AssegnaCostiPrestazioni(m_rows, money::CostiListino(dmshared::Money(*dm).Context(), own), tot)) return;
  // Codes missing from the folder's list are looked for in the other lists, in order.
  ds::MemDataSet* lists = dmshared::MemDBCod(*dm);
  if (!lists->active()) return;
  // The names are collected before any costs are read, so the loop over the table is finished when
  // the queries start. The folder's own list is left out because it has just been searched.
  QStringList others;
  for (lists->first(); !lists->eof(); lists->next()) {
    const QString n = FieldText(lists, "NOME").trimmed();
    if (!n.isEmpty() && n != own) others << n;
  }
  for (const QString& n : others)
    if (AssegnaCostiPrestazioni(m_rows, money::CostiListino(dmshared::Money(*dm).Context(), n), tot)) return;
}

// Computes the record from the current quote, then the per-treatment table, then the display. It
// does nothing while the record is valid, so a caller that wants fresh figures calls ChiudiAnalisi
// first. IsChanging stays set to the end, which silences the handlers of the mode box and the
// sliders.
void TRegPrevDlg::CalcolaAnalisi() {
  if (m_analisiValid) return;
  TAnalisiPage& pg = AnalisiPage();
  QScopedValueRollback g(IsChanging, true);
  // Costs from an earlier computation are wiped first. Otherwise a code no longer found in any
  // list would keep its old costs.
  for (TRow& r : m_rows) {
    r.id_costo = 0;
    r.costolab = r.costomat = r.costoop = Currency();
  }
  TCostiPrev tot;
  // A failure is shown but does not stop the analysis: it goes on with the costs gathered so far,
  // possibly none.
  try {
    CaricaCostiListino(tot);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  // Booked costs, read at every computation in modes 1 and 2; their errors are ignored.
  const auto modo = static_cast<ModoCosti>(pg.CBCostiSostenuti->currentIndex());
  // Stays zero in the mode SoloVariabili and when the read fails. In the second case the log line
  // is the only trace.
  Currency sostenuti;
  if (modo != ModoCosti::SoloVariabili) {
    try {
      sostenuti = money::CostiSostenuti(dmshared::Money(*dm).Context(), FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"),
                                        FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"));
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Costi sostenuti non letti: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
  }
  // The hourly cost counts as zero when IBImpCont is closed, lacks COSTO_ORARIO or holds null
  // there.
  Currency costoOrario;
  if (dmshared::IBImpCont(*dm)->active())
    if (ds::Field* f = dmshared::IBImpCont(*dm)->findField(QStringLiteral("COSTO_ORARIO")); f && !f->isNull())
      costoOrario = f->asCurrency();
  *m_analisi = preventivo::CalcolaAnalisi(listinoAnalisi(), impTotSCGen, TempoTotale, costoOrario, tot, modo, sostenuti);
  m_analisiValid = true;
  // the per-treatment costs
  if (!pg.kbmMemTableCostiPrest->active()) pg.kbmMemTableCostiPrest->open();
  pg.kbmMemTableCostiPrest->emptyTable();
  for (const TRow& r : m_rows) {
    // Listed are rows with Progressivo 0 that are included in the quote. Fatturare is 0 for a
    // treatment taken out by EliminaLinea or by the insurer filter, so it is missing here as well.
    if (r.Progressivo != 0 || r.Fatturare == 0) continue;
    pg.kbmMemTableCostiPrest->append();
    auto set = [&pg](const char* f, const QVariant& v) { pg.kbmMemTableCostiPrest->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("Dente", r.Dente);
    set("Terapia", r.Terapia);
    set("Descrizione", r.Descrizione);
    set("Tempo", r.Tempo ? QVariant(*r.Tempo) : QVariant());
    set("costoorario", QVariant::fromValue(r.costoorario));
    set("costolab", QVariant::fromValue(r.costolab));
    set("costomat", QVariant::fromValue(r.costomat));
    set("costoop", QVariant::fromValue(r.costoop));
    pg.kbmMemTableCostiPrest->post();
  }
  // Has to run before the two buttons are disabled below, because mostraAnalisi enables both of
  // them.
  mostraAnalisi(true, true);
  m_analisiForm->setRowVisible(pg.LabelCostiSostenuti, !m_analisi->CostiSostenuti.isZero());
  // Nothing to store or reset until a slider or "Azzera Sconto" moves the record.
  pg.ButtonMemorizzaAnalisi->setEnabled(false);
  pg.ButtonResetAnalisi->setEnabled(false);
}

// Rewrites the one-row record table, the labels, the sliders and the pie from *m_analisi. The two
// flags say which sliders are moved to the computed values; a slider's own handler passes false
// for itself so that it is not pulled back while being dragged.
void TRegPrevDlg::mostraAnalisi(bool discountFollows, bool marginFollows) {
  TAnalisiPage& pg = AnalisiPage();
  const TAnalisi& a = *m_analisi;
  const Currency listino = listinoAnalisi();
  // the record
  if (!pg.kbmMemTableCosti->active()) pg.kbmMemTableCosti->open();
  // Emptied before the append, so the table holds exactly one record however often the sliders
  // move.
  pg.kbmMemTableCosti->emptyTable();
  pg.kbmMemTableCosti->append();
  auto set = [&pg](const char* f, Currency v) {
    pg.kbmMemTableCosti->fieldByName(QString::fromLatin1(f)).setValue(QVariant::fromValue(v));
  };
  set("PrevScontato", a.PrevScontato);
  set("TotCostoOrario", a.TotCostoOrario);
  set("CostoLab", a.CostoLab);
  set("CostoMat", a.CostoMat);
  set("CostoOp", a.CostoOp);
  set("CostiSostenuti", a.CostiSostenuti);
  set("TotCostiVar", a.TotCostiVar);
  set("TotSconto", a.TotSconto);
  set("MDC", a.MDC);
  pg.kbmMemTableCosti->fieldByName(QStringLiteral("TotTempo")).setAsInteger(a.TotTempo);
  pg.kbmMemTableCosti->post();
  auto show = [this](const char* name, const QString& text) { m_analisiLabels.value(QString::fromLatin1(name))->setText(text); };
  show("LabelPrevScontato", eur(a.PrevScontato));
  show("LabelTotSconto", eur(a.TotSconto));
  // QString::number writes a point whatever the locale, so it is replaced: 12.5 is first "12.50"
  // and then shown as "12,50".
  show("LabelPerSconto", QString::number(a.PerSconto(listino), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
  show("LabelTotTempo", QString::number(a.TotTempo));
  show("LabelTotCostoOrario", eur(a.TotCostoOrario));
  show("LabelCostoLab", eur(a.CostoLab));
  show("LabelCostoMat", eur(a.CostoMat));
  show("LabelCostoOp", eur(a.CostoOp));
  show("LabelCostiSostenuti", eur(a.CostiSostenuti));
  show("LabelTotCostiVar", eur(a.TotCostiVar));
  show("LabelTotaleCosti", eur(a.TotaleCosti()));
  show("LabelMDC", eur(a.MDC));
  show("LabelTotUtile", eur(a.TotUtile()));
  show("LabelPercCostoFisso", a.PercCostoFisso().toString(2));
  show("LabelPercCostiVar", a.PercCostiVar().toString(2));
  show("LabelPercMargine", QString::number(a.PercMargine()));
  {
    // Without the guard setValue would start the slider handlers, and these would apply the
    // rounded position as a new discount or margin. The int cast drops the decimals: a discount of
    // 12.75 puts the slider at 12 while the label reads 12,75. Values outside the range stop at
    // its end, so a margin of -5 stands at 0.
    QScopedValueRollback g(IsChanging, true);
    if (marginFollows) pg.TrackBarMargine->setValue(qBound(0, a.PercMargine(), 100));
    if (discountFollows) pg.TrackBarSconto->setValue(qBound(-100, int(a.PerSconto(listino)), 100));
  }
  pg.ButtonAzzeraSconto->setEnabled(!a.TotSconto.isZero());
  pg.ButtonMemorizzaAnalisi->setEnabled(true);
  pg.ButtonResetAnalisi->setEnabled(true);
  // the pie
  auto* series = new QPieSeries;
  // One colour per slice, taken by position. FetteAnalisi must therefore return no more than three
  // slices; a fourth would read past the array.
  const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0)};
  int i = 0;
  for (const TFetta& f : FetteAnalisi(a)) {
    // A negative value, such as a loss, becomes an empty slice, since a pie cannot show it.
    QPieSlice* s = series->append(f.label, qMax(0.0, f.value));
    s->setBrush(colours[i++]);
    s->setLabelVisible(!f.label.isEmpty());
  }
  auto* chart = new QChart;
  chart->addSeries(series);
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  // setChart passes the new chart to the view and gives the old one back to the caller, so it is
  // deleted here, after it has been replaced. Its series goes with it.
  QChart* old = pg.ChartAnalisi->chart();
  pg.ChartAnalisi->setChart(chart);
  delete old;
}

// Takes the analysed price into the quote by way of the final amount dialog, which opens on
// impTotSCGen. An accepted dialog ends in CreaLinee and so has closed the analysis already; the
// explicit ChiudiAnalisi is needed for a cancelled one, where the record would still count as
// valid and CalcolaAnalisi would return at once.
void TRegPrevDlg::MemorizzaAnalisi() {
  if (!m_analisiValid) return;
  impTotSCGen = m_analisi->PrevScontato;
  ApriImportoFinale();
  ChiudiAnalisi();
  CalcolaAnalisi();
}
