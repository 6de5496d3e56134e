// The questionnaire designer driven offscreen by mouse and key events on a real
// configuration database and data file: placing, the Database dialog, the
// engine's selection, drags, rubber band, handles and arrows, undo, pages,
// saving and the exit questions, the alert fields and the tablet question list.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AnamMobileDlg.h"
#include "AnamnesiBreakpointDlg.h"
#include "AnamnesiLayout.h"
#include "AnamnesiNewFrm.h"
#include "Anagraf.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "FormDesigner.h"
#include "LabeledDBEdit.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "patient/PatientAnamnesis.h"

namespace {

// The coordinates matter to the tests. The controls end at x = 320, so clicks at x = 400 and
// beyond hit the bare page and place new controls there. The check box at (10, 10) and the edit at
// x = 120 are the positions the undo checks expect back. Of the four bound columns, the tablet
// list takes three, because NOTE is left out.
TAnamnesiLayout sampleLayout() {
  TLayoutControl fumo{"TcxDBCheckBox", "cbFumo", QRect(10, 10, 200, 22), "Fumatore", "FUMATORE"};
  TLayoutControl allergie{"TLabeledDBEdit", "edAllergie", QRect(120, 80, 200, 24), "", "TIPO_ALLERGIE"};
  allergie.LabelCaption = "Tipo di allergie";
  allergie.LabelPosition = 2;
  TLayoutControl note{"TDBMemo", "mmNote", QRect(10, 140, 300, 80), "", "NOTE"};
  TLayoutControl combo{"TDBComboBox", "cbControllo", QRect(10, 240, 200, 24), "", "ULTIMO_CONTROLLO", {"Si", "No"}};
  TAnamnesiLayout l;
  l.Pages.append({"Generale", -1000, {fumo, allergie, note, combo}});
  l.Pages.append({"Altro", -1000, {}});
  return l;
}

// Mouse events through the application, as the window system would deliver them.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
  // Qt's buttons() is the state after the event: the left button is still down on press and move,
  // and up on release. A handler that tests buttons() would not see a drag if the move were sent
  // without it.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  // Qt reports no causing button for a move, only for press and release.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
  // sendEvent delivers synchronously and through the installed event filters, so the handlers have
  // run when this returns. There is no hit testing: the event goes to w itself, with a position
  // local to w.
  QApplication::sendEvent(w, &e);
}
// Press and release at the same point with no move between them, so the click selects or places
// but does not drag.
void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
  mouse(w, QEvent::MouseButtonPress, at, mods);
  mouse(w, QEvent::MouseButtonRelease, at, mods);
}

