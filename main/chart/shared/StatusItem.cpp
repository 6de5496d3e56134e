/*
 * Turns slots, layouts and template lists into one tagged byte stream and back, and manages the
 * containers that own them. Writing goes from the list through writeArray to writeItem, and
 * reading takes the same path through readArray and readItem, so each writer and its reader must
 * handle the same values in the same order. Reader stops at the first mismatch by throwing
 * StatusStreamError. The strict functions let it through, while LoadStatusArrayFromStream and
 * ReadStatusList catch it and hand back an empty object.
 */
#include "StatusItem.h"

#include <QDataStream>
#include <QIODevice>
#include <QSize>

namespace {

// The type tag before every value.
enum Tag : quint8 { TFloat = 1, TInt = 2, TBool = 3, TText = 4, TObject = 5, TList = 6 };
// Reader::object accepts only this number, so raising it without keeping a way to read the old one
// makes the stored layouts unreadable.
constexpr qint32 kVersion = 1;
const QString kItemClass = QStringLiteral("TStatusItem");
const QString kArrayClass = QStringLiteral("TStatusArray");
const QString kListClass = QStringLiteral("TUnorderedList");
constexpr int kMaxText = 1 << 16;  // characters of one text value

class Writer {
public:
  // The stream version is pinned here and in Reader, so the bytes of a value do not depend on the
  // Qt release in use.
  explicit Writer(QByteArray& out) : s(&out, QIODevice::WriteOnly) { s.setVersion(QDataStream::Qt_6_0); }
  void f(float v) { s << quint8(TFloat) << v; }
  void i(qint32 v) { s << quint8(TInt) << v; }
  void b(bool v) { s << quint8(TBool) << quint8(v ? 1 : 0); }
  void t(const QString& v) {
    const QByteArray u = v.toUtf8();
    s << quint8(TText) << qint32(u.size());
    s.writeRawData(u.constData(), int(u.size()));
  }
  void object(const QString& cls) {
    s << quint8(TObject);
    t(cls);
    s << kVersion;
  }
  void list(const QString& itemClass, int n) {
    s << quint8(TList);
    t(itemClass);
    s << qint32(n);
  }
  QDataStream s;
};

class Reader {
public:
  // data is declared before s and so is initialised first; left() also needs it for the total
  // size.
  explicit Reader(const QByteArray& in) : data(in), s(data) { s.setVersion(QDataStream::Qt_6_0); }
  [[noreturn]] void fail(const QString& why) { throw StatusStreamError{why}; }
  void tag(quint8 want) {
    quint8 got = 0;
    s >> got;
    if (s.status() != QDataStream::Ok || got != want) fail(QStringLiteral("valore inatteso"));
  }
  float f() {
    tag(TFloat);
    float v = 0;
    s >> v;
    check();
    return v;
  }
  qint32 i() {
    tag(TInt);
    return raw();
  }
  // Reads a number that has no tag of its own: Writer puts the version, the list count and the
  // text length that way.
  qint32 raw() {
    qint32 v = 0;
    s >> v;
    check();
    return v;
  }
  bool b() {
    tag(TBool);
    quint8 v = 0;
    s >> v;
    check();
    if (v > 1) fail(QStringLiteral("valore logico errato"));
    return v == 1;
  }
  QString t() {
    tag(TText);
    const qint32 n = raw();
    // The length is checked before the buffer is allocated, so a damaged one cannot ask for a huge
    // block. The limit is in bytes, four per character: 65536 * 4 = 262144.
    if (n < 0 || n > kMaxText * 4 || n > left()) fail(QStringLiteral("testo troncato"));
    QByteArray u(n, Qt::Uninitialized);
    if (s.readRawData(u.data(), n) != n) fail(QStringLiteral("testo troncato"));
    return QString::fromUtf8(u);
  }
  void object(const QString& cls) {
    tag(TObject);
    if (t() != cls) fail(QStringLiteral("classe inattesa"));
    if (raw() != kVersion) fail(QStringLiteral("versione sconosciuta"));
  }
  // The count of a list of itemClass; each item takes at least minItem bytes.
  int list(const QString& itemClass, int minItem) {
    tag(TList);
    if (t() != itemClass) fail(QStringLiteral("classe inattesa"));
    const qint32 n = raw();
    // A count that the remaining bytes cannot hold is refused before the caller starts its loop:
    // 10 items of at least 60 bytes need 600, so with 500 left this fails. The product is taken in
    // 64 bits so that it cannot overflow.
    if (n < 0 || qint64(n) * minItem > left()) fail(QStringLiteral("elenco troncato"));
    return n;
  }
  void end() {
    if (!s.atEnd()) fail(QStringLiteral("dati in eccesso"));
  }
  qint64 left() const { return data.size() - s.device()->pos(); }
  void check() {
    if (s.status() != QDataStream::Ok) fail(QStringLiteral("flusso troncato"));
  }
  QByteArray data;
  QDataStream s;
};

void writeItem(Writer& w, const TStatusItem& it) {
  w.object(kItemClass);
  w.f(it.X);
  w.f(it.Y);
  w.f(it.W);
  w.f(it.H);
  w.i(it.IDImage);
  w.i(it.IDItem);
  w.b(it.Border);
  w.b(it.Analisi);
  w.i(it.Allineamento);
  w.t(it.Descrizione);
  w.b(it.Immagine);
}

std::unique_ptr<TStatusItem> readItem(Reader& r) {
  r.object(kItemClass);
  auto it = std::make_unique<TStatusItem>();
  it->X = r.f();
  it->Y = r.f();
  it->W = r.f();
  it->H = r.f();
  it->IDImage = r.i();
  it->IDItem = r.i();
  it->Border = r.b();
  it->Analisi = r.b();
  it->Allineamento = r.i();
  it->Descrizione = r.t();
  it->Immagine = r.b();
  return it;
}

// The slots come before the layout's own values. cfgArray, isDirty, INDEX_VIS and Progressivo are
// not written, so a layout read back has their defaults.
void writeArray(Writer& w, const TStatusArray& a) {
  w.object(kArrayClass);
  w.list(kItemClass, a.Count());
  for (int i = 1; i <= a.Count(); ++i) writeItem(w, *a.Items(i));
  w.i(a.IDStatus);
  w.i(a.Flow);
  w.t(a.Descrizione);
  w.i(a.PosTitolo);
}

// Lower bounds for the count check in Reader::list; above the smallest real size they would refuse
// valid lists. An item's header alone takes 21 bytes (tag 1, class name 5 + 11, version 4), and
// its values bring even one with an empty text over 60.
constexpr int kMinItemBytes = 60;
constexpr int kMinArrayBytes = 50;

std::unique_ptr<TStatusArray> readArray(Reader& r) {
  r.object(kArrayClass);
  auto a = std::make_unique<TStatusArray>();
  const int n = r.list(kItemClass, kMinItemBytes);
  for (int i = 0; i < n; ++i) a->Add(readItem(r));
  a->IDStatus = r.i();
  a->Flow = r.i();
  a->Descrizione = r.t();
  a->PosTitolo = r.i();
  return a;
}

}  // namespace

