// Custom records on the chart window's patient: the registers panel built from the
// stored masks (defaults when none is usable), the records dialog of two masks, the
// mask designer (new, move, delete, save, import and export) and the field values
// and typical records of a mask.
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "ChartWindowFixture.h"
#include "DMClt.h"
#include "LookupImpDlg.h"
#include "NoteClinAggiuntiveDlg.h"
#include "NoteClinImpDlg.h"
#include "PropertyGrid.h"
#include "RecordButtons.h"
#include "RecordMasks.h"
#include "SidePanels.h"
#include "SqlDataSet.h"

using namespace chartwin;

namespace {

QString storedMasks(const QString& config) {
  return cfgtest::Conn(config).rows("select STRUCT_2 from IMP_MODULE where ID = 20").value(0);
}

QStringList titles(const QList<QPushButton*>& buttons) {
  QStringList out;
  for (QPushButton* b : buttons) out << b->text();
  return out;
}

ds::SqlDataSet* impFunction() {
  return qobject_cast<ds::SqlDataSet*>(DMClt->FindComponent(QStringLiteral("IBImpFunction")));
}

// Three masks written by hand: Top decides the order, labels with a blank and "NOTE".
QString handMasks() {
  QDomDocument doc = chart::EmptyMasks();
  chart::SetPanelSize(doc, 110, 30);
  QDomElement a = chart::AppendNewMask(doc);  // tag 1
  chart::SetMaskTitle(a, "Impronte");
  a.setAttribute("Top", 40);
  chart::SetMaskFields(a, {"Tipo esame", "op", "NOTE", "Note"});
  chart::SetLookupValues(a, "Tipo esame", {"Alginato", "Silicone"});
  QDomElement b = chart::AppendNewMask(doc);  // tag 2
  chart::SetMaskTitle(b, "Colore");
  b.setAttribute("Top", 5);
  return chart::MasksText(doc);
}

}  // namespace

TEST_F(ChartWindow, RegistersPanelWritesDefaultsAndFollowsTheStoredMasks) {
  cfg("delete from IMP_MODULE where ID = 20");
  open();
  TRegistersPanel* panel = chart()->PanelReg;
  EXPECT_EQ(titles(panel->Buttons), (QStringList{"Reg Radiazioni", "Lotto Impianti"}));
  QDomDocument stored;
  ASSERT_TRUE(chart::ParseMasks(storedMasks(configPath()), stored));
  EXPECT_EQ(chart::MaskFields(chart::MaskButton(stored, 1)).size(), 11);
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TIPO2 from IMP_MODULE where ID = 20"), QStringList{"OdToolButton"});

  // Masks designed elsewhere: in the order of Top, with their height.
  cfg("update IMP_MODULE set STRUCT_2 = '" + handMasks() + "' where ID = 20");
  panel->LoadButtons();
  EXPECT_EQ(titles(panel->Buttons), (QStringList{"Colore", "Impronte"}));
  EXPECT_EQ(panel->Buttons[0]->height(), 30);
  EXPECT_EQ(panel->Buttons[1]->property("MaskTag").toInt(), 1);

  // A damaged document is replaced by the defaults.
  for (const char* damaged : {"<Macchinari><Panel W=\"90\"/></Macchinari>", "non xml"}) {
    cfg(QString("update IMP_MODULE set STRUCT_2 = '%1' where ID = 20").arg(damaged));
    panel->LoadButtons();
    EXPECT_EQ(titles(panel->Buttons), (QStringList{"Reg Radiazioni", "Lotto Impianti"})) << damaged;
    ASSERT_TRUE(chart::ParseMasks(storedMasks(configPath()), stored)) << damaged;
    EXPECT_EQ(chart::MaskButtons(stored).size(), 2);
  }
}

