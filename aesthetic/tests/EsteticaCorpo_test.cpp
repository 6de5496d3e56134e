// The body measures in the real chart window: fields left through the window's
// focus, the indices they give, weight measurements with their bars, skin-fold
// rows, the phototype picker and the metabolic kcal, kept over a save and a reload.
#include <QListWidget>
#include <QTableView>

#include "ControlImage.h"
#include "EsteticaCorpoWidgets.h"
#include "EsteticaDialogs.h"
#include "EsteticaFixture.h"
#include "EsteticaMisure.h"
#include "EsteticaRecord.h"
#include "MemDataSet.h"

namespace {

class EsteticaCorpo : public EsteticaWindow {
protected:
  void SetUp() override {
    EsteticaWindow::SetUp();
    TCartelleEstetica::Adesso = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0)); };
  }
  void TearDown() override {
    EsteticaDialogs().erase("TEsteticaPlicheDlg");
    TCartelleEstetica::Adesso = [] { return QDateTime::currentDateTime(); };
    EsteticaWindow::TearDown();
  }
  void openChart(int patient, int page) {
    open(patient);
    chart()->AdvOfficePager->setCurrentIndex(page);
    host()->activateWindow();
    QApplication::setActiveWindow(host()->window());
  }
  QLineEdit* edit(const char* name) { return field<QLineEdit>(name); }
  QString text(const char* name) { return edit(name)->text(); }
  // Enters a field, types, and leaves it for another field, as a user does with Tab.
  void type(const char* name, const QString& value) {
    QLineEdit* e = edit(name);
    focus(e, true);
    e->setText(value);
    focus(e, false);
  }
  void focus(QWidget* w, bool in) {
    if (in) {
      w->setFocus(Qt::TabFocusReason);
      if (w->hasFocus()) return;
      QFocusEvent fe(QEvent::FocusIn, Qt::TabFocusReason);
      QCoreApplication::sendEvent(w, &fe);
    } else {
      // Another field of the chart takes the focus.
      auto* other = field<QPlainTextEdit>("Memo10");
      if (w->hasFocus()) {
        other->setFocus(Qt::TabFocusReason);
        if (!w->hasFocus()) return;
      }
      QFocusEvent fe(QEvent::FocusOut, Qt::TabFocusReason);
      QCoreApplication::sendEvent(w, &fe);
    }
  }
  QStringList weights() {
    QStringList out;
    for (int i = 0; i < chart()->HTMListboxPeso->count(); ++i) out << chart()->HTMListboxPeso->item(i)->text();
    return out;
  }
  QList<double> bars() {
    QList<double> out;
    for (const auto& b : chart()->ChartPeso->Bars()) out << b.value;
    return out;
  }
  void reload() {
    send(0, 0);
    send(1, 0);
  }
};

