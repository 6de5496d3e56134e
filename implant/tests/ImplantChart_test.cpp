// The implant chart window: opening, cases, pictures, records, printing, catalogue.
#include "CommandWalk.h"
#include "Translations.h"
#include "DMClt.h"
#include "ImplantFixture.h"

namespace {
using namespace implanttest;

TEST_F(ImplantChart, OpensOnceWithTheDefaultCatalogueAndLockedPages) {
  TFormImplant* w = openChart(false);
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(w->windowTitle(), "Cartella d'implantologia");
  EXPECT_EQ(w->property("Tag").toInt(), 8);
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_TRUE(sub);
  EXPECT_TRUE(sub->isMaximized());
  // The default catalogue, once.
  EXPECT_EQ(cfgRows("select DESCRIZIONE from MARCA"), QStringList{"Marca"});
  EXPECT_EQ(cfgRows("select S.DESCRIZIONE from SERIE S join MARCA M on M.ID_MARCA = S.ID_MARCA"), QStringList{"Serie"});
  EXPECT_EQ(cfgRows("select SIGLA_IMP || '|' || MODELLO || '|' || D_OCC || '|' || LUNGHEZZA || '|' || COLORE || '|' || "
                    "PREFERRED || '|' || iif(BITMAPMASKED is null, 'no mask', 'mask') from IMPIANTI order by SIGLA_IMP")
                .mid(0, 5)
                .join(";"),
            "01|Mod 1|3.300000000000000|10.00000000000000|255|1|no mask;"
            "02|Mod 3.3x12|3.300000000000000|12.00000000000000|255|1|no mask;"
            "03|Mod 3.3x14|3.300000000000000|14.00000000000000|255|1|no mask;"
            "04|Mod 3.3x16|3.300000000000000|16.00000000000000|255|1|no mask;"
            "05|Mod 4x10|4.000000000000000|10.00000000000000|65535|1|no mask");
  // The stored picture is the default implant, a transparent PNG.
  const QImage stored = QImage::fromData(w->Data().IBSelectImp->fieldByName("BITMAP").asBytes(), "PNG");
  EXPECT_EQ(stored.size(), QSize(62, 172));
  EXPECT_TRUE(stored.hasAlphaChannel());
  EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0);
  ASSERT_FALSE(main->activations.empty());
  EXPECT_EQ(main->activations.front(), std::make_pair(MsgFiglioAttivato, QString("Cartella_Impianti/8")));

  // No patient: only "Grafico".
  w->cxPageControl1->setCurrentIndex(1);
  EXPECT_EQ(w->cxPageControl1->currentIndex(), 0);
  EXPECT_FALSE(w->Data().ActionCasoNew->isEnabled());

  // The command again: the same window, nothing seeded twice.
  dm->Action("ActionCartellaImpl")->trigger();
  settle();
  EXPECT_EQ(TFormImplant::Instance, w);
  EXPECT_EQ(frame->area->subWindowList().size(), 1);
  // Closed and opened again: a new window, still one catalogue.
  sub->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_EQ(TFormImplant::Instance, nullptr);
  EXPECT_EQ(main->activations.back().first, MsgFiglioDisattivato);
  dm->Action("ActionCartellaImpl")->trigger();
  settle();
  ASSERT_TRUE(TFormImplant::Instance);
  EXPECT_EQ(cfgRows("select count(*) from IMPIANTI"), QStringList{"8"});
  EXPECT_EQ(cfgRows("select count(*) from MARCA"), QStringList{"1"});
}

