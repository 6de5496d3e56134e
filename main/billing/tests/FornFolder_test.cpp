// The supplier side on an embedded patient file with a supplier (invoices,
// payments, a compensation payment and due dates, some in earlier years), a
// patient with a settled due date, and the placeholder row 0 of the general
// movements: the supplier folder opened by "Schede Fornitori", its filters,
// double-clicks and chart, the due-date generator and the general movements.
#include <QButtonGroup>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "CommandWalk.h"
#include "AnagrafForn.h"
#include "Commands.h"
#include "ControlImage.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "FatForn.h"
#include "FolderFixture.h"
#include "FornDialogs.h"
#include "LMCommon.h"
#include "MainContabForn.h"
#include "MoneyFixture.h"
#include "money/OpenSupplierInvoice.h"
#include "PropertyGrid.h"
#include "RecOp.h"
#include "RegMov.h"
#include "DMTableSql.h"
#include "Window.h"

namespace {

QString year(int back, const char* monthDay) {
  return QString("%1-%2").arg(QDate::currentDate().year() - back).arg(QString::fromLatin1(monthDay));
}

const QString& supplierFile() {
  static const QString file = [] {
    QStringList s = {
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR, CASSA) values (5, 'DENTAL SRL', 1, 'CA')",
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIO', 0)",
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) "
        "values (5, 1, 1, '0', 1, '2020-01-01')",
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) "
        "values (12, 1, 1, '0', 1, '2020-01-01')",
    };
    auto money = [&s](int id, int cli, int tipo, const QString& date, int amount, const char* pagato, const char* descr) {
      s << QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, PAGATO, "
                   "DESCRIZIONE, NUMERO, CF) values (%1, 1, %2, %3, '%4', %5, %6, '%7', '%2', 'X')")
               .arg(cli)
               .arg(id)
               .arg(tipo)
               .arg(date)
               .arg(amount)
               .arg(pagato ? QString("'%1'").arg(pagato) : QString("null"), QString::fromLatin1(descr));
    };
    money(301, 5, 7, year(0, "02-28"), 100, "1", "Fattura febbraio");
    money(302, 5, 7, year(0, "03-01"), 200, "0", "Fattura marzo");
    money(303, 5, 7, year(1, "06-01"), 300, "0", "Fattura vecchia");
    money(304, 5, 7, year(5, "06-01"), 1000, "1", "Fattura di cinque anni fa");
    money(305, 5, 7, year(6, "06-01"), 5000, "1", "Fattura di sei anni fa");
    money(311, 5, 8, year(0, "02-01"), 100, nullptr, "Pagamento febbraio");
    money(312, 5, 8, year(0, "04-01"), 50, nullptr, "Pagamento aprile");
    money(313, 5, 101, year(0, "04-02"), 5, nullptr, "Compensazione");
    money(321, 12, 2, year(1, "05-01"), 70, "1", "Rata paziente");
    return pattest::newFileWith(s, {{"COD_CONTAB_GEN", 1000}});
  }();
  return file;
}

struct MainWindowStandIn {
  QStringList copies;  // "code:path" of the WM_COPYDATA received
  ipc::Window window;
  MainWindowStandIn()
      : window(QStringLiteral("TLumetraeWnd"), [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
          if (msg == MsgFiglioAttivato || msg == MsgFiglioDisattivato) return ipc::LRESULT(0);
          if (msg == ipc::WM_COPYDATA) {
            const auto* r = ipc::CopyDataOf(l);
            copies << QString("%1:%2").arg(r->code()).arg(r->text);
            return ipc::LRESULT(1);
          }
          return ipc::DefWindowProc(h, msg, w, l);
        }) {
    TDMClt::MainWindowHandle = window.handle();
  }
  ~MainWindowStandIn() { TDMClt::MainWindowHandle = 0; }
};

class FornFolder : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return supplierFile(); }
  std::unique_ptr<MainWindowStandIn> main;
  moneytest::MoneyDialogs dialogs;

  void SetUp() override {
    FolderTest::SetUp();
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CA', 'Cassa')");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('ZB', 'Banca')");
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
    dm->Action(cmd::ActionFornitori)->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window()) << promptTexts();
    dm->CaricaPaziente(5);
    QCoreApplication::processEvents();
  }
  TMainContabFornFrm* window() { return qobject_cast<TMainContabFornFrm*>(DocumentWindowOf(TDocumentWindowKind::SupplierAccounts)); }
  static QStringList column(QTableView* grid, const char* caption) {
    QStringList out;
    int c = -1;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
      if (grid->model()->headerData(i, Qt::Horizontal).toString() == QString::fromUtf8(caption)) c = i;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, c).data().toString();
    out.sort();
    return out;
  }
};