// Each test gets its own configuration database and patient file, and drives the real data module
// on them. Dialogs are handled by callbacks registered with whenShown, and questions by answers
// given to the prompter. Both must be set before the action that opens the dialog or asks the
// question.
class Designer : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QString file;
  bool fileCurrent = true;  // false: as in the program before its first patient

  // The databases, the file list and the stored layout must be in place before TDMClt is built,
  // because its startup works on them. If the startup check fails, googletest skips the test body
  // but still runs TearDown.
  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    file = tmp.file("paz.fdb");
    QFile::copy(pattest::newFile(), file);
    // QFile::copy carries the source's permissions over. The file is changed by the tests, for
    // instance when a sync adds columns, so the owner needs write access.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    listFiles({file});
    setLayout(anamnesis::WriteLayout(sampleLayout()));
    RegisterRegistryDialogs();
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    if (fileCurrent) dm->SetCurIdFile(0);
  }
  // The dialog hooks and the questionnaire state are globals that outlive a test, so they are put
  // back to their defaults for the next one. The frame goes before the data module because it was
  // built on a reference to it.
  void TearDown() override {
    AnamnesiDialog() = nullptr;
    AnDesignerDialog() = nullptr;
    AnamMobileDialog() = nullptr;
    AnamMobileResave() = nullptr;
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    AnamnesisState() = TAnamnesisState();
    DataModuleTest::TearDown();
  }
  // Replaces row 1 instead of updating it, so the insert fills STRUCT_1 and gives no value for
  // STRUCT_2. The commit makes the new layout visible to the program's own connection.
  void setLayout(const QByteArray& layout) {
    cfgtest::Conn c(configPath());
    c.exec("delete from IMP_MODULE where ID = 1");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_1) values (1, 0, 'Anamnesi', :L)");
    q.bind("L", layout);
    q.execute();
    c.tr.commitRetaining();
  }
  // Reads through a fresh connection, which sees committed data only. A matching value therefore
  // proves that the program really saved, not just that it changed its own copy. Without a
  // matching row the result is an invalid QVariant.
  QVariant stored(const char* column, int id = 1) {
    return cfgtest::Conn(configPath()).scalar(QString("select %1 from IMP_MODULE where ID = %2").arg(column).arg(id));
  }
  std::unique_ptr<TAnamnesiNewFrm> open() {
    auto f = std::make_unique<TAnamnesiNewFrm>(*dm);
    f->show();
    // Lets the pending show and layout events run, so that the pages have their geometry before a
    // test clicks on them.
    QCoreApplication::processEvents();
    return f;
  }
  static QWidget* page(TAnamnesiNewFrm& f) { return f.PageControl1->currentWidget(); }
  // Searches by object name through every page, not just the current one, and gives null once the
  // control is gone. The tests rely on that null after a deletion.
  static QWidget* control(TAnamnesiNewFrm& f, const char* name) { return f.PageControl1->findChild<QWidget*>(name); }
};

class DesignerBeforeAnyPatient : public Designer {
protected:
  // The constructor runs before SetUp, which reads the flag. Setting it later would leave file 0
  // already selected.
  DesignerBeforeAnyPatient() { fileCurrent = false; }
};

}  // namespace

