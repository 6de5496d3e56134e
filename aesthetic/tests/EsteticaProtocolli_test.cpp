// Catalogue entry, short lists, imports, protocols and the ingredient table, on the
// configuration database of the test's program folder, driven by their controls.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "CommandWalk.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "EsteticaDialogs.h"
#include "EsteticaFarmacoInsertDlg.h"
#include "EsteticaFarmacoSelectDlg.h"
#include "EsteticaFixture.h"
#include "EsteticaImportDlg.h"
#include "EsteticaInciDlg.h"
#include "EsteticaPrescrDlg.h"
#include "EsteticaProtocolloDlg.h"
#include "InciDatabase.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

namespace {

// Fixture shared by the tests below. It seeds a small catalogue in the configuration database,
// starts the program's data layer on it, and lends the datasets of a hidden prescription dialog to
// the dialogs under test. Tests queue prompt answers and arm dialog callbacks first, then click
// the control, then check the tables through a separate connection. In FARM_PREF a row with
// ID_RICETTA_PREF 0 is a catalogue item; a row with another value is a member of that protocol and
// keeps the item's key as text in SNOMECOMM.
class EsteticaCatalogo : public EsteticaWindow {
protected:
  // The order matters: the base class makes the database that cfg() writes to, the rows and
  // registry values go in before start(), and the prescription dialog comes last because it works
  // on what start() set up.
  void SetUp() override {
    EsteticaWindow::SetUp();
    // In POSOLOGIE, TIPO says which short list a row belongs to ('3' item types, '2' sub-types,
    // '1' brands, '0' posologies) and ID numbers the entry within that list.
    // FARM_PREF.ID_PATOLOGIA refers to the ID of a type, so 'Emocromo' with 0 is one of the
    // 'Esami'. The generators are moved up to the highest seeded keys, so that rows made by the
    // dialogs start after them, for example at 12 in FARM_PREF.
    for (const char* s :
         {"insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values (1, 'Esami', '3', 0)",
          "insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values (2, 'Cosmetici', '3', 1)",
          "insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values (3, 'Idratanti', '2', 1)",
          "insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values (4, 'Marca Uno', '1', 1)",
          "insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values (5, 'mattina', '0', 1)",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SCODMINSAN, STIPO, ID_PATOLOGIA, ID_AZIENDA, "
          "ID_BIOTIPO, LISTAFARM) values (1, 0, 'Crema Idratante', 'C1', '1', 1, 1, 2, 'Viso')",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
          "(2, 0, 'Siero Notte', 1, 'Viso')",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
          "(3, 0, 'Emocromo', 0, 'Corpo')",
          "insert into RICETTA_PREF (ID_RICETTA_PREF, DESCRIZIONE, TIPO, LISTAFARM, VIEWID, GUID) values "
          "(1, 'Base', 0, 'Protocolli', 1, 1001)",
          "insert into RICETTA_PREF (ID_RICETTA_PREF, DESCRIZIONE, TIPO, LISTAFARM, VIEWID, GUID) values "
          "(2, 'Pelle secca', 3, 'Protocolli', 2, 1002)",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM) values (10, 2, '1')",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM) values (11, 2, '2')",
          "set generator ID_FARM_PREF_GEN to 11", "set generator ID_POSOLOGIE_GEN to 5",
          "set generator ID_RICETTA_PREF_GEN to 2"})
      cfg(s);
    // The two combos' remembered lists are preset, so the dialogs open on 'Viso' and 'Protocolli',
    // where the seeded rows are.
    settings::UserRegistry r;
    if (r.OpenKey("\\software\\quor software\\lumetra\\estetica", true)) {
      r.WriteString("CBComboListeFarmaci", "Viso");
      r.WriteString("CBComboListeProtocolli", "Protocolli");
    }
    start();
    prescr = new TEsteticaPrescrDlg(nullptr);  // hidden: it lends its datasets
  }
  // The catalogue goes first because it works on the datasets of prescr, and both go before the
  // base class takes down what they stand on. Deleting a null pointer does nothing, so tests that
  // opened no catalogue need no special case.
  void TearDown() override {
    delete catalogo;
    delete prescr;
    EsteticaWindow::TearDown();
  }
  // Opens the catalogue in maintenance mode and pumps events so that it is on screen before the
  // test uses it. A further call overwrites the pointer without deleting the earlier dialog, so a
  // test that calls this in a loop has to delete catalogo itself on each pass.
  TEsteticaFarmacoSelectDlg& catalogue() {
    catalogo = new TEsteticaFarmacoSelectDlg(nullptr, prescr);
    catalogo->sottotipo = -1;
    catalogo->ModoManutenzione();
    catalogo->show();
    QCoreApplication::processEvents();
    return *catalogo;
  }
  // Reads through a connection of its own, so it sees only what the dialogs have committed; a row
  // still pending in their transaction does not appear.
  QStringList cfgRows(const QString& sql) { return cfgtest::Conn(configPath()).rows(sql); }
  // Gives "name|list" for the catalogue items by default. The coalesce is needed because in SQL
  // joining text with a null gives null, which would lose the name of an item that has no list.
  QStringList names(const QString& where = "ID_RICETTA_PREF = 0") {
    return cfgRows("select SNOMECOMM || '|' || coalesce(LISTAFARM, '') from FARM_PREF where " + where + " order by SNOMECOMM");
  }
  // Replaces a file of the same name. The text reaches the disk when f is destroyed on return, so
  // the caller can open the path at once.
  QString write(const QString& name, const QByteArray& text) {
    const QString path = tmp.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
  }
  // QPointer turns null when its dialog is destroyed elsewhere, which lets a test delete the
  // catalogue early without TearDown deleting it twice.
  QPointer<TEsteticaPrescrDlg> prescr;
  QPointer<TEsteticaFarmacoSelectDlg> catalogo;
};

