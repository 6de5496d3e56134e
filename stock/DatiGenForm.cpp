/*
 * Lets the user pick the date range of the stock summaries and remembers the choice in the
 * registry. The constructor builds the pages and works out the first range from the stored
 * criterion, with isLoading holding back PeriodChanged while the date fields are filled. Later a
 * click on a list entry or on a criterion button ends in ListBox1Click, which fills both fields,
 * stores the range and emits PeriodChanged, then PeriodChosen. A date typed by hand emits
 * PeriodChanged alone and is not stored as the last period.
 */
#include "DatiGenForm.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "FormSaver.h"
#include "RiepPeriods.h"
#include "HeadingBrowser.h"
#include "UserRegistry.h"

namespace stock {

namespace {
const QString kKey = QStringLiteral("\\Software\\Quor Software\\Lumetra\\Magazzino");
// The form's placement, kept by the form saver under a key of its own.
const char* const kPlacementKey = "\\Software\\Quor Software\\Lumetra\\Riep cont";
}

std::function<QDate()> TDatiGenForm::Today = [] { return QDate::currentDate(); };

// An entry such as -1 or 18 gives two default QDates, which are invalid. ListBox1Click tests for
// that, so a list without a current row, where currentRow() is -1, needs no check of its own.
std::pair<QDate, QDate> TDatiGenForm::EntryPeriod(int entry, const QDate& today) {
  if (entry < 0 || entry > 17) return {};
  const TRiepPeriod p = PredefinedPeriod(entry, today);
  return {p.from, p.to};
}

TDatiGenForm::TDatiGenForm(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("DatiGenForm"));
  setWindowTitle(QStringLiteral("Periodo"));
  isLoading = true;
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // "Periodo"
  auto* period = new QWidget;
  DateTimePicker1 = new QDateEdit(QDate(2001, 1, 1), period);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker2 = new QDateEdit(period);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  for (QDateEdit* e : {DateTimePicker1, DateTimePicker2}) {
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The lambda reads isLoading when the signal fires, so code that fills both fields can raise
    // the flag and avoid announcing a range that is only half changed.
    connect(e, &QDateEdit::dateChanged, this, [this] {
      if (!isLoading) emit PeriodChanged();
    });
  }
  ListBox1 = new QListWidget(period);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->addItems(PredefinedPeriodNames().mid(0, 18));
  // Three columns of six.
  ListBox1->setFlow(QListView::TopToBottom);
  ListBox1->setWrapping(true);
  ListBox1->setResizeMode(QListView::Adjust);
  // Three cells of 130 take 390 of the minimum width of 400, and the minimum height holds six
  // cells. The columns of six come from this height, so the two sizes must change together.
  ListBox1->setGridSize(QSize(130, ListBox1->fontMetrics().height() + 6));
  ListBox1->setMinimumSize(400, 6 * (ListBox1->fontMetrics().height() + 6) + 8);
  connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { ListBox1Click(ListBox1->row(i)); });
  auto* dates = new QHBoxLayout;
  dates->addWidget(new QLabel(QStringLiteral("Dal"), period));
  dates->addWidget(DateTimePicker1);
  dates->addWidget(new QLabel(QStringLiteral("Al"), period));
  dates->addWidget(DateTimePicker2);
  dates->addStretch();
  auto* pl = new QVBoxLayout(period);
  pl->addLayout(dates);
  pl->addWidget(ListBox1, 1);
  PageControl1->addTab(period, QStringLiteral("Periodo"));

  // "Criteri"
  auto* criteria = new QWidget;
  auto* box = new QGroupBox(QStringLiteral("Scegli il periodo di tempo che vuoi sia caricato all'apertura dei riepiloghi di magazzino"),
                            criteria);
  box->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1 = new QButtonGroup(this);
  auto* grid = new QGridLayout(box);
  const char* const choices[] = {"Giorno corrente", "Settimana Corrente", "Mese Corrente", "Anno corrente",
                                 "Ultimo periodo scelto"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(choices[i]), box);
    b->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
    // The button id is the number written to IPeriodo, so the order of the captions fixes the
    // meaning of values already stored. The layout fills downwards in threes: i = 4 lands in row
    // 1, column 1.
    RadioGroup1->addButton(b, i);
    grid->addWidget(b, i % 3, i / 3);
  }
  auto* cl = new QVBoxLayout(criteria);
  cl->addWidget(box);
  cl->addStretch();
  PageControl1->addTab(criteria, QStringLiteral("Criteri"));

  // "Intestazione"
  m_headingPage = new richtext::THeadingBrowser;
  DBEditDescrizione = m_headingPage->DBEditDescrizione;
  DBRichEditTestata = m_headingPage->DBRichEditTestata;
  NavFirst = m_headingPage->NavFirst;
  NavPrior = m_headingPage->NavPrior;
  NavNext = m_headingPage->NavNext;
  NavLast = m_headingPage->NavLast;
  PageControl1->addTab(m_headingPage, QStringLiteral("Intestazione"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1);

  // Creation: 1.-4.
  const QDate today = Today();
  DateTimePicker2->setDate(today);
  int criterion = kPeriodoAnno;
  QDate d1, d2;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kKey)) {
    if (!reg.KeyExists(kKey + QStringLiteral("\\DatiGenForm"))) {
      const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
      move(screen.right() - sizeHint().width(), 25);
    }
    if (reg.ValueExists(QStringLiteral("IPeriodo"))) criterion = reg.ReadInteger(QStringLiteral("IPeriodo"));
    d1 = QDate::fromString(reg.ReadString(QStringLiteral("D1")), Qt::ISODate);
    d2 = QDate::fromString(reg.ReadString(QStringLiteral("D2")), Qt::ISODate);
  }
  // A stored number outside 0 to 4 has no button, and button(criterion) further down would then
  // return null.
  if (criterion < 0 || criterion > 4) criterion = kPeriodoAnno;
  if (criterion == kPeriodoUltimo) {
    // Dates not stored leave the form's own: 1 January 2001 and today.
    if (d1.isValid()) DateTimePicker1->setDate(d1);
    if (d2.isValid()) DateTimePicker2->setDate(d2);
  } else {
    const TRiepPeriod p = DefaultPeriod(criterion, today);
    DateTimePicker1->setDate(p.from);
    DateTimePicker2->setDate(p.to);
  }
  // Comes after the default move near the right screen edge, so that a stored placement wins over
  // it.
  ui::RestoreFormPlacement(this, objectName(), kPlacementKey);
  RadioGroup1->button(criterion)->setChecked(true);
  connect(RadioGroup1, &QButtonGroup::idClicked, this, &TDatiGenForm::RadioGroup1Click);
  PageControl1->setCurrentIndex(0);
  isLoading = false;
}

