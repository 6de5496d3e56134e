// The aesthetic chart as the main program opens it: libLMMedEstetica.so beside the
// program, loaded by the data module's "Medicina Estetica" into the real chart
// host, on patient files holding aesthetic folders; a stand-in of the main window
// records what the chart tells it and hands 1045 to the data module.
#include "CommandWalk.h"
#include "Translations.h"
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "DMClt.h"
#include "EsteticaFixture.h"
#include "EsteticaRecord.h"

namespace {

TEST_F(EsteticaWindow, OneWindowAnnouncedAgainAndClosedOnce) {
  TCartelleEstetica::ScreenSize = [] { return QSize(1000, 600); };
  open(12);
  TCartelleEstetica* w = chart();
  EXPECT_EQ(host()->Client(), w);
  EXPECT_EQ(w->FcurOp, TModulesGateway::OperatorCode(*dm));
  EXPECT_EQ(main->reports.value(0), "Estetica_dettaglio16");
  // Sizes from the screen; the last page has no tab.
  EXPECT_EQ(w->AdvOfficePager->property("TabWidth").toInt(), 140);
  EXPECT_EQ(w->AdvOfficePager->property("TabHeight").toInt(), 30);
  EXPECT_EQ(w->AdvOfficePager->count(), 13);
  EXPECT_EQ(w->AdvOfficePager->tabPosition(), QTabWidget::West);
  EXPECT_FALSE(w->AdvOfficePager->tabBar()->isTabVisible(12));
  // Tab order of a panel: top to bottom, left to right on a line.
  QStringList order;
  for (QWidget* c : w->listPanelClinica[0].listchild.mid(0, 4)) order << c->objectName();
  EXPECT_EQ(order, (QStringList{"LabeledEdit1", "LabeledEdit2", "LabeledEdit3", "LabeledEdit4"}));

  // A second call gives the same window, announced again, with its first operator.
  QLibrary lib(bin + "/libLMMedEstetica.so");
  ASSERT_TRUE(lib.load());
  auto show = reinterpret_cast<QWidget* (*)(QWidget*, const char16_t*)>(lib.resolve("ShowEstetica"));
  const int before = main->count(MsgFiglioAttivato);
  EXPECT_EQ(show(host(), u"ZZ"), w);
  EXPECT_EQ(main->count(MsgFiglioAttivato), before + 1);
  EXPECT_NE(w->FcurOp, "ZZ");

  // Closing twice tells the main window once.
  w->close();
  w->close();
  EXPECT_EQ(main->count(MsgFiglioDisattivato), 1);
  EXPECT_EQ(main->count(MsgImpostaControlliClinica, 0), 1);
  // Freed by the host: the library forgets it.
  host()->AssegnaClient(nullptr);
  EXPECT_EQ(CartelleEstetica(), nullptr);
}

TEST_F(EsteticaWindow, RecordAndChangeLogOverSavesAndReloads) {
  open(12);
  // The folder's row is made at its first opening, before any edit.
  EXPECT_EQ(m1(12), "");
  TCartelleEstetica* w = chart();
  EXPECT_TRUE(w->Pages[1]->isEnabled());
  field<QLineEdit>("LabeledEdit1")->setText("polline");
  field<QPlainTextEdit>("Memo1")->setPlainText("asma\ninfantile");
  auto* biotipo = field<QComboBox>("ComboBiotipo");
  biotipo->setCurrentIndex(biotipo->findText("Secca"));
  EXPECT_TRUE(w->IsModified);
  EXPECT_TRUE(field<QLabel>("LabeledEdit1Label")->property("red").toBool());
  send(0, 1);
  QString stored = m1(12);
  EXPECT_TRUE(stored.contains("<LabeledEdit1>polline</LabeledEdit1>")) << stored.toStdString();
  EXPECT_TRUE(stored.contains("<Memo1>asma\ninfantile</Memo1>"));
  EXPECT_TRUE(stored.contains("<ComboBiotipo>Secca</ComboBiotipo>"));
  EXPECT_EQ(stored.count("<record>"), 1);
  EXPECT_TRUE(stored.contains("<dr>" + w->FcurOp + "</dr>"));
  ASSERT_EQ(w->ListBoxModifiche->count(), 1);
  EXPECT_TRUE(w->ListBoxModifiche->item(0)->text().endsWith(" - op." + w->FcurOp));
  // A later save of the same load adds no log record.
  field<QLineEdit>("LabeledEdit2")->setText("regolare");
  send(0, 1);
  stored = m1(12);
  EXPECT_EQ(stored.count("<record>"), 1);
  EXPECT_TRUE(stored.contains("<LabeledEdit2>regolare</LabeledEdit2>"));

  // The patient closed: saved, cleared, disabled.
  field<QLineEdit>("LabeledEdit3")->setText("nuoto");
  send(0, 0);
  EXPECT_TRUE(m1(12).contains("<LabeledEdit3>nuoto</LabeledEdit3>"));
  EXPECT_EQ(field<QLineEdit>("LabeledEdit1")->text(), "");
  EXPECT_EQ(w->ListBoxModifiche->count(), 0);
  EXPECT_FALSE(w->Pages[1]->isEnabled());

  // Loaded again: the fields, bold captions, the log; a new save adds one record.
  send(1, 0);
  EXPECT_EQ(field<QLineEdit>("LabeledEdit1")->text(), "polline");
  EXPECT_EQ(field<QPlainTextEdit>("Memo1")->toPlainText(), "asma\ninfantile");
  EXPECT_EQ(field<QComboBox>("ComboBiotipo")->currentText(), "Secca");
  EXPECT_TRUE(field<QLabel>("LabeledEdit1Label")->property("bold").toBool());
  EXPECT_FALSE(w->IsModified);
  ASSERT_EQ(w->ListBoxModifiche->count(), 1);
  EXPECT_TRUE(w->ListBoxModifiche->item(0)->text().contains(" - op. "));
  EXPECT_EQ(w->CheckListBoxStampa->item(0)->checkState(), Qt::Checked);  // Anamnesi has content
  EXPECT_EQ(w->CheckListBoxStampa->item(3)->checkState(), Qt::Unchecked);
  field<QLineEdit>("LabeledEdit1")->setText("polline, acari");
  send(0, 1);
  EXPECT_EQ(m1(12).count("<record>"), 2);
  EXPECT_EQ(w->ListBoxModifiche->count(), 2);
}

TEST_F(EsteticaWindow, HeaderAloneGoesToTheFolderRowAndTheFolderListRefreshesIt) {
  open(12);
  TCartelleEstetica* w = chart();
  EXPECT_EQ(w->cxDBTextEditDescrizione->text(), "Viso e corpo");
  w->cxDBTextEditDescrizione->clear();
  QTest::keyClicks(w->cxDBTextEditDescrizione, "Una descrizione molto lunga");
  QTest::keyClicks(w->cxDBTextEditTag, "X");
  send(0, 1);
  // The header's own width cuts the text; the record is not written, no log record.
  EXPECT_EQ(rows("select TIPO, TAG from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"),
            QStringList{"Una descrizione molt|T1X"});
  EXPECT_EQ(m1(12), "");
  EXPECT_EQ(w->ListBoxModifiche->count(), 0);
  // The folder list changed the folder: the header follows, but for its tag.
  dm->IBCart->edit();
  dm->IBCart->fieldByName("TIPO").setAsString("Dal dialogo");
  dm->IBCart->fieldByName("TAG").setAsString("ALTRO");
  dm->IBCart->post();
  send(1, 1000);
  EXPECT_EQ(w->cxDBTextEditDescrizione->text(), "Dal dialogo");
  EXPECT_EQ(w->cxDBTextEditTag->text(), "T1X");
}

// The header's operator over loads and clears: the folder's operator chosen, listed
// once (kept when the operators do not list it), nothing chosen once cleared.
TEST_F(EsteticaWindow, HeaderOperatorFollowsEachLoadAndClear) {
  open(12);
  QComboBox* op = chart()->cxDBExtLookupComboBoxOp;
  auto listed = [op] {
    int n = 0;
    for (int i = 0; i < op->count(); ++i) n += op->itemData(i).toString() == "DR";
    return n;
  };
  const int items = op->count();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(op->currentData().toString(), "DR") << round;
    EXPECT_EQ(listed(), 1) << round;
    EXPECT_EQ(op->count(), items) << round;
    send(0, 0);
    EXPECT_EQ(op->currentIndex(), -1) << round;
    send(1, 0);
  }
}

