// The stock master data driven through the stock main window on a stock file of
// the fixture: the products window (search, card, picture, scanning, templates),
// the product dialog and lists, categories, suppliers and agents, and the
// movements of a product with their template and cross-table.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QDir>
#include <QRegularExpression>

#include "BuildTree.h"
#include "StockWindowFixture.h"
#include "CommandWalk.h"
#include "Translations.h"
#include "MovimentiF.h"
#include "OrdCompilF.h"
#include "Riepiloghi.h"
#include "PrintToPdf.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "FornitoriF.h"
#include "GridView.h"
#include "MagaFrm.h"
#include "MagazMain.h"
#include "ProdotFrame.h"
#include "ProdottiF.h"
#include "PropertyGrid.h"
#include "Report.h"
#include "Scanner.h"
#include "../../platform/scanner/tests/SaneTestBackend.h"
#include "SmallDialogs.h"
#include "StockNavigator.h"
#include "VisProdotti.h"

namespace {

// Builds a template with one text object in a MasterData band, which prints once for each row of
// the dataset. The line stands between quotes in the template, so its own quotes must come in as
// \". The two-argument arg() fills both places in one pass, so a "%1" inside the line would stay
// as written.
QByteArray listTemplate(const QString& dataset, const QString& line) {
  return QStringLiteral(
             "LMREPORT 1\n"
             "page paper=A4 width=210 height=297 orientation=portrait left=10 top=10 right=10 bottom=10 copies=1\n"
             "band type=MasterData name=M1 height=5 dataset=%1 newpage=0\n"
             "object kind=text name=Riga left=0 top=0 width=190 height=5 text=\"%2\"\n"
             "end\n")
      .arg(dataset, line)
      .toUtf8();
}

// Each test starts from the same three products, two suppliers and two agents. The dialogs run
// through the RunStockDialog hook, which tests replace to act on a dialog without an event loop.
class StockMaster : public stocktest::StockWindowTest {
protected:
  void SetUp() override {
    StockTest::SetUp();
    // Keys drawn by the program then start above 100, clear of the rows inserted here with keys
    // from 1 to 8; tests rely on this to recognise a drawn key.
    for (const char* g : {"ID_PROD_GEN", "ID_FORN_GEN", "ID_RAPP_GEN"}) stockSql(QString("set generator %1 to 100").arg(g));
    stockSql("insert into RAPPRESENTANTI (ID_RAPP, RAG_SOCIALE) values (3, 'Mario Agenti')");
    stockSql("insert into RAPPRESENTANTI (ID_RAPP, RAG_SOCIALE) values (4, 'Luca Vendite')");
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE, ID_RAPP) values (7, 'Dental Sud', 3)");
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE, ID_RAPP) values (8, 'Medical Nord', 4)");
    stockSql("insert into CATEGORIE (SIGLA, DESCRIZIONE) values ('G1', 'Guanti monouso')");
    // The only product with category, supplier and agent all set, which the printed card needs.
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, EAN, CODICE_FORN, ID_FORN, ID_RAPP, ID_CAT) values "
             "(1, 'GUA01', 'Guanti nitrile', '8001234567890', 'DS-100', 7, 3, 'G1')");
    // Has a supplier but no category or agent, so the tests can set them. The "_" in MN_200 is a
    // real character of the code, like the "%" in the name of product 3: both are wildcards when
    // typed in a search.
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, EAN, CODICE_FORN, ID_FORN) values "
             "(2, 'MAS02', 'Mascherine FFP2', '8009999000011', 'MN_200', 8)");
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, EAN, CODICE_FORN) values "
             "(3, 'GAR03', 'Garze 10% cotone', '8000000000003', 'X-300')");
    // The two loads of product 1 add up to 15, the sum expected in the footer of its movements.
    stockSql("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, ID_FORN, DATA, QUANTITA, PREZZO, NOTEPRODOTTO) values "
             "(1, 1, 'AB', 7, '2026-01-10', 10, 2.5, 'primo carico')");
    stockSql("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, ID_FORN, DATA, QUANTITA, PREZZO, NOTEPRODOTTO) values "
             "(2, 1, 'AB', 7, '2026-02-10', 5, 2.7, 'secondo carico')");
    // The operator's code is in lower case on purpose: the list must still show the name "Carlo
    // Dini".
    stockSql("insert into PERDITE (ID_PERDITE, ID_PROD, ID_OP, DATA, QUANTITA, NOTEPRODOTTO) values "
             "(1, 1, 'cd', '2026-02-20', 1, 'rotto in magazzino')");
    // This unload is of product 2, so the list of unloads of product 1 is empty.
    stockSql("insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, NOTEPRODOTTO) values "
             "(1, 2, 'AB', '2026-02-21', 3, 'poltrona 1')");
    stock::RegisterMasterDataScreens();
    // Set back here for each test, since the tests leave their own lambdas in it and those refer
    // to variables that are gone.
    stock::RunStockDialog = [](QDialog& d) { return d.exec(); };
  }
  void TearDown() override {
    wnd.reset();
    // PrintToPdf leaves its hook set; without this a later test would print into this test's file.
    rpt::Report::PrintDialog = nullptr;
    StockWindowTest::TearDown();
  }
  // The grid's model loads its rows in portions, so all are fetched first; otherwise the list
  // would hold just the first ones. The result is sorted, so callers compare contents and not the
  // order shown.
  static QStringList shownCodes(ui::TGridView* g, const QString& field = "CODICE") {
    while (g->model()->canFetchMore({})) g->model()->fetchMore({});
    QStringList codes;
    const int col = g->columnOfField(field);
    for (int r = 0; r < g->visibleRowCount(); ++r) codes << g->table()->model()->index(r, col).data().toString();
    codes.sort();
    return codes;
  }
  // Doubles the apostrophes of the body only: group and name must not contain any. Keys come from
  // a generator, so templates added first have the lower key.
  void addTemplate(const QString& group, const QString& name, const QByteArray& body) {
    stocktest::Conn c(stockFile());
    c.exec(QString("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT_FR4) values (gen_id(STAMPE_ID_GEN, 1), '%1', '%2', '%3')")
               .arg(group, name, QString::fromUtf8(body).replace("'", "''")));
  }
  void chooseTemplate(int position) {
    const QList<QAction*> items = wnd->TBXComboReportL->actions();
    // Leaves only this helper when the list is too short; the test goes on with the template
    // chosen before.
    ASSERT_GT(items.size(), position);
    // Calls the handler itself with the menu's action, as a choice from the list would.
    wnd->TBXComboReportLChange(items.at(position));
  }
  // As the user types it (the editor writes its field on user edits).
  static void type(QLineEdit* e, const QString& text) {
    e->setText(text);
    // QLineEdit::setText does not emit textEdited, so without this the field would keep its old
    // value.
    emit e->textEdited(text);
  }
  // Sends the event straight to the editor, so the check on leaving runs even where no window can
  // really get the focus.
  void leave(QWidget* editor) {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(editor, &out);
  }
};