TDatiGenForm::~TDatiGenForm() {
  // A window destroyed while still shown must save here: once this destructor has ended, the hide
  // done by the base class no longer reaches the hideEvent override.
  if (isVisible()) ui::SaveFormPlacement(this, objectName(), kPlacementKey);
}

void TDatiGenForm::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Spontaneous hides come from the window system, for instance on minimising, and do not count as
  // closing the window.
  if (!e->spontaneous()) ui::SaveFormPlacement(this, objectName(), kPlacementKey);
}

void TDatiGenForm::BindHeadings(ds::DataSet* headings) { m_headingPage->Bind(headings); }

int TDatiGenForm::Criterion() const { return RadioGroup1->checkedId(); }

void TDatiGenForm::ListBox1Click(int entry) {
  const auto [from, to] = EntryPeriod(entry, Today());
  // No entry chosen yet ("Ultimo periodo scelto" before any choice): the dates stay.
  if (!from.isValid()) return;
  // Needed when the call comes from code rather than from a click. Setting the row does not emit
  // itemClicked, so this method is not entered again.
  if (ListBox1->currentRow() != entry) ListBox1->setCurrentRow(entry);
  // The old flag is put back instead of plain false, so a call made during loading does not end
  // the loading state early.
  const bool wasLoading = isLoading;
  isLoading = true;
  DateTimePicker1->setDate(from);
  DateTimePicker2->setDate(to);
  isLoading = wasLoading;
  // The last period chosen, for "Ultimo periodo scelto".
  settings::UserRegistry reg;
  if (reg.OpenKey(kKey, true)) {
    reg.WriteString(QStringLiteral("D1"), from.toString(Qt::ISODate));
    reg.WriteString(QStringLiteral("D2"), to.toString(Qt::ISODate));
  }
  emit PeriodChanged();
  emit PeriodChosen();
}

void TDatiGenForm::RadioGroup1Click(int criterion) {
  if (isLoading) return;
  if (RadioGroup1->checkedId() != criterion && RadioGroup1->button(criterion)) RadioGroup1->button(criterion)->setChecked(true);
  settings::UserRegistry reg;
  if (reg.OpenKey(kKey, true)) reg.WriteInteger(QStringLiteral("IPeriodo"), criterion);
  // The four current periods sit at rows 12 to 15 of the list: criterion 2, "Mese Corrente",
  // selects row 14. Criterion 4 keeps the row already current and applies that one again.
  if (criterion >= 0 && criterion <= 3) ListBox1->setCurrentRow(12 + criterion);
  ListBox1Click(ListBox1->currentRow());
}

QString TDatiGenForm::PeriodText() const {
  const QLocale it(QLocale::Italian, QLocale::Italy);
  // The two-argument arg() replaces both markers in one pass. The locale is fixed to Italian, so
  // the text does not follow the system settings.
  return QStringLiteral("Periodo corrente per le ricerche: dal %1 al %2")
      .arg(it.toString(DateTimePicker1->date(), QLocale::ShortFormat),
           it.toString(DateTimePicker2->date(), QLocale::ShortFormat));
}

}  // namespace stock