TEST_F(Designer, PlacingWithAndWithoutShiftAndTheDatabaseDialog) {
  auto f = open();
  ASSERT_EQ(f->PageControl1->count(), 2);
  const int fields = f->FieldsArray.size();
  ASSERT_GE(fields, anamnesis::BaseColumns);

  // Labels with Shift held: the tool stays chosen.
  f->Palette[0]->click();
  click(page(*f), {400, 20}, Qt::ShiftModifier);
  // isNew holds the palette index of the chosen tool, and -1 when none is chosen. The Shift click
  // leaves it at 0, and the plain click that follows drops it to -1.
  EXPECT_EQ(f->isNew, 0);
  click(page(*f), {400, 60});
  EXPECT_EQ(f->isNew, -1);
  EXPECT_FALSE(f->Palette[0]->isChecked());
  EXPECT_EQ(page(*f)->findChildren<QLabel*>().size() - 1, 2);  // the labelled edit's own label besides
  EXPECT_TRUE(f->isDirty);
  // Each placed label is an undo step of its own, even with the tool kept between the two clicks.
  EXPECT_EQ(f->FUndoBuffer->UndoCount(), 2);

  // A check box: the Database dialog opens at once; "Nuovo" proposes CHECKBOX + the count of check-box fields.
  QString proposed;
  // The callback has to be registered before the click, because it is what fills in and closes the
  // dialog.
  dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) {
    proposed = d.EditNome->text();
    EXPECT_TRUE(d.isNewField);
    EXPECT_FALSE(d.EditSize->isEnabled());
    d.EditNome->setText("FUMA_PIPA");
    d.OKBtn->click();
  });
  f->Palette[6]->click();
  click(page(*f), {400, 100});
  // The wait runs the event loop until the callback has been in the dialog, so the checks below
  // see the finished field.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.isEmpty(); }));
  EXPECT_TRUE(proposed.startsWith("CHECKBOX")) << proposed.toStdString();
  QWidget* cb = f->DesignerHook->Controls(0);
  ASSERT_TRUE(cb);
  EXPECT_EQ(anamnesis::ControlField(cb), "FUMA_PIPA");
  ASSERT_EQ(f->FieldsArray.size(), fields + 1);
  // A check box field gets type 2 and size 1. The size cannot be typed, which is why the callback
  // finds EditSize disabled.
  EXPECT_EQ(f->FieldsArray.last().FieldType, 2);
  EXPECT_EQ(f->FieldsArray.last().FieldSize, 1);
  EXPECT_TRUE(f->isDirtyStruct);

  // An edit: cancelled, it stays unbound; then an existing text field chosen.
  bool cancelled = false;
  dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) {
    cancelled = true;
    d.CancelBtn->click();
  });
  f->Palette[4]->click();
  click(page(*f), {400, 150});
  ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled; }));
  QWidget* edit = f->DesignerHook->Controls(0);
  EXPECT_TRUE(anamnesis::ControlField(edit).isEmpty());
  bool chosen = false;
  dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) {
    chosen = true;
    d.CheckUsaEsistente->click();  // not shown while choosing: back to the list anyway
    d.UsaEsistente();
    ASSERT_GT(d.ListBoxCampi->count(), 0);
    d.ListBoxCampi->setCurrentRow(0);
    d.OKBtn->click();
  });
  f->ActionDatabase->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chosen; }));
  EXPECT_FALSE(anamnesis::ControlField(edit).isEmpty());
  EXPECT_EQ(f->FieldsArray.size(), fields + 1);  // no new field

  // A new text field of size 30 is stored with size 31; saving writes both texts.
  dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) {
    d.Nuovo();
    d.EditNome->setText("PROFESSIONE");
    d.EditSize->setText("30");
    d.OKBtn->click();
  });
  f->ActionDatabase->trigger();
  EXPECT_EQ(f->FieldsArray.last().FieldName, "PROFESSIONE");
  EXPECT_EQ(f->FieldsArray.last().FieldSize, 31);
  f->ActionSalva->trigger();
  EXPECT_FALSE(f->isDirty);
  EXPECT_FALSE(f->isDirtyStruct);
  EXPECT_EQ(AnamnesisState().IBSQLBreakPoint.Tag, 0);
  const QByteArray layout = stored("STRUCT_1").toByteArray();
  EXPECT_TRUE(layout.contains("FUMA_PIPA"));
  EXPECT_TRUE(layout.contains("PROFESSIONE"));
  const QString xml = QString::fromUtf8(stored("STRUCT_2").toByteArray());
  // Parsing the saved text with LoadStructure checks that it can be read back, not merely that it
  // contains the name. The text field returns as type 1 with the stored size 31, not the typed 30.
  const FieldRecordArray savedFields = anamnesis::LoadStructure(xml).fields;
  ASSERT_FALSE(savedFields.isEmpty()) << xml.toStdString();
  EXPECT_EQ(savedFields.last().FieldName, "PROFESSIONE");
  EXPECT_EQ(savedFields.last().FieldType, 1);
  EXPECT_EQ(savedFields.last().FieldSize, 31);

  // Every data file gains the columns at its next sync.
  dm->listDB[0]->setTag(1);
  dm->SyncAnamnesisTable();
  auto d = pattest::open(file);
  // Counts both names in Firebird's system table of columns. A result of 2 means that neither the
  // check box field nor the text field was skipped.
  EXPECT_EQ(pattest::rows(d.get(), "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'ANAMNESI' and "
                                   "RDB$FIELD_NAME in ('FUMA_PIPA', 'PROFESSIONE')"),
            QStringList{"2"});
}

