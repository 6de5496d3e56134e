// The quote editor's treatment list, totals, discounts and lines, on the rules
// of QuoteRules.h; the in-memory tables mirror the rules' results.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QCheckBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <stdexcept>

#include "DMShared.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "PrevImportoFinale.h"
#include "PrezziStruct.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "RegPrev.h"
#include "SqlDataSet.h"

using namespace preventivo;

namespace {

using Guard = QScopedValueRollback<bool>;

// Grids and editors hear of a refilled table (or header) once, at the end, not
// row by row or field by field.
struct Quiet {
  // Must not be null and must outlive the guard, since the destructor uses it again.
  ds::DataSet* d;
  explicit Quiet(ds::DataSet* x) : d(x) { d->disableControls(); }
  ~Quiet() { d->enableControls(); }
};

// Wraps the amount as a Currency inside the variant, so it does not pass through a double on its
// way into a table.
QVariant money(Currency c) { return QVariant::fromValue(c); }

}  // namespace

QString TRegPrevDlg::header(const char* field) const {
  return MemTablePrevGen->fieldByName(QString::fromLatin1(field)).asString();
}

// Opens the header record for editing when needed and leaves it open: the caller posts. CreaLinee
// relies on this to tell an edit it opened itself from one the user has in progress.
void TRegPrevDlg::setHeader(const char* field, const QVariant& value) {
  if (!MemTablePrevGen->isEditing()) MemTablePrevGen->edit();
  MemTablePrevGen->fieldByName(QString::fromLatin1(field)).setValue(value);
}

// Trimmed, so a padded value from the database still compares equal. "2" is the manual method, in
// which the line prices make the total.
QString TRegPrevDlg::modSconto() const { return header("MOD_SCONTO").trimmed(); }
bool TRegPrevDlg::convManuale() const { return header("PREZZO_CONV_MANUALE").trimmed() == QLatin1String("1"); }

// Copies the folder row into the header, then sets the controls that depend on it. isAuto is held
// throughout, so handlers that test it do not take the loading for user input. The treatment list
// is not read here; that is CreaElenco's work.
void TRegPrevDlg::CaricaDatiPreventivo() {
  Guard g(isAuto, true);
  ds::MemDataSet* h = MemTablePrevGen;
  Quiet quiet(h);  // the header grid's editors shown once, not at each of the fields below
  // The first call creates the single header record and dates it today. A later call edits the
  // same record, so Data keeps its first value.
  if (!h->active()) {
    h->open();
    h->append();
    h->fieldByName(QStringLiteral("Data")).setAsDateTime(QDateTime(QDate::currentDate(), QTime()));
  } else if (!h->isEditing()) {
    h->edit();
  }
  ds::SqlDataSet* c = dmshared::IBCart(*dm);
  auto cur = [c](const char* f) { return c->fieldByName(QString::fromLatin1(f)).asCurrency(); };
  auto txt = [c](const char* f) { return FieldText(c, f); };
  const QString dottore = txt("DOTTORE");
  setHeader("OPLogged", dmshared::OPAv(*dm) ? dmshared::RecOpState(*dm).Sigla : dottore);
  setHeader("ScontoImp", money(cur("SCONTOIMPORTO")));
  setHeader("ScontoPerc", QString::number(FieldInt(c, "SCONTO")));
  // impTot and impTotSCGen start from the amounts stored in the folder. impTotSCGen matters beyond
  // the display: CreaLinee hands it to the rules as the wanted discounted total.
  impTot = cur("PREVENTIVO");
  setHeader("Importo", money(impTot));
  impTotSCGen = cur("PREVTOTSCONT");
  setHeader("ImportoScontato", money(impTotSCGen));
  setHeader("Intestazione", txt("INTESTAZIONE"));
  setHeader("NUMERO_PREV", txt("NUMERO_PREV"));
  setHeader("Dottore", dottore);
  setHeader("Descrizione", txt("DESCR_PREV"));
  setHeader("Clin_Scad", txt("CLIN_SCAD"));
  setHeader("Fido_Paz", money(cur("FIDO_PAZ")));
  setHeader("MOD_SCONTO", txt("MOD_SCONTO"));
  setHeader("ImpConv", money(cur("PREVCONV")));
  // A zero discounted insurer amount counts as not stored, and the full one is used. With PREVCONV
  // 300 and PREVCONVSCONT 0 the header gets 300; with PREVCONVSCONT 250 it gets 250.
  setHeader("PrevConvScont", money(cur("PREVCONVSCONT").isZero() ? cur("PREVCONV") : cur("PREVCONVSCONT")));
  setHeader("ScontoConv", FieldInt(c, "SCONTOCONV"));
  setHeader("Sc_Complesso", txt("SC_COMPLESSO") == QLatin1String("1"));
  ds::Field& st = c->fieldByName(QStringLiteral("DATA_ST_PREVENTIVO"));
  if (!st.isNull()) setHeader("Data_st_preventivo", st.asDateTime());
  setHeader("Imp_Escluse", money(cur("IMP_ESCLUSE")));
  setHeader("Imp_NonAccettate", money(cur("IMP_NONACCETTATE")));
  setHeader("GRADO_DIFF", txt("GRADO_DIFF"));
  setHeader("TEMPO_PREV", txt("TEMPO_PREV"));
  const QString manual = txt("PREZZO_CONV_MANUALE");
  // An empty flag is stored as "0", the value for no manual insurer price; convManuale tests for
  // "1".
  setHeader("PREZZO_CONV_MANUALE", manual.isEmpty() ? QStringLiteral("0") : manual);
  ds::Field& start = c->fieldByName(QStringLiteral("DATA_PREVENTIVO"));
  if (!start.isNull()) setHeader("Data_preventivo", start.asDateTime());
  if (!start.isNull()) {
    LabelDataInizio->setText(QStringLiteral(" Inizio prestazioni il \n") + start.asDate().toString(QStringLiteral("dd/MM/yyyy")));
    LabelDataInizio->show();
  } else {
    LabelDataInizio->hide();
  }
  h->post();
  LabelTotSC->setText(impTotSCGen.toString(2, true));
  // The insurer controls and the third page are offered when the folder's stored insurer amount is
  // not zero.
  const bool conv = !cur("PREVCONV").isZero();
  ComboBoxPrestConv->setVisible(conv);
  ComboBoxImporti->setVisible(conv);
  cxPageControl1->setTabVisible(2, conv);
  const bool doppio = txt("SC_COMPLESSO") == QLatin1String("1");
  // Setting the spin boxes and the check box may fire their signals. DoppioScontoChanged and
  // DoppioScontoBoxClicked return while isAuto is set; otherwise they would rebuild the lines and
  // mark a freshly loaded quote as changed.
  SpinScontoPaz->setValue(FieldInt(c, "SCONTO"));
  SpinScontoEnte->setValue(FieldInt(c, "SCONTOCONV"));
  CheckBoxDoppio->setChecked(doppio);
  SpinScontoPaz->setEnabled(doppio);
  SpinScontoEnte->setEnabled(doppio);
  // With the double discount the spin boxes hold the percentages, so the header's rows for the
  // single percentage and the lump sum are hidden.
  for (const char* r : {"ScontoPerc", "ScontoImp"})
    cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QString::fromLatin1(r)), !doppio);
  ButtonPev->setVisible(!doppio);
  // Comes last because it reads the discount method from the header filled above.
  ImpostaModoSconto();
}