// Every command and button of the program's window does its work, every screen
// registered as the program registers them: none without a handler, none that answers
// "non ancora disponibile" when run ("Esci" closes the window: its own test runs it).
TEST_F(StockMaster, EveryCommandOfTheProgramDoesItsWork) {
  ui::LoadQtTranslations();  // as the program does: the texts the walk reads are Italian
  // SetUp registers the master data screens alone; the walk needs the others too, or their
  // commands would have nothing to open.
  stock::RegisterMovementScreens();
  stock::RegisterSummaryScreens();
  stock::RegisterOrderScreens();
  start();
  // Joined into one text so that a failure prints the names of the commands at fault.
  EXPECT_EQ(lmtest::SilentCommands(wnd.get()).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(wnd.get()).join("\n"), "");
  QStringList foreign;
  // The walk runs the commands and reads what they said through the lambda. ActionClose is left
  // out because it would close the window being walked. The same call fills the list checked next.
  EXPECT_EQ(lmtest::RefusingCommands(wnd.get(), [this] { return prompter.texts(); }, {"ActionClose"}, &foreign).join("\n"), "");
  EXPECT_EQ(foreign.join("\n"), "");
}

TEST_F(StockMaster, SearchFiltersEachColumnWithTypedWildcardsAndKeepsTheColumn) {
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Prodotti");
  stock::TRicercaProdotto* r = w->Ricerca;
  // The item is the position in SearchFields: 0 code, 1 name, 2 EAN, 3 supplier's code. A text may
  // match anywhere in the value: "0011" finds the end of 8009999000011, "n_2" finds "N_2" in
  // MN_200 and "n_tr" finds "nitr" in "nitrile".
  const struct {
    int item;
    QString text;
    QStringList codes;
  } cases[] = {
      {0, "gua", {"GUA01"}},
      {1, "FFP", {"MAS02"}},                 // no regard to case
      {2, "0011", {"MAS02"}},
      {3, "ds-", {"GUA01"}},
      {3, "n_2", {"MAS02"}},                 // "_" typed: any one character
      {1, "10%cot", {"GAR03"}},              // "%" typed: any run
      {1, "n_tr", {"GUA01"}},
      {0, "%", {"GAR03", "GUA01", "MAS02"}},
      {1, "zzz", {}},
      {1, "", {"GAR03", "GUA01", "MAS02"}},  // empty: no filter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((QString::number(c.item) + " " + c.text).toStdString());
    // Emptied before the column changes, so that the text of the previous case is not searched in
    // the new column.
    r->EditSearch->clear();
    r->ComboSearch->setCurrentIndex(c.item);
    // Setting the index in code does not emit the combo's activated signal, so the choice is
    // passed on explicitly.
    r->SetSearchItem(c.item);
    r->EditSearch->setText(c.text);
    EXPECT_EQ(shownCodes(w->cxGrid1DBTableView1), c.codes);
    // A lone "%" finds every product as the empty text does, but it still counts as a filter.
    EXPECT_EQ(w->cxGrid1DBTableView1->filterConditions().isEmpty(), c.text.isEmpty());
    // the chosen column is shown
    EXPECT_FALSE(w->cxGrid1DBTableView1->table()->isColumnHidden(
        w->cxGrid1DBTableView1->columnOfField(stock::TRicercaProdotto::SearchFields()[c.item])));
  }
  EXPECT_EQ(w->cxGrid1DBTableView1->footerText("CODICE"), "3");
  // Closing keeps the column ("Nome") for the search list, which then searches by name.
  r->SetSearchItem(1);
  ASSERT_TRUE(wnd->GoHome());
  // Leaving the screen closes the shared dataset, so the search list below must show its rows
  // without it and Choose() must open it.
  EXPECT_FALSE(dm().IBProd.active());
  stock::TVisProdCorrentiExFrm list(dm());
  EXPECT_EQ(list.windowTitle(), "Ricerca Prodotto");
  EXPECT_EQ(list.Ricerca->ComboSearch->currentIndex(), 1);
  list.Ricerca->EditSearch->setText("mascherine");
  EXPECT_EQ(shownCodes(list.cxGrid1DBTableView1), QStringList{"MAS02"});
  // Choosing positions the shared products dataset, opening it.
  list.cxGrid1DBTableView1->table()->setCurrentIndex(list.cxGrid1DBTableView1->table()->model()->index(0, 0));
  list.Choose();
  ASSERT_TRUE(dm().IBProd.active());
  EXPECT_EQ(dm().IBProd.fieldByName("CODICE").asString(), "MAS02");
}