// A patient without cases: nothing shown, pages locked. A case confirmed without a
// picture shows the odontogram with the missing teeth whitened; a case on a picture
// in the database takes its resolution; implants land where the arch says.
TEST_F(ImplantChart, NewCasesOnTheOdontogramAndOnAPicture) {
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_TRUE(w->ImgView->pageSize().isEmpty());
  w->cxPageControl1->setCurrentIndex(1);
  EXPECT_EQ(w->cxPageControl1->currentIndex(), 0);

  newCase(w, -1);
  EXPECT_EQ(rows("select DESCRIZIONE || '|' || coalesce(ID_IMG, -1) from IMPLANT"), QStringList{"Caso 1|-1"});
  ASSERT_EQ(w->ImgView->pageSize(), QSize(647, 300));
  EXPECT_EQ(w->XRes, 96);
  EXPECT_EQ(w->ImgView->page().pixelColor(implant::MissingToothCell(1).center()), QColor(Qt::white));
  EXPECT_EQ(w->ImgView->page().pixelColor(implant::MissingToothCell(32).center()), QColor(Qt::white));
  EXPECT_NE(w->ImgView->page().pixelColor(implant::MissingToothCell(2).center()), QColor(Qt::white));
  lmtest::ExpectMatchesControl(w->ImgView->page(), "implant/tests/control/odontogram.png", 0.02, 16);
  EXPECT_EQ(w->pnlList.size(), 1);
  EXPECT_EQ(w->pnlList[0]->Caption(), "Img 171 x 79 mm");
  // A case without implants keeps "Schede impianti" closed; the data page opens.
  w->cxPageControl1->setCurrentIndex(2);
  EXPECT_EQ(w->cxPageControl1->currentIndex(), 0);
  w->cxPageControl1->setCurrentIndex(1);
  EXPECT_EQ(w->cxPageControl1->currentIndex(), 1);
  w->cxPageControl1->setCurrentIndex(0);

  // Two implants: the upper one upside down above the middle, the lower one upright below.
  newImplant(w, "05", 0);
  newImplant(w, "02", 1);
  const QPointF mid = w->ImgView->toPage(QPoint(w->ImgView->viewport()->width() / 2, w->ImgView->viewport()->height() / 2));
  const QStringList implants = rows("select IDENT_IMPL || '|' || SIGLA_IMP || '|' || D_OCC || '|' || LUNGHEZZA || '|' || "
                                    "COLORE || '|' || ANGOLO || '|' || X || '|' || Y from IMPLANT_DET order by ID_IMPLANT_DET");
  ASSERT_EQ(implants.size(), 2);
  EXPECT_TRUE(implants[0].startsWith("1|05|")) << implants[0].toStdString();
  EXPECT_TRUE(implants[0].contains("|65535|180")) << implants[0].toStdString();
  EXPECT_TRUE(implants[1].startsWith("2|02|")) << implants[1].toStdString();
  EXPECT_TRUE(implants[1].contains("|255|0")) << implants[1].toStdString();
  const QStringList ys = rows("select cast(Y as integer) from IMPLANT_DET order by ID_IMPLANT_DET");
  EXPECT_LT(ys[0].toInt(), int(mid.y()));
  EXPECT_GT(ys[1].toInt(), int(mid.y()));
  EXPECT_EQ(w->pnlList.size(), 3);
  // Now the records open.
  w->cxPageControl1->setCurrentIndex(2);
  EXPECT_EQ(w->cxPageControl1->currentIndex(), 2);
  w->cxPageControl1->setCurrentIndex(0);

  // A second case on the JPEG of the database: "Caso 2", 150 dpi, no implants.
  newCase(w, 1);
  EXPECT_EQ(rows("select DESCRIZIONE || '|' || coalesce(ID_IMG, -1) from IMPLANT order by ID_IMPLANT"),
            QStringList({"Caso 1|-1", "Caso 2|1"}));
  EXPECT_EQ(w->ImgView->pageSize(), QSize(600, 300));
  EXPECT_EQ(w->XRes, 150);
  EXPECT_EQ(w->pnlList.size(), 1);
  EXPECT_TRUE(w->FFileName.isEmpty());
}

