// The machines of "Diario Clinico": the machine document and the folder's machine
// log as plain rules, then the panel, the designer and the log dialog in the real chart.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include <QApplication>
#include <QTimer>

#include "DMClt.h"
#include "EsteticaFixture.h"
#include "EsteticaMacchinari.h"
#include "EsteticaMacchinariDlg.h"
#include "MemDataSet.h"
#include "PropertyGrid.h"
#include "RecordButtons.h"

using namespace estetica;

namespace {

QStringList fieldsOf(const QDomDocument& doc, int tag) { return chart::MaskFields(chart::MaskButton(doc, tag)); }

}  // namespace

TEST(EsteticaMacchinari, DefaultDocumentOlderFormAndTags) {
  // The default machines by the designed control's tag, each with the zones of "Zona".
  const QDomDocument doc =
      DocumentoMacchinariPredefinito(120, {{0, "AdvGlowButton3", 240, ""}, {1, "Laser", 10, ""}, {2, "Luce", 40, "h"}});
  EXPECT_EQ(chart::PanelWidth(doc), 120);
  EXPECT_EQ(chart::ButtonHeight(doc), 25);
  EXPECT_EQ(fieldsOf(doc, 0), (QStringList{"Zona", "Op", "Note"}));
  EXPECT_EQ(fieldsOf(doc, 1), (QStringList{"Zona", "Tipo", "Modalita", "Watt", "Ton", "Toff", "Tempo", "Fibra", "Op", "Note"}));
  EXPECT_EQ(fieldsOf(doc, 2), (QStringList{"Zona", "Energia", "Durata", "Filtro", "Impulsi", "Op", "Note"}));
  EXPECT_EQ(chart::LookupValues(chart::MaskButton(doc, 2), "Zona"), ZoneMacchinaPredefinite());
  EXPECT_EQ(chart::MaskTitle(chart::MaskButton(doc, 0)), "AdvGlowButton3");

  // The older form: plain field lists become Base64; a button without campi stays so.
  const QString iso = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Macchinari><Button Tag=\"3\">Radio"
                      "<campi>Zona\r\nPotenza\r\nNote</campi></Button><Button Tag=\"4\">Vuoto</Button></Macchinari>";
  EXPECT_TRUE(FormaIso(iso));
  EXPECT_FALSE(FormaIso("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><Macchinari/>"));
  QDomDocument old;
  ASSERT_TRUE(chart::ParseMasks(iso, old));
  ConvertiFormaIso(old);
  EXPECT_EQ(fieldsOf(old, 3), (QStringList{"Zona", "Potenza", "Note"}));
  EXPECT_FALSE(chart::HasFields(chart::MaskButton(old, 4)));
  const QString stored = TestoMacchinari(old);
  EXPECT_TRUE(stored.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_FALSE(FormaIso(stored));

  // Tags are never given twice: the highest ever given outlives the machine.
  QDomDocument d = DocumentoMacchinariPredefinito(85, {{1, "A", 0, ""}, {5, "B", 30, ""}});
  EXPECT_EQ(ProssimoTagMacchina(d, 5), 6);
  RegistraTagMacchina(d, 6);
  chart::RemoveMask(d, 5);
  EXPECT_EQ(ProssimoTagMacchina(d, 1), 7);
  QDomDocument reread;
  ASSERT_TRUE(chart::ParseMasks(TestoMacchinari(d), reread));
  EXPECT_EQ(ProssimoTagMacchina(reread, 1), 7);
}

TEST(EsteticaMacchinari, FolderLogWrittenAndRead) {
  TRegistroMacchine r = LeggiRegistroMacchine(QString());
  EXPECT_TRUE(r.leggibile);
  // A memo keeps its line breaks; an entry with every field empty keeps its identifier only.
  const QList<TVoceMacchina> voci{{1, "03/02/2025", {"Rughe", "", "riga uno\r\nriga due\nriga tre"}},
                                  {2, "", {"", "", ""}}};
  ScriviVociMacchina(r, 7, {{9, "01/01/2025", {"x"}}});
  const QString text = ScriviVociMacchina(r, 3, voci);
  EXPECT_TRUE(text.contains("<Record>2</Record>")) << qPrintable(text);
  const TRegistroMacchine back = LeggiRegistroMacchine(text);
  const QList<TVoceMacchina> read = VociMacchina(back, 3, 3);
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].valori, voci[0].valori);
  EXPECT_EQ(read[0].data, "03/02/2025");
  EXPECT_EQ(read[1].id, 2);
  EXPECT_EQ(read[1].valori, (QStringList{"", "", ""}));
  EXPECT_EQ(MacchineRegistrate(text), (QList<int>{7, 3}));

  // Every entry of a machine removed: its element goes; the other machine stays; none left: null.
  TRegistroMacchine again = back;
  const QString onlySeven = ScriviVociMacchina(again, 3, {});
  EXPECT_EQ(MacchineRegistrate(onlySeven), QList<int>{7});
  EXPECT_EQ(VociMacchina(again, 7, 1).value(0).valori, QStringList{"x"});
  EXPECT_TRUE(ScriviVociMacchina(again, 7, {}).isNull());

  // A log that does not parse is flagged: its text is not to be replaced.
  EXPECT_FALSE(LeggiRegistroMacchine("<Elettro><M1>").leggibile);
  EXPECT_TRUE(MacchineRegistrate("<Elettro><M1>").isEmpty());
  EXPECT_EQ(DataMacchina(TestoDataMacchina(QDate(2025, 2, 3))), QDate(2025, 2, 3));
}

