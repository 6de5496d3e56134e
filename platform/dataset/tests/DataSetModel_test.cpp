#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "DataSetModel.h"
#include "FieldBinder.h"
#include "MemDataSet.h"

using namespace ds;

namespace {

struct Folders {
  MemDataSet t;
  Folders() {
    t.addField("NUMERO", FieldType::Integer);
    t.addField("TIPO", FieldType::String, 30);
    t.addField("PREVENTIVO", FieldType::Currency);
    t.addField("DISATTIVA", FieldType::String, 1);
    t.addField("DATA_APERTURA", FieldType::Date);
    t.addField("NOTE", FieldType::Memo);
    t.addCalcField("DESCR", FieldType::String, 40);
    t.onCalcFields = [](DataSet& d) {
      d.fieldByName("DESCR").setAsString(d.fieldByName("TIPO").asString() + " n." + d.fieldByName("NUMERO").asString());
    };
    t.open();
    for (int i = 1; i <= 3; ++i) {
      t.append();
      t.fieldByName("NUMERO").setAsInteger(i);
      t.fieldByName("TIPO").setAsString(i == 2 ? "Ortodonzia" : "Conservativa");
      t.fieldByName("PREVENTIVO").setAsCurrency(Currency::fromInt(1000 * i));
      t.fieldByName("DISATTIVA").setAsString("0");
      t.post();
    }
    t.first();
  }
};

}  // namespace

TEST(lmdataset_DataSetModel, ShowsRowsAndFollowsTheDataSet) {
  Folders x;
  DataSetModel m(&x.t);
  m.setColumns({"NUMERO", "DESCR", "PREVENTIVO"});
  m.setColumnLabel("preventivo", "Preventivo");
  EXPECT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.columnCount(), 3);
  EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Preventivo");
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "DESCR");
  EXPECT_EQ(m.data(m.index(1, 1)).toString(), "Ortodonzia n.2");
  EXPECT_EQ(m.data(m.index(2, 2)).toString(), "3.000,00");
  EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);  // calculated
  EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);

  QSignalSpy current(&m, &DataSetModel::currentRowChanged);
  x.t.last();
  ASSERT_FALSE(current.isEmpty());
  EXPECT_EQ(current.last().at(0).toInt(), 2);
  // A row appended, deleted, or filtered away shows in the model.
  x.t.append();
  EXPECT_EQ(m.rowCount(), 4);
  x.t.cancel();
  EXPECT_EQ(m.rowCount(), 3);
  x.t.first();
  x.t.remove();
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.data(m.index(0, 0)).toInt(), 2);
  x.t.onFilterRecord = [](DataSet& d) { return d.fieldByName("TIPO").asString() == "Conservativa"; };
  x.t.setFiltered(true);
  EXPECT_EQ(m.rowCount(), 1);
  x.t.close();
  EXPECT_EQ(m.rowCount(), 0);

  // A real view over it paints without complaint.
  x.t.setFiltered(false);
  x.t.open();
  QTableView view;
  view.setModel(&m);
  view.show();
  EXPECT_EQ(view.model()->rowCount(), 2);
}

