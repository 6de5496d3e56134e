// config.ini and the per-user INI files may be edited by hand or come from
// another installation; typed numbers and dates come from users and files.
#include "IniFile.h"
#include "TypedText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  settings::IniFile ini;
  ini.SetText(text);
  for (const QString& section : ini.ReadSections()) {
    for (const QString& key : ini.ReadSection(section)) {
      ini.ReadString(section, key);
      ini.ReadInteger(section, key);
    }
    ini.ReadSectionValues(section);
  }
  // Written back, the document reads the same.
  const QString once = ini.Text();
  settings::IniFile again;
  again.SetText(once);
  if (again.Text() != once) std::abort();
  ini.WriteString(QStringLiteral("Database"), QStringLiteral("File"), text.left(40));
  ini.DeleteKey(QStringLiteral("Database"), QStringLiteral("host"));

  settings::parseDate(text);
  settings::parseTime(text);
  settings::parseDateTime(text);
  settings::parseNumber(text);
  settings::parseBoolean(text);
  for (int decimals : {0, 2, 4})
    if (const auto n = settings::parseFixed(text, decimals, 15))
      if (*n >= 1000000000000000LL || *n <= -1000000000000000LL) std::abort();  // beyond 15 digits
  return 0;
}