namespace {

// Machine 1 "Laser" (fields of every editor kind, values for "Zona"), machine 2 "Luce".
const char* kDueMacchine =
    "insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_2) values (12, 0, 'alimenti', 'AdvPanelElettro', "
    "'<Macchinari><Panel W=\"100\" WB=\"30\"/>"
    "<Button Tag=\"1\" Top=\"3\" Color=\"255\" Hint=\"laser\">Laser<campi>Wm9uYQ0KV2F0dA0KT1ANCk5vdGUNCm5vdGU=</campi>"
    "<lookup><Zona>Vmlzbw0KQ29sbG8=</Zona></lookup></Button>"
    "<Button Tag=\"2\" Top=\"40\">Luce<campi>Wm9uYQ0KT3A=</campi></Button></Macchinari>')";

class EsteticaMacchine : public EsteticaWindow {
protected:
  QString struct2() {
    const QStringList r = cfgtest::Conn(configPath()).rows("select coalesce(STRUCT_2, '<null>') from IMP_MODULE where ID = 12");
    return r.isEmpty() ? QString("<nessuna riga>") : r.first();
  }
  QDomDocument machines() {
    QDomDocument doc;
    chart::ParseMasks(struct2(), doc);
    return doc;
  }
  QString m2(int patient = 12, int folder = 1) {
    const QStringList r = rows(QString("select coalesce(M2, '<null>') from DIAGNOSI where CODICE_CLIENTE = %1 and "
                                       "NUMERO_CARTELLA = %2")
                                   .arg(patient)
                                   .arg(folder));
    return r.isEmpty() ? QString("<nessuna riga>") : r.first();
  }
  QPushButton* machine(int tag) { return chart()->AdvPanelElettro->findChild<QPushButton*>(QString("BtnMacchina%1").arg(tag)); }
  // Clicks a machine button and runs `act` on the log dialog it opens.
  void log(int tag, const std::function<void(TEsteticaMacchinariIntroDlg&)>& act) {
    bool ran = false;
    QTimer::singleShot(0, chart(), [&] {
      auto* d = qobject_cast<TEsteticaMacchinariIntroDlg*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      ran = true;
      act(*d);
      if (d->isVisible()) d->reject();
    });
    machine(tag)->click();
    EXPECT_TRUE(ran) << promptTexts();
  }
  static void entry(TEsteticaMacchinariIntroDlg& d, const QStringList& values) {
    d.Aggiungi();
    for (int i = 0; i < values.size(); ++i) d.kbmMem->fieldByName(QString("C%1").arg(i)).setAsString(values[i]);
    d.kbmMem->post();
  }
  void reopen(int patient) {
    host()->AssegnaClient(nullptr);
    QCoreApplication::processEvents();
    dm->CaricaPaziente(patient);
    dm->Action("ActionMedEstetica")->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(chart());
  }
};

}  // namespace

