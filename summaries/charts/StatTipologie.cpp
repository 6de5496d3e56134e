/*
 * Totals the prices of done treatments by type, treatment or operator and shows them in a grid and
 * a bar chart, with a dialog that gives treatments another type code. Avvia copies the choices
 * into stats, lets it prepare its table and load the ticked files, then computes the total and
 * draws the bars. Unlike the month-by-year screens it loads within the call, without a thread of
 * its own. The grid, the chart and the report share stats.dxMemData1, and deleting a row there
 * redraws the chart. TCambiaTipolgiaDlg works on the period form's files and keeps its list in the
 * same order as theirs.
 */
#include "StatTipologie.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "ChartScreens.h"
#include "DatiGenForm.h"
#include "SqlDataSet.h"
#include "GridView.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepBarChart.h"
#include "RiepMovements.h"
#include "RiepProgress.h"

namespace {

// Each button's id is its position in items, which is what checkedId() later returns, so
// reordering the captions changes the meaning of a choice. The checked argument must be a valid
// position. The button group is handed back through the reference and belongs to the box.
QGroupBox* radioGroup(const char* name, const QStringList& items, int columns, int checked, QButtonGroup*& group) {
  auto* box = new QGroupBox;
  box->setObjectName(QString::fromLatin1(name));
  auto* l = new QGridLayout(box);
  group = new QButtonGroup(box);
  // Rounds up, so the last column may be shorter. Four items in two columns give (4 + 2 - 1) / 2 =
  // 2 per column, and item 3 lands in row 1, column 1.
  const int perColumn = (int(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i]);
    group->addButton(b, i);
    l->addWidget(b, i % perColumn, i / perColumn);
  }
  group->button(checked)->setChecked(true);
  return box;
}

}  // namespace

