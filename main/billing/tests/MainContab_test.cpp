// The accounting folder window opened by the data module's command on a loaded
// patient whose folder has payments (one of an agreement body, a compensation
// with its stamp-duty detail), invoices (one pro-forma) with lines, a due date, a
// deposit and chart rows; a second folder has no money rows at all.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QImage>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QStandardPaths>
#include <QProcess>
#include <QPrinter>

#include "DMClt.h"
#include "FolderFixture.h"
#include "MoneyFixture.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "AnagrafForn.h"
#include "ContabRules.h"
#include "DocumentWindows.h"
#include "FontText.h"
#include "FormSaver.h"
#include <QComboBox>
#include "LMCommon.h"
#include "MainContab.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Report.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (12, 1, 1, '0', 1, '2024-01-01', 'Conti')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (12, 2, 1, '0', 2, '2024-05-01', 'Vuota')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "VIEWID, PREZZO, PREZZOSC, DATA) values (12, 1, 101, 0, '11', 'OTT', '1', 0, 1, 600, 600, '2024-01-10')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "VIEWID, PREZZO, PREZZOSC, DATA) values (12, 1, 102, 0, '21', 'DEV', '1', 0, 2, 400, 400, '2024-01-10')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CONTO, DESCRIZIONE) "
         "values (12, 1, 201, 0, '2024-02-01', 300, 'R1', 'Acconto')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CONTO, DESCRIZIONE) "
         "values (12, 1, 202, 0, '2024-03-01', 200, 'REnte', 'Ente')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, DESCRIZIONE) "
         "values (12, 1, 203, 101, '2024-04-01', 50, 'Compensazione')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, DESCRIZIONE, PARENTELA) "
         "values (12, 1, 204, 102, '2024-04-02', 2, 'Bollo', '201')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, NUMERO, APICE, PAGATO, CF) "
         "values (12, 1, 205, 1, '2024-02-01', 500, '7', 'A', '0', 'X')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, NUMERO, CF) "
         "values (12, 1, 206, 6, '2024-02-05', 100, '1', 'X')",
         "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA, DESCRIZIONE, PREZZO) "
         "values (12, 1, 205, 1, 'OTT', 'Otturazione', 500)",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, PAGATO, DESCRIZIONE) "
         "values (12, 1, 207, 2, '2024-06-01', 250, '0', 'Rata 1')",
         "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, DESCRIZIONE) "
         "values (12, 1, 208, 12, '2024-01-15', 80, 'Deposito')"}, {{"COD_CONTAB_GEN", 1000}});
  return file;
}

// The main window as far as the accounting window speaks to it.
struct MainWindowStandIn {
  std::vector<std::pair<unsigned, QString>> activations;  // message, report group
  QList<QPair<int, int>> moduleChanges;
  ipc::Window window;
  MainWindowStandIn()
      : window(QStringLiteral("TLumetraeWnd"), [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
          if ((msg == MsgFiglioAttivato || msg == MsgFiglioDisattivato) && l) {
            const auto& rec = *reinterpret_cast<const TLMVarCommon*>(l);
            activations.push_back({msg, rec.nrep});
            // as the main window does: the window's reports become the print target
            if (msg == MsgFiglioAttivato)
              DMClt->ActivateReport(rec.nrep, rec.ComboReport, rec.frxReport, rec.BXComboReport, rec.frReport);
            return ipc::LRESULT(0);
          }
          if (msg == MsgCambiaModulo) return moduleChanges.append({int(w), int(l)}), ipc::LRESULT(0);
          return ipc::DefWindowProc(h, msg, w, l);
        }) {
    TDMClt::MainWindowHandle = window.handle();
  }
  ~MainWindowStandIn() { TDMClt::MainWindowHandle = 0; }
};