// W and H take the far edges: a rectangle at 10, 20 that is 100 wide and 50 high is stored as 10,
// 20, 110, 70.
void TStatusItem::SetRect(const QRectF& r) {
  X = float(r.left());
  Y = float(r.top());
  W = float(r.right());
  H = float(r.bottom());
}

TStatusArray::TStatusArray(const TStatusArray& o)
    : cfgArray(o.cfgArray), isDirty(o.isDirty), IDStatus(o.IDStatus), INDEX_VIS(o.INDEX_VIS), PosTitolo(o.PosTitolo),
      Descrizione(o.Descrizione), Flow(o.Flow), Progressivo(o.Progressivo) {
  for (const auto& it : o.m_items) {
    auto c = std::make_unique<TStatusItem>(*it);
    // The struct copy took over the layer pointers too; left in place, the copy would refer to the
    // layers of the original slot.
    c->Layer = nullptr;
    c->BLayer = nullptr;
    m_items.push_back(std::move(c));
  }
}

// The returned pointer survives later additions, because a growing vector moves the unique_ptr and
// not the slot.
TStatusItem* TStatusArray::Add(std::unique_ptr<TStatusItem> item) {
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

// i must lie in 1 to Count(), as erase does not check it. The slot is destroyed and the later ones
// move down by one position.
void TStatusArray::Delete(int i) { m_items.erase(m_items.begin() + (i - 1)); }

int TStatusArray::IndexOf(const TStatusItem* item) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].get() == item) return int(i) + 1;
  return 0;
}