TStatTipologieFrm::TStatTipologieFrm(QWidget* parent, const QDate& today) : TRiepForm(parent) {
  setObjectName(QStringLiteral("StatTipologieFrm"));
  setWindowTitle(QStringLiteral("Grafici economici sulle statistiche cliniche"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* choices = new QFormLayout;
  ComboBoxAnno = new QComboBox;
  ComboBoxAnno->setObjectName(QStringLiteral("ComboBoxAnno"));
  ComboBoxAnno->addItems({QStringLiteral("tutte le prestazioni nei file"), QStringLiteral("In base al periodo selezionato")});
  // The years follow the two fixed entries, so Avvia can treat index 0 as no limit, 1 as the
  // form's period and 2 or more as a year. The first year added is preselected.
  AddYears(ComboBoxAnno, today.year());
  ComboBoxAnno->setCurrentIndex(2);
  choices->addRow(QStringLiteral("Periodo"), ComboBoxAnno);
  ComboBoxTipo = new QComboBox;
  ComboBoxTipo->setObjectName(QStringLiteral("ComboBoxTipo"));
  ComboBoxTipo->addItems({QStringLiteral("Tipologie di prestazione"), QStringLiteral("Prestazione"), QStringLiteral("Operatore")});
  ComboBoxTipo->setCurrentIndex(0);
  choices->addRow(QStringLiteral("Statistiche economiche per"), ComboBoxTipo);
  top->addLayout(choices);
  // List prices, id 1, are preselected; Avvia compares against that id.
  RGPrezzi = radioGroup("RGPrezzi", {QStringLiteral("Prezzi scontati"), QStringLiteral("Prezzi di listino")}, 1, 1, RGPrezziButtons);
  top->addWidget(RGPrezzi);
  RGFatt = radioGroup("RGFatt",
                      {QStringLiteral("Prestazioni fatte e pagate"), QStringLiteral("Prestazioni fatte e fatturate"),
                       QStringLiteral("Prestazioni fatte e fatturate e pagate"), QStringLiteral("Prestazioni fatte")},
                      2, 3, RGFattButtons);
  top->addWidget(RGFatt);
  SpeedButton2 = new QToolButton;
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setText(QStringLiteral("Cambia tipologia"));
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  top->addWidget(SpeedButton2);
  top->addStretch(1);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  LabelTot = new QLabel;
  LabelTot->setObjectName(QStringLiteral("LabelTot"));
  ll->addWidget(LabelTot);
  cxGrid1ViewGraf_Clin = new ui::TGridView;
  cxGrid1ViewGraf_Clin->setObjectName(QStringLiteral("cxGrid1ViewGraf_Clin"));
  cxGrid1ViewGraf_Clin->setDataSet(&stats.dxMemData1);
  ll->addWidget(cxGrid1ViewGraf_Clin, 1);
  split->addWidget(left);
  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  auto* banner = new QLabel(QStringLiteral("Dati economici estratti dai prezzi inseriti in cartella clinica per ogni prestazione"));
  banner->setObjectName(QStringLiteral("LabelBanner"));
  rl->addWidget(banner);
  DBChart1 = new TRiepBarChart(TRiepBarChart::Style{true, true, true});
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  rl->addWidget(DBChart1, 1);
  split->addWidget(right);
  split->setStretchFactor(1, 2);
  outer->addWidget(split, 1);

  // A row deleted from the table must leave the chart too. The handler redraws from what remains,
  // without loading again.
  stats.dxMemData1.afterDelete = [this](ds::DataSet&) { DrawChart(); };

  cxGrid = {cxGrid1ViewGraf_Clin, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Grafici Clinici"), QString(), QString()};
  InitGridViews(cxGrid1ViewGraf_Clin, nullptr);
  cxGrid1ViewGraf_Clin->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &stats.dxMemData1);
  frxReport = &frxReport1;
  frxDBDS1 = &stats.dxMemData1;
  if (TDatiGenForm* form = PeriodForm()) {
    // Only the first configuration row counts: an IDLE_TIMER of 0 there hides the RGFatt choices,
    // and with no row they stay visible. Hidden, the group still has button 3 checked, so Avvia
    // goes on passing "Prestazioni fatte".
    bool noTimer = false;
    EachConfigRow(form->IBImpClin, [&noTimer](ds::DataSet& d) {
      if (d.recNo() == 1) noTimer = d.fieldByName(QStringLiteral("IDLE_TIMER")).asInteger() == 0;
    });
    RGFatt->setHidden(noTimer);
  }
  LoadTemplates(QStringLiteral("Grafici_Clinici"));
}

TStatTipologieFrm::~TStatTipologieFrm() {
  // The handler captures this and draws on the chart, so it is removed before the form is taken
  // apart.
  stats.dxMemData1.afterDelete = nullptr;
  Destroy();
}

// The order matters: stats must have its choices before Prepare builds the table, and the table
// must exist before the grid is attached and the files are loaded. Without a period form nothing
// happens.
void TStatTipologieFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int anno = ComboBoxAnno->currentIndex();
  // The titles are kept in members because DrawChart also runs after a row is deleted. They then
  // still describe the loaded data, even if the combo boxes have been changed since.
  ChartTitle[0] = LoadLocalizedString(52141).arg(ComboBoxTipo->currentText());
  ChartTitle[1] = anno == 0   ? QStringLiteral("Tutte le prestazioni nei file")
                  : anno == 1 ? LoadLocalizedString(52140).arg(QLocale().toString(form->From(), QLocale::ShortFormat),
                                                               QLocale().toString(form->To(), QLocale::ShortFormat))
                              : LoadLocalizedString(52139).arg(ComboBoxAnno->currentText());
  // The combo index is cast straight to the enumeration, so the entries of ComboBoxTipo must stay
  // in the order of its values.
  stats.grouping = charts::TGrouping(ComboBoxTipo->currentIndex());
  stats.listPrices = RGPrezziButtons->checkedId() == 1;
  stats.rgFatt = RGFattButtons->checkedId();
  // From index 2 on the chosen year is found only in the entry's text, so both index and text are
  // passed.
  stats.withDates = charts::TypeWindow(anno, ComboBoxAnno->currentText(), form->From(), form->To(), stats.D1, stats.D2);
  // The list stays empty when grouping by single treatment; types and operators are read from the
  // files' lists beforehand.
  std::vector<std::pair<QString, QString>> groups;
  if (stats.grouping == charts::TGrouping::Tipologia) groups = TreatmentTypes(*form);
  else if (stats.grouping == charts::TGrouping::Operatore) groups = Operators(*form, true);
  stats.Prepare(groups);
  // the columns made again from the table's fields
  cxGrid1ViewGraf_Clin->setDataSet(&stats.dxMemData1);
  QApplication::restoreOverrideCursor();
  const std::vector<db::Database*> files = TickedFiles(*form);
  {
    // The block ends the load helper's life before the total and the chart are made.
    TRiepLoad load(this, form);
    stats.onFileError = load.FileError();
    stats.stopRequested = load.Stop();
    stats.Load(files);
    load.Finish(stats.stopped);
  }
  Currency total;
  // A stopped load does not return early, so the total and the chart then cover what the table
  // holds at that point.
  if (stats.CalcolaPerc(&total)) LabelTot->setText(QStringLiteral("Totale ") + QStringLiteral("€ ") + total.toString(2, true));
  DrawChart();
}

// Called after a load and after each deletion from the table. It reads the bars from stats again
// each time, so no copy has to be kept in step.
void TStatTipologieFrm::DrawChart() {
  QStringList labels;
  QList<double> values;
  for (const auto& [label, value] : stats.Bars()) {
    labels << label;
    values << value;
  }
  DBChart1->ShowValues(labels, values);
  // Set after the values, on the chart the view holds by then. The title is rendered as HTML, so
  // the tag puts the period on a second line.
  DBChart1->chart()->setTitle(ChartTitle[0] + QStringLiteral("<br>") + ChartTitle[1]);
}

QString TStatTipologieFrm::PeriodoText() const {
  TDatiGenForm* form = PeriodForm();
  if (!form) return {};
  return QStringLiteral("Grafico ") + ComboBoxTipo->currentText() + QStringLiteral(": Periodo dal ") +
         QLocale().toString(form->From(), QLocale::ShortFormat) + QStringLiteral(" al ") +
         QLocale().toString(form->To(), QLocale::ShortFormat);
}

void TStatTipologieFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  // The text goes in as a quoted string. The base class prepares the report first.
  frxReport1.SetVariable(QStringLiteral("Periodo"), rpt::Report::QuotedString(PeriodoText()));
}

