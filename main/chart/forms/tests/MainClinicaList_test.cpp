// The chart window's treatments list and chart panel: highlight styles on the
// selected rows, the "Stato" checks, the colour button, the insertion panel and
// its timer, the symbol palettes, the column layouts and the docking layouts menu.
#include <QBuffer>
#include <QDockWidget>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QElapsedTimer>
#include <QTest>

#include "ChartWindowFixture.h"
#include "DMClt.h"
#include "RecOp.h"
#include "DMDialogs.h"
#include "LmError.h"
#include "DataSetTreeModel.h"
#include "LayoutMan.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"
#include "TSymbolPalette.h"
#include "UserRegistry.h"

using namespace chartwin;

namespace {

QStringList captions(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

QAction* entry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// The ASPETTO column of the chart rows, by AUTOID, as stored.
class ChartList : public ChartWindow {
protected:
  QString aspetto(int autoId) {
    return rows(QString("select coalesce(ASPETTO, '') from CLINICA where AUTOID = %1").arg(autoId)).value(0).trimmed();
  }
};

// Styles of ASPETTO in both menus; a choice marks every selected row, "Annulla
// evidenzia" clears it; rows are posted with Tag -1 and Tag is back to 0.
TEST_F(ChartList, HighlightStylesOnTheSelectedRows) {
  open([this] {
    cfg("delete from ASPETTO");
    cfg("insert into ASPETTO (ID, DESCRIZIONE, COLOREFONDO, BOLD) values ('A', 'Urgente', 255, '1')");
    cfg("insert into ASPETTO (ID, DESCRIZIONE, COLOREFONDO, BOLD) values ('B', 'Da rivedere', 65535, '0')");
  });
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const QStringList expected{"Urgente", "Da rivedere", "-", "Annulla evidenzia"};
  EXPECT_EQ(captions(w->TBXSubmenuEvidenzia), expected);
  EXPECT_EQ(captions(w->TBXSubmenuEvidenzia2), expected);
  EXPECT_TRUE(w->TBXSubmenuEvidenzia->menuAction()->isVisible());

  int tagAtPost = 0;
  dm->IBClin->beforePost = [&, previous = dm->IBClin->beforePost](ds::DataSet& d) {
    tagAtPost = d.tag();
    if (previous) previous(d);
  };
  emit w->ClinDBTerList1->OnSingleSelect(101);
  emit w->ClinDBTerList1->OnMultipleSelect(102);
  entry(w->TBXSubmenuEvidenzia, "Da rivedere")->trigger();
  EXPECT_EQ(aspetto(101), "B");
  EXPECT_EQ(aspetto(102), "B");
  EXPECT_EQ(aspetto(103), "");
  EXPECT_EQ(tagAtPost, -1);
  EXPECT_EQ(dm->IBClin->tag(), 0);
  EXPECT_EQ(w->cxDBTreeListClin->selectionModel()->selectedRows().size(), 2);  // still chosen

  emit w->ClinDBTerList1->OnSingleSelect(102);
  entry(w->TBXSubmenuEvidenzia2, "Annulla evidenzia")->trigger();
  EXPECT_EQ(aspetto(101), "B");
  EXPECT_EQ(aspetto(102), "");

  // a row refused on its way: the rows before it keep the style, the error is
  // shown, nothing is left in edit and Tag is 0 again
  dm->IBClin->beforePost = [](ds::DataSet& d) {
    if (d.fieldByName("AUTOID").asInteger() == 102) throw lm::Error("Riga bloccata");
  };
  emit w->ClinDBTerList1->OnSingleSelect(101);
  emit w->ClinDBTerList1->OnMultipleSelect(102);
  entry(w->TBXSubmenuEvidenzia, "Urgente")->trigger();
  EXPECT_EQ(aspetto(101), "A");
  EXPECT_EQ(aspetto(102), "");
  EXPECT_TRUE(prompter.texts().contains("Riga bloccata")) << prompter.texts().join("|").toStdString();
  EXPECT_FALSE(dm->IBClin->isEditing());
  EXPECT_EQ(dm->IBClin->tag(), 0);
}

// What the list shows of a row: check boxes for done and excluded, "Si"/"No" for
// paid and invoiced; a double click on the agreement prices opens them, elsewhere
// the row's edit.
TEST_F(ChartList, ListCellsAndDoubleClicks) {
  sql("update CLINICA set IDPAG = 7, IDFATT = 0, STATO = 1 where AUTOID = 101");
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const QModelIndex row = w->NodeOfKey(101);
  auto cell = [&](const char* field, int role) { return row.siblingAtColumn(column(w, field)).data(role); };
  EXPECT_EQ(cell("FATTO", Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(cell("STATO", Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(cell("IDPAG", Qt::DisplayRole).toString(), "Si");
  EXPECT_EQ(cell("IDFATT", Qt::DisplayRole).toString(), "No");
  EXPECT_EQ(w->NodeOfKey(102).siblingAtColumn(column(w, "FATTO")).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(w->TreeModel()->headerData(column(w, "VIEWID"), Qt::Horizontal, Qt::DisplayRole).toString(), "Ordine Esecuzione");

  struct Case {
    const char* field;
    const char* action;
  };
  const Case cases[] = {{"PREZZO_CONV", "ActionClinPrezzoConv"}, {"PREZZO_PAZ", "ActionClinPrezzoConv"},
                        {"TERAPIA", "ActionModTerapie"}, {"PREZZO", "ActionModTerapie"}};
  // the commands run without their dialogs (not registered: nothing opens)
  DMDialogs().ModTerapie = {};
  DMDialogs().CambiaPrezzo = {};
  for (const Case& c : cases) {
    QStringList ran;
    QList<QMetaObject::Connection> links;
    for (const char* a : {"ActionClinPrezzoConv", "ActionModTerapie"}) {
      QAction* act = dm->Action(a);
      act->setEnabled(true);
      links << QObject::connect(act, &QAction::triggered, [&ran, a] { ran << a; });
    }
    w->ListDoubleClick(c.field);
    for (const auto& l : links) QObject::disconnect(l);
    EXPECT_EQ(ran, QStringList{c.action}) << c.field;
  }
}

TEST_F(ChartList, NoHighlightStylesHidesBothMenus) {
  open([this] { cfg("delete from ASPETTO"); });  // the start-up seeds an empty table
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->TBXSubmenuEvidenzia->menuAction()->isVisible());
  EXPECT_FALSE(w->TBXToolbarTer->findChild<QAction*>("TBXItemEvidenziaAction")->isVisible());
}

// Opening "Stato" checks the entry of the current row's STATO (none for 0).
TEST_F(ChartList, StatoChecksTheRowsState) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  for (int stato : {0, 1, 2, 3, 4}) {
    sql(QString("update CLINICA set STATO = %1 where AUTOID = 101").arg(stato));
    dm->IBClin->close();
    dm->IBClin->open();
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", 101));
    emit w->TBXSubmenuStato->aboutToShow();
    QList<int> checked;
    for (QAction* a : w->TBXSubmenuStato->actions())
      if (a->isChecked()) checked << a->data().toInt();
    EXPECT_EQ(checked, stato ? QList<int>{stato} : QList<int>{}) << stato;
  }
}

// "Posizione sul grafico" puts the current row back on its zone through the data
// module's command (its stored X and Y cleared).
TEST_F(ChartList, PositionMenuPutsTheRowBackOnItsZone) {
  sql("update CLINICA set X = 40, Y = 50 where AUTOID in (101, 102)");
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  auto* position = w->findChild<QMenu*>("TBXSubmenuPosizione");
  ASSERT_TRUE(position);
  QAction* one = entry(position, dm->Action("ActionClinEliminaXY")->text());
  ASSERT_EQ(one, dm->Action("ActionClinEliminaXY"));
  EXPECT_TRUE(position->actions().contains(dm->Action("ActionClinEliminaXYAll")));
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 101));
  one->trigger();
  EXPECT_EQ(rows("select case when X is null and Y is null then 'zona' else 'xy' end from CLINICA "
                 "where AUTOID in (101, 102) order by AUTOID"),
            QStringList({"zona", "xy"}));
}

// The colour chooser starts on the row's own colour, else on its operator's
// (chart coloured by operator) or its type's; OK stores COLORE.
TEST_F(ChartList, ColourButtonStartsOnTheRightColourAndStores) {
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, COLORE) values ('DR', 'Dottore', 0, 255)");  // red
  cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE, COLORE) values ('CO', 'Conservativa', 16711680)");       // blue
  struct Case {
    int colourMode;  // IMP_CLINICA.COLORE_TER: 0 by operator, 1 by type
    const char* rowColour;
    QColor expected;
  };
  const Case cases[] = {{0, "65280", QColor(0, 255, 0)}, {0, "null", QColor(255, 0, 0)}, {1, "null", QColor(0, 0, 255)}};
  bool first = true;
  for (const Case& c : cases) {
    cfg(QString("update IMP_CLINICA set COLORE_TER = %1").arg(c.colourMode));
    sql(QString("update CLINICA set COLORE = %1 where AUTOID = 101").arg(c.rowColour));
    if (first) open();
    first = false;
    TMainClinica* w = chart();
    ASSERT_TRUE(w);
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
    w->ClinDBTerList1->ApplyDisplaySettings(ChartDisplaySettings(*dm->IBIMP_CLIN));
    dm->IBClin->close();
    dm->IBClin->open();
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", 101));
    EXPECT_EQ(w->InitialRowColour(), c.expected) << c.colourMode << " " << c.rowColour;
  }
  TMainClinica* w = chart();
  const auto saved = TMainClinica::ChooseColour;
  QColor offered;
  TMainClinica::ChooseColour = [&](QColor& colour, QWidget*) {
    offered = colour;
    colour = QColor(0x12, 0x34, 0x56);
    return true;
  };
  w->ChooseRowColour();
  TMainClinica::ChooseColour = saved;
  EXPECT_EQ(offered, QColor(0, 0, 255));
  EXPECT_EQ(rows("select COLORE from CLINICA where AUTOID = 101").value(0).toInt(), 0x563412);
}

// A double click on the chart shows the insertion panel for 3000 ms; its entry
// hands the point to the data module, opens the new-treatment dialog and resets it.
TEST_F(ChartList, InsertionPanelTimerAndPoint) {
  struct Recording : ITerapieForm {
    QPoint* seen;
    explicit Recording(QPoint* s) : seen(s) {}
    void SetZona(const QString&) override {}
    void HidePriceRow() override {}
    bool Execute() override {
      *seen = DMClt->PtInsPrest;
      return false;
    }
  };
  QPoint atDialog(-1, -1);
  open();
  DMDialogs().TerapieFrm = [&] { return std::make_unique<Recording>(&atDialog); };
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const QPoint drawing = QPoint(120, 80);
  emit w->ClinDBTerList1->OnChartDoubleClick(drawing);
  ASSERT_TRUE(w->PanelInsPrest->isVisible());
  EXPECT_TRUE(w->TimerInsPrest->isActive());
  EXPECT_EQ(w->TimerInsPrest->interval(), 3000);
  EXPECT_TRUE(w->TimerInsPrest->isSingleShot());
  QElapsedTimer shown;
  shown.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->PanelInsPrest->isVisible(); }, 5000));
  EXPECT_GE(shown.elapsed(), 2700);  // a coarse timer may end up to 5 % early

  emit w->ClinDBTerList1->OnChartDoubleClick(drawing);
  w->PanelInsPrest->findChild<QPushButton*>("BtnInsPrest")->click();
  EXPECT_FALSE(w->PanelInsPrest->isVisible());
  EXPECT_EQ(atDialog, drawing);
  EXPECT_EQ(main->insertionPoints, (QList<QPoint>{drawing, QPoint(0, 0)}));
  EXPECT_EQ(dm->PtInsPrest, QPoint(0, 0));
}

