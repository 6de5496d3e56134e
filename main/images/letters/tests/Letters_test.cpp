// The letter editor driven offscreen, the variable list and the letter variables.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "DataModuleFixture.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "ReMainVarDlg.h"
#include "Report.h"
#include "RichEditRoutines.h"
#include "RichMainForm.h"
#include "RichText.h"
#include "RichTextEditor.h"
#include "ReportTestUtil.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "letters/LetterVariables.h"

namespace {

using dmtest::whenShown;

class Letters : public ::testing::Test {
protected:
  ui::ScriptedPrompter prompter;
  lmtest::TempDir tmp;
  void SetUp() override {
    prompter.setAcknowledgeBoxes(true);
    ui::setPrompter(&prompter);
  }
  void TearDown() override { ui::setPrompter(nullptr); }
};

TEST_F(Letters, DatedLinesVariablesAndTheTextAroundTheSelection) {
  TRichMainForm f;
  f.show();
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  f.ActionData->trigger();
  EXPECT_EQ(f.Editor->toPlainText(), today + "\t");  // no line break on an empty text
  f.Editor->insertPlainText("visita");
  f.OP = "DR";
  f.ActionDataOp->trigger();
  EXPECT_EQ(f.Editor->toPlainText(), today + "\tvisita\n" + today + " DR\t");
  EXPECT_TRUE(f.Modified());

  // Variables: the date token, a name token right after the selection, nothing without a choice.
  f.Editor->setPlainText("Gentile ");
  QTextCursor c = f.Editor->textCursor();
  c.setPosition(0);
  c.setPosition(7, QTextCursor::KeepAnchor);  // "Gentile"
  f.Editor->setTextCursor(c);
  whenShown<TReMainVarDlg>([](TReMainVarDlg& d) {
    EXPECT_EQ(d.ListBox1->count(), 27);
    d.ListBox1->setCurrentRow(2);  // Cognome
    d.accept();
  });
  InsertLetterVariable(f.Editor);
  EXPECT_EQ(f.Editor->toPlainText(), "Gentile[\"Cognome\"] ");
  whenShown<TReMainVarDlg>([](TReMainVarDlg& d) {
    d.ListBox1->setCurrentRow(25);  // DATE
    d.accept();
  });
  InsertLetterVariable(f.Editor);
  whenShown<TReMainVarDlg>([](TReMainVarDlg& d) { d.accept(); });  // nothing chosen
  InsertLetterVariable(f.Editor);
  EXPECT_EQ(f.Editor->toPlainText(), "Gentile[\"Cognome\"][DATE] ");

  // Prefix and suffix with no selection: the caret between them.
  f.Editor->setPlainText("");
  InsertTextAroundSelection(f.Editor, "<", ">");
  EXPECT_EQ(f.Editor->textCursor().position(), 1);
  f.EsciSenzaSalvare->trigger();  // no question
  EXPECT_FALSE(f.isVisible());
}

TEST_F(Letters, CaretAndColourRoutines) {
  TRichMainForm f;
  f.show();
  f.Editor->setPlainText("prima riga\nseconda\n");
  // Caret line and column: {position, line, column}.
  const struct { int pos, line, col; } carets[] = {{0, 0, 0}, {5, 0, 5}, {10, 0, 10}, {11, 1, 0}, {14, 1, 3}, {19, 2, 0}};
  for (const auto& k : carets) {
    QTextCursor c = f.Editor->textCursor();
    c.setPosition(k.pos);
    f.Editor->setTextCursor(c);
    EXPECT_EQ(GetCaretLine(f.Editor), k.line) << k.pos;
    EXPECT_EQ(GetCaretColumn(f.Editor), k.col) << k.pos;
  }
  EXPECT_EQ(f.StatusPanels[0]->text(), "Riga:   3  Col:   1");
  QTextCursor c = f.Editor->textCursor();
  c.setPosition(0);
  f.Editor->setTextCursor(c);
  MoveCaretToEnd(f.Editor, false);
  EXPECT_EQ(f.Editor->textCursor().position(), 19);
  EXPECT_FALSE(f.Editor->textCursor().hasSelection());

  // Highlight of a selection, read back, written as RTF, removed; the palette and its "Default" follow.
  // {colour set, colour read, "\highlight" in the RTF}
  const struct { QColor set; QColor read; bool written; } colours[] = {
      {QColor(Qt::yellow), QColor(Qt::yellow), true}, {QColor(0, 0, 128), QColor(0, 0, 128), true}, {QColor(), QColor(), false}};
  for (const auto& k : colours) {
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);  // "prima"
    f.Editor->setTextCursor(c);
    SetRichEditSelBackColor(f.Editor, k.set);
    EXPECT_EQ(GetRichEditSelBackColor(f.Editor), k.read) << k.set.name().toStdString();
    EXPECT_EQ(f.SaveRtf().contains("\\highlight"), k.written) << k.set.name().toStdString();
    c.setPosition(3);
    f.Editor->setTextCursor(c);  // the palette follows the selection
    EXPECT_EQ(f.BackColor, k.read);
    EXPECT_EQ(f.BackDefault->isChecked(), !k.read.isValid());
  }
  EXPECT_EQ(f.Editor->toPlainText(), "prima riga\nseconda\n");

