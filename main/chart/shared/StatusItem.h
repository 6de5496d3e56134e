#pragma once
// Radiograph-series layouts ("status"): TStatusItem is one slot, TStatusArray one
// layout (its slots plus its own properties), TStatusList the practice's list of
// layout templates. All three are written to and read from one stream format of
// our own: per object its class name and format version (1), then its values in a
// fixed order, each with a type tag; lists are framed by their count.
#include <QByteArray>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class TMyPositionedLayer;
class TMyBitmapLayer;

struct TStatusItem {
  qint32 IDImage = 0;  // IMMAGINI.AUTOID of the picture in the slot; <= 0: empty
  qint32 IDItem = 0;   // order number: empty slots are filled in ascending order
  QString Descrizione;
  QString Hint;        // run-time only: date, zone and comment of the picture
  bool Border = false;
  bool Analisi = false;
  bool Immagine = false;
  qint32 Allineamento = 0;  // 0 left, 1 centre, 2 right
  float X = 0, Y = 0, W = 0, H = 0;  // left, top, right, bottom edges (not a size)
  TMyPositionedLayer* Layer = nullptr;  // run-time only, not owned
  TMyBitmapLayer* BLayer = nullptr;     // run-time only, not owned

  QRectF Rect() const { return QRectF(QPointF(X, Y), QPointF(W, H)); }
  void SetRect(const QRectF& r);
  bool Empty() const { return IDImage <= 0; }
};

class TStatusArray {
public:
  TStatusArray() = default;
  TStatusArray(const TStatusArray& o);  // a deep copy (slots included); run-time links dropped
  TStatusArray& operator=(const TStatusArray&) = delete;

  quint32 cfgArray = 0;   // memory only
  bool isDirty = false;   // memory only
  qint32 IDStatus = 0;    // position in the template list when it was created
  qint32 INDEX_VIS = 0;   // memory only
  qint32 PosTitolo = 0;
  QString Descrizione;
  qint32 Flow = 0;        // 0 portrait, 1 landscape
  qint32 Progressivo = 0; // memory only

  // 1-based positions, as the list is addressed everywhere.
  int Count() const { return int(m_items.size()); }
  TStatusItem* Items(int i) const { return m_items.at(size_t(i - 1)).get(); }
  TStatusItem* Add(std::unique_ptr<TStatusItem> item);
  void Delete(int i);
  int IndexOf(const TStatusItem* item) const;  // 1-based; 0 when not here
  void Clear() { m_items.clear(); }
  std::unique_ptr<TStatusArray> Clone() const { return std::make_unique<TStatusArray>(*this); }

  // Page of the orientation: 550 x 835 portrait, 835 x 550 landscape.
  static QSize PageSize(int flow);
  QSize PageSize() const { return PageSize(Flow); }

  // The layout written as a stream (format version 1).
  void SaveToStream(QByteArray& Memdata) const;
  QByteArray Stream() const;

private:
  std::vector<std::unique_ptr<TStatusItem>> m_items;
};

// The layout read from a stream; an empty, missing or unreadable stream gives a
// new empty layout (never an error). isDirty is false.
std::unique_ptr<TStatusArray> LoadStatusArrayFromStream(const QByteArray* stream);

// The practice's template list, in the user's order.
class TStatusList {
public:
  int Count() const { return int(m_items.size()); }
  TStatusArray* Items(int i) const { return m_items.at(size_t(i - 1)).get(); }
  TStatusArray* Add(std::unique_ptr<TStatusArray> a);
  void Delete(int i);
  void Exchange(int i, int j);
  int IndexOf(const TStatusArray* a) const;
  QByteArray Stream() const;

private:
  std::vector<std::unique_ptr<TStatusArray>> m_items;
};

// A template list from its stream. ok (when given) is false for a stream that is
// present but cannot be read: the list is then empty, and a caller that would
// store over it must ask first, or the practice's templates are lost. A null or
// empty stream is an empty list with ok true.
std::unique_ptr<TStatusList> ReadStatusList(const QByteArray& stream, bool* ok = nullptr);

// Thrown by the strict readers below (the lenient ones above never throw).
struct StatusStreamError {
  QString what;
};
std::unique_ptr<TStatusArray> ReadStatusArrayStrict(const QByteArray& stream);
std::unique_ptr<TStatusList> ReadStatusListStrict(const QByteArray& stream);
