// The orthodontic records in the chart window: the diagnosis pages, the plan and
// diary with the treatment dialog, the appointment-book proposal, the treatment
// time, the notes editor and the printed chart.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "OrtoData.h"
#include "OrtoDiagnosi.h"
#include "OrtoFixture.h"
#include "OrtoGridEditors.h"
#include "OrtoNotes.h"
#include "OrtoRules.h"
#include "OrtoTempTx.h"
#include "OrtoTerapie.h"
#include "OrtoTreatments.h"
#include "RecOp.h"
#include "Report.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

using dmtest::whenShown;

// The main window's messages the records send, then passed on to the stand-in.
struct MessageRecorder {
  // Holds the message and its WPARAM in order of arrival, for the three messages the constructor's
  // handler picks out. The LPARAM is not kept.
  QList<QPair<unsigned, quint64>> sent;
  // The handle that was in force before the recorder. Messages are relayed to it, and the
  // destructor puts it back. It is declared before the window because the window's handler reads
  // it.
  ipc::HWND next;
  ipc::Window window;
  // The handler keeps dm by reference, so the data module must outlive the recorder. Callers pass
  // the current MainWindowHandle, which is copied into next before the body replaces it.
  MessageRecorder(ipc::HWND to, TDMClt& dm)
      : next(to), window(QStringLiteral("Recorder"), [this, &dm](ipc::HWND, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) {
          if (m == MsgAggiornaClinica || m == MsgAssegnaPrezziario || m == MsgAvviaAgenda) sent.append({m, w});
          // The price list is assigned before the message is relayed, so the work is already done
          // when the sender gets its answer.
          if (m == MsgAssegnaPrezziario) dm.AssegnaPrezziario();  // as the main window does
          return ipc::SendMessage(next, m, w, l);
        }) {
    // The switch comes last, when both members exist. From here on, messages sent to the main
    // window reach the recorder first.
    TDMClt::MainWindowHandle = window.handle();
  }
  // A destructor's body runs before the members are destroyed, so the old handle is back in place
  // before the recorder's window goes away. In the tests the recorder is a local, so this happens
  // before TearDown.
  ~MessageRecorder() { TDMClt::MainWindowHandle = next; }
  int count(unsigned m) const {
    return int(std::count_if(sent.begin(), sent.end(), [m](const auto& p) { return p.first == m; }));
  }
};

// Fixture for the record tests: SetUp replaces the price list with four known codes and stops the
// chart's clock, openWindow fills w, and TearDown puts the clock and the colour chooser back. A
// test that needs rows at the first load inserts them before openWindow; rows written by SQL
// afterwards are seen only once the data set is refreshed.
class OrtoRecord : public ortotest::OrtoChart {
protected:
  void SetUp() override {
    OrtoChart::SetUp();
    // The old codes are deleted so that the dialog's counts are exact. Three codes carry a price
    // and CTRL costs 0, which separates the plan's list from the diary's. BRK, with PROGRESSIVO 1,
    // is the code listed under APPARECCH1, and SIG alone has the typology CO.
    for (const char* s : {"delete from CODICI",
                          "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO, TEMPO) "
                          "values ('APPARECCH1', 0, 1, 'Apparecchio fisso', 1500, 'OR', '30')",
                          "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) "
                          "values ('BRK', 1, 2, 'Attacco', 20)",
                          "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO, TEMPO) "
                          "values ('CTRL', 0, 3, 'Controllo', 0, 'OR', '20')",
                          "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO) "
                          "values ('SIG', 0, 4, 'Sigillatura', 40, 'CO')",
                          "insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('CO', 'Conservativa')",
                          "insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('OR', 'Ortodonzia')"})
      cfg(s);
    // The treatment time is measured against this clock. Folder 2 was opened on 2024-02-01, so a
    // fixed 2025-02-01 always gives 12 elapsed months, whatever day the test runs.
    OrtoClock = [] { return QDateTime(QDate(2025, 2, 1), QTime(12, 0)); };
    sql("update CARTELLE set PREZZIARIO = 'CODICI' where NUMERO_CARTELLA = 2");
  }
  // The clock and the colour chooser are global hooks that outlive a test, so a replaced one would
  // leak into the next test if it were not restored here.
  void TearDown() override {
    OrtoClock = [] { return QDateTime::currentDateTime(); };
    TOrtoNotesPanel::ChooseColour = [](const QColor& c, QWidget* p) { return QColorDialog::getColor(c, p); };
    OrtoChart::TearDown();
  }
  TOrtoMainFrm* w = nullptr;
  // Opening loads the folder's rows; the events are then processed so that work queued by the
  // opening is finished before a test looks at the controls.
  void openWindow() {
    w = openOrtho();
    ASSERT_TRUE(w) << promptTexts();
    QCoreApplication::processEvents();
  }
  // Finds a control by type and object name. EXPECT is used because the ASSERT macros only work in
  // functions that return void; a name that is missing or has another type is reported by name and
  // gives null.
  template <class T>
  T* child(const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
  }
  // Gives one line per CLINICA row of folder 2, plan rows included; the second field, STATO, tells
  // them apart (0 plan, 1 diary). 'TODAY' is the database's real date, not OrtoClock. In SQL a
  // null operand makes a whole concatenation null, so rows read this way need TERAPIA, STATO,
  // DENTE and FATTO filled.
  QStringList diary() {
    return rows("select TERAPIA || '|' || STATO || '|' || DENTE || '|' || FATTO || '|' || "
                "coalesce(IIF(DATAFATTO >= 'TODAY', 'oggi', 'altro'), '-') from CLINICA where NUMERO_CARTELLA = 2 order by AUTOID");
  }
};