  // The colour buttons show the palette's colour in a bar under the glyph; no highlight is a check pattern.
  auto barPixel = [](QToolButton* b, int x) { return b->icon().pixmap(b->iconSize()).toImage().pixelColor(x, 20); };
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  f.Editor->setTextCursor(c);
  f.ColorComboText->menu()->actions().at(2)->trigger();  // red
  EXPECT_EQ(barPixel(f.ColorComboText, 10), QColor(Qt::red));
  EXPECT_FALSE(f.TextDefault->isChecked());
  EXPECT_TRUE(f.SaveRtf().contains("\\cf"));
  f.TextDefault->trigger();
  EXPECT_TRUE(f.TextDefault->isChecked());
  EXPECT_FALSE(f.SaveRtf().contains("\\cf"));  // automatic colour again
  EXPECT_NE(barPixel(f.ColorComboBack, 10), barPixel(f.ColorComboBack, 11));  // check pattern

  // The drawing routines: a frame, shrunk, then the pattern inside it.
  QImage img(6, 6, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QRect r = img.rect();
  FrameColorRect(p, r, Qt::blue, true);
  EXPECT_EQ(r, QRect(1, 1, 4, 4));
  FillPatternRect(p, r, Qt::black, Qt::red);
  p.end();
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(1, 1), img.pixelColor(2, 1));
  EXPECT_EQ(img.pixelColor(1, 1), img.pixelColor(2, 2));
  for (const QPoint& pt : {QPoint(1, 1), QPoint(2, 1)})
    EXPECT_TRUE(img.pixelColor(pt) == QColor(Qt::black) || img.pixelColor(pt) == QColor(Qt::red));
}

TEST_F(Letters, TheSizeBoxShowsTheSizeOfTheText) {
  // Typed into an empty editor (no size of its own: the editor's) and in a letter whose runs carry one.
  TRichMainForm f;
  f.show();
  QTest::keyClicks(f.Editor, "abc");
  EXPECT_EQ(f.FontSize->value(), 8);
  EXPECT_TRUE(f.SaveRtf().contains("\\fs16")) << f.SaveRtf().toStdString();
  f.LoadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs28 grande\\par}");
  QTextCursor c = f.Editor->textCursor();
  c.setPosition(2);
  f.Editor->setTextCursor(c);
  EXPECT_EQ(f.FontSize->value(), 14);
}