// A flow other than 1 counts as portrait.
QSize TStatusArray::PageSize(int flow) { return flow == 1 ? QSize(835, 550) : QSize(550, 835); }

void TStatusArray::SaveToStream(QByteArray& Memdata) const { Memdata = Stream(); }

QByteArray TStatusArray::Stream() const {
  QByteArray out;
  Writer w(out);
  writeArray(w, *this);
  return out;
}

std::unique_ptr<TStatusArray> ReadStatusArrayStrict(const QByteArray& stream) {
  Reader r(stream);
  auto a = readArray(r);
  r.end();
  return a;
}

std::unique_ptr<TStatusArray> LoadStatusArrayFromStream(const QByteArray* stream) {
  std::unique_ptr<TStatusArray> a;
  if (stream && !stream->isEmpty()) {
    try {
      // On a throw nothing has been assigned to a, so the slots read up to then are dropped and no
      // partial layout comes out.
      a = ReadStatusArrayStrict(*stream);
    } catch (const StatusStreamError&) {
      a.reset();
    }
  }
  if (!a) a = std::make_unique<TStatusArray>();
  a->isDirty = false;
  return a;
}

TStatusArray* TStatusList::Add(std::unique_ptr<TStatusArray> a) {
  m_items.push_back(std::move(a));
  return m_items.back().get();
}

void TStatusList::Delete(int i) { m_items.erase(m_items.begin() + (i - 1)); }

// Only the owners change places, so pointers to both layouts stay valid; a position out of range
// makes at() throw.
void TStatusList::Exchange(int i, int j) { std::swap(m_items.at(size_t(i - 1)), m_items.at(size_t(j - 1))); }

int TStatusList::IndexOf(const TStatusArray* a) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].get() == a) return int(i) + 1;
  return 0;
}

QByteArray TStatusList::Stream() const {
  QByteArray out;
  Writer w(out);
  w.object(kListClass);
  w.list(kArrayClass, Count());
  for (const auto& a : m_items) writeArray(w, *a);
  return out;
}

std::unique_ptr<TStatusList> ReadStatusListStrict(const QByteArray& stream) {
  Reader r(stream);
  r.object(kListClass);
  auto l = std::make_unique<TStatusList>();
  const int n = r.list(kArrayClass, kMinArrayBytes);
  for (int i = 0; i < n; ++i) l->Add(readArray(r));
  r.end();
  return l;
}

std::unique_ptr<TStatusList> ReadStatusList(const QByteArray& stream, bool* ok) {
  if (ok) *ok = true;
  if (stream.isEmpty()) return std::make_unique<TStatusList>();
  try {
    auto l = ReadStatusListStrict(stream);
    for (int i = 1; i <= l->Count(); ++i) l->Items(i)->isDirty = false;
    return l;
  } catch (const StatusStreamError&) {
    if (ok) *ok = false;
    return std::make_unique<TStatusList>();
  }
}
