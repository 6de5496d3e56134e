// Layouts and template lists through their stream: every field kept, damaged
// streams read as empty without a word, copies independent of their source.
#include <gtest/gtest.h>

#include "StatusItem.h"

namespace {

// Gives the streamed fields mostly values that differ from their defaults and from each other, so
// a field that is lost or swapped shows up. The fractions are exact in binary, so the coordinates
// can be compared for equality after the round trip.
std::unique_ptr<TStatusArray> sample(int count = 2) {
  auto a = std::make_unique<TStatusArray>();
  a->IDStatus = 3;
  a->Flow = 1;
  a->Descrizione = QStringLiteral("Status endorale àè");
  a->PosTitolo = 2;
  // These three fields and each slot's Hint are not streamed. They are set so that the round trip
  // can show them coming back at their initial values.
  a->cfgArray = 9;
  a->INDEX_VIS = 4;
  a->Progressivo = 5;
  for (int i = 1; i <= count; ++i) {
    auto it = std::make_unique<TStatusItem>();
    it->X = 10.5f * i;
    it->Y = 20.25f;
    it->W = i == 2 ? 5.0f : 90.75f;  // a right edge left of the left edge stays as it is
    it->H = 140.125f;
    it->IDImage = i == 1 ? 77 : -1;
    it->IDItem = i;
    it->Border = i == 1;
    it->Analisi = i == 2;
    it->Immagine = true;
    it->Allineamento = i;
    it->Descrizione = QStringLiteral("Rx %1").arg(i);
    it->Hint = QStringLiteral("not streamed");
    a->Add(std::move(it));
  }
  return a;
}

}  // namespace

TEST(StatusStream, LayoutRoundTripKeepsEveryStreamedField) {
  auto a = sample();
  QByteArray data;
  a->SaveToStream(data);
  // The loader takes a pointer because a null one is allowed and gives an empty layout.
  auto b = LoadStatusArrayFromStream(&data);
  ASSERT_EQ(b->Count(), 2);
  EXPECT_EQ(b->IDStatus, 3);
  EXPECT_EQ(b->Flow, 1);
  EXPECT_EQ(b->Descrizione, a->Descrizione);
  EXPECT_EQ(b->PosTitolo, 2);
  // Memory-only fields keep their initial values.
  EXPECT_EQ(b->cfgArray, 0u);
  EXPECT_EQ(b->INDEX_VIS, 0);
  EXPECT_EQ(b->Progressivo, 0);
  EXPECT_FALSE(b->isDirty);
  for (int i = 1; i <= 2; ++i) {
    const TStatusItem &x = *a->Items(i), &y = *b->Items(i);
    EXPECT_EQ(y.X, x.X);
    EXPECT_EQ(y.Y, x.Y);
    EXPECT_EQ(y.W, x.W);
    EXPECT_EQ(y.H, x.H);
    EXPECT_EQ(y.IDImage, x.IDImage);
    EXPECT_EQ(y.IDItem, x.IDItem);
    EXPECT_EQ(y.Border, x.Border);
    EXPECT_EQ(y.Analisi, x.Analisi);
    EXPECT_EQ(y.Immagine, x.Immagine);
    EXPECT_EQ(y.Allineamento, x.Allineamento);
    EXPECT_EQ(y.Descrizione, x.Descrizione);
    EXPECT_TRUE(y.Hint.isEmpty());
  }
  // Slot 2 has X 21 and W 5, so its right edge lies left of its left edge; reading must not swap
  // or normalise the two.
  EXPECT_EQ(b->Items(2)->W, 5.0f);
}

