#pragma once
// The per-user settings store that stands in for the registry keys under
// HKEY_CURRENT_USER. Keys keep their names ("\software\quor software\lumetra\alert")
// and are found case-insensitively, like value names. Values are typed: string,
// integer, Boolean (kept as an integer, as the registry class kept it) and binary.
//
// The store is one file in the user's configuration folder (see storeFile());
// every write is a locked read-modify-write that replaces the file atomically,
// so several programs of the suite can share it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace settings {

enum class RegDataType { None, String, Integer, Binary };

class UserRegistry {
public:
  UserRegistry() = default;

  // Path of the store file: userConfigFolder() + "/Quor Software/registry.json".
  static QString storeFile();

  // A key starting with "\" is absolute; otherwise it is relative to the open key.
  // With canCreate the key and its parents are made when missing.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key) { return OpenKey(key, false); }
  void CloseKey();
  QString CurrentPath() const { return m_current; }  // "" = the root

  bool KeyExists(const QString& key) const;
  bool DeleteKey(const QString& key);  // the key with all its sub-keys and values
  QStringList GetKeyNames() const;     // direct sub-keys of the open key
  QStringList GetValueNames() const;

  bool ValueExists(const QString& name) const;
  RegDataType GetDataType(const QString& name) const;
  bool DeleteValue(const QString& name);

  // Reads give the default when the value is missing or cannot be read as that type.
  QString ReadString(const QString& name, const QString& def = QString()) const;
  int ReadInteger(const QString& name, int def = 0) const;
  bool ReadBool(const QString& name, bool def = false) const;  // integer <> 0
  QByteArray ReadBinaryData(const QString& name) const;

  // Writes create the open key when it was deleted meanwhile.
  void WriteString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int value);
  void WriteBool(const QString& name, bool value);
  void WriteBinaryData(const QString& name, const QByteArray& value);

private:
  QString resolve(const QString& key) const;
  QString m_current;
};

}  // namespace settings
