#include "DateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "Prompter.h"
#include "TypedText.h"

namespace ui {

namespace {

const QString kFormat = QStringLiteral("dd/MM/yyyy");

// Characters a date being typed may hold: digits and the separators the
// reading of typed dates takes.
bool mayBecomeDate(const QString& text) {
  if (text.size() > 10) return false;
  for (QChar c : text)
    if (!c.isDigit() && c != u'/' && c != u'.' && c != u'-' && c != u' ') return false;
  return true;
}

}  // namespace

DateEdit::DateEdit(QWidget* parent, bool allowBlank) : QDateEdit(parent), m_allowBlank(allowBlank) {
  setDisplayFormat(kFormat);
  setCalendarPopup(true);
  // The date changes when the field is left (or Enter), not at every key: a
  // valid date passed on the way ("15/03/19" of "15/03/1985") is never taken.
  setKeyboardTracking(false);
  if (allowBlank) {
    setMinimumDate(blankDate());
    setSpecialValueText(QStringLiteral(" "));
    setDate(blankDate());
  }
  // The spin box moves the cursor and the selection from section to section
  // as the text changes; a date is typed here as plain text.
  QObject::disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, nullptr);
  // The popup calendar is made when the user first reaches for it, not with the
  // field: a form of many dates, and every date set on them, would keep one each.
}

void DateEdit::watchCalendar() {
  if (m_calendarWatched) return;
  m_calendarWatched = true;
  if (QCalendarWidget* cal = calendarWidget()) cal->installEventFilter(this);
}

void DateEdit::mousePressEvent(QMouseEvent* e) {
  watchCalendar();
  QDateEdit::mousePressEvent(e);
}

QDate DateEdit::blankDate() { return QDate(1899, 12, 30); }

QDate DateEdit::dateOrNull() const {
  return !specialValueText().isEmpty() && date() == minimumDate() ? QDate() : date();
}

QValidator::State DateEdit::validate(QString& text, int&) const {
  const QString t = text.trimmed();
  if (t.isEmpty()) return m_allowBlank ? QValidator::Acceptable : QValidator::Intermediate;
  const QDate d = settings::parseDate(t);
  if (d.isValid() && d >= minimumDate() && d <= maximumDate()) return QValidator::Acceptable;
  return mayBecomeDate(t) ? QValidator::Intermediate : QValidator::Invalid;
}

void DateEdit::fixup(QString&) const {}  // a typed date is never changed behind the user

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
  const QDate d = settings::parseDate(text.trimmed());
  return QDateTime(d.isValid() ? d : minimumDate(), QTime(0, 0));
}

QString DateEdit::textFromDateTime(const QDateTime& dt) const { return dt.date().toString(kFormat); }

bool DateEdit::typedTextValid() const {
  QString t = lineEdit()->text();
  if (!specialValueText().isEmpty() && t == specialValueText()) return true;
  int pos = 0;
  return validate(t, pos) == QValidator::Acceptable;
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up || e->key() == Qt::Key_F4) watchCalendar();  // Alt+Down opens it
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (!typedTextValid()) return;
      QDateEdit::keyPressEvent(e);  // steps the section under the cursor
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!settleTypedText()) {
        refuse();
        return;
      }
      QDateEdit::keyPressEvent(e);
      return;
    default:
      // Plain text editing, without the sections' jumps.
      QAbstractSpinBox::keyPressEvent(e);
  }
}

bool DateEdit::focusNextPrevChild(bool next) {
  if (!settleTypedText()) {
    refuse();
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

void DateEdit::focusOutEvent(QFocusEvent* e) {
  if (settleTypedText()) {
    QDateEdit::focusOutEvent(e);
    return;
  }
  // The text stays as typed (the spin box would put its last date back).
  lineEdit()->event(e);
  QWidget::focusOutEvent(e);
  // Left with the mouse: the message comes once the click is done, unless the
  // form went away (Annulla) or the focus came back.
  if (!m_refusing)
    QTimer::singleShot(0, this, [this] {
      if (isVisible() && !hasFocus() && !typedTextValid()) refuse();
    });
}

void DateEdit::focusInEvent(QFocusEvent* e) {
  if (typedTextValid()) {
    QDateEdit::focusInEvent(e);
    return;
  }
  // Back on a text that names no day (the refusal's own setFocus after the focus
  // went elsewhere, e.g. to OK): the date edit would write its last date over it.
  lineEdit()->event(e);
  QWidget::focusInEvent(e);
}

bool DateEdit::settleTypedText() {
  if (typedTextValid()) return true;
  if (m_invalidText == InvalidText::Refuse || (m_invalidText == InvalidText::Blank && !m_allowBlank)) return false;
  const QDate d = m_invalidText == InvalidText::Today ? QDate::currentDate() : blankDate();
  setDate(d);
  // The same date as before changes nothing: the text is put back all the same.
  lineEdit()->setText(m_invalidText == InvalidText::Blank ? specialValueText() : textFromDateTime(QDateTime(d, QTime(0, 0))));
  return true;
}

void DateEdit::refuse() {
  if (m_refusing) return;
  m_refusing = true;
  const QString t = lineEdit()->text().trimmed();
  ui::warning(t.isEmpty() ? QStringLiteral("Indicare una data")
                          : QStringLiteral("Data non valida: %1 (scrivere giorno/mese/anno, per esempio 15/03/1985)").arg(t));
  m_refusing = false;
  setFocus(Qt::OtherFocusReason);
}

bool DateEdit::CheckTypedDates(QWidget* form) {
  if (!form) return true;
  for (DateEdit* e : form->findChildren<DateEdit*>())
    if (e->isEnabled() && !e->settleTypedText()) {
      e->refuse();
      return false;
    }
  return true;
}

bool DateEdit::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Show && watched == calendarWidget()) {
    const QDate shown = settings::parseDate(lineEdit()->text().trimmed());
    const QDate at = shown.isValid() ? shown : (dateOrNull().isValid() ? date() : QDate::currentDate());
    calendarWidget()->setCurrentPage(at.year(), at.month());
  }
  return QDateEdit::eventFilter(watched, e);
}

}  // namespace ui