TEST_F(Designer, DatabaseRefusals) {
  auto f = open();
  QWidget* cb = control(*f, "cbFumo");
  // Selects the check box, since the Database action works on the selected control.
  click(cb, {5, 5});
  QStringList shownTexts;
  int round = 0;
  dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) {
    d.Nuovo();
    d.EditNome->setText("FUMATORE");  // exists
    d.OKBtn->click();
    // A refused name leaves the dialog open, so three bad names can be tried in one showing. The
    // callback has to cancel at the end or the dialog would stay up.
    EXPECT_TRUE(d.isVisible());
    d.EditNome->setText("SELECT");  // a reserved word
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    // 32 letters are one more than Firebird's classic limit of 31 for a column name.
    d.EditNome->setText(QString(32, 'A'));
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    ++round;
    d.CancelBtn->click();
  });
  f->ActionDatabase->trigger();
  EXPECT_EQ(round, 1);
  EXPECT_TRUE(shown("Il Campo Esiste già"));
  EXPECT_TRUE(shown("Nome del campo non valido: \"SELECT\""));
  EXPECT_EQ(anamnesis::ControlField(cb), "FUMATORE");

  // A size that is not a number: said, nothing added, the engine attached again.
  const int fields = f->FieldsArray.size();
  click(control(*f, "cbControllo"), {5, 5});
  // Unlike the names above, the bad size ends the dialog: the callback presses OK without a cancel
  // and the action still returns. The message and the unchanged field count show that the value
  // was turned down.
  dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) {
    d.Nuovo();
    d.EditNome->setText("COMBO_X");
    d.EditSize->setText("tanti");
    d.OKBtn->click();
  });
  f->ActionDatabase->trigger();
  EXPECT_TRUE(shown("\"tanti\" non è una dimensione valida"));
  EXPECT_EQ(f->FieldsArray.size(), fields);
  ASSERT_TRUE(f->DesignerHook);
  // The engine must come back with the combo box still selected, although the dialog ended in an
  // error.
  EXPECT_EQ(f->DesignerHook->ControlCount(), 1);

  // A label has no column.
  f->Palette[0]->click();
  // The new label is selected by being placed, so the action is tried on it and answers with the
  // message.
  click(page(*f), {500, 300});
  f->ActionDatabase->trigger();
  EXPECT_TRUE(shown("Campo Database non supportato dal componente"));
}

TEST_F(Designer, AlignmentsClipboardAndUndo) {
  auto f = open();
  QWidget* cb = control(*f, "cbFumo");
  QWidget* memo = control(*f, "mmNote");
  auto* ed = static_cast<TLabeledDBEdit*>(control(*f, "edAllergie"));

  // A move marks the layout changed and is undone.
  mouse(cb, QEvent::MouseButtonPress, {5, 5});
  mouse(cb, QEvent::MouseMove, {25, 15});
  mouse(cb, QEvent::MouseButtonRelease, {25, 15});
  EXPECT_TRUE(f->isDirty);
  f->ActionAnnulla->trigger();
  EXPECT_EQ(cb->pos(), QPoint(10, 10));

  // The alignments need two; aligning left puts a left label's edit after its label.
  click(cb, {5, 5});
  EXPECT_FALSE(f->ActionAllineaSx->isEnabled());
  // The click lands on the edit's label, which is a widget of its own. It has to select the edit
  // it belongs to, and Shift adds that edit to the check box already selected.
  click(ed->EditLabel(), {2, 2}, Qt::ShiftModifier);
  EXPECT_TRUE(f->ActionAllineaSx->isEnabled());
  f->ActionAllineaSx->trigger();
  // The common left edge is the check box's x = 10. The label starts there, so the edit is pushed
  // right by the label's width and the spacing.
  EXPECT_EQ(ed->x(), 10 + ed->EditLabel()->width() + ed->LabelSpacing());
  f->ActionAnnulla->trigger();
  EXPECT_EQ(control(*f, "edAllergie")->x(), 120);

  // Delete asks; undo puts the control back in its page.
  click(memo, {5, 5});
  // The answer is given first because the question is asked and answered inside trigger().
  prompter.answer(ui::Button::Yes);
  f->ActionElimina->trigger();
  EXPECT_FALSE(control(*f, "mmNote"));
  f->ActionAnnulla->trigger();
  // The control is looked up by name again, since the old memo pointer may not survive a deletion
  // and its undo. The parent is checked as well, because the lookup would also find it on another
  // page.
  ASSERT_TRUE(control(*f, "mmNote"));
  EXPECT_EQ(control(*f, "mmNote")->parentWidget(), page(*f));

  // Copy and paste: 8 pixels right and down, a new name, removed again by undo.
  click(control(*f, "cbFumo"), {5, 5});
  f->ActionCopia->trigger();
  EXPECT_TRUE(f->ActionIncolla->isEnabled());
  f->ActionIncolla->trigger();
  QWidget* pasted = f->DesignerHook->Controls(0);
  EXPECT_EQ(pasted->pos(), QPoint(18, 18));
  EXPECT_NE(pasted->objectName(), "cbFumo");
  // The name is kept before the undo, which removes the pasted widget; the pointer must not be
  // used after it.
  const QString pastedName = pasted->objectName();
  f->ActionAnnulla->trigger();
  EXPECT_FALSE(f->PageControl1->findChild<QWidget*>(pastedName));
}