TEST_F(ChartWindow, RecordsOfTwoMasksAreStoredAsTheirFields) {
  cfg("delete from IMP_MODULE where ID = 20");
  open();
  TRegistersPanel* panel = chart()->PanelReg;
  // From the panel's button, as the user opens it.
  QTimer::singleShot(0, [panel] {
    TNoteClinAggiuntiveDlg* d = panel->RecordsDlg;
    ASSERT_TRUE(d);
    d->Aggiungi();
    d->kbmRec->fieldByName("C0").setAsString("16");  // Zona
    d->kbmRec->fieldByName("C5").setAsString("70");  // Kv
    d->accept();
  });
  panel->Buttons[0]->click();
  EXPECT_EQ(rows("select VIS_CLINICA, TESTORTF, FINACTIVE from NOTE where CODICE_CLIENTE = 12"),
            QStringList{R"(2|<R C0="16" C5="70"/>|1)"});
  EXPECT_TRUE(panel->Buttons[0]->font().bold());

  TNoteClinAggiuntiveDlg* d = panel->RecordsDlg;
  // The editors: operators on "Op", a memo on "Note", the teeth on "Zona".
  EXPECT_TRUE(qobject_cast<QComboBox*>(d->Grid->editor(d->Grid->rowNameOf("C0"))));
  EXPECT_TRUE(qobject_cast<QComboBox*>(d->Grid->editor(d->Grid->rowNameOf("C9"))));
  EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(d->Grid->editor(d->Grid->rowNameOf("C10"))));
  EXPECT_TRUE(qobject_cast<QLineEdit*>(d->Grid->editor(d->Grid->rowNameOf("C1"))));
  EXPECT_FALSE(d->ActionAggiungiTipico->isEnabled());  // no typical records

  // Reopened: the last record loaded; every field cleared stores NULL and keeps the row.
  d->Prepara(1, "Reg Radiazioni", 12, DMClt->IBAn->database(), DMClt->IBAn->transaction(), impFunction());
  ASSERT_TRUE(d->Carica()) << prompter.texts().join("\n").toStdString();
  EXPECT_EQ(d->kbmRec->fieldByName("C5").asString(), "70");
  d->kbmRec->edit();
  d->kbmRec->fieldByName("C0").clear();
  d->kbmRec->fieldByName("C5").clear();
  d->kbmRec->post();
  EXPECT_EQ(rows("select count(*) from NOTE where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(rows("select count(*) from NOTE where CODICE_CLIENTE = 12 and TESTORTF is null"), QStringList{"1"});

  // A record whose text is not XML shows empty fields.
  sql("update NOTE set TESTORTF = 'rotto <' where CODICE_CLIENTE = 12");
  d->Prepara(1, "Reg Radiazioni", 12, DMClt->IBAn->database(), DMClt->IBAn->transaction(), impFunction());
  ASSERT_TRUE(d->Carica());
  EXPECT_EQ(d->Values(), QStringList(11));

  // The other mask: its own fields, its own records.
  d->Prepara(2, "Lotto Impianti", 12, DMClt->IBAn->database(), DMClt->IBAn->transaction(), impFunction());
  ASSERT_TRUE(d->Carica());
  EXPECT_EQ(d->kbmRec->fieldCount(), 6);
  EXPECT_TRUE(d->IBNote->isEmpty());
  d->RecOpSigla = "AB";
  d->Aggiungi();
  d->kbmRec->fieldByName("C2").setAsString("L-77");
  d->done(QDialog::Accepted);
  EXPECT_EQ(rows("select TESTORTF from NOTE where VIS_CLINICA = '3'"), QStringList{R"(<R C2="L-77" C4="AB"/>)"});
}

TEST_F(ChartWindow, RecordsDialogRefusesAnUnreadableMaskAndAsksBeforeDropping) {
  cfg("delete from IMP_MODULE where ID = 20");
  cfg("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_2) values (20, 0, '', 'OdToolButton', '" + handMasks() +
      "')");
  open();
  TNoteClinAggiuntiveDlg d;
  d.Prepara(7, "Manca", 12, DMClt->IBAn->database(), DMClt->IBAn->transaction(), impFunction());
  EXPECT_FALSE(d.Carica());
  EXPECT_TRUE(prompter.texts().contains("Errore nella lettura delle impostazioni struttura record"));

  // Labels with a blank and the spelling "NOTE": a memo row on a 50-character field.
  d.Prepara(1, "Impronte", 12, DMClt->IBAn->database(), DMClt->IBAn->transaction(), impFunction());
  ASSERT_TRUE(d.Carica());
  EXPECT_EQ(d.kbmRec->fieldByName("C2").dataType(), ds::FieldType::String);
  EXPECT_EQ(d.kbmRec->fieldByName("C3").dataType(), ds::FieldType::Memo);
  EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(d.Grid->editor(d.Grid->rowNameOf("C2"))));
  auto* tipo = qobject_cast<QComboBox*>(d.Grid->editor(d.Grid->rowNameOf("C0")));
  ASSERT_TRUE(tipo);
  EXPECT_GE(tipo->findText("Silicone"), 0);

  // Leaving with a record being typed: No keeps the dialog open, nothing stored.
  d.Aggiungi();
  d.kbmRec->fieldByName("C3").setAsString("da scartare");
  prompter.answer(ui::Button::No);
  d.done(QDialog::Rejected);
  EXPECT_TRUE(d.kbmRec->isEditing());
  prompter.answer(ui::Button::Yes);
  d.done(QDialog::Rejected);
  EXPECT_EQ(rows("select count(*) from NOTE where VIS_CLINICA = '2' and TESTORTF is null"), QStringList{"1"});
}

