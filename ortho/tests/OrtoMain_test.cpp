// The orthodontic chart as the main program opens it: the library loaded from the
// program's folder into the real chart host, on the data module's patient 12
// (folder 1 dental, folder 2 orthodontic), with the main window's stand-in.
#include "CommandWalk.h"
#include "Translations.h"
#include <QComboBox>
#include <QDockWidget>
#include <QLibrary>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>

#include "OrtoFixture.h"
#include "DMCltReport.h"
#include "Ipc.h"
#include "MemDataSet.h"
#include "LayoutMan.h"
#include "OrtoData.h"
#include "OrtoMain.h"
#include "OrtoNotes.h"
#include "OrtoPanels.h"
#include "SidePanels.h"
#include "ThumbView.h"
#include "UserRegistry.h"

namespace {

using ortotest::OrtoChart;
const QString kOrthoKey = QStringLiteral("\\software\\quor software\\lumetra\\Ortho");

TEST_F(OrtoChart, OpensOnceInTheHostAndAnnouncesItself) {
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  ASSERT_TRUE(host());
  EXPECT_EQ(host()->Client(), w);
  EXPECT_EQ(host()->windowTitle(), "Clinica Ortodontica");
  EXPECT_EQ(host()->property("Tag").toInt(), 2);
  EXPECT_EQ(w->windowTitle(), "Cartella Ortodonzia");
  ASSERT_FALSE(main->activations.empty());
  EXPECT_EQ(main->activations.front().msg, MsgFiglioAttivato);
  EXPECT_EQ(main->activations.front().report, "Cartella_ortodontica");
  EXPECT_EQ(main->activations.front().tag, 2);
  for (const char* dock : {"dxDockPanelDiagnosi", "dxDockPanelDiario", "dxDockPanelNote", "dxDockPanelCeph",
                           "dxDockPanelCartelle", "dxDockPanelFoto", "dxDockPanelAn"})
    EXPECT_TRUE(w->findChild<QDockWidget*>(dock)) << dock;

  // A second call gives the same window and ignores its arguments.
  QLibrary lib(bin + "/libLMOrtod.so");
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  using Fn = QWidget* (*)(QWidget*, QMenu*, bool);
  auto show = reinterpret_cast<Fn>(lib.resolve("ShowOrtod"));
  ASSERT_TRUE(show);
  EXPECT_EQ(show(nullptr, nullptr, true), w);
  EXPECT_FALSE(w->isAreaWeb);

  // Closing the host frees the window; the next call makes a new one.
  closeHost();
  EXPECT_EQ(TOrtoMainFrm::Instance, nullptr);
  EXPECT_EQ(main->activations.back().msg, MsgFiglioDisattivato);
}

TEST_F(OrtoChart, FolderSwitchMakesTheDiagnosisAndFollowsThePatient) {
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 3, 2, '0', 3, '2024-03-01', 'Orto bis')");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "DESCRIZIONE, PREZZO) values (12, 2, 201, 0, 'GL', 'ORT1', '1', 1, 1, 'Controllo', 0)");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, VIEWID, "
      "DESCRIZIONE, PREZZO) values (12, 2, 202, 0, 'GL', 'APP', '0', 0, 2, 'Apparecchio', 1500)");
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  TOrtoData* d = w->Data;
  // The first show of a folder gives it a diagnosis row: B columns "0", the others empty.
  EXPECT_EQ(diagnosis(2), QStringList{"0|0|-"});
  EXPECT_EQ(d->cCurCart, 2);
  EXPECT_EQ(d->IBClinNP->recordCount(), 1);
  EXPECT_EQ(d->IBClinPr->recordCount(), 1);
  EXPECT_TRUE(w->BtnFirmaPaz->isEnabled());

  // Moving to the other orthodontic folder re-opens on it.
  const int row3 = rowOfFolder(3);
  ASSERT_GE(row3, 0);
  w->FolderRowChosen(row3);
  EXPECT_EQ(d->cCurCart, 3);
  EXPECT_EQ(diagnosis(3), QStringList{"0|0|-"});
  EXPECT_EQ(d->IBClinPr->recordCount(), 0);

  // The patient closed: everything closes, the folder forgotten.
  dm->ActionChiudiAnExecute();
  QCoreApplication::processEvents();
  EXPECT_EQ(d->cCurCart, -1);
  EXPECT_FALSE(d->IBOrtoGen->active());
  EXPECT_FALSE(d->IBClinNP->active());
  EXPECT_FALSE(w->BtnFirmaPaz->isEnabled());
}

