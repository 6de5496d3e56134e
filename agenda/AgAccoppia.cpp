// The side-by-side and day views: the view table built from the agenda settings,
// the day's rows, moving over the weekdays the group shows, phone numbers, printing.
#include "AgAccoppia.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

#include "AgendaConfig.h"
#include "AgMain.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "DialogButtons.h"
#include "FontText.h"
#include "Ipc.h"
#include "Prompter.h"
#include "AgGridPaint.h"
#include "AgLocale.h"
#include <QGroupBox>
#include <QRegularExpression>
#include "Report.h"
#include "ReportModel.h"
#include "UserRegistry.h"

using ipc::HWND;
using ipc::LPARAM;
using ipc::LRESULT;
using ipc::UINT;
using ipc::WPARAM;

namespace {
// Builds the per-column field names: nf("A", 2) gives "A2". The tables, the grid model and the
// print template address a column's data through these names, so the numbering has to agree
// between them.
QString nf(const char* f, int n) { return QLatin1String(f) + QString::number(n); }
const char* const kStampaKey = "\\Software\\quor software\\Vudive Zir\\Stampa\\";

// Italian day names when the language texts have none.
const char* const kDefaultDays[] = {"Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato", "Domenica"};
}  // namespace

// ---------------------------------------------------------------- print options

TImpPrintAccoppiataDlg::TImpPrintAccoppiataDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImpPrintAccoppiataDlg"));
  setWindowTitle(QStringLiteral("Opzioni Stampa"));
  auto* lay = new QVBoxLayout(this);
  auto* az = new QGroupBox(QStringLiteral("Azione"));
  auto* azl = new QVBoxLayout(az);
  RadioGroupAzione = new QButtonGroup(this);
  int i = 0;
  for (const char* t : {"Effettua Stampa", "Effettua Anteprima"}) {
    auto* r = new QRadioButton(QString::fromUtf8(t));
    // The ids follow the order of the texts, 0 then 1. Print stores the chosen ids in the registry
    // and checks the buttons by them next time, so reordering the texts would change the meaning
    // of stored options.
    RadioGroupAzione->addButton(r, i++);
    azl->addWidget(r);
  }
  auto* fo = new QGroupBox(QStringLiteral("Formato"));
  auto* fol = new QVBoxLayout(fo);
  RadioGroupFormato = new QButtonGroup(this);
  i = 0;
  for (const char* t : {"Verticale", "Orizzontale"}) {
    auto* r = new QRadioButton(QString::fromUtf8(t));
    RadioGroupFormato->addButton(r, i++);
    fol->addWidget(r);
  }
  auto* form = new QFormLayout;
  EditLarghezza = new QLineEdit;
  EditLarghezza->setObjectName(QStringLiteral("EditLarghezza"));
  EditAltezza = new QLineEdit;
  EditAltezza->setObjectName(QStringLiteral("EditAltezza"));
  form->addRow(QStringLiteral("Larghezza pagina (mm)"), EditLarghezza);
  form->addRow(QStringLiteral("Altezza pagina (mm)"), EditAltezza);
  CBDimAuto = new QCheckBox(QStringLiteral("Larghezza e altezza  automatiche"));
  CBColori = new QCheckBox(QStringLiteral("Stampa a Colori"));
  CheckListAgende = new QListWidget;
  CheckListAgende->setObjectName(QStringLiteral("CheckListAgende"));
  auto* row = new QHBoxLayout;
  row->addWidget(az);
  row->addWidget(fo);
  lay->addLayout(row);
  lay->addLayout(form);
  lay->addWidget(CBDimAuto);
  lay->addWidget(CBColori);
  lay->addWidget(CheckListAgende);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("BtnOk"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"));
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Choosing a format swaps the width and the height.
  connect(RadioGroupFormato, &QButtonGroup::idClicked, this, [this](int) {
    // idClicked comes from a user's click and not from setChecked, so Print can preselect the
    // stored format without swapping the stored sizes.
    const QString w = EditLarghezza->text();
    EditLarghezza->setText(EditAltezza->text());
    EditAltezza->setText(w);
  });
}

