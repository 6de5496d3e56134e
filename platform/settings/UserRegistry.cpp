/*
 * Keeps a registry-like tree of keys and typed values in one JSON file under the user's
 * configuration folder. One Store per process holds it as a flat map from case-folded path to key,
 * so parents and children are linked only by their path prefix. A UserRegistry object works on the
 * path of its open key, m_current, against which relative key names are resolved. Reads take the
 * mutex and reload when the file's path or stamp differs; changes run inside Store::change(),
 * which also holds a lock file and reloads before the edit is made and saved.
 */
#include "UserRegistry.h"
#include "RegistryTree.h"

#include "FileStamp.h"
#include "Folders.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <map>

namespace settings {

namespace {

// type tells which of text, number and bytes counts. The other two stay at their defaults, which
// lets writeValue() compare all of them to detect an unchanged value.
struct RegValue {
  QString name;  // as first written
  RegDataType type = RegDataType::None;
  QString text;
  qint64 number = 0;
  QByteArray bytes;
};

struct RegKey {
  QString path;  // as first created, without leading "\"
  std::map<QString, RegValue> values;  // by case-folded name
};

// The whole store, by case-folded path. One per process, reloaded when the
// file changes on disk.
struct Store {
  // Guards all members below. It is not recursive, so a function passed to change() must not call
  // anything that takes it again, such as readValue().
  QMutex lock;
  QString file;
  FileStamp stamp;
  std::map<QString, RegKey> keys;

  static QString fold(const QString& s) { return s.toCaseFolded(); }

  // Call with the lock held. The path is worked out anew each time because setUserConfigFolder()
  // may have moved the store since the last call.
  void refresh() {
    const QString f = UserRegistry::storeFile();
    if (f == file && FileStamp::of(f) == stamp)
      return;
    file = f;
    load();
  }

  void load() {
    keys.clear();
    stamp = FileStamp::of(file);
    QFile in(file);
    if (!stamp.exists || !in.open(QIODevice::ReadOnly))
      return;
    const QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    for (const QJsonValue& kv : root.value(QLatin1String("keys")).toArray()) {
      const QJsonObject k = kv.toObject();
      RegKey key;
      key.path = k.value(QLatin1String("path")).toString();
      for (const QJsonValue& vv : k.value(QLatin1String("values")).toArray()) {
        const QJsonObject v = vv.toObject();
        RegValue val;
        val.name = v.value(QLatin1String("name")).toString();
        const QString type = v.value(QLatin1String("type")).toString();
        if (type == QLatin1String("integer")) {
          val.type = RegDataType::Integer;
          val.number = v.value(QLatin1String("data")).toInteger();
        } else if (type == QLatin1String("binary")) {
          val.type = RegDataType::Binary;
          val.bytes = QByteArray::fromBase64(v.value(QLatin1String("data")).toString().toLatin1());
        } else {
          val.type = RegDataType::String;
          val.text = v.value(QLatin1String("data")).toString();
        }
        key.values[fold(val.name)] = val;
      }
      keys[fold(key.path)] = key;
    }
  }

  // Writes the entire store, so call it only inside change(), after its reload; otherwise entries
  // added by another program would be lost.
  void save() {
    QJsonArray arr;
    for (const auto& [_, key] : keys) {
      QJsonArray values;
      for (const auto& [__, v] : key.values) {
        QJsonObject o;
        o.insert(QLatin1String("name"), v.name);
        switch (v.type) {
          case RegDataType::Integer:
            o.insert(QLatin1String("type"), QLatin1String("integer"));
            o.insert(QLatin1String("data"), v.number);
            break;
          case RegDataType::Binary:
            o.insert(QLatin1String("type"), QLatin1String("binary"));
            o.insert(QLatin1String("data"), QString::fromLatin1(v.bytes.toBase64()));
            break;
          default:
            o.insert(QLatin1String("type"), QLatin1String("string"));
            o.insert(QLatin1String("data"), v.text);
        }
        values.append(o);
      }
      QJsonObject k;
      k.insert(QLatin1String("path"), key.path);
      k.insert(QLatin1String("values"), values);
      arr.append(k);
    }
    QJsonObject root;
    root.insert(QLatin1String("keys"), arr);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !out.commit())
      throw IniError(QStringLiteral("Impossibile scrivere le impostazioni dell'utente in %1: %2")
                         .arg(QDir::toNativeSeparators(file), out.errorString()));
    stamp = FileStamp::of(file);
  }