class ContabWindow : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  std::unique_ptr<MainWindowStandIn> main;
  moneytest::MoneyDialogs dialogs;

  void SetUp() override {
    FolderTest::SetUp();
    RegisterBillingDialogs();
    dialogs.install();
  }
  void TearDown() override {
    if (frame) frame->area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    FolderTest::TearDown();
  }
  void open() {
    start();
    frame->area->setObjectName("MDIClient");
    main = std::make_unique<MainWindowStandIn>();
    frame->show();
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);
    reopen();
  }
  void reopen() {
    dm->Action("ActionCartellaContabile")->trigger();
    QCoreApplication::processEvents();
  }
  TMainContabFrm* window() { return qobject_cast<TMainContabFrm*>(DocumentWindowOf(TDocumentWindowKind::PatientAccounts)); }
  void closeWindow() {
    window()->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // What a user's double-click on a grid's row (or its empty area) does, posted messages included.
  static void doubleClick(QTableView* grid, int row) {
    const QPoint at = row >= 0 ? grid->visualRect(grid->model()->index(row, 0)).center() : QPoint(5, grid->viewport()->height() - 5);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  }
  static int column(QTableView* grid, const char* caption) {
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      if (grid->model()->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(caption)) return c;
    return -1;
  }
  static QStringList columnTexts(QTableView* grid, const char* caption) {
    QStringList out;
    const int c = column(grid, caption);
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, c).data().toString();
    return out;
  }
  void moveToFolder(int number) {
    TMainContabFrm* w = window();
    QAbstractItemModel* m = w->cxGridCartContab1->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, column(w->cxGridCartContab1, "Num. Cart")).data().toInt() == number)
        w->cxGridCartContab1->setCurrentIndex(m->index(r, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), number);
  }
};

TEST_F(ContabWindow, OpensOnTheFolderAndShowsItsMoney) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(dm->IsContab);
  EXPECT_EQ(DocumentWindowTag(w), 10);
  const auto announced = std::make_pair(MsgFiglioAttivato, QStringLiteral("Cartella_contabile"));
  EXPECT_NE(std::find(main->activations.begin(), main->activations.end(), announced), main->activations.end());

  // payments without the stamp-duty compensation, which shows under its payment
  EXPECT_EQ(columnTexts(w->cxGrid1DBViewPag, "Descrizione"), (QStringList{"Acconto", "Ente", "Compensazione"}));
  w->cxGrid1DBViewPag->setCurrentIndex(w->cxGrid1DBViewPag->model()->index(0, 0));
  ASSERT_EQ(w->cxGrid1DBViewPagDet->model()->rowCount(), 1);
  EXPECT_EQ(w->cxGrid1DBViewPagDet->model()->index(0, 2).data().toString(), "Bollo");
  w->cxGrid1DBViewPag->setCurrentIndex(w->cxGrid1DBViewPag->model()->index(1, 0));
  EXPECT_EQ(w->cxGrid1DBViewPagDet->model()->rowCount(), 0);
  // invoices with the pro-forma, its lines, the due date and the deposit
  EXPECT_EQ(w->cxGrid2DBTableFat->model()->rowCount(), 2);
  w->cxGrid2DBTableFat->setCurrentIndex(w->cxGrid2DBTableFat->model()->index(0, 0));
  EXPECT_EQ(columnTexts(w->cxGrid2DBTableDetFat, "Descrizione"), QStringList{"Otturazione"});
  EXPECT_EQ(w->cxGrid3DBTableScad->model()->rowCount(), 1);
  EXPECT_EQ(w->cxGrid1DBViewDep->model()->rowCount(), 1);

  // summary: 1000 quoted and done, 550 paid (the compensation of the stamp duty does not count)
  EXPECT_EQ(w->LabelTot->text(), QString::fromUtf8("€ 450,00"));
  EXPECT_EQ(w->findChild<QLabel*>("Label_ACCONTI")->text(), QString::fromUtf8("€ 550,00"));
  EXPECT_FALSE(w->TBXLabel10->isVisibleTo(w));  // no agreement-body quote
  // an agreement-body quote fills the summary row the agreement dialog shows
  dm->ps.PrevConv = Currency::fromInt(400);
  dm->ps.pagatoconv = Currency::fromInt(200);
  w->CalcolaSaldoTot();
  EXPECT_TRUE(w->TBXLabel10->isVisibleTo(w));
  ASSERT_EQ(dm->kbmQuadroPaz->recordCount(), 1);
  EXPECT_EQ(dm->kbmQuadroPaz->fieldByName("PagPaz").asCurrency(), Currency::fromInt(350));

  // the folder's rounding stays shown when the read-only state is set again
  dm->ps.impArrot = Currency::fromInt(1);
  w->SetReadOnly();
  EXPECT_EQ(w->TBXLabelArrot->text(), QString::fromUtf8("Arrot. € 1,00"));
  // 1075 collapses the invoice lines; choosing an invoice shows them again
  ipc::SendMessage(DocumentWindowHandle(w), 1075, 0, 0);
  EXPECT_FALSE(w->cxGrid2DBTableDetFat->isVisibleTo(w));
  w->cxGrid2DBTableFat->setCurrentIndex(w->cxGrid2DBTableFat->model()->index(1, 0));
  EXPECT_TRUE(w->cxGrid2DBTableDetFat->isVisibleTo(w));

  // the command again brings the same window forward; closing tells the main window
  reopen();
  EXPECT_EQ(window(), w);
  closeWindow();
  EXPECT_FALSE(dm->IsContab);
  EXPECT_EQ(window(), nullptr);
  EXPECT_EQ(main->activations.back().first, MsgFiglioDisattivato);
}