// The row is filled by SQL, shown, changed in three controls and posted through the host's
// message. All columns are then compared as one joined string, so a column lost or altered on the
// way shows up even if no control was touched.
TEST_F(OrtoRecord, DiagnosisRowRoundTripKeepsEveryColumn) {
  // Every one of the 125 columns with a value of its own; B2 holds no entry of its list.
  QStringList sets;
  // Text columns get their own name in lower case, for example ARCOSUP gets "arcosup", so two
  // exchanged text columns would be noticed. The B columns get "1", except B2. The first two names
  // are skipped here and in both later loops, which keeps the three lists aligned.
  for (const QString& c : TOrtoData::DiagnosisColumns().mid(2)) sets << c + " = '" + (c == "B2" ? "7" : c.startsWith('B') ? "1" : c.toLower()) + "'";
  // The row must exist before the window opens, because the first show of a folder without one
  // creates a default row.
  sql("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA) values (12, 2)");
  sql("update DIAGNOSI set " + sets.join(", ") + " where NUMERO_CARTELLA = 2");
  openWindow();
  auto* b1 = child<QComboBox>("cxDBB1");
  auto* b2 = child<QComboBox>("cxDBB2");
  // The stored number is the position in the list, and position 0 is the empty entry. The stored
  // "1" therefore shows "I Classe", and choosing index 3 below stores "3".
  EXPECT_EQ(b1->currentText(), "I Classe");
  EXPECT_EQ(b1->itemText(0), "");
  EXPECT_EQ(b2->currentIndex(), -1);  // no entry: shown empty, kept
  EXPECT_TRUE(child<QCheckBox>("cxDBB10")->isChecked());
  EXPECT_EQ(child<QLineEdit>("cxDBC1")->text(), "c1");
  EXPECT_EQ(child<QPlainTextEdit>("cxDBDIAGOR")->toPlainText(), "diagor");
  EXPECT_EQ(child<QLineEdit>("cxDBARCOSUP")->text(), "arcosup");
  EXPECT_EQ(w->PageControlDiagnosi->count(), 5);

  // The user changes three controls; the row is posted when the main program asks.
  b1->setCurrentIndex(3);
  // click() sends the signals of a real user click. B28 was filled with "1", so one click turns it
  // into "0".
  child<QCheckBox>("cxDBB28")->click();
  auto* durata = child<QLineEdit>("cxDBDURATA");
  durata->setText("18 mesi");
  // QLineEdit::setText does not emit textEdited, which Qt reserves for typing, so the signal is
  // sent by hand to make the change count as the user's.
  emit durata->textEdited("18 mesi");
  EXPECT_EQ(toHost(MsgStatoPaziente, 0, 1), 0);
  QStringList expected;
  // Same rule as the fill above, with the three edited columns replaced and B2 still at "7",
  // although its list could not show it.
  for (const QString& c : TOrtoData::DiagnosisColumns().mid(2))
    expected << (c == "B1" ? "3" : c == "B2" ? "7" : c == "B28" ? "0" : c == "DURATA" ? "18 mesi"
                                                            : c.startsWith('B') ? "1" : c.toLower());
  QStringList cols;
  // The cast brings columns of different types to text. The coalesce keeps a single null from
  // turning the whole joined line into null, which would hide which column was lost.
  for (const QString& c : TOrtoData::DiagnosisColumns().mid(2)) cols << "coalesce(cast(" + c + " as varchar(60)), '-')";
  EXPECT_EQ(rows("select " + cols.join(" || '|' || ") + " from DIAGNOSI where NUMERO_CARTELLA = 2"),
            QStringList{expected.join('|')});
}

