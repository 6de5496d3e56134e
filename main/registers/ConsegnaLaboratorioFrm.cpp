/*
 * Shows one laboratory week as a single row of six day cells. The constructor only lays out the
 * widgets; CompilaElenco sets the week's limits, headings and texts, and has to run once before
 * the week buttons are of use, since they step from the stored cD1. With a parent the strip
 * follows its size through an event filter, without one it is a frameless window of its own.
 */
#include "ConsegnaLaboratorioFrm.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DMShared.h"
#include "Prompter.h"

TConsegnaLaboratorioFrm::TConsegnaLaboratorioFrm(TDMClt& dm, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_dm(dm) {
  setObjectName(QStringLiteral("TConsegnaLaboratorioFrm"));
  // Closing also deletes the object, so no pointer to it may be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  LabelTitolo = new QLabel(this);
  LabelTitolo->setObjectName(QStringLiteral("LabelTitolo"));
  QFont f = LabelTitolo->font();
  f.setBold(true);
  LabelTitolo->setFont(f);
  auto* chiudi = new QPushButton(QStringLiteral("Chiudi"), this);
  chiudi->setObjectName(QStringLiteral("BtnChiudi"));
  connect(chiudi, &QPushButton::clicked, this, &QWidget::close);
  auto* avanti = new QPushButton(QStringLiteral("Settimana avanti"), this);
  avanti->setObjectName(QStringLiteral("BtnAvanti"));
  auto* indietro = new QPushButton(QStringLiteral("Settimana indietro"), this);
  indietro->setObjectName(QStringLiteral("BtnIndietro"));
  // Errors are shown here because an exception must not pass through Qt's signal handling. From
  // Monday the 8th, a step of 7 gives Monday the 15th.
  auto step = [this](int days) {
    try {
      CompilaElenco(cD1.addDays(days));
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  };
  connect(avanti, &QPushButton::clicked, this, [step] { step(7); });
  connect(indietro, &QPushButton::clicked, this, [step] { step(-7); });
  cxGrid1 = new QTableWidget(1, 6, this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->verticalHeader()->hide();
  cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setWordWrap(true);
  auto* head = new QHBoxLayout;
  head->addWidget(LabelTitolo, 1);
  head->addWidget(indietro);
  head->addWidget(avanti);
  head->addWidget(chiudi);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(4, 2, 4, 2);
  l->setSpacing(2);
  l->addLayout(head);
  l->addWidget(cxGrid1, 1);
  if (parent) parent->installEventFilter(this);
}

bool TConsegnaLaboratorioFrm::eventFilter(QObject* o, QEvent* e) {
  // Reacts to later resizes only; other events pass through untouched.
  if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(o, e);
}

void TConsegnaLaboratorioFrm::CompilaElenco(const QDate& d1) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor gives the cursor back on every way out, also when reading the files throws.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // Limits, title and emptied cells come before the reading, so a failure leaves the new week
  // blank instead of showing the old texts under it.
  const registers::TLabWeek empty = registers::WeekOf(d1);
  cD1 = empty.cD1;
  cD2 = empty.cD2;
  LabelTitolo->setText(empty.Title());
  QStringList captions;
  for (int i = 0; i < 6; ++i) captions << empty.ColumnCaption(i);
  cxGrid1->setHorizontalHeaderLabels(captions);
  cxGrid1->clearContents();
  std::vector<registers::TDataFile> files;
  const QStringList names = dmshared::OpenDataFileNames(m_dm);
  // File and name are paired by position, so both must keep the same order.
  for (int i = 0; i < names.size(); ++i) files.push_back({dmshared::DataFile(m_dm, i), names[i]});
  m_week = registers::CompilaSettimana(files, d1, tipoRic, badge);
  for (int i = 0; i < 6; ++i) {
    QString text = m_week.A[size_t(i)];
    // A cell breaks lines at a plain line feed, so the carriage returns are dropped.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cxGrid1->setItem(0, i, new QTableWidgetItem(text));
  }
}