// ---------------------------------------------------------------- item entry

TEST_F(EsteticaCatalogo, EntryTakesClipboardNamesAndTypeZeroLocksThreeEditors) {
  // The text is on the clipboard before the entry dialog exists, so the first value in seen shows
  // whether the dialog picks up old content when it opens.
  auto& c = catalogue();
  QGuiApplication::clipboard()->setText("già negli appunti");
  QStringList seen;
  // Armed before the click on BtnNuovo, since that click does not come back until the callback has
  // closed the dialog. For the same reason seen can be captured by reference and checked after the
  // click.
  dmtest::whenShown<TEsteticaFarmacoInsertDlg>([&](TEsteticaFarmacoInsertDlg& d) {
    // Opened on a new item: the clipboard's earlier text is not taken.
    seen << d.EditNome->text();
    QTest::keyClicks(d.EditNome, "Tonico");
    // Saves 'Tonico' and leaves the dialog open with no item being edited, the idle state the next
    // clipboard step needs.
    d.BtnSalvaContinua->click();
    // A copied text while idle starts an item with the previous item's type, sub-type, brand, skin type.
    QGuiApplication::clipboard()->setText("  Latte Detergente  ");
    QCoreApplication::processEvents();
    seen << d.EditNome->text();
    // While editing only the name is replaced.
    QGuiApplication::clipboard()->setText("Latte Struccante");
    QCoreApplication::processEvents();
    seen << d.EditNome->text();
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // signal is raised by hand to run the dialog's reaction to the new type.
    d.CBTipo->setCurrentIndex(d.CBTipo->findText("Esami"));
    d.CBTipo->activated(d.CBTipo->currentIndex());
    // Adds up three booleans: 0 means that the three editors are locked, 3 that they are open.
    // 'Esami' has ID 0 and locks them, 'Cosmetici' has ID 1 and opens them again.
    seen << QString::number(d.CBPosologia->isEnabled() + d.CBMarca->isEnabled() + d.CBSottotipo->isEnabled());
    d.CBTipo->setCurrentIndex(d.CBTipo->findText("Cosmetici"));
    d.CBTipo->activated(d.CBTipo->currentIndex());
    seen << QString::number(d.CBPosologia->isEnabled() + d.CBMarca->isEnabled() + d.CBSottotipo->isEnabled());
    d.BtnOk->click();
  });
  c.BtnNuovo->click();
  EXPECT_EQ(seen, (QStringList{"", "Latte Detergente", "Latte Struccante", "0", "3"})) << promptTexts();
  // The three seeded items plus two new ones. 'Latte Detergente' is absent because its name was
  // replaced by 'Latte Struccante' before the item was saved.
  EXPECT_EQ(names(), (QStringList{"Crema Idratante|Viso", "Emocromo|Corpo", "Latte Struccante|Viso", "Siero Notte|Viso",
                                  "Tonico|Viso"}));
  // An empty name is refused and nothing is posted.
  dmtest::whenShown<TEsteticaFarmacoInsertDlg>([](TEsteticaFarmacoInsertDlg& d) {
    // The clipboard still holds 'Latte Struccante', but opening the dialog does not take it, so
    // this save runs with an empty name.
    d.BtnSalvaContinua->click();
    d.BtnAnnulla->click();
  });
  c.BtnNuovo->click();
  EXPECT_TRUE(shown("Nome non inserito"));
  EXPECT_EQ(names().size(), 5);
}

// ---------------------------------------------------------------- short lists