// The picture of a case from a file (through 1047), from the database, and the
// failures: bytes that are no picture fall back to the odontogram with the
// message; a file that is gone leaves the case empty, named in the message,
// until a reload; an ID_IMG naming no picture opens without picture.
TEST_F(ImplantChart, CasePicturesFromFileBlobAndTheirFailures) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 2, 'File')");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(w->ImgView->pageSize(), QSize(800, 400));
  EXPECT_EQ(QFileInfo(w->FFileName).fileName(), "opt.png");
  EXPECT_TRUE(w->ImgView->toolTip().isEmpty());
  EXPECT_TRUE(w->pnlList[0]->Caption().endsWith(" - opt.png"));

  struct Case {
    int idImg;
    QSize page;
    QString message;  // part of the last message shown; empty: none
  } cases[] = {
      {3, {647, 300}, "Errore nel caricamento dell'immagine. Viene utilizzato un odontogramma standard"},
      {4, {0, 0}, "Impossibile caricare l'immagine del caso: +\\img\\gone.png"},
      {99, {0, 0}, ""},
      {1, {600, 300}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idImg);
    const int asked = prompter.texts().size();
    sql(QString("update IMPLANT set ID_IMG = %1 where ID_IMPLANT = 1").arg(c.idImg));
    w->Chiudi_Caso();
    w->Data().RiapriCasi(1);
    w->Carica_caso();
    EXPECT_TRUE(w->isCasoLoaded);
    EXPECT_EQ(w->ImgView->pageSize(), c.page);
    if (c.message.isEmpty()) {
      EXPECT_EQ(prompter.texts().size(), asked) << promptTexts();
    } else {
      ASSERT_GT(prompter.texts().size(), asked);
      EXPECT_TRUE(prompter.texts().last().contains(c.message)) << promptTexts();
    }
  }
}

// Choosing, "Applica", changing the picture and deleting cases; the delete takes the
// case's implants with it in one commit.
TEST_F(ImplantChart, ChooseApplyChangePictureAndDelete) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, DESCRIZIONE) values (1, 12, '2024-01-10', 'Vecchio')");
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (2, 12, '2024-06-10', 1, 'Nuovo')");
  sql("insert into IMPLANT_DET (ID_IMPLANT_DET, ID_IMPLANT, CODICE_CLIENTE, SIGLA_IMP, IDENT_IMPL) values (1, 1, 12, '01', '1')");
  sql("insert into IMPLANT_DET (ID_IMPLANT_DET, ID_IMPLANT, CODICE_CLIENTE, SIGLA_IMP, IDENT_IMPL) values (2, 1, 12, '03', '2')");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  TDMImpl& d = w->Data();
  EXPECT_EQ(d.CurrentCase(), 2);  // newest first
  EXPECT_EQ(w->ImgView->pageSize(), QSize(600, 300));

  // "Applica" on the older case shows it and leaves the dialog open; OK on it then does nothing more.
  int shownWhileOpen = 0;
  dmtest::whenShown<TSceltaCasoDlg>([&](TSceltaCasoDlg& dlg) {
    EXPECT_EQ(dlg.LabelPaziente->text(), "ROSSI MARIO");
    dlg.IBDataSet1->locate("ID_IMPLANT", 1);
    dlg.BtnApplica->click();
    shownWhileOpen = d.CurrentCase();
    dlg.accept();
  });
  d.ActionCasoSel->trigger();
  settle();
  EXPECT_EQ(shownWhileOpen, 1);
  EXPECT_EQ(d.CurrentCase(), 1);
  EXPECT_EQ(w->ImgView->pageSize(), QSize(647, 300));
  EXPECT_EQ(w->pnlList.size(), 3);

  // A new picture for the case, with its date and description.
  dmtest::whenShown<TSceltaImmagineDlg>([this, w](TSceltaImmagineDlg& dlg) {
    EXPECT_FALSE(dlg.CBNoGraph->isVisible());
    EXPECT_EQ(dlg.Edit1->text(), "Vecchio");
    // The picture commands go to the main program (1045, 103 and the source).
    for (QAction* a : {dlg.ActionSeleziona, dlg.ActionCollega, dlg.ActionScansione}) a->trigger();
    settle();
    EXPECT_EQ(main->commands, (QList<QPair<int, int>>{{103, 2}, {103, 0}, {103, 1}}));
    // The archive's notice reaches the chart, which hands it to the dialog.
    ipc::SendMessage(w->Handle(), 2124, 3, 2);
    EXPECT_EQ(dlg.idSelImg, 2);
    EXPECT_FALSE(dlg.Image321->Picture.isNull());  // the preview through 1047
    dlg.Edit1->setText("Con radiografia");
    dlg.accept();
  });
  d.ActionChangeImg->trigger();
  settle();
  EXPECT_EQ(rows("select ID_IMG || '|' || DESCRIZIONE from IMPLANT where ID_IMPLANT = 1"), QStringList{"2|Con radiografia"});
  EXPECT_EQ(w->ImgView->pageSize(), QSize(800, 400));

  // Deleting the shown case removes its implants too; the other case comes up.
  dmtest::whenShown<TSceltaCasoDlg>([](TSceltaCasoDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Seleziona il caso da eliminare");
    EXPECT_EQ(dlg.ChosenCase(), 1);
    dlg.accept();
  });
  d.ActionCasoDel->trigger();
  settle();
  EXPECT_EQ(rows("select ID_IMPLANT from IMPLANT"), QStringList{"2"});
  EXPECT_EQ(rows("select count(*) from IMPLANT_DET"), QStringList{"0"});
  EXPECT_EQ(d.CurrentCase(), 2);
  EXPECT_TRUE(w->isCasoLoaded);
  // The last case goes: the chart stays empty.
  dmtest::whenShown<TSceltaCasoDlg>([](TSceltaCasoDlg& dlg) { dlg.accept(); });
  d.ActionCasoDel->trigger();
  settle();
  EXPECT_EQ(rows("select count(*) from IMPLANT"), QStringList{"0"});
  EXPECT_TRUE(w->ImgView->pageSize().isEmpty());
  EXPECT_FALSE(d.ActionCasoSel->isEnabled());
}