TEST_F(OrtoRecord, TypicalArchesAndElastics) {
  openWindow();
  struct Call {
    int tipo, max;
    QString caption;
  };
  QList<Call> calls;
  // The stub below captures answer and ok by reference, so each click gets whatever they hold at
  // that moment without the stub being installed again.
  QString answer;
  bool ok = true;
  // Stands in for the typical-texts dialog: it notes what was asked for, overwrites the text and
  // returns true for OK or false for a cancel.
  DMDialogs().MemoTipiciClin = [&](int tipo, int max, const QString& caption, QString& text) {
    calls.append({tipo, max, caption});
    text = answer;
    return ok;
  };
  answer = "Elastico 1/4";
  child<QToolButton>("BtnELASTICI")->click();
  answer = "NiTi 014";
  child<QToolButton>("BtnARCOSUP")->click();
  // ASSERT, because the next checks index into the list. The order follows the clicks: ELASTICI
  // first, then ARCOSUP.
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].tipo, 4);
  EXPECT_EQ(calls[0].caption, "Elastici Tipici");
  EXPECT_EQ(calls[0].max, 15);
  EXPECT_EQ(calls[1].tipo, 3);
  EXPECT_EQ(calls[1].caption, "Archi Tipici");
  // An empty OK and a cancel leave the column as it was.
  answer = "";
  child<QToolButton>("BtnARCOSUP")->click();
  answer = "Acciaio";
  ok = false;
  child<QToolButton>("BtnARCOSUP")->click();
  // No message that posts pending edits is sent before this query, so an accepted answer must have
  // reached the table through the button itself. "Acciaio" is missing because that call was
  // cancelled.
  EXPECT_EQ(rows("select ARCOSUP || '|' || ELASTICI from DIAGNOSI where NUMERO_CARTELLA = 2"),
            QStringList{"NiTi 014|Elastico 1/4"});
}