  // Runs a change under the file lock (other programs) and the mutex (other threads).
  template <class F>
  auto change(F&& f) {
    QMutexLocker l(&lock);
    const QString target = UserRegistry::storeFile();
    // The folder comes first because the lock file is created in it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QLockFile fileLock(target + QLatin1String(".lock"));
    fileLock.setStaleLockTime(10000);
    fileLock.lock();
    file = target;
    // Loads whatever the stamp says, and only after the request for the file lock, so that f()
    // edits what the last program wrote.
    load();
    return f();
  }

  // "A\B\C" adds "A", "A\B" and "A\B\C" where they are missing; keys already there keep their
  // spelling. An empty path adds nothing. Only memory changes, so the caller must save.
  void makeKey(const QString& path) {
    // parents first, as the registry creates them
    const QStringList parts = path.split('\\', Qt::SkipEmptyParts);
    QString p;
    for (const QString& part : parts) {
      p = p.isEmpty() ? part : p + '\\' + part;
      auto& k = keys[fold(p)];
      if (k.path.isEmpty())
        k.path = p;
    }
  }
};

Store& store() {
  static Store s;
  return s;
}

// Drops leading, trailing and doubled separators: "\A\\B\" becomes "A\B".
QString normalise(const QString& key) {
  return key.split('\\', Qt::SkipEmptyParts).join('\\');
}

}  // namespace

QString UserRegistry::storeFile() {
  return userConfigFolder() + QLatin1String("/Quor Software/registry.json");
}

// With "Soft\App" open, "Grid" means "Soft\App\Grid" and "\Grid" means "Grid" at the root. An
// empty key means the open key itself, or the root when none is open.
QString UserRegistry::resolve(const QString& key) const {
  if (key.startsWith('\\') || m_current.isEmpty())
    return normalise(key);
  return normalise(m_current + '\\' + key);
}

bool UserRegistry::OpenKey(const QString& key, bool canCreate) {
  const QString path = resolve(key);
  Store& s = store();
  if (path.isEmpty()) {
    m_current.clear();
    return true;
  }
  if (canCreate) {
    // m_current is assigned after change() returns, so when saving throws the object still points
    // at its earlier key.
    m_current = s.change([&] {
      if (!s.keys.count(Store::fold(path))) {
        s.makeKey(path);
        s.save();
      }
      return s.keys[Store::fold(path)].path;
    });
    return true;
  }
  QMutexLocker l(&s.lock);
  s.refresh();
  auto it = s.keys.find(Store::fold(path));
  if (it == s.keys.end())
    return false;
  m_current = it->second.path;
  return true;
}

void UserRegistry::CloseKey() { m_current.clear(); }

bool UserRegistry::KeyExists(const QString& key) const {
  const QString path = resolve(key);
  if (path.isEmpty())
    return true;
  Store& s = store();
  QMutexLocker l(&s.lock);
  s.refresh();
  return s.keys.count(Store::fold(path)) > 0;
}

