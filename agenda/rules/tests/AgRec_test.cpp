// The clipboard forms of an appointment and the main program's answers to the editor.
#include <gtest/gtest.h>

#include "AgRec.h"

using namespace agenda;

TEST(AgRec, ShortFormPrefixesAndBadNumbers) {
  struct Case {
    QString text;
    bool reserved;
    QString app, badge, stato, note;
    int colore, tempo, p;
  } cases[] = {
      {"Rossi Mario", false, "Rossi Mario", "", "", "", 0, 0, 0},
      {QString(60, 'x'), false, QString(40, 'x'), "", "", "", 0, 0, 0},
      {"Rossi,B1", false, "Rossi", "B1", "", "", 0, 0, 0},
      {"Rossi,B1,12", false, "Rossi", "B1", "0", "", 0, 0, 0},
      {"Rossi,B1,3,255,45,nota, con virgole", false, "Rossi", "B1", "3", "nota, con virgole", 255, 2, 0},
      {"Rossi,B1,3,,30", false, "Rossi", "B1", "3", "", 0, 1, 0},
      {"Rossi,B1,x,12a,45,nota", false, "Rossi", "B1", "0", "", 0, 0, 0},  // bad colour: stops there
      {"Rossi,B1,3,255,4x5,nota", false, "Rossi", "B1", "3", "", 255, 0, 0},
      {"#Rossi,B1", false, "Rossi", "B1", "", "", 0, 0, 0},
      {"#Rossi,B1", true, "Rossi", "B1", "", "", 0, 0, 1},
  };
  for (const Case& c : cases) {
    TAgRec r;
    ASSERT_TRUE(LeggiTestoClipboard(c.text, r, c.reserved, 15)) << c.text.toStdString();
    EXPECT_EQ(r.App, c.app) << c.text.toStdString();
    EXPECT_EQ(r.Badge, c.badge) << c.text.toStdString();
    EXPECT_EQ(r.Stato, c.stato) << c.text.toStdString();
    EXPECT_EQ(r.Note, c.note) << c.text.toStdString();
    EXPECT_EQ(r.Colore, c.colore) << c.text.toStdString();
    EXPECT_EQ(r.Tempo, c.tempo) << c.text.toStdString();
    EXPECT_EQ(r.P, c.p) << c.text.toStdString();
  }
  TAgRec r;
  EXPECT_FALSE(LeggiTestoClipboard("", r, false, 15));
}

TEST(AgRec, FullFormRoundTrip) {
  TAgRec a;
  a.Data = "14/12/26", a.Ora = "09:30", a.App = "Rossi", a.Stato = "3", a.Badge = "B1", a.Colore = 255, a.Tempo = 1,
  a.Op = "AB", a.Note = "riga 1\r\nriga 2";
  const QString text = TestoClipboard(a);
  EXPECT_EQ(text, "$14/12/26\r\n09:30\r\nRossi\r\n3\r\nB1\r\n255\r\n1\r\n0\r\nAB\r\nriga 1\r\nriga 2");
  TAgRec b;
  ASSERT_TRUE(LeggiTestoClipboard(text, b, false, 15));
  EXPECT_EQ(b.App, "Rossi");
  EXPECT_EQ(b.Note, a.Note);
  EXPECT_EQ(b.Colore, 255);
  EXPECT_EQ(b.Tempo, 1);
  EXPECT_EQ(b.Op, "AB");
  // "#" in reserved mode, then the P line decides; a bad number keeps the fields before it.
  ASSERT_TRUE(LeggiTestoClipboard("#" + text, b, true, 15));
  EXPECT_EQ(b.P, 0);
  ASSERT_TRUE(LeggiTestoClipboard("$d\r\no\r\nVerdi\r\n1\r\nB2\r\nrosso\r\n1", b, false, 15));
  EXPECT_EQ(b.App, "Verdi");
  EXPECT_EQ(b.Badge, "B2");
  EXPECT_EQ(b.Colore, 0);
  EXPECT_EQ(b.Tempo, 0);
}

TEST(AgRec, AnswersOfTheMainProgram) {
  // 202: a patient from the search, an agreement after three commas.
  TAgAnswer a = LeggiPazienteScelto("#Rossi Mario,B12,3,,,ASL 1", false);
  EXPECT_EQ(a.App, "Rossi Mario");
  EXPECT_EQ(a.Badge, "B12");
  EXPECT_EQ(a.Stato, "3");
  EXPECT_TRUE(a.hasNote);
  EXPECT_EQ(a.Note, "ASL 1");
  EXPECT_FALSE(a.setP);
  EXPECT_TRUE(LeggiPazienteScelto("#Rossi,B12,0", true).setP);
  a = LeggiPazienteScelto("Solo testo", false);
  EXPECT_EQ(a.App, "Solo testo");
  EXPECT_FALSE(a.hasBadge);
  // 200: surname, name, code; nothing without a comma.
  a = LeggiPazienteTessera("Rossi,Mario,RSSMRA", false);
  EXPECT_EQ(a.App, "Rossi Mario");
  EXPECT_EQ(a.Badge, "RSSMRA");
  EXPECT_FALSE(LeggiPazienteTessera("Rossi", false).hasApp);
  // 203: minutes on a 15-minute agenda; none or malformed: notes only.
  EXPECT_EQ(LeggiPrestazione("Igiene,40", 15).Tempo, 2);
  EXPECT_EQ(LeggiPrestazione("Igiene,40", 15).Text, "Igiene");
  EXPECT_EQ(LeggiPrestazione("Igiene", 15).Tempo, -1);
  EXPECT_EQ(LeggiPrestazione("Igiene,4x", 15).Tempo, -1);
  EXPECT_EQ(AccodaNota("", "a"), "a");
  EXPECT_EQ(AccodaNota("x", "a"), "x\r\na");
}
