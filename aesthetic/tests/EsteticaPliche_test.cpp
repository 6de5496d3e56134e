// The skin folds: the Durnin lookup and the tables document as tables of cases, and
// the real "Plicometria" dialog opened by the chart on patient 18 (a man), driven by
// its controls, with the tables stored in the configuration database.
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "EsteticaFixture.h"
#include "EsteticaPliche.h"
#include "EsteticaPlicheDlg.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "TestFiles.h"

namespace {

using namespace estetica;

// Men: sum 30 and 35; women: sum 30 (a value with a decimal point); normal rows up to 29, 39, 99.
const QByteArray kTabelle =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Durnin>"
    "<fieldM><Record C1=\"30\" C2=\"12\" C3=\"20\" C4=\"22\" C5=\"25\"/>"
    "<Record C1=\"35\" C2=\"14\" C3=\"21\" C4=\"23\" C5=\"26\"/></fieldM>"
    "<fieldF><Record C1=\"30\" C2=\"18.5\" C3=\"24\" C4=\"27\" C5=\"30\"/><Record C2=\"x\"/></fieldF>"
    "<fieldN><Record C1=\"29\" C2=\"20\" C3=\"12\"/><Record C1=\"39\" C2=\"25\" C3=\"15\"/>"
    "<Record C1=\"99\" C2=\"30\" C3=\"18.5\"/></fieldN></Durnin>";

struct Tabelle {
  ds::MemDataSet m, f, n;
  Tabelle() {
    DefinisciTabellaDurnin(m, false);
    DefinisciTabellaDurnin(f, false);
    DefinisciTabellaDurnin(n, true);
  }
  TTabelleDurnin t() { return {&m, &f, &n}; }
};

TEST(EsteticaPlicheRules, SumsRoundToTheTableAndAgesToTheirBand) {
  const std::pair<int, int> sums[] = {{32, 30}, {33, 35}, {12, 15}, {0, 15}, {35, 35}, {37, 35}, {39, 40}};
  for (const auto& s : sums) EXPECT_EQ(SommaPlicheTabella(s.first), s.second) << s.first;
  const std::pair<int, const char*> ages[] = {{0, "2"}, {29, "2"}, {30, "3"}, {39, "3"}, {40, "4"}, {49, "4"}, {50, "5"}, {99, "5"}};
  for (const auto& a : ages) EXPECT_EQ(FasciaEta(a.first), a.second) << a.first;
}

TEST(EsteticaPlicheRules, LookupByFoldsAgeAndSex) {
  Tabelle tab;
  ASSERT_TRUE(LeggiTabelleDurnin(kTabelle, tab.t()));
  struct Case {
    std::optional<int> somma;
    const char *eta, *sesso, *t1, *t2, *error;
  } cases[] = {
      {32, "35", "M", "20", "15", nullptr},    // 5 + 8 + 10 + 9 looked up as 30; a man of 35: row 39
      {33, "50", "M", "26", "18,5", nullptr},  // looked up as 35
      {30, "29", "F", "18,5", "20", nullptr},  // any sex but "M" reads the women's table; point to comma
      {30, "40", "m", "27", "30", nullptr},
      {30, "120", "M", "25", nullptr, nullptr},  // no normal row reaches the age: t2 unchanged
      {12, "35", "M", nullptr, nullptr, "La somma delle pliche di 15 è fuori campo delle tabelle di Durnin"},
      {std::nullopt, "35", "M", nullptr, nullptr, "Pliche non inserite"},
      {30, " ", "M", nullptr, nullptr, "Introdurre l'età prima di fare il calcolo"},
      {30, "trenta", "M", nullptr, nullptr, "'trenta' non è un valore intero valido"},
  };
  for (const Case& c : cases) {
    const QString what = QString("%1/%2/%3").arg(c.somma.value_or(-1)).arg(c.eta, c.sesso);
    try {
      const TEsitoDurnin e = CalcolaDurnin(c.somma, c.eta, c.sesso, tab.t());
      ASSERT_FALSE(c.error) << qPrintable(what);
      EXPECT_EQ(e.t1, c.t1) << qPrintable(what);
      EXPECT_EQ(e.t2.has_value(), c.t2 != nullptr) << qPrintable(what);
      if (c.t2 && e.t2) EXPECT_EQ(*e.t2, c.t2) << qPrintable(what);
    } catch (const lm::Error& e) {
      EXPECT_EQ(e.message(), c.error ? c.error : "<nessun errore>") << qPrintable(what);
    }
  }
}

TEST(EsteticaPlicheRules, TablesDocumentReadWrittenOrRefused) {
  Tabelle tab;
  ASSERT_TRUE(LeggiTabelleDurnin(kTabelle, tab.t()));
  // A row with missing attributes keeps them empty.
  ASSERT_EQ(tab.f.recordCount(), 2);
  tab.f.last();
  EXPECT_TRUE(tab.f.fieldByName("1").isNull());
  EXPECT_EQ(tab.f.fieldByName("2").asString(), "x");
  // Written and read back: the same rows, in order.
  const QByteArray doc = ScriviTabelleDurnin(tab.t());
  EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << doc.constData();
  Tabelle back;
  ASSERT_TRUE(LeggiTabelleDurnin(doc, back.t()));
  EXPECT_EQ(back.m.recordCount(), 2);
  EXPECT_EQ(back.n.recordCount(), 3);
  back.n.last();
  EXPECT_EQ(back.n.fieldByName("3").asString(), "18.5");
  EXPECT_EQ(ScriviTabelleDurnin(back.t()), doc);
  // What does not read leaves the tables empty; only a Durnin document with its tables may be stored.
  struct Case {
    const char* xml;
    bool leggibile, documento;
  } cases[] = {
      {"", false, false},
      {"<Durnin><fieldM>", false, false},
      {"<Alimenti><fieldM/><fieldF/><fieldN/></Alimenti>", false, false},
      {"<Durnin><fieldM/></Durnin>", true, false},
      {"<Durnin><fieldM/><fieldF/><fieldN/></Durnin>", true, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LeggiTabelleDurnin(kTabelle, back.t()));
    EXPECT_EQ(LeggiTabelleDurnin(c.xml, back.t()), c.leggibile) << c.xml;
    EXPECT_EQ(back.m.recordCount() + back.f.recordCount() + back.n.recordCount(), 0) << c.xml;
    EXPECT_EQ(DocumentoDurnin(c.xml), c.documento) << c.xml;
  }
}

class EsteticaPliche : public EsteticaWindow {
protected:
  QString struct1() {
    const QStringList r = cfgtest::Conn(configPath()).rows("select coalesce(STRUCT_1, '<null>') from IMP_MODULE where ID = 10");
    return r.isEmpty() ? QString("<nessuna riga>") : r.first();
  }
  void store(const QByteArray& xml) {
    cfg("update or insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_1) values (10, 0, 'Plicometria', '" +
        QString::fromUtf8(xml) + "') matching (ID, PROGRESSIVO)");
  }
  // Runs act on the dialog the command opens; the dialog is cancelled afterwards when still open.
  void dialog(QAction* command, const std::function<void(TEsteticaPlicheDlg&)>& act) {
    bool ran = false;
    QTimer::singleShot(0, chart(), [&] {
      auto* d = dynamic_cast<TEsteticaPlicheDlg*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      ran = true;
      act(*d);
      if (d->isVisible()) d->BtnAnnulla->click();
    });
    command->trigger();
    EXPECT_TRUE(ran) << promptTexts();
  }
  static void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
      QTest::keyClick(e, Qt::Key_Backspace);
    else
      QTest::keyClicks(e, text);
    emit e->editingFinished();
  }
  static void folds(TEsteticaPlicheDlg& d, std::initializer_list<const char*> values) {
    int i = 0;
    for (const char* v : values) type(d.EditPliche[i++], v);
  }
};