// Fits the window to the header's discount method: captions, editable rows, list price column and
// description. Call it after each change of MOD_SCONTO, as CaricaDatiPreventivo and ImportoFinale
// do, or m_liveSum keeps the state of the former method.
void TRegPrevDlg::ImpostaModoSconto() {
  const bool manual = modSconto() == QLatin1String("2");
  cxDBVerticalGrid1->setCaption(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoPerc")),
                                manual ? QStringLiteral("*Sconto perc manuale") : QStringLiteral("Sconto perc."));
  cxDBVerticalGrid1->setCaption(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoImp")),
                                manual ? QStringLiteral("*Sconto forfettario manuale") : QStringLiteral("Sconto forfettario"));
  // Line prices drive the total in the manual method, except with text types 1 and 2 and in a
  // read-only folder. With method "2" and text type 0 it is true; with text type 1 it is false
  // although the method is the same.
  m_liveSum = manual && tipoTesto != 1 && tipoTesto != 2 && !dmshared::ReadOnly(*dm);
  // When the discounts are locked or the folder is read-only, the rows' state must not be touched:
  // with m_liveSum false the two calls would make the rows editable again.
  if (!dmshared::ReadOnly(*dm) && !m_lockDiscounts) {
    cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoPerc")), m_liveSum);
    cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoImp")), m_liveSum);
  }
  cxGrid1DBTableView1->setColumnHidden(m_linesModel->columnOf(QStringLiteral("PREZZO_LISTINO")), !manual);
  // "Applica lo sconto": the method's description
  QString descr;
  ds::DataSet* kinds = dmshared::kbmMemTipoSconto(*dm);
  if (kinds->active() && kinds->locate(QStringLiteral("CODICE"), modSconto()))
    descr = kinds->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
  // Writes the description when it differs, so a repeated call does not open the header for
  // nothing. If the record was already being edited, it is not posted here: that would also post
  // the user's unfinished change.
  if (header("LkMod_sconto") != descr) {
    Guard g(isAuto, true);
    const bool editing = MemTablePrevGen->isEditing();
    setHeader("LkMod_sconto", descr);
    if (!editing) MemTablePrevGen->post();
  }
}

