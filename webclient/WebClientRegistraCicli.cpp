// A cloud patient's treatment cycles and the payments against each cycle.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <memory>
#include <QSlider>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DateEdit.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "WebClientCreaLog.h"
#include "WebClientMemoEdit.h"
#include "WebClientModule.h"
#include "WebClientPazRules.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraPaz.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

// The returned edit belongs to parent and is already tied to its field, so callers keep the
// pointer only when they need to reach the edit again, for instance to set the focus or connect a
// signal.
QLineEdit* bound(QWidget* parent, const char* name, ds::DataSet* d, const char* field) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  ds::FieldBinder::bind(e, d, QString::fromLatin1(field));
  return e;
}

double money(const ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asFloat(); }
QString text(const ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asString(); }

// An opening date that is missing or cannot be read becomes today, whether IsoToDateTime throws or
// returns an invalid value. A cycle is therefore kept in spite of a bad date, while
// CaricaPagamenti leaves out a payment in the same case.
QDate dateOrToday(const QString& iso) {
  try {
    const QDateTime t = IsoToDateTime(iso);
    if (t.isValid()) return t.date();
  } catch (const std::exception&) {
  }
  return QDate::currentDate();
}

// The reply of the send for the row just queued: "0" of the queue's result.
QString sentId(const json::Object& result) {
  // An unset result or a reply without an id gives an empty string, which the two save methods
  // take as "no new id to store".
  return result ? FirstDati(result.O(QStringLiteral("0"))).S(QStringLiteral("id_web")) : QString();
}

}  // namespace