TEST_F(StockMaster, CardChecksEveryCodeChangeAndSavesAndContinues) {
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  stock::TProdotFrame* f = w->ProdotFrame;
  // The card has no copy of the product: it edits this dataset of the data module, so the test can
  // watch the state and the fields here.
  ds::SqlDataSet& p = dm().IBProd;
  // A new product with a taken code: told when leaving the code or the EAN, refused on post.
  f->DBNavigator->button(stock::TStockNavigator::Insert)->click();
  ASSERT_EQ(p.state(), ds::State::Insert);
  EXPECT_EQ(p.fieldByName("SCARICO_MAN").asInteger(), 0);
  type(f->EditCodice, "GUA01");
  prompter.clear();
  leave(f->EditEan);
  EXPECT_EQ(told(), "Attenzione. Il Codice del prodotto GUA01 è già esistente");
  f->BtnSalvaContinua->click();
  // Still in Insert means that the post was refused and the user can correct the code; the count
  // of 3 confirms that nothing reached the table.
  EXPECT_EQ(p.state(), ds::State::Insert);
  EXPECT_EQ(p.fieldByName("CODICE").asString(), "GUA01");  // the card as typed
  EXPECT_EQ(scalar("select count(*) from PRODOTTI").toInt(), 3);
  // A free code: saved, and a new product follows.
  type(f->EditCodice, "NEW01");
  // Writes what the grid's editors still hold before NOME is set directly, so that they do not
  // interfere with it afterwards.
  f->cxDBVerticalGrid1->commitPending();
  p.fieldByName("NOME").setAsString("Nuovo");
  f->BtnSalvaContinua->click();
  EXPECT_EQ(scalar("select count(*) from PRODOTTI where CODICE = 'NEW01'").toInt(), 1);
  EXPECT_EQ(p.state(), ds::State::Insert);
  // With no code it does nothing.
  prompter.clear();
  f->BtnSalvaContinua->click();
  EXPECT_EQ(p.state(), ds::State::Insert);
  EXPECT_TRUE(prompter.texts().isEmpty());
  // Drops the empty new product, so that the dataset can move to another one.
  f->DBNavigator->button(stock::TStockNavigator::Cancel)->click();
  // Changing an existing product's code to a taken one is refused as well.
  ASSERT_TRUE(p.locate("CODICE", "MAS02"));
  p.edit();
  type(f->EditCodice, "GUA01");
  prompter.clear();
  leave(f->EditCodice);
  EXPECT_EQ(told(), "Attenzione. Il Codice del prodotto GUA01 è già esistente");
  // Leaving the code only warns; it is the post that must refuse, keep the edit open and leave
  // MAS02 in the table.
  f->DBNavigator->button(stock::TStockNavigator::Post)->click();
  EXPECT_TRUE(p.isEditing());
  EXPECT_EQ(scalar("select CODICE from PRODOTTI where ID_PROD = 2").toString(), "MAS02");
  p.cancel();
}