TEST_F(EsteticaCorpo, FieldsLeftComputeTheIndicesAndChainThem) {
  openChart(16, 5);  // a woman of 61
  TCartelleEstetica* w = chart();
  // Height: golden section; weight: BMI with the woman's class and colour, kcal, a measurement.
  type("LabeledAltezza", "170");
  EXPECT_EQ(text("LabeledAurea"), "105,06");
  type("LabeledPeso", "70.0");
  EXPECT_EQ(text("LabeledPeso"), "70,0");
  EXPECT_EQ(text("LabeledBMI"), "24,22 : sovrappeso");
  EXPECT_TRUE(w->MShapeBMI->Solid());
  EXPECT_EQ(w->MShapeBMI->Colour(), QColor(230, 206, 77));
  EXPECT_EQ(w->LabelMetBasale->text(), "1332");  // 9.2 × 70 + 688
  EXPECT_EQ(weights(), QStringList{"14/12/26 10:30:00 P 70,0 BMI 24,22 : sovrappeso"});
  EXPECT_TRUE(w->IsModified);

  // Navel first (no habitus yet: nothing), then the diameters choose the habitus and the ABMI follows.
  type("LabeledOmbelico", "104");
  EXPECT_EQ(text("LabeledABMI"), "");
  type("LabeledBiomerale", "40");
  type("LabeledBitrocanterico", "45");
  EXPECT_EQ(field<QComboBox>("ComboHABITUS")->currentText(), QString::fromUtf8("Ginoide 2° grado"));
  EXPECT_EQ(text("LabeledABMI"), "21,9");  // 20.9 + 1.0 for 61 years
  EXPECT_EQ(text("LabeledPesoArmonico"), "63,29");
  // A habitus chosen by hand recomputes; so does a new height, through the golden section.
  auto* habitus = field<QComboBox>("ComboHABITUS");
  habitus->setCurrentIndex(6);
  emit habitus->activated(6);
  EXPECT_EQ(text("LabeledABMI"), "25");
  type("LabeledAltezza", "180");
  EXPECT_EQ(text("LabeledAurea"), "111,24");
  EXPECT_EQ(text("LabeledABMI"), "24");  // navel 104 against 111.24: 5 or more apart
  EXPECT_EQ(text("LabeledPesoArmonico"), "77,76");
  EXPECT_EQ(text("LabeledBMI"), "21,6 : normopeso");
  EXPECT_EQ(w->MShapeBMI->Colour(), QColor(0, 255, 0));

  type("LabeledVita", "80");
  type("LabeledFianchi", "100");
  EXPECT_EQ(text("LabeledRVF"), "0,8 : Tendenza Ginoide");
  type("LabeledEditPATib", "120");
  type("LabeledEditPAOm", "130");
  EXPECT_EQ(text("LabeledEditIndiceWindsor"), "0,92");
  type("LabeledEditMac", "30");
  type("LabeledEditPB", "10");
  type("LabeledEditPT", "12,7");  // whole numbers from their leading digits
  EXPECT_EQ(text("LabeledEditAMA"), "49,61");
  EXPECT_EQ(w->ShapeAMA->Colour(), QColor(255, 0, 0));
  EXPECT_FALSE(field<QLineEdit>("LabeledEditAMA")->toolTip().isEmpty());

  // Additional kcal: the need follows on Enter.
  w->LabelMetKCalAgg->setText("300");
  emit w->LabelMetKCalAgg->returnPressed();
  EXPECT_EQ(w->LabelMetKCalNec->text(), "1632");

  // Bad input: a unit after the number is refused naming the field and stays as typed;
  // zeros compute nothing; an unchanged weight adds no measurement.
  prompter.clear();
  type("LabeledPeso", "75 kg");
  EXPECT_TRUE(shown("Peso (Kg)")) << promptTexts();
  EXPECT_EQ(text("LabeledPeso"), "75 kg");
  EXPECT_EQ(text("LabeledBMI"), "21,6 : normopeso");
  EXPECT_EQ(weights().size(), 1);
  prompter.clear();
  type("LabeledAltezza", "0");
  type("LabeledFianchi", "0");
  type("LabeledEditPAOm", "0");
  EXPECT_EQ(text("LabeledAurea"), "111,24");
  EXPECT_EQ(text("LabeledRVF"), "0,8 : Tendenza Ginoide");
  EXPECT_EQ(text("LabeledEditIndiceWindsor"), "0,92");
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
  type("LabeledAltezza", "170");
  type("LabeledPeso", "70,0");
  focus(edit("LabeledPeso"), true);
  focus(edit("LabeledPeso"), false);
  // Still one line: the weight field's own, rewritten by the last weight.
  EXPECT_EQ(weights(), QStringList{"14/12/26 10:30:00 P 70,0 BMI 24,22 : sovrappeso"});

  // The derived values are fields of the record: stored, and read back as stored.
  send(0, 1);
  reload();
  EXPECT_EQ(text("LabeledBMI"), "24,22 : sovrappeso");
  EXPECT_EQ(text("LabeledABMI"), "25");
  EXPECT_EQ(text("LabeledRVF"), "0,8 : Tendenza Ginoide");
  EXPECT_EQ(text("LabeledEditAMA"), "49,61");
  EXPECT_EQ(w->LabelMetBasale->text(), "1332");  // the metabolic kcal alone are computed at load
}

TEST_F(EsteticaCorpo, AManHasHisOwnLimitsAndNoAgeAddition) {
  openChart(18, 5);  // a man without birth date
  TCartelleEstetica* w = chart();
  const QColor before = w->MShapeBMI->Colour();
  type("LabeledAltezza", "1,70");
  type("LabeledPeso", "70");
  EXPECT_EQ(text("LabeledBMI"), "24,22 : normopeso");
  EXPECT_EQ(w->MShapeBMI->Colour(), before);  // no class colour for men
  EXPECT_EQ(w->LabelMetBasale->text(), "1750");  // no birth date, age 0: 15.3 × 70 + 679
  type("LabeledVita", "95");
  type("LabeledFianchi", "100");
  EXPECT_EQ(text("LabeledRVF"), "0,95 : Tendenza Ginoide");
  type("LabeledVita", "96");
  EXPECT_EQ(text("LabeledRVF"), "0,96 : Tendenza Androide");
}