// Creates both tables and their event handlers before any widget exists, hence the null checks on
// MemoCiclo, ComboBoxCart and EditImportoPag below. The handlers share two signals: disabled
// controls mean that code, not the user, is moving or filling rows, and the tag tells a load (1)
// from normal work (0). On kbmPag a tag of -1 also means that the balance has to be recomputed.
void TWebClientPazPage::defineCicli() {
  using ds::FieldType;
  kbmCicli = new ds::MemDataSet(this);
  kbmCicli->setName(QStringLiteral("kbmCicli"));
  kbmCicli->addField(QStringLiteral("data_apertura"), FieldType::Date);
  kbmCicli->addField(QStringLiteral("descrizione"), FieldType::String, 100);
  kbmCicli->addField(QStringLiteral("descrizione_dettagliata"), FieldType::Memo);
  kbmCicli->addField(QStringLiteral("id_web"), FieldType::String, 60);
  for (const char* f : {"preventivo", "cure_fatte", "acconti", "saldo", "rimborso_ente"})
    kbmCicli->addField(QString::fromLatin1(f), FieldType::Currency);
  kbmCicli->addField(QStringLiteral("numero_cartella"), FieldType::Integer);
  kbmCicli->addField(QStringLiteral("avanzamento_cure"), FieldType::Integer);
  kbmCicli->addField(QStringLiteral("medico"), FieldType::String, 60);
  kbmCicli->addField(QStringLiteral("id"), FieldType::Integer);
  kbmCicli->addField(QStringLiteral("statocartella"), FieldType::String, 1);
  kbmCicli->addCalcField(QStringLiteral("statosaldo"), FieldType::Integer);
  // The flag is 1 while something is still owed: a balance of 50 gives 1, and a balance of 0 or a
  // negative one, from an overpaid cycle, gives 0.
  kbmCicli->onCalcFields = [](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("statosaldo")).setAsInteger(money(d, "saldo") > 0 ? 1 : 0);
  };
  // The defaults are for rows the user adds. CaricaCicli appends with controls disabled and sets
  // these fields itself.
  kbmCicli->onNewRecord = [](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    d.fieldByName(QStringLiteral("data_apertura")).setAsDate(QDate::currentDate());
    d.fieldByName(QStringLiteral("statocartella")).setAsString(QStringLiteral("0"));
  };
  // Posting a row is what sends it to the cloud. Without this test CaricaCicli would send back
  // every cycle it has just received.
  kbmCicli->afterPost = [this](ds::DataSet& d) {
    if (d.tag() == 0 && !d.controlsDisabled()) SalvaCiclo();
  };
  // Keeps the payments side on the cycle now current. A payment being edited is left alone, since
  // refiltering would move away from it.
  kbmCicli->afterScroll = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    if (MemoCiclo) MemoCiclo->moveCursor(QTextCursor::End);
    if (kbmPag->active() && !kbmPag->isEditing() && ComboBoxCart) {
      const int i = ComboBoxCart->findData(d.fieldByName(QStringLiteral("id")).asInteger());
      // setCurrentIndex does not emit activated, so ComboBoxCartSelect is not run from here and
      // the two tables do not chase each other.
      if (i >= 0 && i != ComboBoxCart->currentIndex()) ComboBoxCart->setCurrentIndex(i);
      kbmPag->refilter();
      kbmPag->first();
    }
  };

  kbmPag = new ds::MemDataSet(this);
  kbmPag->setName(QStringLiteral("kbmPag"));
  kbmPag->addField(QStringLiteral("data_pagamento"), FieldType::Date);
  kbmPag->addField(QStringLiteral("tipo_pagamento"), FieldType::String, 60);
  kbmPag->addField(QStringLiteral("importo"), FieldType::Currency);
  kbmPag->addField(QStringLiteral("descrizione"), FieldType::String, 60);
  kbmPag->addField(QStringLiteral("medico"), FieldType::String, 60);
  kbmPag->addField(QStringLiteral("id_web"), FieldType::String, 60);
  kbmPag->addField(QStringLiteral("id_web_cartella"), FieldType::String, 60);
  kbmPag->addField(QStringLiteral("data_cartella"), FieldType::Date);
  kbmPag->addField(QStringLiteral("id_cartella"), FieldType::Integer);
  // Ties a payment to the current cycle through the integer id, not id_web. With no cycle at hand
  // the wanted id is -1, so that payments carrying an ordinary id are hidden. The result depends
  // on the current row of kbmCicli, so refilter has to follow a change of cycle.
  kbmPag->onFilterRecord = [this](ds::DataSet& d) {
    const qint64 cycle = kbmCicli->active() && !kbmCicli->isEmpty() ? kbmCicli->fieldByName(QStringLiteral("id")).asInteger() : -1;
    return d.fieldByName(QStringLiteral("id_cartella")).asInteger() == cycle;
  };
  // Stops an insert while the cycles table is closed; an open but empty table is caught in
  // onNewRecord. Both raise ECloudError, which the Guarded slot of BtnPagNuovo shows to the user.
  kbmPag->beforeInsert = [this](ds::DataSet& d) {
    if (!d.controlsDisabled() && !kbmCicli->active()) throw ECloudError(QStringLiteral("Creare prima un nuovo ciclo di cure"));
  };
  kbmPag->onNewRecord = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    if (!kbmCicli->active() || kbmCicli->isEmpty())
      throw ECloudError(QStringLiteral("Introdurre un ciclo di cure prima di inserire un pagamento"));
    // A new payment copies its links from the current cycle and proposes the whole balance as its
    // amount: with an estimate of 1000 and 600 already paid, the amount starts at 400.
    d.fieldByName(QStringLiteral("data_pagamento")).setAsDate(QDate::currentDate());
    d.fieldByName(QStringLiteral("id_web_cartella")).setAsString(text(*kbmCicli, "id_web"));
    d.fieldByName(QStringLiteral("data_cartella")).setAsDate(kbmCicli->fieldByName(QStringLiteral("data_apertura")).asDate());
    d.fieldByName(QStringLiteral("id_cartella")).setAsInteger(kbmCicli->fieldByName(QStringLiteral("id")).asInteger());
    d.fieldByName(QStringLiteral("importo")).setAsFloat(money(*kbmCicli, "saldo"));
    if (EditImportoPag) EditImportoPag->setFocus();
  };
  // Decides before the post whether the balance is touched, because afterPost can no longer
  // compare the old amount with the new one. Changing 100 to 120 sets the tag to -1; changing just
  // the description leaves it at 0, and the payment is sent without a recalculation.
  kbmPag->beforePost = [](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    const ds::Field& amount = d.fieldByName(QStringLiteral("importo"));
    if (d.state() == ds::State::Insert || amount.value() != amount.oldValue()) d.setTag(-1);
  };
  // The payment goes out first, then the cycle with its new totals. The tag returns to 0 before
  // SaldoRefresh, so a later post that leaves the amount alone does not recalculate again.
  kbmPag->afterPost = [this](ds::DataSet& d) {
    if (d.controlsDisabled() || d.tag() > 0) return;
    SalvaPagamento();
    if (d.tag() == -1) {
      d.setTag(0);
      SaldoRefresh();
    }
  };
  // Moves the cycles to the one that owns the payment reached. The controls of kbmCicli are
  // disabled around locate so that its afterScroll does not refilter the payments in the middle of
  // their own scroll.
  kbmPag->afterScroll = [this](ds::DataSet& d) {
    if (d.controlsDisabled() || !kbmCicli->active() || kbmCicli->controlsDisabled()) return;
    const QString cycle = text(d, "id_web_cartella");
    if (!cycle.isEmpty() && cycle != text(*kbmCicli, "id_web")) {
      kbmCicli->disableControls();
      kbmCicli->locate(QStringLiteral("id_web"), cycle);
      kbmCicli->enableControls();
    }
  };
}