TEST_F(OrtoRecord, PlanRowsFromTheTreatmentDialog) {
  openWindow();
  MessageRecorder rec(TDMClt::MainWindowHandle, *dm);
  // Both variables start at values the checks below reject, so a dialog that never appears fails
  // the test instead of passing unnoticed.
  int shownCodes = -1;
  bool optionShown = true;
  // Plan: priced codes only; two "&Aggiungi", then "&Esci" cancels only the pending third.
  whenShown<TOrtoTerapieDlg>([&](TOrtoTerapieDlg& d) {
    // Values are noted while the dialog is open and checked after the trigger returns, when the
    // dialog's controls may no longer be used.
    shownCodes = int(d.CodeTree()->keysInTreeOrder().size());
    optionShown = d.CBFatto->isVisible();
    EXPECT_EQ(d.CBPrezzo->currentText(), "Con prezzo");
    EXPECT_TRUE(d.SelectCode(1));
    d.BtnAggiungi->click();  // APPARECCH1 stored, another begun with it
    EXPECT_TRUE(d.SelectCode(4));
    d.BtnAggiungi->click();  // SIG stored
    EXPECT_TRUE(d.SelectCode(2));  // a linked code copies nothing into the pending row
    d.BtnEsci->click();
  });
  w->Treatments->ActionTerNewPrezzo->trigger();
  // CTRL, at price 0, is the one code the "Con prezzo" choice leaves out.
  EXPECT_EQ(shownCodes, 3);  // APPARECCH1 with its BRK, SIG
  EXPECT_FALSE(optionShown);
  // One opening of the dialog asks for the price list once, although two rows were stored during
  // it.
  EXPECT_EQ(rec.count(MsgAssegnaPrezziario), 1);
  // STATO 0 marks both as plan rows, and GL is the tooth given when none was chosen. SIG has no
  // TEMPO in the price list, so its time stays null and reads as "-".
  EXPECT_EQ(rows("select TERAPIA || '|' || STATO || '|' || DENTE || '|' || cast(PREZZO as integer) || '|' || "
                 "coalesce(TEMPO, '-') from CLINICA where NUMERO_CARTELLA = 2 order by AUTOID"),
            (QStringList{"APPARECC|0|GL|1500|30", "SIG|0|GL|40|-"}));  // the code cut to 8
  // IBDSCodici belongs to the data module and outlives the dialog, so a filter or handler left on
  // it would go on hiding codes after the dialog is closed.
  EXPECT_FALSE(dm->IBDSCodici->filtered());
  EXPECT_FALSE(bool(dm->IBDSCodici->onFilterRecord));
  // 1500 for APPARECCH1 plus 40 for SIG gives 1540, written with Italian separators.
  EXPECT_TRUE(w->Treatments->LabelTotali->text().contains("1.540,00")) << w->Treatments->LabelTotali->text().toStdString();
  settings::UserRegistry reg;
  // The plan's dialog does not show the "Metti in fatto" box, so it must not store a choice for it
  // either; the diary test expects this key to appear.
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra\\Toolbars\\ortho"));

  // The typology filter narrows the list and is remembered.
  whenShown<TOrtoTerapieDlg>([&](TOrtoTerapieDlg& d) {
    d.CBTipo->setCurrentIndex(d.CBTipo->findText("CO"));
    shownCodes = int(d.CodeTree()->keysInTreeOrder().size());
    d.BtnEsci->click();
  });
  w->Treatments->ActionTerNewPrezzo->trigger();
  // Of the three priced codes only SIG has the typology CO.
  EXPECT_EQ(shownCodes, 1);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra\\Toolbars\\filtro terapie"));
  EXPECT_TRUE(reg.ReadBool("orto active"));
  EXPECT_EQ(reg.ReadInteger("orto index"), 1);
  // Leaving with "&Esci" cancels the row begun on opening, so the plan still holds the two rows
  // from the first dialog.
  EXPECT_EQ(w->Data->IBClinPr->recordCount(), 2);
}

TEST_F(OrtoRecord, DiaryRowsDoneAndSentToTheAppointmentBook) {
  openWindow();
  MessageRecorder rec(TDMClt::MainWindowHandle, *dm);
  // Diary: unpriced codes, "Metti in fatto" ticked: done today, the choice stored.
  whenShown<TOrtoTerapieDlg>([&](TOrtoTerapieDlg& d) {
    EXPECT_EQ(d.CBPrezzo->currentText(), "Senza Prezzo");
    EXPECT_EQ(d.CodeTree()->keysInTreeOrder().size(), 1u);
    // The failure is recorded but the callback goes on, so the dialog is still closed by OK;
    // returning here would leave it open.
    if (!d.SelectCode(3)) ADD_FAILURE() << "CTRL not listed";
    d.CBFatto->click();
    d.BtnOk->click();
  });
  w->Treatments->ActionTerNew->trigger();
  const QString today = "oggi";
  EXPECT_EQ(diary(), QStringList{"CTRL|1|GL|1|" + today});
  EXPECT_EQ(rec.count(MsgAggiornaClinica), 1);  // a done diary row stored
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra\\Toolbars\\ortho"));
  EXPECT_TRUE(reg.ReadBool("do"));

  // Done on a row not done: stored and announced; on a done row nothing happens.
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "TEMPO, NOTE, COLORE) values (12, 2, 301, 0, '16', 'BAND', '0', 1, 9, '15', 'banda sup', 4)");
  // The row was written by SQL behind the open data set, so it must be read again, then made
  // current, because the actions below work on the current diary row.
  w->Data->IBClinNP->refresh();
  ASSERT_TRUE(w->Data->IBClinNP->locate("AUTOID", 301));
  w->Treatments->ActionFattoTer->trigger();
  // value(1) gives an empty string when there is no second row, so a missing row fails the
  // comparison instead of stopping the program.
  EXPECT_EQ(diary().value(1), "BAND|1|16|1|" + today);
  EXPECT_EQ(rec.count(MsgAggiornaClinica), 2);
  w->Treatments->ActionFattoTer->trigger();
  EXPECT_EQ(rec.count(MsgAggiornaClinica), 2);

  // The appointment-book line of the current diary row (patient ROSSI MARIO, badge B12).
  w->Treatments->ActionAgPrest->trigger();
  // From row 301 come the colour 4, the time 15 and the text, which joins the code BAND, the tooth
  // 16 and the note.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ROSSI MARIO,B12,0,4,15,BAND su 16 - banda sup");
  EXPECT_EQ(rec.count(MsgAvviaAgenda), 1);
  // A time that is no whole number: said, nothing on the clipboard or to the book.
  QGuiApplication::clipboard()->setText("prima");
  sql("update CLINICA set TEMPO = '1h' where AUTOID = 301");
  w->Data->IBClinNP->refresh();
  w->Data->IBClinNP->locate("AUTOID", 301);
  w->Treatments->ActionAgPrest->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "prima");
  EXPECT_EQ(rec.count(MsgAvviaAgenda), 1);
  EXPECT_NE(promptTexts().find("TEMPO"), std::string::npos) << promptTexts();
}