// One page per palette of SIMBOLI, captioned with its name, holding its symbols;
// the symbols dataset is left unfiltered.
TEST_F(ChartList, SymbolPalettesOnePagePerPalette) {
  cfg("delete from SIMBOLI");
  addSymbols({{{"SIMB_ID", 1}, {"PALETTE", "Endodonzia"}, {"IDPALETTE", 2}},
              {{"SIMB_ID", 2}, {"PALETTE", "Endodonzia"}, {"IDPALETTE", 2}},
              {{"SIMB_ID", 3}, {"PALETTE", "Chirurgia"}, {"IDPALETTE", 1}}});
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  ASSERT_EQ(w->PageControlSimboli->count(), 2);
  EXPECT_EQ(w->PageControlSimboli->tabText(0), "Chirurgia");
  EXPECT_EQ(w->PageControlSimboli->tabText(1), "Endodonzia");
  auto* second = qobject_cast<TSymbolPalette*>(w->PageControlSimboli->widget(1));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->count(), 2);
  EXPECT_EQ(second->property("Tag").toInt(), 2);
  EXPECT_FALSE(dm->IBSimboliServer->filtered());
}

// Column layouts under DBView: a change is stored, the next window restores it;
// a damaged stored layout gives the default columns; "Ripristina default" removes it.
TEST_F(ChartList, ColumnLayoutsStoredRestoredAndReset) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const int prezzo = column(w, "PREZZO");
  w->cxDBTreeListClin->setColumnHidden(prezzo, true);
  w->cxDBTreeListClin->header()->moveSection(column(w, "TERAPIA"), 0);
  QCoreApplication::processEvents();  // stored at once, after the move
  w->StoreGridLayouts();
  host()->parentWidget()->close();
  QCoreApplication::processEvents();

  dm->Action("ActionCartellaClinica")->trigger();
  w = chart();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->cxDBTreeListClin->isColumnHidden(prezzo));
  EXPECT_EQ(w->cxDBTreeListClin->header()->logicalIndex(0), column(w, "TERAPIA"));
  host()->parentWidget()->close();
  QCoreApplication::processEvents();

  {
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\DBView\\cxDBTreeListClin.cxDBTreeListClin", false));
    QByteArray damaged = reg.ReadBinaryData("State");
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    reg.WriteBinaryData("State", damaged);
  }
  dm->Action("ActionCartellaClinica")->trigger();
  w = chart();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->cxDBTreeListClin->isColumnHidden(prezzo));
  EXPECT_EQ(w->cxDBTreeListClin->header()->logicalIndex(0), 0);

  w->ResetGridLayout(true);
  w->ResetGridLayout(true);
  EXPECT_EQ(prompter.texts().mid(prompter.texts().size() - 2),
            (QStringList{"Riavviare la finestra per rendere operativa la variazione",
                         "Memorizzazione finestre non presente sul registry"}));
}