TEST_F(FornFolder, OpensInSupplierModeFiltersAndGivesTheFiltersBackAtClosing) {
  open();
  TMainContabFornFrm* w = window();
  EXPECT_TRUE(dm->IsContabForn);
  EXPECT_EQ(DocumentWindowTag(w), 12);
  EXPECT_TRUE(dm->Action(cmd::ActionFornDelAll)->isVisible());
  // Every command and button of the window does something.
  EXPECT_EQ(lmtest::SilentCommands(w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(w).join("\n"), "");

  // every invoice and payment of the supplier, "Totale" computed
  w->RBTutto->setChecked(true);
  w->CBFatDaPagare->setChecked(false);
  EXPECT_EQ(w->cxGrid2DBTableFatF->model()->rowCount(), 5);
  EXPECT_TRUE(column(w->cxGrid2DBTableFatF, "Totale").contains("1.000,00"));
  EXPECT_EQ(w->cxGrid1DBViewPagF->model()->rowCount(), 3);
  // only invoices to pay, of every date; payments unfiltered
  w->CBFatDaPagare->setChecked(true);
  EXPECT_EQ(column(w->cxGrid2DBTableFatF, "Descrizione"), (QStringList{"Fattura marzo", "Fattura vecchia"}));
  EXPECT_EQ(w->cxGrid1DBViewPagF->model()->rowCount(), 3);
  // from 1 March: 28 February hidden, 1 March shown; the payments follow the period
  w->CBFatDaPagare->setChecked(false);
  w->EditPeriodo->setDate(QDate(QDate::currentDate().year(), 3, 1));
  w->RBPeriodo->setChecked(true);
  EXPECT_EQ(column(w->cxGrid2DBTableFatF, "Descrizione"), QStringList{"Fattura marzo"});
  EXPECT_EQ(column(w->cxGrid1DBViewPagF, "Descrizione"), (QStringList{"Compensazione", "Pagamento aprile"}));

  // closing gives both datasets back what they had; the values are kept per user
  const bool fatFiltered = false;
  w->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window());
  EXPECT_FALSE(dm->IsContabForn);
  EXPECT_FALSE(dm->Action(cmd::ActionFornDelAll)->isVisible());
  EXPECT_EQ(dm->IBContabFat->filtered(), fatFiltered);
  EXPECT_FALSE(dm->IBContabPag->filtered());
  // the patient accounting folder's pro-forma switch still works on the invoices
  dm->IBContabFat->setFiltered(true);
  EXPECT_TRUE(dm->IBContabFat->filtered());
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra\\fornitori"));
  EXPECT_FALSE(reg.ReadBool("MostraTutto", true));
  EXPECT_EQ(reg.ReadString("Periodo"), QDate(QDate::currentDate().year(), 3, 1).toString(Qt::ISODate));

  // opened again: the stored period comes back
  dm->Action(cmd::ActionFornitori)->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window());
  EXPECT_TRUE(window()->RBPeriodo->isChecked());
  EXPECT_EQ(window()->EditPeriodo->date(), QDate(QDate::currentDate().year(), 3, 1));
}

TEST_F(FornFolder, SectionPasswordGuardsTheOpeningAndTheWindowExistsOnce) {
  cfg("update PWD set ATTIVA = '1', PWD = 'Segreta' where SEZIONE = 10");
  start();
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainWindowStandIn>();
  frame->show();
  prompter.answerText("Sbagliata");
  dm->Action(cmd::ActionFornitori)->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window());
  EXPECT_FALSE(dm->IsContabForn);
  EXPECT_FALSE(dm->Action(cmd::ActionFornDelAll)->isVisible());
  for (int i = 0; i < 2; ++i) {
    prompter.answerText("Segreta");
    dm->Action(cmd::ActionFornitori)->trigger();
    QCoreApplication::processEvents();
  }
  int windows = 0;
  for (QMdiSubWindow* s : frame->area->subWindowList()) windows += qobject_cast<TMainContabFornFrm*>(s->widget()) ? 1 : 0;
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(dm->IsContabForn);
}