TEST(lmdataset_DataSetModel, EditWritesThroughTheDataSetAndReportsRefusal) {
  Folders x;
  DataSetModel m(&x.t);
  QStringList posted;
  x.t.afterPost = [&](DataSet& d) { posted << d.fieldByName("NUMERO").asString(); };
  ASSERT_TRUE(m.setData(m.index(1, 1), "Implantologia"));
  EXPECT_EQ(x.t.recNo(), 2);
  EXPECT_EQ(x.t.state(), State::Browse);
  EXPECT_EQ(x.t.fieldByName("TIPO").asString(), "Implantologia");
  EXPECT_EQ(m.data(m.index(1, 6)).toString(), "Implantologia n.2");
  EXPECT_EQ(posted, QStringList{"2"});

  x.t.beforePost = [](DataSet& d) {
    if (d.fieldByName("PREVENTIVO").asCurrency() < Currency()) throw Error("importo negativo");
  };
  QSignalSpy errors(&m, &DataSetModel::errorOccurred);
  EXPECT_FALSE(m.setData(m.index(0, 2), -5.0));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.first().at(0).toString(), "importo negativo");
  // The refused value stays in the edit for the user to correct.
  EXPECT_EQ(x.t.state(), State::Edit);
  EXPECT_EQ(x.t.fieldByName("PREVENTIVO").asCurrency(), Currency::fromInt(-5));
  x.t.cancel();
  EXPECT_EQ(m.data(m.index(0, 2), Qt::EditRole).toDouble(), 1000.0);

  // A refusal told by whoever refused (Abort) opens no box; a failure without text
  // still says something.
  const struct {
    std::function<void()> refuse;
    QStringList reported;
  } cases[] = {{[] { throw Abort(); }, {}},
               {[] { throw Error(""); }, {"Operazione non riuscita"}},
               {[] { throw std::runtime_error(" "); }, {"Operazione non riuscita"}}};
  for (const auto& c : cases) {
    x.t.beforePost = [&c](DataSet&) { c.refuse(); };
    errors.clear();
    EXPECT_FALSE(m.setData(m.index(0, 1), "Rifiutata"));
    QStringList reported;
    for (const auto& e : errors) reported << e.at(0).toString();
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(m.lastError(), c.reported.value(0));
    x.t.cancel();
  }
}

TEST(lmdataset_FieldBinder, EditorsShowTheRowAndWriteBack) {
  Folders x;
  QLineEdit tipo;
  QCheckBox disattiva;
  QComboBox stato;
  stato.addItem("Aperta", "0");
  stato.addItem("Chiusa", "1");
  QDateEdit apertura;
  apertura.setMinimumDate(QDate(1900, 1, 1));
  apertura.setSpecialValueText(" ");
  QDoubleSpinBox prev;
  prev.setMaximum(1e9);
  QPlainTextEdit note;
  FieldBinder::bind(&tipo, &x.t, "TIPO");
  FieldBinder::bind(&disattiva, &x.t, "DISATTIVA");
  FieldBinder::bind(&stato, &x.t, "DISATTIVA");
  FieldBinder::bind(&apertura, &x.t, "DATA_APERTURA");
  FieldBinder::bind(&prev, &x.t, "PREVENTIVO");
  FieldBinder::bind(&note, &x.t, "NOTE");
  EXPECT_THROW(FieldBinder::bind(new QWidget(&tipo), &x.t, "TIPO"), Error);

  EXPECT_EQ(tipo.text(), "Conservativa");
  EXPECT_FALSE(disattiva.isChecked());
  EXPECT_EQ(stato.currentText(), "Aperta");
  EXPECT_EQ(apertura.date(), QDate(1900, 1, 1));  // empty date
  EXPECT_DOUBLE_EQ(prev.value(), 1000.0);

  x.t.next();
  EXPECT_EQ(tipo.text(), "Ortodonzia");

  // Typing puts the dataset in edit and writes the field; the "1"/"0" texts go to the text flag.
  QTest::keyClicks(&tipo, " fissa");
  EXPECT_EQ(x.t.state(), State::Edit);
  EXPECT_EQ(x.t.fieldByName("TIPO").asString(), "Ortodonzia fissa");
  EXPECT_EQ(tipo.text(), "Ortodonzia fissa");
  disattiva.click();
  EXPECT_EQ(x.t.fieldByName("DISATTIVA").asString(), "1");
  EXPECT_EQ(stato.currentText(), "Chiusa");  // the other editor of the field follows
  apertura.setDate(QDate(2024, 5, 6));
  prev.setValue(1234.5);
  note.setPlainText("nota");
  x.t.post();
  EXPECT_EQ(x.t.fieldByName("DATA_APERTURA").asDate(), QDate(2024, 5, 6));
  EXPECT_EQ(x.t.fieldByName("PREVENTIVO").asCurrency(), Currency::fromString("1234,5"));
  EXPECT_EQ(x.t.fieldByName("NOTE").asString(), "nota");

  // Cancelling shows the stored values again.
  stato.setCurrentIndex(0);
  EXPECT_EQ(x.t.fieldByName("DISATTIVA").asString(), "0");
  x.t.cancel();
  EXPECT_TRUE(disattiva.isChecked());
  EXPECT_EQ(stato.currentText(), "Chiusa");

  // A name only shown: read only on every row, and nothing it is given is written.
  QLineEdit nome;
  FieldBinder::bind(&nome, &x.t, "TIPO")->setShowOnly(true);
  x.t.first();
  EXPECT_TRUE(nome.isReadOnly());
  EXPECT_EQ(nome.text(), "Conservativa");
  emit nome.textEdited("altro");
  EXPECT_EQ(x.t.state(), State::Browse);
  x.t.next();
  EXPECT_TRUE(nome.isReadOnly());
  EXPECT_EQ(nome.text(), tipo.text());
}