TEST_F(EsteticaCatalogo, ShortListAddsANumberedRowAndThePosologyButtonWritesTheChoice) {
  auto& c = catalogue();
  // Queued ahead of time: it answers the prompt for the new entry's text that BtnNuovo raises in
  // the list dialog.
  prompter.answerText("Marca Due");
  dmtest::whenShown<TEsteticaPosologieDlg>([](TEsteticaPosologieDlg& d) {
    d.BtnNuovo->click();
    d.BtnOk->click();
  });
  // The signal stands in for a click on the link in the label. The new brand gets ID 2, the next
  // number among the brands, although the table's own key ID_POSOLOGIE has already reached 5.
  c.LabelMarca->linkActivated("#");
  EXPECT_EQ(cfgRows("select DESCRIZIONE || '|' || ID from POSOLOGIE where TIPO = '1' order by ID"),
            (QStringList{"Marca Uno|1", "Marca Due|2"}));
  // The catalogue's combo has to be refilled once the list closes, without reopening the
  // catalogue.
  EXPECT_GE(c.CBMarca->findText("Marca Due"), 0);
  // Modifying an item: the posology chosen in the list lands in its field.
  ASSERT_TRUE(prescr->IBFarmaci->locate("SNOMECOMM", "Siero Notte"));
  // Two dialogs nest here. The callback for the inner one is armed inside the outer one, just
  // before the button that opens it. Row 0 is 'mattina', the only seeded posology.
  dmtest::whenShown<TEsteticaFarmacoInsertDlg>([](TEsteticaFarmacoInsertDlg& d) {
    dmtest::whenShown<TEsteticaPosologieDlg>([](TEsteticaPosologieDlg& l) {
      EXPECT_TRUE(l.cxGrid1->isColumnHidden(1));
      l.cxGrid1->selectRow(0);
      l.BtnOk->click();
    });
    d.BtnPosologia->click();
    d.BtnOk->click();
  });
  c.BtnModifica->click();
  EXPECT_EQ(cfgRows("select SPOSOLOGIA from FARM_PREF where ID_FARM_PREF = 2"), QStringList{"mattina"});
}

// ---------------------------------------------------------------- single-list import

TEST_F(EsteticaCatalogo, ListImportActionsAreOneUnitAfterTheBackup) {
  // Keys 2 and 1 exist in the list 'Viso', 99 does not. The first record names another list,
  // 'Altra', yet it is expected in 'Viso': the list being imported into wins over the one in the
  // file.
  const QByteArray file =
      "<Farmaci><Record><ID_FARM_PREF>2</ID_FARM_PREF><SNOMECOMM>Siero Giorno</SNOMECOMM><ID_PATOLOGIA>1</ID_PATOLOGIA>"
      "<LISTAFARM>Altra</LISTAFARM></Record><Record><ID_FARM_PREF>99</ID_FARM_PREF><SNOMECOMM>Gel</SNOMECOMM></Record>"
      "<Record><ID_FARM_PREF>1</ID_FARM_PREF><SNOMECOMM>Olio</SNOMECOMM><SCODMINSAN>O1</SCODMINSAN></Record></Farmaci>";
  // Action 0 adds the records, 1 replaces the list, 2 updates items by key. Starting from 'Crema
  // Idratante' (1) and 'Siero Notte' (2), adding three records gives five names, replacing gives
  // the file's three, and updating turns item 2 into 'Siero Giorno' and item 1 into 'Olio'.
  const struct {
    int azione;
    bool selezionati;
    QStringList viso;
  } cases[] = {
      {0, false, {"Crema Idratante", "Gel", "Olio", "Siero Giorno", "Siero Notte"}},
      {0, true, {"Crema Idratante", "Gel", "Siero Notte"}},  // the second row alone
      {1, false, {"Gel", "Olio", "Siero Giorno"}},
      {2, false, {"Olio", "Siero Giorno"}},  // key 99 is not in the list: skipped
  };
  const QString path = write("lista.xml", file);
  for (const auto& k : cases) {
    // Labels a failure with action and selection in one number: 0, 1, 10 and 20 for the four
    // cases.
    SCOPED_TRACE(k.azione * 10 + k.selezionati);
    // Puts the list back to its starting state on each pass. Keys 1 and 2 are fixed because action
    // 2 matches on them. Item 3 in 'Corpo' is kept to show that another list is left alone, and
    // protocol members are not touched.
    cfg("delete from FARM_PREF where ID_RICETTA_PREF = 0 and ID_FARM_PREF <> 3");
    cfg("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
        "(1, 0, 'Crema Idratante', 1, 'Viso')");
    cfg("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
        "(2, 0, 'Siero Notte', 1, 'Viso')");
    catalogue();
    TEsteticaFarmacoImportDlg dlg(nullptr, prescr);
    dlg.listaCorrente = "Viso";
    dlg.fname = path;
    dlg.Carica();
    ASSERT_EQ(dlg.Modello->rowCount(), 3);
    dlg.RGAzione->setCurrentIndex(k.azione);
    dlg.RGRecord->setCurrentIndex(k.selezionati ? 1 : 0);
    // Row 1 is the second record of the file, 'Gel'.
    if (k.selezionati) dlg.cxGrid1->selectRow(1);
    prompter.answer(ui::Button::Yes);
    dlg.BtnImporta->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << promptTexts();
    QStringList viso = cfgRows("select SNOMECOMM from FARM_PREF where ID_RICETTA_PREF = 0 and LISTAFARM = 'Viso' order by 1");
    EXPECT_EQ(viso, k.viso);
    // The backup holds the list as it was, beside the program.
    EXPECT_TRUE(QFile::exists(dlg.FileBackup()));
    EXPECT_TRUE(dlg.FileBackup().endsWith("backupfarmaci" + QDate::currentDate().toString("yyyyMMdd") + ".xml"));
    EXPECT_TRUE(shown("backup sul file"));
    EXPECT_EQ(cfgRows("select count(*) from FARM_PREF where LISTAFARM = 'Corpo'"), QStringList{"1"});
    // The next pass opens a new catalogue, so this one has to go first.
    delete catalogo;
  }
  // The backup (of the last run: the list as it was) reads back.
  QFile b(estetica::NomeBackupFarmaci(bin, QDate::currentDate()));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(estetica::LeggiListaFarmaci(b.readAll(), estetica::ColonneStandard().farmaci).size(), 2u);
}

