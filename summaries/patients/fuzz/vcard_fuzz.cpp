// vCard files come from any phone or address book: any bytes are read or refused,
// and rows read, written and read again stay the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VCard.h"

namespace {

std::vector<TVCardPatient> readRows(const QByteArray& bytes) {
  std::vector<TVCardPatient> rows;
  QStringList lines;
  if (!VCardLines(bytes, lines)) return rows;
  for (const TVCard& c : ReadVCards(lines)) rows.push_back(PatientOfCard(c));
  return rows;
}

QByteArray writeRows(const std::vector<TVCardPatient>& rows) {
  QByteArray out("\xEF\xBB\xBF");
  for (const TVCardPatient& p : rows)
    for (const QString& l : ScriviVCard(p)) out += l.toUtf8() + "\r\n";
  return out;
}

bool same(const TVCardPatient& a, const TVCardPatient& b) {
  return a.Cognome == b.Cognome && a.Nome == b.Nome && a.Indirizzo == b.Indirizzo && a.Citta == b.Citta &&
         a.Provincia == b.Provincia && a.Cap == b.Cap && a.TelCell == b.TelCell && a.Badge == b.Badge &&
         a.Telefono == b.Telefono && a.TelUfficio == b.TelUfficio && a.Email == b.Email && a.Suffisso == b.Suffisso &&
         a.CF == b.CF && a.sesso == b.sesso && a.data_di_nascita == b.data_di_nascita;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<TVCardPatient> first = readRows(QByteArray(reinterpret_cast<const char*>(data), int(size)));
  // once written by us, a row reads back the same, however often
  const std::vector<TVCardPatient> second = readRows(writeRows(first));
  const std::vector<TVCardPatient> third = readRows(writeRows(second));
  if (second.size() != first.size() || third.size() != second.size()) std::abort();
  for (size_t i = 0; i < second.size(); ++i)
    if (!same(second[i], third[i])) std::abort();
  return 0;
}