// Reads the folder's chart rows, lets the rules turn them into m_rows and goes on to CreaLinee.
// Needed when the chart or the start date changes; a changed discount or inclusion needs CreaLinee
// alone, which works on the rows already in memory.
void TRegPrevDlg::CreaElenco() {
  Guard g(isAuto, true);
  QList<TChartRow> chart;
  // The list is read again at every change of what it shows: its select is prepared
  // once for the window (again only when the folder's connection is another).
  db::Database* file = dmshared::IBCart(*dm)->database();
  db::Transaction* tr = dmshared::IBCart(*dm)->transaction();
  if (!m_listQuery || m_listQuery->database() != file || m_listQuery->transaction() != tr) {
    m_listQuery = std::make_unique<db::Query>(file, tr);
    // The columns read below, not every column of the chart row.
    m_listQuery->setSQL(
        QStringLiteral("select AUTOID, DATA, STATO, DENTE, TERAPIA, DESCRIZIONE, TIPO, DOTTORE, CONVENZIONE, SIGLACONV, "
                       "NOTE, TEMPO, FATTO, PREZZO, PREZZOSC, PREZZO_CONV, PROGRESSIVO, IDPAG, VIEWID from CLINICA "
                       "where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = :NUMERO_CARTELLA order by  "
                       "autoid,progressivo"));
  }
  db::Query& q = *m_listQuery;
  q.bind(QStringLiteral("CODICE_CLIENTE"), FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"));
  q.bind(QStringLiteral("NUMERO_CARTELLA"), FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"));
  q.execute();
  // Columns are looked up once, before the loop. The readers text, number and cur accept an index
  // below zero and then give an empty text, 0 or a zero amount.
  auto col = [&q](const char* n) { return q.columnIndex(QString::fromLatin1(n)); };
  const int cId = col("AUTOID"), cData = col("DATA"), cStato = col("STATO"), cDente = col("DENTE"),
            cTer = col("TERAPIA"), cDescr = col("DESCRIZIONE"), cTipo = col("TIPO"), cDott = col("DOTTORE"),
            cConv = col("CONVENZIONE"), cSigla = col("SIGLACONV"), cNote = col("NOTE"), cTempo = col("TEMPO"),
            cFatto = col("FATTO"), cPrezzo = col("PREZZO"), cSc = col("PREZZOSC"), cPc = col("PREZZO_CONV"),
            cProg = col("PROGRESSIVO"), cPag = col("IDPAG"), cView = col("VIEWID");
  auto text = [&q](int i) { return i < 0 ? QString() : q.variant(i).toString().trimmed(); };
  // Number columns read as numbers (a text column that holds one converts alike).
  auto number = [&q](int i) { return i < 0 ? 0LL : q.variant(i).toLongLong(); };
  // Null becomes a zero amount, a value that already is a Currency is taken unchanged, and any
  // other type is converted through double.
  auto cur = [&q](int i) {
    if (i < 0) return Currency();
    const QVariant v = q.variant(i);
    return v.isNull() ? Currency() : v.canConvert<Currency>() && v.userType() == qMetaTypeId<Currency>()
                                         ? v.value<Currency>()
                                         : Currency::fromDouble(v.toDouble());
  };
  while (q.next()) {
    TChartRow r;
    r.AUTOID = q.variant(cId).toInt();
    r.DATA = cData < 0 ? QDate() : q.variant(cData).toDate();
    r.STATO = int(number(cStato));
    r.DENTE = text(cDente);
    r.TERAPIA = text(cTer);
    r.DESCRIZIONE = text(cDescr);
    r.TIPO = text(cTipo);
    r.DOTTORE = text(cDott);
    r.CONVENZIONE = text(cConv);
    r.SIGLACONV = text(cSigla);
    r.NOTE = text(cNote);
    r.TEMPO = text(cTempo);
    r.FATTO = text(cFatto);
    r.PREZZO = cur(cPrezzo);
    r.PREZZOSC = cur(cSc);
    r.PREZZO_CONV = cur(cPc);
    r.PROGRESSIVO = int(number(cProg));
    r.IDPAG = number(cPag);
    r.VIEWID = int(number(cView));
    chart.append(r);
  }
  // Ends this reading while m_listQuery keeps its prepared select for the next call.
  q.close();
  ds::Field& start = MemTablePrevGen->fieldByName(QStringLiteral("Data_preventivo"));
  Currency costo;
  if (dmshared::IBImpCont(*dm)->active())
    if (ds::Field* f = dmshared::IBImpCont(*dm)->findField(QStringLiteral("COSTO_ORARIO")); f && !f->isNull())
      costo = f->asCurrency();
  // The namespace must be written out: inside this method the plain name CreaElenco finds the
  // member function, not the rule. The start date comes from the header, so a new date has to be
  // posted there before this method is called.
  const TElenco e =
      preventivo::CreaElenco(chart, start.isNull() ? QDate() : start.asDate(), modSconto(), dmshared::ps(*dm), costo);
  // m_rows is replaced as a whole by what the chart gives. Changes made to Fatturare in memory, by
  // EliminaLinea or PrestConvChanged, do not outlast this.
  m_rows = e.rows;
  TempoTotale = e.tempoTotale;
  // The share columns of the lines only when some row has an insurer share.
  for (const char* c : {"PREZZO_CONV", "PREZZO_PAZ"})
    cxGrid1DBTableView1->setColumnHidden(m_linesModel->columnOf(QString::fromLatin1(c)), !e.hasConv);
  m_hasConv = e.hasConv;
  mostraQuoteAvanzamento();
  CreaLinee();
}

namespace {

// A table's rows built by position, each field's place looked up once per fill, and
// added in one bulk append: the tables' post handlers do nothing while the editor
// fills them (isAuto).
class RowBuffer {
public:
  // Collects rows by field position. Ask at() for all columns before the first next(): a row gets
  // the width known at that moment, so writing to a column looked up later could go past its end.
  // The table must outlive the buffer.
  explicit RowBuffer(ds::MemDataSet* d) : m_d(d) {}
  int at(const char* name) {
    const int i = m_d->fieldByName(QString::fromLatin1(name)).index();
    // The width covers the highest index asked for: columns at 3 and 17 give rows of 18 cells.
    // Cells that are never set stay invalid variants, which is how the fill methods leave an
    // optional value out.
    m_width = std::max(m_width, i + 1);
    return i;
  }
  // The reference is meant for filling this one row. A further call may move the stored rows when
  // the vector grows, so do not keep it across calls.
  std::vector<QVariant>& next() {
    m_rows.emplace_back(size_t(m_width));
    return m_rows.back();
  }
  void reserve(qsizetype n) { m_rows.reserve(size_t(n)); }
  // Replaces the table's content. The rows are moved out, so a buffer serves for one store.
  void store() {
    m_d->emptyTable();
    m_d->appendRows(std::move(m_rows));
  }

private:
  ds::MemDataSet* m_d;
  int m_width = 0;
  std::vector<std::vector<QVariant>> m_rows;
};

}  // namespace

// Mirrors m_rows into the treatment list table, excluded rows too, with their Fatturare value. The
// copy goes one way: a change meant to affect totals and lines has to reach m_rows.
void TRegPrevDlg::fillList() {
  ds::MemDataSet* l = kbmMemTableList;
  if (!l->active()) l->open();
  Quiet quiet(l);
  RowBuffer rows(l);
  const int cIDTer = rows.at("IDTer"), cProg = rows.at("Progressivo"), cDente = rows.at("Dente"),
            cArcata = rows.at("ARCATA"), cTer = rows.at("Terapia"), cDescr = rows.at("Descrizione"),
            cTipo = rows.at("Tipo"), cConv = rows.at("Convenzione"), cSigla = rows.at("SIGLACONV"),
            cFatto = rows.at("Fatto"), cDott = rows.at("Dottore"), cNote = rows.at("Note"),
            cPrezzo = rows.at("Prezzo"), cListino = rows.at("PREZZO_LISTINO"), cTot = rows.at("PrezzoTot"),
            cSc = rows.at("PrezzoSC"), cPc = rows.at("PREZZO_CONV"), cCosto = rows.at("costoorario"),
            cIDFatt = rows.at("IDFatt"), cFatturare = rows.at("Fatturare"), cView = rows.at("VIEWID"),
            cTempo = rows.at("Tempo");
  rows.reserve(m_rows.size());
  for (const TRow& r : m_rows) {
    std::vector<QVariant>& v = rows.next();
    v[cIDTer] = r.IDTer;
    v[cProg] = r.Progressivo;
    v[cDente] = r.Dente;
    v[cArcata] = r.ARCATA;
    v[cTer] = r.Terapia;
    v[cDescr] = r.Descrizione;
    v[cTipo] = r.Tipo;
    v[cConv] = r.Convenzione;
    v[cSigla] = r.SIGLACONV;
    v[cFatto] = r.Fatto;
    v[cDott] = r.Dottore;
    v[cNote] = r.Note;
    v[cPrezzo] = money(r.Prezzo);
    v[cListino] = money(r.PREZZO_LISTINO);
    v[cTot] = money(r.PrezzoTot);
    v[cSc] = money(r.PrezzoSC);
    v[cPc] = money(r.PREZZO_CONV);
    v[cCosto] = money(r.costoorario);
    v[cIDFatt] = r.IDFatt;
    v[cFatturare] = r.Fatturare;
    v[cView] = r.VIEWID;
    // A treatment without a time keeps an empty cell instead of 0.
    if (r.Tempo) v[cTempo] = *r.Tempo;
  }
  rows.store();
  l->last();  // where appending row by row left it
}

namespace {

// Fills a lines table or a progress list from composed lines. Both have the same fields, but a
// progress list also has prezzolistino, next to PREZZO_LISTINO. That field is looked up just for
// progress lists, and -1 marks it as absent otherwise.
void fillTable(ds::MemDataSet* d, const QList<TLine>& lines, bool progress) {
  if (!d->active()) d->open();
  Quiet quiet(d);
  RowBuffer rows(d);
  const int cQ = rows.at("Q"), cDescr = rows.at("Descrizione"), cPrezzo = rows.at("Prezzo"), cTer = rows.at("Terapia"),
            cInternal = rows.at("PrInternal"), cManual = rows.at("Manual"), cIDTer = rows.at("IDTer"),
            cProg = rows.at("Progressivo"), cView = rows.at("VIEWID"), cNote = rows.at("Note"),
            cSigla = rows.at("SIGLACONV"), cDott = rows.at("DOTTORE"), cConv = rows.at("Convenzione"),
            cArcata = rows.at("ARCATA"), cDente = rows.at("Dente"), cPc = rows.at("PREZZO_CONV"),
            cPaz = rows.at("PREZZO_PAZ"), cListino = rows.at("PREZZO_LISTINO"),
            cLis = progress ? rows.at("prezzolistino") : -1;
  rows.reserve(lines.size());
  for (const TLine& x : lines) {
    std::vector<QVariant>& v = rows.next();
    v[cQ] = x.Q;
    v[cDescr] = x.Descrizione;
    // A line without a price gets an empty cell, which is not the same as a price of zero. The
    // insurer's and the patient's share below are treated alike.
    if (x.Prezzo) v[cPrezzo] = money(*x.Prezzo);
    v[cTer] = x.Terapia;
    v[cInternal] = money(x.PrInternal);
    v[cManual] = x.Manual;
    v[cIDTer] = x.IDTer;
    v[cProg] = x.Progressivo;
    v[cView] = x.VIEWID;
    v[cNote] = x.Note;
    v[cSigla] = x.SIGLACONV;
    v[cDott] = x.DOTTORE;
    v[cConv] = x.Convenzione;
    v[cArcata] = x.ARCATA;
    v[cDente] = x.Dente;
    if (x.PREZZO_CONV) v[cPc] = money(*x.PREZZO_CONV);
    if (x.PREZZO_PAZ) v[cPaz] = money(*x.PREZZO_PAZ);
    v[cListino] = money(x.PREZZO_LISTINO);
    if (progress) v[cLis] = money(x.prezzolistino);
  }
  rows.store();
  d->first();
}

}  // namespace

// Makes the file-local fillTable reachable for code that holds its own list of lines, without
// exposing RowBuffer.
void TRegPrevDlg::FillTable(ds::MemDataSet* d, const QList<TLine>& lines, bool progress) {
  fillTable(d, lines, progress);
}

void TRegPrevDlg::fillLines() {
  fillTable(kbmMemTable1, m_comp.lines, false);
  // Must be set before the page test: fillProgress returns at once while the lists count as
  // current. When another page is showing, the flag stays set and the lists are filled at a later
  // visit.
  m_progressStale = true;
  if (cxPageControl1->currentIndex() == 1) fillProgress();  // shown: follows at once
}

// Copies both progress lists from m_comp unless they are current. Clearing the flag last means
// that a fill that throws leaves them marked as stale.
void TRegPrevDlg::fillProgress() {
  if (!m_progressStale) return;
  fillTable(kbTBFatte, m_comp.fatte, true);
  fillTable(kbTBNoFatte, m_comp.noFatte, true);
  m_progressStale = false;
}

// The common end of every change to the quote: totals from m_rows, totals into the header, lines
// composed from rows and totals, then tables and labels. impTotSCGen goes in as the wanted
// discounted total and impTotSC comes out as the computed one. Nothing is read again from the
// chart, so m_rows must be current.
void TRegPrevDlg::CreaLinee() {
  Guard g(isAuto, true);
  ChiudiAnalisi();  // the analysis follows the quote's discounts at its next visit
  // Has to be read before the first setHeader, which may open the record itself. The post further
  // down then closes an edit begun here and leaves the user's own open.
  const bool userEdit = MemTablePrevGen->isEditing();  // a typed change: its own post follows
  const bool doppio = MemTablePrevGen->fieldByName(QStringLiteral("Sc_Complesso")).asBoolean();
  const int scontoConv = dmshared::ps(*dm).ScontoConv;
  // The rule decides from the manual insurer price, the insurer's percentage in ps and the
  // header's flag. That is why DoppioScontoBoxClicked updates both the header and ps before it
  // calls this method.
  if (UsaDoppioSconto(convManuale(), scontoConv, doppio)) {
    const TTotali t = CalcolaDoppioSconto(m_rows, dmshared::ps(*dm), SpinScontoPaz->value(), SpinScontoEnte->value(),
                                          false, impTotSCGen);
    impTot = t.impTot;
    impTotSC = t.impTotSC;
    impTotConv = t.impTotConv;
    impTotConvSC = t.impTotConvSC;
    // The double discount has no lump sum, so the header's is cleared; the two percentages are
    // copied from the spin boxes.
    setHeader("ScontoImp", money(Currency()));
    setHeader("ScontoPerc", QString::number(SpinScontoPaz->value()));
    setHeader("ScontoConv", SpinScontoEnte->value());
    setHeader("Importo", money(impTot));
    setHeader("ImpConv", money(impTotConv));
    setHeader("ImportoScontato", money(impTotSC));
    setHeader("PrevConvScont", money(impTotConvSC));
  } else {
    // An empty optional tells the rules to find the insurer total themselves. With a manual
    // insurer price the amount in the header is passed in and counts as given.
    std::optional<Currency> manual;
    if (convManuale()) manual = MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).asCurrency();
    const TTotali t = CalcolaTotali(m_rows, dmshared::ps(*dm), modSconto(), manual, impTotSCGen);
    impTot = t.impTot;
    impTotSC = t.impTotSC;
    impTotConv = t.impTotConv;
    // Written when different, so an unchanged total does not put the header into edit mode and
    // cause a needless post.
    if (MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency() != impTot) setHeader("Importo", money(impTot));
    if (MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).asCurrency() != impTotConv)
      setHeader("ImpConv", money(impTotConv));
    if (doppio) setHeader("ImportoScontato", money(impTotSC));
  }
  if (!userEdit && MemTablePrevGen->isEditing()) MemTablePrevGen->post();
  dmshared::curPrev(*dm) = impTotSC;
  TComponiSettings s;
  s.tipoTesto = tipoTesto;
  if (dmshared::IBImpCont(*dm)->active()) {
    s.noPrezzi = FieldText(dmshared::IBImpCont(*dm), "NOPREZZIP") == QLatin1String("1");
    s.noSconto = FieldText(dmshared::IBImpCont(*dm), "NOSCONTOP") == QLatin1String("1");
  }
  s.prestNulle = PRESTNULLEP == QLatin1String("1");
  // isHidden() is used because isVisible() would also be false while the window is not yet shown
  // or another page is in front. A combo box that is really hidden filters nothing, whatever index
  // it still holds.
  s.amountFilter = !ComboBoxImporti->isHidden() ? ComboBoxImporti->currentIndex() : 0;
  s.lavAsFatte = CBLavAsFatte->isChecked();
  s.discountText = LoadLocalizedString(45023);
  // The descriptions of the types are read from the configuration database for text type 2 alone;
  // the other text types save the query.
  if (tipoTesto == 2) {
    db::Query t(dmshared::ConfigDatabase(*dm));
    t.setSQL(QStringLiteral("select SIGLA, DESCRIZIONE from TIPOLOGIE"));
    t.execute();
    while (t.next()) s.typeDescr.insert(t.variant(0).toString().trimmed(), t.variant(1).toString());
    t.close();
  }
  // The result holds the printed lines and both progress lists. The tables are copies of it, and
  // showTotals reads it directly, so the progress totals are right even while the progress tables
  // are stale.
  m_comp = ComponiLinee(m_rows, impTot, impTotSC, s);
  fillList();
  fillLines();
  showTotals();
}

