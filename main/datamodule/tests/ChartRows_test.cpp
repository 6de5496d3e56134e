// The chart rows of a loaded folder as the data module orders and draws them
// (therapy list: renumbering, moves, row height, look of a cell), the recalls
// and notes of the patient, the icon lists, and the pictures of symbols and
// chart backgrounds.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "AlertWindow.h"
#include "ChartDialogs.h"
#include "DMCltMenu.h"
#include "DMCltNote.h"
#include "DMCltSimboli.h"
#include "DMCltTerList.h"
#include "TerapieDelegate.h"
#include "DMDialogs.h"
#include "FolderFixture.h"
#include "DataSetTreeModel.h"
#include "FbDatabase.h"
#include "IniFile.h"
#include "SqlDataSet.h"
#include "Richiami.h"
#include "TerapieDialogs.h"
#include "TestFrame.h"
#include "Window.h"
#include "MainMessages.h"

namespace {

using dmtest::whenShown;

// Patient 12, folder 1 (dental) with main therapies A (children a1, a2), B, C;
// folder 2 (aesthetic of the main program). VIEWIDs out of step on purpose.
QString chartFile() {
  // The function-local static runs the statement list once per process, so later calls hand back
  // the same path. The VIEWIDs 10, 11, 12, 20, 30 leave gaps, so a renumbering to 1..5 changes
  // each row visibly. Rows a1 and a2 carry PROGRESSIVO 1, the AUTOID of their head A. The 10 given
  // for COD_ID_NOTE lies above the note ids 1 to 3 written by hand.
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, DATA_DI_NASCITA) "
         "values (12, 'ROSSI', 'MARIO', 'B12', 0, 'M', '1980-01-01')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) "
         "values (12, 1, 1, '0', 1, '2024-01-01')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, DESCRIZIONE, VIEWID) "
         "values (12, 1, 1, 0, '11', 'A', 10)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, DESCRIZIONE, VIEWID) "
         "values (12, 1, 2, 1, '11', 'a1', 11)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, DESCRIZIONE, VIEWID) "
         "values (12, 1, 3, 1, '11', 'a2', 12)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, DESCRIZIONE, VIEWID) "
         "values (12, 1, 4, 0, '21', 'B', 20)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, DESCRIZIONE, VIEWID) "
         "values (12, 1, 5, 0, '31', 'C', 30)",
         "insert into NOTE (ID_NOTE, CODICE_CLIENTE, TESTO, FINACTIVE, DATA) values (1, 12, 'Allergico', '0', '2024-02-01')",
         "insert into NOTE (ID_NOTE, CODICE_CLIENTE, TESTO, FINACTIVE, DATA) values (2, 12, 'Spenta', '1', '2024-02-02')",
         "insert into NOTE (ID_NOTE, CODICE_CLIENTE, TESTO, FINACTIVE, DATA) values (3, 12, '', '0', '2024-02-03')"}, {{"COD_ID_NOTE", 10}});
  return file;
}

// Common ground of the chart tests: the file comes from chartFile(), and a test changes it with
// sql() or cfg() before start() when the module must find the change at load.
class DMChartRows : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return chartFile(); }
  // The base set-up comes first. The chart and recall dialogs are registered here so that the
  // actions under test can open them.
  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
    RegisterRecallDialogs();
  }
  // "description=VIEWID" of the folder's rows, by AUTOID.
  QStringList order() {
    // Sorted by AUTOID and not by VIEWID, so a row keeps its place in the list and a move shows up
    // only in the numbers. The query sees committed data, which the failed-write test relies on.
    return rows("select DESCRIZIONE || '=' || VIEWID from CLINICA where NUMERO_CARTELLA = 1 order by AUTOID");
  }
  // This load() hides the base's two-argument one, hence the qualified call.
  void load() { FolderTest::load(1, 1); }
  // ASSERT_TRUE returns from focus() and not from the calling test: a missing row marks the test
  // as failed, but the test then goes on with another current row.
  void focus(int autoId) { ASSERT_TRUE(dm->IBClin->locate("AUTOID", autoId)); }
};

// --- therapy list