// A double-click posts 1186: on an empty grid the "new" command of its kind runs,
// otherwise "modify" on the row clicked; a compensation row opens its own editor.
TEST_F(ContabWindow, DoubleClicksOpenTheRecordOrANewOne) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  dialogs.ok = false;  // every dialog cancels: nothing is stored
  QList<ds::State> states;  // the payments' state as each payment dialog is made
  auto made = DMDialogs().RegPag;
  DMDialogs().RegPag = [made, &states](ds::DataSet* d) {
    states << d->state();
    return made(d);
  };

  doubleClick(w->cxGrid1DBViewPag, 1);
  ASSERT_EQ(states.size(), 1);
  EXPECT_NE(states.back(), ds::State::Insert);
  EXPECT_EQ(dialogs.opened.back(), "TRegPagDlg");
  EXPECT_EQ(dm->IBContabPag->fieldByName("AUTOID").asInteger(), 202);

  w->cxGrid1DBViewPag->setCurrentIndex(w->cxGrid1DBViewPag->model()->index(0, 0));
  doubleClick(w->cxGrid1DBViewPagDet, 0);
  EXPECT_EQ(dialogs.opened.back(), "TRegPagCompensazioneDlg");
  EXPECT_EQ(dm->IBDetPagCompensati->fieldByName("AUTOID").asInteger(), 204);

  // the second folder has no money rows: every grid is empty
  moveToFolder(2);
  EXPECT_EQ(w->cxGrid1DBViewPag->model()->rowCount(), 0);
  EXPECT_EQ(w->cxGrid3DBTableScad->model()->rowCount(), 0);
  EXPECT_EQ(w->LabelTot->text(), QString::fromUtf8("€ 0,00"));
  doubleClick(w->cxGrid1DBViewPag, -1);
  ASSERT_EQ(states.size(), 2);
  EXPECT_EQ(states.back(), ds::State::Insert);
  doubleClick(w->cxGrid3DBTableScad, -1);
  EXPECT_EQ(dialogs.opened.back(), "TScadNewDlg");
  EXPECT_TRUE(dm->IBContabPag->isEmpty());
  EXPECT_TRUE(dm->IBContabScad->isEmpty());
  EXPECT_EQ(rows("select count(*) from CONTAB where NUMERO_CARTELLA = 2"), QStringList{"0"});
  ASSERT_FALSE(main->moduleChanges.isEmpty());
  EXPECT_EQ(main->moduleChanges.back(), qMakePair(2, 1));
}