TEST_F(StockMaster, ProductDialogHandsOutOnlySavedKeys) {
  start();
  ASSERT_TRUE(dm().IBDatabaseMagaz.connected());
  // Cancelled: -1, nothing stored.
  stock::RunStockDialog = [](QDialog& d) {
    d.reject();
    return d.result();
  };
  EXPECT_EQ(stock::NuovoProdotto(dm(), wnd.get()), -1);
  EXPECT_EQ(scalar("select count(*) from PRODOTTI").toInt(), 3);
  // OK without a code, then with a taken one: the dialog stays and hands out no key;
  // then a free code: its key.
  QStringList shown;
  stock::RunStockDialog = [&](QDialog& d) {
    // The cast to a reference throws when another dialog is run, so the test cannot go on with the
    // wrong one.
    auto& dlg = dynamic_cast<stock::TProdCaricoDlg&>(d);
    EXPECT_TRUE(dlg.BtnSalvaContinua->isHidden());
    EXPECT_TRUE(dlg.BtnVisualizza->isHidden());
    dlg.accept();
    shown << told();
    // A refused accept() must not set the result, or the caller would take the dialog as confirmed
    // and ask for a key that was not saved.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    type(dlg.ProdotFrame->EditCodice, "GUA01");
    dlg.accept();
    shown << told();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.id_newProd, -1);
    type(dlg.ProdotFrame->EditCodice, "NEW02");
    dlg.accept();
    return dlg.result();
  };
  const int key = stock::NuovoProdotto(dm(), wnd.get());
  EXPECT_EQ(shown, (QStringList{"Scheda prodotto incompleta", "Attenzione. Il Codice del prodotto GUA01 è già esistente"}));
  // Above 100 means drawn from the generator; the query then shows that the key belongs to a
  // stored product.
  EXPECT_GT(key, 100);
  EXPECT_EQ(scalar(QString("select CODICE from PRODOTTI where ID_PROD = %1").arg(key)).toString(), "NEW02");
  // The whole dialog: "&Salva e continua" keeps the saved key and refreshes the plain list.
  stock::TProdCaricoDlg dlg(dm(), wnd.get());
  dlg.show();
  EXPECT_EQ(dlg.id_newProd, -1);
  dlg.Visualizza();
  ASSERT_NE(stock::TProdCaricoDlg::VisList(), nullptr);
  // The three products of the fixture and NEW02 saved above.
  EXPECT_EQ(stock::TProdCaricoDlg::VisList()->IBDataSet1.recordCount(), 4);
  // The dialog is used here without NuovoProdotto, so the test starts the new product itself.
  dm().IBProd.append();
  dlg.BtnSalvaContinua->click();  // no code: nothing
  EXPECT_EQ(dlg.id_newProd, -1);
  type(dlg.ProdotFrame->EditCodice, "NEW03");
  dlg.BtnSalvaContinua->click();
  const int k3 = scalar("select ID_PROD from PRODOTTI where CODICE = 'NEW03'").toInt();
  EXPECT_EQ(dlg.id_newProd, k3);
  // After saving, the dialog is already on a further new product, while id_newProd keeps the key
  // of the one saved.
  EXPECT_EQ(dm().IBProd.state(), ds::State::Insert);
  EXPECT_EQ(stock::TProdCaricoDlg::VisList()->IBDataSet1.recordCount(), 5);
  EXPECT_EQ(stock::TProdCaricoDlg::VisList()->CurrentId(), k3);
  // Must also cancel the new product that saving had opened, or the shared dataset would stay in
  // Insert after the dialog is gone.
  dlg.reject();
  EXPECT_FALSE(dm().IBProd.isEditing());
  // The list is a window of its own that outlives reject(), reached through a static pointer;
  // deleting it must reset that pointer, or the next use would touch freed memory.
  delete stock::TProdCaricoDlg::VisList();
  EXPECT_EQ(stock::TProdCaricoDlg::VisList(), nullptr);
  // CreateEx2 stands on the product of the key.
  std::unique_ptr<stock::TProdCaricoDlg> d2(stock::TProdCaricoDlg::CreateEx2(dm(), wnd.get(), 2));
  EXPECT_EQ(dm().IBProd.fieldByName("CODICE").asString(), "MAS02");
}

TEST_F(StockMaster, EllipsisChoicesSetCategorySupplierAndAgent) {
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  stock::TProdotFrame* f = w->ProdotFrame;
  ds::SqlDataSet& p = dm().IBProd;
  ASSERT_TRUE(p.locate("CODICE", "MAS02"));
  // Categories: a code of one character is refused and the dialog stays; two are taken.
  QStringList shown;
  stock::RunStockDialog = [&](QDialog& d) {
    auto& c = dynamic_cast<stock::TCategorieDlg&>(d);
    EXPECT_EQ(c.windowTitle(), "Categorie");
    c.DBNavigator->button(stock::TStockNavigator::Insert)->click();
    dm().IBCat.fieldByName("SIGLA").setAsString("X");
    c.accept();
    shown << told();
    EXPECT_NE(c.result(), QDialog::Accepted);
    dm().IBCat.fieldByName("SIGLA").setAsString("XY");
    dm().IBCat.fieldByName("DESCRIZIONE").setAsString("Frese");
    c.accept();
    return c.result();
  };
  // The dataset is not being edited yet: a confirmed choice has to put it in Edit before it writes
  // ID_CAT.
  f->CategoriaClick();  // while browsing
  EXPECT_EQ(shown, QStringList{"La sigla deve contenere almeno due caratteri"});
  EXPECT_EQ(p.state(), ds::State::Edit);
  EXPECT_EQ(p.fieldByName("ID_CAT").asString(), "XY");
  // The category was created a moment ago in the dialog, so the editor's list must have been
  // refreshed to show its description.
  EXPECT_EQ(qobject_cast<QComboBox*>(f->Editor("ID_CAT"))->currentText(), "Frese");
  // Supplier while editing: the dialog stands on the product's supplier; the one chosen is set.
  stock::RunStockDialog = [&](QDialog& d) {
    auto& s = dynamic_cast<stock::TFornDlg&>(d);
    EXPECT_EQ(s.windowTitle(), "Scheda fornitore");
    EXPECT_EQ(dm().IBDitte.fieldByName("ID_FORN").asInteger(), 8);
    dm().IBDitte.locate("ID_FORN", 7);
    s.accept();
    return s.result();
  };
  f->FornitoreClick();
  EXPECT_EQ(p.fieldByName("ID_FORN").asInteger(), 7);
  // Agent dialog cancelled: nothing changes.
  stock::RunStockDialog = [](QDialog& d) {
    d.reject();
    return d.result();
  };
  // The cancelled choice must also keep the edit under way, with the category and supplier already
  // chosen but not yet posted.
  f->RappresentanteClick();
  EXPECT_TRUE(p.fieldByName("ID_RAPP").isNull());
  p.post();
  EXPECT_EQ(scalar("select ID_CAT || '/' || ID_FORN from PRODOTTI where ID_PROD = 2").toString(), "XY/7");
  // A supplier dialog with no key shows the row that is current.
  dm().IBDitte.locate("ID_FORN", 8);
  // With a null key nothing is located, so the row set just above stays current.
  std::unique_ptr<stock::TFornDlg> d(stock::TFornDlg::CreateEx(dm(), nullptr, QVariant()));
  EXPECT_EQ(dm().IBDitte.fieldByName("RAG_SOCIALE").asString(), "Medical Nord");
}