TEST_F(EsteticaCorpo, WeightMeasurementsReplacedAddedDeletedAndKept) {
  openChart(16, 5);
  TCartelleEstetica* w = chart();
  type("LabeledAltezza", "170");
  // Repeated edits of the weight in one folder load leave one line, the last weight, at the end.
  type("LabeledPeso", "70");
  type("LabeledPeso", "72");
  EXPECT_EQ(weights(), QStringList{"14/12/26 10:30:00 P 72 BMI 24,91 : sovrappeso"});
  EXPECT_EQ(bars(), QList<double>{72});

  // A measurement added by command: the input box, a class by sex.
  prompter.answerText("80.5");
  w->ActionAddPeso->trigger();
  EXPECT_EQ(w->listPesi.last(), "14/12/26 10:30:00=P 80,5 BMI 27,85 : sovrappeso");
  // Cancelled or empty: nothing.
  prompter.answer(ui::Button::Cancel);
  w->ActionAddPeso->trigger();
  prompter.answerText("");
  w->ActionAddPeso->trigger();
  EXPECT_EQ(w->listPesi.size(), 2);
  // The weight field still replaces its own line, never the command's.
  type("LabeledPeso", "73");
  EXPECT_EQ(bars(), (QList<double>{80.5, 73}));
  EXPECT_TRUE(w->listPesi.first().contains("P 80,5"));

  // Deleting the command's line: no question, bars rebuilt; the field's line keeps its place.
  EXPECT_FALSE(w->ActionDelPeso->isEnabled());
  w->HTMListboxPeso->setCurrentRow(0);
  EXPECT_TRUE(w->ActionDelPeso->isEnabled());
  prompter.clear();
  w->ActionDelPeso->trigger();
  EXPECT_TRUE(prompter.texts().isEmpty());
  EXPECT_EQ(bars(), QList<double>{73});
  type("LabeledPeso", "74");
  EXPECT_EQ(w->listPesi.size(), 1);
  EXPECT_TRUE(w->listPesi.first().contains("P 74 BMI"));

  // Without a height a command's weight is kept as typed, without class.
  edit("LabeledAltezza")->clear();
  prompter.answerText("76");
  w->ActionAddPeso->trigger();
  EXPECT_EQ(w->listPesi.last(), "14/12/26 10:30:00=P 76");

  // Saved and read back: lines and bars; a new weight edit after the reload adds a line.
  send(0, 1);
  reload();
  EXPECT_EQ(weights().size(), 2);
  EXPECT_EQ(bars(), (QList<double>{74, 76}));
  EXPECT_FALSE(w->ChartPeso->isHidden());
  type("LabeledAltezza", "170");
  type("LabeledPeso", "75");
  EXPECT_EQ(weights().size(), 3);
  // A patient closed: the chart is emptied and hidden.
  send(0, 0);
  EXPECT_TRUE(bars().isEmpty());
  EXPECT_TRUE(w->ChartPeso->isHidden());
}