TEST_F(OrtoRecord, GridCellsEditWithTheDataModulesEditors) {
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, DISATTIVO) values ('DB', 'Dott. Bianchi', 0, '0')");
  // Both CLINICA rows below are given to this disabled operator, so the test can show that a name
  // is still displayed although it is no longer offered.
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, DISATTIVO) values ('DV', 'Dott. Verdi', 0, '1')");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "DOTTORE, NOTE, ICONA) values (12, 2, 601, 0, 'GL', 'CTRL', '0', 1, 1, 'DV', 'prima', 4)");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "DOTTORE) values (12, 2, 602, 0, 'GL', 'APP', '0', 0, 2, 'DV')");
  openWindow();
  QTableView* diario = w->cxGridDiario;
  QTableView* piano = w->cxGridPiano;
  auto* m = static_cast<ds::DataSetModel*>(diario->model());
  // The model can hold back part of its rows, so the loop that follows fetches them all before
  // cells of the plan are addressed.
  auto* mp = static_cast<ds::DataSetModel*>(piano->model());
  while (mp->canFetchMore({})) mp->fetchMore({});
  const QModelIndex note = m->index(0, m->columnOf("NOTE"));
  const QModelIndex name = m->index(0, m->columnOf("LKDottore"));
  const QModelIndex planOp = mp->index(0, mp->columnOf("DOTTORE"));
  // Asks the cell's delegate for the text it would paint, without painting. A cell without the
  // look-up delegate gives a text no operator has, so the comparison fails with a clear reason.
  auto shownText = [](QTableView* v, const QModelIndex& i) {
    QStyleOptionViewItem o;
    o.initFrom(v);
    auto* d = qobject_cast<TOrtoLookupDelegate*>(v->itemDelegateForIndex(i));
    if (!d) return QString("no look-up");
    d->initStyleOption(&o, i);
    return o.text;
  };
  // The columns the lists keep hidden.
  for (const char* f : {"DENTE", "PREZZO"}) EXPECT_TRUE(diario->isColumnHidden(m->columnOf(f))) << f;
  for (const char* f : {"DOTTORE", "CONVENZIONE", "SCONV", "PREZZO_CONV"}) EXPECT_TRUE(piano->isColumnHidden(mp->columnOf(f))) << f;
  // A disabled operator still shows its name; the plan shows the name for the code.
  EXPECT_EQ(shownText(piano, planOp), "Dott. Verdi");
  // In the diary the name comes from the model's own LKDottore column, while in the plan the
  // delegate turns the code in DOTTORE into the name.
  EXPECT_EQ(m->data(name).toString(), "Dott. Verdi");

  // The icon is drawn, never its number.
  {
    const QModelIndex icona = m->index(0, m->columnOf("ICONA"));
    auto* d = qobject_cast<TOrtoIconDelegate*>(diario->itemDelegateForIndex(icona));
    ASSERT_TRUE(d);
    QStyleOptionViewItem o;
    d->initStyleOption(&o, icona);
    EXPECT_EQ(o.text, "");
    // Icon 4 needs a list of at least five images. The check compares with the list's size, so it
    // holds whether or not the images are loaded.
    EXPECT_EQ(bool(o.features & QStyleOptionViewItem::HasDecoration), dm->ImageListIcoClin.size() > 4);
  }

  // The operator's name column: the list offers the chart's active operators and writes the code.
  diario->setCurrentIndex(name);
  diario->edit(name);
  auto* lookup = diario->findChild<QComboBox*>("EditLookup");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->findText("Dott. Verdi"), -1);
  lookup->setCurrentIndex(lookup->findText("Dott. Bianchi"));
  QTest::keyClick(lookup, Qt::Key_Return);  // as the user ends the edit
  QCoreApplication::processEvents();
  EXPECT_EQ(rows("select DOTTORE from CLINICA where AUTOID = 601"), QStringList{"DB"});
  EXPECT_EQ(m->data(name).toString(), "Dott. Bianchi");
  // A closed editor may still exist until Qt deletes it, so either none found or a hidden one is
  // accepted.
  EXPECT_FALSE(diario->findChild<QComboBox*>("EditLookup", Qt::FindChildrenRecursively) &&
               diario->findChild<QComboBox*>("EditLookup")->isVisible());

  // The note: typed text at most the column's size; "..." opens the typical notes on it.
  diario->setCurrentIndex(note);
  diario->edit(note);
  auto* text = diario->findChild<QLineEdit*>("EditNoteText");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "prima");
  EXPECT_EQ(text->maxLength(), w->Data->IBClinNP->fieldByName("NOTE").size());
  text->setText("scritta");
  // setText clears the line edit's modified flag; setting it again makes the text count as typed
  // by the user.
  text->setModified(true);
  QList<QPair<int, QString>> calls;
  QString answer = "Attivazione arco";
  // The stub notes the text it is handed before replacing it. This shows that the dialog starts
  // from "scritta", still only in the editor, and not from the stored "prima".
  DMDialogs().MemoTipiciClin = [&](int tipo, int, const QString&, QString& t) {
    calls.append({tipo, t});
    t = answer;
    return true;
  };
  diario->findChild<QToolButton*>("BtnNoteTipiche")->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0], (QPair<int, QString>{1, "scritta"}));  // kind 1: not the dental chart's rows
  EXPECT_EQ(rows("select NOTE from CLINICA where AUTOID = 601"), QStringList{"Attivazione arco"});
  // An empty answer leaves the note.
  answer = "";
  diario->edit(note);
  diario->findChild<QToolButton*>("BtnNoteTipiche")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(rows("select NOTE from CLINICA where AUTOID = 601"), QStringList{"Attivazione arco"});

  // A folder that may not be changed: the note's post is refused and said, the row stays in edit.
  dm->SetReadOnly(true);
  // Earlier prompts are dropped so that the message found below must come from this refused post.
  prompter.clear();
  answer = "rifiutata";
  diario->edit(note);
  diario->findChild<QToolButton*>("BtnNoteTipiche")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("sola lettura")) << promptTexts();
  EXPECT_TRUE(w->Data->IBClinNP->isEditing());
  // The edit is cancelled while the folder is still read-only, so "rifiutata" cannot be posted
  // later, once changes are allowed again.
  w->Data->IBClinNP->cancel();
  dm->SetReadOnly(false);
  EXPECT_EQ(rows("select NOTE from CLINICA where AUTOID = 601"), QStringList{"Attivazione arco"});
}