TEST_F(EsteticaPliche, FoldsGiveBodyFatAndTheMeasurementIsPosted) {
  store(kTabelle);
  open(18);
  TCartelleEstetica* w = chart();
  prompter.setAcknowledgeBoxes(true);
  dialog(w->ActionPlicheAdd, [&](TEsteticaPlicheDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Plicometria");
    EXPECT_EQ(d.EditSesso->text(), "M");
    // Calculation failures keep the measurement in edit with what was typed.
    type(d.EditEta, "");
    d.BtnCalcola->click();
    EXPECT_EQ(prompter.texts().value(0), "Pliche non inserite");
    folds(d, {"5", "8", "10", "9"});  // leaving the fourth fold computes
    EXPECT_EQ(prompter.texts().value(1), "Introdurre l'età prima di fare il calcolo");
    type(d.EditPeso, "70.5");
    EXPECT_EQ(w->kbmMemPliche->fieldByName("p0").asString(), "70,5");
    type(d.EditPeso, "settanta");
    type(d.EditEta, "35");
    d.BtnCalcola->click();
    EXPECT_EQ(prompter.texts().value(2), "'settanta' non è un valore numerico valido");
    EXPECT_TRUE(w->kbmMemPliche->isEditing());
    EXPECT_EQ(d.EditEta->text(), "35");
    type(d.EditPeso, "70");
    type(d.EditPliche[3], "40");
    EXPECT_EQ(prompter.texts().value(3), "La somma delle pliche di 65 è fuori campo delle tabelle di Durnin");
    EXPECT_TRUE(w->kbmMemPliche->isEditing());
    // Sum 32 read as 30, a man of 35: 20 % fat, 15 % normal; posted with the masses.
    type(d.EditPliche[3], "9");
    EXPECT_EQ(prompter.texts().size(), 4) << promptTexts();
    EXPECT_FALSE(w->kbmMemPliche->isEditing());
    EXPECT_EQ(d.EditT1->text(), "20");
    EXPECT_EQ(d.EditT2->text(), "15");
    EXPECT_EQ(d.LabelSommaPliche->text(), "32");
    EXPECT_EQ(d.LabelMassaGrassa->text(), "14");
    EXPECT_EQ(d.LabelMassaMagra->text(), "56");
    EXPECT_EQ(d.LabelPesoIdeale->text(), "65,88");
    EXPECT_EQ(d.LabelGrassoEccesso->text(), "4,12");
    d.BtnOk->click();
  });
  ASSERT_EQ(w->kbmMemPliche->recordCount(), 1);
  EXPECT_EQ(w->kbmMemPliche->fieldByName("t1").asString(), "20");
  EXPECT_EQ(w->kbmMemPliche->fieldByName("eta").asString(), "35");
  EXPECT_EQ(struct1(), QString::fromUtf8(kTabelle));  // nothing changed: not written
}