// Lays out the cycle form and connects it to kbmCicli, so defineCicli must have run. The edits
// write into the row being edited; sending is left to the post, through afterPost and SalvaCiclo.
void TWebClientPazPage::buildCicli(QWidget* page) {
  ModelCicli = new ds::DataSetModel(kbmCicli, this);
  ModelCicli->setColumns({QStringLiteral("statocartella"), QStringLiteral("statosaldo"), QStringLiteral("data_apertura"),
                          QStringLiteral("descrizione"), QStringLiteral("preventivo"), QStringLiteral("saldo")});
  ModelCicli->setColumnLabel(QStringLiteral("statocartella"), QStringLiteral("Stato"));
  ModelCicli->setColumnLabel(QStringLiteral("statosaldo"), QStringLiteral("Stato Saldo"));
  ModelCicli->setColumnLabel(QStringLiteral("data_apertura"), QStringLiteral("Data"));
  ModelCicli->setColumnLabel(QStringLiteral("descrizione"), QStringLiteral("Descrizione"));
  ModelCicli->setColumnLabel(QStringLiteral("preventivo"), QStringLiteral("Preventivo"));
  ModelCicli->setColumnLabel(QStringLiteral("saldo"), QStringLiteral("Saldo"));
  GridCicli = ListGrid(page, "GridCicli", ModelCicli);

  auto* data = new ui::DateEdit(page);
  data->setObjectName(QStringLiteral("EditDataApertura"));
  ds::FieldBinder::bind(data, kbmCicli, QStringLiteral("data_apertura"));
  QLineEdit* descr = bound(page, "EditDescrCiclo", kbmCicli, "descrizione");
  EditPreventivo = bound(page, "EditPreventivo", kbmCicli, "preventivo");
  EditCureFatte = bound(page, "EditCureFatte", kbmCicli, "cure_fatte");
  EditAcconti = bound(page, "EditAcconti", kbmCicli, "acconti");
  // The paid total is the sum of the payments and is written by SaldoRefresh, so it cannot be
  // typed here.
  EditAcconti->setReadOnly(true);
  EditSaldo = bound(page, "EditSaldo", kbmCicli, "saldo");
  EditRimborso = bound(page, "EditRimborso", kbmCicli, "rimborso_ente");
  QLineEdit* medico = bound(page, "EditMedicoCiclo", kbmCicli, "medico");
  SliderAvanzamento = new QSlider(Qt::Horizontal, page);
  SliderAvanzamento->setObjectName(QStringLiteral("SliderAvanzamento"));
  // The slider holds values outside the range at its ends: a stored 130 shows as 100 while the row
  // keeps 130.
  SliderAvanzamento->setRange(0, 100);
  QLineEdit* avanzamento = bound(page, "EditAvanzamento", kbmCicli, "avanzamento_cure");
  // sliderMoved comes from dragging the handle, so the setValue in syncSlider does not put a row
  // into edit while the user just browses the cycles.
  connect(SliderAvanzamento, &QSlider::sliderMoved, this, [this](int v) {
    if (!kbmCicli->active()) return;
    if (!kbmCicli->isEditing()) kbmCicli->edit();
    kbmCicli->fieldByName(QStringLiteral("avanzamento_cure")).setAsInteger(v);
  });
  ComboStatoCiclo = new QComboBox(page);
  ComboStatoCiclo->setObjectName(QStringLiteral("ComboStatoCiclo"));
  // The code is the item's data and is what statocartella holds; the caption is for display. "0"
  // is also the state given to new cycles and to loaded ones that arrive without a state.
  const std::pair<const char*, const char*> states[] = {
      {"0", "In corso"}, {"1", "Finito"}, {"2", "Prev in Accettazione"}, {"3", "Prev non accettato"}, {"4", "Accettato altro Prev"}};
  for (const auto& [code, caption] : states) ComboStatoCiclo->addItem(QString::fromLatin1(caption), QString::fromLatin1(code));
  ds::FieldBinder::bind(ComboStatoCiclo, kbmCicli, QStringLiteral("statocartella"));
  // Choosing a state posts the row at once, so it is sent without pressing Salva, together with
  // whatever other changes were pending in that row.
  connect(ComboStatoCiclo, qOverload<int>(&QComboBox::activated), this, Guarded([this] {
            if (kbmCicli->isEditing()) kbmCicli->post();
          }));
  MemoCiclo = new QPlainTextEdit(page);
  MemoCiclo->setObjectName(QStringLiteral("MemoCiclo"));
  MemoCiclo->setReadOnly(true);
  ds::FieldBinder::bind(MemoCiclo, kbmCicli, QStringLiteral("descrizione_dettagliata"));
  // A QPlainTextEdit receives its mouse events on the viewport, so a filter installed on the edit
  // itself would not see them.
  MemoCiclo->viewport()->installEventFilter(this);
  BtnTesto = ui::NamedButton(page, "BtnTesto", QStringLiteral("Testo"), QStringLiteral("Modifica testo"));
  BtnFineTesto = ui::NamedButton(page, "BtnFineTesto", QStringLiteral("v"), QStringLiteral("Fine testo"));
  BtnCicloNuovo = ui::NamedButton(page, "BtnCicloNuovo", QStringLiteral("Nuovo"), QStringLiteral("Nuovo ciclo di cure"));
  BtnCicloSalva = ui::NamedButton(page, "BtnCicloSalva", QStringLiteral("Salva"));
  BtnCicloAnnulla = ui::NamedButton(page, "BtnCicloAnnulla", QStringLiteral("Annulla"));
  BtnCicloElimina = ui::NamedButton(page, "BtnCicloElimina", QStringLiteral("Elimina"), QStringLiteral("Elimina ciclo di cure"));

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Data"), data);
  f->addRow(QStringLiteral("Descrizione"), descr);
  f->addRow(QStringLiteral("Stato Ciclo"), ComboStatoCiclo);
  f->addRow(QStringLiteral("Preventivo"), EditPreventivo);
  f->addRow(QStringLiteral("Cure Fatte"), EditCureFatte);
  f->addRow(QStringLiteral("Acconti"), EditAcconti);
  f->addRow(QStringLiteral("Saldo"), EditSaldo);
  f->addRow(QStringLiteral("Rimborso Conv."), EditRimborso);
  f->addRow(QStringLiteral("Medico"), medico);
  auto* prog = new QHBoxLayout;
  prog->addWidget(avanzamento);
  prog->addWidget(SliderAvanzamento, 1);
  f->addRow(QStringLiteral("Percentuale cure fatte"), prog);
  auto* memoBar = new QHBoxLayout;
  memoBar->addWidget(BtnTesto);
  memoBar->addWidget(BtnFineTesto);
  memoBar->addStretch();
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnCicloNuovo, BtnCicloSalva, BtnCicloAnnulla, BtnCicloElimina}) nav->addWidget(b);
  nav->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(GridCicli, 1);
  left->addLayout(nav);
  auto* right = new QVBoxLayout;
  right->addLayout(f);
  right->addLayout(memoBar);
  right->addWidget(MemoCiclo, 1);
  auto* l = new QHBoxLayout(page);
  l->addLayout(left, 1);
  l->addLayout(right, 1);

  // The balance is the estimate less the payments; the value of the treatment done affects just
  // the progress. With an estimate of 1000 and 450 paid, the balance becomes 550 whatever is typed
  // here, replacing one entered by hand.
  connect(EditCureFatte, &QLineEdit::editingFinished, this, [this] {
    if (!kbmCicli->isEditing()) return;
    kbmCicli->fieldByName(QStringLiteral("saldo")).setAsFloat(money(*kbmCicli, "preventivo") - money(*kbmCicli, "acconti"));
    RecomputeProgress();
  });
  for (QLineEdit* e : {EditPreventivo, EditSaldo}) connect(e, &QLineEdit::editingFinished, this, [this] { RecomputeProgress(); });
  // Copies the row's percentage to the slider, or 0 when there is no row. It hangs on three
  // signals because the value can change by an edit, by moving to another cycle or by a reload.
  auto syncSlider = [this] {
    const int v = kbmCicli->active() && !kbmCicli->isEmpty() ? kbmCicli->fieldByName(QStringLiteral("avanzamento_cure")).asInteger() : 0;
    if (SliderAvanzamento->value() != v) SliderAvanzamento->setValue(v);
  };
  connect(kbmCicli, &ds::DataSet::rowChanged, this, syncSlider);
  connect(kbmCicli, &ds::DataSet::scrolled, this, syncSlider);
  connect(kbmCicli, &ds::DataSet::dataSetChanged, this, syncSlider);
  // Does nothing for a patient without a cloud id, since the cycle could not be attached to
  // anyone. The table may still be closed, for instance after a refused load, and is opened here
  // so that a first cycle can be entered.
  connect(BtnCicloNuovo, &QPushButton::clicked, this, Guarded([this] {
            if (!IdWebPaz().isEmpty()) {
              if (!kbmCicli->active()) kbmCicli->open();
              kbmCicli->append();
            }
          }));
  // Shared by the two callbacks below, which run after this method has returned. The chooser's
  // item is found while the cycle's row can still be read and removed by that index later; -1
  // means the cycle has no item, and nothing is removed.
  auto chooserItem = std::make_shared<int>(-1);
  bindNavigator(
      kbmCicli, BtnCicloSalva, BtnCicloAnnulla, BtnCicloElimina, QStringLiteral("Eliminare il ciclo di cura e tutti i suoi dati?"),
      [this] {
        json::Object o;
        // A row without id_web was never given an id by the cloud, so the object stays unset:
        // there is nothing to name in a delete request.
        if (text(*kbmCicli, "id_web").isEmpty()) return o;
        o = json::Object::New();
        o.set(QStringLiteral("id_web_paz"), IdWebPaz());
        o.set(QStringLiteral("id_web"), text(*kbmCicli, "id_web"));
        return o;
      },
      [](json::Object o, json::Object& r) { TIWebClientCreaLog().CreaLogCartella(o, r); },
      [this, chooserItem] { *chooserItem = ComboBoxCart->findData(kbmCicli->fieldByName(QStringLiteral("id")).asInteger()); },
      [this, chooserItem] {
        if (*chooserItem >= 0) ComboBoxCart->removeItem(*chooserItem);
      });
  connect(BtnTesto, &QPushButton::clicked, this, Guarded([this] { TestoClick(); }));
  connect(BtnFineTesto, &QPushButton::clicked, this, [this] { MemoCiclo->moveCursor(QTextCursor::End); });
}