void TRegPrevDlg::showTotals() {
  LabelTot->setText(impTot.toString(2, true));
  LabelTotSC->setText(impTotSC.toString(2, true));
  // The manual method has no computed progress totals here, so the label is left as it is.
  // AggiornaAvanzamento makes the same distinction.
  if (modSconto() != QLatin1String("2")) {
    const TAvanzamento a = TotaliAvanzamento(m_comp.fatte, m_comp.noFatte);
    LabelAvanzamento->setText(QStringLiteral("Eseguite: %1 (listino %2)   Da eseguire: %3 (listino %4)")
                                  .arg(a.ImpFatte.toString(2, true), a.ImpFatteListino.toString(2, true),
                                       a.ImpNoFatte.toString(2, true), a.ImpNoFatteListino.toString(2, true)));
  }
}

// Takes a typed percentage. A text that is not accepted is replaced by the last good value, which
// is still in ps, and the message follows. The value already in force ends the method before
// anything is recomputed.
void TRegPrevDlg::ScontoPercChanged(const QString& text) {
  int v = 0;
  QString message;
  if (!LeggiPercentuale(text, v, message)) {
    {
      Guard g(isAuto, true);  // the value stays as it was
      MemTablePrevGen->fieldByName(QStringLiteral("ScontoPerc")).setValue(QString::number(dmshared::ps(*dm).Sconto));
    }
    ui::error(message);
    return;
  }
  if (v == dmshared::ps(*dm).Sconto) return;
  dmshared::ps(*dm).Sconto = v;
  // PreventivoSC is cleared before PrezzoFinale() is asked, so the new target comes from the new
  // percentage and not from an earlier fixed total. CreaLinee then works with this impTotSCGen.
  dmshared::ps(*dm).PreventivoSC = Currency();
  impTotSCGen = dmshared::ps(*dm).PrezzoFinale();
  CreaLinee();
}