TEST_F(EsteticaMacchine, NewConfigurationGetsTheDefaultMachineAndOlderFormIsConvertedOnce) {
  open(12);
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TIPO1 || '/' || TIPO2 from IMP_MODULE where ID = 12"),
            QStringList{"alimenti/AdvPanelElettro"});
  const QDomDocument doc = machines();
  ASSERT_EQ(chart::MaskButtons(doc).size(), 1);
  EXPECT_EQ(chart::MaskTitle(chart::MaskButton(doc, 0)), "AdvGlowButton3");
  EXPECT_EQ(fieldsOf(doc, 0), (QStringList{"Zona", "Op", "Note"}));
  EXPECT_EQ(chart::LookupValues(chart::MaskButton(doc, 0), "Zona"), ZoneMacchinaPredefinite());
  EXPECT_EQ(chart::PanelWidth(doc), chart()->AdvPanelElettro->width());
  EXPECT_EQ(chart::ButtonHeight(doc), 25);
  ASSERT_TRUE(machine(0));
  EXPECT_EQ(machine(0)->height(), 25);

  // A stored document of the older form: converted, written back once, read as it is afterwards.
  cfg("update IMP_MODULE set STRUCT_2 = '<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Macchinari><Panel W=\"90\"/>"
      "<Button Tag=\"4\" Top=\"2\">Radiofrequenza<campi>Zona\r\nPotenza</campi></Button></Macchinari>' where ID = 12");
  reopen(12);
  const QString converted = struct2();
  EXPECT_TRUE(converted.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << qPrintable(converted);
  EXPECT_EQ(fieldsOf(machines(), 4), (QStringList{"Zona", "Potenza"}));
  ASSERT_TRUE(machine(4));
  EXPECT_EQ(machine(4)->text(), "Radiofrequenza");
  EXPECT_EQ(chart()->AdvPanelElettro->width(), 90);
  reopen(12);
  EXPECT_EQ(struct2(), converted);
}

