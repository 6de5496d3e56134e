// "Dietologia" and "Personalizzazione Alimenti" in the real chart: foods placed by every
// gesture, slots swapped and removed, copies, live balances over the whole catalogue,
// the diet stored and reopened, exported; the food lists, their file and the categories.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "EsteticaAlimentiVista.h"
#include "EsteticaDialogs.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDieteAlimentiDlg.h"
#include "EsteticaDieteFrm.h"
#include "EsteticaFixture.h"
#include "MemDataSet.h"
#include "RichText.h"
#include "RichTextEditor.h"

using namespace estetica;

namespace {

// Pollo: 250 kcal and 10.25 g of proteins per 100 g (portion 150); Acqua: no calories;
// Tofu lives in the second list.
const char* kCatalogo =
    "<Alimenti><Lista>"
    "<Rec ID=\"4\" Q=\"80\" U=\"gr\" CT=\"2\" P=\"12\" L=\"1.5\" G=\"72\" C=\"350\" QR=\"100\" Pr=\"0\">Pasta</Rec>"
    "<Rec ID=\"5\" Q=\"150\" U=\"gr\" CT=\"6\" P=\"0.3\" G=\"14\" C=\"52\" QR=\"100\" Pr=\"1\">Mela</Rec>"
    "<Rec ID=\"6\" Q=\"200\" U=\"ml\" CT=\"10\" P=\"0.5\" QR=\"100\" Pr=\"0\">Acqua</Rec>"
    "<Rec ID=\"8\" Q=\"150\" U=\"gr\" CT=\"3\" P=\"10.25\" L=\"3\" C=\"250\" QR=\"100\" Pr=\"0\">Pollo</Rec>"
    "<Rec ID=\"7\" Q=\"100\" U=\"gr\" CT=\"3\" P=\"8\" L=\"4.8\" G=\"1.9\" C=\"76\" QR=\"100\" Pr=\"0\" IL=\"1\">Tofu</Rec>"
    "</Lista><Liste><Rec CT=\"0\">Lista</Rec><Rec CT=\"1\">Vegana</Rec></Liste></Alimenti>";

QString cell(const QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

class EsteticaDietologia : public EsteticaWindow {
protected:
  void TearDown() override {
    RichTextEditor() = nullptr;
    EsteticaWindow::TearDown();
  }
  void catalogue() { catalogo(kCatalogo); }
  void page() { chart()->AdvOfficePager->setCurrentWidget(chart()->Pages[8]); }
  // Makes a food current through the "Tutti" list.
  static void choose(TEsteticaDieteFrm* f, const QString& name) {
    QTableView* list = f->cxGrid1DBTableView1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (list->model()->index(r, f->VistaTutti->colonna("Nome")).data().toString() == name) {
        list->setCurrentIndex(list->model()->index(r, 0));
        return;
      }
    ADD_FAILURE() << "food not listed: " << name.toStdString();
  }
  static void drop(TEsteticaDieteFrm* f, const char* format, const QByteArray& data, int row, int col) {
    QTableWidget* g = f->asg;
    const QPoint at = g->visualRect(g->model()->index(row, col)).center();
    QMimeData mime;
    mime.setData(format, data);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &enter);
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &event);
  }
  static void press(TEsteticaDieteFrm* f, Qt::KeyboardModifiers m) {
    QTest::mousePress(f->asg->viewport(), Qt::LeftButton, m, QPoint(2, 2));
    QTest::mouseRelease(f->asg->viewport(), Qt::LeftButton, m, QPoint(2, 2));
  }
  // Runs `body` on the diet form the action opens, then closes it with OK.
  void withForm(QAction* action, const std::function<void(TEsteticaDieteFrm*)>& body) {
    bool ran = false;
    QTimer::singleShot(0, chart(), [&] {
      auto* f = qobject_cast<TEsteticaDieteFrm*>(QApplication::activeModalWidget());
      if (!f) {
        ADD_FAILURE() << "no diet form: " << promptTexts();
        if (auto* m = QApplication::activeModalWidget()) m->close();
        return;
      }
      ran = true;
      body(f);
      if (f->isVisible()) f->BtOk->click();
    });
    action->trigger();
    ASSERT_TRUE(ran);
  }
};

}  // namespace