TEST_F(DMChartRows, RenumberingAndMovesKeepEachTherapyWithItsLinkedRows) {
  // The numbers are first made consecutive, since the moves below are written as exact numbers
  // starting from 1..5.
  start();
  load();
  EXPECT_EQ(dm->TreeTerapie->keysInTreeOrder(), (std::vector<qint64>{1, 2, 3, 4, 5}));
  dm->ActionTerRinumeraExecute();
  EXPECT_EQ(order(), (QStringList{"A=1", "a1=2", "a2=3", "B=4", "C=5"}));
  // Five rows were numbered from 1, so the last number handed out is 5.
  EXPECT_EQ(dm->ps.lastViewId, 5);
  EXPECT_EQ(dm->IBClin->tag(), 0);

  // The moves build on one another: each starts from the numbers the previous one left. Tag 1
  // moves up and tag 0 moves down. In the first, B goes from 4 to 1 and the block A, a1, a2 shifts
  // from 1, 2, 3 to 2, 3, 4. In the fourth, the block at 2..4 and C at 5 change places, giving C=2
  // and A=3, a1=4, a2=5.
  struct Move {
    int autoId, tag;
    QStringList after;
  } moves[] = {
      {4, 1, {"A=2", "a1=3", "a2=4", "B=1", "C=5"}},  // "Su" on B: B goes before A and its rows
      {4, 1, {"A=2", "a1=3", "a2=4", "B=1", "C=5"}},  // the first one goes no higher
      {5, 0, {"A=2", "a1=3", "a2=4", "B=1", "C=5"}},  // the last one no lower
      {1, 0, {"A=3", "a1=4", "a2=5", "B=1", "C=2"}},  // "Giu" on A: its block swaps with C
      {5, 1, {"A=3", "a1=4", "a2=5", "B=2", "C=1"}},  // "Su" on C: swaps with B
      {1, 1, {"A=2", "a1=3", "a2=4", "B=5", "C=1"}},  // "Su" on A with its rows: swaps with B
  };
  for (const Move& m : moves) {
    focus(m.autoId);
    // One method serves both directions; the tag passed in decides, so ActionTerSu needs no call
    // of its own here.
    dm->ActionTerGiuExecute(m.tag);
    EXPECT_EQ(order(), m.after) << "move of " << m.autoId << " tag " << m.tag;
    EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), m.autoId);  // the moved row stays current
    EXPECT_EQ(dm->IBClin->tag(), 0);
  }
  // The tree follows the numbers.
  EXPECT_EQ(dm->TreeTerapie->keysInTreeOrder(), (std::vector<qint64>{5, 1, 2, 3, 4}));
}

// Covers both sides of the same rules: the state of the two actions, and the execute methods
// called directly, which must refuse by themselves because nothing stops a caller from skipping
// the state check.
TEST_F(DMChartRows, UpAndDownOnlyOnANumberedMainTherapyOfAWritableFolder) {
  // Done before start(), so that the loaded chart already holds C without a number.
  sql("update CLINICA set VIEWID = 0 where AUTOID = 5");
  start();
  load();
  // Makes the row current, refreshes the action state and returns it. Up and down must agree: even
  // the first and the last main therapy keep both enabled, and the move itself does nothing at the
  // ends.
  auto enabled = [this](int autoId) {
    focus(autoId);
    dm->ActionTerGiuUpdate();
    const bool giu = dm->Action("ActionTerGiu")->isEnabled();
    EXPECT_EQ(giu, dm->Action("ActionTerSu")->isEnabled());
    return giu;
  };
  EXPECT_TRUE(enabled(4));
  EXPECT_FALSE(enabled(2));  // a linked row
  EXPECT_FALSE(enabled(5));  // no number yet
  dm->SetReadOnly(true);
  // The same row B was enabled a moment ago, so the read-only state alone makes the difference.
  EXPECT_FALSE(enabled(4));
  dm->ActionTerRinumeraExecute();  // nothing written in a read-only folder
  focus(4);
  dm->ActionTerGiuExecute(1);
  // One comparison covers both calls: a renumbering would have given 1..5, a move would have
  // changed B. The numbers are still those of the file, with the 0 set for C.
  EXPECT_EQ(order(), (QStringList{"A=10", "a1=11", "a2=12", "B=20", "C=0"}));
  // A child row never moves, even when asked.
  dm->SetReadOnly(false);
  // The folder is writable again, so what holds the row in place now is that a1 is a linked row.
  focus(2);
  dm->ActionTerGiuExecute(1);
  EXPECT_EQ(order(), (QStringList{"A=10", "a1=11", "a2=12", "B=20", "C=0"}));
  // Saving: only while the chart row is edited.
  dm->ActionTerSaveUpdate();
  EXPECT_FALSE(dm->Action("ActionTerSave")->isEnabled());
  // The current row is still a1, focused above, which is why the saved note is looked for under
  // AUTOID 2.
  dm->IBClin->edit();
  dm->IBClin->fieldByName("NOTE").setAsString("da rivedere");
  dm->ActionTerSaveUpdate();
  EXPECT_TRUE(dm->Action("ActionTerSave")->isEnabled());
  dm->ActionTerSaveExecute();
  // Read back by a query, so the save must have reached the database and not just the dataset's
  // edit buffer.
  EXPECT_EQ(rows("select NOTE from CLINICA where AUTOID = 2"), QStringList{"da rivedere"});
}

