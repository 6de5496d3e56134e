// The template designer on the practice's settings row: the band's rules, slots
// by keys and fields, templates made, saved, discarded, ordered, exported and
// imported, and a stored list that cannot be read never replaced unasked.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "../../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "ImpostazioniStatusFrm.h"
#include "StatusStore.h"

namespace {

using H = imaging::BandHandle;

// Each test gets a new patient database file from the base fixture. The helpers reach the STATUS
// field directly, past the form, so the tests can compare what is on screen with what is stored.
class Designer : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return pattest::newFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    start();
  }
  QByteArray stored() {
    // Closing and reopening makes the read come from the database, not from the record already
    // held in memory.
    dm->IB_IMPIMG->close();
    dm->IB_IMPIMG->open();
    return dm->IB_IMPIMG->fieldByName("STATUS").asBytes();
  }
  void store(const QByteArray& data) {
    dm->IB_IMPIMG->open();
    dm->IB_IMPIMG->edit();
    dm->IB_IMPIMG->fieldByName("STATUS").setAsBytes(data);
    dm->IB_IMPIMG->post();
  }
};

}  // namespace

// Runs the band rule on one start rectangle with different handles and modifiers. When moving, the
// offsets are rounded, not the size: 110.04 is an offset of 10.04, which becomes 10.0. When
// sizing, the dragged edges are rounded: a right edge at 145.06 becomes 145.1.
TEST(DesignerBand, MovesAndSizesAsTheModifiersSay) {
  const QRectF old(100, 100, 40, 20);  // L 100, T 100, R 140, B 120
  // With Ctrl, a right edge dragged from 140 to 150 also moves the left from 100 to 90. A left
  // edge at 130 has passed the centre at 120, so a width of 4 remains, 118 to 122. With Shift, the
  // width sets the height: 40 to 80 doubles 20 to 40, so the bottom is 140 and not the proposed
  // 150; for the top-left corner, 60 / 40 gives a height of 30 and a top of 90.
  struct Case {
    const char* what;
    QRectF proposed;
    H handle;
    Qt::KeyboardModifiers mods;
    QRectF want;
  } cases[] = {
      {"move: offsets rounded to a tenth", QRectF(110.04, 99.96, 40, 20), H::Move, {}, QRectF(110, 100, 40, 20)},
      {"plain: the dragged edge rounded", QRectF(100, 100, 45.06, 20), H::Right, {}, QRectF(100, 100, 45.1, 20)},
      {"plain corner: its vertical edge too", QRectF(QPointF(100, 95.44), QPointF(150.01, 120)), H::TopRight, {},
       QRectF(QPointF(100, 95.4), QPointF(150, 120))},
      {"ctrl: symmetric about the centre", QRectF(QPointF(100, 100), QPointF(150, 120)), H::Right,
       Qt::ControlModifier, QRectF(QPointF(90, 100), QPointF(150, 120))},
      {"ctrl: a side past the centre stops at 4", QRectF(QPointF(130, 100), QPointF(140, 120)), H::Left,
       Qt::ControlModifier, QRectF(QPointF(118, 100), QPointF(122, 120))},
      {"shift: a side does nothing", QRectF(QPointF(100, 100), QPointF(180, 120)), H::Right, Qt::ShiftModifier, old},
      {"shift: bottom-right keeps the proportions", QRectF(QPointF(100, 100), QPointF(180, 150)), H::BottomRight,
       Qt::ShiftModifier, QRectF(QPointF(100, 100), QPointF(180, 140))},
      {"shift: top-left keeps the proportions", QRectF(QPointF(80, 50), QPointF(140, 120)), H::TopLeft,
       Qt::ShiftModifier, QRectF(QPointF(80, 90), QPointF(140, 120))},
  };
  for (const Case& c : cases) {
    const QRectF got = DesignerBandRule(old, c.proposed, c.handle, c.mods);
    // Edges are compared with a tolerance because tenths such as 145.1 have no exact binary form.
    EXPECT_NEAR(got.left(), c.want.left(), 1e-6) << c.what;
    EXPECT_NEAR(got.top(), c.want.top(), 1e-6) << c.what;
    EXPECT_NEAR(got.right(), c.want.right(), 1e-6) << c.what;
    EXPECT_NEAR(got.bottom(), c.want.bottom(), 1e-6) << c.what;
  }
}