TEST_F(Designer, PagesSaveAndExitAnswers) {
  const QByteArray before = stored("STRUCT_1").toByteArray();
  {
    auto f = open();
    prompter.answerText("Allergie");
    f->ActionNuovaPagina->trigger();
    EXPECT_EQ(f->PageControl1->count(), 3);
    EXPECT_EQ(f->ComboBoxPage->count(), 3);
    f->PageControl1->setCurrentIndex(0);
    f->ActionEliminaPagina->setEnabled(true);
    // The first page holds the main questions and cannot be deleted. The method is called
    // directly, so the refusal comes from its own check.
    f->EliminaPagina();
    EXPECT_TRUE(shown("Impossibile eliminare la pagina principale"));
    // Choosing in the combo box also switches the page. Deleting page 1, "Altro", moves "Allergie"
    // from index 2 to 1 and makes page 0 current.
    f->ComboBoxPage->setCurrentIndex(1);
    prompter.answer(ui::Button::Yes);
    f->EliminaPagina();
    EXPECT_EQ(f->PageControl1->count(), 2);
    EXPECT_EQ(f->PageControl1->currentIndex(), 0);
    EXPECT_EQ(f->PageControl1->tabText(1), "Allergie");
    // Abort stays; No closes without saving.
    prompter.answer(ui::Button::Abort);
    f->close();
    EXPECT_TRUE(f->isVisible());
    prompter.answer(ui::Button::No);
    f->close();
    EXPECT_FALSE(f->isVisible());
    // A page was added and another deleted, yet the stored bytes are the same: the No answer wrote
    // nothing.
    EXPECT_EQ(stored("STRUCT_1").toByteArray(), before);
  }
  {
    auto f = open();
    prompter.answerText("Allergie");
    f->ActionNuovaPagina->trigger();
    f->PageControl1->setCurrentIndex(2);
    f->Palette[6]->click();
    // OK accepts the proposed name as it stands, which is enough to add a field and set
    // isDirtyStruct.
    dmtest::whenShown<TNewCompDlg>([&](TNewCompDlg& d) { d.OKBtn->click(); });
    click(page(*f), {20, 20});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->isDirtyStruct; }));
    prompter.answer(ui::Button::Yes);
    f->close();
    EXPECT_FALSE(f->isVisible());
  }
  const TAnamnesiLayout saved = anamnesis::ReadLayout(stored("STRUCT_1").toByteArray());
  // "Altro" is there again because its deletion in the first block was not saved. The new page
  // therefore comes third.
  ASSERT_EQ(saved.Pages.size(), 3);
  EXPECT_EQ(saved.Pages[2].Caption, "Allergie");
  ASSERT_EQ(saved.Pages[2].Controls.size(), 1);
  EXPECT_EQ(saved.Pages[2].Controls[0].Class, "TcxDBCheckBox");
  // Reopened, the questionnaire's designer shows the new page and its bound check box.
  auto g = open();
  ASSERT_EQ(g->PageControl1->count(), 3);
  EXPECT_FALSE(anamnesis::ControlField(g->PageControl1->widget(2)->findChild<QCheckBox*>()).isEmpty());
}