// The weight list of a load shows its last line when its page is reached, at every load.
TEST_F(EsteticaWindow, WeightListShowsItsLastLineWhenReached) {
  estetica::TEsteticaRecord rec;
  rec.hasRecordClinico = true;
  for (int i = 0; i < 60; ++i) rec.pesi.append(estetica::TextPair(QString("%1/02/2025").arg(1 + i % 28), "P 70,5"));
  sql("update or insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M1) values (12, 1, '" +
      estetica::WriteEsteticaRecord(rec) + "') matching (CODICE_CLIENTE, NUMERO_CARTELLA)");
  open(12);
  TCartelleEstetica* w = chart();
  QWidget* page = nullptr;
  for (QWidget* p : w->Pages)
    if (p->isAncestorOf(w->HTMListboxPeso)) page = p;
  ASSERT_TRUE(page);
  QScrollBar* bar = w->HTMListboxPeso->verticalScrollBar();
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(w->AdvOfficePager->currentWidget(), page);
    w->AdvOfficePager->setCurrentWidget(page);
    QCoreApplication::processEvents();
    EXPECT_GT(bar->maximum(), 0) << round;
    EXPECT_EQ(bar->value(), bar->maximum()) << round;
    bar->setValue(0);
    w->AdvOfficePager->setCurrentIndex(0);
    send(0, 0);
    send(1, 0);
  }
}

