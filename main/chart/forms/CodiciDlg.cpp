/*
 * Runs the modal editor for one price-list row, working straight on the list window's dataset. The
 * constructor builds four pages whose editors are bound to fields, and the handlers keep totals,
 * icon, agreement name and pie in step with the row. SeguiCursore is the hub: it runs on show,
 * after a new row and when the window reports a cursor move, adapts the controls to a main code or
 * an attachment, and has ricorda() store the baseline from which RicalcolaPrezzo and
 * RicalcolaTempo work out new totals. accept() recomputes and posts under m_posting, the flag by
 * which the window recognises the dialog's own posts; reject() cancels.
 */
#include "CodiciDlg.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QRegularExpression>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

#include "CodiciListFrm.h"
#include "CollegaDlg.h"
#include "DMShared.h"
#include "DMDialogs.h"
#include "DataSetTreeModel.h"
#include "FieldBinder.h"
#include "Named.h"
#include "PriceList.h"
#include "PriceListEdit.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Makes a line editor on one field of the dataset. The binder hangs below the editor as a child
// object, which is how the constructor can fetch it again with findChild to limit the letters.
QLineEdit* bound(QWidget* parent, const char* name, ds::DataSet* d, const char* field, bool readOnly = false) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  ds::FieldBinder::bind(e, d, QString::fromLatin1(field));
  e->setReadOnly(readOnly);
  return e;
}

// Fills a combo with one entry per row of the list, showing the text field and carrying the key
// field as data. The list's cursor is shared with other code, so the list is opened if needed,
// walked, and put back on the row it stood on. A null list leaves just the blank entry.
QComboBox* lookup(QWidget* parent, const char* name, ds::DataSet* list, const char* key, const char* text) {
  auto* c = ui::Named<QComboBox>(name, parent);
  c->addItem(QString(), QVariant());
  if (list) {
    if (!list->active()) list->open();
    const ds::Bookmark b = list->bookmark();
    for (list->first(); !list->eof(); list->next())
      c->addItem(list->fieldByName(QString::fromLatin1(text)).asString(), list->fieldByName(QString::fromLatin1(key)).value());
    if (list->bookmarkValid(b)) list->gotoBookmark(b);
  }
  return c;
}

QToolButton* ellipsis(QWidget* parent, const char* name, const QString& hint = QString()) {
  auto* b = ui::Named<QToolButton>(name, parent);
  b->setText(QStringLiteral("..."));
  b->setToolTip(hint);
  return b;
}

// Puts editor and button side by side in a new holder. The layout makes both of them children of
// the holder, which has no parent itself until the form layout's addRow takes it.
QWidget* withButton(QWidget* editor, QToolButton* button) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(editor, 1);
  l->addWidget(button);
  return w;
}

}  // namespace