// A renumbering that breaks halfway must leave the dataset and the tree usable: no edit pending,
// no tree update left open, and the tag back at 0.
TEST_F(DMChartRows, AFailedWriteLeavesTheTagAndNoRowHalfWritten) {
  // The trigger refuses one case, number 4 on row 4. Renumbering gives A, a1, a2 the numbers 1, 2,
  // 3 and then tries 4 on B, so three writes succeed before the fourth fails.
  sql("create exception E_VIEW 'numero non ammesso'");
  sql("create trigger CLIN_NO_4 for CLINICA before update as begin "
      "if (new.AUTOID = 4 and new.VIEWID = 4) then exception E_VIEW; end");
  start();
  load();
  // The error must reach the caller; the lines after it check that the clean-up ran on the way
  // out.
  EXPECT_ANY_THROW(dm->ActionTerRinumeraExecute());
  EXPECT_EQ(dm->IBClin->tag(), 0);
  EXPECT_FALSE(dm->IBClin->isEditing());
  // A tree left in its updating state would no longer follow the dataset.
  EXPECT_FALSE(dm->TreeTerapie->updating());
  // Rows before the failure keep their numbers, uncommitted until the chart's next
  // commit; B and C keep their old ones.
  auto viewId = [this](int autoId) {
    focus(autoId);
    return dm->IBClin->fieldByName("VIEWID").asInteger();
  };
  // Seen through the module's dataset, the first three rows hold their new numbers, while B and C
  // keep 20 and 30.
  EXPECT_EQ((QList<int>{viewId(1), viewId(2), viewId(3), viewId(4), viewId(5)}), (QList<int>{1, 2, 3, 20, 30}));
  // The same rows through a query outside the chart's transaction: still 10, 11, 12, 20, 30, which
  // shows that nothing of the broken run was committed.
  EXPECT_EQ(order(), (QStringList{"A=10", "a1=11", "a2=12", "B=20", "C=30"}));
  EXPECT_EQ(dm->TreeTerapie->nodeCount(), 5);
}

// The height follows the spin box live, so cancelling has to undo what the list already shows, and
// the setting may be written on OK alone.
TEST_F(DMChartRows, RowHeightDialogAppliesAtOnceCancelRestoresOkWrites) {
  start();
  // A local object registered by pointer: it has to be unregistered before the test ends, or the
  // module would keep a dangling pointer.
  TClinList list;
  dm->RegisterClinicalList(&list);
  const int first = dm->heightcxClin;
  QList<int> seen;
  // Records the height at the moment of the signal, so the sequence of changes can be checked and
  // not just the last value.
  QObject::connect(&list, &TClinList::Changed, [&] { seen << list.RowHeight; });
  // The handler is set up before the action runs, because the action shows the dialog and comes
  // back when it is closed.
  whenShown<TAltezzaCelleDlg>([&](TAltezzaCelleDlg& d) {
    d.SpinEdit1->setValue(30);
    d.SpinEdit1->setValue(40);
    d.BtnCancel->click();
  });
  dm->ActionClinAltezzaCelleExecute();
  // Three signals: 30 and 40 from the spin box, then the starting height when Cancel puts it back.
  EXPECT_EQ(seen, (QList<int>{30, 40, first}));
  EXPECT_EQ(dm->heightcxClin, first);
  EXPECT_EQ(dm->AltezzaRigaTerapie(), first);
  const QString setup = GetUserDataFolder() + "/setup.ini";
  // The default -1 cannot be a real height, so reading it back means that the key is absent after
  // a cancel.
  EXPECT_EQ(settings::IniFile(setup).ReadInteger("Setup", "heightcxClin", -1), -1);

  whenShown<TAltezzaCelleDlg>([&](TAltezzaCelleDlg& d) {
    d.SpinEdit1->setValue(25);
    d.BtnOk->click();
  });
  dm->ActionClinAltezzaCelleExecute();
  EXPECT_EQ(dm->heightcxClin, 25);
  EXPECT_EQ(list.RowHeight, 25);
  EXPECT_EQ(settings::IniFile(setup).ReadInteger("Setup", "heightcxClin", -1), 25);
  // Takes the local list out of the module before it goes out of scope.
  dm->RegisterClinicalList(nullptr);
}