TEST_F(StockMaster, StorageCodesGoOnTheLoadsOnlyWhenConfirmed) {
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  ds::SqlDataSet& p = dm().IBProd;
  ASSERT_TRUE(p.locate("ID_PROD", 1));
  p.edit();
  p.fieldByName("SEDE_STOCC").setAsString("S1");  // not posted: the value as it stands
  prompter.answer(ui::Button::No);
  // Answering No leaves both loads of product 1 as they were.
  w->ProdotFrame->AggiornaCarichi("SEDE_STOCC");
  EXPECT_EQ(scalar("select count(*) from CARICO where SEDE_STOCC = 'S1'").toInt(), 0);
  prompter.answer(ui::Button::Yes);
  // The code written to the loads is the one in the edit buffer, although the product itself has
  // not been posted; both loads of product 1 get it.
  w->ProdotFrame->AggiornaCarichi("SEDE_STOCC");
  EXPECT_EQ(told(), "Operazione terminata");
  EXPECT_EQ(scalar("select count(*) from CARICO where SEDE_STOCC = 'S1'").toInt(), 2);
  EXPECT_THROW(dm().AggiornaCodiceCarichi("ID_PROD", 5, 1), lm::Error);  // only the two columns
}

TEST_F(StockMaster, PictureTakesImagesOnlyAndZoomsAtItsSize) {
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  stock::TFotoFrame1* foto = w->FotoFrame;
  ds::SqlDataSet& p = dm().IBProd;
  ASSERT_TRUE(p.locate("ID_PROD", 3));
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QString png = tmp.file("foto.png");
  ASSERT_TRUE(img.save(png));
  ASSERT_TRUE(foto->LoadFromFile(png));
  // Read from the table and not from the field, so it shows that loading a picture also posts it.
  const QByteArray stored = scalar("select FOTO from PRODOTTI where ID_PROD = 3").toByteArray();
  EXPECT_TRUE(stored.startsWith("\xFF\xD8"));  // kept as JPEG, posted
  EXPECT_EQ(foto->Picture().size(), QSize(40, 30));
  // Not a picture: refused, the field as it was.
  const QString txt = tmp.file("note.jpg");
  {
    QFile f(txt);
    f.open(QIODevice::WriteOnly);
    f.write("non sono una foto");
  }
  // The name ends in .jpg but the content is text: the content decides.
  EXPECT_FALSE(foto->LoadFromFile(txt));
  EXPECT_EQ(told(), "Il file note.jpg non è un'immagine");
  EXPECT_EQ(scalar("select FOTO from PRODOTTI where ID_PROD = 3").toByteArray(), stored);
  // Zoom: the picture's size plus 5, the desktop's where the picture is not smaller.
  const struct {
    QSize picture, desktop, shown;
  } sizes[] = {
      {{40, 30}, {1600, 1000}, {45, 35}},
      {{1600, 500}, {1600, 1000}, {1600, 505}},
      {{2000, 1200}, {1600, 1000}, {1600, 1000}},
  };
  // Width and height are worked out separately. 40x30 becomes 45x35; with 1600x500 on a 1600x1000
  // desktop the width is not smaller and stays 1600, while the height becomes 505.
  for (const auto& s : sizes) EXPECT_EQ(stock::TFotoFrame1::ZoomSize(s.picture, s.desktop), s.shown);
  QSize shown;
  // Records the size the dialog would open with and returns without showing it.
  stock::RunStockDialog = [&](QDialog& d) {
    EXPECT_NE(dynamic_cast<TfmPreview*>(&d), nullptr);
    shown = d.size();
    return 0;
  };
  foto->Zoom();
  EXPECT_EQ(shown, QSize(45, 35));
  foto->Delete();
  EXPECT_TRUE(scalar("select FOTO from PRODOTTI where ID_PROD = 3").isNull());
  // A default QSize is invalid, so it stays invalid unless the hook runs again.
  shown = {};
  foto->Zoom();  // no picture: nothing
  EXPECT_FALSE(shown.isValid());
}