// The row edited is the one the window's dataset stands on, so the caller positions or appends
// before showing the dialog. m_ds is a reference into the window, so the dialog has to be
// destroyed before that dataset is.
TCodiciDlg::TCodiciDlg(TDMClt& dm, TCodiciListFrm& list, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_list(list), m_ds(*list.IBTableCod) {
  setObjectName(QStringLiteral("TCodiciDlg"));
  setWindowTitle(QStringLiteral("Dati prestazione"));
  ds::DataSet* d = &m_ds;
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // --- "Dati"
  auto* dati = new QWidget;
  auto* f1 = new QFormLayout(dati);
  DBEditSigla = bound(dati, "DBEditSigla", d, "TERAPIA");
  // At most 8 letters typed, whatever the list's column holds.
  DBEditSigla->findChild<ds::FieldBinder*>()->setMaxLength(8);
  DBEditDescrizione = bound(dati, "DBEditDescrizione", d, "DESCRIZIONE");
  DBEditPrezzo = bound(dati, "DBEditPrezzo", d, "PREZZO");
  DBLookupTipologia = lookup(dati, "DBLookupTipologia", dmshared::IBDSTipologie(dm), "SIGLA", "DESCRIZIONE");
  ds::FieldBinder::bind(DBLookupTipologia, d, QStringLiteral("TIPO"));
  DBLookupOperatore = lookup(dati, "DBLookupOperatore", dmshared::IBDSOperatori(dm), "SIGLA", "DESCRIZIONE");
  ds::FieldBinder::bind(DBLookupOperatore, d, QStringLiteral("DOTTORE"));
  DBImageIcona = new QComboBox(dati);
  DBImageIcona->setObjectName(QStringLiteral("DBImageIcona"));
  DBEditNote = bound(dati, "DBEditNote", d, "NOTE");
  DBEditTempo = bound(dati, "DBEditTempo", d, "TEMPO");
  DBEditPrezzoTot = bound(dati, "DBEditPrezzoTot", d, "PREZZOTOT", true);
  DBEditTempoTot = bound(dati, "DBEditTempoTot", d, "TEMPOTOT", true);
  DBEditPrezzo1 = bound(dati, "DBEditPrezzo1", d, "PREZZO1");
  DBEditPrezzo2 = bound(dati, "DBEditPrezzo2", d, "PREZZO2");
  DBEditSimbolo = bound(dati, "DBEditSimbolo", d, "ID_SIMB", true);
  BtnSimbolo = ellipsis(dati, "BtnSimbolo", QStringLiteral("Seleziona Simbolo"));
  DBCheckFtIva = new QCheckBox(QStringLiteral("Da Fatturare con Iva"), dati);
  DBCheckFtIva->setObjectName(QStringLiteral("DBCheckFtIva"));
  ds::FieldBinder::bind(DBCheckFtIva, d, QStringLiteral("FTIVA"));
  LabelPrezzoTot = new QLabel(QStringLiteral("Prezzo totale incluso eventuali allegati"), dati);
  LabelTempoTot = new QLabel(QStringLiteral("Tempo totale incluso eventuali allegati"), dati);
  f1->addRow(QStringLiteral("Sigla"), DBEditSigla);
  f1->addRow(QStringLiteral("Descrizione"), DBEditDescrizione);
  f1->addRow(QStringLiteral("Prezzo"), DBEditPrezzo);
  f1->addRow(QStringLiteral("Tipologia"), DBLookupTipologia);
  f1->addRow(QStringLiteral("Operatore"), DBLookupOperatore);
  f1->addRow(QStringLiteral("Icona"), DBImageIcona);
  f1->addRow(QStringLiteral("Note"), DBEditNote);
  f1->addRow(QStringLiteral("Tempo"), DBEditTempo);
  f1->addRow(LabelPrezzoTot, DBEditPrezzoTot);
  f1->addRow(LabelTempoTot, DBEditTempoTot);
  auto* alt = new QGroupBox(QStringLiteral("Prezzi Alternativi selezionabili dal Menu Cambia Prezzi della prestazione"), dati);
  auto* fa = new QFormLayout(alt);
  fa->addRow(QStringLiteral("Prezzo 1"), DBEditPrezzo1);
  fa->addRow(QStringLiteral("Prezzo 2"), DBEditPrezzo2);
  f1->addRow(alt);
  f1->addRow(QStringLiteral("Simbolo grafico"), withButton(DBEditSimbolo, BtnSimbolo));
  f1->addRow(DBCheckFtIva);
  PageControl1->addTab(dati, QStringLiteral("Dati"));

  // --- "Convenzioni"
  auto* conv = new QWidget;
  auto* f2 = new QFormLayout(conv);
  // PREZZO has an editor here as well as on the first page. Both are wired to RicalcolaPrezzo
  // further down, so the total follows whichever page the price is typed on.
  DBEditPrezzoC = bound(conv, "DBEditPrezzoC", d, "PREZZO");
  // Left unbound on purpose of display: the row stores just the agreement's letters in SCONV, and
  // aggiornaNomeConvenzione looks the name up and writes it here.
  DBEditNomeConv = new QLineEdit(conv);
  DBEditNomeConv->setObjectName(QStringLiteral("DBEditNomeConv"));
  DBEditNomeConv->setReadOnly(true);
  BtnConvenzione = ellipsis(conv, "BtnConvenzione");
  DBEditSiglaConv = bound(conv, "DBEditSiglaConv", d, "SIGLACONV");
  DBEditPrezzoConv = bound(conv, "DBEditPrezzoConv", d, "PREZZO_CONV");
  DBCheckConvenzione = new QCheckBox(QStringLiteral("Il prezzo è totalmente rimborsato dal fondo"), conv);
  DBCheckConvenzione->setObjectName(QStringLiteral("DBCheckConvenzione"));
  ds::FieldBinder::bind(DBCheckConvenzione, d, QStringLiteral("CONVENZIONE"));
  DBEditPrezzoPaz = bound(conv, "DBEditPrezzoPaz", d, "PREZZOCONVPAZ", true);
  DBEditPrezzoTotC = bound(conv, "DBEditPrezzoTotC", d, "PREZZOTOT", true);
  f2->addRow(QStringLiteral("Sigla"), bound(conv, "DBEditSiglaC", d, "TERAPIA", true));
  f2->addRow(QStringLiteral("Descrizione"), bound(conv, "DBEditDescrizioneC", d, "DESCRIZIONE"));
  f2->addRow(QStringLiteral("Prezzo"), DBEditPrezzoC);
  f2->addRow(QStringLiteral("Nome Convenzione"), withButton(DBEditNomeConv, BtnConvenzione));
  f2->addRow(QStringLiteral("Sigla Convenione"), DBEditSiglaConv);
  f2->addRow(QStringLiteral("Prezzo Rimborsato"), DBEditPrezzoConv);
  f2->addRow(DBCheckConvenzione);
  f2->addRow(QStringLiteral("Prezzo pagato dal paziente"), DBEditPrezzoPaz);
  f2->addRow(QStringLiteral("Prezzo tot prestazione (inlcuso allegati)"), DBEditPrezzoTotC);
  PageControl1->addTab(conv, QStringLiteral("Convenzioni"));

  // --- "Documenti"
  auto* docs = new QWidget;
  auto* f3 = new QFormLayout(docs);
  f3->addRow(new QLabel(QStringLiteral("Gestione Documenti collegati alla prestazioni."), docs));
  DBLookupDoc1 = lookup(docs, "DBLookupDoc1", list.IBDocumenti, "GUID", "DESCRIZIONE");
  DBLookupDoc2 = lookup(docs, "DBLookupDoc2", list.IBDocumenti, "GUID", "DESCRIZIONE");
  DBLookupDoc3 = lookup(docs, "DBLookupDoc3", list.IBDocumenti, "GUID", "DESCRIZIONE");
  DBLookupDoc4 = lookup(docs, "DBLookupDoc4", list.IBDocumentiPdf, "GUID", "DESCRIZIONE");
  int i = 1;
  // The counter follows the order inside the braces: DBLookupDoc1 gets ID_DOC1 and DBLookupDoc4
  // gets ID_DOC4. Reordering the combos here would bind them to other fields.
  for (QComboBox* c : {DBLookupDoc1, DBLookupDoc2, DBLookupDoc3, DBLookupDoc4})
    ds::FieldBinder::bind(c, d, QStringLiteral("ID_DOC%1").arg(i++));
  BtnDoc1 = ellipsis(docs, "BtnDoc1");
  BtnDoc2 = ellipsis(docs, "BtnDoc2");
  BtnDoc3 = ellipsis(docs, "BtnDoc3");
  f3->addRow(QStringLiteral("Da emettere a Inserimento Prestazione"), withButton(DBLookupDoc1, BtnDoc1));
  f3->addRow(QStringLiteral("Da emettere a Prestazione messa in Fatto"), withButton(DBLookupDoc2, BtnDoc2));
  f3->addRow(QStringLiteral("Da includere come Note del Preventivo"), withButton(DBLookupDoc3, BtnDoc3));
  f3->addRow(QStringLiteral("Emettere Note informative sulla prestazione"), DBLookupDoc4);
  int n = 1;
  // The field name is built while connecting and stored in the lambda itself, so BtnDoc3 keeps
  // ID_DOC3 although n has moved on by the time of the click.
  for (QToolButton* b : {BtnDoc1, BtnDoc2, BtnDoc3})
    connect(b, &QToolButton::clicked, this, [this, field = QStringLiteral("ID_DOC%1").arg(n++)] { SceltaDocumento(field); });
  PageControl1->addTab(docs, QStringLiteral("Documenti"));

  // --- "Analisi Economica"
  auto* an = new QWidget;
  auto* la = new QHBoxLayout(an);
  auto* left = new QFormLayout;
  EditPercOrario = bound(an, "EditPercOrario", d, "PercOrario", true);
  EditPercCosti = bound(an, "EditPercCosti", d, "PercCosti", true);
  EditPercMargine = bound(an, "EditPercMargine", d, "PercMargine", true);
  left->addRow(QStringLiteral("% Costo Fisso"), EditPercOrario);
  left->addRow(QStringLiteral("% Costi Var"), EditPercCosti);
  left->addRow(QStringLiteral("% Margine"), EditPercMargine);
  auto* fisso = new QGroupBox(QStringLiteral("Costo Fisso"), an);
  auto* ff = new QFormLayout(fisso);
  DBEditTempoTotA = bound(fisso, "DBEditTempoTotA", d, "TEMPOTOT", true);
  EditTotOrario = bound(fisso, "EditTotOrario", d, "TotOrario", true);
  ff->addRow(QStringLiteral("Tempo"), DBEditTempoTotA);
  ff->addRow(QStringLiteral("Totale Costo Fisso"), EditTotOrario);
  left->addRow(fisso);
  auto* var = new QGroupBox(QStringLiteral("Costi Variabili"), an);
  auto* fv = new QFormLayout(var);
  DBEditCostoLab = bound(var, "DBEditCostoLab", d, "COSTOLAB");
  DBEditCostoMat = bound(var, "DBEditCostoMat", d, "COSTOMAT");
  DBComboTipoPercOp = new QComboBox(var);
  DBComboTipoPercOp->setObjectName(QStringLiteral("DBComboTipoPercOp"));
  // Each entry's data is its position as text, "0", "1" and so on, because TIPOPERCOP is written
  // as a string: a new record starts it at "0".
  for (int k = 0; k < chart::FeeBaseTexts().size(); ++k) DBComboTipoPercOp->addItem(chart::FeeBaseTexts()[k], QString::number(k));
  ds::FieldBinder::bind(DBComboTipoPercOp, d, QStringLiteral("TIPOPERCOP"));
  DBEditPercOp = bound(var, "DBEditPercOp", d, "PERCOP");
  EditTotOp = bound(var, "EditTotOp", d, "TotOp", true);
  EditTotCostiVar = bound(var, "EditTotCostiVar", d, "TotCostiVar", true);
  EditMDC = bound(var, "EditMDC", d, "MDC", true);
  fv->addRow(QStringLiteral("Laboratorio"), DBEditCostoLab);
  fv->addRow(QStringLiteral("Materiale"), DBEditCostoMat);
  fv->addRow(QString(), DBComboTipoPercOp);
  fv->addRow(QStringLiteral("Perc. Op."), DBEditPercOp);
  fv->addRow(QStringLiteral("Costo Op. calcolato"), EditTotOp);
  fv->addRow(QStringLiteral("Totale costi Variabili"), EditTotCostiVar);
  fv->addRow(QStringLiteral("Margine Contribuzione"), EditMDC);
  left->addRow(var);
  auto* tot = new QGroupBox(QStringLiteral("Totali"), an);
  auto* ft = new QFormLayout(tot);
  DBEditPrezzoTotA = bound(tot, "DBEditPrezzoTotA", d, "PREZZOTOT", true);
  EditTotCosti = bound(tot, "EditTotCosti", d, "TotCosti", true);
  EditTotMargine = bound(tot, "EditTotMargine", d, "TotMargine", true);
  ft->addRow(QStringLiteral("Prestazione"), DBEditPrezzoTotA);
  ft->addRow(QStringLiteral("Totale costi"), EditTotCosti);
  ft->addRow(QStringLiteral("Utile Netto"), EditTotMargine);
  left->addRow(tot);
  la->addLayout(left);
  PieSeries = new QPieSeries;
  PieSeries->setObjectName(QStringLiteral("PieSeries"));
  PieSeries->setPieSize(0.5);  // room for the labels
  auto* chartModel = new QChart;
  chartModel->addSeries(PieSeries);
  chartModel->legend()->hide();
  chartModel->setAnimationOptions(QChart::NoAnimation);
  ChartView = new QChartView(chartModel, an);
  ChartView->setObjectName(QStringLiteral("ChartView"));
  ChartView->setRenderHint(QPainter::Antialiasing);
  ChartView->setMinimumSize(300, 260);
  la->addWidget(ChartView, 1);
  PageControl1->addTab(an, QStringLiteral("Analisi Economica"));

  // --- navigator and buttons
  auto* nav = new QHBoxLayout;
  // Wraps each navigator command. A pending edit is posted first, and if that post throws, fn is
  // not run and the cursor stays on the refused row. Abort means the reason has already been
  // shown, so it is swallowed; other errors are displayed. m_posting stays false here, so the
  // window's beforePost may ask the dialog to recompute the totals.
  auto navButton = [&](const char* name, const QString& text, std::function<void()> fn) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [this, fn] {
      try {
        if (m_ds.isEditing()) m_ds.post();
        fn();
      } catch (const ds::Abort&) {
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
    nav->addWidget(b);
    return b;
  };
  NavFirst = navButton("NavFirst", QStringLiteral("|<"), [this] { m_ds.first(); });
  NavPrior = navButton("NavPrior", QStringLiteral("<"), [this] { m_ds.prior(); });
  NavNext = navButton("NavNext", QStringLiteral(">"), [this] { m_ds.next(); });
  NavLast = navButton("NavLast", QStringLiteral(">|"), [this] { m_ds.last(); });
  NavInsert = navButton("NavInsert", QStringLiteral("+"), [this] {
    m_ds.setTag(0);  // a main code
    m_ds.append();
    // The controls, the attachment state and the remembered price and time must come from the
    // blank row before anything is typed; otherwise the totals would be computed from the previous
    // row's baseline.
    SeguiCursore();
    DBEditSigla->setFocus();
  });
  nav->addStretch();
  BtnOk = new QPushButton(QStringLiteral("&OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = new QPushButton(QStringLiteral("&Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  nav->addWidget(BtnOk);
  nav->addWidget(BtnCancel);
  connect(BtnOk, &QPushButton::clicked, this, &TCodiciDlg::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &TCodiciDlg::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1);
  l->addLayout(nav);

  // Recomputations on leaving the fields; the navigator follows the field entered.
  for (QLineEdit* e : {DBEditPrezzo, DBEditPrezzoC, DBEditPrezzo1, DBEditPrezzo2, DBEditPrezzoConv}) {
    connect(e, &QLineEdit::editingFinished, this, [this] { RicalcolaPrezzo(); });
  }
  connect(DBEditTempo, &QLineEdit::editingFinished, this, [this] { RicalcolaTempo(); });
  // The symbol choice posts the row, and a post can be refused. Exceptions are caught here because
  // Qt does not support letting them travel out of a slot through its event loop.
  connect(BtnSimbolo, &QToolButton::clicked, this, [this] {
    try {
      Simbolo();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  connect(BtnConvenzione, &QToolButton::clicked, this, [this] { Convenzione(); });
  // activated is sent for a choice by the user and not for setCurrentIndex, so SeguiCursore can
  // show a row's icon without starting an edit. The blank entry carries a null value, which
  // empties ICONA.
  connect(DBImageIcona, &QComboBox::activated, this, [this](int index) {
    if (!m_ds.isEditing()) m_ds.edit();
    const QVariant v = DBImageIcona->itemData(index);
    m_ds.fieldByName(QStringLiteral("ICONA")).setValue(v);
  });
  connect(&m_ds, &ds::DataSet::rowChanged, this, [this] { AggiornaGrafico(); });
}

TCodiciDlg::~TCodiciDlg() = default;

// PROGRESSIVO is 0 on a main code and holds the main code's ID_COD on an attachment: a row with
// PROGRESSIVO 7 belongs to the code whose ID_COD is 7.
bool TCodiciDlg::isMain() const { return m_ds.fieldByName(QStringLiteral("PROGRESSIVO")).asInteger() == 0; }

// m_allegato stays set for the life of the dialog. SeguiCursore combines it with isMain(), so the
// parts hidden here stay hidden when the cursor later reaches a main code.
void TCodiciDlg::SetModoAllegato() {
  m_allegato = true;
  DBEditSigla->setReadOnly(true);
  PageControl1->setTabVisible(3, false);
  LabelPrezzoTot->setVisible(false);
  DBEditPrezzoTot->setVisible(false);
}

// A page out of range or hidden falls back to the first. The attachment mode must therefore be set
// before this call: with it, page 3 is hidden and a request for 3 opens 0.
void TCodiciDlg::SetPagina(int page) {
  if (page < 0 || page > 3 || !PageControl1->isTabVisible(page)) page = 0;
  PageControl1->setCurrentIndex(page);
}

// The icon entries are built before SeguiCursore, which searches them for the row's icon. A blank
// entry comes first, so image k sits at row k + 1 and is found by its data, not by its row. An
// empty code means a new row, and the focus goes to the letters.
void TCodiciDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  DBImageIcona->clear();
  DBImageIcona->addItem(QString(), QVariant());
  for (int k = 0; k < int(dmshared::ImageListIcoClin(m_dm).size()); ++k)
    DBImageIcona->addItem(QIcon(QPixmap::fromImage(dmshared::ImageListIcoClin(m_dm)[size_t(k)])), QString(), k);
  SeguiCursore();
  if (m_ds.fieldByName(QStringLiteral("TERAPIA")).asString().isEmpty()) DBEditSigla->setFocus();
}

// Takes the baseline for later recomputations: the row's price and time, and the part of each
// total that comes from attachments. With PREZZO 100 and PREZZOTOT 150, the attachments' share is
// 50. It has to run when the cursor reaches a row, before the user changes it.
void TCodiciDlg::ricorda() {
  m_prezzo = m_ds.fieldByName(QStringLiteral("PREZZO")).asCurrency();
  m_quotaAllegati = m_ds.fieldByName(QStringLiteral("PREZZOTOT")).asCurrency() - m_prezzo;
  m_tempo = m_ds.fieldByName(QStringLiteral("TEMPO")).asString();
  m_minutiAllegati = m_ds.fieldByName(QStringLiteral("TEMPOTOT")).asInteger() - chart::TempoMinutes(m_tempo);
}

void TCodiciDlg::mostraNavigatore(bool visible) {
  for (QPushButton* b : {NavFirst, NavPrior, NavNext, NavLast, NavInsert}) b->setVisible(visible);
}

// Brings PREZZOTOT in line with PREZZO on a main code; an attachment carries no group total and is
// left alone. Without attachments the total is the price. With them, a changed price is added to
// the remembered share: price 100 and total 150 give a share of 50, so a new price of 120 gives
// 170. Using the remembered share, not the current total, keeps a second call at 170.
void TCodiciDlg::RicalcolaPrezzo() {
  if (!m_ds.active() || m_ds.isEmpty()) return;
  const Currency prezzo = m_ds.fieldByName(QStringLiteral("PREZZO")).asCurrency();
  if (prezzo == m_prezzo) mostraNavigatore(isMain());
  if (!isMain()) return;
  ds::Field& tot = m_ds.fieldByName(QStringLiteral("PREZZOTOT"));
  Currency want = tot.asCurrency();
  if (HasChildren) {
    if (prezzo != m_prezzo) want = prezzo + m_quotaAllegati;
  } else if (tot.asCurrency() != prezzo) {
    want = prezzo;
  }
  // Written just on a real difference, so that leaving an untouched field does not put the row in
  // edit mode.
  if (want != tot.asCurrency()) {
    if (!m_ds.isEditing()) m_ds.edit();
    m_ds.fieldByName(QStringLiteral("PREZZOTOT")).setAsCurrency(want);
  }
}

// The counterpart of RicalcolaPrezzo for time, counted in minutes. If the attachments take 20
// minutes and the main code's time becomes 45, TEMPOTOT becomes 65; without attachments it is the
// code's own 45.
void TCodiciDlg::RicalcolaTempo() {
  if (!m_ds.active() || m_ds.isEmpty() || !isMain()) return;
  const QString tempo = m_ds.fieldByName(QStringLiteral("TEMPO")).asString();
  const int minutes = chart::TempoMinutes(tempo);
  ds::Field& tot = m_ds.fieldByName(QStringLiteral("TEMPOTOT"));
  int want = tot.asInteger();
  if (HasChildren) {
    if (tempo != m_tempo) want = m_minutiAllegati + minutes;
  } else {
    want = minutes;
  }
  // The null test matters when the sum is 0: a total that was never filled is then still stored as
  // a number.
  if (want != tot.asInteger() || tot.isNull()) {
    if (!m_ds.isEditing()) m_ds.edit();
    m_ds.fieldByName(QStringLiteral("TEMPOTOT")).setAsInteger(want);
  }
}

// Adapts the whole dialog to the row the dataset now stands on. The attachment state is settled
// first, because the recomputations choose their formula by it, and ricorda() runs before the user
// can type, so the baseline belongs to this row.
void TCodiciDlg::SeguiCursore() {
  if (!m_ds.active()) return;
  const bool main = isMain() && !m_allegato;
  PageControl1->setTabVisible(3, main);
  PageControl1->setTabEnabled(3, main);
  // The node of the current row in the tree shown (the only one bound).
  HasChildren = false;
  if (QTreeView* tree = m_list.CurrentTree())
    if (auto* m = qobject_cast<ds::DataSetTreeModel*>(tree->model()); m && m->dataSet()) {
      // The model gives the node of the dataset's current row. An invalid node, as when the row is
      // not in the tree, counts as having no attachments.
      const QModelIndex i = m->currentIndex();
      HasChildren = i.isValid() && m->rowCount(i) > 0;
    }
  // An attachment's letters are those of its main code and are rewritten by the window when the
  // main code's letters change, so they are not typed here.
  DBEditSigla->setReadOnly(!main);
  LabelPrezzoTot->setVisible(main);
  DBEditPrezzoTot->setVisible(main);
  LabelTempoTot->setVisible(main);
  DBEditTempoTot->setVisible(main);
  for (QWidget* w : {static_cast<QWidget*>(DBLookupDoc1), static_cast<QWidget*>(DBLookupDoc2),
                     static_cast<QWidget*>(BtnDoc1), static_cast<QWidget*>(BtnDoc2)})
    w->setEnabled(main);
  const QVariant icon = m_ds.fieldByName(QStringLiteral("ICONA")).value();
  // A null icon shows the blank entry. A stored number without a matching image makes findData
  // return -1, which the next line also turns into the blank entry; ICONA itself is not touched.
  const int at = icon.isNull() ? 0 : DBImageIcona->findData(icon.toInt());
  DBImageIcona->setCurrentIndex(std::max(at, 0));
  ricorda();
  aggiornaNomeConvenzione();
  AggiornaGrafico();
}

// Finds the agreement's name by the letters in SCONV. The agreements dataset is shared, so its
// cursor is put back afterwards. Empty letters, a closed list or no match all clear the name
// shown.
void TCodiciDlg::aggiornaNomeConvenzione() {
  QString name;
  const QString sigla = m_ds.fieldByName(QStringLiteral("SCONV")).asString().trimmed();
  if (!sigla.isEmpty() && dmshared::IBConv(m_dm) && dmshared::IBConv(m_dm)->active()) {
    const ds::Bookmark b = dmshared::IBConv(m_dm)->bookmark();
    if (dmshared::IBConv(m_dm)->locate(QStringLiteral("SIGLA"), sigla))
      name = dmshared::IBConv(m_dm)->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
    if (dmshared::IBConv(m_dm)->bookmarkValid(b)) dmshared::IBConv(m_dm)->gotoBookmark(b);
  }
  DBEditNomeConv->setText(name);
}

// Rebuilds the pie from the three calculated percentages. It runs on each cursor move and on the
// dataset's rowChanged, so old slices are cleared first.
void TCodiciDlg::AggiornaGrafico() {
  if (!m_ds.active() || m_ds.isEmpty()) return;
  PieSeries->clear();
  const struct {
    const char* field;
    const char* text;
    QColor colour;
  } slices[] = {{"PercOrario", "% Costi Fissi", QColor(255, 0, 0)},
                {"PercCosti", "% Costi Variabili", QColor(0, 0, 255)},
                {"PercMargine", "% Margine", QColor(0, 128, 0)}};
  for (const auto& s : slices) {
    const double v = m_ds.fieldByName(QString::fromLatin1(s.field)).asFloat();
    // A pie cannot show a negative share, so such a value gets an empty slice, while its label
    // keeps the real figure: a margin of -5 is drawn as 0 and labelled "-5% Margine".
    QPieSlice* slice = PieSeries->append(QString(), std::max(v, 0.0));
    slice->setColor(s.colour);
    slice->setBorderColor(s.colour);
    // "#,##0.### %": up to three decimals, then the slice's name.
    QString number = QLocale(QLocale::Italian).toString(v, 'f', 3);
    // Trailing zeros are cut just after a decimal comma: "12,500" becomes "12,5", and "40,000"
    // becomes "40," and then "40". Without the comma test, a whole number could lose its own
    // zeros.
    if (number.contains(',')) {
      while (number.endsWith('0')) number.chop(1);
      if (number.endsWith(',')) number.chop(1);
    }
    // A share that rounds to 0, such as 0.4, gets no label, which keeps texts of tiny slices from
    // piling up on the pie.
    const QString label = std::round(v) == 0 ? QString() : number + QString::fromUtf8(s.text);
    slice->setLabel(label);
    slice->setLabelVisible(!label.isEmpty());
  }
}

void TCodiciDlg::Simbolo() {
  m_posting = true;  // a post of the dialog's own: no recomputation by the window
  try {
    // The window's method edits and posts the row itself, together with whatever else was pending
    // on it. m_posting must be cleared on both ways out, or the window would take later navigator
    // posts for the dialog's own.
    m_list.SceltaSimbolo(this);
  } catch (...) {
    m_posting = false;
    throw;
  }
  m_posting = false;
}

void TCodiciDlg::SceltaDocumento(const QString& field) {
  Tstampalettera1collegaDlg chooser(this);
  chooser.setWindowTitle(QStringLiteral("Scelta Documento da riportare sul preventivo"));
  chooser.AllDoc();
  if (chooser.exec() != QDialog::Accepted || chooser.GUID() == 0) return;
  // Edit mode is entered from Browse alone, so a row being inserted or already edited keeps its
  // state and its other values.
  if (m_ds.state() == ds::State::Browse) m_ds.edit();
  m_ds.fieldByName(field).setAsInteger(chooser.GUID());
}

// Lets the user pick an agreement. The shared agreements dataset carries the selection both ways:
// it is placed on the row's current agreement before the dialog opens, and the row it stands on
// after Execute is the one taken.
void TCodiciDlg::Convenzione() {
  if (!dmshared::IBConvAnEnte(m_dm)->active()) dmshared::IBConvAnEnte(m_dm)->open();
  if (!dmshared::IBConv(m_dm)->active()) dmshared::IBConv(m_dm)->open();
  const QString sigla = m_ds.fieldByName(QStringLiteral("SCONV")).asString().trimmed();
  if (!sigla.isEmpty()) dmshared::IBConv(m_dm)->locate(QStringLiteral("SIGLA"), sigla);
  const std::unique_ptr<IConvenzioniANDialog> dlg = DMDialogs().ConvenzioniAN();
  dlg->DisabilitaModifiche();
  dlg->SetPage(1);
  if (!dlg->Execute() || dmshared::IBConv(m_dm)->isEmpty()) return;
  if (!m_ds.isEditing()) m_ds.edit();
  m_ds.fieldByName(QStringLiteral("SCONV")).setAsString(dmshared::IBConv(m_dm)->fieldByName(QStringLiteral("SIGLA")).asString());
  // The name field is not bound to the dataset, so it has to be refreshed by hand after SCONV
  // changes.
  aggiornaNomeConvenzione();
}

void TCodiciDlg::accept() {
  try {
    if (m_ds.isEditing()) {
      // OK can be reached with the Return key while a price or time field still has the focus, so
      // the totals are brought up to date before the post.
      RicalcolaPrezzo();
      RicalcolaTempo();
      forcereload = true;
      // While m_posting is set, the window's beforePost leaves the totals alone. Both flags are
      // taken back if the post fails: forcereload tells the window after closing that the row was
      // stored. OK on a row not being edited closes the dialog with forcereload still false.
      m_posting = true;
      m_ds.post();
      m_posting = false;
    }
  } catch (const ds::Abort&) {
    m_posting = false;
    forcereload = false;
    return;  // the rule has spoken; the dialog stays open
  } catch (const std::exception& e) {
    m_posting = false;
    forcereload = false;
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QDialog::accept();
}

// Annulla comes here, and so do Esc and the window's close box, which QDialog turns into reject().
// Cancelling also discards a row that was appended but never posted.
void TCodiciDlg::reject() {
  if (m_ds.isEditing()) m_ds.cancel();
  QDialog::reject();
}