// Lays out the payments of one cycle, with ComboBoxCart choosing which. The item data of that
// chooser is the cycle's integer id, so items are looked up by id and need not follow the order of
// the rows.
void TWebClientPazPage::buildPag(QWidget* page) {
  ComboBoxCart = new QComboBox(page);
  ComboBoxCart->setObjectName(QStringLiteral("ComboBoxCart"));
  ModelPag = new ds::DataSetModel(kbmPag, this);
  ModelPag->setColumns({QStringLiteral("data_pagamento"), QStringLiteral("tipo_pagamento"), QStringLiteral("importo"),
                        QStringLiteral("descrizione"), QStringLiteral("medico")});
  ModelPag->setColumnLabel(QStringLiteral("data_pagamento"), QStringLiteral("Data"));
  ModelPag->setColumnLabel(QStringLiteral("tipo_pagamento"), QStringLiteral("Tipo Pag."));
  ModelPag->setColumnLabel(QStringLiteral("importo"), QStringLiteral("Importo"));
  ModelPag->setColumnLabel(QStringLiteral("descrizione"), QStringLiteral("Descrizione"));
  ModelPag->setColumnLabel(QStringLiteral("medico"), QStringLiteral("Op"));
  GridPag = ListGrid(page, "GridPag", ModelPag);
  auto* data = new ui::DateEdit(page);
  data->setObjectName(QStringLiteral("EditDataPag"));
  ds::FieldBinder::bind(data, kbmPag, QStringLiteral("data_pagamento"));
  ComboTipoPag = new QComboBox(page);
  ComboTipoPag->setObjectName(QStringLiteral("ComboTipoPag"));
  // The list is a set of suggestions: other types can be typed, and the field takes up to 60
  // characters.
  ComboTipoPag->setEditable(true);
  ComboTipoPag->addItems({QStringLiteral("Contanti"), QStringLiteral("Bancomat"), QStringLiteral("Carta di Credito"),
                          QStringLiteral("Assegno"), QStringLiteral("Finanziaria"), QStringLiteral("Altro")});
  ds::FieldBinder::bind(ComboTipoPag, kbmPag, QStringLiteral("tipo_pagamento"));
  EditImportoPag = bound(page, "EditImportoPag", kbmPag, "importo");
  QLineEdit* descr = bound(page, "EditDescrPag", kbmPag, "descrizione");
  QLineEdit* medico = bound(page, "EditMedicoPag", kbmPag, "medico");
  BtnPagNuovo = ui::NamedButton(page, "BtnPagNuovo", QStringLiteral("Nuovo"), QStringLiteral("Nuovo Pagamento"));
  BtnPagSalva = ui::NamedButton(page, "BtnPagSalva", QStringLiteral("Salva"));
  BtnPagAnnulla = ui::NamedButton(page, "BtnPagAnnulla", QStringLiteral("Annulla"));
  BtnPagElimina = ui::NamedButton(page, "BtnPagElimina", QStringLiteral("Elimina"));
  ActionSaldoRefresh = ui::NamedButton(page, "ActionSaldoRefresh", QStringLiteral("0-"), QStringLiteral("Ricalcola saldo per il ciclo di cure"));

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Data"), data);
  f->addRow(QStringLiteral("Tipo Pag."), ComboTipoPag);
  f->addRow(QStringLiteral("Importo"), EditImportoPag);
  f->addRow(QStringLiteral("Descrizione"), descr);
  f->addRow(QStringLiteral("Op"), medico);
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnPagNuovo, BtnPagSalva, BtnPagAnnulla, BtnPagElimina, ActionSaldoRefresh}) nav->addWidget(b);
  nav->addStretch();
  auto* l = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Pagamento per il ciclo di cure del "), page));
  top->addWidget(ComboBoxCart, 1);
  l->addLayout(top);
  auto* body = new QHBoxLayout;
  body->addWidget(GridPag, 1);
  body->addLayout(f, 1);
  l->addLayout(body, 1);
  l->addLayout(nav);

  // activated is emitted for the user's choice alone. Code that changes the index itself must call
  // ComboBoxCartSelect to move the cycle too.
  connect(ComboBoxCart, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBoxCartSelect(i); });
  connect(EditImportoPag, &QLineEdit::editingFinished, this, [this] { RecomputeProgress(); });
  connect(BtnPagNuovo, &QPushButton::clicked, this, Guarded([this] { kbmPag->append(); }));
  // Removing a payment changes what has been paid, so the last callback recalculates the cycle's
  // totals. There is no chooser item to look after, hence the empty callback before it.
  bindNavigator(
      kbmPag, BtnPagSalva, BtnPagAnnulla, BtnPagElimina, QStringLiteral("Eliminare il pagamento?"),
      [this] {
        json::Object o;
        if (text(*kbmPag, "id_web").isEmpty()) return o;
        o = json::Object::New();
        o.set(QStringLiteral("id_web_paz"), IdWebPaz());
        o.set(QStringLiteral("id_web"), text(*kbmPag, "id_web"));
        o.set(QStringLiteral("id_web_cartella"), text(*kbmPag, "id_web_cartella"));
        return o;
      },
      [](json::Object o, json::Object& r) { TIWebClientCreaLog().CreaLogPag(o, r); }, {}, [this] { SaldoRefresh(); });
  connect(ActionSaldoRefresh, &QPushButton::clicked, this, Guarded([this] {
            if (kbmPag->active()) SaldoRefresh();
          }));
}

