/*
 * Saves and restores window geometry and grid header state as binary values in the per-user
 * settings, one value per name under a given key. The public functions pass Qt's own byte arrays
 * through the two helpers, read and write.
 */
#include "FormSaver.h"

#include <QHeaderView>
#include <QWidget>

#include "UserRegistry.h"

namespace ui {

const char* const FormPosKey = "\\software\\quor software\\lumetra\\formpos";
const char* const DBViewKey = "\\software\\quor software\\lumetra\\DBView";

namespace {

QByteArray read(const char* key, const QString& name) {
  settings::UserRegistry r;
  // A key that does not open reads as empty, just like a missing value, so callers test for
  // emptiness alone.
  if (!r.OpenKey(QString::fromLatin1(key), false)) return {};
  return r.ReadBinaryData(name);
}

void write(const char* key, const QString& name, const QByteArray& value) {
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(key), true)) r.WriteBinaryData(name, value);
}

}  // namespace

void RestoreFormPlacement(QWidget* window, const QString& name, const char* key) {
  const QByteArray g = read(key, name);
  if (!g.isEmpty()) window->restoreGeometry(g);
}

void SaveFormPlacement(const QWidget* window, const QString& name, const char* key) {
  write(key, name, window->saveGeometry());
}

bool RestoreGridLayout(QHeaderView* header, const QString& name, const char* key) {
  const QByteArray state = read(key, name);
  return !state.isEmpty() && header->restoreState(state);
}

void SaveGridLayout(const QHeaderView* header, const QString& name, const char* key) {
  write(key, name, header->saveState());
}

bool DeleteGridLayout(const QString& name) {
  settings::UserRegistry r;
  if (!r.OpenKey(QString::fromLatin1(DBViewKey), false)) return false;
  bool found = r.ValueExists(name);
  if (found) r.DeleteValue(name);
  // A layout may exist as a value, a sub-key or both. DeleteKey stands first in the || so that it
  // runs even when a value was already found.
  if (r.KeyExists(name)) found = r.DeleteKey(name) || found;
  return found;
}

}  // namespace ui
