// The treatments on "Diario Clinico" in the real chart window: graphic and tree in
// step, the insertion panel and its 1043 pairs, highlights and colours, the
// prescription command without a patient, and the printed chart.
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "ClinTreeModel.h"
#include "DataSetTreeModel.h"
#include "DMClt.h"
#include "EsteticaDialogs.h"
#include "EsteticaStampa.h"
#include "EsteticaFixture.h"
#include "Report.h"
#include "TClinIEDBTerList.h"

namespace {

TEST(EsteticaStampaRules, FieldObjectTexts) {
  struct Case {
    const char *templ, *field, *out;
  } cases[] = {
      {"%s", "cute secca", "cute secca"},
      {"%s", "", ""},
      {"Peso (kg): %s", "70", "Peso (kg): 70"},
      {"BMI", "24", "BMI"},           // no "%": the template's own text
      {"50%% di %s", "grasso", "50% di grasso"},
      {"100% %d", "x", "100% %d"},    // a "%" that is not "%s" stays
  };
  for (const Case& c : cases) EXPECT_EQ(estetica::TestoOggettoStampa(c.templ, c.field), c.out) << c.templ;
}

class EsteticaTerapie : public EsteticaWindow {
protected:
  TEsteticaDialog prescrDlg = EsteticaDialogs()["TEsteticaPrescrDlg"];  // the library's own, put back
  void TearDown() override {
    EsteticaDialogs()["TEsteticaPrescrDlg"] = prescrDlg;
    TCartelleEstetica::InsPrestInterval = 3000;
    EsteticaWindow::TearDown();
  }
  QTreeView* tree() { return chart()->cxDBTreeListClin; }
  TClinTreeModel* model() { return chart()->FTreeModel; }
  QList<int> treeSelection() {
    QList<int> ids;
    for (const QModelIndex& i : tree()->selectionModel()->selectedRows()) ids << int(model()->keyOf(i));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  QString cell(int autoId, const char* field, int role = Qt::DisplayRole) {
    return model()->data(model()->indexOfKey(autoId, model()->columnOfField(field)), role).toString();
  }
};

TEST_F(EsteticaTerapie, GraphicAndTreeInStepAndRegistered) {
  open(20);
  TCartelleEstetica* w = chart();
  // Registered with the data module as the chart and the list.
  EXPECT_GE(main->count(MsgImpostaControlliClinica, 1003), 1);
  EXPECT_GE(main->count(MsgImpostaControlliClinica, 1004), 1);
  EXPECT_TRUE(w->ClinDBTerList1->Ready());
  ASSERT_EQ(model()->nodeCount(), 2);
  // "Pag.": 35 shows 1, 0 shows 0.
  EXPECT_EQ(cell(101, "IDPAG"), "1");
  EXPECT_EQ(cell(102, "IDPAG"), "0");
  // A mark chosen on the graphic focuses its row; a second one with Ctrl joins it.
  emit w->ClinDBTerList1->OnSingleSelect(102);
  EXPECT_EQ(treeSelection(), QList<int>{102});
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 102);
  emit w->ClinDBTerList1->OnMultipleSelect(101);
  EXPECT_EQ(treeSelection(), (QList<int>{101, 102}));
  EXPECT_EQ(w->ClinicalTree->SelectionCount(), 2);
  // The background clears both.
  emit w->ClinDBTerList1->OnBackgroundClick();
  EXPECT_TRUE(treeSelection().isEmpty());
  EXPECT_TRUE(w->ClinDBTerList1->SelectedIds().isEmpty());
  // Rows chosen in the tree are the marks chosen on the graphic.
  tree()->selectionModel()->select(model()->indexOfKey(101), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(w->ClinDBTerList1->SelectedIds(), QList<int>{101});
  EXPECT_EQ(w->ClinicalTree->SelectedIds, QList<int>{101});
}

TEST_F(EsteticaTerapie, InsertionPanelPointsAndTimer) {
  TCartelleEstetica::InsPrestInterval = 50;
  open(20);
  TCartelleEstetica* w = chart();
  DMDialogs().TerapieFrm = nullptr;  // the treatment dialog is not opened here
  w->MostraPanelInsPrest(QPoint(30, 40));
  EXPECT_TRUE(w->PanelInsPrest->isVisibleTo(w->ClinDBTerList1));
  QTRY_VERIFY_WITH_TIMEOUT(!w->PanelInsPrest->isVisibleTo(w->ClinDBTerList1), 5000);
  // A treatment at the point: 1043 with the window and the point, then (0, 0).
  w->MostraPanelInsPrest(QPoint(30, 40));
  main->received.clear();
  prompter.clear();
  QTest::mouseClick(w->PanelInsPrest->findChild<QLabel*>("Label17"), Qt::LeftButton);
  EXPECT_FALSE(w->PanelInsPrest->isVisibleTo(w->ClinDBTerList1));
  ASSERT_EQ(main->count(MsgCambiaPtInsPrest), 2);
  EXPECT_EQ(main->received.first().second, qint64(w->Handle()));
  EXPECT_EQ(main->received.last(), qMakePair(unsigned(MsgCambiaPtInsPrest), qint64(0)));
  // No patient: no panel.
  send(0, 0);
  dm->Action("ActionChiudiAn")->trigger();
  QCoreApplication::processEvents();
  w->MostraPanelInsPrest(QPoint(30, 40));
  EXPECT_FALSE(w->PanelInsPrest->isVisibleTo(w->ClinDBTerList1));
}

TEST_F(EsteticaTerapie, HighlightSeveralRowsAndColourByOperator) {
  cfg("insert into ASPETTO (ID, DESCRIZIONE, COLOREFONDO) values ('X', 'Urgente', 255)");
  cfg("insert into ASPETTO (ID, DESCRIZIONE, COLOREFONDO) values ('Y', 'Controllo', 65280)");
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, COLORE) values ('AB', 'Assistente', 0, 16711680)");
  open(20);
  TCartelleEstetica* w = chart();
  // One entry per appearance in order, then "Annulla evidenzia".
  QStringList captions;
  int controllo = -1;
  for (QAction* a : w->MenuEvidenzia->actions()) {
    captions << a->text();
    if (a->text() == "Controllo") controllo = a->property("Tag").toInt();
  }
  EXPECT_TRUE(captions.contains("Urgente"));
  EXPECT_EQ(captions.last(), "Annulla evidenzia");
  EXPECT_EQ(w->MenuEvidenzia->actions().last()->property("Tag").toInt(), -1);
  tree()->selectAll();
  w->EvidenziaClick(controllo);
  EXPECT_EQ(rows("select AUTOID, ASPETTO from CLINICA where CODICE_CLIENTE = 20 order by AUTOID"),
            (QStringList{"101|Y", "102|Y"}));
  EXPECT_EQ(dm->IBClin->tag(), 0);
  tree()->selectAll();
  w->EvidenziaClick(-1);
  EXPECT_EQ(rows("select AUTOID, coalesce(ASPETTO, '-') from CLINICA where CODICE_CLIENTE = 20 order by AUTOID"),
            (QStringList{"101|-", "102|-"}));
  // No colour of its own: the chooser opens on the operator's.
  QColor offered;
  TCartelleEstetica::ChooseColour = [&offered](QColor& c, QWidget*) {
    offered = c;
    c = QColor(0x10, 0x20, 0x30);
    return true;
  };
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 101));
  w->ColoreTerapia();
  EXPECT_EQ(offered, QColor(0, 0, 255));
  EXPECT_EQ(rows("select COLORE from CLINICA where AUTOID = 101").first(), QString::number(0x302010));
}