// Changes the percentage just while the cycle is already in edit and never starts an edit itself.
// CycleProgress also receives the present percentage, and the field is written only when the
// result differs from it.
void TWebClientPazPage::RecomputeProgress() {
  if (!kbmCicli->active() || !kbmCicli->isEditing()) return;
  const int now = kbmCicli->fieldByName(QStringLiteral("avanzamento_cure")).asInteger();
  const int p = CycleProgress(money(*kbmCicli, "cure_fatte"), money(*kbmCicli, "preventivo"), now);
  if (p != now) kbmCicli->fieldByName(QStringLiteral("avanzamento_cure")).setAsInteger(p);
}

void TWebClientPazPage::CaricaCicli() {
  // The open table doubles as the mark that the cycles are loaded: a second call costs no request,
  // and the table must be closed before they can be read afresh.
  if (kbmCicli->active() || IdWebPaz().isEmpty()) return;
  ComboBoxCart->clear();
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), IdWebPaz());
  json::Object reply;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor even when PostJson throws; otherwise the wait cursor would stay on the
    // whole application.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(QStringLiteral("/cartella_clinicas/index.json"), body);
  }
  // A codice of 10 or more is a refusal. The table then stays closed, so the next call asks the
  // cloud again.
  if (reply.I(QStringLiteral("codice")) < 10) {
    kbmCicli->open();
    kbmCicli->emptyTable();
    // From here to the scope guard the handlers of kbmCicli stay quiet: no defaults, no sending,
    // no scrolling of the payments.
    kbmCicli->setTag(1);
    kbmCicli->disableControls();
    // Runs on an exception as well, when a half-filled row has to be cancelled first. Controls are
    // enabled while the tag is still 1, so nothing set off by that can send a cycle. The last
    // cycle received is then selected; with none the index is -1 and ComboBoxCartSelect returns.
    const auto done = qScopeGuard([this] {
      if (kbmCicli->isEditing()) kbmCicli->cancel();
      kbmCicli->enableControls();
      kbmCicli->setTag(0);
      ComboBoxCart->setCurrentIndex(ComboBoxCart->count() - 1);
      ComboBoxCartSelect(ComboBoxCart->currentIndex());
    });
    const json::Array dati = reply.A(QStringLiteral("dati"));
    for (int i = 0; dati && i < dati.size(); ++i) {
      const json::Object c = dati.objectAt(i);
      if (!c) continue;
      kbmCicli->append();
      auto set = [&](const char* f, const QVariant& v) { kbmCicli->fieldByName(QString::fromLatin1(f)).setValue(v); };
      set("data_apertura", dateOrToday(c.S(QStringLiteral("data_apertura"))));
      set("descrizione", c.S(QStringLiteral("descrizione")));
      set("descrizione_dettagliata", BrToLines(c.S(QStringLiteral("descrizione_dettagliata"))));
      set("id_web", c.S(QStringLiteral("id_web")));
      for (const char* m : {"preventivo", "cure_fatte", "acconti", "saldo", "rimborso_ente"}) set(m, c.D(QString::fromLatin1(m)));
      // Left null when the cloud has no number, so that SalvaCiclo omits it instead of sending
      // back a 0.
      if (c.filled(QStringLiteral("numero_cartella"))) set("numero_cartella", c.I(QStringLiteral("numero_cartella")));
      set("avanzamento_cure", c.I(QStringLiteral("avanzamento_cure")));
      set("medico", c.S(QStringLiteral("medico")));
      set("id", c.I(QStringLiteral("id")));
      const QString state = c.S(QStringLiteral("stato_ciclo"));
      set("statocartella", state.isEmpty() ? QStringLiteral("0") : state);
      kbmCicli->post();
      // Built from the posted row rather than the reply, so it shows the values as the table holds
      // them, including a date replaced by today.
      ComboBoxCart->addItem(CycleChooserText(kbmCicli->fieldByName(QStringLiteral("data_apertura")).asDate(),
                                             text(*kbmCicli, "descrizione"), money(*kbmCicli, "preventivo"),
                                             money(*kbmCicli, "saldo")),
                            kbmCicli->fieldByName(QStringLiteral("id")).asInteger());
    }
  }
  MemoCiclo->moveCursor(QTextCursor::End);
}

