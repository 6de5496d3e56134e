// The tablet question list: adding from controls, follow-ups, deletion, the
// JSON both ways with and without the signature question.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AnamMobileList.h"
#include "LmError.h"
#include "ScriptedPrompter.h"

namespace {
TQuestionSource src(const char* cls, const char* field, const char* caption = "", QStringList items = {}) {
  return {QString::fromLatin1(cls), QString::fromLatin1(field), QString::fromUtf8(caption), QString(), items};
}
}  // namespace

TEST(AnamMobileList, AddingFromControls) {
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  TListaDomande l;
  struct Case {
    TQuestionSource s;
    bool silent;
    bool added;
    const char* text;
    const char* tipo;
  } cases[] = {
      {src("TcxDBCheckBox", "FUMATORE", "Fumatore"), true, true, "Fumatore", "1"},
      {src("TDBEdit", ""), true, false, "", ""},                   // no column
      {src("TDBEdit", "NOTE"), true, false, "", ""},               // reserved columns
      {src("TDBEdit", "blocca_intro"), true, false, "", ""},
      {src("TDBMemo", "CURA_IGIENE"), true, true, "Come è la tua igiene orale?", "3"},
      {src("TDBComboBox", "CONTROLLO", "", {"Si", "No"}), true, true, "Domanda 3", "2"},
      {src("TcxDBCheckBox", "FUMATORE", "Fumatore"), true, false, "", ""},  // already listed
      {src("TcxDBDateEdit", "ULTIMA_VISITA"), true, true, "Domanda 4", "4"},
      {src("TDBLookupComboBox", "MEDICO"), true, true, "Domanda 5", "6"},
  };
  for (const Case& k : cases) {
    const int before = l.Count();
    EXPECT_EQ(l.aggiungidomanda(k.s, k.silent), k.added) << k.s.DataField.toStdString();
    if (!k.added) continue;
    EXPECT_EQ(l.Items.last().Domanda, QString::fromUtf8(k.text));
    EXPECT_EQ(l.Items.last().Tipo, k.tipo);
    EXPECT_EQ(l.Items.last().ID, before);
  }
  EXPECT_TRUE(p.texts().contains("Campo già inserito nella lista mobile!"));
  // Not silent: the operator is asked; cancelling adds nothing.
  p.answerText("Hai il diabete?");
  EXPECT_TRUE(l.aggiungidomanda(src("TDBEdit", "DIABETE"), false));
  EXPECT_EQ(l.Items.last().Domanda, "Hai il diabete?");
  p.cancel();
  EXPECT_FALSE(l.aggiungidomanda(src("TDBEdit", "ASMA"), false));
  EXPECT_EQ(l.indexdaDataField("asma"), -1);
  EXPECT_EQ(l.indexdaDataField("diabete"), l.Count() - 1);
}

TEST(AnamMobileList, FollowUpsAndDeletion) {
  ui::ScriptedPrompter p;
  TListaDomande l;
  for (const char* f : {"A", "B", "C"}) l.aggiungidomanda(src("TDBEdit", f), true);
  l.collegaDomanda(0, 2);
  EXPECT_EQ(l.Items[0].domandacollegata, 2);
  EXPECT_FALSE(l.Items[2].principale);
  l.collegaDomanda(0, 1);  // the old follow-up becomes a main question again
  EXPECT_TRUE(l.Items[2].principale);
  EXPECT_FALSE(l.Items[1].principale);
  l.collegaDomanda(0, 0);  // itself: only the old link is undone
  EXPECT_EQ(l.Items[0].domandacollegata, -1);
  EXPECT_TRUE(l.Items[1].principale);

  l.collegaDomanda(0, 2);
  l.EliminaDomanda(2);  // a follow-up deleted: its main question loses the link
  EXPECT_EQ(l.Items[0].domandacollegata, -1);
  l.collegaDomanda(0, 1);
  l.EliminaDomanda(0);  // a main question deleted: its follow-up is a main question again
  ASSERT_EQ(l.Count(), 1);
  EXPECT_TRUE(l.Items[0].principale);

  // Numbers are counts: after a deletion the next question repeats the remaining one's.
  TListaDomande n;
  n.aggiungidomanda(src("TDBEdit", "X"), true);
  n.aggiungidomanda(src("TDBEdit", "Y"), true);
  n.EliminaDomanda(0);
  n.aggiungidomanda(src("TDBEdit", "Z"), true);
  EXPECT_EQ(n.Items[0].ID, n.Items[1].ID);
}

TEST(AnamMobileList, JsonBothWays) {
  ui::ScriptedPrompter p;
  TListaDomande l;
  l.aggiungidomanda(src("TDBComboBox", "CONTROLLO", "Controllo", {"Si", "No"}), true);
  l.aggiungidomanda(src("TcxDBCheckBox", "FUMO", "Fumi?"), true);
  l.collegaDomanda(1, 0);
  const QJsonArray a = QJsonDocument::fromJson(l.generaStreamJSON(true)).array();
  ASSERT_EQ(a.size(), 3);
  const QJsonObject first = a[0].toObject();
  EXPECT_EQ(first.value("valori").toArray(),
            (QJsonArray{QJsonObject{{"name", "Si"}, {"idr", "0"}}, QJsonObject{{"name", "No"}, {"idr", "1"}}}));
  EXPECT_EQ(first.value("risposta").toString(), "");
  EXPECT_FALSE(first.value("principale").toBool());
  EXPECT_TRUE(a[1].toObject().value("valori").isNull());
  EXPECT_EQ(a[1].toObject().value("domandacollegata").toInt(), 0);
  EXPECT_EQ(a[2].toObject(), (QJsonObject{{"domanda", "Firma"}, {"tipo", "6"}, {"risposta", ""}, {"datafield", "firma"},
                                          {"principale", true}}));

  TListaDomande back;
  back.CaricaDaStreamJSON(l.generaStreamJSON(true));
  ASSERT_EQ(back.Count(), 2);  // the signature is not a question of the list
  EXPECT_EQ(back.Items[0].valori, (QStringList{"Si", "No"}));
  EXPECT_EQ(back.generaStreamJSON(false), l.generaStreamJSON(false));
  EXPECT_EQ(QJsonDocument::fromJson(back.generaStreamJSON(true)).array().size(), 3);

  for (const char* bad : {"{non json", "{\"id\":1}", "[1,2]"}) {
    TListaDomande kept = back;
    EXPECT_THROW(kept.CaricaDaStreamJSON(bad), lm::Error) << bad;
    EXPECT_EQ(kept.Count(), 2) << bad;
  }
}