TEST_F(OrtoRecord, DeletingKeepsTheDataModulesGuard) {
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID) "
      "values (12, 2, 401, 0, 'GL', 'APP', '0', 0, 1)");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID) "
      "values (12, 2, 402, 0, 'GL', 'CTRL', '0', 1, 2)");
  openWindow();
  // An operator who may not delete deletes nothing from either list.
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noCanc);
  w->Treatments->ActionTerDelPrezzo->trigger();
  w->Treatments->ActionTerDel->trigger();
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 2"), QStringList{"2"});
  EXPECT_NE(promptTexts().find("Cancellazioni non consentite"), std::string::npos) << promptTexts();
  dm->RecOpState().State.exclude(TOpState::noCanc);
  dm->RecOpState().FOPAv = false;
  w->Treatments->ActionTerDel->trigger();
  // Only the diary's command is run again, so diary row 402 goes and plan row 401 stays.
  EXPECT_EQ(rows("select AUTOID from CLINICA where NUMERO_CARTELLA = 2"), QStringList{"401"});
}

TEST_F(OrtoRecord, TreatmentTimeRowAndBar) {
  openWindow();
  // The first show made the folder's time row: opening date, 24 months.
  EXPECT_EQ(rows("select IIF(DATA = '2024-02-01', 'apertura', 'altro') || '|' || X || '|' || coalesce(NOME, '-') from SCLINICA "
                 "where NUMERO_CARTELLA = 2 and ID = -2"),
            QStringList{"apertura|24|-"});
  // From the opening on 2024-02-01 to the fixed clock's 2025-02-01 there are 12 months, half of
  // the default 24.
  EXPECT_EQ(w->Treatments->ProgressBarTempi->value(), 12);
  EXPECT_TRUE(w->Treatments->LabelTempi->text().startsWith("Mesi 12")) << w->Treatments->LabelTempi->text().toStdString();

  // A plan of 10 months is over; "-" deletes the row and the default comes back.
  whenShown<TOrtoTemptTxDlg>([](TOrtoTemptTxDlg& d) {
    EXPECT_TRUE(d.BtnElimina->isVisible());
    d.DBSpinEdit1->setValue(10);
    d.DBEdit1->setText("Fase 1");
    emit d.DBEdit1->textEdited("Fase 1");
    d.BtnOk->click();
  });
  w->Treatments->ActionTempTx->trigger();
  EXPECT_EQ(w->Treatments->LabelTempi->text(), "Terminato");
  // The 12 elapsed months exceed the plan's 10, and the bar stops at 10.
  EXPECT_EQ(w->Treatments->ProgressBarTempi->value(), 10);
  whenShown<TOrtoTemptTxDlg>([](TOrtoTemptTxDlg& d) { d.BtnElimina->click(); });
  w->Treatments->ActionTempTx->trigger();
  QCoreApplication::processEvents();
  // Both edited values are gone, the 10 months and the name "Fase 1", which shows a newly made row
  // and not the old one kept.
  EXPECT_EQ(rows("select X || '|' || coalesce(NOME, '-') from SCLINICA where NUMERO_CARTELLA = 2 and ID = -2"),
            QStringList{"24|-"});
  EXPECT_TRUE(w->Treatments->LabelTempi->text().startsWith("Mesi"));
  EXPECT_EQ(dm->IBSClin->tag(), 0);
}

