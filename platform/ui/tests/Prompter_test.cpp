/*
 * Checks the application's dialog functions by letting a scripted prompter answer in the user's
 * place. While a ScriptedPrompter exists it is the one prompter() returns, so free functions such
 * as confirm, inputQuery and openFileName take their answers from its queue and leave a record of
 * each question in asked(). Answers must therefore be queued before the call that uses them, in
 * call order. Remembered answers go through the user registry, so the fixture gives the tests that
 * use it a temporary configuration folder. One test runs without a script and presses a button in
 * a real QMessageBox.
 */
#include "Folders.h"
#include "Prompter.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UserRegistry.h"

#include <QTimer>
#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>
#include <gtest/gtest.h>

using namespace ui;

// A fresh folder per test keeps a remembered answer stored by one test from skipping a question in
// another. TearDown drops the path while home still exists, since members are destroyed after it.
class PrompterTest : public ::testing::Test {
protected:
  void SetUp() override { settings::setUserConfigFolder(home.path()); }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
  lmtest::TempDir home;
};

TEST_F(PrompterTest, RecordsEveryQuestionAndAnswersInOrder) {
  ScriptedPrompter p;
  EXPECT_EQ(&prompter(), &p);
  // Each call below uses up one entry: error takes Ok, confirm No, the first inputQuery "Rossi",
  // the second the cancel, passwordQuery "segreta". An added or moved call shifts all later
  // answers.
  p.answer(Button::Ok).answer(Button::No).answerText("Rossi").cancel().answerText("segreta");
  error("Il file non è un file pazienti", "Errore");
  EXPECT_FALSE(confirm("Continuare?", Button::No));
  QString name = "iniziale";
  EXPECT_TRUE(inputQuery("Ricerca", "Cognome:", name));
  EXPECT_EQ(name, "Rossi");
  QString unchanged = "x";
  EXPECT_FALSE(inputQuery("Ricerca", "Nome:", unchanged));
  EXPECT_EQ(unchanged, "x");
  QString pwd;
  EXPECT_TRUE(passwordQuery("Accesso", "Password:", pwd));
  EXPECT_EQ(pwd, "segreta");

  ASSERT_EQ(p.asked().size(), 5);
  EXPECT_EQ(p.asked()[0].kind, Kind::Error);
  EXPECT_EQ(p.asked()[0].caption, "Errore");
  EXPECT_EQ(p.asked()[1].kind, Kind::Confirmation);
  EXPECT_EQ(p.asked()[1].buttons, (Buttons{Button::Yes, Button::No}));
  EXPECT_EQ(p.asked()[1].defaultButton, Button::No);
  EXPECT_EQ(p.asked()[2].defaultText, "iniziale");
  EXPECT_EQ(p.asked()[4].kind, Kind::Password);
  EXPECT_EQ(p.texts()[1], "Continuare?");
  EXPECT_EQ(p.pending(), 0);
}

// File choices are questions too: the test answers with a path or cancels; a
// prompter that acknowledges plain boxes still waits for a file's answer.
TEST_F(PrompterTest, FileChoicesAreAnsweredOrCancelled) {
  ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  p.answerText("/tmp/archivio.fdb").cancel();
  EXPECT_EQ(openFileName("/tmp", "File Firebird (*.fdb)"), "/tmp/archivio.fdb");
  // A cancelled file choice comes back as an empty string, not as the suggested path.
  EXPECT_EQ(saveFileName("/tmp/modello.fr3", "*.fr3 (*.fr3)"), "");
  ASSERT_EQ(p.asked().size(), 2);
  EXPECT_EQ(p.asked()[0].kind, Kind::OpenFile);
  EXPECT_EQ(p.asked()[0].defaultText, "/tmp");
  EXPECT_EQ(p.asked()[0].filter, "File Firebird (*.fdb)");
  EXPECT_EQ(p.asked()[1].kind, Kind::SaveFile);
  EXPECT_EQ(p.asked()[1].defaultText, "/tmp/modello.fr3");
  EXPECT_THROW(openFileName("/tmp", "*.fdb"), UnansweredQuestion);
}

TEST_F(PrompterTest, UnansweredQuestionFailsLoudlyInsteadOfBlocking) {
  ScriptedPrompter p;
  bool swallowed = false;
  try {
    try {
      warning("Attenzione!");
    } catch (const std::exception&) {
      swallowed = true;  // code under test catching std::exception must not hide it
    }
    // Reached if warning() returns or if the inner handler catches the exception. FAIL leaves the
    // test at once, so the checks further down run only after UnansweredQuestion got through.
    FAIL() << "no exception";
  } catch (const UnansweredQuestion& u) {
    EXPECT_EQ(u.question.text, "Attenzione!");
  }
  EXPECT_FALSE(swallowed);
  ASSERT_EQ(p.unanswered().size(), 1);

  p.setAcknowledgeBoxes(true);  // plain boxes need no queued answer then
  information("fatto");
  EXPECT_EQ(p.asked().back().kind, Kind::Information);
}