TEST_F(ContabWindow, ProFormaFilterKeptPerUser) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->CBAvvisi->isChecked());
  w->CBAvvisi->click();
  EXPECT_TRUE(dm->isHideCBAvvisi);
  EXPECT_EQ(w->cxGrid2DBTableFat->model()->rowCount(), 1);  // at once
  closeWindow();

  reopen();
  w = window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->CBAvvisi->isChecked());
  EXPECT_EQ(w->cxGrid2DBTableFat->model()->rowCount(), 1);
  w->CBAvvisi->click();
  EXPECT_EQ(w->cxGrid2DBTableFat->model()->rowCount(), 2);
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra\\contab"));
  EXPECT_FALSE(reg.ReadBool("CBAvvisi", true));
}

// Operators without the right to cancel or to change money rows get grids that
// do not delete; the Delete key then does nothing.
TEST_F(ContabWindow, RightsSwitchRowDeletingOff) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  for (auto right : {std::optional<TOpState>(), std::optional(TOpState::noCanc), std::optional(TOpState::noModCont)}) {
    dm->RecOpState().FOPAv = right.has_value();
    dm->RecOpState().State = {};
    if (right) dm->RecOpState().State.include(*right);
    w->SetReadOnly();
    for (QTableView* g : {w->cxGrid1DBViewPag, w->cxGrid2DBTableFat, w->cxGrid3DBTableScad, w->cxGrid1DBViewDep})
      EXPECT_EQ(TMainContabFrm::GridDeleting(g), !right) << g->objectName().toStdString();
  }
  w->cxGrid1DBViewPag->setCurrentIndex(w->cxGrid1DBViewPag->model()->index(0, 0));
  QTest::keyClick(w->cxGrid1DBViewPag, Qt::Key_Delete);
  EXPECT_EQ(rows("select count(*) from CONTAB where AUTOID = 201"), QStringList{"1"});
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
  dm->RecOpState().FOPAv = false;
}

// A stored layout that cannot be read leaves the designed grid; a layout the
// user changed comes back at the next opening.
TEST_F(ContabWindow, StoredGridLayouts) {
  {
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ui::DBViewKey, true));
    reg.WriteBinaryData("MainContabFrm.cxGrid1DBViewPag", QByteArray("non un layout"));
  }
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  QHeaderView* pag = w->cxGrid1DBViewPag->horizontalHeader();
  EXPECT_EQ(pag->count(), w->cxGrid1DBViewPag->model()->columnCount());
  EXPECT_FALSE(w->cxGrid1DBViewPag->isColumnHidden(column(w->cxGrid1DBViewPag, "Descrizione")));
  w->cxGrid3DBTableScad->setColumnHidden(column(w->cxGrid3DBTableScad, "Soll."), true);
  closeWindow();

  reopen();
  w = window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->cxGrid3DBTableScad->isColumnHidden(column(w->cxGrid3DBTableScad, "Soll.")));
  EXPECT_FALSE(w->cxGrid1DBViewPag->isColumnHidden(column(w->cxGrid1DBViewPag, "Descrizione")));

  // "Ripristina default" of the due dates forgets their layout, and nothing but the
  // folder grid is stored again when the window closes
  QAction* reset = nullptr;
  for (QAction* a : w->findChild<QMenu*>("PopupScad")->findChildren<QAction*>())
    if (a->text() == "Ripristina default") reset = a;
  ASSERT_TRUE(reset);
  reset->trigger();
  EXPECT_FALSE(w->IsSaveWindow);
  EXPECT_TRUE(prompter.texts().last().startsWith("La griglia dei dati è stata ripristinata"));
  w->cxGrid1DBViewPag->setColumnHidden(column(w->cxGrid1DBViewPag, "Descrizione"), true);
  closeWindow();
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(ui::DBViewKey));
  EXPECT_FALSE(reg.ValueExists("MainContabFrm.cxGrid3DBTableScad"));
  EXPECT_TRUE(reg.ValueExists("MainContabFrm.cxGridCartContab1"));
  reopen();
  EXPECT_FALSE(window()->cxGrid3DBTableScad->isColumnHidden(column(window()->cxGrid3DBTableScad, "Soll.")));
  EXPECT_FALSE(window()->cxGrid1DBViewPag->isColumnHidden(column(window()->cxGrid1DBViewPag, "Descrizione")));
}