// Draws the list for real and samples pixels, since the colours come out of the delegate, the
// model and the view together. The second half checks the text picked from the typical notes.
TEST_F(DMChartRows, TherapyListDrawnWithItsColoursAndTypicalNotesCutToTheField) {
  // COLORE is stored blue-green-red, so 255 fills the lowest byte and means pure red. ICONA 2
  // gives the row the background that CellLookTable lists for image 2.
  sql("update CLINICA set COLORE = 255, ICONA = 2 where AUTOID = 4");  // red, highlighted row
  start();
  load();
  QTreeView view;
  // The order matters below: column 0 is the solid colour cell, column 1 the description with the
  // row's highlight.
  dm->TreeTerapie->setColumns({"COLORE", "DESCRIZIONE"});
  view.setModel(dm->TreeTerapie);
  TTerapieDelegate delegate(*dm);
  view.setItemDelegate(&delegate);
  // Expanded so that the tree shows linked rows too; B then lies below A, a1 and a2, and its
  // rectangle is asked from the view instead of computed.
  view.expandAll();
  view.resize(300, 200);
  view.show();
  const QModelIndex b = dm->TreeTerapie->indexOfKey(4, 0);
  ASSERT_TRUE(b.isValid());
  // The delegate takes the row height from the module, not from the font.
  EXPECT_EQ(view.sizeHintForRow(0), dm->heightcxClin);
  const QImage shot = view.viewport()->grab().toImage();
  const QRect colour = view.visualRect(b), text = view.visualRect(b.siblingAtColumn(1));
  EXPECT_EQ(shot.pixelColor(colour.center()), QColor(255, 0, 0));
  // Sampled two pixels inside the right edge, halfway down, where the one-letter text B does not
  // reach, so the point shows background and not a glyph.
  EXPECT_EQ(shot.pixelColor(text.right() - 2, text.center().y()), QColor(166, 202, 240));

  // Typical notes: the chosen text goes into the field, cut to its size.
  int askedTipo = -1;
  // Stands in for the dialog of typical notes. It returns 50 characters although the field's limit
  // of 40 was passed in, so that the cut has to be made by the caller. Returning true means that a
  // text was chosen.
  DMDialogs().MemoTipiciClin = [&](int tipo, int maxLength, const QString&, QString& text) {
    askedTipo = tipo;
    EXPECT_EQ(maxLength, 40);
    text = QString(50, 'x');
    return true;
  };
  focus(4);
  dm->cxEditRepository1NoteClinicaPropertiesButtonClick(dm->IBClin, "NOTE");
  // The variable started at -1, so a 0 also proves that the dialog function was called.
  EXPECT_EQ(askedTipo, 0);
  EXPECT_EQ(rows("select NOTE from CLINICA where AUTOID = 4"), QStringList{QString(40, 'x')});
}

// The look of a cell as a plain function of its data, without a view: the cases go from the cell's
// own colour through the operator's and the type's to the window colour, then to the icon
// highlights and the struck-out state.
TEST(TerapieDrawing, CellLookTable) {
  const QStringList op{"AB=255"};          // red (stored blue-green-red)
  // 16711680 is FF0000 in hexadecimal; in blue-green-red order the highest byte is blue.
  const QStringList tip{"IM=16711680"};    // blue
  const QColor window(Qt::white);
  // An invalid QColor() as background means that the look sets none and the view's own painting
  // stays.
  struct Case {
    const char* name;
    TTerapieCell cell;
    QColor background;
    bool bold, strike;
  };
  // Builds a cell of the colour column. Operator and type are both filled in, so a case can show
  // which of the two wins.
  auto colourCell = [](QVariant colour, bool byOp, const char* op, const char* type) {
    TTerapieCell c;
    c.colourColumn = true;
    c.colour = colour;
    c.colourByOperator = byOp;
    c.operatorCode = op;
    c.typeCode = type;
    return c;
  };
  // Builds an ordinary cell, where the icon, the selection and the state decide the look and no
  // colour lists come in.
  auto plain = [](int image, bool selected, QVariant state = {}) {
    TTerapieCell c;
    c.imageIndex = image;
    c.selectedInFocus = selected;
    c.state = state;
    return c;
  };
  // A colour of 0 counts as no colour, just like a null one. With the operator rule on, the
  // unknown ZZ ends at the window colour and does not fall back to the blue of type IM. A selected
  // row with image 2 loses its background but stays bold, and state 4 strikes the text out without
  // bold.
  const Case cases[] = {
      {"own colour wins", colourCell(0x00FF00, true, "AB", "IM"), QColor(0, 255, 0), false, false},
      {"by operator", colourCell(0, true, "AB", "IM"), QColor(255, 0, 0), false, false},
      {"by type", colourCell(QVariant(), false, "AB", "IM"), QColor(0, 0, 255), false, false},
      {"unknown operator", colourCell(0, true, "ZZ", "IM"), window, false, false},
      {"image 1", plain(1, false), QColor(192, 220, 192), true, false},
      {"image 2", plain(2, false), QColor(166, 202, 240), true, false},
      {"image 2 selected", plain(2, true), QColor(), true, false},
      {"no image", plain(-1, false), QColor(), false, false},
      {"state 4", plain(3, false, 4), QColor(), false, true},
  };
  for (const Case& c : cases) {
    const TTerapieCellLook look = TerapieCellLook(c.cell, op, tip, window);
    EXPECT_EQ(look.background, c.background) << c.name;
    // Text and background in one colour hide whatever value the cell holds.
    if (c.cell.colourColumn) EXPECT_EQ(look.foreground, c.background) << c.name;  // a solid block
    EXPECT_EQ(look.bold, c.bold) << c.name;
    EXPECT_EQ(look.strikeOut, c.strike) << c.name;
  }
  // Stored icon 0 means no icon, which an image index expresses as -1; other numbers pass through,
  // as 3 does.
  EXPECT_EQ(IndiceImmagineTerapie(0), -1);
  EXPECT_EQ(IndiceImmagineTerapie(3), 3);
}

// --- recalls and notes

