// The prescription and catalogue dialogs on the aesthetic chart of a patient file
// (the chart's fixture), driven by their controls; the catalogue on the
// configuration database of the test's program folder.
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include "DataSetModel.h"
#include "DMClt.h"
#include "EsteticaDialogs.h"
#include "EsteticaFarmacoSelectDlg.h"
#include "EsteticaFixture.h"
#include "EsteticaPrescrDlg.h"
#include "MemDataSet.h"
#include "Report.h"
#include "SqlDataSet.h"

namespace {

// Drives the prescription dialog and its item catalogue through their buttons, lists and data
// sets, then checks the rows that reach the patient file and the configuration database. SetUp
// fills a small catalogue of four items in two lists, which the tests pick from, filter, rename or
// empty. Dialogs that block their caller are handled by callbacks registered before the click that
// opens them; these callbacks also close the dialog, so control returns to the test. The
// prescription dialog itself is mostly shown without a modal loop and kept in one guarded pointer.
class EsteticaPrescr : public EsteticaWindow {
protected:
  void SetUp() override {
    EsteticaWindow::SetUp();
    // Two lists; "Esami" items are type 0.
    for (const char* s :
         {"insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SCODMINSAN, SPOSOLOGIA, ID_PATOLOGIA, LISTAFARM, "
          "ID_AZIENDA, STIPO, ID_BIOTIPO) values (1, 0, 'Crema Idratante', 'C1', 'mattina e sera', 1, 'Viso', 1, '1', 2)",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SPOSOLOGIA, ID_PATOLOGIA, LISTAFARM, ID_BIOTIPO) "
          "values (2, 0, 'Siero Notte', 'la sera', 1, 'Viso', 5)",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
          "(3, 0, 'Emocromo', 0, 'Viso')",
          "insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
          "(4, 0, 'Ferro', 4, 'Corpo')",
          "insert into POSOLOGIE (ID_POSOLOGIE, DESCRIZIONE, TIPO, ID) values (100, 'Marca Uno', '1', 1)",
          "set generator ID_FARM_PREF_GEN to 4", "set generator ID_POSOLOGIE_GEN to 100"})
      cfg(s);
    // The fixture's prescriptions were written without their generators.
    sql("set generator ID_PRESCRIZIONE to 10");
    // New prescriptions and lines get ids above 10, clear of the low ids typed in by the fixture,
    // such as prescription 1 of patient 12.
    sql("set generator ID_PRESCR_DETT_GEN to 10");
    settings::UserRegistry r;
    // The catalogue opens on the list remembered here. The row counts below rely on it being
    // "Viso", and "Ferro", which is in "Corpo", needs a change of list first.
    if (r.OpenKey("\\software\\quor software\\lumetra\\estetica", true)) r.WriteString("CBComboListeFarmaci", "Viso");
  }
  void TearDown() override {
    // The dialog goes before the chart that owns it. When a test has already deleted it, the
    // pointer is null and the delete does nothing.
    delete dlg;
    EsteticaWindow::TearDown();
  }
  // Cleared by Qt when the dialog is destroyed, whether by a test or by its owner, so it does not
  // dangle between two openings.
  QPointer<TEsteticaPrescrDlg> dlg;
  // The dialog as the chart makes it, shown without a modal loop.
  TEsteticaPrescrDlg& show(bool nuova, QWidget* owner = nullptr) {
    dlg = new TEsteticaPrescrDlg(owner ? owner : chart());
    dlg->FcurOp = "AB";
    // Set before showing, because opening acts on it: true writes the prescription row at once,
    // false brings up the patient's list when a patient is open.
    dlg->isnuova = nuova;
    dlg->show();
    QCoreApplication::processEvents();
    return *dlg;
  }
  // The picker or the catalogue, when it shows: the row of that name chosen, then act.
  void inCatalogue(const QString& name, std::function<void(TEsteticaFarmacoSelectDlg&)> act) {
    // Name and action are captured by value, since the callback runs after this method has
    // returned. The action must close the dialog, or the click that opened it does not come back.
    dmtest::whenShown<TEsteticaFarmacoSelectDlg>([name, act](TEsteticaFarmacoSelectDlg& c) {
      // Column 3 holds the item name. When the current list does not contain it, the selection
      // stays as it was and the action has to choose for itself.
      for (int r = 0; r < c.cxGrid1TbView->rowCount(); ++r)
        if (c.cxGrid1TbView->index(r, 3).data().toString() == name) c.cxGrid1->setCurrentIndex(c.cxGrid1TbView->index(r, 3));
      act(c);
    });
  }
  void answerAsk(int choice) {
    dmtest::whenShown<QDialog>([choice](QDialog& d) {
      // Checks that the dialog caught is the question and not another one that happened to open.
      ASSERT_EQ(d.objectName(), "TEsteticaPrescrNuovaAskDlg");
      d.findChild<QRadioButton*>(QString("RadioScelta%1").arg(choice))->setChecked(true);
      d.findChild<QPushButton*>("BtnOK")->click();
    });
  }
  // date|name|posology|quantity of the patient's lines
  QStringList lines(int patient) {
    QStringList out;
    // Reads the patient file directly instead of asking the dialog's data set, so the tests see
    // what was stored. Ordering by line id gives the order of entry, which lets a test take the
    // last line as the newest.
    auto d = pattest::open(file);
    pattest::run(d.get(),
                 QString("select p.DATA, d.SNOMECOMM, d.POSOLOGIA, d.Q from PRESCR_DETT d join PRESCRIZIONE p on "
                         "p.CODICE_CLIENTE = d.CODICE_CLIENTE and p.ID_PRESCRIZIONE = d.ID_PRESCRIZIONE where "
                         "d.CODICE_CLIENTE = %1 order by d.ID_PRESCR_DETT").arg(patient),
                 [&](db::Query& q) {
                   while (q.next())
                     out << q.value(0).asDate().toString("yyyy-MM-dd") + "|" + q.value(1).asString() + "|" +
                                q.value(2).asString() + "|" + q.value(3).asString();
                 });
    return out;
  }
  int heads(int patient) {
    // count(*) returns one row even when there are no prescriptions, so first() has something to
    // take.
    return rows(QString("select count(*) from PRESCRIZIONE where CODICE_CLIENTE = %1").arg(patient)).first().toInt();
  }
  static QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }
};

