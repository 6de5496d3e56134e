// The letter editor driven offscreen, the variable list and the letter variables.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "DataModuleFixture.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "ReMainVarDlg.h"
#include "Report.h"
#include "RichMainForm.h"
#include "RichText.h"
#include "RichTextEditor.h"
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

  // Without a registered editor the hosts are refused; with it they get the text back.
  RichTextEditor() = nullptr;
  QByteArray text = "{\\rtf1 ciao}";
  EXPECT_FALSE(EditRichText(text, {}, nullptr, "Mini Word"));
  EXPECT_TRUE(prompter.texts().contains("Mini Word: servizio non ancora disponibile"));
  RegisterRichTextEditor();
  whenShown<TRichMainForm>([](TRichMainForm& w) {
    w.Editor->moveCursor(QTextCursor::End);
    w.Editor->insertPlainText(" mondo");
    w.SalvaEdEsci->trigger();
  });
  EXPECT_TRUE(EditRichText(text, {}, nullptr, "Mini Word"));
  EXPECT_EQ(richtext::RtfToPlainText(text).trimmed(), "ciao mondo");
  RichTextEditor() = nullptr;
}

TEST(LetterVariables, ValuesForPatientFolderAndWithout) {
  ds::MemDataSet an, cart, op;
  for (const QString& n : LetterVariableNames())
    if (!an.findField(n)) an.addField(n.toUpper(), ds::FieldType::String, 60);
  an.open();
  an.append();
  an.fieldByName("COGNOME").setAsString("D'Angelo");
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

}  // namespace
