#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "Prompter.h"
#include "ScriptedPrompter.h"

namespace {

// A form with the date field and a field after it, shown and active.
struct Form {
  QWidget w;
  ui::DateEdit* date = new ui::DateEdit;
  QLineEdit* next = new QLineEdit;
  Form() {
    auto* l = new QVBoxLayout(&w);
    l->addWidget(date);
    l->addWidget(next);
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    date->setFocus();
  }
  QLineEdit* edit() const { return date->findChild<QLineEdit*>(); }
  void type(const QString& text) {
    edit()->selectAll();
    QTest::keyClicks(date, text);
  }
};

}  // namespace

// Whole dates typed into an empty field, in the forms the suite reads, are
// taken and Tab moves on; the field can be emptied again.
TEST(DateEdit, TypedDatesAreTakenAndTabMovesOn) {
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  const struct {
    const char* typed;
    QDate expected;
  } cases[] = {
      {"15/03/1985", QDate(1985, 3, 15)}, {"5/3/1985", QDate(1985, 3, 5)},  {"15.03.1985", QDate(1985, 3, 15)},
      {"1985-03-15", QDate(1985, 3, 15)}, {"29/02/2024", QDate(2024, 2, 29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Form f;
    EXPECT_EQ(f.date->dateOrNull(), QDate());  // empty to start with
    QSignalSpy changed(f.date, &QDateEdit::dateChanged);
    f.type(QString::fromLatin1(c.typed));
    QTest::keyClick(f.date, Qt::Key_Tab);
    EXPECT_TRUE(f.next->hasFocus());
    EXPECT_EQ(f.date->dateOrNull(), c.expected);
    EXPECT_EQ(changed.last().at(0).toDate(), c.expected);
    EXPECT_EQ(f.edit()->text(), c.expected.toString("dd/MM/yyyy"));
  }
  Form f;
  f.date->setDate(QDate(2000, 1, 2));
  f.date->setFocus();
  f.edit()->selectAll();
  QTest::keyClick(f.date, Qt::Key_Delete);
  QTest::keyClick(f.date, Qt::Key_Tab);
  EXPECT_EQ(f.date->dateOrNull(), QDate());
  EXPECT_TRUE(prompter.texts().isEmpty());
}

// A text that names no real day is refused with a message: the field keeps the
// text and the focus, its date is never changed or cleared (not even by a valid
// date passed on the way, "15/03/19" before "15/03/198"); a form's OK asks the
// same check.
TEST(DateEdit, ImpossibleDatesAreRefusedNotChanged) {
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  for (const char* bad : {"31/02/1985", "15/13/1985", "15/03/198"}) {
    SCOPED_TRACE(bad);
    Form f;
    f.date->setDate(QDate(1970, 1, 1));
    f.date->setFocus();
    prompter.clear();
    f.type(QString::fromLatin1(bad));
    QTest::keyClick(f.date, Qt::Key_Tab);
    EXPECT_TRUE(f.date->hasFocus());
    EXPECT_FALSE(f.next->hasFocus());
    EXPECT_EQ(f.edit()->text(), QString::fromLatin1(bad));
    EXPECT_EQ(f.date->date(), QDate(1970, 1, 1));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith("Data non valida: " + QString::fromLatin1(bad)))
        << prompter.texts()[0].toStdString();
    EXPECT_FALSE(ui::DateEdit::CheckTypedDates(&f.w));
    EXPECT_EQ(prompter.texts().size(), 2);
    // The focus gone elsewhere first (a click on OK): the check brings it back to
    // the field, which still shows the text typed.
    f.next->setFocus();
    EXPECT_FALSE(ui::DateEdit::CheckTypedDates(&f.w));
    EXPECT_TRUE(f.date->hasFocus());
    EXPECT_EQ(f.edit()->text(), QString::fromLatin1(bad));
    EXPECT_EQ(f.date->date(), QDate(1970, 1, 1));
  }
  // Letters are not taken at all.
  Form f;
  f.type("abc");
  EXPECT_EQ(f.edit()->text().trimmed(), "");
  EXPECT_TRUE(ui::DateEdit::CheckTypedDates(&f.w));
  // A date that may not be empty says so.
  QWidget holder;
  auto* required = new ui::DateEdit(&holder, false);
  required->findChild<QLineEdit*>()->clear();
  prompter.clear();
  EXPECT_FALSE(ui::DateEdit::CheckTypedDates(&holder));
  EXPECT_EQ(prompter.texts(), QStringList{"Indicare una data"});
}

// The calendar opens at the field's date, or at today when the field is empty
// (never at the blank date of 1899).
TEST(DateEdit, CalendarOpensAtTheDateOrToday) {
  Form f;
  QCalendarWidget* cal = f.date->calendarWidget();
  ASSERT_TRUE(cal);
  auto open = [&]() -> QPoint {
    QTest::mouseClick(f.date, Qt::LeftButton, {}, QPoint(f.date->width() - 4, f.date->height() / 2));
    for (int i = 0; i < 100 && !cal->isVisible(); ++i) QTest::qWait(10);
    EXPECT_TRUE(cal->isVisible());
    const QPoint page(cal->yearShown(), cal->monthShown());
    cal->window()->hide();
    return page;
  };
  const QDate today = QDate::currentDate();
  EXPECT_EQ(open(), QPoint(today.year(), today.month()));
  EXPECT_EQ(f.date->dateOrNull(), QDate());  // looking is not choosing
  f.date->setDate(QDate(1985, 3, 15));
  EXPECT_EQ(open(), QPoint(1985, 3));
}

// A field set to put today or the blank in place of a text that names no day
// does so, without a message, however it is left (Tab, Enter, a form's OK); a
// real day is taken as typed.
TEST(DateEdit, ImpossibleDatesBecomeTodayOrBlankWhereAsked) {
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  using How = ui::DateEdit::InvalidText;
  const QDate today = QDate::currentDate();
  const struct {
    How how;
    const char* typed;
    int leave;  // 0 Tab, 1 Enter, 2 the form's check
    QDate expected;
  } cases[] = {
      {How::Today, "31/02/1985", 0, today},          {How::Today, "15/13/1985", 1, today},
      {How::Today, "15/03/198", 2, today},           {How::Blank, "31/02/1985", 0, QDate()},
      {How::Blank, "15/13/1985", 2, QDate()},        {How::Today, "15/03/1985", 0, QDate(1985, 3, 15)},
      {How::Blank, "15/03/1985", 1, QDate(1985, 3, 15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " leave " + std::to_string(c.leave));
    Form f;
    f.date->setInvalidText(c.how);
    f.date->setDate(c.how == How::Today ? today : QDate(1970, 1, 1));  // an unchanged date is shown again too
    f.date->setFocus();
    f.type(QString::fromLatin1(c.typed));
    if (c.leave == 0)
      QTest::keyClick(f.date, Qt::Key_Tab);
    else if (c.leave == 1)
      QTest::keyClick(f.date, Qt::Key_Return);
    else
      EXPECT_TRUE(ui::DateEdit::CheckTypedDates(&f.w));
    EXPECT_EQ(f.date->dateOrNull(), c.expected);
    EXPECT_TRUE(f.date->typedTextValid());
    EXPECT_EQ(f.edit()->text().trimmed(), c.expected.isValid() ? c.expected.toString("dd/MM/yyyy") : QString());
    if (c.leave == 0) EXPECT_TRUE(f.next->hasFocus());
  }
  EXPECT_TRUE(prompter.texts().isEmpty());
}