TEST_F(DMChartRows, RecallDefaultsAndTheDeleteRight) {
  start();
  load();
  dm->IBRichiami->open();
  dm->IBRichiami->append();
  const QDate today = QDate::currentDate();
  // The month is stored from 0, so January is 0 and December 11, while QDate counts from 1.
  EXPECT_EQ(dm->IBRichiami->fieldByName("MESE").asInteger(), today.month() - 1);
  EXPECT_EQ(dm->IBRichiami->fieldByName("ANNO").asInteger(), today.year());
  EXPECT_EQ(dm->IBRichiami->fieldByName("FREQUENZA").asInteger(), 2);
  EXPECT_EQ(dm->IBRichiami->fieldByName("IN_RICHIAMO").asInteger(), 1);
  EXPECT_EQ(dm->IBRichiami->fieldByName("CODICE_CLIENTE").asInteger(), 12);
  dm->IBRichiami->post();
  dm->IBRichiami->append();
  dm->IBRichiami->post();
  // Two rows appended and posted one after the other must get different keys; counting distinct
  // values would give 1 if the key were repeated.
  EXPECT_EQ(rows("select count(distinct ID_RICHIAMO) from RICHIAMI where CODICE_CLIENTE = 12"), QStringList{"2"});

  // Log-in in force and no delete right: the delete is refused without a word.
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noCanc);
  const int boxes = prompter.texts().size();
  // Abort is the silent exception: the delete stops and, as the count of prompts below confirms,
  // no message is shown.
  EXPECT_THROW(dm->IBRichiami->remove(), ds::Abort);
  EXPECT_EQ(rows("select count(*) from RICHIAMI"), QStringList{"2"});
  EXPECT_EQ(prompter.texts().size(), boxes);
  // Without log-in anyone deletes.
  dm->RecOpState().FOPAv = false;
  dm->IBRichiami->remove();
  EXPECT_EQ(rows("select count(*) from RICHIAMI"), QStringList{"1"});
}

// The whole path through the command: the dialog adds a recall and keeps it, then the module
// refreshes its data on active recalls and drops the editing flag.
TEST_F(DMChartRows, RecallsDialogCountsTheActiveRecallsAfterwards) {
  start();
  load();
  whenShown<TRichiamiDlg>([](TRichiamiDlg& d) {
    EXPECT_TRUE(d.CanDelete);
    EXPECT_EQ(d.curIdPaz, 12);
    d.BtnAggiungi->click();
    d.OKBtn->click();  // the new recall is kept
  });
  dm->ActionRichiamoExecute();
  EXPECT_FALSE(dm->Operating());
  // The folder started without recalls, so the one added in the dialog gives 1.
  EXPECT_EQ(dm->IBRichiamiAttivi->fieldByName("IN_RICHIAMO").asInteger(), 1);
}

TEST_F(DMChartRows, NoteDefaultsAndEntryNoteAlerts) {
  start();
  load();
  // Only the switched-on note with a text pops up (the load showed it once already).
  const auto before = dm->dxAlertWindowManager1->Windows().size();
  dm->MostraNote();
  // One window more and not three: note 2 is switched off with FINACTIVE '1' and note 3 has an
  // empty text. ASSERT is used because last() below needs a window.
  ASSERT_EQ(dm->dxAlertWindowManager1->Windows().size(), before + 1);
  // The Tag of the alert is the ID_NOTE of the note it shows.
  EXPECT_EQ(dm->dxAlertWindowManager1->Windows().last()->Tag, 1);

  // A new entry note stays an entry note, a new clinical note a clinical one; a
  // dataset's tag, when set, gives the kind.
  for (auto [d, kind] : {std::pair{dm->IBNote, "0"}, std::pair{dm->IBNoteClinGen, "1"}}) {
    if (!d->active()) d->open();
    d->append();
    EXPECT_EQ(d->fieldByName("FINACTIVE").asString(), "1");
    EXPECT_EQ(d->fieldByName("DATA").asDate(), QDate::currentDate());
    EXPECT_EQ(d->fieldByName("VIS_CLINICA").asString(), kind);
    d->fieldByName("TESTO").setAsString("nota");
    d->post();
  }
  // Sorted by key: the entry note was posted first, so its '0' comes before the clinical '1'.
  EXPECT_EQ(rows("select VIS_CLINICA from NOTE where TESTO = 'nota' order by ID_NOTE"), (QStringList{"0", "1"}));
  // A tag other than 0 replaces the dataset's usual kind, here '0' by '2'. The row is cancelled
  // and the tag set back, so nothing of this stays.
  dm->IBNote->setTag(2);
  dm->IBNote->append();
  EXPECT_EQ(dm->IBNote->fieldByName("VIS_CLINICA").asString(), "2");
  dm->IBNote->cancel();
  dm->IBNote->setTag(0);
}