TEST_F(PrompterTest, RememberedAnswerIsStoredAndSkipsTheQuestion) {
  const Remember rem{"\\software\\quor software\\lumetra\\alert", "ChiudiPaziente"};
  ScriptedPrompter p;
  // The No is given without remembering, so the second confirm asks again; its Yes is stored and
  // answers the third.
  p.answer(Button::No, /*remember*/ false).answer(Button::Yes, /*remember*/ true);
  EXPECT_FALSE(confirm("Chiudere?", Button::Yes, QString(), rem));
  EXPECT_TRUE(p.asked().back().offerRemember);
  EXPECT_TRUE(confirm("Chiudere?", Button::Yes, QString(), rem));
  EXPECT_TRUE(confirm("Chiudere?", Button::Yes, QString(), rem));  // not asked: no answer queued
  EXPECT_EQ(p.asked().size(), 2);

  settings::UserRegistry reg;
  // Key and value are spelled here with other capitals than in rem, so the lookup has to ignore
  // case.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quor Software\\Lumetra\\Alert", false));
  EXPECT_EQ(reg.ReadInteger("chiudipaziente"), int(Button::Yes));

  // a stored answer that is not among the buttons offered is not used
  p.answer(Button::Abort);
  EXPECT_EQ(messageDlg("Errore di rete", Kind::Error, {Button::Abort, Button::Retry, Button::Ignore},
                       Button::Retry, QString(), rem),
            Button::Abort);
  // Cancel is never remembered
  const Remember other{"\\software\\quor software\\lumetra\\alert", "Altro"};
  // Had the Cancel been stored despite its remember flag, the second call would return Cancel and
  // leave the Ok in the queue.
  p.answer(Button::Cancel, true).answer(Button::Ok);
  EXPECT_EQ(messageDlg("x", Kind::Warning, {Button::Ok, Button::Cancel}, Button::Ok, QString(), other),
            Button::Cancel);
  EXPECT_EQ(messageDlg("x", Kind::Warning, {Button::Ok, Button::Cancel}, Button::Ok, QString(), other),
            Button::Ok);

  // With the stored Yes still in place, the next confirm would return true without asking.
  forgetAnswer(rem);
  p.answer(Button::No);
  EXPECT_FALSE(confirm("Chiudere?", Button::Yes, QString(), rem));
}

TEST_F(PrompterTest, PreviousPrompterComesBackWhenScriptEnds) {
  Prompter* before = &prompter();
  {
    // Prompters nest like a stack: each one's end brings back the one that was current when it was
    // created.
    ScriptedPrompter outer;
    {
      ScriptedPrompter inner;
      EXPECT_EQ(&prompter(), &inner);
    }
    EXPECT_EQ(&prompter(), &outer);
  }
  EXPECT_EQ(&prompter(), before);
}

TEST_F(PrompterTest, QtPrompterShowsItalianButtonsAndReturnsThePressedOne) {
  // Presses the "No" button of the box as soon as it is shown.
  QString seenTitle, seenText;
  QStringList seenButtons;
  // Set up before messageDlg because that call blocks; the timer fires inside the box's own event
  // loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seenTitle = box->windowTitle();
    seenText = box->text();
    // All captions are collected before the click, which closes the box.
    for (QAbstractButton* b : box->buttons())
      seenButtons << b->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "No")
        b->click();
  });
  EXPECT_EQ(messageDlg("Salvare?", Kind::Confirmation, {Button::Yes, Button::No, Button::Cancel}), Button::No);
  EXPECT_EQ(seenTitle, "Conferma");
  EXPECT_EQ(seenText, "Salvare?");
  // Sorted because the order of a message box's buttons depends on the platform's style.
  seenButtons.sort();
  EXPECT_EQ(seenButtons, QStringList({"Annulla", "No", "Sì"}));
}

TEST(Prompter, ChoiceAndSeveralFiles) {
  ScriptedPrompter p;
  const QStringList items{"Piccola", "Media", "Grande"};
  // One text answer can carry several files, one path per line; openFileNames splits it into a
  // list.
  p.answerText("Media").cancel().answerText("Altro").answerText("/a/x.jpg\n/b/y.jpg").cancel();
  EXPECT_EQ(chooseItem("Dimensione File", "Dimensione", items), 1);
  EXPECT_EQ(p.asked().last().kind, Kind::Choice);
  EXPECT_EQ(p.asked().last().items, items);
  EXPECT_EQ(chooseItem("Dimensione File", "Dimensione", items), -1);  // cancelled
  EXPECT_EQ(chooseItem("Dimensione File", "Dimensione", items), -1);  // not an item
  EXPECT_EQ(openFileNames(QString(), "*.jpg"), QStringList({"/a/x.jpg", "/b/y.jpg"}));
  EXPECT_TRUE(p.asked().last().multiple);
  EXPECT_TRUE(openFileNames(QString(), "*.jpg").isEmpty());
}