TEST_F(EsteticaMacchine, DesignerCommandsImportExportAndTagsNeverReused) {
  cfg(kDueMacchine);
  open(12);
  TEsteticaMacchnariDlg d(chart());
  d.ds = chart()->IBImpDieteElettro;
  d.show();
  // Opened on the first machine, nothing changed.
  ASSERT_EQ(RecordButtons(d.AdvPanelElettro).size(), 2);
  EXPECT_EQ(d.LabelTitolo->text(), "Titolo (ID=1)");
  EXPECT_EQ(d.MemoCampi->toPlainText(), "Zona\nWatt\nOP\nNote\nnote");
  EXPECT_EQ(d.cxSpinEdit1->value(), 100);
  EXPECT_EQ(d.cxSpinEdit2->value(), 30);
  EXPECT_FALSE(d.isDirty);
  EXPECT_FALSE(d.BtnSave->isEnabled());
  EXPECT_FALSE(d.SPS->isEnabled());
  EXPECT_TRUE(d.SPG->isEnabled());

  // Edits: title and fields saved into the first machine only.
  QTest::keyClicks(d.EditTitolo, " CO2");
  d.MemoCampi->setPlainText("Zona\nPotenza\nOp");
  EXPECT_TRUE(d.BtnSave->isEnabled());
  d.BtnSave->click();
  EXPECT_EQ(chart::MaskTitle(chart::MaskButton(machines(), 1)), "Laser CO2");
  EXPECT_EQ(fieldsOf(machines(), 1), (QStringList{"Zona", "Potenza", "Op"}));
  EXPECT_EQ(chart::MaskTitle(chart::MaskButton(machines(), 2)), "Luce");

  // "Nuovo": stored at once, tag 3, the standard fields; "G" then "S" keep the document in step.
  d.BtnNew->click();
  EXPECT_EQ(d.curbtn->property("MaskTag").toInt(), 3);
  EXPECT_EQ(fieldsOf(machines(), 3), (QStringList{"Zona", "Op", "Note"}));
  d.Seleziona(RecordButtons(d.AdvPanelElettro).first());
  d.SPG->click();
  QList<int> order;
  for (const QDomElement& e : chart::MaskButtons(d.ADoc)) order << chart::MaskTag(e);
  EXPECT_EQ(order, (QList<int>{2, 1, 3}));
  EXPECT_EQ(RecordButtons(d.AdvPanelElettro)[1]->property("MaskTag").toInt(), 1);

  // Deleting the newest machine and adding another: a fresh tag, never 3 again.
  d.Seleziona(RecordButtons(d.AdvPanelElettro).last());
  prompter.answer(ui::Button::Yes);
  d.BtnDel->click();
  EXPECT_TRUE(chart::MaskButton(machines(), 3).isNull());
  d.BtnNew->click();
  EXPECT_EQ(d.curbtn->property("MaskTag").toInt(), 4);

  // Export writes the document; an import that is not XML stores nothing; one without buttons leaves a Panel only.
  const QString file = tmp.file("StrutturaDatiDevice.xml");
  prompter.answerText(file);
  d.ActionEsporta->trigger();
  QFile exported(file);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  QDomDocument ex;
  ASSERT_TRUE(chart::ParseMasks(QString::fromUtf8(exported.readAll()), ex));
  EXPECT_EQ(chart::MaskButtons(ex).size(), 3);
  const QString before = struct2();
  const QString bad = tmp.file("rotto.xml");
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write("<Macchinari><Button>");
  b.close();
  prompter.clear();
  prompter.answerText(bad);
  d.ActionImporta->trigger();
  EXPECT_EQ(struct2(), before);
  EXPECT_TRUE(prompter.texts().join("|").contains("non è un documento XML valido")) << promptTexts();
  const QString empty = tmp.file("vuoto.xml");
  QFile e(empty);
  ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  e.write("<Macchinari><Panel W=\"90\" WB=\"22\"/></Macchinari>");
  e.close();
  prompter.answerText(empty);
  d.ActionImporta->trigger();
  EXPECT_TRUE(RecordButtons(d.AdvPanelElettro).isEmpty());
  EXPECT_TRUE(chart::MaskButtons(machines()).isEmpty());
  EXPECT_FALSE(machines().documentElement().firstChildElement("Panel").isNull());

  // Closing with changes asks; No keeps the designer open.
  EXPECT_TRUE(d.isDirty);
  prompter.clear();
  prompter.answer(ui::Button::No);
  d.reject();
  EXPECT_EQ(prompter.texts(), QStringList{"I dati sono stati variati. Chiudere senza salvare?"});
  EXPECT_TRUE(d.isVisible());
  prompter.answer(ui::Button::Yes);
  d.reject();
  EXPECT_FALSE(d.isVisible());
}