TEST_F(ChartWindow, DesignerAddsMovesSavesAndDeletesMasks) {
  cfg("delete from IMP_MODULE where ID = 20");
  open();  // the chart writes the two default masks
  TNoteClinImpDlg d(nullptr, impFunction());
  d.Carica();
  EXPECT_EQ(titles(RecordButtons(d.AdvPanelElettro)), (QStringList{"Reg Radiazioni", "Lotto Impianti"}));
  EXPECT_EQ(d.GroupEdit->title(), "Titolo (ID=1)");
  EXPECT_FALSE(d.GroupEdit->isEnabled());

  d.Nuovo();
  EXPECT_EQ(d.curbtn->property("MaskTag").toInt(), 3);
  EXPECT_TRUE(d.isEditing);
  EXPECT_EQ(d.MemoCampi->toPlainText(), "Zona\nOp\nNote");
  QDomDocument stored;
  ASSERT_TRUE(chart::ParseMasks(storedMasks(configPath()), stored));
  EXPECT_EQ(chart::MaskButtons(stored).size(), 3);  // stored at once

  d.EditTitolo->setText("Ortopantomografie");
  emit d.EditTitolo->textEdited("Ortopantomografie");
  d.MemoCampi->setPlainText("Data\nZona\nOp\nDose");
  EXPECT_TRUE(d.BtnSalva->isEnabled());
  d.Sposta(true);
  EXPECT_EQ(titles(RecordButtons(d.AdvPanelElettro)), (QStringList{"Reg Radiazioni", "Ortopantomografie", "Lotto Impianti"}));
  EXPECT_TRUE(d.BtnSu->isEnabled());
  d.Sposta(true);
  EXPECT_FALSE(d.BtnSu->isEnabled());  // first now
  d.Salva();
  ASSERT_TRUE(chart::ParseMasks(storedMasks(configPath()), stored));
  QList<QDomElement> masks = chart::MaskButtons(stored);
  EXPECT_EQ(chart::MaskTitle(masks[0]), "Ortopantomografie");
  EXPECT_EQ(chart::MaskFields(masks[0]), (QStringList{"Data", "Zona", "Op", "Dose"}));
  EXPECT_LT(chart::MaskTop(masks[0]), chart::MaskTop(masks[1]));

  // Closing the edit with changes: No keeps editing, Yes drops them.
  d.MemoCampi->setPlainText("Altro");
  prompter.answer(ui::Button::No);
  d.Chiudi();
  EXPECT_TRUE(d.isEditing);
  prompter.answer(ui::Button::Yes);
  d.Chiudi();
  EXPECT_FALSE(d.isEditing);
  EXPECT_EQ(d.MemoCampi->toPlainText(), "Data\nZona\nOp\nDose");

  // Deleting: asked, stored, nothing selected.
  d.Modifica();
  prompter.answer(ui::Button::Yes);
  d.Elimina();
  EXPECT_FALSE(d.curbtn);
  ASSERT_TRUE(chart::ParseMasks(storedMasks(configPath()), stored));
  EXPECT_TRUE(chart::MaskButton(stored, 3).isNull());
  d.Modifica();
  EXPECT_TRUE(prompter.texts().contains("Selezionare un bottone"));

  // Only the width changed with no mask selected: "Salva" writes nothing.
  const QString before = storedMasks(configPath());
  d.SpinLarghezza->setValue(140);
  d.Salva();
  EXPECT_EQ(storedMasks(configPath()), before);
  d.isDirty = false;
}