// An empty text means no lump sum, that is zero. A text that is no amount is ignored without a
// message, and ps and the totals stay as they were.
void TRegPrevDlg::ScontoImpChanged(const QString& text) {
  bool ok = true;
  const Currency v = text.trimmed().isEmpty() ? Currency() : Currency::fromString(text, &ok);
  if (!ok) return;
  dmshared::ps(*dm).ScontoImporto = v;
  dmshared::ps(*dm).PreventivoSC = Currency();
  impTotSCGen = dmshared::ps(*dm).PrezzoFinale();
  CreaLinee();
}

// Sets the quote to a wanted total. For methods other than 2 the total is turned into a percentage
// and a lump sum, stored in both header and ps so that later recomputations start from the same
// discount. With method 2 both are left alone, because the line prices carry the difference.
void TRegPrevDlg::ImportoFinale(Currency desired, int method, bool percentuale) {
  impTotSCGen = desired;
  dmshared::curPrev(*dm) = desired;
  {
    Guard g(isAuto, true);
    setHeader("MOD_SCONTO", QString::number(method));
    if (method != 2) {
      const TScontoFinale s = ScontoPerImportoFinale(MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency(),
                                                     desired, percentuale);
      setHeader("ScontoPerc", QString::number(s.ScontoPerc));
      setHeader("ScontoImp", money(s.ScontoImp));
      dmshared::ps(*dm).Sconto = s.ScontoPerc;
      dmshared::ps(*dm).ScontoImporto = s.ScontoImp;
    }
    // Posted while isAuto is still set, so handlers that test it see no user change.
    // ImpostaModoSconto and CreaLinee then read the new method from the header.
    MemTablePrevGen->post();
  }
  ImpostaModoSconto();
  isDirty = true;
  CreaLinee();
}

