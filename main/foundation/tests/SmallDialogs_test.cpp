/*
 * Runs the confirmation, password, input and preview dialogs without a user: replies are queued on
 * a ScriptedPrompter, and the tests then read back which questions were put. A reply is used up in
 * order by a question that is really asked, so the size of asked() tells a shown question from one
 * answered from memory. Remembered answers live in the user configuration folder, which the
 * fixture points at a temporary one, and UserRegistry reads them back.
 */
#include "SmallDialogs.h"
#include "Splash.h"
#include <QPointer>

#include "Folders.h"
#include "MemDataSet.h"
#include "PasswordHash.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UserRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class lmfoundation_SmallDialogs : public ::testing::Test {
protected:
  // gtest builds a new fixture for each test, so names such as "q1" or "s1" start without a
  // remembered answer.
  void SetUp() override { settings::setUserConfigFolder(m_home.path()); }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
  lmtest::TempDir m_home;
};

}  // namespace

TEST_F(lmfoundation_SmallDialogs, ConfirmDialogButtonsFollowTheFlags) {
  // When flags compete, cbOk wins over cbSi and cbAnnulla over cbNo, so all four together give
  // "&Ok" and "&Annulla". With flags 0 the refusing button still carries "&No" but stays hidden.
  struct Case {
    int flags;
    const char *ok, *cancel;
    bool cancelShown;
  } cases[] = {
      {0, "&Ok", "&No", false},
      {cbSi | cbNo, "&Si", "&No", true},
      {cbSi | cbOk | cbNo | cbAnnulla, "&Ok", "&Annulla", true},
      {cbAnnulla, "&Ok", "&Annulla", true},
  };
  for (const auto& c : cases) {
    TconfirmDlg d;
    d.SetButtons(c.flags);
    EXPECT_EQ(d.BtnOk->text(), c.ok) << c.flags;
    EXPECT_EQ(d.BtnCancel->text(), c.cancel) << c.flags;
    // The dialog is never shown, so isVisible() would be false for every button; isHidden() reads
    // the explicit state.
    EXPECT_EQ(!d.BtnCancel->isHidden(), c.cancelShown) << c.flags;
  }
  TconfirmDlg d;
  EXPECT_EQ(d.windowTitle(), "Conferma");
  EXPECT_EQ(d.CheckBox->text(), "non mostrare più");
}

TEST_F(lmfoundation_SmallDialogs, ConfermaConMemoriaRemembersOnlyATickedYes) {
  ui::ScriptedPrompter p;
  // Flags 0: only the confirming button.
  p.answer(ui::Button::Ok, true);
  EXPECT_TRUE(ConfermaConMemoria("Procedere?", 0, "q1"));
  ASSERT_EQ(p.asked().size(), 1);
  EXPECT_EQ(p.asked()[0].buttons, ui::Buttons({ui::Button::Ok}));
  EXPECT_EQ(p.asked()[0].caption, "Conferma");
  EXPECT_TRUE(ConfermaConMemoria("Procedere?", 0, "q1"));  // not asked again
  EXPECT_EQ(p.asked().size(), 1);

  // A refusal with the box ticked is not remembered; a yes without it neither.
  p.answer(ui::Button::No, true).answer(ui::Button::Yes, false).answer(ui::Button::Yes, false);
  EXPECT_FALSE(ConfermaConMemoria("Cancellare?", cbSi | cbNo, "q2"));
  EXPECT_TRUE(ConfermaConMemoria("Cancellare?", cbSi | cbNo, "q2"));
  // Had the unticked yes of the call before been stored, this call would not ask and the count
  // below would stop at 3.
  EXPECT_TRUE(ConfermaConMemoria("Cancellare?", cbSi | cbNo, "q2"));
  EXPECT_EQ(p.asked().size(), 4);
  EXPECT_EQ(p.asked()[1].buttons, ui::Buttons({ui::Button::Yes, ui::Button::No}));

  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey(ConfermaMessagiKey, false));
  EXPECT_TRUE(reg.ReadBool("q1"));
  EXPECT_FALSE(reg.ValueExists("q2"));
}

TEST_F(lmfoundation_SmallDialogs, ConfermaConSceltaRemembersEitherAnswer) {
  ui::ScriptedPrompter p;
  p.answer(ui::Button::Cancel, true).answer(ui::Button::Ok, true).answer(ui::Button::Ok, false);
  // 1 stands for the confirming button and 2 for the refusing one; a ticked answer is stored as
  // that integer.
  EXPECT_EQ(ConfermaConScelta("Stampare?", cbOk | cbAnnulla, "s1"), 2);
  EXPECT_EQ(ConfermaConScelta("Stampare?", cbOk | cbAnnulla, "s1"), 2);  // remembered refusal
  EXPECT_EQ(ConfermaConScelta("Inviare?", cbOk | cbAnnulla, "s2"), 1);
  EXPECT_EQ(ConfermaConScelta("Inviare?", cbOk | cbAnnulla, "s2"), 1);
  EXPECT_EQ(ConfermaConScelta("Altro?", cbOk | cbAnnulla, "s3"), 1);
  EXPECT_EQ(p.asked().size(), 3);
  EXPECT_EQ(p.asked()[0].buttons, ui::Buttons({ui::Button::Ok, ui::Button::Cancel}));
  settings::UserRegistry reg;
  reg.OpenKey(ConfermaMessagiKey, false);
  EXPECT_EQ(reg.ReadInteger("s1"), 2);
  EXPECT_FALSE(reg.ValueExists("s3"));
}