TEST_F(EsteticaWindow, PrescriptionMemosAndSummary) {
  open(12);
  TCartelleEstetica* w = chart();
  EXPECT_EQ(field<QPlainTextEdit>("Memo12")->toPlainText(), "01/02/2025 - Crema idratante");
  EXPECT_EQ(field<QPlainTextEdit>("Memo18")->toPlainText(), "01/02/2025 - Integratore");
  EXPECT_TRUE(field<QPlainTextEdit>("Memo12")->isReadOnly());
  EXPECT_FALSE(w->IsModified);
  EXPECT_TRUE(w->LabelPrescrizioni->text().contains("Crema idratante"));
  // A typed tag stays text in the summary, rebuilt when page 0 shows.
  w->AdvOfficePager->setCurrentIndex(1);
  field<QLineEdit>("LabeledEdit1")->setText("<b>nichel</b>");
  w->AdvOfficePager->setCurrentIndex(0);
  EXPECT_TRUE(w->LabelSezione->text().contains("&lt;b&gt;nichel&lt;/b&gt;")) << w->LabelSezione->text().toStdString();
  EXPECT_TRUE(w->LabelSezione->text().contains("Anamnesi"));
  // The prescription memos are never stored.
  send(0, 1);
  EXPECT_FALSE(m1(12).contains("Memo12"));
}