// Recomputes after a change of either double discount percentage; CreaLinee reads the values from
// the spin boxes themselves. A manual insurer price rules this out, since a percentage would
// contradict a fixed amount.
void TRegPrevDlg::DoppioScontoChanged() {
  if (isAuto || IsChanging) return;
  if (convManuale()) {
    ui::error(RefusedInsurerPercentText());
    return;
  }
  Guard g(IsChanging, true);
  CreaLinee();
  isDirty = true;
}

void TRegPrevDlg::DoppioScontoBoxClicked(bool on) {
  if (isAuto || IsChanging) return;
  if (convManuale()) {
    Guard g(IsChanging, true);
    // The box has already changed when this runs, so the refusal turns it back. IsChanging keeps
    // that second change from entering this method again.
    CheckBoxDoppio->setChecked(!on);
    ui::error(RefusedDoubleDiscountBoxText());
    return;
  }
  Guard g(IsChanging, true);
  {
    Guard a(isAuto, true);
    // Posted before CreaLinee, which reads the flag from the header to choose its way of
    // computing.
    setHeader("Sc_Complesso", on);
    MemTablePrevGen->post();
  }
  for (const char* r : {"ScontoPerc", "ScontoImp"})
    cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QString::fromLatin1(r)), !on);
  ButtonPev->setVisible(!on);
  SpinScontoPaz->setEnabled(on);
  SpinScontoEnte->setEnabled(on);
  // Switching off drops the insurer's percentage and the lump sum, while ps.Sconto stays, so the
  // target price comes from the single percentage again. Switching on copies the insurer's
  // percentage into ps, where CreaLinee looks for it when choosing the calculation.
  if (!on) {
    {
      Guard a(isAuto, true);
      setHeader("ScontoConv", 0);
      MemTablePrevGen->post();
      // Done under isAuto as well as IsChanging, so DoppioScontoChanged does not compute with half
      // of the state changed.
      SpinScontoEnte->setValue(0);
    }
    dmshared::ps(*dm).ScontoConv = 0;
    dmshared::ps(*dm).ScontoImporto = Currency();
    dmshared::ps(*dm).PreventivoSC = Currency();
    impTotSCGen = dmshared::ps(*dm).PrezzoFinale();
  } else {
    dmshared::ps(*dm).ScontoConv = SpinScontoEnte->value();
  }
  CreaLinee();
  isDirty = true;
}

