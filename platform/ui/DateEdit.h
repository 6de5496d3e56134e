#pragma once
// The date editor of the suite's forms: a QDateEdit that takes a date typed
// whole ("15/03/1985", "15.3.85", "1985-03-15") through the one reading of
// typed dates (settings::parseDate), so a field, a parameter and a setting
// given the same text get the same day.
//
// - Typing is free text, not the spin box's sections; Tab leaves the field.
// - A text that names no real day ("31/02/1985") is refused with a message:
//   the field keeps the text and the focus, its date is not changed.
// - With blanks allowed (the default) the minimum date 30/12/1899 shown as a
//   blank stands for an empty field (as ds::FieldBinder expects); an emptied
//   text empties the date.
// - The calendar opens at the field's date, or at today when it is empty.
// - A form may instead have such a text become today or the blank when the
//   field is left (setInvalidText): no message, the new date is taken.
#include <QDateEdit>

namespace ui {

class DateEdit : public QDateEdit {
  Q_OBJECT
public:
  explicit DateEdit(QWidget* parent = nullptr, bool allowBlank = true);

  // What a text that names no day becomes when the field is left, on Enter
  // and at CheckTypedDates: Refuse (the default) keeps it and says why; Today
  // and Blank put that date in its place (Blank needs blanks allowed).
  enum class InvalidText { Refuse, Today, Blank };
  void setInvalidText(InvalidText how) { m_invalidText = how; }
  InvalidText invalidText() const { return m_invalidText; }

  // The day that stands for an empty field.
  static QDate blankDate();
  // The date shown, or an invalid QDate when the field is empty.
  QDate dateOrNull() const;
  // True when the text is empty (blanks allowed) or names a real day.
  bool typedTextValid() const;

  // Every DateEdit under `form` holds a valid text; otherwise the first one
  // that does not says why and takes the focus. For a form's OK.
  static bool CheckTypedDates(QWidget* form);

  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;

protected:
  QDateTime dateTimeFromText(const QString& text) const override;
  QString textFromDateTime(const QDateTime& dt) const override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void refuse();
  bool settleTypedText();  // valid, or made valid by the InvalidText rule
  void watchCalendar();    // the popup calendar made (when first wanted) and watched
  bool m_allowBlank;
  InvalidText m_invalidText = InvalidText::Refuse;
  bool m_refusing = false;
  bool m_calendarWatched = false;
};

}  // namespace ui