TEST_F(EsteticaWindow, DamagedReadOnlyAndOtherFoldersKeepTheirData) {
  // A record cut short: what was read is shown, the user is told, the text is kept.
  start();
  prompter.clear();
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainStandIn>(*dm);
  frame->show();
  dm->CaricaPaziente(14);
  dm->Action("ActionMedEstetica")->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(chart()) << promptTexts();
  TCartelleEstetica* w = chart();
  EXPECT_TRUE(shown("cartella 1 non è leggibile")) << promptTexts();
  EXPECT_EQ(field<QLineEdit>("LabeledEdit1")->text(), "acari");
  const QString before = m1(14);
  field<QLineEdit>("LabeledEdit2")->setText("nuovo");
  send(0, 1);
  EXPECT_EQ(m1(14), before);
  send(0, 0);

  // A folder the data module holds read only (held elsewhere, deactivated): nothing is
  // written and the controls take no input.
  dm->CaricaPaziente(12);
  QCoreApplication::processEvents();
  send(0, 0);
  sql("delete from DIAGNOSI where CODICE_CLIENTE = 12");
  send(1, 0);
  field<QLineEdit>("LabeledEdit1")->setText("prima");
  send(0, 1);
  const QString stored = m1(12);
  dm->SetReadOnly(true);  // as the data module settles it after the folder's message
  QCoreApplication::processEvents();
  EXPECT_TRUE(field<QLineEdit>("LabeledEdit1")->isReadOnly());
  EXPECT_FALSE(w->cxDBTextEditDescrizione->isEnabled());
  EXPECT_FALSE(w->ActionAddPeso->isEnabled());  // no measurement either
  EXPECT_FALSE(w->ActionPlicheAdd->isEnabled());
  field<QLineEdit>("LabeledEdit1")->setText("dopo");
  send(0, 1);
  EXPECT_EQ(m1(12), stored);
  dm->SetReadOnly(false);
  send(0, 0);

  // A folder of another module (the host shows module 7's folders; the folder row
  // stands for one of another module while it is edited): nothing loads.
  sql("delete from DIAGNOSI where CODICE_CLIENTE = 12");
  dm->IBCart->setTag(-1);
  dm->IBCart->edit();
  dm->IBCart->fieldByName("MODULO").setAsInteger(1);
  send(1, 0);
  dm->IBCart->cancel();
  dm->IBCart->setTag(0);
  EXPECT_FALSE(w->Pages[1]->isEnabled());
  EXPECT_EQ(m1(12), "<nessuna riga>");
}

TEST_F(EsteticaWindow, FailedSaveOnCloseIsShownAndTheChartClearedAllTheSame) {
  open(12);
  field<QLineEdit>("LabeledEdit1")->setText("prima");
  send(0, 1);
  field<QLineEdit>("LabeledEdit1")->setText("GUASTO");
  prompter.clear();
  send(0, 0);
  EXPECT_TRUE(shown("non è stata salvata")) << promptTexts();
  EXPECT_EQ(field<QLineEdit>("LabeledEdit1")->text(), "");
  send(1, 0);
  EXPECT_EQ(field<QLineEdit>("LabeledEdit1")->text(), "prima");
}