// Includes or excludes treatments by insurer: 0 takes all, 1 those without an insurer, 2 those
// with one. A row with Convenzione "3" and no insurer price leaves the quote at 1. A row with
// Convenzione "0" and an insurer price of 20 also leaves at 1 and is included at 2, because the
// price alone is enough.
void TRegPrevDlg::PrestConvChanged(int index) {
  if (isAuto) return;
  PrestConv = index;
  for (TRow& r : m_rows) {
    if (r.IDFatt) continue;  // paid rows keep their inclusion
    const bool conv = r.Convenzione.trimmed() != QLatin1String("0") && !r.Convenzione.trimmed().isEmpty();
    switch (index) {
      case 1: r.Fatturare = (conv || !r.PREZZO_CONV.isZero()) ? 0 : 1; break;
      case 2: r.Fatturare = (r.agreement() || !r.PREZZO_CONV.isZero()) ? 1 : 0; break;
      default: r.Fatturare = 1; break;
    }
  }
  // The amount filter belongs to the choice of all treatments. Once hidden it counts as 0 in
  // CreaLinee, so hiding it also switches it off.
  ComboBoxImporti->setVisible(index == 0);
  // The former target price belonged to a different set of treatments, so it is dropped before the
  // totals are computed again. EliminaLinea does the same.
  impTotSCGen = Currency();
  isDirty = true;
  CreaLinee();
}

void TRegPrevDlg::ImportiChanged(int index) {
  if (isAuto) return;
  // The message informs and does not stop: the lines are composed again in any case. Text types 0
  // and 4 take the filter without a message.
  if (index != 0 && tipoTesto != 0 && tipoTesto != 4) ui::information(FilterRefusedText());
  CreaLinee();
}

// Removes the current line in one of three ways. Lines with Manual 1 are refused. A line without a
// treatment leaves just the lines table. A treatment line is not deleted at all: its rows in
// m_rows are excluded and everything is computed again, so the chart row itself stays.
void TRegPrevDlg::EliminaLinea() {
  if (kbmMemTable1->isEmpty()) return;
  const int manual = kbmMemTable1->fieldByName(QStringLiteral("Manual")).asInteger();
  if (manual == 1) {
    const bool discount = kbmMemTable1->fieldByName(QStringLiteral("Descrizione")).asString() == QLatin1String("Sconto");
    ui::error(LoadLocalizedString(discount ? 45024 : 45025));
    return;
  }
  const int id = kbmMemTable1->fieldByName(QStringLiteral("IDTer")).asInteger();
  // Such a line has no row in m_rows, so totals do not change. isAuto keeps the table's handlers
  // from reacting to the removal.
  if (id == 0) {
    Guard g(isAuto, true);
    kbmMemTable1->remove();
    return;
  }
  // The loop does not stop at the first match, because several rows can carry the same IDTer: two
  // rows with 12 are both set to 0. A row with IDFatt is already billed and cannot be taken out.
  for (TRow& r : m_rows)
    if (r.IDTer == id) {
      if (r.IDFatt) {
        ui::error(LoadLocalizedString(45043));
        return;
      }
      r.Fatturare = 0;
    }
  impTotSCGen = Currency();
  isDirty = true;
  CreaLinee();
}