TEST_F(FornFolder, AnOperatorWithoutAccountingRightOpensNothing) {
  start();
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainWindowStandIn>();
  frame->show();
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().Sigla = "AA";
  dm->RecOpState().State.include(TOpState::noCont);
  dm->Action(cmd::ActionFornitori)->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window());
  EXPECT_FALSE(dm->IsContabForn);
  dm->RecOpState().State.exclude(TOpState::noCont);
  dm->Action(cmd::ActionFornitori)->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window());
}

TEST_F(FornFolder, DoubleClickOpensNewOnEmptyGridsAndModifyOnFullOnes) {
  open();
  TMainContabFornFrm* w = window();
  auto dclick = [](QTableView* g, bool onRow) {
    const QPoint at = onRow ? g->visualRect(g->model()->index(0, 0)).center() : QPoint(5, g->viewport()->height() - 5);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  };
  dialogs.ok = false;
  ASSERT_EQ(w->cxGrid3DBTableViewScadF->model()->rowCount(), 0);
  dclick(w->cxGrid3DBTableViewScadF, false);
  ASSERT_EQ(dialogs.opened, QStringList{"TScadNewDlg"});  // a new due date
  w->RBTutto->setChecked(true);
  dclick(w->cxGrid1DBViewPagF, true);
  EXPECT_EQ(dialogs.opened.size(), 2);
  EXPECT_EQ(dialogs.opened.last(), "TRegPagDlg");
}

TEST_F(FornFolder, ChartTakesTheYearFiveYearsBackAndNoEarlier) {
  open();
  TMainContabFornFrm* w = window();
  ASSERT_TRUE(w->ActionGrafico->isEnabled());
  w->ActionGrafico->setChecked(true);
  ASSERT_TRUE(w->IBQueryGrafico->active());
  const int y = QDate::currentDate().year();
  QStringList years;
  for (int r = 0; r < w->cxGridGrafico->model()->rowCount(); ++r)
    years << w->cxGridGrafico->model()->index(r, 0).data().toString() + "=" +
                 w->cxGridGrafico->model()->index(r, 5).data().toString();
  EXPECT_EQ(years, (QStringList{QString("%1=1.000,00").arg(y - 5), QString("%1=300,00").arg(y - 1),
                                QString("%1=300,00").arg(y)}));
  // the bars as drawn; the copy puts the same picture on the clipboard
  w->ChartView->resize(480, 300);
  QCoreApplication::processEvents();
  const QImage drawn = w->ChartView->grab().toImage().convertToFormat(QImage::Format_RGB32);
  lmtest::ExpectMatchesControl(drawn, "main/billing/tests/control/grafico_fornitore.png", 0.02, 16);
  w->CopiaGrafico();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), drawn.size());
  w->RBPagamenti->setChecked(true);
  EXPECT_EQ(w->cxGridGrafico->model()->rowCount(), 1);
  w->ActionGrafico->setChecked(false);
  EXPECT_FALSE(w->IBQueryGrafico->active());
}

TEST_F(FornFolder, GeneratorSplitsTheInvoiceAndEditsTheMethods) {
  open();
  window()->RBTutto->setChecked(true);
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 302));
  if (!dm->IBImpCont->active()) dm->IBImpCont->open();
  TGeneraScadenzeDlg g(*dm->IBContabFat, *dm->IBImpCont, *dm->IBContabScad);
  ASSERT_EQ(g.cbMetodi->count(), 11);
  // "30 60 gg fm": two instalments of 100 at the ends of the months
  g.ScegliMetodo(5);
  ASSERT_EQ(g.GridRate->rowCount(), 2);
  const int y = QDate::currentDate().year();
  EXPECT_EQ(g.GridRate->item(0, 0)->text(), QDate(y, 3, 31).toString("dd/MM/yyyy"));
  EXPECT_EQ(g.GridRate->item(1, 0)->text(), QDate(y, 4, 30).toString("dd/MM/yyyy"));
  EXPECT_EQ(g.GridRate->item(1, 2)->text(), "100,00");
  EXPECT_TRUE(g.BtnOk->isEnabled());
  // a new method from the edited one; the edited method stays as it was
  g.EditNumRate->setValue(3);
  g.EditDescr->setText("Tre rate");
  g.SalvaMetodo(true);
  EXPECT_EQ(g.cbMetodi->count(), 12);
  EXPECT_EQ(g.cbMetodi->currentData().toInt(), 12);
  EXPECT_EQ(g.GridRate->rowCount(), 3);
  EXPECT_EQ(g.inif.ReadString("Rate", "6"), "2 -1 30");
  EXPECT_EQ(g.inif.ReadString("Rate", "12"), "3 -1 30");
  EXPECT_TRUE(dm->IBImpCont->fieldByName("MOD_SCAD").asString().contains("12=Tre rate"));
  // a method that is not integers: told, the schedule stays
  g.inif.WriteString("Rate", "12", "3 fm 30");
  prompter.clear();
  g.ScegliMetodo(11);
  EXPECT_TRUE(shown("tre numeri interi"));
  EXPECT_EQ(g.GridRate->rowCount(), 3);
  // OK appends the schedule to the supplier's due dates
  g.accept();
  EXPECT_EQ(g.result(), QDialog::Accepted);
  EXPECT_EQ(rows("select count(*), cast(sum(IMPORTO) * 100 as integer) from CONTAB where CODICE_CLIENTE = 5 and TIPO = 2 "
                 "and NUMERO = '302'"),
            QStringList{"3|20000"});
}

