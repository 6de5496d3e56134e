// The orthodontic chart's rules without a window: the appointment-book line, the
// treatment-time bar, the texts of the diagnosis answers and the notes' date line.
#include <gtest/gtest.h>

#include <QLocale>

#include "LmError.h"
#include "MemDataSet.h"
#include "OrtoRules.h"

namespace {

TEST(OrtoRules, AgendaLine) {
  struct Case {
    TAgendaRow row;
    const char* namePart;
    const char* line;
  };
  const Case cases[] = {
      // Without a badge the inner blanks of both names become underscores.
      {{"DE LUCA", "ANNA MARIA", "", 3, 5, "30", "ORT1", "GL", ""}, "DE_LUCA ANNA_MARIA,3", "DE_LUCA ANNA_MARIA,3,5,30,ORT1"},
      // With a badge the blanks stay and the badge follows the name.
      {{"DE LUCA", "ANNA MARIA", "B7", 0, 0, "", "CTRL", "GL", "arco nuovo"}, "DE LUCA ANNA MARIA,B7,0",
       "DE LUCA ANNA MARIA,B7,0,0,0,CTRL - arco nuovo"},
      // No first name: the surname alone; a zone other than "GL" is named.
      {{"ROSSI", "", "", 1, 2, " 15 ", "SIG", "36", ""}, "ROSSI,1", "ROSSI,1,2,15,SIG su 36"},
  };
  for (const Case& c : cases) {
    const TAgendaLine l = AgendaLine(c.row);
    EXPECT_EQ(l.namePart, QString::fromUtf8(c.namePart)) << c.line;
    EXPECT_EQ(l.line, QString::fromUtf8(c.line));
  }
  TAgendaRow bad{"ROSSI", "MARIO", "", 0, 0, "mezz'ora", "CTRL", "GL", ""};
  try {
    AgendaLine(bad);
    FAIL() << "a time that is no whole number is refused";
  } catch (const lm::Error& e) {
    EXPECT_TRUE(e.message().contains("TEMPO")) << e.message().toStdString();
  }
}

TEST(OrtoRules, TreatmentTimeBar) {
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  struct Case {
    QDate start;
    int months;
    const char* nome;
    int position, maximum;
    const char* caption;
  };
  const Case cases[] = {
      {QDate(2025, 3, 1), 24, "", 12, 24, "Mesi 12,0/24"},
      {QDate(2025, 9, 15), 24, "Fase 1", 6, 24, "Mesi 5,5/24 (Fase 1)"},
      // Elapsed months equal to the duration: still "Mesi", the bar full.
      {QDate(2025, 3, 1), 12, "", 12, 12, "Mesi 12,0/12"},
      {QDate(2024, 1, 1), 12, "", 12, 12, "Terminato"},
      // A start in the future counts its months as elapsed too.
      {QDate(2026, 5, 1), 24, "", 2, 24, "Mesi 2,0/24"},
      // No start date: the bar at rest, no error.
      {QDate(), 18, "", 0, 24, ""},
  };
  for (const Case& c : cases) {
    const TTimeBar b = TreatmentTimeBar(c.start, c.months, QString::fromUtf8(c.nome), now);
    EXPECT_EQ(b.position, c.position) << c.caption;
    EXPECT_EQ(b.maximum, c.maximum) << c.caption;
    EXPECT_EQ(b.caption, QString::fromUtf8(c.caption));
  }
  QLocale::setDefault(QLocale::c());
}

TEST(OrtoRules, DiagnosisVariables) {
  ds::MemDataSet d;
  for (const char* c : {"B1", "B10", "B21", "C1"}) d.addField(c, ds::FieldType::String, 60);
  d.open();
  d.append();
  d.fieldByName("B1").setValue("2");
  d.fieldByName("B10").setValue("1");
  d.fieldByName("B21").setValue("9");  // beyond the eight entries
  d.post();
  struct Case {
    const char* name;
    bool handled;
    const char* text;
  };
  const Case cases[] = {
      {"B1", true, "II Classe"}, {"B10", true, ""},  // a check box has no list
      {"B21", true, ""},         {"B2", true, ""},   // no such column here: empty
      {"B99", true, ""},         {"C1", false, ""},  // not a coded answer: the report's own
  };
  for (const Case& c : cases) {
    QString text = "x";
    EXPECT_EQ(DiagnosisVariable(c.name, &d, text), c.handled) << c.name;
    if (c.handled) EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
  }
  // A null answer prints empty.
  d.edit();
  d.fieldByName("B1").clear();
  d.post();
  QString text = "x";
  EXPECT_TRUE(DiagnosisVariable("B1", &d, text));
  EXPECT_EQ(text, "");
}

TEST(OrtoRules, DateLineAndConventionColumn) {
  const QDate day(2026, 3, 9);
  EXPECT_EQ(DateLineText(true, day), "09/03/2026\t");
  EXPECT_EQ(DateLineText(false, day), "\n09/03/2026\t");
  EXPECT_TRUE(ShowConventionPrice("INAIL", QVariant()));
  EXPECT_TRUE(ShowConventionPrice("", 1));
  EXPECT_FALSE(ShowConventionPrice("", 0));
  EXPECT_FALSE(ShowConventionPrice(QVariant(), QVariant()));
}

}  // namespace