// Moves the start of the quote and reads the chart again. The date is posted first, since
// CreaElenco takes it from the header; an invalid date is stored as null, which stands for no
// start date.
void TRegPrevDlg::RicalcolaDaData(const QDate& d) {
  {
    Guard g(isAuto, true);
    setHeader("Data_preventivo", d.isValid() ? QVariant(QDateTime(d, QTime())) : QVariant());
    MemTablePrevGen->post();
  }
  LabelDataInizio->setVisible(d.isValid());
  if (d.isValid())
    LabelDataInizio->setText(QStringLiteral(" Inizio prestazioni il \n") + d.toString(QStringLiteral("dd/MM/yyyy")));
  isDirty = true;
  CreaElenco();
}

void TRegPrevDlg::ApriImportoFinale() {
  TprevimportofinaleDlg d(this);
  const QString mod = modSconto();
  // "0" and "2" are taken as they are, and any other text, an empty one included, opens the dialog
  // on method 1.
  const int method = mod == QLatin1String("0") ? 0 : mod == QLatin1String("2") ? 2 : 1;
  const Currency importo = MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency();
  d.SetListino(importo);
  d.SetImporto(impTotSCGen);
  d.SetMetodo(method);
  if (method != 2) {
    // The lump sum is preselected when there is no percentage but an amount is set. Sconto 0 with
    // ScontoImporto 50 gives the lump sum; Sconto 10, or both zero, gives the percentage.
    const bool perc = dmshared::ps(*dm).Sconto != 0 || dmshared::ps(*dm).ScontoImporto.isZero();
    (perc ? d.RBPercentuale : d.RBForfettario)->setChecked(true);
  }
  if (m_lockDiscounts && dmshared::OPAv(*dm)) d.LockAmount();
  ds::Field& start = MemTablePrevGen->fieldByName(QStringLiteral("Data_preventivo"));
  const QDate oldDate = start.isNull() ? QDate() : start.asDate();
  d.SetData(oldDate);
  d.saldo = !dmshared::IBCart(*dm)->fieldByName(QStringLiteral("SALDOPARZIALE")).asCurrency().isZero() ||
            !dmshared::IBCart(*dm)->fieldByName(QStringLiteral("CUREMATURATE")).asCurrency().isZero();
  bool calcolato = false;
  // Runs while the dialog is open and really rebuilds the quote for the chosen date, so that the
  // new list total can be offered. The captures by reference are sound because exec() returns
  // before these locals end.
  d.onCalcola = [&] {
    RicalcolaDaData(d.Data());
    const Currency total = MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency();
    d.SetListino(total);
    d.SetImporto(total);
    calcolato = true;
    QApplication::beep();
  };
  if (d.exec() != QDialog::Accepted) {
    // A calculation done in a dialog that is then cancelled has already moved the date, so the old
    // one is set again and the list rebuilt.
    if (calcolato) RicalcolaDaData(oldDate);
    return;
  }
  // Read again after the dialog, because onCalcola may have changed it. Starting from 1 March,
  // calculating for the 10th and accepting finds the 10th here, and no second rebuild follows;
  // choosing the 15th after the calculation does cause one.
  const QDate current = start.isNull() ? QDate() : start.asDate();
  if (d.Data() != current) RicalcolaDaData(d.Data());
  // Must follow the rebuild: the discount is worked out against the header's Importo, which
  // depends on the start date.
  ImportoFinale(d.Importo(), d.Metodo(), d.RBPercentuale->isChecked());
}

// Progress totals of the header (entering "Avanzamento cure"): records without an
// amount leave the lists, the others lose their quantity and add up.
void TRegPrevDlg::AggiornaAvanzamento() {
  // With the manual method the four progress totals of the header are not written; the lists are
  // brought up to date if they are stale.
  if (modSconto() == QLatin1String("2")) {
    fillProgress();
    return;
  }
  const TAvanzamento a = TotaliAvanzamento(m_comp.fatte, m_comp.noFatte);
  {
    Guard g(isAuto, true);
    setHeader("ImpFatte", money(a.ImpFatte));
    setHeader("ImpFatteListino", money(a.ImpFatteListino));
    setHeader("ImpNoFatte", money(a.ImpNoFatte));
    setHeader("ImpNoFatteListino", money(a.ImpNoFatteListino));
    // The four setHeader calls share one edit, closed here under isAuto so that the totals do not
    // count as a change by the user.
    MemTablePrevGen->post();
    m_progressStale = true;  // each visit shows the lists afresh
    fillProgress();
  }
}