TEST(StatusStream, MissingEmptyAndDamagedStreamsGiveAnEmptyLayout) {
  const QByteArray good = sample()->Stream();
  QByteArray wrongVersion = good;
  wrongVersion[21] = 2;  // the version after the class name "TStatusArray" (big-endian)
  QByteArray hugeCount = good;
  // 7fffffff announces 2147483647 slots where two follow. The loader has to stop at the end of the
  // data and give up the whole layout.
  hugeCount.replace(39, 4, QByteArray::fromHex("7fffffff"));  // slots announced, not there
  QByteArray badTag = good;
  badTag[0] = 9;
  // The bytes of a valid template list, used to check that a layout is not read out of the wrong
  // kind of stream.
  const QByteArray list = [] {
    TStatusList l;
    l.Add(sample());
    return l.Stream();
  }();
  struct Case {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"empty", QByteArray()},
      {"one byte", good.left(1)},
      {"cut in the middle", good.left(good.size() / 2)},
      {"cut before the end", good.left(good.size() - 1)},
      {"trailing bytes", good + QByteArray("x")},
      {"another version", wrongVersion},
      {"a foreign tag", badTag},
      {"a template list where a layout is expected", list},
      {"text", QByteArray("TPF0 TStatusArray")},
      {"a huge count", hugeCount},
  };
  // Each case goes through both readers: the lenient one returns a layout with initial values, the
  // strict one throws. Nothing read before the damage may survive: with only the last byte cut off
  // the header is still complete, yet Flow must be 0 and not 1.
  for (const Case& c : cases) {
    auto a = LoadStatusArrayFromStream(&c.data);
    EXPECT_EQ(a->Count(), 0) << c.what;
    EXPECT_EQ(a->Flow, 0) << c.what;
    EXPECT_TRUE(a->Descrizione.isEmpty()) << c.what;
    EXPECT_EQ(a->IDStatus, 0) << c.what;
    EXPECT_EQ(a->PosTitolo, 0) << c.what;
    EXPECT_FALSE(a->isDirty) << c.what;
    EXPECT_THROW(ReadStatusArrayStrict(c.data), StatusStreamError) << c.what;
  }
  EXPECT_EQ(LoadStatusArrayFromStream(nullptr)->Count(), 0);
}

TEST(StatusStream, TemplateListsRoundTripAndTellAnUnreadableList) {
  TStatusList l;
  // One template with three slots and one with none, so that an empty layout inside a list is told
  // apart from an unreadable list.
  l.Add(sample(3));
  auto second = sample(0);
  second->Descrizione = QStringLiteral("Vuoto");
  second->Flow = 0;
  l.Add(std::move(second));
  const QByteArray data = l.Stream();
  bool ok = false;
  auto back = ReadStatusList(data, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Items(1)->Count(), 3);
  EXPECT_EQ(back->Items(2)->Descrizione, "Vuoto");
  EXPECT_EQ(back->Items(2)->Count(), 0);
  // A list written by the designer reads back whole; the same stream is no layout.
  EXPECT_EQ(back->Stream(), data);
  EXPECT_EQ(LoadStatusArrayFromStream(&data)->Count(), 0);

  ReadStatusList(QByteArray(), &ok);
  EXPECT_TRUE(ok) << "nothing stored is an empty list, not a damaged one";
  // A list cut short, a single layout and plain text clear the flag and give an empty list, so a
  // caller can tell damage from nothing stored only by ok.
  for (const QByteArray& bad : {data.left(data.size() - 3), sample()->Stream(), QByteArray("garbage")}) {
    auto empty = ReadStatusList(bad, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(empty->Count(), 0);
  }
}

TEST(StatusStream, ClonesAreDeepAndListOrderCanBeChanged) {
  auto a = sample();
  // A made-up address that is never followed. It only has to be non-null, so that the clone can be
  // seen to leave the view pointer behind.
  a->Items(1)->Layer = reinterpret_cast<TMyPositionedLayer*>(0x10);
  auto c = a->Clone();
  c->Items(1)->Descrizione = QStringLiteral("cambiato");
  // Items and Delete count from 1, so this removes the clone's last slot while the source keeps
  // both.
  c->Delete(2);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->Items(1)->Descrizione, "Rx 1");
  EXPECT_EQ(c->Items(1)->Layer, nullptr);
  TStatusList l;
  // The list takes ownership, and the returned pointers stay usable while it lives. Exchange
  // changes the order of the same objects without copying them, so the pointers can be compared
  // afterwards.
  TStatusArray* first = l.Add(std::move(a));
  TStatusArray* second = l.Add(std::move(c));
  l.Exchange(1, 2);
  EXPECT_EQ(l.Items(1), second);
  EXPECT_EQ(l.IndexOf(first), 2);
  EXPECT_EQ(TStatusArray::PageSize(0), QSize(550, 835));
  EXPECT_EQ(TStatusArray::PageSize(1), QSize(835, 550));
}