TEST_F(OrtoChart, AnotherModulesFolderSwitchesTheChart) {
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 2);
  w->FolderRowChosen(rowOfFolder(1));  // dental
  QCoreApplication::processEvents();
  EXPECT_EQ(main->moduleChanges, (QList<QPair<int, int>>{{1, 1}}));
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 2);
  EXPECT_EQ(w->Data->cCurCart, 2);

  // The main program answers the message: the host leaves orthodontics and shows
  // the dental chart on the dental folder, then (from the dental chart's folder
  // list) the way back.
  struct Step {
    int folder, module;
    const char* title;
  } steps[] = {{1, 1, "Clinica Odontoiatrica"}, {2, 2, "Clinica Ortodontica"}};
  for (const Step& s : steps) {
    dm->CambiaModulo(s.folder, s.module);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(host()) << s.module;
    EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), s.folder);
    EXPECT_EQ(host()->property("Tag").toInt(), s.module);
    EXPECT_EQ(host()->windowTitle(), s.title);
    EXPECT_FALSE(dm->Operating());
    if (s.module == 1) {
      EXPECT_EQ(TOrtoMainFrm::Instance, nullptr);
      ASSERT_TRUE(chart()) << promptTexts();
      EXPECT_EQ(host()->Client(), chart());
      EXPECT_TRUE(dm->IBClin->active());
    } else {
      EXPECT_EQ(chart(), nullptr);
      ASSERT_TRUE(TOrtoMainFrm::Instance) << promptTexts();
      EXPECT_EQ(host()->Client(), TOrtoMainFrm::Instance);
      EXPECT_EQ(TOrtoMainFrm::Instance->Data->cCurCart, 2);
    }
  }
}

TEST_F(OrtoChart, PendingEditsArePostedOnTheHostsMessages) {
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  ds::SqlDataSet* gen = w->Data->IBOrtoGen;
  gen->edit();
  gen->fieldByName("C1").setValue("agenesia 35");
  EXPECT_EQ(toHost(MsgStatoPaziente, 0, 1), 0);
  EXPECT_FALSE(gen->isEditing());
  EXPECT_EQ(diagnosis(2), QStringList{"0|0|agenesia 35"});

  // A folder held elsewhere: the own records are refused too, and a print stops.
  dm->SetReadOnly(true);
  toHost(MsgStatoPaziente, 1, 0);
  EXPECT_TRUE(w->Editor->isReadOnly());
  gen->edit();
  gen->fieldByName("C1").setValue("sovrascritto");
  prompter.clear();
  EXPECT_EQ(toHost(MsgPrimaDiStampa, 0, 0), -1);
  EXPECT_TRUE(shown("Diagnosi")) << promptTexts();
  EXPECT_EQ(diagnosis(2), QStringList{"0|0|agenesia 35"});

  // The close is refused while the post fails: the error is shown, the window stays.
  prompter.clear();
  closeHost();
  EXPECT_EQ(TOrtoMainFrm::Instance, w);
  EXPECT_TRUE(host());
  EXPECT_TRUE(shown("sola lettura")) << promptTexts();
  gen->cancel();
  dm->SetReadOnly(false);
}