TEST_F(EsteticaCatalogo, ListImportRefusesBadFilesAndChangesNothingOnAFailure) {
  auto& c = catalogue();
  // Snapshot of the items with their lists; the failing imports below must leave it exactly as it
  // is.
  const QStringList before = names();
  // Bad roots and texts.
  for (const QByteArray& bad : {QByteArray("<Prodotti><Record/></Prodotti>"), QByteArray("non xml"),
                                QByteArray("<farmaci/>")}) {
    TEsteticaFarmacoImportDlg dlg(&c, prescr);
    dlg.fname = write("bad.xml", bad);
    try {
      // Carica() is expected to throw, so the line after it runs only when a bad file was
      // accepted. The third sample is refused because the root name is compared with its letter
      // case: 'farmaci' is not 'Farmaci'.
      dlg.Carica();
      ADD_FAILURE() << bad.toStdString();
    } catch (const lm::Error& e) {
      EXPECT_EQ(e.message(), "File non valido");
    }
  }
  // A whole-data file: accepted, no rows, "Importa" does nothing.
  {
    TEsteticaFarmacoImportDlg dlg(&c, prescr);
    dlg.fname = write("tot.xml", "<EsportazioneTotFarmaci><POSOLOGIE/><FARM_PREF><Record><SNOMECOMM>X</SNOMECOMM></Record>"
                                 "</FARM_PREF></EsportazioneTotFarmaci>");
    dlg.Carica();
    EXPECT_EQ(dlg.Modello->rowCount(), 0);
    // Cleared so that the check below covers the click alone: with no rows loaded, not even the
    // confirmation may appear.
    prompter.clear();
    dlg.BtnImporta->click();
    EXPECT_TRUE(prompter.texts().isEmpty());
  }
  // A row that fails (a name longer than its column) rolls back the replacement too, named.
  const QString path = write("lungo.xml", "<Farmaci><Record><SNOMECOMM>Buono</SNOMECOMM></Record><Record><SNOMECOMM>" +
                                              QByteArray(200, 'x') + "</SNOMECOMM></Record></Farmaci>");
  {
    TEsteticaFarmacoImportDlg dlg(&c, prescr);
    dlg.listaCorrente = "Viso";
    dlg.fname = path;
    dlg.Carica();
    // Replacing empties 'Viso' before it inserts. When the second record fails, both that deletion
    // and the already inserted 'Buono' must be undone, which the comparison with before shows. The
    // message counts records from one.
    dlg.RGAzione->setCurrentIndex(1);
    prompter.answer(ui::Button::Yes);
    dlg.BtnImporta->click();
    EXPECT_TRUE(shown("Record 2")) << promptTexts();
    EXPECT_EQ(names(), before);
  }
  // A program folder that cannot take the backup: nothing is imported.
  write("file", "x");
  // 'file' is an ordinary file, so no folder can exist below it and writing the backup there must
  // fail. The variable is static so that the lambda can read it without a capture.
  static QString cartella;
  cartella = tmp.file("file") + "/bin";
  TEsteticaPrescrDlg::CartellaProgramma = [] { return cartella; };
  {
    TEsteticaFarmacoImportDlg dlg(&c, prescr);
    dlg.listaCorrente = "Viso";
    dlg.fname = write("uno.xml", "<Farmaci><Record><SNOMECOMM>Nuovo</SNOMECOMM></Record></Farmaci>");
    dlg.Carica();
    prompter.answer(ui::Button::Yes);
    dlg.BtnImporta->click();
  }
  // CartellaProgramma is static and outlives this test, so the normal folder is put back before
  // the tests that follow need it.
  TEsteticaPrescrDlg::CartellaProgramma = [] { return settings::programFolder(); };
  EXPECT_TRUE(shown("Impossibile scrivere il file")) << promptTexts();
  EXPECT_EQ(names(), before);
}