TEST_F(lmfoundation_SmallDialogs, PasswordDialogChecksExpectedAndRepeatedPassword) {
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  TPasswordDlg d;
  d.pwd = "Segreta";
  // The wrong first text does not end Execute(), which asks again. The comparison ignores case,
  // and the field keeps the spelling that was typed.
  p.answerText("sbagliata").answerText("SEGRETA");
  EXPECT_EQ(d.Execute(), QDialog::Accepted);
  EXPECT_EQ(d.Password->text(), "SEGRETA");

  TPasswordDlg n;
  n.ShowConfirm(true);
  p.clear();
  // With confirmation on, a round takes two texts: "nuova" and "diversa" differ and start a new
  // round, while "nuova" and "Nuova" match.
  p.answerText("nuova").answerText("diversa").answerText("nuova").answerText("Nuova");
  EXPECT_EQ(n.Execute(), QDialog::Accepted);
  EXPECT_TRUE(p.texts().contains("Mancanta corrispondenza tra le password"));

  TPasswordDlg c;
  p.cancel();
  EXPECT_EQ(c.Execute(), QDialog::Rejected);

  // The dialog itself refuses OK until the password matches.
  TPasswordDlg w;
  w.pwd = "abc";
  w.Password->setText("x");
  // -1 is neither Rejected (0) nor Accepted (1), so finding it unchanged proves that accept()
  // returned without closing the dialog.
  w.setResult(-1);
  w.accept();
  EXPECT_EQ(w.result(), -1);
  w.Password->setText("ABC");
  w.accept();
  EXPECT_EQ(w.result(), QDialog::Accepted);

  // Section passwords are stored hashed: the dialog checks against the hash.
  TPasswordDlg h;
  h.pwd = PasswordHash("Riepiloghi");
  h.Password->setText(h.pwd);  // typing the stored text itself is no way in
  h.setResult(-1);
  h.accept();
  EXPECT_EQ(h.result(), -1);
  // Case is ignored for a hashed password as well.
  h.Password->setText("RIEPILOGHI");
  h.accept();
  EXPECT_EQ(h.result(), QDialog::Accepted);
}

TEST_F(lmfoundation_SmallDialogs, InputBoundToAField) {
  ds::MemDataSet t;
  t.addField("NOTE", ds::FieldType::String, 255);
  t.open();
  t.append();
  t.fieldByName("NOTE").setAsString("vecchia");
  t.post();

  ui::ScriptedPrompter p;
  p.cancel().answerText("nuova nota");
  EXPECT_FALSE(DBInputQuery("Nota", "Testo:", "NOTE", &t));
  EXPECT_EQ(t.fieldByName("NOTE").asString(), "vecchia");
  // The record was posted above, so the call itself has to put the dataset into edit mode.
  EXPECT_TRUE(DBInputMemo("Nota", "Testo:", "NOTE", &t));
  EXPECT_TRUE(t.isEditing());  // posting is the caller's
  EXPECT_EQ(t.fieldByName("NOTE").asString(), "nuova nota");
  EXPECT_EQ(p.asked()[0].defaultText, "vecchia");
}

TEST_F(lmfoundation_SmallDialogs, PreviewWindow) {
  QPixmap pm(40, 20);
  pm.fill(Qt::blue);
  TfmPreview prev;
  prev.GraphicEdit->setPixmap(pm);
  prev.show();
  // GraphicEdit only carries the picture in; once the window is shown, the picture is read from
  // DisplayedPicture().
  EXPECT_TRUE(prev.GraphicEdit->isHidden());
  EXPECT_EQ(prev.DisplayedPicture().size(), QSize(40, 20));
  prev.CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->pixmap().size(), QSize(40, 20));

}

TEST_F(lmfoundation_SmallDialogs, PasswordDialogClosesTheSplashWindow) {
  auto* splash = new TSplashForm;  // frees itself when closed
  splash->show();
  QPointer<TSplashForm> alive(splash);
  ui::ScriptedPrompter p;
  p.cancel();
  TPasswordDlg d;
  d.Execute();
  // Closing may leave the deletion pending in the event queue, so a hidden window counts as closed
  // just like a destroyed one.
  EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}