// For a folder of module 6 the command for clinical notes sends a message to the document window
// of that folder instead of handling the notes itself.
TEST_F(DMChartRows, ClinicalNotesOfAnAestheticFolderGoToItsWindow) {
  sql("update CARTELLE set MODULO = 6 where NUMERO_CARTELLA = 1");
  start();
  // The window must exist before the patient is loaded, so that there is a target for the
  // messages.
  QMdiSubWindow* sub = frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, 6, true);
  QList<std::tuple<quint32, quint64, qint64>> received;
  new ipc::Window(QStringLiteral("TDocTest"),
                  [&](ipc::HWND, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
                    received.push_back({m, wp, lp});
                    return 0;
                  },
                  sub->widget());
  dm->CaricaPaziente(12);
  // Loading may have sent messages of its own; they are dropped so that the list below holds those
  // of the notes command alone.
  received.clear();
  dm->ActionClinNoteGenExecute();
  // Lets messages that were posted, and not sent directly, reach the handler.
  QCoreApplication::processEvents();
  // The whole list is compared, so a second or repeated message would fail as well.
  EXPECT_EQ(received, (QList<std::tuple<quint32, quint64, qint64>>{{MsgFattoCambiato, 0, 2}}));
}

// --- icons

TEST_F(DMChartRows, IconLoadersSeedOnceKeepPositionsAndRebuildTheirCombos) {
  {
    // Written before start(), because the loaders read the table at start-up. The block closes the
    // connection first. Rows I0 to I6 have VIEW_ORDER equal to their number, so icon I2 is
    // expected at position 2.
    cfgtest::Conn c(configPath());
    for (int i = 0; i < 7; ++i) c.exec(QString("insert into ICONE (SIGLA, VIEW_ORDER) values ('I%1', %1)").arg(i));
  }
  start();  // the loaders run at start-up
  EXPECT_EQ(dm->ImageListAg.size(), BuiltinCategoryIcons().size());
  ASSERT_EQ(dm->ImageListIcoClin.size(), 7u);
  // The rows were inserted without a picture, so a non-null image here shows that the loader
  // supplied one.
  for (const QImage& i : dm->ImageListIcoClin) EXPECT_FALSE(i.isNull());

  // One unreadable icon of each table: the row stays, its place holds an empty picture.
  {
    // Written through the module's own configuration transaction and committed with its context
    // kept, so the reload below reads the damaged pictures.
    dm->IBTransactionConfig->startIfNeeded();
    for (auto [sql, bytes] : {std::pair{"update ICONE set IMMAGINE = :I where SIGLA = 'I2'", "non un'icona"},
                              std::pair{"update ICONE_AN set IMMAGINE = :I where SIGLA = '1'", "rotto"}}) {
      db::Query q(dm->IBDatabaseConfig, dm->IBTransactionConfig);
      q.setSQL(sql);
      q.bind("I", QByteArray(bytes));
      q.execute();
    }
    dm->IBTransactionConfig->commitRetaining();
  }
  // Run twice on tables already filled: seeding must not add rows again, and the lists and combos
  // must be rebuilt and not appended to. Otherwise seven icons would become 14 or 21.
  for (int run = 0; run < 2; ++run) {
    dm->CaricaIcone();
    dm->CaricaIconeAn();
  }
  cfgtest::Conn c(configPath());
  EXPECT_EQ(c.scalar("select count(*) from ICONE").toInt(), 7);
  EXPECT_EQ(c.scalar("select count(*) from ICONE_AN").toInt(), int(BuiltinCategoryIcons().size()));
  ASSERT_EQ(dm->ImageListIcoClin.size(), 7u);
  // An unreadable icon must keep its place: if it were skipped, the icons after it would move up
  // by one and rows would show the wrong picture.
  EXPECT_TRUE(dm->ImageListIcoClin[2].isNull());
  EXPECT_FALSE(dm->ImageListIcoClin[3].isNull());
  EXPECT_TRUE(dm->ImageListAg[1].isNull());
  // The document icons: one empty item, then images 4, 5, 6.
  ASSERT_EQ(dm->cxEditRepository1ImageDocIcona.size(), 4u);
  EXPECT_EQ(dm->cxEditRepository1ImageDocIcona[0].ImageIndex, -1);
  EXPECT_TRUE(dm->cxEditRepository1ImageDocIcona[0].Value.isNull());
  EXPECT_EQ(dm->cxEditRepository1ImageDocIcona[1].ImageIndex, 4);
  EXPECT_EQ(dm->cxEditRepository1ImageDocIcona[3].Value.toInt(), 6);
  EXPECT_EQ(dm->cxEditRepositoryImpCategorieAn.size(), BuiltinCategoryIcons().size());
  EXPECT_EQ(dm->cxEditRepositoryImpCategorieAn[1].ImageIndex, 1);
  EXPECT_EQ(dm->cxEditRepository1CatAnagrafica.front().ImageIndex, -1);
  // Stored in icon-file form, read back as drawn.
  EXPECT_EQ(ReadIconStream(IconStream(BuiltinChartIcons()[0])).size(), QSize(16, 16));
}

// --- pictures of symbols and backgrounds

QByteArray encoded(const QImage& img, const char* format) {
  // The buffer writes straight into b, so b holds the encoded file once save() has run.
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return b;
}