// Text editors stop at the field's length: typing and pasting into a line
// edit or an editable list, pasting into a plain-text edit. A longer text
// written anyway is refused with the editor's caption.
TEST(lmdataset_FieldBinder, TextEditorsStopAtTheFieldsLength) {
  Folders x;
  QLineEdit tipo;
  QComboBox tipoList;
  tipoList.setEditable(true);
  QPlainTextEdit tipoMemo;
  FieldBinder::bind(&tipo, &x.t, "TIPO");
  FieldBinder::bind(&tipoList, &x.t, "TIPO");
  auto* memoBinder = FieldBinder::bind(&tipoMemo, &x.t, "TIPO");
  memoBinder->setCaption("Tipo cartella");
  EXPECT_EQ(tipo.maxLength(), 30);
  EXPECT_EQ(tipoList.lineEdit()->maxLength(), 30);

  tipo.clear();
  QTest::keyClicks(&tipo, QString(35, 'a'));
  EXPECT_EQ(x.t.fieldByName("TIPO").asString(), QString(30, 'a'));
  tipoMemo.setPlainText(QString(40, 'b'));
  EXPECT_EQ(tipoMemo.toPlainText(), QString(30, 'b'));
  EXPECT_EQ(x.t.fieldByName("TIPO").asString(), QString(30, 'b'));

  // A list item longer than the field: refused, naming the editor's caption.
  QComboBox fixed;
  auto* fixedBinder = FieldBinder::bind(&fixed, &x.t, "TIPO");
  fixedBinder->setCaption("Tipo cartella");
  fixed.addItem(QString(31, 'c'));
  fixed.setCurrentIndex(0);
  EXPECT_EQ(fixedBinder->lastError(), QString::fromUtf8("Il campo «Tipo cartella» può contenere al massimo 30 caratteri"));
  EXPECT_EQ(x.t.fieldByName("TIPO").asString(), QString(30, 'b'));

  // Memo fields have no length.
  QPlainTextEdit note;
  FieldBinder::bind(&note, &x.t, "NOTE");
  note.setPlainText(QString(500, 'n'));
  EXPECT_EQ(x.t.fieldByName("NOTE").asString().size(), 500);
  x.t.cancel();
}

TEST(lmdataset_DataSetModel, CancelledInsertIsGoneBeforeTheViewMovesTheCursor) {
  Folders x;
  DataSetModel m(&x.t);
  m.setColumns({"NUMERO", "TIPO"});
  int posts = 0;
  x.t.beforePost = [&posts](DataSet&) { ++posts; };
  // A view that answers a removed row by moving to its neighbour, as a grid
  // keeping its current row in step does.
  QObject::connect(&x.t, &DataSet::rowRemoved, [&x](int pos) {
    EXPECT_EQ(x.t.state(), State::Browse);
    x.t.setRecNo(std::max(1, pos));
  });
  x.t.last();
  x.t.append();
  x.t.fieldByName("NUMERO").setAsInteger(4);
  x.t.cancel();
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(x.t.recordCount(), 3);
  EXPECT_EQ(m.rowCount(), 3);
  EXPECT_EQ(x.t.fieldByName("NUMERO").asInteger(), 3);
}