// The planned number of implants takes numbers only (said in Italian); while another
// workstation holds the patient, cases and implants take no edits.
TEST_F(ImplantChart, RecordEditsRefusedWhenNotANumberOrHeldElsewhere) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, DESCRIZIONE) values (1, 12, '2024-01-10', 'Caso')");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  w->cxPageControl1->setCurrentIndex(1);
  ASSERT_EQ(w->cxPageControl1->currentIndex(), 1);
  auto* planned = w->findChild<QLineEdit*>("EdN_IMPL_SUP");
  ASSERT_TRUE(planned);
  planned->clear();
  QTest::keyClicks(planned, "tre");
  implant::CommitEditors(w);
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_TRUE(prompter.texts().last().contains("'tre' non è un valore intero valido")) << promptTexts();
  planned->clear();
  QTest::keyClicks(planned, "3");
  w->cxPageControl1->setCurrentIndex(0);  // posts
  EXPECT_EQ(rows("select N_IMPL_SUP from IMPLANT"), QStringList{"3"});

  PatientHeldElsewhere = true;
  ipc::SendMessage(w->Handle(), MsgStatoPaziente, 1, 1000);
  ipc::SendMessage(w->Handle(), MsgStatoPaziente, 0, 0);
  ipc::SendMessage(w->Handle(), MsgStatoPaziente, 1, 0);
  TDMImpl& d = w->Data();
  EXPECT_FALSE(d.ActionCasoNew->isEnabled());
  EXPECT_FALSE(d.ActionCasoDel->isEnabled());
  auto* descr = w->findChild<QLineEdit*>("EdDESCRIZIONE");
  ASSERT_TRUE(descr);
  EXPECT_TRUE(descr->isReadOnly());
  EXPECT_THROW(d.IBImpl->edit(), ds::Abort);
  EXPECT_THROW(d.NuovoCaso(QDateTime::currentDateTime(), "x", -1), ds::Abort);
  EXPECT_TRUE(prompter.texts().last().contains("Impossibile effettuare modifiche"));
  EXPECT_EQ(rows("select DESCRIZIONE from IMPLANT"), QStringList{"Caso"});
  PatientHeldElsewhere = false;
}