// The values of a loaded folder reach each page when it is shown: a save made before
// any page shows writes them back as loaded, every page shows them when reached, the
// summary made meanwhile is the one the filled pages give, and a value put into a
// field of a page not yet shown is kept when the page shows.
TEST_F(EsteticaWindow, PagesNotYetShownKeepTheLoadedValues) {
  struct Case {
    const char* name;
    const char* loaded;
    const char* shown;  // as the page shows it: a combo of its items only selects a listed value
  };
  const Case cases[] = {
      {"LabeledEdit1", "polline", "polline"},                    // Anamnesi: edit
      {"Memo1", "asma\ninfantile", "asma\ninfantile"},           // Anamnesi: memo
      {"ComboBiotipo", "Secca", "Secca"},                        // Viso: listed value
      {"ComboRamette", "Dubbio", "Dubbio"},                      // Viso: free text
      {"LabeledFotoTipo", "III", "III"},                         // Viso
      {"Memo7", "collo <b>liscio</b>", "collo <b>liscio</b>"},   // Collo
      {"LabeledPeso", "70,5", "70,5"},                           // Corpo
      {"ComboHABITUS", "Non in elenco", ""},                 // Corpo: no longer listed
      {"Memo20", "nessuna", "nessuna"},                          // Diagnosi
  };
  estetica::TEsteticaRecord rec;
  rec.hasRecordClinico = true;
  rec.op.append(estetica::TextPair("01/01/2025 10:00:00", "AB"));
  for (const Case& c : cases) rec.campi.append(estetica::TextPair(c.name, QString::fromUtf8(c.loaded)));
  sql("update or insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M1) values (12, 1, '" +
      estetica::WriteEsteticaRecord(rec).replace("'", "''") + "') matching (CODICE_CLIENTE, NUMERO_CARTELLA)");
  open(12);
  TCartelleEstetica* w = chart();
  ASSERT_EQ(w->AdvOfficePager->currentIndex(), 0);
  const QString summary = w->LabelSezione->text();
  EXPECT_TRUE(summary.contains("polline")) << summary.toStdString();
  EXPECT_FALSE(summary.contains("Non in elenco"));
  for (int panel : {0, 1, 2, 4, 5})  // the print sections follow the record at once
    EXPECT_EQ(w->CheckListBoxStampa->item(panel)->checkState(), Qt::Checked) << panel;
  EXPECT_EQ(w->CheckListBoxStampa->item(3)->checkState(), Qt::Unchecked);

  // Saved with no page shown: the loaded values, and one log record more.
  w->IsModified = true;
  send(0, 1);
  const estetica::TEsteticaRecord saved = estetica::ParseEsteticaRecord(m1(12));
  QHash<QString, QString> stored;
  for (const auto& [name, value] : saved.campi) stored.insert(name, value);
  for (const Case& c : cases) EXPECT_EQ(stored.value(c.name), QString::fromUtf8(c.shown)) << c.name;
  EXPECT_EQ(saved.op.size(), 2);

  // Each page reached shows the loaded values, in the whole window; the summary made from
  // the filled pages is the one made before.
  auto pageOf = [w](QWidget* c) -> QWidget* {
    for (const FieldChild& p : w->listPanelClinica)
      if (p.tab->isAncestorOf(c)) return p.tab;
    return nullptr;
  };
  auto text = [](QWidget* c) {
    if (auto* m = qobject_cast<QPlainTextEdit*>(c)) return m->toPlainText();
    if (auto* b = qobject_cast<QComboBox*>(c)) return b->currentText();
    return qobject_cast<QLineEdit*>(c)->text();
  };
  for (const Case& c : cases) {
    QWidget* field = w->findChild<QWidget*>(c.name);
    ASSERT_TRUE(field && pageOf(field)) << c.name;
    w->AdvOfficePager->setCurrentWidget(pageOf(field));
    EXPECT_EQ(text(field), QString::fromUtf8(c.shown)) << c.name;
  }
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(host()->Client(), w);
  EXPECT_TRUE(frame->isVisible());
  w->IsModSection = true;
  w->AdvOfficePager->setCurrentIndex(0);
  EXPECT_EQ(w->LabelSezione->text(), summary);

  // Loaded again: a value put into a field of a page not yet shown stays when the page
  // shows, beside the loaded values of the other fields.
  send(0, 0);
  send(1, 0);
  w->findChild<QLineEdit*>("LabeledEdit2")->setText("regolare");
  w->AdvOfficePager->setCurrentIndex(1);
  EXPECT_EQ(w->findChild<QLineEdit*>("LabeledEdit2")->text(), "regolare");
  EXPECT_EQ(w->findChild<QLineEdit*>("LabeledEdit1")->text(), "polline");
  EXPECT_TRUE(w->IsModified);
}