TEST_F(StockMaster, ScanningStoresOneJpegFromTheDeviceChosen) {
  // Comes before the first call to the scanner, so that the devices found are those of the test
  // backend.
  lmtest::UseSaneTestBackend();
  if (!scanner::Available()) GTEST_SKIP() << "libsane not installed";
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  const auto devices = scanner::Devices();
  // With a single device there would be nothing to ask, so the choice below needs at least two.
  ASSERT_GE(devices.size(), 2u);
  ds::SqlDataSet& p = dm().IBProd;
  ASSERT_TRUE(p.locate("ID_PROD", 2));
  // None chosen and several found: the user picks one for this scan.
  scanner::SetChosenDevice(QString());
  // Queued before the click, which asks for the device and scans in one go; pending() at 0 then
  // proves that the question was asked.
  prompter.answerText(devices[1].Caption());
  w->FotoFrame->BtnScansione->click();
  EXPECT_EQ(prompter.pending(), 0);
  EXPECT_EQ(p.state(), ds::State::Browse);  // posted
  const QByteArray stored = scalar("select FOTO from PRODOTTI where ID_PROD = 2").toByteArray();
  EXPECT_TRUE(stored.startsWith("\xFF\xD8"));
  EXPECT_TRUE(w->FotoFrame->HasPicture());
  // "Seleziona twain" keeps the choice: the next scan asks nothing.
  prompter.answerText(devices[0].Caption());
  w->FotoFrame->ActionSelTwain->trigger();
  // The choice is kept by the device's name, while the user picks by its caption.
  EXPECT_EQ(scanner::ChosenDevice(), devices[0].name);
  ASSERT_TRUE(p.locate("ID_PROD", 3));
  prompter.clear();
  // Any question would leave a text in the prompter, just cleared.
  w->FotoFrame->Scansione();
  EXPECT_TRUE(prompter.texts().isEmpty());
  EXPECT_TRUE(scalar("select FOTO from PRODOTTI where ID_PROD = 3").toByteArray().startsWith("\xFF\xD8"));
  // A device that is gone: told, nothing stored.
  scanner::SetChosenDevice("test:nonesuch");
  ASSERT_TRUE(p.locate("ID_PROD", 1));
  w->FotoFrame->Scansione();
  EXPECT_FALSE(told().isEmpty());
  EXPECT_TRUE(scalar("select FOTO from PRODOTTI where ID_PROD = 1").isNull());
  // The choice belongs to the scanner module and not to the window, so it would outlast this test.
  scanner::SetChosenDevice(QString());
}

TEST_F(StockMaster, FirstTemplatePrintsTheCurrentCardOthersTheWholeList) {
  addTemplate("Elenco_Prodotti", "Scheda", listTemplate("kbmMemProd", "prodotto [kbmMemProd.\\\"CODICE\\\"] [kbmMemProd.\\\"Categoria\\\"] [kbmMemProd.\\\"Fornitore\\\"]"));
  addTemplate("Elenco_Prodotti", "Elenco", listTemplate("kbmMemProd", "riga [kbmMemProd.\\\"CODICE\\\"]"));
  addTemplate("Elenco_Fornitori", "Scheda", listTemplate("kbmMem", "ditta [kbmMem.\\\"RAG_SOCIALE\\\"] [kbmMem.\\\"Rappresentante\\\"]"));
  addTemplate("Elenco_Fornitori", "Elenco", listTemplate("kbmMem", "riga [kbmMem.\\\"RAG_SOCIALE\\\"]"));
  addTemplate("Rappresentanti", "Scheda", listTemplate("kbmMem", "agente [kbmMem.\\\"RAG_SOCIALE\\\"]"));
  addTemplate("Rappresentanti", "Elenco", listTemplate("kbmMem", "riga [kbmMem.\\\"RAG_SOCIALE\\\"]"));
  start();
  // The names in the card lines come from other tables: "Guanti monouso" is the category of GUA01
  // and "Dental Sud" its supplier.
  const struct {
    int tag;
    QString title, one;
    QStringList all;
  } cases[] = {
      {1, "Prodotti", "prodotto GUA01 Guanti monouso Dental Sud", {"riga GUA01", "riga MAS02", "riga GAR03"}},
      {7, "Fornitori", "ditta Dental Sud Mario Agenti", {"riga Dental Sud", "riga Medical Nord"}},
      {8, "Rappresentanti", "agente Mario Agenti", {"riga Mario Agenti", "riga Luca Vendite"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    wnd->ScreenAction(c.tag)->trigger();
    stock::TMagaFrm* s = wnd->CurrentScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), c.title);
    ds::DataSet* d = s->cxGrid[0]->dataSet();
    // The card printed is that of the current row, so the cursor is put on the first one, which
    // the expected line names.
    d->first();
    chooseTemplate(0);
    QString text = stocktest::PrintToPdf(tmp.file("stampa.pdf"), [&] { wnd->ActionPrint->trigger(); });
    EXPECT_TRUE(text.contains(c.one)) << text.toStdString();
    // Only one card was printed: with the whole list the word would appear once for each row.
    EXPECT_EQ(text.count(QRegularExpression("(prodotto|ditta|agente) ")), 1);
    chooseTemplate(1);
    // The list is printed by a thread, so the wait is inside the callback: PrintToPdf looks for
    // the file as soon as the callback returns.
    text = stocktest::PrintToPdf(tmp.file("stampa.pdf"), [&] {
      wnd->ActionPrint->trigger();
      QTRY_VERIFY_WITH_TIMEOUT(!s->IsThread, 20000);
    });
    for (const QString& line : c.all) EXPECT_TRUE(text.contains(line)) << line.toStdString();
  }
}