TEST_F(OrtoRecord, NotesSwitchDateLineAndToolbar) {
  openWindow();
  TOrtoNotesPanel* n = w->Notes;
  QTextEdit* e = w->Editor;
  // Names the column the editor is bound to, read from the binder that is its direct child. No
  // binder, or one without a field, gives an empty string, which matches neither expected name.
  auto boundTo = [e] {
    auto* b = e->findChild<richtext::RtfBinder*>(QString(), Qt::FindDirectChildrenOnly);
    return b && b->field() ? b->field()->fieldName().toUpper() : QString();
  };
  // "Note su dialogo": the data module's dialog, the editor stays on the folder notes.
  int dialogs = 0;
  QObject::connect(dm->Action("ActionClinNoteGen"), &QAction::triggered, [&] { ++dialogs; });
  // The reply is arranged before the trigger, because the dialog opens while the action is still
  // running and has to be closed from inside it.
  whenShown<QDialog>([](QDialog& d) { d.reject(); });
  n->ActionNoteChange->trigger();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(boundTo(), "NOTE_CLINICHE");
  EXPECT_FALSE(n->ActionNoteChange->isChecked());

  // The date line on an empty editor: the date and a tab, no line break.
  e->clear();
  n->ActionData->trigger();
  const QString date = QDate::currentDate().toString("dd/MM/yyyy");
  EXPECT_EQ(e->toPlainText(), date + "\t");
  n->ActionData->trigger();
  // On an editor that already has text, the line break goes before the new date, so the cursor
  // ends after the last tab, ready for typing.
  EXPECT_EQ(e->toPlainText(), date + "\t\n" + date + "\t");

  // "Note in finestra laterale": the folder notes posted, the general notes shown.
  n->ItemNoteLaterale->setChecked(true);
  n->ActionNoteChange->trigger();
  EXPECT_EQ(boundTo(), "TESTORTF");
  EXPECT_TRUE(n->ActionNoteChange->isChecked());
  EXPECT_EQ(w->dxDockPanelNote->windowTitle(), "Note generali");
  EXPECT_FALSE(dm->IBCartNote->isEditing());
  // The date lines typed above must already be in the folder's record: the switch posts them
  // before the editor is bound to the other column, or they would be lost.
  EXPECT_TRUE(rows("select NOTE_CLINICHE from CARTELLE where NUMERO_CARTELLA = 2").value(0).contains(date));
  // The patient has no general note yet, so a row has to be inserted before the editor has
  // anywhere to write.
  n->BtnNoteInsert->click();
  EXPECT_EQ(rows("select count(*) from NOTE where CODICE_CLIENTE = 12"), QStringList{"1"});
  e->setPlainText("nota generale");
  // Switching back must post the general note too; the query on NOTE below finds the text without
  // any other save.
  n->ActionNoteChange->trigger();
  EXPECT_EQ(boundTo(), "NOTE_CLINICHE");
  EXPECT_EQ(w->dxDockPanelNote->windowTitle(), "Diario clinico");
  EXPECT_FALSE(n->ActionNoteChange->isChecked());
  EXPECT_TRUE(rows("select TESTORTF from NOTE where CODICE_CLIENTE = 12").value(0).contains("nota generale"));

  // The toolbar follows the selection; a cancelled colour changes nothing.
  e->clear();
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontPointSize(14);
  e->textCursor().insertText("grassetto", bold);
  QTextCursor c = e->textCursor();
  // Position 3 lies inside "grassetto", so the format under the cursor is the bold 14 point one
  // just inserted.
  c.setPosition(3);
  e->setTextCursor(c);
  EXPECT_TRUE(n->ActionGrassetto->isChecked());
  EXPECT_EQ(int(n->SpinSize->value()), 14);
  const QColor before = n->PaletteColour;
  // An invalid colour is what QColorDialog::getColor returns when the user cancels.
  TOrtoNotesPanel::ChooseColour = [](const QColor&, QWidget*) { return QColor(); };
  n->ActionColori->trigger();
  EXPECT_EQ(n->PaletteColour, before);
  TOrtoNotesPanel::ChooseColour = [](const QColor&, QWidget*) { return QColor(Qt::red); };
  e->selectAll();
  n->ActionColori->trigger();
  EXPECT_EQ(e->currentCharFormat().foreground().color(), QColor(Qt::red));
}

