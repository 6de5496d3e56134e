// The practice's field captions: the stored document as plain functions, and the
// editing mode in the real chart window.
#include <gtest/gtest.h>

#include "DMClt.h"
#include "EsteticaEtichette.h"
#include "EsteticaFixture.h"

using namespace estetica;

TEST(EsteticaEtichette, StoredDocumentReadWrittenAndQuoted) {
  // Any letter case of "label"; an empty Name is skipped; nested elements found.
  bool ok = false;
  const TEtichette read = LeggiEtichette(
      "<Estetica><Label Name=\"A\">Uno</Label><LABEL Name=\"\">x</LABEL><g><label Name=\"B\">Due è</label></g>"
      "<other Name=\"C\">no</other></Estetica>",
      &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(read, (TEtichette{{"A", "Uno"}, {"B", "Due è"}}));
  // An unreadable document applies nothing.
  EXPECT_TRUE(LeggiEtichette("<Estetica><label Name=\"A\">Uno</label><label", &ok).isEmpty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(LeggiEtichette("non xml", &ok).isEmpty());
  // Round trip of markup characters and quotes.
  const TEtichette labels{{"LabeledEdit10", "Luce <di> Wood & 'co'"}, {"CheckBox1", "Sì"}};
  EXPECT_EQ(LeggiEtichette(ScriviEtichette(labels)), labels);
  EXPECT_TRUE(ScriviEtichette({}).isEmpty());
  EXPECT_EQ(EtichettaDi(labels, "CheckBox1"), "Sì");
  EXPECT_TRUE(EtichettaDi(labels, "Nessuno").isNull());
  EXPECT_EQ(TestoValoreOriginale("L'altezza"), "Valore originale: 'L''altezza'");
}

class EsteticaEtichetteWindow : public EsteticaWindow {
protected:
  QString struct2() {
    const QStringList r = cfgtest::Conn(configPath()).rows("select coalesce(STRUCT_2, '<null>') from IMP_MODULE where ID = 10");
    return r.isEmpty() ? QString("<nessuna riga>") : r.first();
  }
  void reopen() {
    host()->AssegnaClient(nullptr);
    QCoreApplication::processEvents();
    dm->CaricaPaziente(12);
    dm->Action("ActionMedEstetica")->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(chart());
  }
  QString caption(const char* label) { return field<QLabel>(label)->text(); }
  bool red(const char* label) { return field<QLabel>(label)->property("red").toBool(); }
};

TEST_F(EsteticaEtichetteWindow, CaptionEditedSavedReappliedAndRestored) {
  open(12);
  TCartelleEstetica* w = chart();
  // The first opening made the settings row with its defaults.
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TIPO1 || '/' || TIPO2 from IMP_MODULE where ID = 10"),
            QStringList{"Plicometria/Estetica"});
  EXPECT_EQ(struct2(), "<null>");

  // Entering the mode closes the patient.
  w->findChild<QAction*>("ActionPersLabel")->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->PazienteAperto());
  ASSERT_FALSE(w->PanelPers->isHidden());
  EXPECT_TRUE(w->listPanelClinica[1].tab->isEnabled());

  // A press on a combo takes its caption label; "R..." on an unchanged caption does nothing.
  w->AdvOfficePager->setCurrentWidget(w->listPanelClinica[1].tab);
  QTest::mouseClick(field<QComboBox>("ComboBiotipo"), Qt::LeftButton);
  EXPECT_EQ(w->curCtrl, field<QLabel>("LabelComboBiotipo"));
  EXPECT_EQ(w->EditCtrl->text(), "Biotipo cutaneo");
  EXPECT_TRUE(w->EditCtrl->isEnabled());
  EXPECT_EQ(w->EditCtrl->property("TagEtichetta").toInt(), 0);  // showing the caption is no change
  w->findChild<QPushButton*>("BtnOriginale")->click();
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();

  // Typing renames it, red, and shows the default; a labeled edit through its label too.
  w->EditCtrl->setText("Tipo di pelle");
  EXPECT_EQ(caption("LabelComboBiotipo"), "Tipo di pelle");
  EXPECT_TRUE(red("LabelComboBiotipo"));
  EXPECT_EQ(w->LabelValOrig->text(), "Valore originale: 'Biotipo cutaneo'");
  w->EtichettaMouseDown(field<QLabel>("LabeledEdit11Label"));
  EXPECT_EQ(w->curCtrl, field<QWidget>("LabeledEdit11"));
  w->EditCtrl->setText("Rughe d'espressione");

  // "Chiudi" with changes asks; No keeps the mode.
  prompter.answer(ui::Button::No);
  EXPECT_FALSE(w->ChiudiEtichette());
  EXPECT_EQ(prompter.texts(), QStringList{"Chiudere senza salvare?"});
  EXPECT_FALSE(w->PanelPers->isHidden());

  // Saved: both captions stored, the warning shown; "Chiudi" then closes without asking.
  prompter.clear();
  prompter.setAcknowledgeBoxes(true);
  w->findChild<QPushButton*>("BtnSalvaPers")->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Attenzione. Rividere anche le stampe in funzione della personalizzazione fatta."});
  const TEtichette stored = LeggiEtichette(struct2());
  EXPECT_EQ(EtichettaDi(stored, "LabelComboBiotipo"), "Tipo di pelle");
  EXPECT_EQ(EtichettaDi(stored, "LabeledEdit11"), "Rughe d'espressione");
  EXPECT_EQ(stored.size(), 2);
  prompter.clear();
  EXPECT_TRUE(w->ChiudiEtichette());
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
  EXPECT_TRUE(w->PanelPers->isHidden());
  EXPECT_FALSE(red("LabelComboBiotipo"));

  // The next chart shows the stored captions; the mode marks them and "R..." restores one.
  reopen();
  w = chart();
  EXPECT_EQ(caption("LabelComboBiotipo"), "Tipo di pelle");
  EXPECT_EQ(caption("LabeledEdit11Label"), "Rughe d'espressione");
  w->PersLabelExecute();
  EXPECT_TRUE(red("LabeledEdit11Label"));
  w->EtichettaMouseDown(field<QWidget>("LabeledEdit11"));
  EXPECT_EQ(w->LabelValOrig->text(), "Valore originale: 'Rughe'");
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  w->findChild<QPushButton*>("BtnOriginale")->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Reimpostare il valore originale\r\r\n'Rughe'?"});
  EXPECT_EQ(caption("LabeledEdit11Label"), "Rughe");
  EXPECT_FALSE(red("LabeledEdit11Label"));
  EXPECT_EQ(w->EditCtrl->property("TagEtichetta").toInt(), 1);

  // "Ripristina": two questions, the store emptied, every default back, the mode closed.
  prompter.clear();
  prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  w->findChild<QPushButton*>("BtnRipristinaPers")->click();
  EXPECT_EQ(prompter.texts(),
            (QStringList{"Reimpostare tutti i valori originali delle etichette?",
                         " Tutte l'attuale personalizzaione verrà persa. Sei sicuro di voler continuare?"}));
  EXPECT_EQ(struct2(), "<null>");
  EXPECT_EQ(caption("LabelComboBiotipo"), "Biotipo cutaneo");
  EXPECT_TRUE(w->PanelPers->isHidden());
}

TEST_F(EsteticaEtichetteWindow, UnknownNamesAndUnreadableStoreSkipped) {
  cfg("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_2) values (10, 0, 'Plicometria', 'Estetica', "
      "'<Estetica><label Name=\"Fantasma\">x</label><Label Name=\"LabeledEdit12\">Discromie</Label></Estetica>')");
  open(12);
  EXPECT_EQ(caption("LabeledEdit12Label"), "Discromie");
  EXPECT_EQ(caption("LabeledEdit13Label"), "Texture");
  // Saving with nothing personalised clears the store.
  chart()->PersLabelExecute();
  chart()->EtichettaMouseDown(field<QWidget>("LabeledEdit12"));
  prompter.answer(ui::Button::Yes);
  chart()->EtichettaOriginale();
  chart()->SalvaEtichette();
  EXPECT_EQ(struct2(), "<null>");

  cfg("update IMP_MODULE set STRUCT_2 = '<Estetica><label Name=\"LabeledEdit12\">Rotto' where ID = 10");
  reopen();
  EXPECT_EQ(caption("LabeledEdit12Label"), "Macchie");
}