TEST_F(Designer, AnUnreadableStoredLayoutIsReplacedOnlyWhenConfirmed) {
  // The row is overwritten after the data module has started, which works because the designer
  // reads the layout when it opens.
  setLayout(QByteArray("TPF0\x0ETPageControl", 17));
  auto f = open();
  EXPECT_TRUE(shown("versione Windows"));
  EXPECT_TRUE(f->FLayoutUnreadable);
  prompter.answerText("Prima");
  f->ActionNuovaPagina->trigger();
  prompter.answer(ui::Button::No);
  // With the replacement declined, Save reports false and the stored bytes stay as they were.
  EXPECT_FALSE(f->Save());
  EXPECT_TRUE(stored("STRUCT_1").toByteArray().startsWith("TPF0"));
  prompter.answer(ui::Button::Yes);
  EXPECT_TRUE(f->Save());
  // Only the page added here is written. Nothing of the unreadable layout is carried over.
  EXPECT_EQ(anamnesis::ReadLayout(stored("STRUCT_1").toByteArray()).Pages.size(), 1);
}

TEST_F(Designer, AlertFieldsDroppedOnTheList) {
  auto f = open();
  // The entry is set before the list opens and names a column that does not exist, so opening the
  // list reports it. It stays in the list, which is why three entries are counted below.
  AnamnesisState().FieldsBreakPoint = {{"GONE", 1, "Sparito"}};
  f->BtnBreakpoint->setChecked(true);
  ASSERT_TRUE(f->BreakpointDlg);
  // While the alert list is open the selection engine is detached. Releasing the button brings it
  // back.
  EXPECT_FALSE(f->DesignerHook);
  TAnamnesiBreakpointDlg& d = *f->BreakpointDlg;
  EXPECT_TRUE(shown("Campo Sparito non valido. Eliminarlo dalla lista"));
  // As the window system delivers a drag: entering the list, then the drop.
  auto drop = [&](const QString& column) {
    QMimeData mime;
    mime.setData("application/x-lumetra-anamnesi-field", column.toUtf8());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(d.ListBox1->viewport(), &enter);
    // Qt delivers a drop only to a widget that accepted the drag entering it, so acceptance is
    // checked before the drop is sent.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent e(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {}, QEvent::Drop);
    QApplication::sendEvent(d.ListBox1->viewport(), &e);
  };
  drop("FUMATORE");
  drop("XYZ");
  drop("FUMATORE");
  EXPECT_TRUE(shown("Il Campo esiste già nella lista"));
  FieldBreakPointArray& bps = AnamnesisState().FieldsBreakPoint;
  ASSERT_EQ(bps.size(), 3);
  // The entries are GONE, FUMATORE and XYZ. The second FUMATORE is refused and the existing one,
  // at row 1, is selected instead.
  EXPECT_EQ(d.ListBox1->currentRow(), 1);
  EXPECT_EQ(bps[2].FieldType, 1);  // not in the field list
  EXPECT_TRUE(f->isDirtyStruct);
  // Deleting the middle one keeps the others' types with their columns.
  const int fumoType = bps[1].FieldType;
  // Row 0 is GONE. Without it FUMATORE moves from index 1 to 0 and must bring its own type along.
  d.ListBox1->setCurrentRow(0);
  d.Elimina();
  ASSERT_EQ(bps.size(), 2);
  EXPECT_EQ(bps[0].FieldName, "FUMATORE");
  EXPECT_EQ(bps[0].FieldType, fumoType);
  d.ListBox1->setCurrentRow(0);
  // A dropped column starts with its own name as description. The typed text is appended and
  // reaches the record without a separate confirmation.
  QTest::keyClicks(d.EditDescrizione, " abituale");
  EXPECT_EQ(bps[0].ComponentName, "FUMATORE abituale");
  d.ListBox1->setCurrentRow(1);
  d.Elimina();
  // The sound: a wav file chosen.
  prompter.answerText("/suoni/allarme.wav");
  d.ChooseSound();
  EXPECT_EQ(AnamnesisState().fileWawAnamnesi, "/suoni/allarme.wav");
  // Closes the alert list and leaves BreakpointDlg null, so the reference d must not be used from
  // here on.
  f->BtnBreakpoint->setChecked(false);
  EXPECT_FALSE(f->BreakpointDlg);
  EXPECT_TRUE(f->DesignerHook);
  ASSERT_TRUE(f->Save());
  const QString xml = QString::fromUtf8(stored("STRUCT_2").toByteArray());
  EXPECT_TRUE(xml.contains("Component=\"FUMATORE abituale\"")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("/suoni/allarme.wav"));
}