// A panel's close button asks first; "No" keeps it.
TEST_F(ContabWindow, ClosingAPanelAsks) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  auto* close = w->findChild<QToolButton*>("PanelFatClose");
  ASSERT_TRUE(close);
  prompter.answer(ui::Button::No);
  close->click();
  EXPECT_TRUE(w->PanelFat->isVisibleTo(w));
  prompter.answer(ui::Button::Yes);
  close->click();
  EXPECT_FALSE(w->PanelFat->isVisibleTo(w));
  EXPECT_TRUE(prompter.texts().last().startsWith("Chiudere la griglia?"));
}

// The "Finestre" toggles of the data module show and hide the window's parts by
// name; the splitter handles follow their panels and the check marks the parts.
TEST_F(ContabWindow, FinestreTogglesPanelsToolbarsAndCheckMarks) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  auto part = [w](const char* name) { return w->findChild<QWidget*>(name); };
  auto act = [this](const char* name) { return dm->Action(name); };
  struct Case {
    const char* action;
    const char* part;
    const char* handle;  // follows the part, or nullptr
  };
  const Case cases[] = {{"WinPag", "PanelPag", nullptr},          {"WinFat", "PanelFat", "Splitter3"},
                        {"WinScad", "PanelScad", "Splitter2"},    {"WinContInfo", "PanelContInfo", "Splitter4"},
                        {"TBAnCont", "TBToolbar1AnCont", nullptr}, {"TBCont", "TBXToolbarCont", nullptr}};
  dm->UpdateActionStates();
  for (const Case& c : cases) {
    ASSERT_TRUE(part(c.part)) << c.part;
    EXPECT_TRUE(act(c.action)->isChecked()) << c.action;
    act(c.action)->trigger();
    EXPECT_TRUE(part(c.part)->isHidden()) << c.action;
    EXPECT_FALSE(act(c.action)->isChecked()) << c.action;
    if (c.handle) EXPECT_FALSE(part(c.handle)->isVisibleTo(w)) << c.handle;
  }
  // Due dates shown while the invoices stay hidden: their handle shows, the invoices' does not.
  act("WinScad")->trigger();
  EXPECT_TRUE(part("Splitter2")->isVisibleTo(w));
  EXPECT_FALSE(part("Splitter3")->isVisibleTo(w));
  act("WinContInfo")->trigger();
  // A part hidden another way: the next update takes the check mark off.
  act("WinPag")->trigger();
  EXPECT_TRUE(act("WinPag")->isChecked());
  part("PanelPag")->hide();
  dm->UpdateActionStates();
  EXPECT_FALSE(act("WinPag")->isChecked());
  // With the window closed the commands do nothing and keep their check mark.
  closeWindow();
  const bool fat = act("WinFat")->isChecked();
  act("WinFat")->trigger();
  dm->UpdateActionStates();
  EXPECT_EQ(act("WinFat")->isChecked(), fat);
  // "Finestre" of the window lists them.
  reopen();
  auto* menu = window()->findChild<QMenu*>("TBXSubmenuFinestre");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions().size(), 6);
}