TEST_F(ChartWindow, DesignerExportsAndImportsTheStructure) {
  cfg("delete from IMP_MODULE where ID = 20");
  open();
  QTemporaryDir dir;
  const QString file = dir.filePath("Registrazioni Varie.xml");
  TNoteClinImpDlg d(nullptr, impFunction());
  d.Carica();
  prompter.answerText(file);
  d.Esporta();
  const QString exported = storedMasks(configPath());
  // Another structure stored meanwhile, then the exported file imported back.
  cfg("update IMP_MODULE set STRUCT_2 = '" + handMasks() + "' where ID = 20");
  d.Carica();
  EXPECT_EQ(titles(RecordButtons(d.AdvPanelElettro)), (QStringList{"Colore", "Impronte"}));
  prompter.answerText(file);
  d.Importa();
  EXPECT_TRUE(d.isDirty);
  QDomDocument a, b;
  ASSERT_TRUE(chart::ParseMasks(exported, a));
  ASSERT_TRUE(chart::ParseMasks(storedMasks(configPath()), b));
  EXPECT_EQ(chart::MasksText(a), chart::MasksText(b));
  EXPECT_EQ(titles(RecordButtons(d.AdvPanelElettro)), (QStringList{"Reg Radiazioni", "Lotto Impianti"}));

  // A file that is not XML: the reader's error, the stored text unchanged.
  QFile bad(dir.filePath("rotto.xml"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<Macchinari><Button");
  bad.close();
  const QString kept = storedMasks(configPath());
  prompter.clear();
  prompter.answerText(bad.fileName());
  d.Importa();
  EXPECT_EQ(storedMasks(configPath()), kept);
  EXPECT_EQ(prompter.asked().size(), 2);  // the file, then the error
  d.isDirty = false;
}

TEST_F(ChartWindow, FieldValuesAndTypicalRecordsReachTheRecords) {
  cfg("delete from IMP_MODULE where ID = 20");
  cfg("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_2) values (20, 0, '', 'OdToolButton', '" + handMasks() +
      "')");
  open();
  TNoteClinImpDlg designer(nullptr, impFunction());
  designer.Carica();
  QDomElement mask = chart::MaskButton(designer.ADoc, 1);
  {
    TLookupImpDlg v(nullptr, designer.ADoc, 1);
    EXPECT_EQ(v.Campi, (QStringList{"Tipo esame", "NOTE", "Note"}));  // without "op"
    v.SetPage(0);
    EXPECT_EQ(v.MemoValori->toPlainText(), "Alginato\nSilicone");
    v.MemoValori->setPlainText("");  // emptied: the child goes
    v.SelezionaCampo(1);
    v.MemoValori->setPlainText("Urgente\nNormale");
    v.accept();
    EXPECT_TRUE(v.isDirtyDB);
  }
  EXPECT_FALSE(chart::HasLookup(mask, "Tipo esame"));
  EXPECT_EQ(chart::LookupValues(mask, "NOTE"), (QStringList{"Urgente", "Normale"}));
  {
    TLookupImpDlg t(nullptr, designer.ADoc, 1);
    t.SetPage(1);
    t.ActionNuovo->trigger();
    EXPECT_EQ(t.kbmTipici->fieldByName("N").asString(), "<Nome>");
    t.kbmTipici->edit();
    t.kbmTipici->fieldByName("N").setAsString("Standard");
    t.kbmTipici->fieldByName("C0").setAsString("Alginato");
    t.kbmTipici->fieldByName("C2").setAsString("Nessuna nota");
    t.kbmTipici->post();
    t.accept();
  }
  ASSERT_TRUE(chart::HasTypicalRecords(mask));
  {
    // Cancelled: the caller's document keeps what it had.
    TLookupImpDlg t(nullptr, designer.ADoc, 1);
    t.SetPage(1);
    t.ActionElimina->trigger();
    t.reject();
    EXPECT_FALSE(t.isDirtyDB);
  }
  EXPECT_EQ(chart::TypicalRecords(mask).size(), 1);

  // The records dialog picks it (read-only) into a new record, by label.
  QString text = chart::MasksText(designer.ADoc);
  cfg("update IMP_MODULE set STRUCT_2 = '" + text.replace("'", "''") + "' where ID = 20");
  TNoteClinAggiuntiveDlg d;
  d.Prepara(1, "Impronte", 12, DMClt->IBAn->database(), DMClt->IBAn->transaction(), impFunction());
  ASSERT_TRUE(d.Carica());
  ASSERT_TRUE(d.ActionAggiungiTipico->isEnabled());
  d.RecOpSigla = "ZZ";
  QTimer::singleShot(0, [] {
    auto* pick = qobject_cast<TLookupImpDlg*>(QApplication::activeModalWidget());
    ASSERT_TRUE(pick);
    EXPECT_TRUE(pick->FReadonly);
    EXPECT_FALSE(pick->Navigator->isVisible());
    pick->accept();
  });
  d.AggiungiTipico();
  EXPECT_EQ(rows("select TESTORTF from NOTE where VIS_CLINICA = '2'"),
            QStringList{R"(<R C0="Alginato" C1="ZZ" C3="Nessuna nota"/>)"});
  designer.isDirty = false;
}