void TStatTipologieFrm::SpeedButton2Click() {
  TCambiaTipolgiaDlg dlg(PeriodForm(), this);
  // When the hook is set it receives the dialog in place of the modal exec, so the dialog can be
  // driven by code. In both cases the dialog ends with this method and must not be kept.
  if (RunCambiaTipologia) RunCambiaTipologia(dlg);
  else dlg.exec();
}

// --- TCambiaTipolgiaDlg

TCambiaTipolgiaDlg::TCambiaTipolgiaDlg(TDatiGenForm* form, QWidget* parent) : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("CambiaTipolgiaDlg"));
  auto* l = new QVBoxLayout(this);
  LabelInfo = new QLabel;
  LabelInfo->setWordWrap(true);
  l->addWidget(LabelInfo);
  RxCheckListBox1 = new QListWidget;
  RxCheckListBox1->setObjectName(QStringLiteral("RxCheckListBox1"));
  l->addWidget(RxCheckListBox1);
  auto* f = new QFormLayout;
  ComboBoxTipo = new QComboBox;
  ComboBoxTipo->setObjectName(QStringLiteral("ComboBoxTipo"));
  LabelTipo = new QLabel;
  f->addRow(LabelTipo, ComboBoxTipo);
  EditSigla = new QLineEdit;
  EditSigla->setObjectName(QStringLiteral("EditSigla"));
  EditSigla->setMaxLength(9);
  LabelSigla = new QLabel;
  f->addRow(LabelSigla, EditSigla);
  DateTimePicker1 = new QDateEdit;
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker2 = new QDateEdit;
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setCalendarPopup(true);
  LabelDal = new QLabel;
  LabelAl = new QLabel;
  f->addRow(LabelDal, DateTimePicker1);
  f->addRow(LabelAl, DateTimePicker2);
  l->addLayout(f);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton;
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  // Together with Cancel as the default button, this makes Enter close the dialog rather than
  // start the change; OK has to be pressed on purpose.
  OKBtn->setAutoDefault(false);
  CancelBtn = new QPushButton;
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setDefault(true);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  l->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  // Without a form the lists stay empty. No type can then be chosen, and OKBtnClick returns at its
  // first check.
  if (m_form) {
    for (int i = 0; i < m_form->FileCount(); ++i) {
      // Row i is the form's file i. OKBtnClick relies on this when it opens files and names them
      // in messages, so no row may be left out or sorted.
      auto* it = new QListWidgetItem(m_form->FileCaption(i), RxCheckListBox1);
      // A file the period form does not use (unticked, or its password refused) is not written.
      const bool usable = m_form->FileTicked(i);
      it->setFlags(usable ? (it->flags() | Qt::ItemIsUserCheckable) : (it->flags() & ~Qt::ItemIsEnabled));
      it->setCheckState(usable ? Qt::Checked : Qt::Unchecked);
    }
    // The code comes before the equals sign, where OKBtnClick cuts it off again.
    for (const auto& [sigla, descr] : TreatmentTypes(*m_form)) ComboBoxTipo->addItem(sigla + QLatin1Char('=') + descr);
    DateTimePicker1->setDate(m_form->From());
    DateTimePicker2->setDate(m_form->To());
  }
  // Adding the first item to an empty combo box selects it. Clearing the selection makes the user
  // pick a type, and OKBtnClick refuses to go on without one.
  ComboBoxTipo->setCurrentIndex(-1);
  setFixedSize(sizeHint().expandedTo(QSize(420, 380)));
  Localize();
}