TEST_F(EsteticaPrescr, NewPrescriptionTakesPickedItemsOnceAndAnEmptyOneIsNotKept) {
  open(16);
  // Closed without lines: no row left.
  show(true);
  EXPECT_TRUE(dlg->PanelLista->isHidden());
  // The row exists from the moment the dialog opens; leaving without lines deletes it again, and
  // nothing is then marked as changed.
  EXPECT_EQ(heads(16), 1);
  dlg->BtnEsci->click();
  EXPECT_EQ(heads(16), 0);
  EXPECT_FALSE(dlg->isDirtyPrescr);
  delete dlg;
  // "Applica" then OK adds the item once; no question on a new prescription.
  show(true);
  dlg->AdvOfficeRadioGroup1->setCurrentIndex(0);  // Cosmetici
  inCatalogue("Crema Idratante", [](TEsteticaFarmacoSelectDlg& c) {
    EXPECT_TRUE(c.BtnAdd->isVisible());
    EXPECT_FALSE(c.BtnNuovo->isVisible());
    EXPECT_FALSE(c.BtnProtocolli->isVisible());
    EXPECT_EQ(c.CBVisualizza->currentText(), "Cosmetici");
    EXPECT_EQ(c.cxGrid1TbView->rowCount(), 2);  // the cosmetics of list "Viso"
    // "Applica" adds the item and leaves the picker open. OK would add the selected row as well,
    // but finds it already there, so a single line results.
    c.BtnAdd->click();
    c.BtnOk->click();
  });
  dlg->BtnAggiungi->click();
  // The posology is copied from the catalogue and the quantity starts at 1.
  EXPECT_EQ(lines(16), QStringList{today() + "|Crema Idratante|mattina e sera|1"});
  EXPECT_TRUE(shown("Crema Idratante aggiunto."));
  // The same item again, in another letter case of the typed name: refused.
  dlg->IBFarmaci->setFiltered(false);
  // With the filter off, the search covers the whole catalogue and not only the kind and list last
  // shown.
  ASSERT_TRUE(dlg->IBFarmaci->locate("SNOMECOMM", "Crema Idratante"));
  dlg->ActionAdd->trigger();
  EXPECT_TRUE(shown("Crema Idratante già inserito."));
  EXPECT_EQ(lines(16).size(), 1);
  // A name typed in the grid that is a catalogue item's brings its posology.
  ds::DataSet* r = dlg->Righe();
  r->append();
  r->fieldByName("SNOMECOMM").setAsString("siero notte");
  // Posting is what matches the typed name with the catalogue, ignoring case: "siero notte" is
  // stored in the catalogue's spelling, with its posology and quantity 1.
  r->post();
  EXPECT_EQ(lines(16).last(), today() + "|Siero Notte|la sera|1");
  dlg->BtnEsci->click();
  EXPECT_TRUE(dlg->isDirtyPrescr);
  EXPECT_EQ(heads(16), 1);
}