TEST_F(ImplantChart, ZoomStepsAndAPrintWithThePicture) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, DESCRIZIONE, ZON_SUP_TRAT) values (1, 12, '2024-01-10', 'Caso stampato', '16-26')");
  sql("insert into IMPLANT_DET (ID_IMPLANT_DET, ID_IMPLANT, CODICE_CLIENTE, SIGLA_IMP, IDENT_IMPL, ZONA) values (1, 1, 12, '01', '1', '14')");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  w->ZoomReal();
  EXPECT_DOUBLE_EQ(w->ImgView->scale(), 1.0);
  w->ZoomIn();
  EXPECT_NEAR(w->ImgView->scale(), 1.1, 1e-9);
  w->ImgView->setScale(0.1);
  w->ZoomOut();  // at 0.1: nothing
  EXPECT_NEAR(w->ImgView->scale(), 0.1, 1e-9);
  w->ZoomIn();
  EXPECT_NEAR(w->ImgView->scale(), 0.2, 1e-9);
  w->ZoomAdatta();
  const QSize view = w->ImgView->viewport()->size();
  EXPECT_NEAR(w->ImgView->scale(), qMin(view.width() / 647.0, view.height() / 300.0), 1e-9);

  // The stock template prints the case, its implants and the picture as drawn.
  rpt::Report& r = *w->frxReport1;
  r.LoadFromFile(realBin + "/report/Cartella_Impianti/Cartella_Impianti.fr3");
  QByteArray picture;
  auto previous = r.OnBeforePrint;
  r.OnBeforePrint = [&](rpt::ReportObject& o) {
    previous(o);
    if (o.name == "Picture1") picture = o.data;
  };
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  const QString pdf = tmp.file("caso.pdf");
  ASSERT_TRUE(r.ExportPdf(pdf)) << r.ErrorText().toStdString();
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
  EXPECT_EQ(QImage::fromData(picture).size(), QSize(647, 300));
}