// "Visualizzazioni": the stored layouts as radio entries, the current one checked
// and shown on the button; choosing one makes it current.
TEST_F(ChartList, LayoutMenuListsTheStoredLayouts) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  w->FLayouts->AddLayout("Diario grande");
  w->FLayouts->AddLayout("Solo grafico");
  w->FLayouts->SetCurrentIndex(1);
  QStringList names;
  QString checked;
  for (QAction* a : w->TBXSubmenuVisualizzazioni->actions())
    if (a->actionGroup()) {  // the layouts' radio group (the panel toggles are checkable too)
      names << a->text();
      if (a->isChecked()) checked = a->text();
    }
  EXPECT_EQ(names, (QStringList{"Diario grande", "Solo grafico"}));
  EXPECT_EQ(checked, "Solo grafico");
  EXPECT_EQ(w->findChild<QToolButton*>("TBXItemVisualizzazioni")->text(), "Solo grafico");
  entry(w->TBXSubmenuVisualizzazioni, "Diario grande")->trigger();
  EXPECT_EQ(w->FLayouts->CurrentLayout(), "Diario grande");
  EXPECT_EQ(w->findChild<QToolButton*>("TBXItemVisualizzazioni")->text(), "Diario grande");
}

}  // namespace

namespace {

// General medicine: the report "Cartella_generale", no zone column, no chart, no
// highlight menus, no symbol palettes.
TEST_F(ChartList, GeneralMedicineWindow) {
  sql("update CARTELLE set MODULO = 4 where NUMERO_CARTELLA = 1");
  start();
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainWindowStandIn>(*dm);
  frame->show();
  dm->CaricaPaziente(12);
  dm->Action("ActionCartellaGen")->trigger();
  QCoreApplication::processEvents();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->ReportName(), "Cartella_generale");
  ASSERT_FALSE(main->activations.empty());
  EXPECT_EQ(main->activations.back().report, "Cartella_generale");
  EXPECT_TRUE(w->cxDBTreeListClin->isColumnHidden(column(w, "DENTE")));
  EXPECT_FALSE(w->DockClin->isVisible());
  EXPECT_FALSE(w->DockPalette->isVisible());
  EXPECT_FALSE(w->TBXSubmenuEvidenzia->menuAction()->isVisible());
  EXPECT_EQ(w->PageControlSimboli->count(), 0);
}

}  // namespace

namespace {

// Without the right to see prices the price column is hidden again whenever the
// field chooser closes, and that layout is stored.
TEST_F(ChartList, FieldChooserKeepsPricesHiddenWithoutTheRight) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const int prezzo = column(w, "PREZZO");
  w->FieldChooserClosed();
  EXPECT_FALSE(w->cxDBTreeListClin->isColumnHidden(prezzo));
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noTerPrez);
  w->FieldChooserClosed();
  EXPECT_TRUE(w->cxDBTreeListClin->isColumnHidden(prezzo));
  dm->RecOpState().FOPAv = false;
  dm->RecOpState().State.exclude(TOpState::noTerPrez);
  host()->parentWidget()->close();
  QCoreApplication::processEvents();
  dm->Action("ActionCartellaClinica")->trigger();
  ASSERT_TRUE(chart());
  EXPECT_TRUE(chart()->cxDBTreeListClin->isColumnHidden(prezzo));
}

}  // namespace