TEST_F(EsteticaPrescr, AnotherDaysPrescriptionAsksWhereTheItemsGo) {
  // Answer 0 opens a second prescription dated today, 1 adds the item to the one of 2025-02-01, 2
  // gives up and leaves everything as it was.
  const struct {
    int answer;
    int heads;
    QStringList lines;
  } cases[] = {
      {0, 2, {"2025-02-01|Crema idratante||", "2025-02-01|Integratore||", today() + "|Ferro||1"}},
      {1, 1, {"2025-02-01|Crema idratante||", "2025-02-01|Integratore||", "2025-02-01|Ferro||1"}},
      {2, 1, {"2025-02-01|Crema idratante||", "2025-02-01|Integratore||"}},
  };
  open(12);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.answer);
    // The cases share one patient file, so each starts by removing what the previous one added;
    // prescription 1 is the fixture's own and stays.
    sql("delete from PRESCR_DETT where SNOMECOMM = 'Ferro'");
    sql("delete from PRESCRIZIONE where CODICE_CLIENTE = 12 and ID_PRESCRIZIONE <> 1");
    show(false);
    EXPECT_FALSE(dlg->PanelLista->isHidden());
    // The question comes before the picker. After answer 2 no picker opens, so none is awaited.
    answerAsk(k.answer);
    if (k.answer != 2)
      inCatalogue("Ferro", [](TEsteticaFarmacoSelectDlg& c) {
        c.CBComboListeFarmaci->setCurrentIndex(c.CBComboListeFarmaci->findText("Corpo"));
        // The index is set from code, so the handler for a chosen list is called by hand to reload
        // the rows.
        c.ListaScelta(c.CBComboListeFarmaci->currentIndex());
        // The helper looked for the name while "Viso" was still shown, where "Ferro" does not
        // appear; the row is chosen again now that "Corpo" is loaded.
        for (int r = 0; r < c.cxGrid1TbView->rowCount(); ++r)
          if (c.cxGrid1TbView->index(r, 3).data().toString() == "Ferro")
            c.cxGrid1->setCurrentIndex(c.cxGrid1TbView->index(r, 3));
        c.BtnOk->click();
      });
    dlg->AdvOfficeRadioGroup1->setCurrentIndex(4);
    dlg->BtnAggiungi->click();
    EXPECT_EQ(heads(12), k.heads);
    EXPECT_EQ(lines(12), k.lines);
    dlg->BtnEsci->click();
    delete dlg;
  }
}

TEST_F(EsteticaPrescr, WithoutPatientOnePrescriptionInMemoryAndPlaceholdersInPrint) {
  open(16);
  dm->Action("ActionChiudiAn")->trigger();
  QCoreApplication::processEvents();
  show(false);
  // With no patient open the lines live in a memory table, and the list panel stays hidden even
  // though isnuova is false.
  EXPECT_TRUE(dlg->Memoria());
  EXPECT_TRUE(dlg->PanelLista->isHidden());
  ASSERT_TRUE(dlg->IBFarmaci->locate("SNOMECOMM", "Ferro"));
  dlg->ActionAddExecute(true);
  EXPECT_EQ(dlg->MemPrescr_dett->recordCount(), 1);
  // Lines in memory are numbered from 1 by the dialog; the database generator, set to 10, plays no
  // part.
  EXPECT_EQ(dlg->MemPrescr_dett->fieldByName("ID_PRESCR_DETT").asInteger(), 1);
  dlg->frxReport->LoadFromFile(realBin + "/report/Estetica_prescr/Estetica_prescr.fr3");
  EXPECT_EQ(dlg->PrimaDiStampa(), 0);
  // A report variable holds a quoted text literal, hence the inner apostrophes. It can be asked
  // for with or without double quotes around its name, as the next check does.
  EXPECT_EQ(dlg->frxReport->Variable("Cognome"), "'Cognome paziente'");
  EXPECT_EQ(dlg->frxReport->Variable("\"CF\""), "'CF paziente'");
  EXPECT_EQ(dlg->frxReport->Variable("Paziente"), "''");
  dlg->BtnEsci->click();
}