TEST_F(StockMaster, SupplierAndAgentCardsSaveAndContinue) {
  start();
  auto* s = open<stock::TFornitoriF>(7);
  ASSERT_NE(s, nullptr);
  ds::SqlDataSet& f = dm().IBDitte;
  EXPECT_EQ(shownCodes(s->cxGrid1DBTableView1, "RAG_SOCIALE").size(), 2);
  EXPECT_EQ(s->cxGrid1DBTableView1->footerText("RAG_SOCIALE"), "2");
  s->Frame->DBNavigator->button(stock::TStockNavigator::Insert)->click();
  ASSERT_EQ(f.state(), ds::State::Insert);
  // The key is already there on insert, before any post, so it can be used below to find the saved
  // row.
  const int key = f.fieldByName("ID_FORN").asInteger();
  EXPECT_GT(key, 100);  // drawn at creation
  type(qobject_cast<QLineEdit*>(s->Frame->Editor("RAG_SOCIALE")), "Ortho Sud");
  // ID_RAPP1 is the supplier's second agent, separate from ID_RAPP; "Luca Vendite" is stored as
  // key 4.
  auto* agent2 = qobject_cast<QComboBox*>(s->Frame->Editor("ID_RAPP1"));
  ASSERT_NE(agent2, nullptr);
  agent2->setCurrentIndex(agent2->findText("Luca Vendite"));
  s->Frame->BtnSalvaContinua->click();
  EXPECT_EQ(told(), "");
  EXPECT_EQ(scalar(QString("select RAG_SOCIALE || '/' || ID_RAPP1 from DITTE where ID_FORN = %1").arg(key)).toString(),
            "Ortho Sud/4");
  EXPECT_EQ(f.state(), ds::State::Insert);
  f.cancel();
  // The agent's card names up to three suppliers.
  auto* r = open<stock::TRappresentantiF>(8);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(dm().IBRapp.locate("ID_RAPP", 4));
  auto* firm = qobject_cast<QComboBox*>(r->Frame->Editor("ID_FORN2"));
  // The combo's list must include the supplier saved a few lines above; otherwise findText gives
  // -1 and the field is left without it.
  firm->setCurrentIndex(firm->findText("Ortho Sud"));  // the new supplier is offered
  r->Frame->DBNavigator->button(stock::TStockNavigator::Post)->click();
  EXPECT_EQ(scalar("select ID_FORN2 from RAPPRESENTANTI where ID_RAPP = 4").toInt(), key);
  // The dialog cancels what OK did not confirm.
  stock::TRappDlg* dlg = stock::TRappDlg::CreateEx(dm(), nullptr, 3);
  EXPECT_EQ(dm().IBRapp.fieldByName("RAG_SOCIALE").asString(), "Mario Agenti");
  type(qobject_cast<QLineEdit*>(dlg->Frame->Editor("RAG_SOCIALE")), "Cambiato");
  // The typed name is still in the edit buffer: reject() must drop it instead of leaving it for a
  // later post.
  dlg->reject();
  // Created without a parent, so the test owns it.
  delete dlg;
  EXPECT_EQ(scalar("select RAG_SOCIALE from RAPPRESENTANTI where ID_RAPP = 3").toString(), "Mario Agenti");
}