TEST_F(EsteticaTerapie, PrescriptionWithoutPatientSwitchesTheCode) {
  open(20);
  dm->Action("ActionChiudiAn")->trigger();
  QCoreApplication::processEvents();
  int during = 0;
  EsteticaDialogs()["TEsteticaPrescrDlg"] = [&during, this](TCartelleEstetica& w) {
    during = dm->CurId();
    EXPECT_TRUE(w.EsteticaPrescrNuova);
    return false;
  };
  chart()->ActionPrescrivi->trigger();
  EXPECT_EQ(during, -1);
  EXPECT_EQ(dm->CurId(), 0);
}

TEST_F(EsteticaTerapie, PrintToPdfBySections) {
  open(20);
  TCartelleEstetica* w = chart();
  field<QPlainTextEdit>("Memo1")->setPlainText("allergia al nichel");
  field<QLineEdit>("LabeledPeso")->setText("62");
  field<QLineEdit>("LabeledBMI")->setText("22,5");
  w->CheckListBoxStampa->item(0)->setCheckState(Qt::Checked);   // Anamnesi
  w->CheckListBoxStampa->item(1)->setCheckState(Qt::Unchecked); // Viso
  w->CheckListBoxStampa->item(4)->setCheckState(Qt::Checked);   // Corpo
  // 1025: the record is saved first.
  EXPECT_EQ(SendToDocumentWindow(host(), 1025, 0, 0), 0);
  EXPECT_TRUE(m1(20).contains("allergia al nichel"));
  w->frxReport1->LoadFromFile(realBin + "/report/Estetica_dettaglio/Estetica_dettaglio.fr3");
  ASSERT_TRUE(w->frxReport1->PrepareReport()) << w->frxReport1->ErrorText().toStdString();
  // The photo and the graphic are in the printed objects.
  bool foto = false, grafico = false;
  for (const auto& page : w->frxReport1->Prepared().pages)
    for (const auto& o : page.items) {
      if (o.name == "PictureFoto") foto = !o.image.isNull();
      if (o.name == "Picture1") grafico = !o.image.isNull();
    }
  EXPECT_FALSE(foto);  // no photo: the template's own
  EXPECT_TRUE(grafico);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("cartella.pdf");
  ASSERT_TRUE(w->frxReport1->ExportPdf(pdf));
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Anamnesi patologica: allergia al nichel")) << text.toStdString();
  EXPECT_TRUE(text.contains("Peso (kg): 62"));
  EXPECT_TRUE(text.contains("BMI: 22,5"));
  EXPECT_FALSE(text.contains("Viso"));
  EXPECT_TRUE(text.contains("Altezza:"));   // an empty field: the placeholder goes
  EXPECT_FALSE(text.contains("%s"));
}

TEST_F(EsteticaTerapie, PrintStopsWhenTheRecordCannotBeSaved) {
  open(20);
  field<QPlainTextEdit>("Memo1")->setPlainText("GUASTO");
  prompter.clear();
  EXPECT_EQ(SendToDocumentWindow(host(), 1025, 0, 0), -1);
  EXPECT_TRUE(shown("stampa è annullata")) << promptTexts();
}

TEST_F(EsteticaTerapie, SectionsPanelOpensAndCloses) {
  open(20);
  TCartelleEstetica* w = chart();
  w->SezioniInStampa();
  EXPECT_TRUE(w->PanelStampa->isVisible());
  EXPECT_EQ(w->PanelStampa->parentWidget(), w->AdvOfficePager->currentWidget());
  w->SezioniInStampa();
  EXPECT_FALSE(w->PanelStampa->isVisible());
  EXPECT_EQ(w->PanelStampa->parentWidget(), w->Pages[12]);
  w->SezioniInStampa();
  QTest::mouseClick(w->PanelStampa->findChild<QPushButton*>("SpeedButtonChiudiStampa"), Qt::LeftButton);
  EXPECT_FALSE(w->PanelStampa->isVisible());
}

}  // namespace
