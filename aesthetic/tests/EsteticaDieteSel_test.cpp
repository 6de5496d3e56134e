// "Seleziona Dieta" / "Modelli di diete" in the real chart: model diets made, numbered,
// edited and deleted through the diet form; models changed meanwhile by another
// workstation; a previous diet and a model loaded into an open diet form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include "Cp1252.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDieteFrm.h"
#include "EsteticaDieteSelDlg.h"
#include "EsteticaFixture.h"
#include "FbDatabase.h"
#include "MemDataSet.h"

using namespace estetica;

namespace {

const char* kCatalogo =
    "<Alimenti><Lista>"
    "<Rec ID=\"4\" Q=\"80\" U=\"gr\" CT=\"2\" P=\"12\" L=\"1.5\" G=\"72\" C=\"350\" QR=\"100\" Pr=\"0\">Pasta</Rec>"
    "<Rec ID=\"5\" Q=\"150\" U=\"gr\" CT=\"6\" P=\"0.3\" G=\"14\" C=\"52\" QR=\"100\" Pr=\"1\">Mela</Rec>"
    "</Lista><Liste><Rec CT=\"0\">Lista</Rec></Liste></Alimenti>";
const char* kPranzo = "<Dieta><P3><Record ROW=\"3\" COL=\"1\" ID=\"4\" Q=\"90\">Pasta</Record></P3><BG/></Dieta>";

QString cell(const QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

class EsteticaDieteSel : public EsteticaWindow {
protected:
  // A model row written as another workstation (or an older version) would.
  void model(int number, const QString& name, const QByteArray& doc, const QByteArray& notes = {}) {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_1, STRUCT_2) values (13, :P, 'Diete', :N, :D, :S)");
    q.bind("P", number);
    q.bind("N", name);
    q.bind("D", doc);
    q.bind("S", notes.isEmpty() ? QVariant() : QVariant(notes));
    q.execute();
    c.tr.commitRetaining();
  }
  QStringList modelRows() {
    return cfgtest::Conn(configPath())
        .rows("select PROGRESSIVO || ' ' || TIPO1 || ' ' || TIPO2 from IMP_MODULE where ID = 13 order by PROGRESSIVO");
  }
  QByteArray column(int number, const char* col) {
    cfgtest::Conn c(configPath());
    return c.scalar(QString("select %1 from IMP_MODULE where ID = 13 and PROGRESSIVO = %2").arg(col).arg(number)).toByteArray();
  }
  void select(QListWidget* list, int number) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole + 1).toInt() == number) return list->setCurrentItem(list->item(i));
    ADD_FAILURE() << "no item " << number;
  }
  // A model made or changed in the form: a food, a name, notes when given.
  void inForm(int food, const QString& name, const QString& notes = {}) {
    whenModal<TEsteticaDieteFrm>([=](TEsteticaDieteFrm* f) {
      EXPECT_TRUE(f->PanelDati->isHidden());
      EXPECT_EQ(f->cxTextEditDescrizione->maxLength(), 15);
      EXPECT_FALSE(f->BtDaPrec->isVisible());
      EXPECT_TRUE(chart()->kbmMemAlimenti->locate("ID", food));
      f->InserisciAlimento(1, 1, false, 0);
      f->cxTextEditDescrizione->setText(name);
      if (!notes.isEmpty()) f->MemoDiete1->setPlainText(notes);
      f->BtOk->click();
    });
  }
};

}  // namespace