bool UserRegistry::DeleteKey(const QString& key) {
  const QString path = resolve(key);
  if (path.isEmpty())
    return false;
  Store& s = store();
  return s.change([&] {
    const QString f = Store::fold(path);
    // The trailing separator keeps the deletion of "App" away from "Apple". The whole map is
    // walked because a key like "App x" sorts between "App" and "App\y".
    const QString prefix = f + '\\';
    bool found = false;
    for (auto it = s.keys.begin(); it != s.keys.end();) {
      if (it->first == f || it->first.startsWith(prefix)) {
        it = s.keys.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    if (found)
      s.save();
    return found;
  });
}

QStringList UserRegistry::GetKeyNames() const {
  Store& s = store();
  QMutexLocker l(&s.lock);
  s.refresh();
  QStringList out;
  // Only direct children pass: after the prefix no further separator may follow. The size test
  // drops the entry with an empty path, which exists once values have been written with no key
  // open.
  const QString prefix = m_current.isEmpty() ? QString() : Store::fold(m_current) + '\\';
  for (const auto& [f, key] : s.keys)
    if (f.startsWith(prefix) && !f.mid(prefix.size()).contains('\\') && f.size() > prefix.size())
      out << key.path.mid(prefix.size());
  return out;
}

QStringList UserRegistry::GetValueNames() const {
  Store& s = store();
  QMutexLocker l(&s.lock);
  s.refresh();
  QStringList out;
  auto it = s.keys.find(Store::fold(m_current));
  if (it != s.keys.end())
    for (const auto& [_, v] : it->second.values)
      out << v.name;
  return out;
}

namespace {
// Copy of a value of the open key; type None when missing.
RegValue readValue(const QString& keyPath, const QString& name) {
  Store& s = store();
  QMutexLocker l(&s.lock);
  s.refresh();
  auto k = s.keys.find(Store::fold(keyPath));
  if (k == s.keys.end())
    return {};
  auto v = k->second.values.find(Store::fold(name));
  return v == k->second.values.end() ? RegValue{} : v->second;
}

void writeValue(const QString& keyPath, RegValue value) {
  Store& s = store();
  s.change([&] {
    // Creates the key again if another program has deleted it meanwhile. A key made here has no
    // values, so the early return below cannot leave it unsaved.
    s.makeKey(keyPath);
    auto& key = s.keys[Store::fold(keyPath)];
    auto it = key.values.find(Store::fold(value.name));
    if (it != key.values.end()) {
      const RegValue& old = it->second;
      // The file already holds this value: nothing to write (a window's layouts are
      // stored at every close, mostly unchanged).
      if (old.type == value.type && old.text == value.text && old.number == value.number && old.bytes == value.bytes)
        return 0;
      value.name = old.name;  // keep the name as first written
    }
    key.values[Store::fold(value.name)] = value;
    s.save();
    return 0;
  });
}
}  // namespace

bool UserRegistry::ValueExists(const QString& name) const {
  return readValue(m_current, name).type != RegDataType::None;
}

RegDataType UserRegistry::GetDataType(const QString& name) const {
  return readValue(m_current, name).type;
}

bool UserRegistry::DeleteValue(const QString& name) {
  Store& s = store();
  return s.change([&] {
    auto k = s.keys.find(Store::fold(m_current));
    // erase() gives the number of values removed, so a missing key or value returns without
    // rewriting the file.
    if (k == s.keys.end() || !k->second.values.erase(Store::fold(name)))
      return false;
    s.save();
    return true;
  });
}

// An integer is handed out as its decimal text; binary data gives the default, as a missing value
// does.
QString UserRegistry::ReadString(const QString& name, const QString& def) const {
  const RegValue v = readValue(m_current, name);
  switch (v.type) {
    case RegDataType::String: return v.text;
    case RegDataType::Integer: return QString::number(v.number);
    default: return def;
  }
}

// Text is accepted when it is a decimal integer, blanks around it ignored: " 42 " gives 42, "0x2A"
// the default.
int UserRegistry::ReadInteger(const QString& name, int def) const {
  const RegValue v = readValue(m_current, name);
  if (v.type == RegDataType::Integer)
    return int(v.number);
  if (v.type == RegDataType::String) {
    bool ok = false;
    const int n = v.text.trimmed().toInt(&ok);
    return ok ? n : def;
  }
  return def;
}

bool UserRegistry::ReadBool(const QString& name, bool def) const {
  return ReadInteger(name, def ? 1 : 0) != 0;
}

// An empty result can mean a missing value, another type or stored empty data; GetDataType() tells
// them apart.
QByteArray UserRegistry::ReadBinaryData(const QString& name) const {
  const RegValue v = readValue(m_current, name);
  return v.type == RegDataType::Binary ? v.bytes : QByteArray();
}

void UserRegistry::WriteString(const QString& name, const QString& value) {
  RegValue v;
  v.name = name;
  v.type = RegDataType::String;
  v.text = value;
  writeValue(m_current, v);
}

void UserRegistry::WriteInteger(const QString& name, int value) {
  RegValue v;
  v.name = name;
  v.type = RegDataType::Integer;
  v.number = value;
  writeValue(m_current, v);
}

void UserRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void UserRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
  RegValue v;
  v.name = name;
  v.type = RegDataType::Binary;
  v.bytes = value;
  writeValue(m_current, v);
}

int DeleteRegistryTree(const QString& rootKey, const QString& subKey) {
  if (subKey.isEmpty()) return 1010;  // ERROR_BADKEY
  QString key = rootKey;
  // The leading "\" makes the path absolute: "Soft" and "Grid" become "\Soft\Grid".
  if (!key.startsWith(QLatin1Char('\\'))) key.prepend(QLatin1Char('\\'));
  if (!key.endsWith(QLatin1Char('\\'))) key += QLatin1Char('\\');
  key += subKey;
  UserRegistry r;
  if (!r.KeyExists(key)) return 2;  // ERROR_FILE_NOT_FOUND
  // 5 is left for a key that vanished between the two calls or a path that names the root; a
  // failed save throws instead.
  return r.DeleteKey(key) ? 0 : 5;  // ERROR_ACCESS_DENIED
}

}  // namespace settings