TEST_F(OrtoChart, PerUserValuesDefaultsAndRestore) {
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  // No stored values: diagnosis page 0, masks shown, voice notes hidden, no types.
  EXPECT_EQ(w->PageControlDiagnosi->currentIndex(), 0);
  EXPECT_TRUE(w->ActionVisPannReg->isChecked());
  EXPECT_FALSE(w->PanelAudio->isVisibleTo(w));
  EXPECT_EQ(w->Data->kbmTipoMis->recordCount(), 0);
  EXPECT_EQ(w->PanelMasks->Buttons.size(), 2);
  w->PageControlDiagnosi->setCurrentIndex(3);
  w->ActionVisPannReg->setChecked(false);
  // The notes in the side window, switched to the general notes.
  EXPECT_TRUE(w->Notes->ItemNoteDialogo->isChecked());
  w->Notes->ItemNoteLaterale->trigger();
  w->Notes->ActionNoteChange->trigger();
  ASSERT_TRUE(w->Notes->ActionNoteChange->isChecked()) << promptTexts();
  // A stored layout, then the restore: nothing stays for the next window.
  const int index = w->FLayouts->AddLayout("Mia");
  w->FLayouts->SetCurrentIndex(index);
  w->FLayouts->SaveCurrentLayout();
  w->FLayouts->SaveLayouts();
  settings::UserRegistry reg;
  EXPECT_TRUE(reg.KeyExists("\\software\\quor software\\lumetra\\Ortho_Docks"));
  prompter.clear();
  w->ItemRipristina->trigger();
  EXPECT_TRUE(shown("Riavviare Lumetra per terminare il ripristino")) << promptTexts();
  EXPECT_EQ(w->ComboLayouts->count(), 0);
  closeHost();
  EXPECT_FALSE(reg.KeyExists("\\software\\quor software\\lumetra\\Ortho_Docks"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(kOrthoKey));
  EXPECT_EQ(reg.ReadInteger("ActivePage"), 3);
  EXPECT_FALSE(reg.ReadBool("PannReg", true));
  settings::UserRegistry clinic;
  ASSERT_TRUE(clinic.OpenKeyReadOnly("\\software\\quor software\\lumetra\\clinica"));
  EXPECT_TRUE(clinic.ReadBool("NoteClinLat", false));
  EXPECT_TRUE(clinic.ReadBool("Diario", false));

  // The next window takes them.
  dm->Action("ActionCartellaOrtod")->trigger();
  QCoreApplication::processEvents();
  w = TOrtoMainFrm::Instance;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->PageControlDiagnosi->currentIndex(), 3);
  EXPECT_FALSE(w->PanelReg->isVisibleTo(w));
  EXPECT_TRUE(w->Notes->ItemNoteLaterale->isChecked());
  EXPECT_TRUE(w->Notes->ActionNoteChange->isChecked());
}

TEST_F(OrtoChart, ToolbarPositionsAreKeptForTheNextWindow) {
  // Where the user moved a bar, the next window shows it; a damaged stored value
  // leaves that dock's design.
  struct Move {
    const char *dock, *bar;
    Qt::ToolBarArea area;
  } moves[] = {{"PanelPiano", "ToolbarPiano", Qt::BottomToolBarArea},
               {"ToolDockDiario", "ToolbarDiario", Qt::LeftToolBarArea},
               {"ToolDockDiario", "ToolbarArchi", Qt::TopToolBarArea},
               {"ToolDockNote", "ToolbarAudio", Qt::RightToolBarArea},
               {"ToolDockCartelle", "ToolbarCartelle", Qt::BottomToolBarArea}};
  auto dockOf = [](TOrtoMainFrm* w, const char* name) { return w->findChild<QMainWindow*>(name); };
  auto barOf = [](TOrtoMainFrm* w, const char* name) { return w->findChild<QToolBar*>(name); };
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  for (const Move& m : moves) {
    QMainWindow* dock = dockOf(w, m.dock);
    QToolBar* bar = barOf(w, m.bar);
    ASSERT_TRUE(dock && bar) << m.bar;
    EXPECT_NE(dock->toolBarArea(bar), m.area) << m.bar;
    EXPECT_TRUE(bar->isMovable()) << m.bar;
    dock->addToolBar(m.area, bar);
  }
  closeHost();
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra"));
  EXPECT_TRUE(reg.ValueExists("OrtoMainFrm.PanelPiano"));

  dm->Action("ActionCartellaOrtod")->trigger();
  QCoreApplication::processEvents();
  w = TOrtoMainFrm::Instance;
  ASSERT_TRUE(w);
  for (const Move& m : moves) EXPECT_EQ(dockOf(w, m.dock)->toolBarArea(barOf(w, m.bar)), m.area) << m.bar;
  closeHost();

  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra", false));
  reg.WriteBinaryData("OrtoMainFrm.PanelPiano", QByteArray("not a toolbar state"));
  dm->Action("ActionCartellaOrtod")->trigger();
  QCoreApplication::processEvents();
  w = TOrtoMainFrm::Instance;
  ASSERT_TRUE(w);
  EXPECT_EQ(dockOf(w, "PanelPiano")->toolBarArea(barOf(w, "ToolbarPiano")), Qt::TopToolBarArea);
  EXPECT_EQ(dockOf(w, "ToolDockDiario")->toolBarArea(barOf(w, "ToolbarDiario")), Qt::LeftToolBarArea);
}