TEST_F(EsteticaDieteSel, ModelsMadeNumberedEditedAndDeleted) {
  catalogo(kCatalogo);
  open(12);
  TCartelleEstetica* w = chart();
  bool ran = false;
  // "Diete Modello" on an empty list: the first model is number 1.
  whenModal<TEsteticaDieteSelDlg>([&](TEsteticaDieteSelDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Modelli di diete");
    EXPECT_TRUE(d->BtNuova->isVisible() && d->BtModifica->isVisible() && d->BtElimina->isVisible());
    EXPECT_FALSE(d->BtAnnulla->isVisible());
    EXPECT_EQ(d->ListBox1->count(), 0);
    inForm(4, "Leggera", "Poco sale");
    d->BtNuova->click();
    ASSERT_EQ(d->ListBox1->count(), 1);
    EXPECT_EQ(d->ListBox1->item(0)->text(), "Leggera");
    EXPECT_EQ(d->Scelta(), 1);
    d->BtOk->click();
  }, &ran);
  w->DietaPrecClick(1);
  ASSERT_TRUE(ran) << promptTexts();
  EXPECT_EQ(modelRows(), QStringList{"1 Diete Leggera"});
  EXPECT_TRUE(column(1, "STRUCT_1").contains("ID=\"4\"")) << column(1, "STRUCT_1").constData();
  EXPECT_TRUE(column(1, "STRUCT_2").startsWith("{\\rtf"));

  // A model an older version wrote in Windows-1252, with notes: models 1 and 4 give 5.
  model(4, "Colazione", settings::toWindows1252("<Dieta><P1><Record ROW=\"1\" COL=\"3\" ID=\"5\" Q=\"1\">Caffè</Record></P1></Dieta>"),
        "{\\rtf1 Solo al mattino}");
  ran = false;
  whenModal<TEsteticaDieteSelDlg>([&](TEsteticaDieteSelDlg* d) {
    ASSERT_EQ(d->ListBox1->count(), 2);
    inForm(5, "Terza");
    d->BtNuova->click();
    EXPECT_EQ(d->Scelta(), 5);
    // ":.:" (and a double click) edit the selected model: read in either code page; notes
    // not changed stay as stored.
    select(d->ListBox1, 4);
    whenModal<TEsteticaDieteFrm>([&](TEsteticaDieteFrm* f) {
      EXPECT_EQ(cell(f->asg, 1, 3), "Caffè");
      EXPECT_EQ(f->cxTextEditDescrizione->text(), "Colazione");
      EXPECT_EQ(f->MemoDiete1->toPlainText(), "Solo al mattino");
      f->cxTextEditDescrizione->setText("Colazione ok");
      f->BtOk->click();
    });
    emit d->ListBox1->itemDoubleClicked(d->ListBox1->currentItem());
    EXPECT_EQ(d->ListBox1->currentItem()->text(), "Colazione ok");
    // "-" asks once and removes the row and the item.
    select(d->ListBox1, 5);
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    d->BtElimina->click();
    EXPECT_EQ(prompter.texts(), QStringList{"Cancellare la dieta selezionata?"});
    EXPECT_EQ(d->ListBox1->count(), 2);

    // Another workstation deletes model 1 while it is edited here: said, and stored anew
    // under the next free number.
    cfg("delete from IMP_MODULE where ID = 13 and PROGRESSIVO = 1");
    select(d->ListBox1, 1);
    prompter.clear();
    inForm(4, "Leggera bis");
    d->BtModifica->click();
    EXPECT_EQ(prompter.texts().value(0),
              "Il modello \"Leggera bis\" è stato eliminato da un'altra postazione: viene salvato come nuovo modello con il "
              "numero 5.");
    EXPECT_EQ(d->Scelta(), 5);
    // Another workstation takes the number a new model would get (6): the next free one.
    model(6, "Altrui", kPranzo);
    prompter.clear();
    inForm(5, "Nuova");
    d->BtNuova->click();
    EXPECT_EQ(prompter.texts().value(0),
              "Il numero 6 è stato dato a un altro modello da un'altra postazione: il modello \"Nuova\" viene salvato con "
              "il numero 7.");
    EXPECT_EQ(d->Scelta(), 7);
    d->BtOk->click();
  }, &ran);
  w->DietaPrecClick(1);
  ASSERT_TRUE(ran) << promptTexts();
  EXPECT_EQ(modelRows(), (QStringList{"4 Diete Colazione ok", "5 Diete Leggera bis", "6 Diete Altrui", "7 Diete Nuova"}));
  EXPECT_EQ(column(4, "STRUCT_2"), "{\\rtf1 Solo al mattino}");
  // Written back as UTF-8.
  EXPECT_TRUE(column(4, "STRUCT_1").contains("Caff\xc3\xa8"));
  EXPECT_TRUE(column(7, "STRUCT_2").isEmpty());  // a new model without notes
}