TEST_F(EsteticaWindow, LayoutsAndPageNames) {
  open(12);
  TCartelleEstetica* w = chart();
  const QString estetica = "\\software\\quor software\\lumetra\\estetica";
  settings::UserRegistry reg;
  prompter.clear();
  w->RipristinaFinestre();
  EXPECT_TRUE(shown("Memorizzazione finestre non presente sul registry"));
  w->SalvaFinestre();
  EXPECT_TRUE(reg.KeyExists(estetica + "\\dock"));
  w->RipristinaFinestre();
  EXPECT_FALSE(reg.KeyExists(estetica + "\\dock"));
  EXPECT_TRUE(shown("Riavviare la finestra"));
  w->SalvaFinestre();
  EXPECT_TRUE(reg.KeyExists(estetica + "\\dock"));
  w->RipristinaGriglia();

  // Page names: a list of the wrong length is refused, a right one renames at once.
  w->SetLayoutCode(estetica::LayoutPanels);
  dmtest::whenShown<TEsteticaImpTabsDlg>([this](TEsteticaImpTabsDlg& d) {
    QStringList names = d.Memo1->toPlainText().split('\n');
    EXPECT_EQ(names.size(), 12);
    d.Memo1->setPlainText(names.mid(1).join('\n'));
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(shown("Nomi Pagine Errate"));
    names[2] = "Volto";
    d.Memo1->setPlainText(names.join('\n'));
    d.OKBtn->click();
  });
  w->NomiPagine();
  EXPECT_EQ(w->AdvOfficePager->tabText(2), "Volto");
  EXPECT_EQ(w->AdvOfficePager->tabText(12), "AdvOfficePage1");
  EXPECT_EQ(w->LayoutCode(), estetica::LayoutNames);
  // Cancelling keeps the code and puts a changed tab size back.
  dmtest::whenShown<TEsteticaImpTabsDlg>([](TEsteticaImpTabsDlg& d) {
    d.cxSpinEdit1->setValue(300);
    d.CancelBtn->click();
  });
  const int width = w->AdvOfficePager->property("TabWidth").toInt();
  w->NomiPagine();
  EXPECT_EQ(w->AdvOfficePager->property("TabWidth").toInt(), width);
  EXPECT_EQ(w->LayoutCode(), estetica::LayoutNames);

  // Closed: the names are stored, the panel sizes not; the tree's layout is not written back.
  host()->AssegnaClient(nullptr);
  settings::IniFile ini(UserIniPath("Setup"));
  EXPECT_EQ(ini.ReadString("MedEstetica", "pg3"), "Volto");
  EXPECT_FALSE(ini.ValueExists("MedEstetica", "DBRichEdit1"));
  EXPECT_FALSE(reg.KeyExists(estetica + "\\grid"));
  // The next opening shows the stored names.
  dm->Action("ActionMedEstetica")->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(chart());
  EXPECT_EQ(chart()->AdvOfficePager->tabText(2), "Volto");
}

// On a 1366x768 screen the toolbar's captions and the page tabs show whole: the toolbar's
// groups wrap to a further row, the tabs scroll.
TEST_F(EsteticaWindow, FitsA1366WideScreen) {
  TCartelleEstetica::ScreenSize = [] { return QSize(1366, 768); };
  open(12);
  frame->resize(1366, 700);
  QCoreApplication::processEvents();
  TCartelleEstetica* w = chart();
  EXPECT_LE(w->width(), 1366);
  for (const QToolButton* b : w->AdvPanel1->findChildren<QToolButton*>()) {
    if (!b->isVisible()) continue;
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_LE(b->mapTo(b->window(), QPoint(b->width(), 0)).x(), 1366) << b->text().toStdString();
  }
  const QTabBar* tabs = w->AdvOfficePager->tabBar();
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->isTabVisible(i))  // turned text: the tab's height is its length
      EXPECT_GE(tabs->tabRect(i).height(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
          << tabs->tabText(i).toStdString();
}

// "Personalizza campi" of "Finestre > Griglia" and of the tree's "Griglia": a check per
// column; the tree's layout keeps the choice when the chart closes.
TEST_F(EsteticaWindow, TreeColumnsChosenAndKept) {
  open(12);
  TCartelleEstetica* w = chart();
  QHeaderView* h = w->cxDBTreeListClin->header();
  int column = 1;
  while (column < h->count() && h->isSectionHidden(column)) ++column;
  ASSERT_LT(column, h->count());
  // Ticks the column's entry of the chooser when it opens, then closes it.
  const auto toggleInChooser = [column](QAction* command) {
    bool seen = false;
    QTimer::singleShot(0, [&seen, column] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      seen = true;
      menu->actions().at(column)->trigger();
      menu->close();
    });
    command->trigger();
    EXPECT_TRUE(seen);
  };
  QAction* fromWindows = w->PopupMenuFin->findChild<QAction*>("Personalizzacampi1");
  ASSERT_TRUE(fromWindows);
  toggleInChooser(fromWindows);
  EXPECT_TRUE(h->isSectionHidden(column));
  QAction* fromTree = nullptr;
  for (QAction* a : w->MenuGrigliaTer->actions())
    if (a->text() == "Personalizza campi") fromTree = a;
  ASSERT_TRUE(fromTree);
  toggleInChooser(fromTree);
  EXPECT_FALSE(h->isSectionHidden(column));
  toggleInChooser(fromTree);
  host()->AssegnaClient(nullptr);
  dm->Action("ActionMedEstetica")->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(chart());
  EXPECT_TRUE(chart()->cxDBTreeListClin->header()->isSectionHidden(column));
}