TEST_F(OrtoRecord, PrintsTheStockChartToPdf) {
  sql("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, B1, B21, DIAGOR) values (12, 2, '2', '9', 'Morso aperto')");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "DESCRIZIONE, PREZZO) values (12, 2, 501, 0, 'GL', 'APP', '0', 0, 1, 'Apparecchio fisso', 1500)");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "DESCRIZIONE, NOTE) values (12, 2, 502, 0, 'GL', 'CTRL', '1', 1, 2, 'Controllo', 'attivazione arco')");
  // The stock report is linked into the test's own program folder, so the chart is printed from
  // the layout that is delivered and not from a copy made for the test.
  QDir(bin).mkpath("report");
  QFile::link(realBin + "/report/Cartella_ortodontica", bin + "/report/Cartella_ortodontica");
  openWindow();
  rpt::Report* r = w->frxReport1;
  r->LoadFromFile(bin + "/report/Cartella_ortodontica/Cartella_ortodontica.fr3");
  // The layout is loaded first, then given the data module's data sets, and only then prepared,
  // since preparing fills the pages from them.
  dm->PublishReportDataSets(*r);
  ASSERT_TRUE(r->PrepareReport()) << r->ErrorText().toStdString();
  const QString pdf = tmp.file("orto.pdf");
  ASSERT_TRUE(r->ExportPdf(pdf)) << r->ErrorText().toStdString();
  QProcess p;
  // Needs the pdftotext program on the path. "-layout" keeps the columns of the page and the last
  // "-" sends the text to standard output.
  p.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  // One text from each source: the heading, the patient, B1 = 2 shown as "II Classe", the free
  // diagnosis, the plan row with its price formatted, and the diary row's note.
  for (const char* s : {"Cartella ortodontica", "ROSSI MARIO", "II Classe", "Morso aperto", "Apparecchio fisso",
                        "1.500,00", "attivazione arco"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
  // B21 holds 9, beyond its eight entries: printed empty.
  EXPECT_FALSE(text.contains("Crossbite")) << text.toStdString();
}

}  // namespace
