#pragma once
// The photo sets' rules, free of widgets: the captions of the set list and of the
// shown set, the slot an added or dropped photo goes to, whether a new image
// belongs to a slot, and the answers written into the main program's buffers.
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

class QMimeData;
struct TStatusItem;

namespace estetica {

// One set of the patient as the count query lists it.
struct TSetFoto {
  int index = 0;  // INDEX_STATUS
  QString descrizione;
};

// The header's markup: "<IND x=\"60\">Set di foto", five blanks and one link per
// set (numbers above 0, in the given order) followed by five blanks; empty when
// there is no set. Names are escaped.
QString CaptionSetFoto(const QList<TSetFoto>& sets);
// The sets that the header lists (numbers above 0).
QList<TSetFoto> SetElencati(const QList<TSetFoto>& sets);
// The selected-set label: "<IND x=\"60\">Selezionato    <A href=..>name</A>"; after
// a rename a blank precedes "Selezionato".
QString LabelSetSelezionato(int index, const QString& name, bool rinominato = false);

// The first empty slot of a set in slot-list order; none when the set is full.
TStatusItem* PrimoRiquadroVuoto(const std::vector<TStatusItem*>& items);
// The empty slot that follows the selected one: the first later slot whose IDItem
// is the selected slot's + 1; none otherwise.
TStatusItem* RiquadroSuccessivo(const std::vector<TStatusItem*>& items, const TStatusItem* selected);

// Where one dropped file goes.
enum class TDropEsito {
  Riquadro,  // the slot under the drop point is empty: that slot
  Occupato,  // the slot under the drop point holds a photo: refused
  InOrdine,  // not on a slot (or several files): each into the next empty slot
};
// slotAt: the slot under the point (the topmost, as drawn), none when between slots.
TDropEsito EsitoDrop(int files, const TStatusItem* slotAt);

// The answers of 2125 go into the main program's buffers: 15 UTF-16 units for the
// zone and the id, 512 for the file names, terminator included.
constexpr int kBufferZona = 15;
constexpr int kBufferFile = 512;
// A new image's zone as the main program stored it: the slot's name as it fitted
// the zone buffer. True when the image belongs to the slot.
bool ZonaDelRiquadro(const QString& descrizione, const QString& zona);

// A drop on the view (in place of the shell's drop handle): the local files of
// the drop's URL list, and where it happened.
class TDropFiles {
public:
  TDropFiles(const QMimeData* data, const QPointF& dropPoint);
  int Count() const { return int(m_files.size()); }
  QPointF DropPoint() const { return m_point; }
  QString FileName(int index) const { return m_files.value(index); }

private:
  QStringList m_files;
  QPointF m_point;
};

// The photo-set print: a layout of (x, y) report units fitted into a picture box
// whose larger side is a, never enlarged; halves round to even, sides at least 1.
QSize AdattaDimensioni(const QSize& xy, int a);
// A layout bitmap of this many pixels (taken at 80 per inch) in report units
// (37.7953 per centimetre).
QSize UnitaReportLayout(const QSize& pixels);

}  // namespace estetica