TEST_F(EsteticaMacchine, LogDialogPerMachineSavedAmongOthersAndBoldAfterReopening) {
  cfg(kDueMacchine);
  open(12);
  ASSERT_TRUE(machine(1));
  EXPECT_EQ(machine(1)->text(), "Laser");
  EXPECT_FALSE(machine(1)->font().bold());

  // Editors by field name: "OP" the operators, "Note" a memo field, "note" a text field with the memo
  // editor, "Zona" its values, "Watt" plain text.
  log(1, [&](TEsteticaMacchinariIntroDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Laser");
    ui::PropertyGrid& g = *d.cxDBVerticalGrid1;
    EXPECT_TRUE(qobject_cast<QComboBox*>(g.editor(g.rowNameOf("C0"))));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(g.editor(g.rowNameOf("C1"))));
    EXPECT_TRUE(qobject_cast<QComboBox*>(g.editor(g.rowNameOf("C2"))));
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(g.editor(g.rowNameOf("C3"))));
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(g.editor(g.rowNameOf("C4"))));
    EXPECT_EQ(d.kbmMem->fieldByName("C3").dataType(), ds::FieldType::Memo);
    EXPECT_EQ(d.kbmMem->fieldByName("C4").dataType(), ds::FieldType::String);
    EXPECT_FALSE(d.BtnAggiungiTipico->isEnabled());
    entry(d, {"Viso", "30", "DR", "prima riga\nseconda riga"});
    entry(d, {"Collo"});
    d.accept();
  });
  EXPECT_TRUE(machine(1)->font().bold());
  const TRegistroMacchine stored = LeggiRegistroMacchine(m2());
  const QList<TVoceMacchina> voci = VociMacchina(stored, 1, 5);
  ASSERT_EQ(voci.size(), 2) << qPrintable(m2());
  EXPECT_EQ(voci[0].valori, (QStringList{"Viso", "30", "DR", "prima riga\nseconda riga", ""}));
  EXPECT_EQ(voci[0].data, QDate::currentDate().toString("dd/MM/yyyy"));
  EXPECT_EQ(voci[1].id, voci[0].id + 1);

  // The other machine's entries go beside them; cancelling with changes keeps the store but marks bold.
  log(2, [&](TEsteticaMacchinariIntroDlg& d) {
    EXPECT_EQ(d.kbmMem->recordCount(), 0);
    entry(d, {"Gambe", "AB"});
    d.accept();
  });
  EXPECT_EQ(MacchineRegistrate(m2()), (QList<int>{1, 2}));
  const QString both = m2();

  // Reopened: both bold at load; the same machine twice keeps its structure and reloads the rows.
  reopen(12);
  EXPECT_TRUE(machine(1)->font().bold());
  EXPECT_TRUE(machine(2)->font().bold());
  log(1, [&](TEsteticaMacchinariIntroDlg& d) {
    ASSERT_EQ(d.kbmMem->recordCount(), 2);
    d.kbmMem->first();
    EXPECT_EQ(d.kbmMem->fieldByName("C3").asString(), "prima riga\nseconda riga");
    entry(d, {"Mani"});
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    d.reject();
    EXPECT_EQ(prompter.texts(), QStringList{"Hai scelto di uscire annullando l'introduzione dei dati.\nVuoi veramente "
                                            "uscire senza salvare?"});
  });
  EXPECT_EQ(m2(), both);

  // Every entry of a machine removed: its element goes; the last machine emptied: M2 null.
  log(1, [&](TEsteticaMacchinariIntroDlg& d) {
    EXPECT_EQ(d.kbmMem->recordCount(), 2);
    while (!d.kbmMem->isEmpty()) d.kbmMem->remove();
    d.accept();
  });
  EXPECT_EQ(MacchineRegistrate(m2()), QList<int>{2});
  log(2, [&](TEsteticaMacchinariIntroDlg& d) {
    d.kbmMem->remove();
    d.accept();
  });
  EXPECT_EQ(m2(), "<null>");
}

TEST_F(EsteticaMacchine, UnreadableLogIsKeptAndNothingOfTheFolderSaved) {
  cfg(kDueMacchine);
  sql("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M2) values (16, 1, '<Elettro><M2><Record>1')");
  open(16);
  prompter.clear();
  log(1, [&](TEsteticaMacchinariIntroDlg& d) {
    EXPECT_TRUE(prompter.texts().join("|").contains("non è leggibile")) << promptTexts();
    entry(d, {"Viso"});
    d.accept();
    EXPECT_TRUE(prompter.texts().join("|").contains("le voci non sono state salvate")) << promptTexts();
    EXPECT_TRUE(d.isVisible());
    prompter.answer(ui::Button::Yes);
  });
  EXPECT_EQ(m2(16), "<Elettro><M2><Record>1");
}