// The notes' typing font: the one stored per user, else Tahoma 10 (also for a
// stored text that is not a font).
TEST_F(ContabWindow, NotesTypingFont) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  const QString stored = FontToString(QFont("Courier New", 14), clRed);
  struct Case {
    QString text;
    int size;
  } cases[] = {{stored, 14}, {"non un font", 10}, {QString(), 10}};
  for (const Case& c : cases) {
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\contab\\font", true));
    if (c.text.isEmpty()) reg.DeleteValue("Font");
    else reg.WriteString("Font", c.text);
    w->SetEditorFont();
    EXPECT_EQ(w->RichEditNote->currentCharFormat().font().pointSize(), c.size) << c.text.toStdString();
    EXPECT_EQ(w->cxFontSizeComboBox1->currentText(), QString::number(c.size));
  }
}

// The grids draw their rows by the rules: an agreement body's payment and a
// compensation on their colours, an unpaid invoice in bold navy with its number
// and suffix.
TEST_F(ContabWindow, GridsDrawByTheRules) {
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  w->parentWidget()->resize(1300, 900);
  w->cxGrid1DBViewPag->setCurrentIndex(w->cxGrid1DBViewPag->model()->index(0, 0));
  w->cxGrid2DBTableFat->setCurrentIndex(w->cxGrid2DBTableFat->model()->index(1, 0));
  QCoreApplication::processEvents();
  const QImage pag = w->cxGrid1DBViewPag->viewport()->grab().toImage();
  auto background = [&](int row) {
    const QRect r = w->cxGrid1DBViewPag->visualRect(w->cxGrid1DBViewPag->model()->index(row, column(w->cxGrid1DBViewPag, "Descrizione")));
    return QColor(pag.pixel(r.right() - 2, r.center().y()));
  };
  EXPECT_EQ(background(1), contab::colors::GradientInactiveCaption);  // "REnte"
  EXPECT_EQ(background(2), contab::colors::MoneyGreen);               // kind 101

  // the invoice row as the delegate shows it
  QStyleOptionViewItem o;
  const QModelIndex numero = w->cxGrid2DBTableFat->model()->index(0, column(w->cxGrid2DBTableFat, "Numero"));
  auto* d = qobject_cast<QStyledItemDelegate*>(w->cxGrid2DBTableFat->itemDelegate());
  ASSERT_TRUE(d);
  struct Opener : QStyledItemDelegate {
    static void init(QStyledItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i) {
      (d->*(&Opener::initStyleOption))(o, i);
    }
  };
  Opener::init(d, &o, numero);
  EXPECT_EQ(o.text, "7 A");
  EXPECT_TRUE(o.font.bold());
  EXPECT_EQ(o.palette.color(QPalette::Text), contab::colors::Navy);
}

// Receipts (message 1190) print at once from the group's report set, printed to PDF
// files; the program folder holds a copy of the stock templates of the group.
class ContabPrint : public ContabWindow {
protected:
  QStringList printed;
  std::function<bool(QPrinter&, QWidget*)> savedDialog;
  QString stockFolder;
  void SetUp() override {
    ContabWindow::SetUp();
    stockFolder = bin + "/report/Cartella_contabile";
    QDir().mkpath(stockFolder);
    for (const QFileInfo& f : QDir(realBin + "/report/Cartella_contabile").entryInfoList(QDir::Files))
      QFile::copy(f.absoluteFilePath(), stockFolder + "/" + f.fileName());
    savedDialog = rpt::Report::PrintDialog;
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      printed << tmp.file(QString("ricevuta%1.pdf").arg(printed.size()));
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(printed.last());
      return true;
    };
  }
  void TearDown() override {
    rpt::Report::PrintDialog = savedDialog;
    ContabWindow::TearDown();
  }
  QStringList menuItems() {
    QStringList out;
    for (QAction* a : window()->TBXComboReport->actions()) out << a->text();
    return out;
  }
  QString chosen() {
    for (QAction* a : window()->TBXComboReport->actions())
      if (a->isChecked()) return a->text();
    return {};
  }
  static QString pdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
};