TEST_F(OrtoChart, DamagedStoredLayoutKeepsTheDesignAndSaysSo) {
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\Ortho_Docks\\Layouts", true));
  reg.WriteInteger("LayoutCount", 1);
  reg.WriteString("LayoutName0", "Rotta");
  reg.WriteString("LayoutFile0", "rotta.docking");
  reg.WriteInteger("Current", 0);
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\Ortho_Docks\\orth_rotta.docking", true));
  reg.WriteBinaryData("State", QByteArray("not a layout"));
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_TRUE(shown("danneggiata")) << promptTexts();
  EXPECT_TRUE(w->dxDockPanelDiario->isVisibleTo(w));
}

TEST_F(OrtoChart, FolderListPicturesAndModules) {
  sql("update CARTELLE set DISATTIVA = '2' where NUMERO_CARTELLA = 1");
  sql("update CARTELLE set SALDOPARZIALE = 0 where NUMERO_CARTELLA = 2");
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  struct Case {
    QVariant value;
    int state;
    bool balance;
  };
  const Case cases[] = {{"0", 0, false}, {"1", 1, true}, {"2", 3, true}, {"3", 4, true}, {QVariant(), -1, false}};
  const QVariant balances[] = {QVariant(), 5, "120,50", "x", QString()};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(TOrtoFolderModel::StateImage(cases[i].value), cases[i].state) << i;
    EXPECT_EQ(TOrtoFolderModel::HasBalance(balances[i]), cases[i].balance) << i;
  }
  EXPECT_FALSE(TOrtoFolderModel::HasBalance(0));
  TOrtoFolderModel* m = w->FolderModel;
  const int saldo = m->ColumnOf("SALDOPARZIALE");
  EXPECT_FALSE(m->data(m->index(rowOfFolder(1), m->ColumnOf("DISATTIVA")), Qt::DecorationRole).isNull());
  EXPECT_TRUE(m->data(m->index(rowOfFolder(2), saldo), Qt::DecorationRole).isNull());
  EXPECT_EQ(m->data(m->index(rowOfFolder(2), m->ColumnOf("MODULO")), Qt::BackgroundRole).value<QColor>(),
            QColor(255, 255, 225));
  // Departments not in use: the column is hidden.
  EXPECT_TRUE(w->cxGridCartelle->isColumnHidden(m->ColumnOf("ID_REPARTO")));
}

// Every command and button of the window does its work: none without a handler, none
// that answers "non ancora disponibile" when run (those that close the chart or the
// patient are run by their own tests).
const QStringList kClosingCommands = {"ActionChiudiAn", "ActionCartellaCloseClinica", "ActionCartelleCloseAll",
                                      "ActionEsci", "ActionDelAn", "ActionDelCartella"};
TEST_F(OrtoChart, EveryCommandOfTheWindowDoesItsWork) {
  ui::LoadQtTranslations();  // as the program does: the texts the walk reads are Italian
  TOrtoMainFrm* w = openOrtho();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(lmtest::SilentCommands(w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(w).join("\n"), "");
  QStringList foreign;
  EXPECT_EQ(lmtest::RefusingCommands(w, [this] { return prompter.texts(); }, kClosingCommands, &foreign).join("\n"), "");
  EXPECT_EQ(foreign.join("\n"), "");
}

}  // namespace