// The texts are loaded again at each showing, so they follow the language in use then rather than
// at construction.
void TCambiaTipolgiaDlg::showEvent(QShowEvent* e) {
  Localize();
  QDialog::showEvent(e);
}

void TCambiaTipolgiaDlg::Localize() {
  setWindowTitle(LoadLocalizedString(52193));
  CancelBtn->setText(LoadLocalizedString(52194));
  LabelInfo->setText(LoadLocalizedString(52195));
  LabelTipo->setText(LoadLocalizedString(52196));
  LabelSigla->setText(LoadLocalizedString(52197));
  LabelDal->setText(LoadLocalizedString(52198));
  LabelAl->setText(LoadLocalizedString(52199));
  OKBtn->setText(LoadLocalizedString(52200));
}

// Changes the type of one treatment code within the chosen dates, file by file, after a
// confirmation. Spaces around the code are dropped, " A1 " becoming "A1"; an empty code or no
// chosen type ends the call silently. The dialog stays open afterwards, so another code can
// follow.
void TCambiaTipolgiaDlg::OKBtnClick() {
  const QString code = EditSigla->text().trimmed();
  if (code.isEmpty() || ComboBoxTipo->currentIndex() < 0) return;
  const QString type = ComboBoxTipo->currentText().section(QLatin1Char('='), 0, 0);
  if (ui::messageDlg(LoadLocalizedString(52201) + code + LoadLocalizedString(52202) + type, ui::Kind::Confirmation,
                     {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Ok, LoadLocalizedString(52203)) != ui::Button::Ok)
    return;
  // Keeps one entry per list row, null for a file that is unticked or could not be opened.
  // Skipping such entries would shift the index that the error callback uses to find the caption.
  // With files 0 and 2 ticked, the list is file, null, file.
  std::vector<db::Database*> files;
  QStringList failed;
  for (int i = 0; i < RxCheckListBox1->count(); ++i) {
    db::Database* d = nullptr;
    if (RxCheckListBox1->item(i)->checkState() == Qt::Checked && m_form) {
      d = m_form->OpenDataFile(i);
      // A file that cannot be opened is noted and the loop goes on, so the others are still
      // changed.
      if (!d) failed << QStringLiteral("%1: file non raggiungibile").arg(m_form->FileCaption(i));
    }
    files.push_back(d);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The callback adds the reason for a failed file to the same list as the unreachable ones, so
  // the closing message names both kinds together.
  const int done = ChangeTreatmentType(files, code, type, DateTimePicker1->date(), DateTimePicker2->date(),
                                       [&](int i, const QString& why) {
                                         failed << QStringLiteral("%1: %2").arg(m_form->FileCaption(i), why);
                                       });
  QApplication::restoreOverrideCursor();
  QString text = LoadLocalizedString(52204).arg(done);
  if (!failed.isEmpty())
    text += QStringLiteral("\n\nTipologia non sostituita in questi file (nessuna modifica):\n") + failed.join(QLatin1Char('\n'));
  // One failed file is enough to turn the message into a warning, even when others were changed.
  if (failed.isEmpty()) ui::information(text);
  else ui::warning(text);
}