TEST_F(EsteticaDieteSel, PreviousDietAndModelLoadedIntoTheForm) {
  catalogo(kCatalogo);
  sql(QString("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, ALTRI_DISPOSITIVI, DESCRIZIONE, DIAGNOSI) "
              "values (1, 12, 2, 'Diario', '2025-01-05', '', '%1', '{\\rtf1 Poco sale}')")
          .arg(kPranzo));
  sql("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, ALTRI_DISPOSITIVI) values (2, 12, 2, 'Piano', "
      "'2025-02-05', 'Settimana due')");
  sql("set generator PRESCR_ID_GEN to 10");
  model(3, "Estiva", "<Dieta><P2><Record ROW=\"2\" COL=\"5\" ID=\"5\" Q=\"150\">Mela</Record></P2></Dieta>",
        "{\\rtf1 Frutta}");
  open(12);
  TCartelleEstetica* w = chart();
  w->AdvOfficePager->setCurrentWidget(w->Pages[8]);
  w->AdvOfficePagerDiete->setCurrentIndex(0);
  bool ran = false;
  whenModal<TEsteticaDieteFrm>([&](TEsteticaDieteFrm* f) {
    ran = true;
    f->cxTextEditDescrizione->setText("Mia");
    // "da Prec.": the other diets, newest first, the first selected; OK needs a choice.
    bool sel = false;
    whenModal<TEsteticaDieteSelDlg>([&](TEsteticaDieteSelDlg* d) {
      EXPECT_EQ(d->windowTitle(), "Seleziona Dieta");
      EXPECT_FALSE(d->BtNuova->isVisible());
      EXPECT_TRUE(d->BtAnnulla->isVisible());
      ASSERT_EQ(d->ListBox1->count(), 2);
      EXPECT_EQ(d->ListBox1->item(0)->text(), "Settimana due del 05/02/2025");
      EXPECT_EQ(d->ListBox1->item(1)->text(), "Diario alimentare del 05/01/2025");
      EXPECT_EQ(d->Scelta(), 2);
      d->ListBox1->clearSelection();
      prompter.clear();
      d->BtOk->click();
      EXPECT_EQ(prompter.texts(), QStringList{"Selezionare una dieta dall'elenco"});
      EXPECT_TRUE(d->isVisible());
      select(d->ListBox1, 1);
      d->BtOk->click();
    }, &sel);
    f->BtDaPrec->click();
    EXPECT_TRUE(sel);
    EXPECT_EQ(cell(f->asg, 3, 1), "Pasta");
    EXPECT_EQ(f->MemoDiete1->toPlainText(), "Poco sale");
    EXPECT_EQ(f->cxTextEditDescrizione->text(), "Mia");  // date, description, operator and type stay
    // "Modelli": the model's name, grid (cleared first) and notes, which the diet keeps.
    sel = false;
    whenModal<TEsteticaDieteSelDlg>([&](TEsteticaDieteSelDlg* d) {
      EXPECT_EQ(d->windowTitle(), "Modelli di diete");
      EXPECT_FALSE(d->BtNuova->isVisible());
      EXPECT_EQ(d->Scelta(), 3);
      emit d->ListBox1->itemDoubleClicked(d->ListBox1->currentItem());  // OK
    }, &sel);
    f->BtModelli->click();
    EXPECT_TRUE(sel);
    EXPECT_EQ(f->cxTextEditDescrizione->text(), "Estiva");
    EXPECT_EQ(cell(f->asg, 3, 1), "");
    EXPECT_EQ(cell(f->asg, 2, 5), "Mela");
    EXPECT_EQ(f->MemoDiete1->toPlainText(), "Frutta");
    EXPECT_TRUE(f->noteModificate());
    f->BtOk->click();
  });
  w->ActionDieteAdd->trigger();
  EXPECT_TRUE(ran) << promptTexts();
  const QStringList stored = rows("select ALTRI_DISPOSITIVI || '|' || DIAGNOSI from PRESCRIZIONI where ID > 2");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored.first().startsWith("Estiva|{\\rtf")) << qPrintable(stored.first());
  EXPECT_TRUE(stored.first().contains("Frutta"));
}
