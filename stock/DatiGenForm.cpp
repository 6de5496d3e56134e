#include "DatiGenForm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLocale>

#include "RiepPeriods.h"
#include "UserRegistry.h"

namespace stock {

TDatiGenForm::TDatiGenForm(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("DatiGenForm"));
  setWindowTitle(QStringLiteral("Periodo"));
  isLoading = true;
  DateTimePicker1 = new QDateEdit(this);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker2 = new QDateEdit(this);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  for (QDateEdit* e : {DateTimePicker1, DateTimePicker2}) {
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    connect(e, &QDateEdit::dateChanged, this, [this] {
      if (!isLoading) emit PeriodChanged();
    });
  }
  auto* l = new QFormLayout(this);
  l->addRow(QStringLiteral("Dal"), DateTimePicker1);
  l->addRow(QStringLiteral("Al"), DateTimePicker2);

  // The start-up criterion, the same rule as the practice's summaries.
  const QDate today = QDate::currentDate();
  int criterion = kPeriodoAnno;
  QDate d1, d2;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Quor Software\\Lumetra\\Magazzino"))) {
    criterion = reg.ReadInteger(QStringLiteral("IPeriodo"), kPeriodoAnno);
    d1 = QDate::fromString(reg.ReadString(QStringLiteral("D1")), Qt::ISODate);
    d2 = QDate::fromString(reg.ReadString(QStringLiteral("D2")), Qt::ISODate);
  }
  const TRiepPeriod p = DefaultPeriod(criterion, today, d1, d2);
  DateTimePicker1->setDate(p.from);
  DateTimePicker2->setDate(p.to);
  isLoading = false;
}

QString TDatiGenForm::PeriodText() const {
  const QLocale it(QLocale::Italian, QLocale::Italy);
  return QStringLiteral("Periodo corrente per le ricerche: dal %1 al %2")
      .arg(it.toString(DateTimePicker1->date(), QLocale::ShortFormat),
           it.toString(DateTimePicker2->date(), QLocale::ShortFormat));
}

}  // namespace stock