TEST_F(EsteticaPrescr, PrintsLinesNotesAndPatientToPdf) {
  // The doubled apostrophe is SQL quoting; the stored surname is D'ANGELO.
  sql("update ANAGRAFICA set NOME = 'ANNA', COGNOME = 'D''ANGELO' where CODICE_CLIENTE = 16");
  open(16);
  show(true);
  ASSERT_TRUE(dlg->IBFarmaci->locate("SNOMECOMM", "Siero Notte"));
  dlg->ActionAddExecute(true);
  // The stock template of the group; the notes typed in the editor.
  dlg->frxReport->LoadFromFile(realBin + "/report/Estetica_prescr/Estetica_prescr.fr3");
  dlg->cxDBRichEditNote->setPlainText("Evitare il sole");
  // SendMessage returns only after the dialog has handled the message, so the variables checked
  // next are already filled. The result 0 lets the print go on.
  EXPECT_EQ(ipc::SendMessage(dlg->Handle(), 1025, 0, 0), 0);
  EXPECT_FALSE(shown("Le note non verranno stampate"));
  // The apostrophe is doubled again because the value is itself a quoted literal; the PDF below
  // shows it once.
  EXPECT_EQ(dlg->frxReport->Variable("\"Cognome\""), "'D''ANGELO'");
  QTemporaryDir dir;
  const QString pdf = dir.filePath("prescrizione.pdf");
  ASSERT_TRUE(dlg->frxReport->PrepareReport()) << dlg->frxReport->ErrorText().toStdString();
  ASSERT_TRUE(dlg->frxReport->ExportPdf(pdf)) << dlg->frxReport->ErrorText().toStdString();
  QProcess p;
  // The final "-" sends the text to standard output, and -layout keeps words of one printed line
  // together. If the program cannot be started, the wait below fails.
  p.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Prescrizione per ANNA D'ANGELO")) << text.toStdString();
  EXPECT_TRUE(text.contains("Siero Notte"));
  EXPECT_TRUE(text.contains("la sera"));
  EXPECT_TRUE(text.contains("Evitare il sole"));
  // A template without "frxNote": the warning, and the print still goes on.
  rpt::Template t = dlg->frxReport->Model();
  // The notes band is removed from a copy of the template, which then replaces the one in the
  // report.
  std::erase_if(t.bands, [](const rpt::Band& b) { return b.dataSet == "frxNote"; });
  dlg->frxReport->Model() = t;
  EXPECT_EQ(ipc::SendMessage(dlg->Handle(), 1025, 0, 0), 0);
  EXPECT_TRUE(shown("Le note non verranno stampate perchè il report non lo prevede"));
  dlg->BtnEsci->click();
}