// Missing values fall back to a preview in colour on an automatic 210 x 297 page. When
// "curxPortrait" exists it takes precedence over "Formato".
TPrintAccoppiataOptions TPrintAccoppiataOptions::Read() {
  TPrintAccoppiataOptions o;
  settings::UserRegistry reg;
  reg.OpenKey(QString::fromLatin1(kStampaKey), true);
  o.formato = reg.ReadInteger(QStringLiteral("Formato"), 0);
  if (reg.ValueExists(QStringLiteral("curxPortrait"))) o.formato = reg.ReadInteger(QStringLiteral("curxPortrait"), 0);
  o.azione = reg.ReadInteger(QStringLiteral("Azione"), 1);
  o.colori = reg.ReadBool(QStringLiteral("CBColori"), true);
  o.dimAuto = reg.ReadBool(QStringLiteral("CBDimAuto"), true);
  o.wx = reg.ReadString(QStringLiteral("curwxColumn"), QStringLiteral("210")).toDouble();
  o.wy = reg.ReadString(QStringLiteral("curwyColumn"), QStringLiteral("297")).toDouble();
  if (o.wx <= 0) o.wx = 210;
  if (o.wy <= 0) o.wy = 297;
  return o;
}

void TPrintAccoppiataOptions::Write() const {
  settings::UserRegistry reg;
  reg.OpenKey(QString::fromLatin1(kStampaKey), true);
  reg.WriteInteger(QStringLiteral("Formato"), formato);
  reg.WriteInteger(QStringLiteral("Azione"), azione);
  reg.WriteBool(QStringLiteral("CBColori"), colori);
  reg.WriteBool(QStringLiteral("CBDimAuto"), dimAuto);
  reg.WriteString(QStringLiteral("curwxColumn"), QString::number(wx));
  reg.WriteString(QStringLiteral("curwyColumn"), QString::number(wy));
}

// ---------------------------------------------------------------- the view