TEST_F(EsteticaWindow, CommandsHandedToTheMainProgram) {
  open(12);
  TCartelleEstetica* w = chart();
  // F2: the patient search, posted.
  w->ActionSearchAn->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(main->count(MsgRicercaPaziente), 1);
  // 1027: the window announces its reports again.
  const int announced = main->count(MsgFiglioAttivato);
  SendToDocumentWindow(host(), MsgAttivaReport, 0, 0);
  EXPECT_EQ(main->count(MsgFiglioAttivato), announced + 1);
  // The signature without a device: the main program's message, the page unchanged.
  prompter.clear();
  w->BtnFirma->click();
  EXPECT_EQ(main->count(MsgImpostaControlliClinica, 100), 1);
  EXPECT_TRUE(shown("Nessun device di acquisizione configurato")) << promptTexts();
  EXPECT_FALSE(w->BtnFirma->isHidden());
  EXPECT_TRUE(w->Image321->isHidden());
  // "Inci": the ingredient table the start-up made beside the configuration database.
  QString inci;
  dmtest::whenShown<QDialog>([&inci](QDialog& d) {
    inci = d.windowTitle();
    d.accept();
  });
  w->ActionInci->trigger();
  EXPECT_EQ(inci, "Tabella Inci") << promptTexts();
}

TEST_F(EsteticaWindow, WithoutTheDataModuleOrItsPatientsNoWindow) {
  start();
  dm->setObjectName("AltroModulo");
  try {
    TCartelleEstetica w(nullptr, "DR");
    ADD_FAILURE() << "window made without the data module";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Impossibile trovare il database pazienti.");
  }
  dm->setObjectName("DMClt");
  EXPECT_EQ(CartelleEstetica(), nullptr);
}

// Every command and button of the window does its work: none without a handler, none
// that answers "non ancora disponibile" when run (those that close the chart or the
// patient are run by their own tests).
const QStringList kClosingCommands = {"ActionChiudiAn", "ActionCartellaCloseClinica", "ActionCartelleCloseAll",
                                      "ActionEsci", "ActionDelAn", "ActionDelCartella"};
TEST_F(EsteticaWindow, EveryCommandOfTheWindowDoesItsWork) {
  ui::LoadQtTranslations();  // as the program does: the texts the walk reads are Italian
  open(12);
  TCartelleEstetica* w = chart();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(lmtest::SilentCommands(w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(w).join("\n"), "");
  QStringList foreign;
  EXPECT_EQ(lmtest::RefusingCommands(w, [this] { return prompter.texts(); }, kClosingCommands, &foreign).join("\n"), "");
  EXPECT_EQ(foreign.join("\n"), "");
}

}  // namespace