TEST_F(Letters, CloseAnswersReadOnlyAndProtectedText) {
  {
    TRichMainForm f;
    f.show();
    f.Editor->insertPlainText("testo");
    prompter.answer(ui::Button::Cancel);
    f.reject();
    EXPECT_TRUE(f.isVisible());  // Cancel: stays open
    prompter.answer(ui::Button::No);
    f.reject();
    EXPECT_FALSE(f.Modified());  // No: the host stores nothing
    EXPECT_FALSE(f.isVisible());
  }
  {
    TRichMainForm f;
    f.show();
    f.Editor->insertPlainText("testo");
    prompter.answer(ui::Button::Yes);
    f.reject();
    EXPECT_TRUE(f.Modified());  // Yes: the host saves
    TRichMainForm g;
    g.SetReadOnly(true);
    EXPECT_FALSE(g.SalvaEdEsci->isEnabled());
  }
  TRichMainForm f;
  f.LoadRtf("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 libero {\\protect bloccato} fine}");
  f.show();
  QTextCursor c = f.Editor->textCursor();
  c.setPosition(10);  // inside "bloccato"
  f.Editor->setTextCursor(c);
  QTest::keyClick(f.Editor, Qt::Key_X);
  QTest::keyClick(f.Editor, Qt::Key_Backspace);
  EXPECT_EQ(f.Editor->toPlainText(), "libero bloccato fine");
  c.setPosition(2);
  f.Editor->setTextCursor(c);
  QTest::keyClick(f.Editor, Qt::Key_X);
  EXPECT_EQ(f.Editor->toPlainText(), "lixbero bloccato fine");
  // Saved back as RTF, the protection kept.
  EXPECT_TRUE(f.SaveRtf().contains("\\protect"));
}