TEST_F(FornFolder, PeriodDeletionOkOnlyWithABoxTicked) {
  start();
  std::vector<db::Database*> files{dm->listDB[0].get()};
  TFornDelPeriodoDlg d(files);
  EXPECT_EQ(d.EditDal->date(), QDate(QDate::currentDate().year() - 1, 1, 1));
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Eliminazione contabilità fornitori"));
  for (QCheckBox* c : {d.CBPagamenti, d.CBFatture, d.CBScadenze}) c->setChecked(false);
  EXPECT_FALSE(d.BtnOk->isEnabled());
  d.CBScadenze->setChecked(true);
  EXPECT_TRUE(d.BtnOk->isEnabled());
  d.CBFatture->setChecked(true);
  prompter.answer(ui::Button::Ok);
  d.accept();
  // last year's unpaid invoice stays, the patient's settled due date too
  EXPECT_EQ(rows("select AUTOID from CONTAB where extract(year from DATA) = " +
                 QString::number(QDate::currentDate().year() - 1) + " order by AUTOID"),
            (QStringList{"303", "321"}));
}

// "Nuova Fattura" of the supplier folder (its filters as they open) opens the real supplier
// invoice editor with the folder's VAT code (an IVA.SIGLA), VAT and withholding rates; the
// editor holds the money gateway's document hooks while open; the invoice and its line are
// stored and committed, the line on the new invoice (never on the one the filtered folder
// shows after the post), and the folder stays on the new invoice.
TEST_F(FornFolder, NewInvoiceOpensTheSupplierEditorAndIsStored) {
  for (const char* v : {"'10', 'Ridotta', 10", "'22', 'Ordinaria', 22"})
    cfg(QString("update or insert into IVA (SIGLA, DESCR, VALORE) values (%1) matching (SIGLA)").arg(v));
  sql("update CARTELLE set MODULO = 22, SC_COMPLESSO = '1', SCONTO = 20 where CODICE_CLIENTE = 5");
  open();
  ASSERT_TRUE(window());
  struct Seen {
    bool opened = false, hooksHeld = false;
    QString title, codIva;
    int percIva = 0, percRa = 0;
    bool calcIva = false;
    QString total;
  } seen;
  dmtest::whenShown<TFatFornDlg>([&](TFatFornDlg& d) {
    seen.opened = true;
    seen.title = d.windowTitle();
    seen.codIva = d.codIva;
    seen.percIva = d.PercIva;
    seen.percRa = d.percRa;
    seen.calcIva = d.calcIva;
    seen.hooksHeld = bool(money::OpenSupplierInvoiceHooks());
    ds::DataSet& fat = *dm->IBContabFat;
    fat.fieldByName("NUMERO").setAsString("A-17");
    fat.fieldByName("DATA").setAsDate(QDate(QDate::currentDate().year(), 5, 10));
    fat.fieldByName("DESCRIZIONE").setAsString("Materiale maggio");
    fat.fieldByName("IMPORTO").setAsCurrency(Currency::fromInt(1000));
    d.DBEditImp1Exit();
    d.DataSource1DataChange();
    seen.total = d.LabelTotale->text();
    d.ActionAddDettaglioExecute();  // one line of the whole amount on the folder's VAT code
    d.BtnOk->click();
    if (d.isVisible()) d.reject();
  });
  dm->Action("ActionFatNew")->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(seen.opened) << promptTexts();
  EXPECT_EQ(seen.title, "Fattura fornitore");
  EXPECT_EQ(seen.codIva, "22");
  EXPECT_EQ(seen.percIva, 22);
  EXPECT_EQ(seen.percRa, 20);
  EXPECT_TRUE(seen.calcIva);
  EXPECT_TRUE(seen.hooksHeld);
  EXPECT_FALSE(money::OpenSupplierInvoiceHooks()) << "released when the editor closes";
  EXPECT_EQ(seen.total, Currency::fromInt(1020).toString(2, true));  // 1000 + 220 VAT - 200 withheld
  EXPECT_EQ(promptTexts(), "");
  // read back through a connection of its own
  const QStringList stored = rows(
      "select c.TIPO || '|' || c.NUMERO_CARTELLA || '|' || c.DESCRIZIONE || '|' || cast(c.IMPORTO * 100 as integer) || '|' || "
      "cast(c.IMPORTOIVA * 100 as integer) || '|' || cast(c.IMPORTORA * 100 as integer) || '|' || "
      "(select count(*) from DETTAGLIOFAT d where d.CODICE_CLIENTE = c.CODICE_CLIENTE and d.AUTOID = c.AUTOID) "
      "from CONTAB c where c.CODICE_CLIENTE = 5 and c.NUMERO = 'A-17'");
  EXPECT_EQ(stored, QStringList{"7|1|Materiale maggio|100000|22000|-20000|1"});
  EXPECT_EQ(rows("select d.TERAPIA || '|' || cast(d.PREZZO * 100 as integer) from DETTAGLIOFAT d join CONTAB c on "
                 "c.CODICE_CLIENTE = d.CODICE_CLIENTE and c.AUTOID = d.AUTOID where c.NUMERO = 'A-17'"),
            QStringList{"22|100000"});
  EXPECT_EQ(rows("select count(*) from DETTAGLIOFAT where AUTOID = 301"), QStringList{"0"});
  EXPECT_EQ(dm->IBContabFat->fieldByName("NUMERO").asString(), "A-17");
  // the folder shows it
  window()->RBTutto->setChecked(true);
  window()->CBFatDaPagare->setChecked(false);
  EXPECT_TRUE(column(window()->cxGrid2DBTableFatF, "Descrizione").contains("Materiale maggio"));
}