TEST_F(EsteticaPrescr, PrescriviKindChoosesTheTemplateAtItsPosition) {
  open(16);
  show(true);
  // Opening may already have sent such messages, so only the increase from here on is compared.
  const int before = main->count(MsgCaricaReport);
  dlg->ComboBoxReport->clear();
  dlg->ComboBoxReport->addItems({"Cosmetici", "Farmaci"});
  dlg->ComboBoxReport->setCurrentIndex(0);
  dlg->CaricaMenuReport();
  // The position of the kind is the position of the template: kind 1 selects the second entry,
  // "Farmaci", and asks for one load.
  dlg->AdvOfficeRadioGroup1->setCurrentIndex(1);
  EXPECT_EQ(dlg->ComboBoxReport->currentIndex(), 1);
  EXPECT_EQ(dlg->ReportElenco->title(), "Report Corrente (Farmaci)");
  EXPECT_EQ(main->count(MsgCaricaReport), before + 1);
  // A kind beyond the templates leaves the current one.
  dlg->AdvOfficeRadioGroup1->setCurrentIndex(3);
  EXPECT_EQ(dlg->ComboBoxReport->currentIndex(), 1);
  EXPECT_EQ(main->count(MsgCaricaReport), before + 1);
  // Remembered for the next opening.
  dlg->BtnEsci->click();
  delete dlg;
  show(true);
  // The kind is remembered even though no template matched it.
  EXPECT_EQ(dlg->AdvOfficeRadioGroup1->currentIndex(), 3);
  dlg->BtnEsci->click();
}

TEST_F(EsteticaPrescr, CatalogueFiltersSearchAndLists) {
  open(16);
  // Declared before the catalogue, which works on its data sets, and therefore destroyed after it.
  TEsteticaPrescrDlg prescr(chart());  // hidden, as the chart's opener makes it
  // Seeded types and sub-types on first showing: a hidden dialog seeds through its catalogue opener's path.
  prescr.Store().SeminaKinds();
  for (int k = 0; k < 4; ++k) {
    // Closed and opened again so that the four data sets read the rows just seeded.
    prescr.Kind(k)->close();
    prescr.Kind(k)->open();
  }
  TEsteticaFarmacoSelectDlg c(chart(), &prescr);
  c.sottotipo = 0;
  // The mode and the sub-type are set before showing, so the first display already uses them.
  c.ModoManutenzione();
  c.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(c.CBComboListeFarmaci->currentText(), "Viso");
  EXPECT_EQ(c.CBTipo->currentText(), "Cosmetici");
  EXPECT_EQ(c.cxGrid1TbView->rowCount(), 2);
  EXPECT_EQ(c.cxGrid1TbView->index(0, 6).data().toString(), "Marca Uno");  // brand by its description
  // The item's skin type is stored as the number 2 and shown by name.
  EXPECT_EQ(c.cxGrid1TbView->index(0, 9).data().toString(), "Pelle Secca");
  // "Visualizza" on "Esami": the type follows, four columns hidden.
  c.VisualizzaClick(2);
  EXPECT_EQ(c.CBTipo->currentText(), "Esami");
  EXPECT_EQ(c.cxGrid1TbView->rowCount(), 1);
  for (int col : {5, 6, 7, 8}) EXPECT_TRUE(c.cxGrid1->isColumnHidden(col));
  // A type whose name is not a "Visualizza" entry leaves it without a selection.
  c.CBTipo->setCurrentIndex(c.CBTipo->findText("Tutori Elastocompressivi"));
  c.ApplicaFiltri();
  EXPECT_EQ(c.CBVisualizza->currentIndex(), -1);
  EXPECT_EQ(c.cxGrid1TbView->rowCount(), 0);
  // The search drops the choices' conditions, which still show.
  c.EditRicerca->setText("notte");
  // The search ignores case: "notte" finds "Siero Notte" although the chosen type has no items.
  EXPECT_EQ(c.cxGrid1TbView->rowCount(), 1);
  EXPECT_EQ(c.CBTipo->currentText(), "Tutori Elastocompressivi");
  // Skin type alone.
  c.NoFiltri();
  // Three and not four: the chosen list still applies, and "Ferro" belongs to "Corpo".
  EXPECT_EQ(c.cxGrid1TbView->rowCount(), 3);
  EXPECT_TRUE(c.EditRicerca->text().isEmpty());
  c.CBBioTipo->setCurrentIndex(5);
  c.ApplicaFiltri();
  EXPECT_EQ(c.cxGrid1TbView->rowCount(), 1);
  // Lists: a name in use chooses that list; renamed (quotes); deleted down to "Lista".
  prompter.answerText("Corpo");
  // "Corpo" exists already, so no third list is made and the existing one becomes current.
  c.NuovaLista();
  EXPECT_EQ(c.CBComboListeFarmaci->count(), 2);
  EXPECT_EQ(c.listaFarmcacoFilter, "Corpo");
  prompter.answerText("Corpo d'estate");
  c.RinominaLista();
  // Renaming rewrites the list name on the items themselves; the apostrophe in the new name must
  // survive the SQL.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from FARM_PREF where LISTAFARM = 'Corpo'").toInt(), 0);
  EXPECT_EQ(c.CBComboListeFarmaci->currentText(), "Corpo d'estate");
  for (int i = 0; i < 2; ++i) {
    prompter.answer(ui::Button::Yes);
    // Each deletion asks first. Two of them use up both lists, and the selector falls back to the
    // single entry "Lista".
    c.EliminaLista();
  }
  EXPECT_EQ(c.CBComboListeFarmaci->count(), 1);
  EXPECT_EQ(c.CBComboListeFarmaci->currentText(), "Lista");
}

