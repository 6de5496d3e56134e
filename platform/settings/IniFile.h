#pragma once
// An INI file read and written the way the suite's Windows INI files were:
// sections and keys are case-insensitive, the first of two equal keys wins,
// values are trimmed and lose one pair of enclosing quotes.
// Every write goes to disk at once and replaces the file atomically
// (temporary file + rename), keeping comments, order and the rest of the file.
// Reading picks up changes made by other objects or programs.
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "LmError.h"

namespace settings {

// A write that could not reach the disk.
class IniError : public lm::Error {
public:
  using lm::Error::Error;
};

class IniFile {
public:
  explicit IniFile(const QString& fileName);
  // A document in memory only (no file): the same rules; writes stay in memory
  // and Text() gives the whole document back.
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;

  QString FileName() const;

  QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
  // Decimal, or hexadecimal with "0x"/"$"; anything else gives the default.
  int ReadInteger(const QString& section, const QString& key, int def = 0) const;
  // Integer text: 0 false, other integers true; non-numeric text gives the default.
  bool ReadBool(const QString& section, const QString& key, bool def = false) const;
  // A number as parseNumber (TypedText.h) reads it: "12,5", "1.234,5", "0.25".
  double ReadFloat(const QString& section, const QString& key, double def = 0.0) const;
  // Any date parseDate (TypedText.h) reads: "dd/mm/yyyy", "d/m/yy", ISO "yyyy-mm-dd"...
  QDate ReadDate(const QString& section, const QString& key, const QDate& def = QDate()) const;

  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);  // "1" / "0"
  void WriteFloat(const QString& section, const QString& key, double value);  // decimal comma
  void WriteDate(const QString& section, const QString& key, const QDate& value);  // dd/MM/yyyy

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;        // keys in file order
  // The same, a repeated key as often as it stands (lines counted in file order).
  QStringList ReadSectionLines(const QString& section) const;
  QStringList ReadSectionValues(const QString& section) const;  // "key=value" lines
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

  // The whole document as text (lines as they stand, "\r\n" after each unless the
  // text read used "\n"), and its replacement by another text parsed by the same
  // rules (a file document writes it to disk at once).
  QString Text() const;
  void SetText(const QString& text);
  bool InMemory() const;

  struct Impl;

private:
  std::unique_ptr<Impl> d;
};

}  // namespace settings