TEST_F(Designer, TabletQuestionList) {
  // The test depends on row 26 being absent, so that the dialog's constructor is what creates it.
  ASSERT_FALSE(stored("ID", 26).isValid());
  {
    TAnamMobileDlg d(*dm);  // no row 26: stored at once
    EXPECT_EQ(stored("TIPO1", 26).toString(), "AnamnesiMobile");
    d.show();
    QCoreApplication::processEvents();
    prompter.answer(ui::Button::Ok);
    d.Ripristina();
    // FUMATORE, TIPO_ALLERGIE, ULTIMO_CONTROLLO (NOTE is never asked).
    ASSERT_EQ(d.Lista.Count(), 3);
    EXPECT_EQ(d.Lista.Items[0].Domanda, "Fumatore");
    EXPECT_EQ(d.Lista.Items[1].Domanda, "Tipo di allergie");
    EXPECT_EQ(d.Lista.Items[2].valori, (QStringList{"Si", "No"}));
    // Selecting colours the control red, its follow-up blue.
    d.ListBoxDomande->setCurrentRow(0);
    d.Collega(2);
    QWidget* cb = d.ControlOf("FUMATORE");
    QWidget* combo = d.ControlOf("ULTIMO_CONTROLLO");
    EXPECT_EQ(cb->property("MobileColour").value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(combo->property("MobileColour").value<QColor>(), QColor(0, 0, 255));
    d.Collega(0);  // itself: the choice resets
    // The combo box index is the question number, so it shows question 2 again, the link made
    // before the refused choice.
    EXPECT_EQ(d.ComboCollegata->currentIndex(), 2);
    // A click on a control without question: green, no selection.
    d.ListBoxDomande->setCurrentRow(2);
    d.Elimina();
    EXPECT_EQ(d.Lista.Items[0].domandacollegata, -1);
    d.ControlClicked(combo);
    EXPECT_EQ(combo->property("MobileColour").value<QColor>(), QColor(0, 128, 0));
    EXPECT_EQ(d.ListBoxDomande->currentRow(), -1);
    // Its question text is asked: the combo box has no caption of its own.
    prompter.answerText("Quando è stato l'ultimo controllo?");
    d.AggiungiPerMobile(combo);
    EXPECT_EQ(d.ListBoxDomande->count(), 3);
    EXPECT_EQ(d.Lista.Items[2].Domanda, "Quando è stato l'ultimo controllo?");
    d.AggiungiPerMobile(combo);
    EXPECT_TRUE(shown("Campo già inserito nella lista mobile!"));
    d.ListBoxDomande->setCurrentRow(1);
    d.Sposta(-1);
    EXPECT_EQ(d.Lista.Items[0].DataField, "TIPO_ALLERGIE");
    EXPECT_EQ(d.ListBoxDomande->currentRow(), 0);
    // Export, then imports: an invalid file changes nothing; a good one is stored as it stands.
    const QString out = tmp.file("lista.json");
    prompter.answerText(out);
    d.Esporta();
    prompter.answer(ui::Button::No);  // closing unsaved: No saves
    d.close();
    // Three entries for three questions: no signature question is added to this save.
    EXPECT_EQ(QJsonDocument::fromJson(stored("STRUCT_1", 26).toByteArray()).array().size(), 3);
  }
  const QByteArray good = stored("STRUCT_1", 26).toByteArray();
  {
    TAnamMobileDlg d(*dm);
    ASSERT_EQ(d.Lista.Count(), 3);
    const QString bad = tmp.file("rotto.json");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("[{\"id\":1,");
    b.close();
    prompter.answerText(bad);
    // The import must fail before it touches anything: both the stored row and the list in memory
    // still hold the three questions.
    EXPECT_THROW(d.Importa(), lm::Error);
    EXPECT_EQ(stored("STRUCT_1", 26).toByteArray(), good);
    EXPECT_EQ(d.Lista.Count(), 3);
    const QString two = tmp.file("due.json");
    QFile t(two);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(R"([{"id":0,"domanda":"Fumi?","risposta":"","datafield":"FUMATORE","tipo":"1","principale":true,"domandacollegata":-1,"valori":null},{"domanda":"Firma","tipo":"6"}])");
    t.close();
    prompter.answerText(two);
    d.Importa();
    // The file has two entries, but the signature is not counted as a question of the list. It is
    // still kept in the stored text.
    EXPECT_EQ(d.Lista.Count(), 1);
    EXPECT_TRUE(stored("STRUCT_1", 26).toByteArray().contains("\"Firma\""));
    // Introduction: the default welcome text is stored on first showing.
    d.show();
    d.PageControlMain->setCurrentIndex(1);
    EXPECT_TRUE(d.MemoIntro->toPlainText().startsWith("Benvenuto <paziente>"));
    EXPECT_TRUE(QString::fromUtf8(stored("STRUCT_2", 26).toByteArray()).startsWith("Benvenuto"));
    d.close();
  }
  // The settings' re-save: the signature question follows "Per l'Anamnesi".
  AnamMobileResave()(false);
  EXPECT_FALSE(stored("STRUCT_1", 26).toByteArray().contains("\"Firma\""));
  AnamMobileResave()(true);
  EXPECT_TRUE(stored("STRUCT_1", 26).toByteArray().contains("\"Firma\""));
  // Row 26 that does not read: said; "Salva" asks before replacing it.
  {
    // The inner block ends this connection before the dialog below reads the row.
    cfgtest::Conn c(configPath());
    c.exec("update IMP_MODULE set STRUCT_1 = 'non json' where ID = 26");
  }
  TAnamMobileDlg d(*dm);
  EXPECT_TRUE(shown("Lista delle domande per la compilazione mobile non valida"));
  prompter.answer(ui::Button::No);
  d.BtnSaveClick();
  EXPECT_EQ(stored("STRUCT_1", 26).toByteArray(), "non json");
}

TEST_F(Designer, TheCommandClosesThePatientAndMarksEveryFile) {
  // The data file closed meanwhile: the designer connects it again.
  dm->IBAnmnesi->close();
  dm->listDB[0]->close();
  // Any value other than 1 will do here: the check for 1 afterwards then proves that the command
  // set the mark.
  dm->listDB[0]->setTag(2);
  bool opened = false;
  // The action returns only after the form is closed, so the form must be closed from this
  // callback. Nothing was changed, so closing asks no question.
  dmtest::whenShown<TAnamnesiNewFrm>([&](TAnamnesiNewFrm& f) {
    opened = true;
    f.close();
  });
  dm->Action("ActionAnDesigner")->trigger();
  EXPECT_TRUE(opened) << promptTexts();
  EXPECT_EQ(dm->listDB[0]->tag(), 1);
  EXPECT_EQ(dm->Action("ActionAnDesigner")->text(), "Personalizzazione Anamesi");
}

TEST_F(DesignerBeforeAnyPatient, TheCommandOpensTheDesignerOnTheFirstFile) {
  ASSERT_LT(dm->CurIdFile(), 0);
  int fields = 0;
  dmtest::whenShown<TAnamnesiNewFrm>([&](TAnamnesiNewFrm& f) {
    // The count is taken while the form exists, since it is gone once the action returns. At least
    // the base columns must be there, which shows that a data file was really opened.
    fields = int(f.FieldsArray.size());
    f.close();
  });
  dm->Action("ActionAnDesigner")->trigger();
  EXPECT_GE(fields, anamnesis::BaseColumns) << promptTexts();
  EXPECT_EQ(dm->CurIdFile(), 0);
}