// The payment and the deposit receipt: imported from the stock templates on first
// use (which stay), printed on the current row, and the user's choice in the print
// menu comes back afterwards; a second print imports nothing again.
TEST_F(ContabPrint, ReceiptsPrintFromTheStockTemplates) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils missing";
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->TBXSubmenuStampa->isEnabled());
  ASSERT_EQ(menuItems(), QStringList{"Cartella_contabile"});  // the group's own stock template
  ASSERT_EQ(chosen(), "Cartella_contabile");
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 201));
  ASSERT_TRUE(dm->IBContabDep->locate("AUTOID", 208));

  const struct {
    int what;
    const char* report;
    QStringList texts;
  } cases[] = {
      {2, "Pagamento", {"Ricevuta di pagamento", "Ricevuto da ROSSI MARIO", "01/02/2024", "€ 300,00", "Causale: Acconto"}},
      {0, "Deposito", {"Ricevuta di deposito", "Ricevuto da ROSSI MARIO", "15/01/2024", "€ 80,00"}},
      {2, "Pagamento", {"Ricevuta di pagamento", "€ 300,00"}},  // already in the table
      {3, "Riep_Ente_Paziente", {"Riepilogo Ente/Paziente", "ROSSI MARIO", "Saldo Prest."}},
  };
  QStringList expectedMenu{"Cartella_contabile"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const int before = int(printed.size());
    ipc::SendMessage(DocumentWindowHandle(w), 1190, c.what, 0);
    ASSERT_EQ(printed.size(), before + 1) << prompter.texts().join("\n").toStdString();
    const QString text = pdfText(printed.last());
    for (const QString& t : c.texts) EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    if (!expectedMenu.contains(c.report)) expectedMenu << c.report;
    EXPECT_EQ(menuItems(), expectedMenu);
    EXPECT_EQ(chosen(), "Cartella_contabile");
    EXPECT_EQ(w->frxReport->FileName, "Cartella_contabile");
    EXPECT_TRUE(QFileInfo::exists(stockFolder + "/" + c.report + ".fr3"));
  }
  EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join("\n").toStdString();
}

// A report neither in the table nor beside the program: the error names it and
// nothing prints. A file dropped beside the program is imported, printed and deleted.
TEST_F(ContabPrint, MissingReportOrOneDroppedBesideTheProgram) {
  QFile::remove(stockFolder + "/Riep_Ente_Paziente.fr3");  // no stock template either
  open();
  TMainContabFrm* w = window();
  ASSERT_TRUE(w);
  ipc::SendMessage(DocumentWindowHandle(w), 1190, 3, 0);
  EXPECT_TRUE(printed.isEmpty());
  EXPECT_EQ(prompter.texts(),
            QStringList{"Report Riep_Ente_Paziente non trovato. Inserirlo come nuovo e riprovare."});
  EXPECT_EQ(menuItems(), QStringList{"Cartella_contabile"});
  EXPECT_EQ(w->frxReport->FileName, "Cartella_contabile");

  const QString dropped = bin + "/Riep_Ente_Paziente.fr3";
  {
    QFile f(dropped);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("LMREPORT 1\n"
            "page paper=A5 width=148 height=210 orientation=portrait left=12 top=12 right=12 bottom=12 copies=1\n"
            "band type=ReportTitle name=ReportTitle1 height=20 dataset=\"\" newpage=0\n"
            "object kind=text name=Titolo left=0 top=0 width=120 height=6 text=\"Riepilogo di [DMClt.IBAn.\\\"COGNOME\\\"]\"\n"
            "end\n");
  }
  prompter.clear();
  ipc::SendMessage(DocumentWindowHandle(w), 1190, 3, 0);
  ASSERT_EQ(printed.size(), 1) << prompter.texts().join("\n").toStdString();
  EXPECT_FALSE(QFileInfo::exists(dropped));
  EXPECT_EQ(menuItems(), (QStringList{"Cartella_contabile", "Riep_Ente_Paziente"}));
  EXPECT_EQ(chosen(), "Cartella_contabile");
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty())
    EXPECT_TRUE(pdfText(printed[0]).contains("Riepilogo di ROSSI")) << pdfText(printed[0]).toStdString();
}

}  // namespace