TEST_F(Designer, TemplatesAndSlotsAreMadeByMouseKeysAndFields) {
  TImpostazioniStatusFrm f(*dm->IB_IMPIMG);
  // FormShow is called directly, so the form is loaded without being shown.
  f.FormShow();
  // No template: no page, nothing to add or save.
  EXPECT_TRUE(f.Image321->pageSize().isEmpty());
  EXPECT_FALSE(f.ActionAddImage->isEnabled());
  EXPECT_FALSE(f.ActionDelStatus->isEnabled());
  EXPECT_FALSE(f.ActionSaveStatus->isEnabled());
  // "Copia" without a template: an empty landscape one, stored at once.
  prompter.answerText("Status 18");
  // The answer is queued before the trigger, because the action asks for the name while it runs.
  f.ActionAddStatusCopia->trigger();
  ASSERT_TRUE(f.CurStatusArray);
  EXPECT_EQ(f.CurStatusArray->Flow, 1);
  EXPECT_EQ(f.CurStatusArray->PosTitolo, 2);
  EXPECT_EQ(f.Image321->pageSize(), QSize(835, 550));
  EXPECT_EQ(ReadStatusList(stored())->Count(), 1);
  // A slot without a selection: 64 x 64, "Rx", numbered by the count.
  f.ActionAddImage->trigger();
  ASSERT_TRUE(f.CurStItem);
  EXPECT_EQ(f.CurStItem->Descrizione, "Rx");
  EXPECT_EQ(f.CurStItem->IDItem, 1);
  // W and H hold the right and bottom edges, not sizes, so the width is W - X.
  EXPECT_FLOAT_EQ(f.CurStItem->W - f.CurStItem->X, 64);
  EXPECT_TRUE(f.CurStItem->Border && f.CurStItem->Analisi && f.CurStItem->Immagine);
  EXPECT_TRUE(f.ActionSaveStatus->isEnabled());
  // Kept because the checks below compare with the starting edges.
  const float x = f.CurStItem->X, right = f.CurStItem->W, bottom = f.CurStItem->H;
  // Shift+Right widens and moves; Down moves only.
  EXPECT_TRUE(f.HandleKey(Qt::Key_Right, Qt::ShiftModifier));
  EXPECT_FLOAT_EQ(f.CurStItem->X, x + 1);
  // The left edge moves by 1 and the right by 2, so the width grows from 64 to 65, which EditW
  // shows below.
  EXPECT_FLOAT_EQ(f.CurStItem->W, right + 2);
  EXPECT_TRUE(f.HandleKey(Qt::Key_Down, {}));
  EXPECT_FLOAT_EQ(f.CurStItem->H, bottom + 1);
  EXPECT_EQ(f.EditW->text(), "65.00");
  // Fields: a width, a non-number ignored, an order number, a bad one refused.
  f.EditW->setText("100");
  f.ApplyField(f.EditW);
  // Typing a width moves the right edge and leaves X alone.
  EXPECT_FLOAT_EQ(f.CurStItem->W, f.CurStItem->X + 100);
  f.EditX->setText("abc");
  f.ApplyField(f.EditX);
  // Still the position left by Shift+Right, so the text "abc" changed nothing.
  EXPECT_FLOAT_EQ(f.CurStItem->X, x + 1);
  f.CBOrdine->setText("7");
  f.ApplyField(f.CBOrdine);
  EXPECT_EQ(f.CurStItem->IDItem, 7);
  f.CBOrdine->setText("7,5");
  f.ApplyField(f.CBOrdine);
  EXPECT_EQ(f.CurStItem->IDItem, 7);
  EXPECT_TRUE(prompter.texts().contains("'7,5' non è un valore intero valido")) << promptTexts();
  f.EditImg->setText("Ottavo sup.");
  f.ApplyField(f.EditImg);
  // A second slot copies the selected one's caption and size.
  f.ActionAddImage->trigger();
  EXPECT_EQ(f.CurStItem->Descrizione, "Ottavo sup.");
  // The number is the new slot count, 2, and does not follow on from the 7 typed into the first
  // slot.
  EXPECT_EQ(f.CurStItem->IDItem, 2);
  EXPECT_FLOAT_EQ(f.CurStItem->W - f.CurStItem->X, 100);
  // Delete removes the selected slot.
  EXPECT_TRUE(f.HandleKey(Qt::Key_Delete, {}));
  EXPECT_EQ(f.CurStatusArray->Count(), 1);
  EXPECT_EQ(f.Selection(), nullptr);
  // Arrows are consumed without a selection too, and change nothing.
  EXPECT_TRUE(f.HandleKey(Qt::Key_Left, {}));
  f.SalvaStatus(false);
  EXPECT_FALSE(f.ActionSaveStatus->isEnabled());
  auto back = ReadStatusList(stored());
  ASSERT_EQ(back->Count(), 1);
  // Items counts from 1, so this is the only template and the next checks read its only slot.
  ASSERT_EQ(back->Items(1)->Count(), 1);
  EXPECT_EQ(back->Items(1)->Items(1)->Descrizione, "Ottavo sup.");
  EXPECT_EQ(back->Items(1)->Items(1)->IDItem, 7);
}

