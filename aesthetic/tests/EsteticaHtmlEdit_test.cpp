// The diary line editor: the style string's commands as tables of cases, and the
// real "Editor" opened by the chart's diary commands on patient 20's lines, driven
// by its buttons, with the lines and the default style stored.
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "ControlImage.h"
#include "EsteticaDiario.h"
#include "EsteticaFixture.h"
#include "EsteticaHtmlEdit.h"

namespace {

using namespace estetica;

TEST(EsteticaStileRules, CommandsChangeTheStyleString) {
  struct Case {
    const char *prima, *comando, *dopo;
  } cases[] = {
      {"", "B", "<B>"},
      {"<B>", "B", ""},  // bold pressed twice
      {"<I><B><U>", "B", "<I><U>"},
      {"", "C:255,0,0", "<C>0000FF"},  // red in the last two digits
      {"<B><C>0000FF", "C:0,0,0", "<B>"},  // black is never written
      {"<C>0000FF", "G:0,128,255", "<C>0000FF<G>FF8000"},
      {"<G>FF8000<I>", "G:1,2,3", "<I><G>030201"},
      {"", "F:Arial,8,", "" },
      {"", "F:Verdana,10,", "<F>Verdana#<S>10#"},
      {"<F>Times#<S>12#<B>", "F:Arial,8,", ""},
      {"<F>Times#<S>12#", "F:Arial,8,BIU", "<B><I><U>"},
      {"<F>cut short", "F:Verdana,8,", "<F>Verdana#"},
  };
  for (const Case& c : cases) {
    QString s = c.prima;
    const QString cmd = c.comando;
    if (cmd == "B") {
      SetTag(s, "<B>", 3);
    } else if (cmd.startsWith("C:") || cmd.startsWith("G:")) {
      const QStringList rgb = cmd.mid(2).split(',');
      ImpostaColore(s, "<" + cmd.left(1) + ">", QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()));
    } else {
      const QStringList f = cmd.mid(2).split(',');
      QFont font(f[0]);
      font.setPointSize(f[1].toInt());
      font.setBold(f[2].contains('B'));
      font.setItalic(f[2].contains('I'));
      font.setUnderline(f[2].contains('U'));
      ImpostaCarattere(s, font, Qt::black, Qt::black);
    }
    EXPECT_EQ(s, c.dopo) << c.prima << " " << c.comando;
  }
  // The font chooser's colour replaces "<C>" when it differs from the box's.
  QString s = "<C>0000FF";
  QFont arial("Arial");
  arial.setPointSize(8);
  ImpostaCarattere(s, arial, QColor(0, 255, 0), QColor(255, 0, 0));
  EXPECT_EQ(s, "<C>00FF00");
}

TEST(EsteticaStileRules, StringsReadBackAndCellText) {
  // Colours both ways: written as stored, read back the same.
  for (const QColor& c : {QColor(255, 0, 0), QColor(0x12, 0x34, 0x56), QColor(1, 1, 1), QColor(255, 255, 255)}) {
    QString s;
    ImpostaColore(s, "<G>", c);
    EXPECT_EQ(LeggiStile(s).sfondo, c) << qPrintable(s);
  }
  struct Case {
    const char* tag;
    bool colore;
    const char* font;
    int size;
    bool b;
  } cases[] = {
      {"<b><c>0000FF<f>Times#", false, "Arial", 8, false},  // tags are upper case
      {"<C>GG0000<S>#<F>#", false, "Arial", 8, false},       // bad digits, empty values
      {"<S>12<B>", false, "Arial", 8, true},                 // no "#": an empty size
      {"<C>FF<B>", false, "Arial", 8, true},
      {"<S>99999#<C>00000F", true, "Arial", 8, false},
  };
  for (const Case& c : cases) {
    const TStileNota s = LeggiStile(c.tag);
    EXPECT_EQ(s.colore.isValid(), c.colore) << c.tag;
    EXPECT_EQ(s.font, c.font) << c.tag;
    EXPECT_EQ(s.dimensione, c.size) << c.tag;
    EXPECT_EQ(s.grassetto, c.b) << c.tag;
  }
  EXPECT_EQ(TestoCellaStile("uno\ndue\r\ntre", LeggiStile("<I><B>")), "<B><I>uno<BR>due<BR>tre</B></I>");
}

class EsteticaHtmlEdit : public EsteticaWindow {
protected:
  std::function<bool(QColor&, QWidget*)> chooser = TCartelleEstetica::ChooseColour;
  void TearDown() override {
    TCartelleEstetica::ChooseColour = chooser;
    EsteticaWindow::TearDown();
  }
  QTableWidget* grid() { return chart()->AdvGridDiario; }
  // Runs act on the editor the command opens; it is cancelled afterwards when still open.
  void editor(QAction* command, const std::function<void(THtmlEditFrm&)>& act) {
    bool ran = false;
    QTimer::singleShot(0, chart(), [&] {
      auto* d = dynamic_cast<THtmlEditFrm*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      ran = true;
      act(*d);
      if (d->isVisible()) d->done(QDialog::Rejected);
    });
    command->trigger();
    EXPECT_TRUE(ran) << promptTexts();
  }
  QStringList notes() { return rows("select TESTORTF from NOTE where CODICE_CLIENTE = 20 order by ID_NOTE"); }
};