TEST_F(EsteticaDietologia, WeekComposedWithBalancesStoredAndReopened) {
  catalogue();
  open(12);
  page();
  TCartelleEstetica* w = chart();
  w->AdvOfficePagerDiete->setCurrentIndex(0);
  const QString week = "<b>Calorie: %1</b> Protidi: %2 Lipidi: %3 Glucidi: %4";
  withForm(w->ActionDieteAdd, [&](TEsteticaDieteFrm* f) {
    EXPECT_EQ(f->windowTitle(), "Dietologia");
    EXPECT_TRUE(f->BtDaFile->isVisible() && f->BtPersonalizza->isVisible());
    QTableWidget* g = f->asg;
    // A double click on a slot puts the current food with its portion: 150 g of Pollo.
    choose(f, "Pollo");
    emit g->cellDoubleClicked(3, 1);
    EXPECT_EQ(cell(g, 3, 1), "Pollo");
    EXPECT_EQ(cell(g, 3, 2), "150");
    EXPECT_EQ(cell(g, g->rowCount() - 2, 1), "<p><b>Calorie: 375</b></p><p>Protidi: 15,4</p><p>Lipidi: 4,5</p><p>Glucidi: 0,0</p>");
    EXPECT_EQ(cell(g, g->rowCount() - 1, 1), week.arg("375", "15,4", "4,5", "0,0"));
    // A second lunch grows the block; on a quantity column the day's name column is used.
    choose(f, "Pasta");
    emit g->cellDoubleClicked(3, 1);
    EXPECT_EQ(g->rowCount(), 11);
    EXPECT_EQ(g->rowSpan(3, 0), 2);
    EXPECT_EQ(cell(g, 4, 1), "Pasta");
    // Ctrl (or Alt) held replaces the food of the slot instead.
    choose(f, "Mela");
    press(f, Qt::ControlModifier);
    emit g->cellDoubleClicked(4, 1);
    EXPECT_EQ(cell(g, 4, 1), "Mela");
    EXPECT_EQ(g->rowCount(), 11);
    // The list's double click goes to the grid's current cell.
    press(f, Qt::NoModifier);
    g->setCurrentCell(1, 3);
    choose(f, "Acqua");
    emit f->cxGrid1DBTableView1->doubleClicked(f->cxGrid1DBTableView1->currentIndex());
    EXPECT_EQ(cell(g, 1, 3), "Acqua");
    // A day of foods without calories has no balance.
    EXPECT_EQ(cell(g, g->rowCount() - 2, 3), "");
    // A food dropped on a name cell; drops on a quantity column or the balance rows are refused.
    drop(f, kMimeAlimento, "8", 6, 5);
    EXPECT_EQ(cell(g, 6, 5), "Pollo");
    drop(f, kMimeAlimento, "8", 6, 6);
    drop(f, kMimeAlimento, "8", g->rowCount() - 2, 7);
    EXPECT_EQ(cell(g, 6, 6), "150");
    EXPECT_EQ(cell(g, g->rowCount() - 2, 7), "");
    // A slot dragged onto another day's slot: the two swap and both days are computed again.
    drop(f, kMimeCella, "1,3", 6, 5);
    EXPECT_EQ(cell(g, 6, 5), "Acqua");
    EXPECT_EQ(cell(g, 1, 3), "Pollo");
    EXPECT_EQ(cell(g, g->rowCount() - 2, 5), "");
    EXPECT_TRUE(cell(g, g->rowCount() - 2, 3).startsWith("<p><b>Calorie: 375</b>"));
    drop(f, kMimeCella, "1,3", 1, 3);  // onto itself: nothing
    EXPECT_EQ(cell(g, 1, 3), "Pollo");
    // The menu follows the cell; "Elimina" on the extra lunch row removes it.
    g->setCurrentCell(4, 1);
    emit f->PopupGriglia->aboutToShow();
    EXPECT_TRUE(f->ActionElimina->isEnabled());
    f->ActionElimina->trigger();
    EXPECT_EQ(g->rowCount(), 10);
    EXPECT_EQ(g->rowSpan(3, 0), 1);
    g->setCurrentCell(g->rowCount() - 2, 1);
    emit f->PopupGriglia->aboutToShow();
    EXPECT_FALSE(f->ActionAggiungi->isEnabled());
    // Tofu of the other list on Thursday; back on the first list the week still finds it.
    f->cxImageComboBoxLista->setCurrentIndex(1);
    choose(f, "Tofu");
    emit g->cellDoubleClicked(5, 7);
    f->cxImageComboBoxLista->setCurrentIndex(0);
    g->setCurrentCell(3, 1);
    ASSERT_EQ(cell(g, 3, 1), "Pollo");
    emit f->PopupGriglia->aboutToShow();
    f->ActionCopiaCella->trigger();  // Monday's Pollo on every day
    EXPECT_EQ(cell(g, 3, 13), "Pollo");
    // Monday copied onto Thursday: Thursday keeps its Tofu and its balance is its own.
    g->setCurrentCell(3, 1);
    f->MenuCopiaGiorno->actions().at(3)->trigger();
    EXPECT_TRUE(cell(g, g->rowCount() - 2, 7).startsWith("<p><b>Calorie: 451</b>")) << qPrintable(cell(g, g->rowCount() - 2, 7));
    EXPECT_EQ(cell(g, 5, 7), "Tofu");
    f->cxTextEditDescrizione->setText("Settimana uno");
    EXPECT_EQ(f->property("Tag").toInt(), 1);
  });
  const QStringList stored = rows("select ID || '|' || TIPO || '|' || ALTRI_DISPOSITIVI from PRESCRIZIONI where CODICE_CLIENTE = 12");
  ASSERT_EQ(stored.size(), 1) << promptTexts();
  EXPECT_TRUE(stored.first().endsWith("|Diario|Settimana uno")) << qPrintable(stored.first());
  EXPECT_EQ(cell(w->asgDiario, 5, 7), "Tofu");
  const QString weekly = cell(w->asgDiario, w->asgDiario->rowCount() - 1, 1);

  // Reopened: the same week, balances as stored.
  prompter.clear();
  withForm(w->ActionDieteMod, [&](TEsteticaDieteFrm* f) {
    EXPECT_EQ(f->idDieta, stored.first().section('|', 0, 0).toInt());
    EXPECT_EQ(cell(f->asg, 5, 7), "Tofu");
    EXPECT_EQ(cell(f->asg, f->asg->rowCount() - 1, 1), weekly);
    EXPECT_EQ(f->cxTextEditDescrizione->text(), "Settimana uno");
    EXPECT_EQ(f->property("Tag").toInt(), 0);
    // Exported, emptied, then read back "da File": the same week and notes.
    const QString file = tmp.file("settimana.xml");
    f->MemoDiete1->setPlainText("Bere molto");
    prompter.answerText(file);
    f->BtEsporta->click();
    prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
    f->BtSvuota->click();
    EXPECT_EQ(cell(f->asg, 5, 7), "");
    prompter.answerText(file);
    f->BtDaFile->click();
    EXPECT_EQ(cell(f->asg, 5, 7), "Tofu");
    EXPECT_EQ(cell(f->asg, f->asg->rowCount() - 1, 1), weekly);
    EXPECT_EQ(f->MemoDiete1->toPlainText(), "Bere molto");
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    f->BtAnnulla->click();
    EXPECT_EQ(prompter.texts().size(), 1) << promptTexts();  // the question of a changed form
    EXPECT_FALSE(f->isVisible());
  });
}