TEST_F(Designer, UnsavedEditsAreKeptOrDropped) {
  TStatusList l;
  for (const char* n : {"Primo", "Secondo"}) {
    auto a = std::make_unique<TStatusArray>();
    a->Descrizione = n;
    l.Add(std::move(a));
  }
  // Stored before the form is built, so FormShow finds both templates.
  store(l.Stream());
  TImpostazioniStatusFrm f(*dm->IB_IMPIMG);
  f.FormShow();
  ASSERT_EQ(f.ListBox1->count(), 2);
  // The first row is current after loading: it cannot go up, but it can go down.
  EXPECT_FALSE(f.BtnSu->isEnabled());
  EXPECT_TRUE(f.BtnGiu->isEnabled());
  f.EditN->setText("Rinominato");
  f.ApplyField(f.EditN);
  // The list shows the new name at once, although nothing is stored yet.
  EXPECT_EQ(f.ListBox1->item(0)->text(), "Rinominato");
  // Switching and answering No: the edit is lost, the stored names come back.
  prompter.answer(ui::Button::No);
  f.ListBox1->setCurrentRow(1);
  f.ListBox1Click();
  // The name is checked in the list and in the database, so No must reload the one and leave the
  // other untouched.
  EXPECT_EQ(f.ListBox1->item(0)->text(), "Primo");
  EXPECT_EQ(ReadStatusList(stored())->Items(1)->Descrizione, "Primo");
  // "Su" stores the new order.
  f.Move(-1);
  auto back = ReadStatusList(stored());
  EXPECT_EQ(back->Items(1)->Descrizione, "Secondo");
  EXPECT_EQ(f.ListBox1->currentRow(), 0);
  EXPECT_EQ(f.CurStatusArray->Descrizione, "Secondo");
  // "Elimina" after Yes.
  prompter.answer(ui::Button::Yes);
  f.ActionDelStatus->trigger();
  EXPECT_EQ(ReadStatusList(stored())->Count(), 1);
  // One template is still stored, yet none is current after the deletion.
  EXPECT_EQ(f.CurStatusArray, nullptr);
}

TEST_F(Designer, AStoredListThatCannotBeReadIsReplacedOnlyWhenTheUserSaysSo) {
  const QByteArray damaged = QByteArray("not a list of layouts");
  store(damaged);
  TImpostazioniStatusFrm f(*dm->IB_IMPIMG);
  f.FormShow();
  // Unreadable bytes show as an empty list, and loading alone does not overwrite them.
  EXPECT_EQ(f.ListBox1->count(), 0);
  prompter.answerText("Nuovo");
  // Two answers are waiting: the text for the name, then No to the question whether to replace the
  // stored list.
  prompter.answer(ui::Button::No);
  f.ActionAddStatus->trigger();
  EXPECT_EQ(stored(), damaged);
  EXPECT_TRUE(prompter.texts().last().contains("Sostituirlo?"));
  prompter.answerText("Altro");
  prompter.answer(ui::Button::Yes);
  f.ActionAddStatus->trigger();
  // "Nuovo" was refused only for storing and stayed in the form, so Yes writes it together with
  // "Altro".
  EXPECT_EQ(ReadStatusList(stored())->Count(), 2);
}

TEST_F(Designer, TheListGoesToAndComesFromStatusStream) {
  TImpostazioniStatusFrm f(*dm->IB_IMPIMG);
  f.FormShow();
  // Drops earlier prompts, so the last text checked below comes from the import.
  prompter.clear();
  f.ActionCaricaFile->trigger();
  EXPECT_EQ(prompter.texts().last(), "File " + bin + "/status.stream non trovato");
  // A missing file ends in the message alone; the stored list stays empty.
  EXPECT_TRUE(stored().isEmpty());
  prompter.answerText("Esportato");
  f.ActionAddStatus->trigger();
  // The export holds only "Esportato", because the second template is added afterwards.
  f.ActionSalvaFile->trigger();
  EXPECT_EQ(prompter.texts().last(), "File salvato correttamente");
  ASSERT_TRUE(QFile::exists(bin + "/status.stream"));
  // Import replaces the stored list, unsaved edits or not.
  prompter.answerText("In piu");
  f.ActionAddStatus->trigger();
  f.EditN->setText("modificato");
  f.ApplyField(f.EditN);
  // Two templates are stored and one edit is unsaved at this point. No answer is queued, and the
  // import leaves just the exported template, in the database and in the list.
  f.ActionCaricaFile->trigger();
  EXPECT_EQ(prompter.texts().last(), "File caricato correttamente");
  auto back = ReadStatusList(stored());
  ASSERT_EQ(back->Count(), 1);
  EXPECT_EQ(back->Items(1)->Descrizione, "Esportato");
  EXPECT_EQ(f.ListBox1->count(), 1);
}