// The cycle must be moved before refilter, because the payment filter reads the current row of
// kbmCicli. The refilter is also needed when the chosen cycle was already the current one and
// locate has nowhere to move.
void TWebClientPazPage::ComboBoxCartSelect(int index) {
  if (index < 0 || !kbmCicli->active()) return;
  kbmCicli->locate(QStringLiteral("id"), ComboBoxCart->itemData(index));
  if (kbmPag->active()) {
    kbmPag->refilter();
    kbmPag->first();
  }
}

void TWebClientPazPage::CaricaPagamenti() {
  // With both tables loaded there is no request, just a realignment: the last cycle when the
  // chooser has items but no selection, otherwise the item of the current cycle. A cycle without
  // an item gives -1, which ComboBoxCartSelect ignores.
  if (kbmCicli->active() && kbmPag->active()) {
    if (ComboBoxCart->count() > 0 && ComboBoxCart->currentIndex() < 0) ComboBoxCart->setCurrentIndex(ComboBoxCart->count() - 1);
    else ComboBoxCart->setCurrentIndex(ComboBoxCart->findData(kbmCicli->fieldByName(QStringLiteral("id")).asInteger()));
    ComboBoxCartSelect(ComboBoxCart->currentIndex());
    return;
  }
  if (IdWebPaz().isEmpty()) return;
  // The cycles come first, since the filter and the chooser both depend on a current cycle.
  CaricaCicli();
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), IdWebPaz());
  json::Object reply;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(QStringLiteral("/pagamentis/index.json"), body);
  }
  kbmPag->setTag(1);
  kbmPag->disableControls();
  // Also runs when the reply is a refusal or a row throws. The filter must be on again at the end,
  // because SaldoRefresh adds up whatever rows it lets through and would otherwise mix the
  // payments of several cycles.
  const auto done = qScopeGuard([this] {
    if (kbmPag->isEditing()) kbmPag->cancel();
    if (kbmCicli->active() && !kbmCicli->isEmpty())
      ComboBoxCart->setCurrentIndex(ComboBoxCart->findData(kbmCicli->fieldByName(QStringLiteral("id")).asInteger()));
    kbmPag->setFiltered(true);
    kbmPag->refilter();
    kbmPag->first();
    kbmPag->enableControls();
    kbmPag->setTag(0);
  });
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  // The payments of all the cycles are loaded together. With the filter on, rows of cycles other
  // than the current one would be hidden as they are posted.
  kbmPag->setFiltered(false);
  kbmPag->close();
  kbmPag->open();
  kbmPag->emptyTable();
  const json::Array dati = reply.A(QStringLiteral("dati"));
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object p = dati.objectAt(i);
    if (!p) continue;
    QDateTime paid;
    try {
      paid = IsoToDateTime(p.S(QStringLiteral("data_pagamento")));
    } catch (const std::exception&) {
    }
    if (!paid.isValid()) continue;  // a payment without a readable date is left out
    kbmPag->append();
    auto set = [&](const char* f, const QVariant& v) { kbmPag->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("data_pagamento", paid.date());
    for (const char* k : {"tipo_pagamento", "descrizione", "medico", "id_web", "id_web_cartella"}) set(k, p.S(QString::fromLatin1(k)));
    set("importo", p.D(QStringLiteral("importo")));
    // The cycle's date is secondary: if it cannot be read the field stays null and the payment is
    // kept.
    try {
      const QDateTime opened = IsoToDateTime(p.S(QStringLiteral("data_apertura")));
      if (opened.isValid()) set("data_cartella", opened.date());
    } catch (const std::exception&) {
    }
    set("id_cartella", p.I(QStringLiteral("id_cartella")));
    kbmPag->post();
  }
}