// A 3 by 3 picture with two opposite corners in one colour and the rest in another, enough to tell
// which colour became transparent. The RGB888 format makes the BMP a 24-bit one, which the test
// asserts before relying on it.
QByteArray bmp24(const QColor& corner, const QColor& middle) {
  QImage img(3, 3, QImage::Format_RGB888);
  img.fill(middle);
  img.setPixelColor(0, 0, corner);
  img.setPixelColor(2, 2, corner);
  return encoded(img, "BMP");
}

TEST(SymbolPictures, TransparentColourByKindAndDepth) {
  const QByteArray stored = bmp24(Qt::white, Qt::black);
  ASSERT_EQ(StoredBitDepth(stored), 24);
  // With true the picture is treated as a symbol: in 24 bits white turns transparent, so both
  // corners vanish and the black centre stays opaque.
  QImage sym = QImage::fromData(TransparentPng(stored, true));
  EXPECT_EQ(qAlpha(sym.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(sym.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(sym.pixel(1, 1)), 255);
  // The same bytes treated as a background give the opposite: the white corner stays and the black
  // centre vanishes.
  QImage back = QImage::fromData(TransparentPng(stored, false));  // backgrounds: black
  EXPECT_EQ(qAlpha(back.pixel(0, 0)), 255);
  EXPECT_EQ(qAlpha(back.pixel(1, 1)), 0);
  // An 8-bit symbol keeps black as its transparent colour.
  const QByteArray b8 = encoded(QImage::fromData(stored).convertToFormat(QImage::Format_Indexed8), "BMP");
  // At most 8 and not exactly 8, because the BMP writer may use fewer bits for a small palette.
  EXPECT_LE(StoredBitDepth(b8), 8);  // a palette picture
  QImage sym8 = QImage::fromData(TransparentPng(b8, true));
  EXPECT_EQ(qAlpha(sym8.pixel(0, 0)), 255);
  EXPECT_EQ(qAlpha(sym8.pixel(1, 1)), 0);
  // Bytes that are no picture give an empty result instead of an exception.
  EXPECT_TRUE(TransparentPng("garbage", true).isEmpty());
}

TEST_F(DMChartRows, SymbolsConvertOnOpenStopAtTheFirstBadRowAndFilterByPalette) {
  start();
  {
    // The rows are written through the module's own transaction before the dataset is opened,
    // since opening it is what starts the conversion.
    db::Query q(dm->IBDatabaseConfig, dm->IBTransactionConfig);
    dm->IBTransactionConfig->startIfNeeded();
    // The parameter ID appears twice, so one bind fills both the key and the VIEW_ORDER, and the
    // rows are read as 1, 2, 3.
    q.setSQL("insert into SIMBOLI (SIMB_ID, NOME, GRAFICO, VIEW_ORDER, IDPALETTE) values (:ID, :N, :G, :ID, :P)");
    // The broken picture sits between two good ones, so row 3 shows whether the loop stops or goes
    // on. Rows 2 and 3 share palette 2 for the filter check.
    const std::tuple<int, const char*, QByteArray, int> rows[] = {
        {1, "buono", bmp24(Qt::white, Qt::red), 1}, {2, "rotto", QByteArray("non un'immagine"), 2},
        {3, "dopo", bmp24(Qt::white, Qt::blue), 2}};
    for (const auto& [id, name, pic, palette] : rows) {
      q.bind("ID", id);
      q.bind("N", QString(name));
      q.bind("G", pic);
      q.bind("P", palette);
      q.execute();
    }
    dm->IBTransactionConfig->commitRetaining();
  }
  dm->IBSimboliServer->open();
  // Lists the keys of rows whose converted picture is filled in. LIST yields a blob in Firebird,
  // hence the cast to text.
  auto converted = [this] {
    return cfgtest::Conn(configPath())
        .scalar("select cast(list(SIMB_ID) as varchar(100)) from SIMBOLI where GRAFICO_IE is not null")
        .toString();
  };
  // Row 3 holds a good picture and is still not converted.
  EXPECT_EQ(converted(), "1");  // the bad row ended the loop, kept as it was
  // The loop moved through the rows; afterwards the dataset is back on the first one.
  EXPECT_EQ(dm->IBSimboliServer->recNo(), 1);
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from SIMBOLI").toInt(), 3);
  // The dataset's tag carries the palette to show, and the filter applies it: rows 2 and 3 remain.
  dm->IBSimboliServer->setTag(2);
  dm->IBSimboliServer->setFiltered(true);
  EXPECT_EQ(dm->IBSimboliServer->recordCount(), 2);
  dm->IBSimboliServer->setFiltered(false);
}

// --- folder background

struct FakeSelGraf : ISelGrafClinDialog {
  // The module creates the dialog itself through the factory, so a test cannot reach the object.
  // The static members carry the answer in and the proposed name out.
  static inline QString shownWith, answer;
  static inline bool ok = true;
  QString current;
  void NascondiBtnEdit(bool) override {}
  void SetModulo(int) override {}
  void SetGrafico(const QString& g) override { current = g; }
  void ShowPanel3() override {}
  bool Execute() override {
    // Copies what SetGrafico() received, because the object is gone when the test looks.
    shownWith = current;
    return ok;
  }
  QString Nome() const override { return answer; }
};

TEST_F(DMChartRows, FolderBackgroundProposedAndStoredAgainstTheModuleDefault) {
  // A child of four with a birth date; the dental module's backgrounds.
  const QString birth = QDate::currentDate().addYears(-4).toString("yyyy-MM-dd");
  // The birth date is counted back from today, so the patient stays four years old whenever the
  // test runs.
  sql("update ANAGRAFICA set DATA_DI_NASCITA = '" + birth + "' where CODICE_CLIENTE = 12");
  // The module has two defaults: Adulto for the normal chart and Decidui for a child's. This
  // patient meets both, as the cases below show.
  cfg("update or insert into LISTINODEF (MODULO, GRAFICO, GRAFICO1) values (1, 'Adulto', 'Decidui') matching (MODULO)");
  start();
  load();
  DMDialogs().SelGrafClin = [] { return std::make_unique<FakeSelGraf>(); };
  // A null and an empty background are made equal, as both mean that the folder has none of its
  // own.
  auto folderGrafico = [this] { return rows("select coalesce(GRAFICO, '') from CARTELLE where NUMERO_CARTELLA = 1"); };
  // The rule in numbers of cases: a name equal to a default is stored as empty, another name is
  // stored as it is. The one exception is the last case, where a folder with its own background
  // Altro is compared with the child's default Decidui, so Adulto is kept as a name.
  struct Case {
    const char* own;
    const char* chosen;
    const char* proposed;
    const char* stored;
  } cases[] = {
      {"", "Adulto", "Adulto", ""},           // no own background: the normal one proposed; choosing it keeps none
      {"", "Altro", "Adulto", "Altro"},
      {"Altro", "Decidui", "Altro", ""},      // equal to the child's default: the folder's own goes
      {"Altro", "Adulto", "Altro", "Adulto"},
  };
  for (const Case& c : cases) {
    // Puts the folder into the starting state of the case, so the cases do not depend on each
    // other.
    dm->IBCart->edit();
    dm->IBCart->fieldByName("GRAFICO").setAsString(c.own);
    dm->IBCart->post();
    FakeSelGraf::answer = c.chosen;
    dm->ActionSelGrafExecute();
    EXPECT_EQ(FakeSelGraf::shownWith, c.proposed) << c.own << " -> " << c.chosen;
    EXPECT_EQ(folderGrafico(), QStringList{c.stored}) << c.own << " -> " << c.chosen;
    EXPECT_FALSE(dm->Operating());
    // The chart's dataset must still be open after the background has changed.
    EXPECT_TRUE(dm->IBClin->active());
  }
}

// Zones changed, or the background renamed away, in the library reach the open chart
// when the library closes (a renamed one gives way to the module's default).
struct LibraryEdit : FakeSelGraf {
  // Runs in place of the user's work in the library, while the dialog counts as open. Being
  // static, it can be changed between two openings.
  static inline std::function<void()> edit;
  bool Execute() override {
    edit();
    return true;
  }
};

TEST_F(DMChartRows, TheLibraryEditsReachTheChartWhenItCloses) {
  cfg("update or insert into LISTINODEF (MODULO, GRAFICO, GRAFICO1) values (1, 'Adulto', 'Decidui') matching (MODULO)");
  // The two backgrounds have different ZONE texts, so the check can tell which one is loaded.
  cfg("insert into SFONDI (NOME, MODULO, ZONE) values ('Adulto', 1, 'GL')");
  cfg("insert into SFONDI (NOME, MODULO, ZONE) values ('Mio', 1, 'AS')");
  sql("update CARTELLE set GRAFICO = 'Mio' where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  start();
  load();
  dm->ScegliSfondo();  // as for an open chart
  ASSERT_TRUE(dm->IBLocalSfondi1->active());
  EXPECT_EQ(dm->IBLocalSfondi1->fieldByName("ZONE").asString(), "AS");
  DMDialogs().SelGrafClin = [] { return std::make_unique<LibraryEdit>(); };
  // The edit goes straight to the table and not through the open dataset, so the new value can
  // appear in it only if the module reads it again.
  LibraryEdit::edit = [this] { cfg("update SFONDI set ZONE = '11;0,0 10,0 10,10' where NOME = 'Mio'"); };
  dm->ActionSfondiGraficiImpExecute();
  ASSERT_TRUE(dm->IBLocalSfondi1->active());
  EXPECT_EQ(dm->IBLocalSfondi1->fieldByName("ZONE").asString(), "11;0,0 10,0 10,10");
  // The folder still names Mio, which is then no longer in the table, so the module's default
  // Adulto has to be found instead.
  LibraryEdit::edit = [this] { cfg("update SFONDI set NOME = 'Nuovo' where NOME = 'Mio'"); };
  dm->ActionSfondiGraficiImpExecute();
  ASSERT_TRUE(dm->IBLocalSfondi1->active());
  EXPECT_EQ(dm->IBLocalSfondi1->fieldByName("NOME").asString(), "Adulto");
}

}  // namespace