// ---------------------------------------------------------------- another configuration database

TEST_F(EsteticaCatalogo, DatabaseImportCopiesByNameAndBindsTheType) {
  // A source whose FARM_PREF has another column order and a column of its own.
  const QString src = tmp.file("altro.gdb");
  {
    db::Database d;
    d.setDatabaseName(src);
    d.setParams({"USER \"SYSDBA\" PASSWORD \"\" PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8"});
    d.setSqlDialect(1);
    d.createDatabase();
    // The order differs from the target table and EXTRA does not exist there, so a copy by
    // position would put values in the wrong columns. The source keys 1 to 3 are also taken in the
    // catalogue already.
    d.executeImmediate("create table FARM_PREF (SNOMECOMM varchar(80), EXTRA integer, ID_PATOLOGIA integer, "
                       "ID_RICETTA_PREF integer, ID_FARM_PREF integer, LISTAFARM varchar(20))");
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    for (const char* s : {"insert into FARM_PREF values ('Vitamina', 5, 4, 0, 1, 'Viso')",
                          "insert into FARM_PREF values ('Ferro', 5, 4, 0, 2, 'Viso')",
                          "insert into FARM_PREF values ('Crema', 5, 1, 0, 3, 'Viso')"}) {
      q.setSQL(s);
      q.execute();
    }
    // Committed and closed before the import opens the file, since its own connection would not
    // see pending rows.
    tr.commit();
    d.close();
  }
  cfg("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
      "(5, 0, 'Vecchio', 4, 'Viso')");
  auto& c = catalogue();
  // The first case keeps the old item of type 4, the second deletes it before copying. The third
  // is not an integer; put into the SQL as text it would hold for rows of every type, so it must
  // be refused before the deletion, and 'Vecchio' stays.
  const struct {
    QString tipo;
    bool cancella;
    QStringList tipo4;
  } cases[] = {
      {"4", false, {"Ferro", "Vecchio", "Vitamina"}},
      {"4", true, {"Ferro", "Vitamina"}},
      {"4 or 1=1", true, {"Vecchio"}},  // refused before anything
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tipo.toStdString() + (k.cancella ? " cancella" : ""));
    // Imported rows get keys from the generator, above the seeded 11, so this removes what the
    // previous pass brought in.
    cfg("delete from FARM_PREF where ID_FARM_PREF > 11");
    // Restores 'Vecchio' whether or not the previous pass deleted it; a plain insert could meet
    // the row still there.
    cfg("update or insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
        "(5, 0, 'Vecchio', 4, 'Viso') matching (ID_FARM_PREF, ID_RICETTA_PREF)");
    TEsteticaImportadaGdbDlg dlg(&c, prescr);
    EXPECT_EQ(lmtest::ForeignTexts(&dlg).join("\n"), "");  // an Italian title
    dlg.lista = "Viso";
    dlg.EditTipo->setText(k.tipo);
    dlg.CheckCancella->setChecked(k.cancella);
    prompter.clear();
    ui::RunGuarded("test", [&] { dlg.ApriFile(src); });
    prompter.answer(ui::Button::Yes);
    dlg.BtnImporta->click();
    EXPECT_EQ(cfgRows("select SNOMECOMM from FARM_PREF where ID_PATOLOGIA = 4 and ID_RICETTA_PREF = 0 order by 1"), k.tipo4)
        << promptTexts();
  }
  // The prompter is cleared on each pass, so this message comes from the last case.
  EXPECT_TRUE(shown("non è un numero intero"));
}

// ---------------------------------------------------------------- protocols