// Sends the current row as it stands after the post. A new cycle goes out with an empty id_web,
// and the id in the reply is written back so that the next save refers to the same cycle and new
// payments can copy it.
void TWebClientPazPage::SalvaCiclo() {
  const ds::DataSet& c = *kbmCicli;
  json::Object o = json::Object::New();
  o.set(QStringLiteral("id_web_paz"), IdWebPaz());
  o.set(QStringLiteral("id_web"), text(c, "id_web"));
  const QDate opened = c.fieldByName(QStringLiteral("data_apertura")).asDate();
  // An empty date is left out of the object rather than sent as an invalid one.
  if (opened.isValid()) o.set(QStringLiteral("data_apertura"), DateToIso(opened));
  o.set(QStringLiteral("descrizione"), text(c, "descrizione"));
  // Undoes the conversion made by BrToLines at load time, so the line breaks survive a round trip.
  o.set(QStringLiteral("descrizione_dettagliata"), TextToBrLines(text(c, "descrizione_dettagliata")));
  for (const char* m : {"preventivo", "cure_fatte", "acconti", "saldo", "rimborso_ente"}) o.set(QString::fromLatin1(m), money(c, m));
  o.set(QStringLiteral("avanzamento_cure"), c.fieldByName(QStringLiteral("avanzamento_cure")).asInteger());
  o.set(QStringLiteral("stato_ciclo"), text(c, "statocartella"));
  if (!c.fieldByName(QStringLiteral("numero_cartella")).isNull())
    o.set(QStringLiteral("numero_cartella"), c.fieldByName(QStringLiteral("numero_cartella")).asInteger());
  o.set(QStringLiteral("medico"), text(c, "medico"));
  // Taken before the send, so that an error written during it keeps the success notice from
  // replacing it.
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogCartella(o, result);
  const QString newId = sentId(result);
  // An id already in the row is never replaced, and an empty answer leaves the row to be sent as
  // new again.
  if (result && text(c, "id_web").isEmpty() && !newId.isEmpty())
    rewrite(*kbmCicli, [&] { kbmCicli->fieldByName(QStringLiteral("id_web")).setAsString(newId); });
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
}