TEST_F(EsteticaPrescr, CatalogueRefusesATakenNameAndFarmaciImpFillsAnEmptyOne) {
  open(16);
  {
    TEsteticaPrescrDlg prescr(chart());
    ds::SqlDataSet* f = prescr.IBFarmaci;
    f->append();
    f->fieldByName("SNOMECOMM").setAsString("FERRO");
    // The duplicate check ignores case, so "FERRO" collides with "Ferro". The post is aborted
    // after the message and the row stays in insertion, to be corrected or, as here, cancelled.
    EXPECT_THROW(f->post(), ds::Abort);
    EXPECT_TRUE(shown("FERRO esiste già."));
    EXPECT_EQ(f->state(), ds::State::Insert);
    f->cancel();
    // Exported before emptying: the file carries the four items that the next opening has to bring
    // back.
    prescr.Store().EsportaTutto(bin + "/FarmaciImp.xml");
    prescr.Store().EliminaTutto();
  }
  // Points the dialog at the test's program folder, where it looks for FarmaciImp.xml when it
  // opens on an empty catalogue.
  TEsteticaPrescrDlg::CartellaProgramma = [] { return settings::programFolder(); };
  show(true);
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from FARM_PREF").toInt(), 4);
  EXPECT_GT(dlg->IBFarmaci->recordCount(), 0);
  dlg->BtnEsci->click();
}

TEST_F(EsteticaPrescr, ChartCommandsOpenTheDialogs) {
  open(16);
  // Checks inside a callback that never runs would pass unnoticed; these flags prove that each
  // dialog really appeared.
  bool prescrShown = false, catalogueShown = false;
  dmtest::whenShown<TEsteticaPrescrDlg>([&](TEsteticaPrescrDlg& d) {
    prescrShown = true;
    EXPECT_TRUE(d.isnuova);
    d.BtnEsci->click();
  });
  chart()->ActionPrescrivi->trigger();
  EXPECT_TRUE(prescrShown);
  // "Lista Prescrizioni": the patient's list.
  prescrShown = false;
  dmtest::whenShown<TEsteticaPrescrDlg>([&](TEsteticaPrescrDlg& d) {
    prescrShown = true;
    EXPECT_FALSE(d.isnuova);
    EXPECT_FALSE(d.PanelLista->isHidden());
    d.BtnEsci->click();
  });
  chart()->findChild<QAction*>("ActionPrescLista")->trigger();
  EXPECT_TRUE(prescrShown);
  dmtest::whenShown<TEsteticaFarmacoSelectDlg>([&](TEsteticaFarmacoSelectDlg& c) {
    catalogueShown = true;
    // The reverse of the picker: maintenance offers "new" and hides "add".
    EXPECT_TRUE(c.BtnNuovo->isVisible());
    EXPECT_FALSE(c.BtnAdd->isVisible());
    // The catalogue works on a prescription dialog that is created but kept hidden; both global
    // pointers are null again once the command returns.
    EXPECT_TRUE(EsteticaPrescrDlg && !EsteticaPrescrDlg->isVisible());
    c.BtnOk->click();
  });
  ApriDialogoEstetica("TEsteticaFarmacoSelectDlg", *chart());
  EXPECT_TRUE(catalogueShown);
  EXPECT_EQ(EsteticaPrescrDlg, nullptr);
  EXPECT_EQ(EsteticaFarmacoSelectDlg, nullptr);
}

}  // namespace