TEST_F(EsteticaHtmlEdit, LineStyledAndSavedThroughTheEditor) {
  open(20);
  ASSERT_EQ(chart()->idxLineaDiario, 2);
  chart()->AdvGridDiario->setCurrentCell(1, 2);
  chart()->idxLineaDiario = 1;
  QColor next(0, 0, 255);
  TCartelleEstetica::ChooseColour = [&next](QColor& c, QWidget*) {
    c = next;
    return true;
  };
  editor(chart()->ActionLineaDiarioEdit, [&](THtmlEditFrm& d) {
    EXPECT_EQ(d.windowTitle(), "Editor");
    EXPECT_EQ(d.Memo1->toPlainText(), "Prima riga\nseconda");
    EXPECT_TRUE(d.BtnGrassetto->isChecked());
    EXPECT_TRUE(d.Memo1->font().bold());
    EXPECT_EQ(d.Memo1->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_FALSE(d.isDirtyLinea);
    d.BtnGrassetto->click();
    EXPECT_EQ(d.StrTagHtm, "<C>0000FF");
    EXPECT_FALSE(d.BtnGrassetto->isChecked());
    EXPECT_FALSE(d.Memo1->font().bold());
    d.BtnColoreCarattere->click();
    EXPECT_EQ(d.StrTagHtm, "<C>FF0000");
    EXPECT_EQ(d.Memo1->palette().color(QPalette::Text), QColor(0, 0, 255));
    // "Annulla" after changes asks; "No" keeps the editor open.
    prompter.answer(ui::Button::No);
    d.BtnAnnulla->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter.texts().last(), "I dati sono stati variati. Vuoi usire senza salvare?");
    d.BtnSalva->click();
  });
  EXPECT_EQ(grid()->item(1, 2)->text(), "Prima riga<BR>seconda");
  EXPECT_EQ(grid()->item(1, 2)->foreground().color(), QColor(0, 0, 255));
  EXPECT_FALSE(grid()->item(1, 2)->font().bold());
  EXPECT_TRUE(notes().first().contains("v=\"&lt;C>FF0000\"")) << qPrintable(notes().first());
}

TEST_F(EsteticaHtmlEdit, DefaultStyleTakenAndRemoved) {
  open(20);
  // A new line: italic and underlined, then made the default; the line follows it.
  editor(chart()->ActionLineaDiarioAdd, [&](THtmlEditFrm& d) {
    EXPECT_TRUE(d.StrTagHtm.isEmpty());
    QTest::keyClicks(d.Memo1, "Nuova nota");
    d.BtnCorsivo->click();
    d.BtnSottolineato->click();
    EXPECT_EQ(d.StrTagHtm, "<I><U>");
    prompter.answer(ui::Button::Yes);
    d.BtnPredefinito->click();
    EXPECT_EQ(d.StrTagHtmPref, "<I><U>");
    EXPECT_TRUE(d.StrTagHtm.isEmpty());
    EXPECT_TRUE(d.BtnCorsivo->isChecked());
    EXPECT_TRUE(d.Memo1->font().italic());
    d.BtnSalva->click();
  });
  QCoreApplication::processEvents();  // the diary is drawn again with the new default
  EXPECT_EQ(chart()->StrStilePref, "<I><U>");
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select STILE_NOTE from IMP_CLINICA").value(0), "<I><U>");
  const int row = grid()->rowCount() - 1;
  EXPECT_EQ(grid()->item(row, 2)->text(), "<I><U>Nuova nota</I></U>");
  EXPECT_TRUE(grid()->item(row, 2)->font().underline());
  // Lines without a style of their own follow the default: line 2 ("Controllo") too.
  EXPECT_EQ(grid()->item(2, 2)->text(), "<I><U>Controllo</I></U>");
  // The styled cells as drawn (the text column: the log column carries today's time).
  const QRect cells(grid()->columnViewportPosition(2), 0, grid()->columnWidth(2),
                    grid()->rowViewportPosition(row) + grid()->rowHeight(row));
  lmtest::ExpectMatchesControl(grid()->viewport()->grab(cells).toImage(), "aesthetic/tests/control/diarystyles.png", 0.02, 24);

  // A line's own style removed: it goes back to the default.
  chart()->idxLineaDiario = 1;
  editor(chart()->ActionLineaDiarioEdit, [&](THtmlEditFrm& d) {
    EXPECT_EQ(d.StrTagHtm, "<B><C>0000FF");
    prompter.answer(ui::Button::Yes);
    d.BtnRimuoviStile->click();
    EXPECT_EQ(prompter.texts().last(), "Rimuovere lo stile corrente e tornare al predefinito?");
    EXPECT_TRUE(d.StrTagHtm.isEmpty());
    EXPECT_TRUE(d.Memo1->font().italic());
    EXPECT_TRUE(d.isDirtyLinea);
    d.BtnSalva->click();
  });
  EXPECT_EQ(grid()->item(1, 2)->text(), "<I><U>Prima riga<BR>seconda</I></U>");
}

}  // namespace