TEST_F(EsteticaPliche, CoefficientsEditedStoredAtAnyCloseAndExchangedAsFiles) {
  open(18);
  TCartelleEstetica* w = chart();
  prompter.setAcknowledgeBoxes(true);
  const QString wrong = tmp.file("wrong.xml"), good = tmp.file("good.xml"), saved = tmp.file("saved.xml");
  lmtest::writeFile(wrong, "<Alimenti><fieldM/></Alimenti>");
  lmtest::writeFile(good, kTabelle);
  // No values shipped: the grid opens empty, the dialog widens and narrows again.
  dialog(w->ActionPlicheAdd, [&](TEsteticaPlicheDlg& d) {
    const int narrow = d.width();
    d.BtnCoefficienti->click();
    EXPECT_TRUE(d.GrigliaVisibile());
    EXPECT_GT(d.width(), narrow);
    EXPECT_EQ(d.cxGridDurnin->model()->rowCount(), 0);
    EXPECT_EQ(d.cxGridDurnin->model()->headerData(1, Qt::Horizontal).toString(), "0-29");
    d.ComboTabelle->setCurrentIndex(2);
    emit d.ComboTabelle->activated(2);
    EXPECT_EQ(d.cxGridDurnin->model()->headerData(0, Qt::Horizontal).toString(), "Fino a eta");
    d.BtnAggiungiRiga->click();
    auto* model = d.cxGridDurnin->model();
    ASSERT_EQ(model->rowCount(), 1);
    model->setData(model->index(0, 0), "99");
    model->setData(model->index(0, 2), "16.5");
    d.ComboTabelle->setCurrentIndex(0);
    emit d.ComboTabelle->activated(0);  // posts the pending row
    d.BtnCoefficienti->click();
    EXPECT_FALSE(d.GrigliaVisibile());
    EXPECT_EQ(d.width(), narrow);
  });
  EXPECT_TRUE(struct1().contains("<Record C1=\"99\" C2=\"\" C3=\"16.5\"/>")) << qPrintable(struct1());
  // "Annulla" after a change still stores the tables; the cancelled measurement leaves no row.
  dialog(w->ActionPlicheAdd, [&](TEsteticaPlicheDlg& d) {
    d.BtnCoefficienti->click();
    d.BtnAggiungiRiga->click();
    d.cxGridDurnin->model()->setData(d.cxGridDurnin->model()->index(0, 0), "30");
  });
  EXPECT_TRUE(struct1().contains("<fieldM>\n  <Record C1=\"30\"")) << qPrintable(struct1());
  EXPECT_TRUE(w->kbmMemPliche->isEmpty());
  // "C": a file that is no tables document is refused, the tables kept; a good one is stored as it is.
  const QString before = struct1();
  dialog(w->ActionPlicheAdd, [&](TEsteticaPlicheDlg& d) {
    d.BtnCoefficienti->click();
    prompter.answerText(wrong);
    d.BtnCaricaXml->click();
    EXPECT_TRUE(prompter.texts().last().contains("non contiene tabelle di Durnin")) << promptTexts();
    EXPECT_EQ(d.kbmMemDurninM->recordCount(), 1);
    prompter.answerText(good);
    d.BtnCaricaXml->click();
    EXPECT_EQ(d.cxGridDurnin->model()->rowCount(), 2);
    // "S" writes the stored document unchanged.
    prompter.answerText(saved);
    d.BtnSalvaXml->click();
  });
  EXPECT_NE(before, struct1());
  EXPECT_EQ(struct1(), QString::fromUtf8(kTabelle));
  EXPECT_EQ(lmtest::readFile(saved), kTabelle);
  // A stored document that does not read: empty tables, every calculation out of range, nothing overwritten.
  store("<Durnin><fieldM>");
  dialog(w->ActionPlicheAdd, [&](TEsteticaPlicheDlg& d) {
    type(d.EditEta, "40");
    folds(d, {"10", "10", "10", "10"});
    EXPECT_TRUE(prompter.texts().last().contains("fuori campo")) << promptTexts();
    d.BtnOk->click();
  });
  EXPECT_EQ(struct1(), "<Durnin><fieldM>");
}

}  // namespace