TEST_F(EsteticaCatalogo, ProtocolsAreBuiltWithThePickerAndAppliedBySkinType) {
  // Maintenance: a new protocol in an empty list gets VIEWID 1; members through the picker, never twice.
  {
    TEsteticaProtocolloDlg dlg(nullptr, prescr);
    dlg.ImpostaPersonalizzazione();
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.BtnOk->text(), "Esci");
    EXPECT_TRUE(dlg.BtnAnnulla->isHidden());
    // 'Base' and 'Pelle secca', the two protocols of the preset list.
    EXPECT_EQ(dlg.cxGrid1DBTableView1->rowCount(), 2);
    prompter.answerText("Nuova Lista");
    dlg.findChild<QAction*>("ActionNuovaLista")->trigger();
    prompter.answerText("Viso chiaro");
    dlg.BtnNuovo->click();
    // VIEWID is counted within the list: 'Protocolli' already uses 1 and 2, and the new list still
    // begins at 1.
    EXPECT_EQ(cfgRows("select VIEWID || LISTAFARM from RICETTA_PREF where DESCRIZIONE = 'Viso chiaro'"),
              QStringList{"1Nuova Lista"});
    dmtest::whenShown<TEsteticaFarmacoSelectDlg>([](TEsteticaFarmacoSelectDlg& p) {
      EXPECT_TRUE(p.BtnNuovo->isVisible());
      EXPECT_FALSE(p.BtnProtocolli->isVisible());
      // "Salva e continua" with an existing name in another letter case hands that item over.
      dmtest::whenShown<TEsteticaFarmacoInsertDlg>([](TEsteticaFarmacoInsertDlg& d) {
        // Differs from item 2, 'Siero Notte', only in letter case, so it is reported as existing
        // and that item is passed to the picker instead of a new one being made.
        QTest::keyClicks(d.EditNome, "SIERO NOTTE");
        d.BtnSalvaContinua->click();
        d.BtnAnnulla->click();
      });
      p.BtnNuovo->click();
      // Asks for item 2 again after the entry dialog handed it over; the member list checked below
      // must hold '2' only once.
      p.ID_FARM_PREF_LAST = 2;
      p.BtnAdd->click();  // already a member: no second row
      // Finds the item by its name in column 3, so the test does not depend on the grid's sort
      // order. BtnOk then adds the current row, item 1.
      for (int r = 0; r < p.cxGrid1TbView->rowCount(); ++r)
        if (p.cxGrid1TbView->index(r, 3).data().toString() == "Crema Idratante")
          p.cxGrid1->setCurrentIndex(p.cxGrid1TbView->index(r, 3));
      p.BtnOk->click();
    });
    dlg.BtnAggiungi->click();
    EXPECT_TRUE(shown("SIERO NOTTE esiste già.")) << promptTexts();
    EXPECT_EQ(cfgRows("select m.SNOMECOMM from FARM_PREF m join RICETTA_PREF r on r.ID_RICETTA_PREF = m.ID_RICETTA_PREF "
                   "where r.DESCRIZIONE = 'Viso chiaro' order by 1"),
              (QStringList{"1", "2"}));
    EXPECT_EQ(names().size(), 3);  // no item made by the refused name
    // "Preferito" three times: 1, 2, then empty.
    QStringList stati;
    for (int i = 0; i < 3; ++i) {
      // Looked up again on each round, so that no item pointer is used after the action has run,
      // which may rebuild the tree.
      QTreeWidgetItem* crema = dlg.cxGrid2->findItems("Crema Idratante", Qt::MatchRecursive, 2).value(0);
      ASSERT_TRUE(crema);
      dlg.cxGrid2->setCurrentItem(crema);
      dlg.ActionPreferito->trigger();
      // The state is kept on the catalogue item itself, key 1, not on the protocol's member row. A
      // null reads as 0, so the third value covers an emptied field.
      stati << cfgRows("select coalesce(STATO, 0) from FARM_PREF where ID_FARM_PREF = 1").value(0);
    }
    EXPECT_EQ(stati, (QStringList{"1", "2", "0"}));
    dlg.BtnOk->click();
  }
  // Apply mode for skin type 3: "Pelle secca" selected; ticked members go to the prescription.
  settings::UserRegistry reg;
  // The part above worked in 'Nuova Lista'; the remembered list is set back so that the dialog
  // opens where 'Pelle secca' is.
  if (reg.OpenKey("\\software\\quor software\\lumetra\\estetica", true)) reg.WriteString("CBComboListeProtocolli", "Protocolli");
  // 'Pelle secca' is seeded with TIPO 3, and this skin type is what makes the dialog select it
  // instead of 'Base'.
  prescr->IdxBiotipo = 3;
  dmtest::whenShown<TEsteticaProtocolloDlg>([](TEsteticaProtocolloDlg& d) {
    EXPECT_FALSE(d.Personalizzazione());
    EXPECT_EQ(d.IBRicetta->fieldByName("DESCRIZIONE").asString(), "Pelle secca");
    EXPECT_EQ(d.cxGrid2->topLevelItemCount(), 2);  // grouped by sub-type
    d.CheckTutti->setChecked(true);
    d.BtnOk->click();
  });
  // The prescription dialog is never shown in this test, so its header and line datasets are
  // opened by hand before the protocol writes to them.
  prescr->Testa()->open();
  prescr->Righe()->open();
  ApplicaProtocollo(*prescr);
  QStringList righe;
  ds::DataSet* r = prescr->Righe();
  for (r->first(); !r->eof(); r->next()) righe << r->fieldByName("SNOMECOMM").asString();
  // Sorted because the order in which the lines are written is not part of what is checked.
  righe.sort();
  EXPECT_EQ(righe, (QStringList{"Crema Idratante", "Siero Notte"}));
  // The posology cell's button (not its drop-down) writes the chosen text into the line.
  TPosologiaDelegate cella(prescr, nullptr);
  QWidget host;
  // The index is invalid on purpose: the button writes to the current line of the dataset, not
  // through the model. After the loop above the cursor rests on the last line, which is the one
  // read back at the end.
  QWidget* editor = cella.createEditor(&host, {}, QModelIndex());
  dmtest::whenShown<TEsteticaPosologieDlg>([](TEsteticaPosologieDlg& l) {
    l.cxGrid1->selectRow(0);
    l.BtnOk->click();
  });
  editor->findChild<QToolButton*>("BtnPosologia")->click();
  EXPECT_EQ(prescr->Righe()->fieldByName("POSOLOGIA").asString(), "mattina");
}