TAgAccForm::TAgAccForm(QWidget* parent, bool dayView) : TAgAbs(parent), m_dayView(dayView) {
  setObjectName(dayView ? QStringLiteral("AgGiornForm") : QStringLiteral("AgAccForm"));
  setWindowTitle(QStringLiteral("Giorni Accoppiati"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  const TAgTestata testata = CreaHeader();
  BtnTel = new QPushButton(QStringLiteral("Recapiti"));
  BtnTel->setObjectName(QStringLiteral("BtnTel"));
  BtnTel->setToolTip(QStringLiteral("Mostra Recapiti Telefonici"));
  BtnTel->setVisible(false);
  connect(BtnTel, &QPushButton::clicked, this, &TAgAccForm::BtnTelClick);
  testata.layout->insertWidget(2, BtnTel);
  lay->addWidget(Panel2);
  auto* grid = new TAgGrid(this);
  lay->addWidget(grid, 1);

  for (int i = 0; i < 7; ++i) {
    // The seven day names are consecutive texts starting at 48868, Monday first, so DayNames is
    // indexed with dayOfWeek() - 1. An empty text is replaced by the default for the same day.
    QString d = AgLocale().LoadStr(48868 + i);
    DayNames << (d.isEmpty() ? QString::fromUtf8(kDefaultDays[i]) : d);
  }
  // The main program answers "Recapiti" with the same registered message.
  m_window = new ipc::Window(QStringLiteral("TAgGiornForm"), [this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    // This is the return half of BtnTelClick: the request carries this window's handle, and the
    // answer comes back here as text under the same message name.
    if (msg == ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA"))) {
      TelComposti(ipc::TextOf(l));
      return 1;
    }
    return ipc::DefWindowProc(h, msg, w, l);
  }, this);
  // While this constructor runs, the virtual call reaches TAgAccForm's own CreaTabella, even for a
  // derived form. The day layout therefore depends on m_dayView, which the initialiser list has
  // already set.
  CreaTabella();
  ImpostaGriglia(grid, SpeedButton2);
}

TAgAccForm::~TAgAccForm() {
  // Cleared only when it still points here, so destroying an old view doesn't drop a newer one
  // that has become current.
  if (VistaCorrente == this) VistaCorrente = nullptr;
}

// The first load happens here, once; m_shown keeps later shows from reloading the day and moving
// the focus back to the first column. The step 100 is neither a move nor "today": Avanza keeps
// CurData if its weekday is shown, otherwise it goes to the next shown day.
void TAgAccForm::showEvent(QShowEvent* e) {
  TAgAbs::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  if (DM1) DM1->CurMemTable = &kbmMemTable1;
  Avanza(100);
  FocusColumn(1);
  if (cxDBGrid) cxDBGrid->setFocus();
}

// Adds up the agenda counts of the groups before the current one, since listAg holds the groups
// one after another. With counts 3, 2, 4 and indexCurGr 2 the result is 5, a zero-based index. An
// indexCurGr beyond the list stops at the list's end.
int TAgAccForm::PrimaAgendaGruppo() const {
  if (!DM1) return 0;
  int g = 0;
  for (int i = 0; i < DM1->indexCurGr && i < DM1->listNumAg.size(); ++i) g += DM1->listNumAg[i].toInt();
  return g;
}

int TAgAccForm::AgendeGruppo() const {
  if (!DM1) return 0;
  if (m_dayView) return DM1->listAg.empty() ? 0 : 1;
  const int k = DM1->indexCurGr < DM1->listNumAg.size() ? DM1->listNumAg[DM1->indexCurGr].toInt() : 0;
  // The configured count is cut to the agendas really present: a group of 4 starting at index 5 in
  // a list of 7 gives 2. The result can be zero or negative when the group starts at or past the
  // end, which the loops counting from 1 treat as no columns.
  return std::min(k, int(DM1->listAg.size()) - PrimaAgendaGruppo());
}

// Lays out one set of fields per agenda column, plus the shared time field. The table must be
// closed and its fields cleared first, because the number of columns changes with the group.
// CreatedxDBGridColumns then opens it and shows a few of these fields.
void TAgAccForm::CreaTabella() {
  ColonneCambiate();
  kbmMemTable1.close();
  kbmMemTable1.clearFields();
  kbmMemTable1.addField(QStringLiteral("Ora"), ds::FieldType::Time);
  const int k = AgendeGruppo();
  // n counts columns inside the view and starts at 1; it isn't an index into listAg. In a group
  // starting at index 5, column 2 belongs to listAg[6].
  for (int n = 1; n <= k; ++n) {
    kbmMemTable1.addField(nf("A", n), ds::FieldType::String, 200);
    kbmMemTable1.addField(nf("T", n), ds::FieldType::SmallInt);
    kbmMemTable1.addField(nf("S", n), ds::FieldType::SmallInt);
    kbmMemTable1.addField(nf("C", n), ds::FieldType::Integer);
    kbmMemTable1.addField(nf("I", n), ds::FieldType::String, 1);
    kbmMemTable1.addField(nf("B", n), ds::FieldType::String, m_dayView ? 15 : 1);
    kbmMemTable1.addField(nf("M", n), ds::FieldType::Memo);
    kbmMemTable1.addField(nf("P", n), ds::FieldType::SmallInt);
    kbmMemTable1.addField(nf("O", n), ds::FieldType::String, 2);
    kbmMemTable1.addField(nf("N", n), ds::FieldType::SmallInt);
    kbmMemTable1.addField(nf("D", n), ds::FieldType::SmallInt);
    // Present in the day view only, where BtnTelClick collects these codes and TelComposti matches
    // the answers against them.
    if (m_dayView) kbmMemTable1.addField(nf("Badge", n), ds::FieldType::String, 15);
    // TelComposti cuts the text it stores to this same length of 100, so the two have to change
    // together.
    kbmMemTable1.addField(nf("Tel", n), ds::FieldType::String, 100);
  }
  if (m_dayView) BtnTel->setVisible(true);
  CreatedxDBGridColumns(cxDBGrid, kbmMemTable1);
}

void TAgAccForm::CreatedxDBGridColumns(TAgGrid* grid, ds::MemDataSet& dataset) {
  dataset.open();
  QStringList cols{QStringLiteral("Ora")};
  const int k = AgendeGruppo();
  // Zero-based index in listAg of the agenda in column 1. The day view has a single column, so the
  // current agenda's offset is added: a group starting at 5 with indexCurAg 1 gives 6.
  const int g = PrimaAgendaGruppo() + (m_dayView && DM1 ? DM1->indexCurAg : 0);
  for (int n = 1; n <= k; ++n) {
    cols << nf("A", n);
    if (DM1 && g + n - 1 < int(DM1->listAg.size())) model.setColumnLabel(nf("A", n), DM1->listAg[size_t(g + n - 1)].agenda);
  }
  // The day view's columns are Ora, A1, Tel1, which puts the phone numbers at index 2. The
  // setColumnHidden calls in this class rely on that position.
  if (m_dayView && k > 0) cols << QStringLiteral("Tel1");
  model.setColumnLabel(QStringLiteral("Ora"), QString());
  model.setColumnLabel(QStringLiteral("Tel1"), QStringLiteral("Recapiti"));
  model.setColumns(cols);
  // Without a grid the model's columns and labels are still set; just the widget settings below
  // are skipped.
  if (!grid) return;
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  const QFontMetrics fm(grid->font());
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  // The time column is fixed while the others stretch, so it must fit a time by itself: the width
  // of "55:55" in the grid's font plus 5, and no less than 38 pixels.
  grid->setColumnWidth(0, std::max(38, fm.horizontalAdvance(QStringLiteral("55:55")) + 5));
  // The phone column stays hidden until TelComposti receives an answer.
  if (m_dayView) grid->setColumnHidden(2, true);
  if (m_dayView && DM1 && g < int(DM1->listAg.size())) {
    // dxOrari keeps its records in the order of listAg but numbers them from 1, hence index + 1
    // here and in the other setRecNo calls.
    DM1->dxOrari.setRecNo(g + 1);
    ColoraTestata(DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger());
  }
}

QDate TAgAccForm::GiornoVisibile(const QDate& d, int step) const {
  if (!DM1 || DM1->indexCurGr >= int(DM1->GiorniGruppo.size())) return d;
  const auto& days = DM1->GiorniGruppo[size_t(DM1->indexCurGr)];
  // The flags run from Monday at index 0 to Sunday at index 6. At least one must be set before the
  // search below, which would otherwise never end.
  bool any = false;
  for (int v : days) any = any || v != 0;
  if (!any) return d;  // no shown weekday: the day stays
  const auto shown = [&](const QDate& x) { return days[size_t(x.dayOfWeek() - 1)] != 0; };
  if (step == 0) return d;
  QDate x = d;
  // Moves before testing, so a shown d isn't returned for itself: with Monday to Friday shown,
  // Friday and step 1 pass Saturday and Sunday and give Monday. The step has to be 1 or -1,
  // because a multiple of 7 would meet the same weekday forever.
  do x = x.addDays(step);
  while (!shown(x));
  return x;
}

void TAgAccForm::Avanza(int step) {
  std::lock_guard<std::recursive_mutex> lock(ViewLock());
  if (!DM1) return;
  // A day is shown if stepping forward from the day before lands on it. With Monday to Friday
  // shown, Saturday fails, since Friday leads to Monday. When no weekday is shown this is false
  // for every date, but GiornoVisibile then hands CurData back unchanged.
  const auto shown = [&](const QDate& x) { return GiornoVisibile(x.addDays(-1), 1) == x; };
  if (step == 1 || step == -1) {
    CurData = GiornoVisibile(CurData, step);
  } else if (step == 0) {
    // Step 0 means today, or the next shown day when today's weekday is hidden.
    CurData = QDate::currentDate();
    if (!shown(CurData)) CurData = GiornoVisibile(CurData, 1);
  } else if (!shown(CurData)) {
    CurData = GiornoVisibile(CurData, 1);
  }
  const int g = PrimaAgendaGruppo();
  // Step 100 is what showEvent passes for the first display; the column labels are then taken
  // again from listAg when isAgSql is set.
  if (!m_dayView && DM1->isAgSql && step == 100)
    for (int n = 1; n <= AgendeGruppo(); ++n)
      if (g + n - 1 < int(DM1->listAg.size())) model.setColumnLabel(nf("A", n), DM1->listAg[size_t(g + n - 1)].agenda);
  CreaOrari();
  if (auto* w = AgendaWindow()) w->MostraData(CurData);
  if (m_dayView) {
    // The day view can change agenda without rebuilding its columns, so the label and the header
    // colour are set again from indexCurAg on each move.
    const int a = g + DM1->indexCurAg;
    if (a < int(DM1->listAg.size())) {
      model.setColumnLabel(QStringLiteral("A1"), DM1->listAg[size_t(a)].agenda);
      DM1->dxOrari.setRecNo(a + 1);
      ColoraTestata(DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger());
    }
    // CreaOrari has just emptied the table and the phone numbers with it, so the column is hidden
    // again until the next answer.
    if (cxDBGrid) cxDBGrid->setColumnHidden(2, true);
  }
}

void TAgAccForm::CreaOrari() {
  if (!DM1) return;
  const int g = PrimaAgendaGruppo() + (m_dayView ? DM1->indexCurAg : 0);
  const int k = AgendeGruppo();
  if (g >= int(DM1->listAg.size()) || k == 0) return;
  // The first agenda in the view sets the opening time, closing time and interval of the rows for
  // all its columns.
  DM1->dxOrari.setRecNo(g + 1);
  // An interval of 0 would keep the row loop below from advancing, so it is raised to at least one
  // minute.
  const int interv = std::max(1, DM1->dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger());
  // Finterv is the interval as a fraction of a day: 15 minutes give 15 / 1440, about 0.0104.
  DM1->Finterv = interv / 1440.0;
  const QTime oraIn = DM1->dxOrari.fieldByName(QStringLiteral("OraIn")).asTime();
  const QTime oraFin = DM1->dxOrari.fieldByName(QStringLiteral("OraFin")).asTime();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  DM1->CurMemTable = &kbmMemTable1;
  ds::MemDataSet& t = kbmMemTable1;
  // Read before the table is emptied, because refilling moves the focus.
  const int colonna = FocusedTag();
  t.disableControls();
  loadData = true;
  try {
    const int wd = CurData.dayOfWeek() - 1;
    Panel2Text->setText(QStringLiteral("%1 %2").arg(DayNames.value(wd), CurData.toString(QStringLiteral("dd/MM/yyyy"))));
    t.open();
    const int tag = t.tag();
    t.setTag(-1);
    t.emptyTable();
    t.setTag(tag);
    // Rows run one interval past closing time. From 08:00 to 19:00 every 30 minutes, last is 1140
    // + 30 = 1170, so the final row is 19:30. The loop also stops before minute 1440, where adding
    // seconds to a QTime would wrap to 00:00.
    const int last = oraFin.msecsSinceStartOfDay() / 60000 + interv;
    const int attSel = AgendaWindow() ? AgendaWindow()->AttivitaSelezionata : 0;
    int pos = 0;
    RigaDiOra.clear();
    const int oraField = t.fieldByName(QStringLiteral("Ora")).index();
    for (int m = oraIn.msecsSinceStartOfDay() / 60000; m <= last && m < 24 * 60; m += interv, ++pos) {
      t.append();
      t.field(oraField).setAsTime(QTime(0, 0).addSecs(m * 60));
      // Maps a row's minute of the day to its position: with an opening at 08:00 and 30-minute
      // rows, 480 gives 0 and 510 gives 1.
      RigaDiOra.insert(m, pos);
      try {
        for (int n = 1; n <= k; ++n) SegniCella(pos, size_t(g + n - 1), n, size_t(wd), attSel);
      } catch (const std::exception&) {
        // The remaining agendas of the row stay without marks.
      }
      t.post();
    }
    // One read transaction per database for the whole day, committed at the end.
    std::vector<db::Transaction*> used;
    // Agendas can share a transaction, so the pointers already used are remembered and each is
    // started and later committed once. A null transaction is ignored.
    const auto useTransaction = [&used](db::Transaction* tr) {
      if (!tr || std::find(used.begin(), used.end(), tr) != used.end()) return;
      tr->startIfNeeded();
      used.push_back(tr);
    };
    if (!DM1->listTR.empty()) useTransaction(DM1->listTR.front().get());
    for (int n = 1; n <= k; ++n) {
      const size_t a = size_t(g + n - 1);
      DM1->dxOrari.setRecNo(int(a) + 1);
      ds::SqlDataSet* d = DM1->listAg[a].dataset;
      if (d) useTransaction(d->transaction());
      DM1->DSAg = d;
      paramD1 = paramD2 = CurData;
      // Called before the test on d, so agendas without a dataset pass through here too.
      DM1->Gest_Attivita_Spostate(CurData, CurData, DM1->listAg[a].file, t, n);
      if (!d) continue;
      // The dataset is closed before its parameters change, so that open runs the query for the
      // new day. D1 and D2 are the ends of the period, here the same date.
      d->close();
      d->setParam(QStringLiteral("D1"), CurData);
      d->setParam(QStringLiteral("D2"), CurData);
      d->open();
      for (d->first(); !d->eof(); d->next()) CaricaAppuntamento(*d, n, m_dayView || ShowMemo, true, m_dayView);
      d->close();
    }
    for (db::Transaction* tr : used)
      if (tr->inTransaction()) tr->commit();
    DM1->Gest_OreVisibili(&t);
  } catch (...) {
    // Undoes what was set before the try block and passes the exception on; without this the grid
    // would stay disabled and the wait cursor would remain.
    t.enableControls();
    loadData = false;
    QApplication::restoreOverrideCursor();
    throw;
  }
  t.enableControls();
  // Refilling the table put the grid on the first agenda: the one the user was on stays focused.
  if (colonna > 1) FocusColumn(colonna);
  loadData = false;
  QApplication::restoreOverrideCursor();
  // The current cell still refers to the day loaded before, so it is worked out again for the
  // focused column.
  GetEditParam(-1);
}

void TAgAccForm::GetEditParam(int column) {
  if (!DM1) return;
  CurDataEdit = CurData;
  curDay = DayNames.value(CurData.dayOfWeek() - 1);
  // -1 stands for the focused column. The result is raised to at least 1, since columns holding
  // agendas are numbered from 1.
  if (column == -1) column = std::max(1, FocusedTag());
  ImpostaCellaCorrente(PrimaAgendaGruppo() + column - 1 + (m_dayView ? DM1->indexCurAg : 0), column);
}

void TAgAccForm::onFocusedColumnChanged(int n) {
  // The day view's agenda is always in column 1, so passing that on would reset indexCurAg to 0
  // and lose the agenda the user chose.
  if (!m_dayView) ChangeColumn(n);
}

// The leading :: selects the free function; without it the name would find this member and its
// single parameter.
void TAgAccForm::ColoraTestata(TColor colour) { ::ColoraTestata({Panel2, Shape1, Panel2Text, SpeedButton2, nullptr}, colour); }

void TAgAccForm::ChangeColumn(int column) {
  if (!DM1) return;
  // The indexes are stored before the range check, so a column with no agenda behind it still
  // changes them and leaves only the header colour as it was.
  DM1->indexCurAg = column - 1;
  const int a = PrimaAgendaGruppo() + column - 1;
  CurFocusedAbsAg = a;
  DM1->CurFocusedAbsAg = a;
  if (a < 0 || a >= int(DM1->listAg.size())) return;
  DM1->dxOrari.setRecNo(a + 1);
  ColoraTestata(DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger());
}

// ---------------------------------------------------------------- phone numbers (day view)

void TAgAccForm::BtnTelClick() {
  // Collects the non-empty codes of the day's rows and sends them to the main program, one per
  // line. Nothing is sent when there are no codes or no main window. The numbers don't come back
  // from this call: they reach TelComposti through m_window.
  QStringList codes;
  const int rows = kbmMemTable1.recordCount();
  for (int r = 0; r < rows; ++r) {
    const QString b = CellValue(r, QStringLiteral("Badge"), 1).toString();
    if (!b.isEmpty()) codes << b;
  }
  if (codes.isEmpty()) return;
  const HWND main = AgMainProgramWindow();
  if (!main) return;
  ipc::SendTextMessage(main, ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA")), m_window->handle(),
                       codes.join(QStringLiteral("\r\n")));
}

void TAgAccForm::TelComposti(const QString& text) {
  // Each line of the answer is a code, a tab and the phone text; lines without a tab are skipped.
  // For "A7", tab, "123", the rows whose Badge1 is A7 get 123 in Tel1.
  ds::MemDataSet& t = kbmMemTable1;
  if (!t.findField(QStringLiteral("Tel1"))) return;
  // The search below moves the table's current record, so its number is kept and restored at the
  // end. The test there skips the case of no current record.
  const int rec = t.recNo();
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
    const int tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    const QString code = line.left(tab);
    const QString tel = line.mid(tab + 1).left(100);
    for (t.first(); !t.eof(); t.next()) {
      // A code can occur in several rows, so the scan goes on after a match. Rows already filled
      // are left alone, so the first line for a code wins over later ones.
      if (t.fieldByName(QStringLiteral("Tel1")).asString().isEmpty() &&
          t.fieldByName(QStringLiteral("Badge1")).asString() == code) {
        t.edit();
        t.fieldByName(QStringLiteral("Tel1")).setAsString(tel);
        t.post();
      }
    }
  }
  if (rec > 0) t.setRecNo(rec);
  if (cxDBGrid) cxDBGrid->setColumnHidden(2, false);
}

// ---------------------------------------------------------------- printing the day

void TAgAccForm::CreaTabellaStampa(const QList<bool>& ticked) {
  // Copies the day's rows into kbmMemTable2 for the ticked columns. The fields keep the view's
  // column numbers: with the first and third of three ticked, strAgStampa is "101", numAgStampa is
  // 2, and the fields are numbered 1 and 3. TemplateStampa needs both values, so this has to run
  // first.
  kbmMemTable2.close();
  kbmMemTable2.clearFields();
  kbmMemTable2.addField(QStringLiteral("Ora"), ds::FieldType::Time);
  strAgStampa.clear();
  numAgStampa = 0;
  for (int n = 1; n <= ticked.size(); ++n) {
    strAgStampa += ticked[n - 1] ? QLatin1Char('1') : QLatin1Char('0');
    if (!ticked[n - 1]) continue;
    ++numAgStampa;
    kbmMemTable2.addField(nf("A", n), ds::FieldType::String, 40);
    kbmMemTable2.addField(nf("S", n), ds::FieldType::SmallInt);
    kbmMemTable2.addField(nf("C", n), ds::FieldType::Integer);
  }
  kbmMemTable2.open();
  const int rows = kbmMemTable1.recordCount();
  for (int r = 0; r < rows; ++r) {
    kbmMemTable2.append();
    kbmMemTable2.fieldByName(QStringLiteral("Ora")).setAsTime(OraRiga(r));
    for (int n = 1; n <= ticked.size(); ++n) {
      if (!ticked[n - 1]) continue;
      // Cut to the 40 characters the print field was created with.
      kbmMemTable2.fieldByName(nf("A", n)).setAsString(CellText(r, n).left(40));
      kbmMemTable2.fieldByName(nf("S", n)).setValue(CellValue(r, QStringLiteral("S"), n));
      kbmMemTable2.fieldByName(nf("C", n)).setValue(CellValue(r, QStringLiteral("C"), n));
    }
    kbmMemTable2.post();
  }
  kbmMemTable2.first();
}

QByteArray TAgAccForm::TemplateStampa() const {
  const auto q = [](const QString& s) {
    QString e = s;
    // Backslashes are doubled first; in the other order, those added in front of the quotes would
    // be doubled too.
    e.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + e + QLatin1Char('"');
  };
  // With automatic size, the stored numbers decide just the orientation: wider than high gives 297
  // x 210, otherwise 210 x 297. With automatic size off they are the page size itself and the page
  // is declared portrait.
  const bool landscape = CBDimAutoApp ? curwxColumn > curwyColumn : false;
  const double w = CBDimAutoApp ? (landscape ? 297 : 210) : curwxColumn;
  const double h = CBDimAutoApp ? (landscape ? 210 : 297) : curwyColumn;
  const double pw = CBDimAutoApp ? (landscape ? 297 : 210) : curwxColumn;
  const double timeW = 12;
  // The width left after two 10 mm margins and the 12 mm time column, shared by the printed
  // agendas: on a 210 mm page with two agendas, (210 - 20 - 12) / 2 = 89 mm. Zero agendas would
  // divide by zero, hence the test.
  const double colW = numAgStampa > 0 ? (pw - 20 - timeW) / numAgStampa : 0;
  QString t = QStringLiteral("LMREPORT 1\n");
  // The page line gives the paper upright plus an orientation, so the sides are swapped for
  // landscape: 297 x 210 is written as width 210, height 297, landscape.
  t += QStringLiteral("page paper=Custom width=%1 height=%2 orientation=%3 left=10 top=10 right=10 bottom=10\n")
           .arg(landscape ? h : w)
           .arg(landscape ? w : h)
           .arg(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
  for (const char* v : {"PCount", "Header", "DATA", "Cell", "Cl"})
    t += QStringLiteral("variable name=%1 value=\"''\"\n").arg(q(QLatin1String(v)));
  t += QStringLiteral("band type=PageHeader name=Header1 height=14\n");
  t += QStringLiteral("object kind=text name=MemoData left=0 top=0 width=%1 height=6 text=\"[DATA]\" size=10 bold=1\n")
           .arg(pw - 20);
  double x = timeW;
  int k = 0;
  // Names carry the view's column number while x advances for printed columns only. With "101" the
  // headers are Header1 and Header3, side by side; Print reads the number back from the name to
  // find the fields.
  for (int n = 1; n <= strAgStampa.size(); ++n) {
    if (strAgStampa.at(n - 1) != QLatin1Char('1')) continue;
    t += QStringLiteral("object kind=text name=Header%1 left=%2 top=7 width=%3 height=6 text=\"[Header]\" size=10 "
                        "frame=1 halign=center\n")
             .arg(n)
             .arg(x)
             .arg(colW);
    x += colW;
    ++k;
  }
  t += QStringLiteral("band type=MasterData name=MasterData1 height=5 dataset=frDBDataset1\n");
  t += QStringLiteral("object kind=rect name=OraBack left=0 top=0 width=%1 height=5 fill=#c0c0c0\n").arg(timeW);
  t += QStringLiteral("object kind=text name=Ora left=0 top=0 width=%1 height=5 text=\"[frDBDataset1.\\\"Ora\\\"]\" "
                      "size=9 frame=1\n")
           .arg(timeW);
  x = timeW;
  for (int n = 1; n <= strAgStampa.size(); ++n) {
    if (strAgStampa.at(n - 1) != QLatin1Char('1')) continue;
    // A 3 mm strip at the left of the column takes the agenda colour and the text gets the rest:
    // of 89 mm, 3 for the strip and 86 for the cell.
    t += QStringLiteral("object kind=rect name=Cl%1 left=%2 top=0 width=3 height=5\n").arg(n).arg(x);
    t += QStringLiteral("object kind=text name=Cell%1 left=%2 top=0 width=%3 height=5 text=\"[Cell]\" size=9 "
                        "frame=1 wordwrap=0\n")
             .arg(n)
             .arg(x + 3)
             .arg(colW - 3);
    x += colW;
  }
  t += QStringLiteral("end\n");
  Q_UNUSED(k);
  return t.toUtf8();
}

void TAgAccForm::Print() {
  TImpPrintAccoppiataDlg dlg(this);
  TPrintAccoppiataOptions o = TPrintAccoppiataOptions::Read();
  // QButtonGroup::button returns null for an unknown id, so a stored value outside 0 and 1 is
  // clamped before it is used.
  dlg.RadioGroupAzione->button(std::clamp(o.azione, 0, 1))->setChecked(true);
  dlg.RadioGroupFormato->button(std::clamp(o.formato, 0, 1))->setChecked(true);
  dlg.CBColori->setChecked(o.colori);
  dlg.CBDimAuto->setChecked(o.dimAuto);
  dlg.EditLarghezza->setText(QString::number(o.wx));
  dlg.EditAltezza->setText(QString::number(o.wy));
  const int g = PrimaAgendaGruppo();
  for (int n = 1; n <= AgendeGruppo(); ++n) {
    auto* it = new QListWidgetItem(DM1 && g + n - 1 < int(DM1->listAg.size()) ? DM1->listAg[size_t(g + n - 1)].agenda
                                                                               : QString());
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
    dlg.CheckListAgende->addItem(it);
  }
  IsEdit = true;
  const int result = DialogHook ? DialogHook(dlg) : dlg.exec();
  IsEdit = false;
  if (result != QDialog::Accepted) return;
  bool okW = false, okH = false;
  // A decimal comma is accepted: "210,5" is read as 210.5.
  const double wx = dlg.EditLarghezza->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&okW);
  const double wy = dlg.EditAltezza->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&okH);
  if (!okW || !okH) {
    // Names the width first if both are wrong. Returning here leaves the print state and the
    // stored options as they were.
    ui::error(QStringLiteral("'%1' non è un valore numerico valido").arg(!okW ? dlg.EditLarghezza->text() : dlg.EditAltezza->text()));
    return;
  }
  cbcoloriapp = dlg.CBColori->isChecked();
  curwxColumn = wx;
  curwyColumn = wy;
  curxPortrait = dlg.RadioGroupFormato->checkedId();
  CBDimAutoApp = dlg.CBDimAuto->isChecked();
  QList<bool> ticked;
  for (int i = 0; i < dlg.CheckListAgende->count(); ++i) ticked << (dlg.CheckListAgende->item(i)->checkState() == Qt::Checked);
  CreaTabellaStampa(ticked);
  rpt::Report frxReport1(this);
  frxReport1.FileName = QStringLiteral("Agenda giornaliera");
  frxReport1.setProperty("TimeFormat", agenda::AgendaTimeFormat());
  frxReport1.LoadFromStream(TemplateStampa());
  frxReport1.SetDataSet(QStringLiteral("frDBDataset1"), &kbmMemTable2);
  frxReport1.SetVariable(QStringLiteral("PCount"), QString::number(numAgStampa));
  frxReport1.SetVariable(QStringLiteral("DATA"), rpt::Report::QuotedString(Panel2Text->text()));
  // Called for the report's objects before they print. The object's name tells its kind and, after
  // the prefix, its column: "Cell3" gives n = 3 and the fields S3 and A3 of the print table's
  // current record.
  frxReport1.OnBeforePrint = [this](rpt::ReportObject& obj) {
    int n = 0;
    if (obj.name.startsWith(QLatin1String("Header"))) {
      n = obj.name.mid(6).toInt();
      if (n > 0) obj.text = model.headerData(ModelColumnOf(n), Qt::Horizontal).toString();
      return;
    }
    if (obj.name.startsWith(QLatin1String("Cell"))) {
      n = obj.name.mid(4).toInt();
      // A row whose S field is 1 prints a ditto mark in place of its text.
      obj.text = kbmMemTable2.fieldByName(nf("S", n)).asInteger() == 1
                     ? QStringLiteral("   \"")
                     : kbmMemTable2.fieldByName(nf("A", n)).asString();
    } else if (obj.name.startsWith(QLatin1String("Cl"))) {
      n = obj.name.mid(2).toInt();
      // Colour 0 means no fill, and printing without colours takes the same path by forcing 0.
      const int c = cbcoloriapp ? kbmMemTable2.fieldByName(nf("C", n)).asInteger() : 0;
      obj.fill = c != 0 ? ColorToQColor(c) : QColor();
    }
  };
  const int azione = dlg.RadioGroupAzione->checkedId();
  if (frxReport1.PrepareReport()) {
    if (OutputHook)
      OutputHook(frxReport1, azione);
    else if (azione == 1)
      frxReport1.ShowPreview(this);
    else
      frxReport1.Print(this);
  } else {
    ui::error(frxReport1.ErrorText());
  }
  // The options are stored even if the report couldn't be prepared; cancelling or an invalid size
  // returns earlier and stores nothing.
  TPrintAccoppiataOptions s;
  s.formato = curxPortrait;
  s.azione = azione;
  s.colori = cbcoloriapp;
  s.dimAuto = CBDimAutoApp;
  s.wx = curwxColumn;
  s.wy = curwyColumn;
  s.Write();
  // Closed last, because the report and its callback read this table while they work.
  kbmMemTable2.close();
}