TEST_F(StockMaster, MovementsOfEachKindWithTheirTemplate) {
  start();
  // No template in the group and none beside the program.
  prompter.clear();
  // The template is looked for while the window is being created, so the message is already there
  // when the constructor returns.
  auto frm = std::make_unique<stock::TDetCarScarProdFrm>(dm(), 1);
  EXPECT_EQ(told(), "Report di stampa non trovato");
  EXPECT_TRUE(wnd->TBXComboReportL->actions().isEmpty());
  frm.reset();
  // The shipped template beside the program is added on first use.
  const QString dir = bin + "/report/magazzino/Movimenti_Prodotto";
  QDir().mkpath(dir);
  // Put where the program looks for the group's templates; the window then copies it into STAMPE,
  // as the row count shows.
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_MOV_TEMPLATE), dir + "/Movimenti_Prodotto.fr3"));
  prompter.clear();
  frm = std::make_unique<stock::TDetCarScarProdFrm>(dm(), 1);
  EXPECT_TRUE(prompter.texts().isEmpty());
  EXPECT_EQ(scalar("select count(*) from STAMPE where TIPO = 'Movimenti_Prodotto'").toInt(), 1);
  EXPECT_EQ(wnd->TBXComboReportL->actions().size(), 1);
  // Printing and the template list work on the current stock window; this one was created
  // directly, so it has to be declared as such.
  stock::SetCurrentStockWindow(frm.get());
  // The kinds are 0 loads, 1 unloads and 2 losses of product 1: loads of 10 and 5 give 2 rows and
  // a sum of 15, and the only unload in the file is of product 2.
  const struct {
    int kind;
    QString count, sum, op;
  } kinds[] = {{0, "2", "15", "Anna Bianchi"}, {1, "0", "", ""}, {2, "1", "1", "Carlo Dini"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    frm->ComboMov->setCurrentIndex(k.kind);
    ui::TGridView* v = frm->CurrentView();
    EXPECT_FALSE(v->isHidden());
    shownCodes(v, "DATA");  // every row fetched
    EXPECT_EQ(v->footerText("DATA"), k.count);
    // Compares the start only, leaving the decimals to the footer's format.
    if (!k.sum.isEmpty()) EXPECT_TRUE(v->footerText("QUANTITA").startsWith(k.sum)) << v->footerText("QUANTITA").toStdString();
    if (!k.op.isEmpty()) EXPECT_TRUE(shownCodes(v, "OPERATORE").contains(k.op));
  }
  EXPECT_EQ(shownCodes(frm->Views[0], "FORNITORE"), (QStringList{"Dental Sud", "Dental Sud"}));
  // Printed while the losses are shown: the losses, named in "NomeElenco".
  const QString text = stocktest::PrintToPdf(tmp.file("stampa.pdf"), [&] { frm->Stampa(); });
  EXPECT_TRUE(text.contains("Movimentazioni Perdite")) << text.toStdString();
  EXPECT_TRUE(text.contains("rotto in magazzino"));
  EXPECT_FALSE(text.contains("primo carico"));
  // The cross-table of the view's dataset: fields not beginning with "I", by label.
  const rpt::CrossCells cells = stock::TDetCarScarProdFrm::CrossTabCells(frm->IBCarichi);
  EXPECT_FALSE(cells.columns.contains("ID_PROD"));
  EXPECT_FALSE(cells.columns.contains("ID_OP"));
  ASSERT_EQ(cells.rows.size(), 2u);
  // indexOf gives -1 for a missing column, which must not be used as an index below.
  const int note = int(cells.columns.indexOf("NOTEPRODOTTO"));
  ASSERT_GE(note, 0);
  EXPECT_EQ(cells.rows[0][note], "primo carico");
  EXPECT_EQ(cells.rows[1][int(cells.columns.indexOf("OPERATORE"))], "Anna Bianchi");
  // Building the cells walks through the dataset that the grid shows, so the cursor has to be put
  // back.
  EXPECT_EQ(frm->IBCarichi.recNo(), 1);  // the cursor back where it stood
  // The window is destroyed at the end of the test, so the pointer kept for the current window
  // must not go on naming it.
  stock::SetCurrentStockWindow(nullptr);
}

TEST_F(StockMaster, MovementsWindowIsTheCurrentOneWhileOpen) {
  // One template in each group, so that the printed text and the list's title tell which group was
  // in use.
  addTemplate("Elenco_Prodotti", "Elenco", listTemplate("kbmMemProd", "riga [kbmMemProd.\\\"CODICE\\\"]"));
  addTemplate("Movimenti_Prodotto", "Movimenti", listTemplate("frxDBMovProdotti", "mov [frxDBMovProdotti.\\\"NOTEPRODOTTO\\\"]"));
  start();
  auto* w = open<stock::TProdottiF>(1);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(dm().IBProd.locate("ID_PROD", 1));
  QString during, group, printed;
  // Runs while the movements window is open and notes what is current at that moment; after the
  // click these values would already be those of the products window.
  stock::RunStockDialog = [&](QDialog& d) {
    during = stock::CurrentStockWindow() ? stock::CurrentStockWindow()->objectName() : QString();
    group = stock::CurrentReportGroup();
    EXPECT_NE(d.findChild<QToolBar*>("ToolBarMov"), nullptr);
    // The main window's print command is used, not one of the dialog: it must print for the window
    // that is current.
    printed = stocktest::PrintToPdf(tmp.file("stampa.pdf"), [&] { wnd->ActionPrint->trigger(); });
    return 0;
  };
  w->BtnMovimentazioni->click();
  EXPECT_EQ(during, "DetCarScarProdFrm");
  EXPECT_EQ(group, "Movimenti_Prodotto");
  EXPECT_TRUE(printed.contains("mov primo carico"));
  // Closing the movements gives the place back to the products window, and the template list
  // returns to its group with it.
  EXPECT_EQ(stock::CurrentStockWindow(), w);
  EXPECT_EQ(stock::CurrentReportGroup(), "Elenco_Prodotti");
  EXPECT_EQ(wnd->TBXComboReportL->title(), "Elenco");
}

}  // namespace