// The catalogue dialog: deletes cascade after their questions; a type without code is
// refused in the grid; the card checks in order, keeps a picture a bad file would have
// lost, and makes a new type after the current one; the preferred filter of the choice.
TEST_F(ImplantChart, CatalogueCascadesCardAndPreferredFilter) {
  TFormImplant* w = openChart(false);
  ASSERT_TRUE(w) << promptTexts();
  TDMImpl& d = w->Data();
  TImpsotazioniDlg dlg(d);
  TImplCatalogue& c = *dlg.Catalogue;
  ASSERT_EQ(c.IBImpianti->recordCount(), 8);

  // Card checks, in order.
  struct Check {
    const char *sigla, *modello;
    double dOcc, lunghezza;
    const char* refusal;
  } checks[] = {
      {"", "M", 4, 10, "Modello non inserito"},
      {"X1", "", 4, 10, "Modello non inserito"},
      {"X1", "M", 0.5, 10, "Diametro non inserito"},
      {"X1", "M", 4, 0.5, "Lunghezza non inserito"},
      {"X1", "M", 4, 10, ""},
  };
  c.IBImpianti->first();
  for (const Check& k : checks) {
    SCOPED_TRACE(k.refusal);
    c.IBImpianti->edit();
    c.IBImpianti->fieldByName("SIGLA_IMP").setValue(QString::fromLatin1(k.sigla));
    c.IBImpianti->fieldByName("MODELLO").setValue(QString::fromLatin1(k.modello));
    c.IBImpianti->fieldByName("D_OCC").setValue(k.dOcc);
    c.IBImpianti->fieldByName("LUNGHEZZA").setValue(k.lunghezza);
    EXPECT_EQ(c.ValidaScheda(), QString::fromLatin1(k.refusal));
  }
  EXPECT_EQ(cfgRows("select count(*) from IMPIANTI where SIGLA_IMP = 'X1'"), QStringList{"1"});

  // A file that does not read keeps the type's picture; a good one replaces it as PNG.
  const QByteArray before = c.IBImpianti->fieldByName("BITMAP").asBytes();
  QFile bad(tmp.file("bad.png"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  EXPECT_FALSE(c.ImmagineDaFile(bad.fileName()).isEmpty());
  EXPECT_EQ(c.IBImpianti->fieldByName("BITMAP").asBytes(), before);
  EXPECT_EQ(c.IBImpianti->state(), ds::State::Browse);

  // "&Nuovo" on a type without picture: a new preferred type, no picture, no mask.
  c.IBImpianti->edit();
  c.IBImpianti->fieldByName("BITMAP").clear();
  c.IBImpianti->fieldByName("BITMAPMASKED").setValue(QByteArray("mask"));
  c.IBImpianti->post();
  EXPECT_TRUE(c.NuovoImpianto().isEmpty());
  EXPECT_EQ(c.IBImpianti->state(), ds::State::Insert);
  EXPECT_EQ(c.IBImpianti->fieldByName("PREFERRED").asString(), "1");
  EXPECT_TRUE(c.IBImpianti->fieldByName("BITMAP").isNull());
  EXPECT_TRUE(c.IBImpianti->fieldByName("BITMAPMASKED").isNull());
  // A type without code is not posted from the grid.
  EXPECT_THROW(c.IBImpianti->post(), ds::Abort);
  EXPECT_TRUE(prompter.texts().last().contains("Inserire una sigla di fue caratteri"));
  c.IBImpianti->cancel();

  // Not preferred: left out of the choice while "&Preferiti" is chosen.
  cfgtest::Conn(configPath()).exec("update IMPIANTI set PREFERRED = '0' where SIGLA_IMP = '08'");
  cfgtest::Conn(configPath()).exec("update IMPIANTI set PREFERRED = null where SIGLA_IMP = '07'");
  d.AfterCatalogue(false);
  {
    TScegliImpDlg choose(d);
    d.IBSelectImp->fetchAll();
    EXPECT_EQ(d.IBSelectImp->recordCount(), 6);
    choose.RBTutti->setChecked(true);
    d.IBSelectImp->fetchAll();
    EXPECT_EQ(d.IBSelectImp->recordCount(), 8);
    choose.RBPreferiti->setChecked(true);
  }
  EXPECT_FALSE(d.IBSelectImp->filtered());

  // "Elimina Marca" asks, then takes the series and every type with it.
  prompter.answer(ui::Button::No);
  dlg.ActionDelMarca->trigger();
  EXPECT_EQ(cfgRows("select count(*) from IMPIANTI"), QStringList{"8"});
  EXPECT_TRUE(prompter.texts().last().startsWith("Eliminare la marca e tutti gli impianti di Marca"));
  prompter.answer(ui::Button::Yes);
  dlg.ActionDelMarca->trigger();
  EXPECT_EQ(cfgRows("select (select count(*) from MARCA) || '|' || (select count(*) from SERIE) || '|' || "
                    "(select count(*) from IMPIANTI) from RDB$DATABASE"),
            QStringList{"0|0|0"});
}

// Every command and button of the window does its work: none without a handler, none
// that answers "non ancora disponibile" when run (those that close the chart or the
// patient are run by their own tests).
const QStringList kClosingCommands = {"ActionChiudiAn", "ActionCartellaCloseClinica", "ActionCartelleCloseAll",
                                      "ActionEsci", "ActionDelAn", "ActionDelCartella"};
TEST_F(ImplantChart, EveryCommandOfTheWindowDoesItsWork) {
  ui::LoadQtTranslations();  // as the program does: the texts the walk reads are Italian
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(lmtest::SilentCommands(w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(w).join("\n"), "");
  QStringList foreign;
  EXPECT_EQ(lmtest::RefusingCommands(w, [this] { return prompter.texts(); }, kClosingCommands, &foreign).join("\n"), "");
  EXPECT_EQ(foreign.join("\n"), "");
}

}  // namespace