// The cycle is named by id_web_cartella; the local id_cartella and data_cartella are not sent. As
// for a cycle, the id of a new payment is written back from the reply.
void TWebClientPazPage::SalvaPagamento() {
  const ds::DataSet& p = *kbmPag;
  json::Object o = json::Object::New();
  o.set(QStringLiteral("id_web_paz"), IdWebPaz());
  o.set(QStringLiteral("data_pagamento"), DateToIso(p.fieldByName(QStringLiteral("data_pagamento")).asDate()));
  o.set(QStringLiteral("importo"), money(p, "importo"));
  for (const char* k : {"descrizione", "tipo_pagamento", "medico", "id_web", "id_web_cartella"}) o.set(QString::fromLatin1(k), text(p, k));
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogPag(o, result);
  const QString newId = sentId(result);
  if (result && text(p, "id_web").isEmpty() && !newId.isEmpty()) {
    // afterPost reads the tag as soon as this method returns. The value is kept across rewrite so
    // that a -1 still leads to SaldoRefresh.
    const int tag = kbmPag->tag();
    rewrite(*kbmPag, [&] { kbmPag->fieldByName(QStringLiteral("id_web")).setAsString(newId); });
    kbmPag->setTag(tag);
  }
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
}

// Adds up the payments of the current cycle and, if the total has changed, updates the cycle and
// posts it, which sends it through SalvaCiclo. Payments of 300 and 150 on an estimate of 1000 give
// 450 paid and a balance of 550.
void TWebClientPazPage::SaldoRefresh() {
  if (!kbmPag->active() || !kbmCicli->active() || kbmCicli->isEmpty()) return;
  // A changed amount makes this post run SaldoRefresh from afterPost. The outer call then finds
  // the total already up to date and stops at the comparison below.
  if (kbmPag->isEditing()) kbmPag->post();
  const ds::Bookmark at = kbmPag->bookmark();
  // The loop visits every visible payment; disabled controls keep afterScroll from acting at each
  // step. The user's row is found again by its bookmark on every way out.
  kbmPag->disableControls();
  const auto restore = qScopeGuard([this, at] {
    if (kbmPag->bookmarkValid(at)) kbmPag->gotoBookmark(at);
    kbmPag->enableControls();
  });
  double sum = 0;
  for (kbmPag->first(); !kbmPag->eof(); kbmPag->next()) sum += money(*kbmPag, "importo");
  // Compared in whole cents, because sums of doubles are not exact: 0.1 + 0.2 differs from 0.3 as
  // a double, but both round to 30. Equal totals end here, and no cycle is sent for nothing.
  if (qRound64(sum * 100) == qRound64(money(*kbmCicli, "acconti") * 100)) return;
  kbmCicli->edit();
  kbmCicli->fieldByName(QStringLiteral("acconti")).setAsFloat(sum);
  kbmCicli->fieldByName(QStringLiteral("saldo")).setAsFloat(money(*kbmCicli, "preventivo") - sum);
  kbmCicli->post();
  // The caption includes the balance, so it has to be rebuilt after the change. A cycle that has
  // no item in the chooser is skipped.
  const int i = ComboBoxCart->findData(kbmCicli->fieldByName(QStringLiteral("id")).asInteger());
  if (i >= 0) {
    ComboBoxCart->setCurrentIndex(i);
    ComboBoxCart->setItemText(i, CycleChooserText(kbmCicli->fieldByName(QStringLiteral("data_apertura")).asDate(),
                                                  text(*kbmCicli, "descrizione"), money(*kbmCicli, "preventivo"),
                                                  money(*kbmCicli, "saldo")));
  }
}

// The memo on the page is read-only, so its text is changed in a separate dialog; cancelling
// leaves the row untouched. Accepting posts the cycle, along with changes already pending in it,
// and so sends it.
void TWebClientPazPage::TestoClick() {
  if (!kbmCicli->active() || kbmCicli->isEmpty()) return;
  TMemoEditDlg editor(this);
  editor.Memo1->setPlainText(text(*kbmCicli, "descrizione_dettagliata"));
  if (editor.exec() != QDialog::Accepted) return;
  const QString typed = editor.Memo1->toPlainText();
  if (!kbmCicli->isEditing()) kbmCicli->edit();
  // Emptied text makes the field null instead of storing an empty string.
  if (typed.isEmpty()) kbmCicli->fieldByName(QStringLiteral("descrizione_dettagliata")).clear();
  else kbmCicli->fieldByName(QStringLiteral("descrizione_dettagliata")).setAsString(typed);
  kbmCicli->post();
  MemoCiclo->moveCursor(QTextCursor::End);
}
