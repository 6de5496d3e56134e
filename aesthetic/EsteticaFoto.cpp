/*
 * Turns set lists, slots and dropped data into markup, target slots and picture sizes without
 * touching any view. Nothing is kept between calls, so a result depends on the arguments and on
 * the slots they point to. The slot searches return pointers out of the caller's vector, and
 * ownership stays where it was. TDropFiles copies the paths out of the QMimeData, so a drop can
 * still be handled after that object is gone.
 */
#include "EsteticaFoto.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "EsteticaMarkup.h"
#include "StatusItem.h"

namespace estetica {

QList<TSetFoto> SetElencati(const QList<TSetFoto>& sets) {
  QList<TSetFoto> out;
  for (const TSetFoto& s : sets)
    if (s.index > 0) out << s;
  return out;
}

QString CaptionSetFoto(const QList<TSetFoto>& sets) {
  QString list;
  for (const TSetFoto& s : SetElencati(sets))
    list += QStringLiteral("<A href=\"%1\">%2</A>").arg(s.index).arg(Escaped(s.descrizione)) + QStringLiteral("     ");
  if (list.isEmpty()) return {};
  return QStringLiteral("<IND x=\"60\">Set di foto     ") + list;
}

QString LabelSetSelezionato(int index, const QString& name, bool rinominato) {
  return QStringLiteral("<IND x=\"60\">%1Selezionato    <A href=\"%2\">%3</A>")
      .arg(rinominato ? QStringLiteral(" ") : QString())
      .arg(index)
      .arg(Escaped(name));
}

TStatusItem* PrimoRiquadroVuoto(const std::vector<TStatusItem*>& items) {
  for (TStatusItem* it : items)
    if (it && it->Empty()) return it;
  return nullptr;
}

TStatusItem* RiquadroSuccessivo(const std::vector<TStatusItem*>& items, const TStatusItem* selected) {
  if (!selected) return nullptr;
  bool after = false;
  const int target = selected->IDItem + 1;
  for (TStatusItem* it : items) {
    if (it == selected) {
      after = true;
      continue;
    }
    // With IDItem 3 selected, slot 4 must come later in the list and be empty; a filled 4 gives
    // null, not slot 5.
    if (after && it && it->Empty() && it->IDItem == target) return it;
  }
  return nullptr;
}

TDropEsito EsitoDrop(int files, const TStatusItem* slotAt) {
  if (files != 1 || !slotAt) return TDropEsito::InOrdine;
  return slotAt->Empty() ? TDropEsito::Riquadro : TDropEsito::Occupato;
}

bool ZonaDelRiquadro(const QString& descrizione, const QString& zona) {
  // The main program keeps the zone it was told, cut to its buffer and trimmed.
  const QString sent = descrizione.left(kBufferZona - 1).trimmed();
  return zona.trimmed() == sent;
}

TDropFiles::TDropFiles(const QMimeData* data, const QPointF& dropPoint) : m_point(dropPoint) {
  if (!data || !data->hasUrls()) return;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile() && !u.toLocalFile().isEmpty()) m_files << u.toLocalFile();
}

namespace {
int arrotondaPari(double v) { return int(std::nearbyint(v)); }  // the default rounding mode: halves to even
}  // namespace

QSize AdattaDimensioni(const QSize& xy, int a) {
  a = std::max(a, 1);
  QSize r = xy;
  if (a < xy.width()) r = QSize(a, std::max(1, arrotondaPari(xy.height() / (double(xy.width()) / a))));
  // Scales from xy again, not from r, so the first rounding does not add up: 300 x 400 with a =
  // 200 becomes 200 x 267, then 150 x 200.
  if (a < r.height()) r = QSize(std::max(1, arrotondaPari(xy.width() / (double(xy.height()) / a))), a);
  return r;
}

QSize UnitaReportLayout(const QSize& pixels) {
  // The factor comes to about 1.2, so 800 pixels become 960 units.
  const double k = 2.54 / 80 * 37.7953;
  return QSize(arrotondaPari(pixels.width() * k), arrotondaPari(pixels.height() * k));
}

}  // namespace estetica
