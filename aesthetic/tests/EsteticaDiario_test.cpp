// The clinical diary: its rules as tables, and the grid in the real chart window on
// patient 20's notes (a styled line with two writing events, lines of other forms).
#include <QHeaderView>
#include <QTableWidget>

#include "DMClt.h"
#include "EsteticaDialogs.h"
#include "EsteticaDiario.h"
#include "EsteticaFixture.h"

namespace {

using namespace estetica;

TEST(EsteticaDiarioRules, StyleTags) {
  struct Case {
    const char* tag;
    QColor colore, sfondo;
    const char* font;
    int size;
    bool b, i, u;
  } cases[] = {
      {"", QColor(), QColor(), "Arial", 8, false, false, false},
      {"<C>0000FF<B>", QColor(255, 0, 0), QColor(), "Arial", 8, true, false, false},
      {"<G>FF0000<F>Times New Roman#<S>12#<I><U>", QColor(), QColor(0, 0, 255), "Times New Roman", 12, false, true, true},
      {"<S>abc#<C>zz<B>", QColor(), QColor(), "Arial", 8, true, false, false},  // parts that do not read keep the default
      {"<F>Courier", QColor(), QColor(), "Arial", 8, false, false, false},      // cut short
  };
  for (const Case& c : cases) {
    const TStileNota s = LeggiStile(c.tag);
    EXPECT_EQ(s.colore, c.colore) << c.tag;
    EXPECT_EQ(s.sfondo, c.sfondo) << c.tag;
    EXPECT_EQ(s.font, c.font) << c.tag;
    EXPECT_EQ(s.dimensione, c.size) << c.tag;
    EXPECT_EQ(std::tuple(s.grassetto, s.corsivo, s.sottolineato), std::tuple(c.b, c.i, c.u)) << c.tag;
  }
  // Every line of the text keeps its break; typed "<" stays text.
  EXPECT_EQ(TestoCellaStile("uno\r\ndue\r\ntre <x>", LeggiStile("<B><U>")), "<B><U>uno<BR>due<BR>tre &lt;x&gt;</B></U>");
  EXPECT_EQ(ParteOperatore("AB", QColor(0x12, 0xAB, 0xEF)), "<FONT bgcolor=\"#12ABEF\"> AB </FONT>");
  EXPECT_EQ(ParteOperatore("AB", QColor()), " AB ");
}

TEST(EsteticaDiarioRules, DoneTreatmentLine) {
  struct Case {
    int mode;
    bool op;
    const char *terapia, *dente, *line;
  } cases[] = {
      {0, true, "PEEL", "FR", ""},
      {1, false, "PEEL", "FR", "PEEL su FR"},
      {2, false, "PEEL", "GL", "Peeling"},
      {3, true, "PEEL", "", "PEEL  - Peeling (Op. AB)"},
      {3, false, "", "FR", "Peeling su FR"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TestoPrestazioneFatta(c.mode, c.op, c.terapia, "Peeling", c.dente, "AB"), c.line) << c.mode;
}

class EsteticaDiario : public EsteticaWindow {
protected:
  void TearDown() override {
    EsteticaDialogs().erase("THtmlEditFrm");
    EsteticaWindow::TearDown();
  }
  QTableWidget* grid() { return chart()->AdvGridDiario; }
  QString text(int row) { return grid()->item(row, 2)->text(); }
  QString log(int row) { return grid()->item(row, 1)->text(); }
  // The line editor answers with this text and style.
  void editor(const QString& text, const QString& style = QString()) {
    EsteticaDialogs()["THtmlEditFrm"] = [text, style](TCartelleEstetica& w) {
      w.EditorLinea.testo = text;
      w.EditorLinea.stile = style;
      w.EditorLinea.modificata = true;
      return true;
    };
  }
  QStringList notes() { return rows("select ID_NOTE, TESTORTF from NOTE where CODICE_CLIENTE = 20 order by ID_NOTE"); }
  void settings(int ripFatte, const char* ripOp) {
    cfg(QString("update IMP_CLINICA set RIP_FATTE_DIARIO = %1, RIP_OP_DIARIO = '%2'").arg(ripFatte).arg(ripOp));
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
  }
  void done(int autoId, int fatto = 1) {
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", autoId));
    SendToDocumentWindow(host(), MsgFattoCambiato, fatto, 0);
  }
};

TEST_F(EsteticaDiario, LinesRenderedWithStyleAndLog) {
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, COLORE) values ('AB', 'Assistente', 0, 255)");
  open(20);
  // Row 0 is never a line; the empty text, the other form and VIS_CLINICA 0 are left out.
  ASSERT_EQ(grid()->rowCount(), 3);
  EXPECT_TRUE(grid()->isRowHidden(0));
  EXPECT_EQ(chart()->DiarioIdNote(1), 1);
  EXPECT_EQ(chart()->DiarioIdNote(2), 5);
  EXPECT_EQ(chart()->idxLineaDiario, 2);
  EXPECT_EQ(text(1), "<B>Prima riga<BR>seconda</B>");
  EXPECT_EQ(grid()->item(1, 2)->foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(grid()->item(1, 2)->font().bold());
  EXPECT_EQ(log(1), "<FONT bgcolor=\"#FF0000\"> AB </FONT>01/02/2025 10:00:00\r\n ZZ 02/02/2025 11:00:00");
  EXPECT_EQ(text(2), "Controllo");
  EXPECT_FALSE(chart()->DiarioModificata(1));
  EXPECT_TRUE(chart()->ActionLineaDiarioEdit->isEnabled());
  // The patient closed: the diary is emptied and its commands are off.
  send(0, 0);
  EXPECT_EQ(grid()->rowCount(), 1);
  EXPECT_FALSE(chart()->ActionLineaDiarioAdd->isEnabled());
}

TEST_F(EsteticaDiario, DoneTreatmentWritesItsLineAfterAKeyClash) {
  open(20);
  settings(3, "1");
  const QString today = QDate::currentDate().toString("dd/MM/yyyy");
  // The generator is behind the notes: the key clash moves it past them and the line is stored.
  done(101);
  ASSERT_EQ(grid()->rowCount(), 4) << promptTexts();
  EXPECT_EQ(text(3), "PEEL  - Peeling chimico su FR (Op. AB)");
  EXPECT_TRUE(log(3).startsWith(" AB " + today));
  EXPECT_TRUE(chart()->DiarioModificata(3));
  EXPECT_EQ(chart()->idxLineaDiario, 3);
  const QStringList stored = notes();
  EXPECT_TRUE(stored.last().startsWith("6|<n><r><t>PEEL  - Peeling chimico su FR (Op. AB)</t><op><r><d>" + today)) << stored.last().toStdString();
  EXPECT_TRUE(stored.last().contains("<dr>AB</dr>"));
  // A whole-face treatment names no zone; set back to not done, or mode 0, nothing is written.
  settings(1, "0");
  done(102);
  EXPECT_EQ(text(4), "BTX");
  done(101, 0);
  settings(0, "1");
  done(101);
  EXPECT_EQ(grid()->rowCount(), 5);
  EXPECT_EQ(rows("select count(*) from NOTE where CODICE_CLIENTE = 20 and VIS_CLINICA = '1'").first(), "6");
}

TEST_F(EsteticaDiario, SecondKeyClashIsShown) {
  open(20);
  settings(1, "0");
  // Every key the generator gives is taken: the realigned one too.
  sql("create trigger NOTE_PIENA for NOTE before insert as begin if (new.ID_NOTE > 0) then new.ID_NOTE = 1; end");
  prompter.clear();
  done(101);
  EXPECT_TRUE(shown("Record già esistente")) << promptTexts();
  EXPECT_FALSE(shown("PRIMARY")) << promptTexts();
  EXPECT_EQ(grid()->rowCount(), 3);
  EXPECT_EQ(notes().size(), 5);
}

TEST_F(EsteticaDiario, EditsAddOneLogEventUntilRendered) {
  open(20);
  editor("Controllo rivisto", "<I>");
  chart()->SelezionaLineaDiario(2);
  chart()->ActionLineaDiarioEdit->trigger();
  chart()->ActionLineaDiarioEdit->trigger();
  EXPECT_EQ(text(2), "<I>Controllo rivisto</I>");
  EXPECT_EQ(log(2).count("\r\n"), 1);
  EXPECT_TRUE(log(2).endsWith(" *"));
  QString stored = notes().last();
  EXPECT_EQ(stored.count("<r><d>"), 2) << stored.toStdString();
  EXPECT_TRUE(stored.contains("<t v=\"&lt;I>\">Controllo rivisto</t>")) << stored.toStdString();
  // After a render the next edit is logged again.
  chart()->CaricaDiarioClinico();
  chart()->SelezionaLineaDiario(2);
  chart()->ActionLineaDiarioEdit->trigger();
  EXPECT_EQ(notes().last().count("<r><d>"), 3);
  // An empty text changes nothing.
  editor("");
  chart()->ActionLineaDiarioEdit->trigger();
  EXPECT_TRUE(notes().last().contains("Controllo rivisto"));
  // A new line by hand.
  editor("Nuova nota");
  chart()->ActionLineaDiarioAdd->trigger();
  EXPECT_EQ(text(3), "Nuova nota");
  EXPECT_TRUE(chart()->DiarioModificata(3));
}

// Rows drawn again take their heights from what they show now: a larger default
// style, a narrower text column, and back to the first look and width.
TEST_F(EsteticaDiario, RowsMeasuredAgainWhenTheirLookOrWidthChanges) {
  open(20);
  const int plain = grid()->rowHeight(2), first = grid()->rowHeight(1);
  chart()->StrStilePref = "<S>24#";
  chart()->CaricaDiarioClinico();
  EXPECT_GT(grid()->rowHeight(2), plain);
  EXPECT_EQ(grid()->rowHeight(1), first);  // a line with a style of its own keeps it
  chart()->StrStilePref.clear();
  chart()->CaricaDiarioClinico();
  EXPECT_EQ(grid()->rowHeight(2), plain);
  grid()->horizontalHeader()->setStretchLastSection(false);
  const int width = grid()->columnWidth(2);
  grid()->setColumnWidth(2, 40);
  EXPECT_GT(grid()->rowHeight(1), first);
  grid()->setColumnWidth(2, width);
  EXPECT_EQ(grid()->rowHeight(1), first);
}

TEST_F(EsteticaDiario, DeleteAndStyleRemoval) {
  open(20);
  // A line deleted elsewhere: only a beep.
  sql("delete from NOTE where ID_NOTE = 5");
  prompter.answer(ui::Button::Yes);
  chart()->ActionLineaDiarioDel->trigger();
  EXPECT_EQ(grid()->rowCount(), 3);
  // Delete the last: the new last is selected.
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (7, 20, '1', '1', "
      "'<n><r><t v=\"&lt;U&gt;\">Terza</t><op/></r></n>')");
  chart()->CaricaDiarioClinico();
  ASSERT_EQ(grid()->rowCount(), 3);
  EXPECT_EQ(chart()->DiarioIdNote(2), 7);
  prompter.answer(ui::Button::No);
  chart()->ActionLineaDiarioDel->trigger();
  EXPECT_EQ(grid()->rowCount(), 3);
  prompter.answer(ui::Button::Yes);
  chart()->ActionLineaDiarioDel->trigger();
  EXPECT_EQ(grid()->rowCount(), 2);
  EXPECT_EQ(chart()->idxLineaDiario, 1);
  EXPECT_EQ(rows("select count(*) from NOTE where ID_NOTE = 7").first(), "0");
  // Style removed from every line: the lines show in the default style.
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (8, 20, '1', '1', "
      "'<n><r><t v=\"&lt;U&gt;\">Quarta</t><op/></r></n>')");
  chart()->StrStilePref = "<I>";
  prompter.answer(ui::Button::Yes);
  chart()->ActionLineaDiarioDelFormat->trigger();
  ASSERT_EQ(grid()->rowCount(), 3);
  EXPECT_EQ(text(1), "<I>Prima riga<BR>seconda</I>");
  EXPECT_EQ(text(2), "<I>Quarta</I>");
  EXPECT_FALSE(notes().join("\n").contains("&lt;U"));
  // The other forms are left as they were.
  EXPECT_TRUE(notes().join("\n").contains("<t>una</t>"));
}

TEST_F(EsteticaDiario, DeactivatedFolderTurnsTheCommandsOff) {
  sql("update CARTELLE set DISATTIVA = '1' where CODICE_CLIENTE = 20");
  open(20);
  EXPECT_EQ(grid()->rowCount(), 3);
  for (QAction* a : {chart()->ActionLineaDiarioAdd, chart()->ActionLineaDiarioEdit, chart()->ActionLineaDiarioDel,
                     chart()->ActionLineaDiarioDelFormat})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

}  // namespace