TEST_F(Letters, PicturesAndTheEditorEntry) {
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QByteArray rtf = BitmapToRtf(img);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1 {\\pict\\dibitmap 28000000030000000200000001001800"));
  EXPECT_TRUE(rtf.endsWith(" }}"));
  TRichMainForm f;
  f.Editor->setPlainText("ab");
  f.SetModified(false);
  f.InsertPicture(rtf);
  EXPECT_TRUE(f.Modified());
  EXPECT_TRUE(f.SaveRtf().contains("\\pict"));
  const QString before = f.Editor->toHtml();
  EXPECT_FALSE(f.InsertPictureFile(tmp.file("manca.png")));  // unreadable: text unchanged
  EXPECT_EQ(f.Editor->toHtml(), before);

  // The registered editor hands the hosts their text back.
  QByteArray text = "{\\rtf1 ciao}";
  RegisterRichTextEditor();
  whenShown<TRichMainForm>([](TRichMainForm& w) {
    w.Editor->moveCursor(QTextCursor::End);
    w.Editor->insertPlainText(" mondo");
    w.SalvaEdEsci->trigger();
  });
  EXPECT_TRUE(EditRichText(text, {}, nullptr));
  EXPECT_EQ(richtext::RtfToPlainText(text).trimmed(), "ciao mondo");
  RichTextEditor() = nullptr;
}

// A patient "Mario D'Angelo" whose folder names the doctor "BI" (Dott. Bianchi).
struct LetterData {
  ds::MemDataSet an, cart, op;
  LetterData() {
    for (const QString& n : LetterVariableNames())
      if (!an.findField(n.toUpper())) an.addField(n.toUpper(), ds::FieldType::String, 60);
    an.open();
    an.append();
    an.fieldByName("COGNOME").setAsString("D'Angelo");
    an.fieldByName("NOME").setAsString("Mario");
    an.post();
    cart.addField("DOTTORE", ds::FieldType::String, 4);
    cart.open();
    cart.append();
    cart.fieldByName("DOTTORE").setAsString("BI");
    cart.post();
    op.addField("SIGLA", ds::FieldType::String, 4);
    op.addField("NOME_COMPLETO", ds::FieldType::String, 60);
    op.open();
    op.append();
    op.fieldByName("SIGLA").setAsString("BI");
    op.fieldByName("NOME_COMPLETO").setAsString("Dott. Bianchi");
    op.post();
  }
};

TEST(LetterVariables, ValuesForPatientFolderAndWithout) {
  LetterData d;
  ds::MemDataSet &an = d.an, &cart = d.cart, &op = d.op;
  rpt::Report r;
  CaricaVariabiliLettera(r, &an, &cart, &op);
  EXPECT_EQ(r.Variable("Cognome"), "'D''Angelo'");
  EXPECT_EQ(r.Variable("\"Cognome\""), "'D''Angelo'");
  EXPECT_EQ(r.Variable("\"Dottore\""), "'Dott. Bianchi'");
  // An unknown doctor: empty, never the previous print's.
  cart.edit();
  cart.fieldByName("DOTTORE").setAsString("XX");
  cart.post();
  CaricaVariabiliLettera(r, &an, &cart, &op);
  EXPECT_EQ(r.Variable("\"Dottore\""), "''");
  // Without patient and folder: the field names.
  an.close();
  CaricaVariabiliLettera(r, &an, nullptr, &op);
  EXPECT_EQ(r.Variable("Cognome"), "'Cognome paziente'");
  EXPECT_EQ(r.Variable("\"Dottore\""), "\"Nome Dottore curante\"");
  EXPECT_EQ(LetterVariableToken("DATE"), "[DATE]");
  EXPECT_EQ(LetterVariableToken("Nome"), "[\"Nome\"]");
}

// A letter written in "Mini Word" with merge variables, printed to PDF by the report engine.
TEST_F(Letters, LetterWithVariablesPrintedToPdf) {
  if (!rpttest::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  TRichMainForm f;
  f.Editor->insertPlainText("Gentile ");
  InsertTextAroundSelection(f.Editor, QString(), LetterVariableToken("Nome"));
  f.Editor->insertPlainText(" ");
  InsertTextAroundSelection(f.Editor, QString(), LetterVariableToken("Cognome"));
  f.Editor->insertPlainText("\nMedico curante: ");
  InsertTextAroundSelection(f.Editor, QString(), LetterVariableToken("Dottore"));
  f.Editor->insertPlainText("\nData: ");
  InsertTextAroundSelection(f.Editor, QString(), LetterVariableToken("DATE"));
  const QByteArray letter = f.SaveRtf();

  LetterData d;
  const QString today = QDate::currentDate().toString("dd/MM/yyyy");
  // {patient, folder, what the PDF reads}; without a folder the doctor prints as "Nome Dottore curante", quotes included.
  const struct {
    bool patient, folder;
    QStringList lines;
  } cases[] = {
      {true, true, {"Gentile Mario D'Angelo", "Medico curante: Dott. Bianchi", "Data: " + today}},
      {true, false, {"Gentile Mario D'Angelo", "Medico curante: \"Nome Dottore curante\""}},
      {false, false, {"Gentile Nome paziente Cognome paziente", "Medico curante: \"Nome Dottore curante\""}},
  };
  for (const auto& k : cases) {
    if (!k.patient) d.an.close();
    rpt::Report r;
    rpt::ReportObject rich = rpttest::object(rpt::ObjectKind::RichText, "Rich1", QString(), 10, 10, 180, 20);
    rich.data = letter;
    rich.stretch = true;
    rpt::Band title = rpttest::band(rpt::BandType::ReportTitle, "ReportTitle1", 40);
    title.objects.push_back(rich);
    r.Model().bands = {title};
    CaricaVariabiliLettera(r, &d.an, k.folder ? &d.cart : nullptr, &d.op);
    ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
    const QString pdf = tmp.path() + QStringLiteral("/lettera%1%2.pdf").arg(k.patient).arg(k.folder);
    ASSERT_TRUE(r.ExportPdf(pdf));
    const QString text = rpttest::pdfText(pdf).simplified();
    for (const QString& line : k.lines) EXPECT_TRUE(text.contains(line)) << line.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains('[')) << text.toStdString();
  }
}

}  // namespace