TEST_F(EsteticaCatalogo, ProtocolFilesRoundTripAndAnImportIsOneUnit) {
  TEsteticaProtocolloDlg dlg(nullptr, prescr);
  dlg.ImpostaPersonalizzazione();
  dlg.show();
  QCoreApplication::processEvents();
  // The single export writes the current protocol, so the cursor must be on 'Pelle secca' first.
  ASSERT_TRUE(dlg.IBRicetta->locate("DESCRIZIONE", "Pelle secca"));
  const QString one = tmp.file("Protoc_Pelle secca.xml");
  prompter.answerText(one);
  dlg.findChild<QAction*>("ActionEsportaProtocollo")->trigger();
  const QString list = tmp.file("ProtocolliProtocolli.xml");
  prompter.answerText(list);
  dlg.findChild<QAction*>("ActionEsportaLista")->trigger();
  EXPECT_TRUE(shown("Esportazione effettuta con successo"));
  // Another practice: one item renamed in another letter case, one gone.
  cfg("update FARM_PREF set SNOMECOMM = 'CREMA IDRATANTE' where ID_FARM_PREF = 1");
  cfg("delete from FARM_PREF where ID_FARM_PREF = 2");
  // The first file holds 'Pelle secca' alone, the second the whole list, 'Base' included. With the
  // original that makes three protocols of that name, and two imports of two members each give the
  // four new member rows. 'Siero Notte' is created by the first import and found by the second.
  dlg.ImportaFile(one, false);
  dlg.ImportaFile(list, true);
  EXPECT_EQ(cfgRows("select count(*) from RICETTA_PREF where DESCRIZIONE = 'Pelle secca'"), QStringList{"3"});
  // The item equal ignoring case is reused; the missing one is made once, in the protocol list.
  EXPECT_EQ(names(), (QStringList{"CREMA IDRATANTE|Viso", "Emocromo|Corpo", "Siero Notte|Protocolli"}));
  EXPECT_EQ(cfgRows("select count(*) from FARM_PREF where ID_RICETTA_PREF > 2"), QStringList{"4"});  // "Base" has none
  // Bad files: the message, nothing written.
  const struct {
    QByteArray xml;
    bool lista;
    QString message;
  } bad[] = {
      {"<EsportazioneProtocolliLista/>", false, "File xml non corretto"},
      {"non xml", true, "File xml non corretto"},
      {"<EsportazioneProtocollo><FARM_PREF/></EsportazioneProtocollo>", false,
       "Tabella PROTOCOLLI non presente. operazione non effettuata"},
      {"<EsportazioneProtocolliLista><Record><RICETTA_PREF><Record><DESCRIZIONE>X</DESCRIZIONE></Record></RICETTA_PREF>"
       "</Record></EsportazioneProtocolliLista>",
       true, "Tabella FARM_PREF non presente. operazione non effettuata"},
      {"<EsportazioneProtocollo><RICETTA_PREF><Record><DESCRIZIONE>X</DESCRIZIONE></Record></RICETTA_PREF><FARM_PREF>"
       "<Record><SNOMECOMM>Nuovo</SNOMECOMM><ID_PATOLOGIA>uno</ID_PATOLOGIA></Record></FARM_PREF></EsportazioneProtocollo>",
       false, "valore non numerico"},
  };
  const QStringList before = cfgRows("select count(*) from RICETTA_PREF") + cfgRows("select count(*) from FARM_PREF");
  for (const auto& b : bad) {
    try {
      dlg.ImportaFile(write("bad.xml", b.xml), b.lista);
      ADD_FAILURE() << b.xml.toStdString();
    } catch (const lm::Error& e) {
      // Compared with contains(), so a message may carry more detail around the expected text.
      EXPECT_TRUE(e.message().contains(b.message)) << e.message().toStdString();
    }
  }
  EXPECT_EQ(cfgRows("select count(*) from RICETTA_PREF") + cfgRows("select count(*) from FARM_PREF"), before);
}

// ---------------------------------------------------------------- ingredients

TEST_F(EsteticaCatalogo, IngredientNameFollowsTheConfigurationDatabase) {
  // Only the file name changes; host, port, protocol and folder are kept. It begins after the last
  // slash or backslash or, when there is no folder, after the host's colon: 'server:CONFIG.GDB'
  // gives 'server:inci.gdb'.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/db/CONFIG.GDB", "/srv/db/inci.gdb"},
      {"server:/srv/db/CONFIG.GDB", "server:/srv/db/inci.gdb"},
      {"server/3051:C:\\Lumetra\\db\\CONFIG.GDB", "server/3051:C:\\Lumetra\\db\\inci.gdb"},
      {"inet://server/srv/CONFIG.GDB", "inet://server/srv/inci.gdb"},
      {"server:CONFIG.GDB", "server:inci.gdb"},
      {"CONFIG.GDB", "inci.gdb"},
  };
  for (const auto& [config, inci] : cases) EXPECT_EQ(NomeDatabaseInci(config), inci) << config;
}

