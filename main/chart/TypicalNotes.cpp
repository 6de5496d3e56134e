/*
 * Maps a kind number to its database row and column, and edits lists of texts as copies: the
 * caller's list is not touched, so the returned one has to be stored. An empty entry is tested
 * before the selection, so it returns the list without an error.
 */
#include "TypicalNotes.h"

namespace typicalnotes {

// Kinds can share a row: 3 and 4 both use row 25, one in STRUCT_1 and one in STRUCT_2, so id and
// column together identify a list.
std::optional<TKind> Kind(int tipo) {
  const QString s1 = QStringLiteral("STRUCT_1"), s2 = QStringLiteral("STRUCT_2");
  switch (tipo) {
    case 0: return TKind{23, s1, "NoteOdo", "NoteOrt"};
    case 1: return TKind{23, s2, "NoteOdo", "NoteOrt"};
    case 2: return TKind{24, s1, "Diario1", "Diario2"};
    case 3: return TKind{25, s1, "Archi", "Elastici"};
    case 4: return TKind{25, s2, "Archi", "Elastici"};
    case 5: return TKind{28, s1, "Prescr1", "Prescr2"};
    case 6: return TKind{28, s2, "Prescr1", "Prescr2"};
    case 7: return TKind{29, s1, "Prescr1", "Prescr2"};
    case 8: return TKind{29, s2, "Prescr1", "Prescr2"};
    default: return std::nullopt;
  }
}

QStringList Add(const QStringList& list, const QString& entry) {
  if (entry.isEmpty()) return list;
  return list + QStringList{entry};
}

QStringList Modify(const QStringList& list, int selected, const QString& entry, QString* error) {
  if (entry.isEmpty()) return list;
  // With nothing to select yet, modifying works like adding.
  if (list.isEmpty()) return {entry};
  if (selected < 0 || selected >= list.size()) {
    if (error) *error = QStringLiteral("Selezionare una nota prima di modificare");
    return list;
  }
  QStringList out = list;
  out[selected] = entry;
  return out;
}

QStringList Remove(const QStringList& list, int selected, const QString& entry, QString* error) {
  // The entry only has to be non-empty; it is not compared with the text at the selected index,
  // which is what gets removed.
  if (entry.isEmpty()) return list;
  if (selected < 0 || selected >= list.size()) {
    if (error) *error = QStringLiteral("Selezionare una nota");
    return list;
  }
  QStringList out = list;
  out.removeAt(selected);
  return out;
}

}  // namespace typicalnotes