TEST_F(EsteticaCorpo, SkinFoldRowsWaitForTheirDialogAndKeepTheirValues) {
  openChart(16, 5);
  TCartelleEstetica* w = chart();
  type("LabeledPeso", "70");

  // A dialog that fills the folds and the Durnin values; a cancelled one leaves nothing.
  bool ok = true;
  EsteticaDialogs()["TEsteticaPlicheDlg"] = [&ok](TCartelleEstetica& c) {
    ds::MemDataSet& t = *c.kbmMemPliche;
    t.fieldByName("p1").setAsInteger(10);
    t.fieldByName("p2").setAsInteger(12);
    t.fieldByName("p3").setAsInteger(15);
    t.fieldByName("p4").setAsInteger(8);
    t.fieldByName("t1").setAsString("25");
    t.fieldByName("t2").setAsString("20");
    return ok;
  };
  ok = false;
  w->ActionPlicheAdd->trigger();
  EXPECT_TRUE(w->kbmMemPliche->isEmpty());
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TIPO1 from IMP_MODULE where ID = 10"), QStringList{"Plicometria"});
  ok = true;
  w->ActionPlicheAdd->trigger();
  ASSERT_EQ(w->kbmMemPliche->recordCount(), 1);
  EXPECT_EQ(w->kbmMemPliche->fieldByName("s").asString(), "F");
  EXPECT_EQ(w->kbmMemPliche->fieldByName("p0").asString(), "70");
  EXPECT_EQ(w->kbmMemPliche->fieldByName("d").asDate(), QDate(2026, 12, 14));
  auto* model = w->cxGridPliche->model();
  auto cell = [model](const char* header) {
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->headerData(c, Qt::Horizontal).toString() == header) return model->index(0, c).data().toString();
    return QString("<no column>");
  };
  EXPECT_EQ(cell("M. Grassa"), "17,5");
  EXPECT_EQ(cell("M. Magra"), "52,5");
  EXPECT_EQ(cell("P.Ideale"), "65,63");
  EXPECT_EQ(cell("Grasso Eccesso"), "4,37");
  EXPECT_EQ(w->kbmMemPliche->fieldByName("SommaPliche").asInteger(), 45);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Data");
  EXPECT_EQ(w->cxGridPliche->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Modified by a double click: a normal share of 100 derives nothing.
  EsteticaDialogs()["TEsteticaPlicheDlg"] = [](TCartelleEstetica& c) {
    c.kbmMemPliche->fieldByName("t2").setAsString("100");
    return true;
  };
  emit w->cxGridPliche->doubleClicked(model->index(0, 2));
  EXPECT_EQ(cell("P.Ideale"), "");
  EXPECT_EQ(w->kbmMemPliche->recordCount(), 1);

  // Stored with the record and read back.
  EsteticaDialogs()["TEsteticaPlicheDlg"] = [](TCartelleEstetica& c) {
    c.kbmMemPliche->fieldByName("t2").setAsString("20");
    return true;
  };
  emit w->cxGridPliche->doubleClicked(model->index(0, 2));
  send(0, 1);
  // The stored columns as typed (the date as a date, the folds as numbers), none computed.
  const estetica::TEsteticaRecord stored = estetica::ParseEsteticaRecord(m1(16));
  ASSERT_EQ(stored.pliche.size(), 1) << m1(16).toStdString();
  QStringList columns;
  QHash<QString, QString> values;
  for (const auto& [name, value] : stored.pliche[0]) {
    columns << name;
    values.insert(name, value);
  }
  EXPECT_EQ(columns, estetica::PlicaColumns());
  const std::pair<const char*, const char*> expected[] = {{"d", "14/12/2026"}, {"p0", "70"}, {"p1", "10"}, {"p2", "12"},
                                                          {"p3", "15"},        {"p4", "8"},  {"t1", "25"}, {"t2", "20"},
                                                          {"s", "F"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(values.value(name), value) << name;
  reload();
  while (model->canFetchMore({})) model->fetchMore({});
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(cell("P.Ideale"), "65,63");

  // Deleted after the question.
  w->cxGridPliche->selectRow(0);
  EXPECT_TRUE(w->ActionPlicheDel->isEnabled());
  prompter.answer(ui::Button::No);
  w->ActionPlicheDel->trigger();
  EXPECT_EQ(w->kbmMemPliche->recordCount(), 1);
  prompter.answer(ui::Button::Yes);
  w->ActionPlicheDel->trigger();
  EXPECT_TRUE(shown("Cancellare la linea selezionata?"));
  EXPECT_TRUE(w->kbmMemPliche->isEmpty());
  EXPECT_TRUE(w->IsModified);
}

TEST_F(EsteticaCorpo, PhototypePickerWritesTheChosenType) {
  openChart(16, 2);
  TCartelleEstetica* w = chart();
  auto* picker = w->AdvSmoothImageFototipo;
  EXPECT_FALSE(picker->isVisibleTo(w));
  w->Button1->click();
  EXPECT_TRUE(picker->isVisibleTo(w));
  EXPECT_EQ(picker->parentWidget(), edit("LabeledFotoTipo")->parentWidget());
  EXPECT_EQ(picker->size(), QSize(675, 457));
  EXPECT_EQ(picker->currentRow(), 0);
  EXPECT_EQ(w->Button1->toolTip(), "Chiudi Fototipi");
  emit picker->itemDoubleClicked(picker->item(2));
  EXPECT_EQ(text("LabeledFotoTipo"), "Tipo 3");
  EXPECT_TRUE(w->IsModified);
  QTRY_VERIFY(!picker->isVisibleTo(w));
  EXPECT_EQ(picker->parentWidget(), w->Pages[12]);
  EXPECT_EQ(w->Button1->toolTip(), "Mostra Fototipi");
  // Opened again, the stored type is the selected picture; "..." closes it too.
  w->Button1->click();
  EXPECT_EQ(picker->currentRow(), 2);
  w->Button1->click();
  EXPECT_FALSE(picker->isVisibleTo(w));
}

TEST(EsteticaCorpoImage, WeightChartWithABarOfEachClassColour) {
  QWidget parent;
  TChartPeso chartPeso(&parent);
  chartPeso.resize(440, 280);
  const double bmi[] = {22, 26, 32, 37, 42};
  for (double b : bmi) {
    const auto bar = estetica::BarraPeso(QString("P %1 BMI %2 : x").arg(b * 3).arg(b));
    chartPeso.AddBar(bar->valore, bar->etichetta, bar->colore);
  }
  chartPeso.Rebuild();
  parent.show();
  QImage shot(chartPeso.size(), QImage::Format_ARGB32);
  shot.fill(Qt::white);
  chartPeso.render(&shot);
  lmtest::ExpectMatchesControl(shot, "aesthetic/tests/control/weightchart.png", 0.01, 16);
}

}  // namespace