TEST_F(EsteticaDietologia, ModelModeClearingExportAndClosingQuestions) {
  catalogue();
  open(12);
  TCartelleEstetica* w = chart();
  w->CaricaAlimenti();
  TEsteticaDieteFrm f(*w, w);
  f.ModoModello();
  f.show();
  EXPECT_TRUE(f.PanelDati->isHidden());
  EXPECT_FALSE(f.BtDaFile->isVisible());  // no handler given
  EXPECT_EQ(f.cxTextEditDescrizione->maxLength(), 15);
  f.cxGrid1DBTableView1->setCurrentIndex(f.cxGrid1DBTableView1->model()->index(0, 0));
  f.InserisciAlimento(1, 1, false, 120);
  f.MemoDiete1->setPlainText("Bere molto");
  // A model needs a description.
  prompter.clear();
  f.BtOk->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Inserire una descrizione"});
  EXPECT_TRUE(f.isVisible());
  // Exported with its notes; the file is replaced whole.
  const QString file = tmp.file("dieta.xml");
  prompter.clear();
  prompter.answerText(file);
  f.BtEsporta->click();
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << promptTexts();
  const QString doc = QString::fromUtf8(in.readAll());
  EXPECT_TRUE(doc.contains("Q=\"120\"") && doc.contains("<MemoDieta>Bere molto</MemoDieta>")) << qPrintable(doc);
  // "Svuota": grid yes, notes no.
  prompter.clear();
  prompter.answer(ui::Button::Yes).answer(ui::Button::No);
  f.BtSvuota->click();
  EXPECT_EQ(prompter.texts(), (QStringList{"Svuotare la griglia?", "Svuotare le note?"}));
  EXPECT_EQ(cell(f.asg, 1, 1), "");
  EXPECT_EQ(f.asg->rowCount(), 10);
  EXPECT_EQ(f.MemoDiete1->toPlainText(), "Bere molto");
  // Leaving with changes asks; "No" stays.
  prompter.clear();
  prompter.answer(ui::Button::No);
  f.BtAnnulla->click();
  EXPECT_EQ(prompter.texts().value(0),
            "Hai scelto di uscire annullando l'introduzione dei dati.\r\nVuoi veramente uscire senza salvare?");
  EXPECT_TRUE(f.isVisible());
  // "?" opens its hint, a press on the grid closes it.
  f.BtHelp->click();
  EXPECT_TRUE(f.BtHelp->isChecked());
  ASSERT_TRUE(f.findChild<QLabel*>("Aiuto"));
  QTest::mousePress(f.asg->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_FALSE(f.BtHelp->isChecked());
  // "Modificare le Note": the main program's editor changes the notes; the form knows.
  RichTextEditor() = [](QByteArray& rtf, const TRichEditRequest&, QWidget*) {
    rtf = "{\\rtf1 Bere due litri}";
    return true;
  };
  f.setProperty("Tag", 0);
  f.MemoDiete1->setProperty("Tag", 0);
  emit f.LabelModificaNote->linkActivated("note");
  EXPECT_EQ(f.MemoDiete1->toPlainText(), "Bere due litri");
  EXPECT_EQ(f.MemoDiete1->property("Tag").toInt(), 1);
  EXPECT_EQ(f.property("Tag").toInt(), 1);
  prompter.answer(ui::Button::Yes);
  f.reject();
}

TEST_F(EsteticaDietologia, FoodListsCategoriesAndTheListFile) {
  catalogue();
  open(12);
  TCartelleEstetica* w = chart();
  w->CaricaAlimenti();
  TEsteticaDieteAlimentiDlg d(*w, w);
  d.show();
  QApplication::setActiveWindow(&d);  // focus moves between the editors
  ds::MemDataSet* t = w->kbmMemAlimenti;
  EXPECT_EQ(d.windowTitle(), "Personalizzazione Alimenti");
  // The category filter offers the categories of the list's foods only.
  EXPECT_EQ(d.cxImageComboBoxCat->count(), 5);  // empty, Primi Piatti, Carni, Frutta, Bevande
  d.cxTextEditCerca->setText("ll");
  EXPECT_EQ(d.cxGrid1->model()->rowCount(), 1);  // Pollo
  d.cxTextEditCerca->clear();

  // "&Aggiungi": a new food of the filtered category, with a new ID; decimals typed with a point.
  d.cxImageComboBoxCat->setCurrentIndex(d.cxImageComboBoxCat->findText("Carni"));
  d.findChild<QPushButton*>("BtAggiungi")->click();
  EXPECT_EQ(t->fieldByName("Categoria").asString(), "3");
  EXPECT_EQ(t->fieldByName("ID").asInteger(), 9);
  d.cxDBTextEditNome->setFocus();
  QTest::keyClicks(d.cxDBTextEditNome, "manzo");
  EXPECT_EQ(d.cxDBTextEditNome->text(), "Manzo");
  d.cxDBTextEditProtidi->setFocus();
  d.cxDBTextEditProtidi->selectAll();
  QTest::keyClicks(d.cxDBTextEditProtidi, "20.5");
  d.cxDBTextEditCalorie->setFocus();
  EXPECT_EQ(d.cxDBTextEditProtidi->text(), "20,5");
  d.cxDBTextEditCalorie->selectAll();
  QTest::keyClicks(d.cxDBTextEditCalorie, "130.9");
  d.cxDBTextEditNome->setFocus();
  EXPECT_EQ(d.cxDBTextEditCalorie->text(), "130");
  t->checkBrowseMode();
  ASSERT_TRUE(t->locate("ID", 9));
  EXPECT_DOUBLE_EQ(t->fieldByName("Protidi").asFloat(), 20.5);
  EXPECT_DOUBLE_EQ(t->fieldByName("Calorie").asFloat(), 130);

  // The list exported, then imported into a new list (numbered after the highest).
  const QString file = tmp.file("ListaAlimenti.xml");
  prompter.clear();
  prompter.answerText(file);
  d.findChild<QAction*>("EsportaLista1")->trigger();
  EXPECT_EQ(prompter.texts().last(), "Dati Esportati con successo");
  prompter.answerText("Copia");
  d.findChild<QAction*>("NuovaLista1")->trigger();
  EXPECT_EQ(w->ListaAlimentiCorrente, 2);
  EXPECT_EQ(t->recordCount(), 0);
  prompter.answerText(file);
  d.findChild<QAction*>("ImportaLista1")->trigger();
  EXPECT_EQ(prompter.texts().last(), "Dati importati con successo");
  ASSERT_EQ(t->recordCount(), 5);
  ASSERT_TRUE(t->locate("Nome", "Manzo"));
  EXPECT_DOUBLE_EQ(t->fieldByName("Protidi").asFloat(), 20.5);
  EXPECT_GT(t->fieldByName("ID").asInteger(), 9);  // new foods, new IDs
  EXPECT_EQ(t->fieldByName("IDLista").asInteger(), 2);

  // Bad files: the list as it was, the message said.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {{"<Alimenti><Lista/></Alimenti>", "File xml non corretto"},
             {"<ListaAlimenti></ListaAlimenti>", "Il file non contiene alimenti"},
             {"<ListaAlimenti><Record><Nome>Riso</Nome><Porzione>molto</Porzione></Record></ListaAlimenti>",
              "Il valore \"molto\" del campo Porzione dell'alimento 1 non è valido: nessun alimento importato"},
             {"non xml", "File xml non corretto"}};
  for (const auto& b : bad) {
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(b.text);
    out.close();
    prompter.clear();
    prompter.answerText(file);
    d.findChild<QAction*>("ImportaLista1")->trigger();
    EXPECT_EQ(prompter.texts().value(1), QString::fromUtf8(b.message)) << b.text;
    EXPECT_EQ(t->recordCount(), 5) << b.text;
  }

  // Deleting lists: the last one gone leaves list 0 "Lista".
  prompter.clear();
  for (int i = 0; i < 3; ++i) {
    prompter.answer(ui::Button::Yes);
    d.findChild<QAction*>("EliminaLista1")->trigger();
  }
  EXPECT_EQ(prompter.texts().size(), 3) << promptTexts();
  EXPECT_EQ(w->cxEditRepImageListeAlimenti, (QList<TVoceLista>{{0, "Lista"}}));
  EXPECT_EQ(w->ListaAlimentiCorrente, 0);
  EXPECT_EQ(t->recordCount(), 0);

  // Categories: a row added in the dialog becomes a category and the current food's.
  prompter.answerText("Nuova");
  d.findChild<QAction*>("NuovaLista1")->trigger();
  d.findChild<QPushButton*>("BtAggiungi")->click();
  d.cxDBTextEditNome->setFocus();
  QTest::keyClicks(d.cxDBTextEditNome, "Seitan");
  d.cxTextEditCerca->setFocus();
  t->checkBrowseMode();
  QTimer::singleShot(0, &d, [] {
    auto* c = qobject_cast<TEsteticaDieteCategorieDlg*>(QApplication::activeModalWidget());
    ASSERT_TRUE(c);
    c->findChild<QPushButton*>("BtAggiungi")->click();
    c->kbmMemCat->edit();
    c->kbmMemCat->fieldByName("Nome").setAsString("Proteine vegetali");
    c->accept();
  });
  d.BtCategorie2->click();
  EXPECT_EQ(w->cxEditRepImageCatAlimenti.last(), (TVoceLista{15, "Proteine vegetali"}));
  EXPECT_EQ(t->fieldByName("Categoria").asString(), "15");
  // Closing with changes asks first.
  prompter.clear();
  prompter.answer(ui::Button::No);
  d.reject();
  EXPECT_EQ(prompter.texts(), QStringList{"Vuoi uscire senza salvare i dati?"});
  EXPECT_TRUE(d.isVisible());
  prompter.answer(ui::Button::Yes);
  d.reject();
}