TEST_F(EsteticaMacchine, StoredLogOpensInOrderWithTheFirstEntryInTheEditors) {
  // A log of 40 entries, out of date order, some dates in an older form: the grid lists them
  // as stored, the editors show the first, a new entry gets a new identifier and today.
  cfg(kDueMacchine);
  TRegistroMacchine r = LeggiRegistroMacchine(QString());
  QList<TVoceMacchina> voci;
  for (int i = 0; i < 40; ++i)
    voci.append({100 - i, i % 10 == 3 ? QString("%1/3/2024").arg(1 + i % 28) : QString("%1/03/2024").arg(28 - i % 28, 2, 10, QChar('0')),
                 {QString("Zona %1").arg(i), QString::number(i)}});
  QString text = ScriviVociMacchina(r, 1, voci);
  sql(QString("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M2) values (16, 1, '%1')").arg(text.replace("'", "''")));
  open(16);
  log(1, [&](TEsteticaMacchinariIntroDlg& d) {
    QAbstractItemModel* grid = d.cxGrid1->model();
    ASSERT_EQ(grid->rowCount(), 40);
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(grid->index(i, 0).data(Qt::EditRole).toDate(), DataMacchina(voci[i].data)) << i;
      d.kbmMem->setRecNo(i + 1);
      EXPECT_EQ(d.kbmMem->fieldByName("ID").asInteger(), 100 - i);
      EXPECT_EQ(d.kbmMem->fieldByName("C0").asString(), voci[i].valori[0]);
    }
    d.kbmMem->first();
    ui::PropertyGrid& g = *d.cxDBVerticalGrid1;
    auto* date = qobject_cast<QDateEdit*>(g.editor(g.rowNameOf("Data")));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->date(), QDate(2024, 3, 28));
    auto* zona = qobject_cast<QComboBox*>(g.editor(g.rowNameOf("C0")));
    ASSERT_TRUE(zona);
    EXPECT_EQ(zona->currentText(), "Zona 0");
    d.Aggiungi();
    EXPECT_GT(d.kbmMem->fieldByName("ID").asInteger(), 100);  // no stored entry's
    EXPECT_EQ(d.kbmMem->fieldByName("Data").asDate(), QDate::currentDate());
    EXPECT_EQ(date->date(), QDate::currentDate());
    d.kbmMem->cancel();
  });
}

TEST(EsteticaMacchinari, LogDatesInEveryStoredForm) {
  const struct {
    const char* text;
    QDate date;
  } cases[] = {{"03/02/2025", {2025, 2, 3}}, {"3/2/2025", {2025, 2, 3}}, {" 03/02/2025 ", {2025, 2, 3}},
               {"03/02/25", QDate::fromString("03/02/25", "dd/MM/yy")}, {"2025-02-03", {2025, 2, 3}},
               {"29/02/2024", {2024, 2, 29}}, {"29/02/2025", {}}, {"31/13/2025", {}}, {"0a/02/2025", {}},
               {"03-02-2025", {}}, {"", {}}};
  for (const auto& c : cases) EXPECT_EQ(DataMacchina(c.text), c.date) << c.text;
}

TEST_F(EsteticaMacchine, FolderTypeGivesItsBackground) {
  // The data module opens the folder types of one module at a time: the chart asks for its own.
  cfg("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, GRAFICO, MODULO) values ('VI', 'Viso', 'viso.jpg', 7)");
  cfg("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, MODULO) values ('CO', 'Corpo', 7)");
  cfg("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, GRAFICO, MODULO) values ('XO', 'Orto', 'orto.jpg', 3)");
  open(12);
  dm->IBTIPI_CART->close();
  auto* types = chart()->findChild<QToolButton*>("cxDBEdiDescr");
  ASSERT_TRUE(types && types->menu());
  emit types->menu()->aboutToShow();
  QStringList shown;
  for (QAction* a : types->menu()->actions()) shown << a->text();
  EXPECT_EQ(shown, (QStringList{"Viso", "Corpo"})) << promptTexts();
  // A type without a background changes nothing.
  prompter.clear();
  types->menu()->actions().at(1)->trigger();
  EXPECT_TRUE(prompter.texts().isEmpty());
  EXPECT_EQ(chart()->cxDBTextEditDescrizione->text(), "Corpo");
  types->menu()->actions().at(0)->trigger();
  EXPECT_EQ(prompter.texts(), QStringList{"Lo sfondo della cartella clinica è stato impostato con viso.jpg"});
  EXPECT_EQ(rows("select GRAFICO from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"), QStringList{"viso.jpg"});
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);
}