// --- the supplier record

// The names are typed as keys and OK follows at once, the caret still in the row: the form
// itself writes the open editor before it checks the name.
TEST_F(FornFolder, NewSupplierIsCapitalisedAndGetsItsDefaultsAndFolder) {
  open();
  bool asked = false, abortKeptOpen = false;
  auto type = [](TAnagrafFornDlg& d, const char* field, const char* text) {
    ui::PropertyGrid* g = d.cxDBVerticalGrid1;
    auto* e = qobject_cast<QLineEdit*>(g->editor(g->rowNameOf(field)));
    ASSERT_TRUE(e) << field;
    QTest::keyClicks(e, QString::fromLatin1(text));
  };
  dmtest::whenShown<TAnagrafFornDlg>([&](TAnagrafFornDlg& d) {
    // without a name the form stays open
    d.done(QDialog::Accepted);
    asked = d.isVisible() && shown("Inserire almeno il cognome");
    type(d, "COGNOME", "forniture dentali srl");
    type(d, "INDIRIZZO", "via a");
    d.done(QDialog::Accepted);
    EXPECT_FALSE(d.isVisible()) << promptTexts();
    if (d.isVisible()) d.reject();
  });
  dm->Action("ActionNuovaAn")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(asked);
  EXPECT_EQ(rows("select a.INDIRIZZO || '|' || a.CLI_FOR || '|' || coalesce(a.CASSA, '-') || '|' || count(c.NUMERO_CARTELLA) "
                 "from ANAGRAFICA a left join CARTELLE c on c.CODICE_CLIENTE = a.CODICE_CLIENTE "
                 "where a.COGNOME = 'Forniture Dentali Srl' group by a.INDIRIZZO, a.CLI_FOR, a.CASSA"),
            QStringList{"Via a|1|CA|1"});

  // editing: Abort on the save question keeps the form open with the change
  dm->CaricaPaziente(5);
  dmtest::whenShown<TAnagrafFornDlg>([&](TAnagrafFornDlg& d) {
    type(d, "CITTA", "roma");
    prompter.answer(ui::Button::Abort);
    d.done(QDialog::Accepted);
    abortKeptOpen = d.isVisible() && d.Record()->fieldByName("CITTA").asString() == "Roma";
    d.done(QDialog::Rejected);
    if (d.isVisible()) d.reject();
  });
  dm->Action("ActionAnagr")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(abortKeptOpen);
  EXPECT_EQ(rows("select coalesce(CITTA, '-') from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"-"});
}

// --- general movements

class RegMov : public FornFolder {
protected:
  std::unique_ptr<ds::SqlDataSet> mov;
  void TearDown() override {
    mov.reset();  // before the data module's connections go
    FornFolder::TearDown();
  }
  void openDialog() {
    start();
    main = std::make_unique<MainWindowStandIn>();
    mov = std::make_unique<ds::SqlDataSet>(dm->listDB[0].get(), dm->listTR[0].get());
    mov->setSelectSQL("select * from contab where codice_cliente = 0 and numero_cartella = 0");
    MakeTableWritable(*mov, "CONTAB");
    mov->open();
  }
  QStringList movements() {
    return rows("select TIPO || '/' || coalesce(CASSA_BANCA, '') || '/' || coalesce(BANCA_DI_GIRO, '') || '/' || "
                "coalesce(DOTTORE, '') || '/' || coalesce(DESCRIZIONE, '') || '/' || cast(coalesce(IMPORTO, 0) as integer) from CONTAB "
                "where CODICE_CLIENTE = 0 order by AUTOID");
  }
};

TEST_F(RegMov, KindsSavesAndRefusals) {
  openDialog();
  TRegMovDlg d(*mov);
  d.AppendRecord();
  // a new dialog proposes an expense of today with the first cash desk
  EXPECT_EQ(mov->fieldByName("TIPO").asInteger(), 3);
  EXPECT_EQ(mov->fieldByName("DATA").asDate(), QDate::currentDate());
  EXPECT_EQ(mov->fieldByName("CASSA_BANCA").asString(), "CA");
  EXPECT_TRUE(d.BtnSalvaContinua->isVisibleTo(&d));

  // a giro: description, equal desks, missing desk
  d.RGTipo->button(5)->click();
  EXPECT_EQ(mov->fieldByName("DESCRIZIONE").asString(), "Giroconto");
  EXPECT_FALSE(d.cbConto->isVisibleTo(&d));
  d.cbGiro->setCurrentIndex(d.cbGiro->findData("CA"));
  d.GiroScelto();
  EXPECT_EQ(mov->fieldByName("DESCRIZIONE").asString(), "G/C da Cassa a Cassa");
  mov->fieldByName("IMPORTO").setValue(50);
  prompter.clear();
  EXPECT_FALSE(d.Salva());
  EXPECT_TRUE(shown("Le casse non possono essere uguali"));
  mov->fieldByName("BANCA_DI_GIRO").setValue(QVariant());
  prompter.clear();
  EXPECT_FALSE(d.Salva());
  EXPECT_TRUE(shown("Inserire Cassa o Banca del giroconto"));
  EXPECT_TRUE(mov->isEditing());
  d.cbGiro->setCurrentIndex(d.cbGiro->findData("ZB"));
  d.GiroScelto();
  EXPECT_EQ(mov->fieldByName("DESCRIZIONE").asString(), "G/C da Cassa a Banca");
  // save and continue: the next movement keeps the kind
  d.SalvaEContinua();
  EXPECT_EQ(mov->state(), ds::State::Insert);
  EXPECT_EQ(mov->fieldByName("TIPO").asInteger(), 5);

  // amount 0: No keeps the dialog, Yes saves
  d.RGTipo->button(4)->click();
  prompter.answer(ui::Button::No);
  EXPECT_FALSE(d.Salva());
  prompter.answer(ui::Button::Yes);
  EXPECT_TRUE(d.Salva());

  // a movement without cash desk keeps none of the desks and no operator
  mov->append();
  mov->fieldByName("DOTTORE").setValue("D1");
  mov->fieldByName("IMPORTO").setValue(10);
  d.RGTipo->button(11)->click();
  mov->fieldByName("BANCA_DI_GIRO").setValue("ZB");
  EXPECT_TRUE(d.Salva());
  EXPECT_EQ(movements(), (QStringList{"5/CA/ZB//G/C da Cassa a Banca/50", "4/CA////0", "11/////10"}));
}

TEST_F(RegMov, LinkUnlinkAndSecondDocument) {
  openDialog();
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, IDTIPO, GUID_DOC, LINK, SIGNED) values (0, 7, '6', 'G7', "
      "'+\\docs\\g7.pdf', '1')");
  TRegMovDlg d(*mov);
  d.IBQueryDoc->setDatabase(dm->listDB[0].get());
  d.IBQueryDoc->setTransaction(dm->listTR[0].get());
  MakeTableWritable(*d.IBQueryDoc, "DOCUMENTI");
  d.AppendRecord();
  mov->fieldByName("IMPORTO").setValue(20);
  EXPECT_NO_THROW(d.CanAcquireDoc());
  d.IBQueryDoc->setParam("guid_doc", "G7");
  d.IBQueryDoc->open();
  d.AggiornaStatoDoc();
  EXPECT_EQ(mov->fieldByName("SCANDOC").asString(), "G7");
  EXPECT_EQ(d.LabelFile->text(), "+\\docs\\g7.pdf");
  EXPECT_FALSE(d.BtnScansione->isEnabled());
  EXPECT_FALSE(d.ImageSigned->isHidden());
  EXPECT_THROW(d.CanAcquireDoc(), std::runtime_error);
  ASSERT_TRUE(d.Salva());
  EXPECT_EQ(rows("select TIPO || '/' || TITOLO from DOCUMENTI where IDDOC = 7"),
            QStringList{"Mov Gen/Movimento del " + QDate::currentDate().toString("dd/MM/yyyy")});
  // the label opens the file through the main window (802)
  d.ApriAllegato();
  EXPECT_EQ(main->copies, QStringList{"802:+\\docs\\g7.pdf"});
  // unlinking removes the document row, clears SCANDOC and asks the main window to remove the file (803)
  prompter.answer(ui::Button::Yes);
  d.Scollega();
  EXPECT_TRUE(rows("select IDDOC from DOCUMENTI where IDDOC = 7").isEmpty());
  EXPECT_EQ(rows("select coalesce(cast(SCANDOC as varchar(40)), '-') || '/' || cast(IMPORTO as integer) from CONTAB "
                 "where CODICE_CLIENTE = 0"),
            QStringList{"-/20"});
  EXPECT_EQ(main->copies.last(), "803:+\\docs\\g7.pdf");
  EXPECT_TRUE(d.BtnScansione->isEnabled());
}

// "Collega file" of the movements dialog opened from the supplier folder stores the file
// as a document of the movements (owner 0, kind 6, named by the stored file) and links
// it; a second file is refused; "Firma" then runs the data module's signing of that row.
TEST_F(RegMov, CollegaFileStoresTheMovementsDocumentAndFirmaSignsIt) {
  openDialog();
  const QString file = tmp.file("ricevuta.pdf");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 ricevuta");
  }
  QString label, scandoc;
  bool firmaOn = false;
  dmtest::whenShown<TRegMovDlg>([&](TRegMovDlg& d) {
    prompter.answerText(file);
    d.BtnCollegaFile->click();
    label = d.LabelFile->text();
    firmaOn = d.BtnFirma->isEnabled();
    d.BtnFirma->click();
    prompter.answer(ui::Button::Yes);  // a movement of 0
    d.accept();
  });
  TRegMovDlg::OpenFromSupplierFolder(nullptr);
  const QStringList docs = rows("select CODICE_CLIENTE || '/' || IDTIPO || '/' || TIPO || '/' || GUID_DOC || '/' || LINK "
                                "from DOCUMENTI where IDTIPO = '6'");
  ASSERT_EQ(docs.size(), 1) << promptTexts();
  const QStringList parts = docs[0].split('/');
  EXPECT_EQ(parts.mid(0, 3), (QStringList{"0", "6", "Mov Gen"}));
  EXPECT_TRUE(parts[3].endsWith(".pdf"));
  EXPECT_TRUE(docs[0].endsWith(parts[3]));  // the stored file's own name
  EXPECT_EQ(label.isEmpty(), false);
  EXPECT_EQ(rows("select cast(SCANDOC as varchar(80)) from CONTAB where CODICE_CLIENTE = 0"), QStringList{parts[3]});
  EXPECT_TRUE(firmaOn);
  EXPECT_TRUE(shown("Utente non abilitato alla firma digitale")) << promptTexts();
}

}  // namespace