TEST_F(EsteticaCatalogo, IngredientTableSearchesEditsAndCommitsAtClose) {
  // Made by the start-up beside the configuration database; missing: the database error, no dialog.
  const QString file = QFileInfo(configPath()).absolutePath() + "/inci.gdb";
  // The file must really be gone, or the missing-database check that follows would prove nothing.
  ASSERT_TRUE(QFile::remove(file));
  TEsteticaInciDlg missing(nullptr);
  missing.ptrConfig = dmshared::ConfigDatabase(*dm);
  EXPECT_THROW(missing.Apri(), std::exception);
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(dbcheck::EnsureInciDatabase(configPath()));
  // The time is printed for information only; no limit is checked.
  std::printf("inci.gdb made in %lld ms\n", t.elapsed());
  {
    TEsteticaInciDlg dlg(nullptr);
    dlg.ptrConfig = dmshared::ConfigDatabase(*dm);
    dlg.Apri();
    dlg.show();
    const int all = dlg.IBInci->recordCount();
    EXPECT_EQ(all, 10);
    // Finds the one match although the letters are lower case and stand at the start of the second
    // word, so the search ignores case and looks inside the name.
    dlg.EditInci->setText("aci");  // HYALURONIC ACID
    EXPECT_EQ(dlg.IBInci->recordCount(), 1);
    dlg.EditItaliano->setText("ACIDO");  // the first box emptied, the Italian names searched
    EXPECT_TRUE(dlg.EditInci->text().isEmpty());
    EXPECT_EQ(dlg.cxGrid1DBTableView1->index(0, 1).data().toString(), "Acido ialuronico");
    dlg.EditItaliano->setText("50%'");  // quotes and "%" are plain text
    EXPECT_EQ(dlg.IBInci->recordCount(), 0);
    dlg.EditItaliano->clear();
    EXPECT_EQ(dlg.IBInci->recordCount(), all);
    dlg.BtnNuovo->click();
    // BtnNuovo has put the dataset into insert state, so the fields can be set directly, as the
    // grid would do; BtnSalva posts the row.
    dlg.IBInci->fieldByName("INCI").setAsString("NIACINAMIDE");
    dlg.IBInci->fieldByName("ID_CATEGORIA").setAsInteger(2);
    dlg.BtnSalva->click();
    // recNo() counts from one and model rows from zero. Column 3 shows the category's name, so the
    // stored number 2 has to appear as 'Umettanti'.
    EXPECT_EQ(dlg.cxGrid1DBTableView1->index(dlg.IBInci->recNo() - 1, 3).data().toString(), "Umettanti");
    dlg.BtnEsci->click();
  }
  // A second connection sees the row only if closing the dialog committed it. Its ID is 11, the
  // next after the ten rows the table starts with.
  cfgtest::Conn inci(file);
  inci.tr.start();
  db::Query q(&inci.db, &inci.tr);
  q.setSQL("select ID from INCI where INCI = 'NIACINAMIDE'");
  EXPECT_EQ(q.scalar().toInt(), 11);
}

TEST_F(EsteticaCatalogo, IngredientDatabaseOnTheServerIsReachedAsHostAndFolder) {
  const lmtest::TestServer server = lmtest::testServer();
  if (!server.available()) GTEST_SKIP() << "no Firebird server on loopback";
  const QString local = server.dir + "/inci.gdb";
  // Removes a file left by an earlier run, so that the ten rows counted below come from a newly
  // made database.
  QFile::remove(local);
  ASSERT_TRUE(dbcheck::EnsureInciDatabase(server.dir + "/CONFIG.GDB"));
  // The test creates the file under its own account while the server may run under another, so
  // read and write are opened to all accounts.
  QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ReadGroup | QFile::WriteGroup);
  // This connection is never opened here; the dialog takes the database name and login from it to
  // build its own.
  db::Database config;
  config.setDatabaseName(server.connectionString("CONFIG.GDB"));
  config.setParams({"user_name=SYSDBA", "password=" + server.password});
  TEsteticaInciDlg dlg(nullptr);
  dlg.ptrConfig = &config;
  dlg.Apri();
  EXPECT_EQ(dlg.Database()->databaseName(), server.connectionString("inci.gdb"));
  EXPECT_EQ(dlg.IBInci->recordCount(), 10);
  // dlg itself lives until the end of the test, so it is closed explicitly before the file is
  // removed.
  dlg.reject();
  QFile::remove(local);
}

}  // namespace
