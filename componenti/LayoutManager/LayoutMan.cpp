/*
 * Saves and restores named dock arrangements of a main window, in files or in the per-user
 * settings store. FLayouts holds one "name=file" line per layout; methods pass around an index
 * into it, and FCurrentIndex remembers one. Saving runs from saveState through WrapState to the
 * store chosen by FStoreKind; applying runs back through readArrangement and UnwrapState to
 * restoreState. Store kind, store path, INI name and file prefix decide where data is read and
 * written, so they must be set before LoadLayouts or AddLayout. Observers hear of the results
 * through Changed and ListChanged.
 */
#include "LayoutMan.h"

#include "Folders.h"
#include "IniFile.h"
#include "UserRegistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMainWindow>
#include <QSaveFile>

namespace {

// UnwrapState rejects a stream that does not begin with these 8 bytes, so changing them makes
// arrangements already stored unreadable.
const QByteArray Magic("LMDOCK1\n");
const QString Section = QStringLiteral("Layouts");
const QString StateValue = QStringLiteral("State");

ELayoutError exists(const QString& name) {
  return ELayoutError(QStringLiteral("Layout \"%1\" already exists").arg(name));
}
ELayoutError damaged() { return ELayoutError(QStringLiteral("Configuration file is damaged")); }
ELayoutError invalidStream() { return ELayoutError(QStringLiteral("Docking stream is invalid or corrupted")); }

// The first '=' splits a line: "Uno=1.docking" gives the name "Uno" and the file "1.docking".
QString nameOf(const QString& line) { return line.section(QLatin1Char('='), 0, 0); }
QString fileOf(const QString& line) { return line.section(QLatin1Char('='), 1); }

}  // namespace

// ---- link

TLayoutManagerLink::TLayoutManagerLink(TLayoutManager* manager) : FLayoutManager(manager) {
  // A link needs a live manager and is listed once; both checks vanish in builds where Q_ASSERT is
  // disabled.
  Q_ASSERT(manager);
  Q_ASSERT(!manager->FLinks.contains(this));
  manager->FLinks.append(this);
}

// The pointer is null when the manager was destroyed first, and then there is no list left to
// leave.
TLayoutManagerLink::~TLayoutManagerLink() {
  if (FLayoutManager)
    FLayoutManager->FLinks.removeAll(this);
}

void TLayoutManagerLink::Changed() {
  if (OnChange)
    OnChange(this);
}

void TLayoutManagerLink::ListChanged() {
  if (OnListChange)
    OnListChange(this);
}

// ---- manager

TLayoutManager::TLayoutManager(QMainWindow* dockingManager, QObject* parent)
    : QObject(parent), FDockingManager(dockingManager) {}

// Links may outlive the manager. Clearing their back pointers keeps their destructors from
// touching the destroyed FLinks.
TLayoutManager::~TLayoutManager() {
  for (TLayoutManagerLink* l : FLinks)
    l->FLayoutManager = nullptr;
}

// The stream is Magic, then the 32-byte SHA-256 digest of the state, then the state itself.
QByteArray TLayoutManager::WrapState(const QByteArray& state) {
  return Magic + QCryptographicHash::hash(state, QCryptographicHash::Sha256) + state;
}

// Writes to state only on success, so on false the caller's buffer is as it was.
bool TLayoutManager::UnwrapState(const QByteArray& stream, QByteArray& state) {
  // 8 bytes of Magic plus 32 of digest make 40, the offset at which the state starts. A stream of
  // exactly 40 bytes holds an empty state.
  const int head = Magic.size() + 32;
  if (stream.size() < head || !stream.startsWith(Magic))
    return false;
  const QByteArray body = stream.mid(head);
  if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != stream.mid(Magic.size(), 32))
    return false;
  state = body;
  return true;
}

// Walks a copy of FLinks, because a callback may create or destroy its own link and so alter the
// list during the loop. The manager's own OnChange runs after the links.
void TLayoutManager::Changed() {
  for (TLayoutManagerLink* l : QList<TLayoutManagerLink*>(FLinks))
    l->Changed();
  if (OnChange)
    OnChange(this);
}

void TLayoutManager::ListChanged() {
  for (TLayoutManagerLink* l : QList<TLayoutManagerLink*>(FLinks))
    l->ListChanged();
  if (OnListChange)
    OnListChange(this);
}

QString TLayoutManager::storePath() const {
  return FStorePath.endsWith(QLatin1Char('\\')) ? FStorePath : FStorePath + QLatin1Char('\\');
}

QString TLayoutManager::ListFileName() const { return settings::programFolder() + QLatin1Char('/') + CConfIniFile; }

// An index outside the list, such as -1 or -2, selects Minimal.docking, which takes no prefix.
// With the prefix "OD_" and the line "Uno=1.docking" the file is OD_1.docking.
QString TLayoutManager::LayoutFileName(int index) const {
  if (index < 0 || index >= FLayouts.size())
    return settings::programFolder() + QStringLiteral("/Minimal.docking");
  return settings::programFolder() + QLatin1Char('/') + CFileDefPref + fileOf(FLayouts[index]);
}

// Uses the same names as LayoutFileName, as keys below path, so a layout keeps its name when it is
// copied between the two stores.
QString TLayoutManager::RegistryKeyOf(int index, const QString& path) const {
  QString p = path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
  const QString file = index >= 0 && index < FLayouts.size() ? CFileDefPref + fileOf(FLayouts[index])
                                                             : QStringLiteral("Minimal.docking");
  return p + file;
}

// An unchanged index returns before anything is applied or announced. Callers that need the apply
// regardless first put FCurrentIndex at another negative value.
void TLayoutManager::SetCurrentIndex(int index) {
  if (index == FCurrentIndex)
    return;
  FCurrentIndex = index;
  // Applying comes before Changed, so observers already find Applied and LastError up to date. A
  // negative index is only recorded.
  if (index >= 0)
    applyCurrent();
  Changed();
}

void TLayoutManager::MakeCurrentWithoutApplying(int index) {
  if (index == FCurrentIndex)
    return;
  FCurrentIndex = index;
  Changed();
}

QString TLayoutManager::CurrentLayout() const {
  return FCurrentIndex >= 0 && FCurrentIndex < FLayouts.size() ? nameOf(FLayouts[FCurrentIndex])
                                                               : QStringLiteral("<Nessuno>");
}

void TLayoutManager::SetCurrentLayout(const QString& name) {
  const int i = FindLayout(name);
  if (i < 0)
    throw ELayoutError(QStringLiteral("Layout \"%1\" does not exist").arg(name));
  SetCurrentIndex(i);
}

// The comparison ignores case, so "uno" and "Uno" count as one layout for adding, renaming and
// selecting.
int TLayoutManager::FindLayout(const QString& name) const {
  for (int i = 0; i < FLayouts.size(); ++i)
    if (nameOf(FLayouts[i]).compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TLayoutManager::GetLayoutName(int index) const {
  return index >= 0 && index < FLayouts.size() ? nameOf(FLayouts[index]) : QString();
}

QString TLayoutManager::GetLayoutFile(int index) const {
  return index >= 0 && index < FLayouts.size() ? fileOf(FLayouts[index]) : QString();
}

QStringList TLayoutManager::LayoutNames() const {
  QStringList names;
  for (const QString& l : FLayouts)
    names << nameOf(l);
  return names;
}

// ---- arrangements

bool TLayoutManager::readFileArrangement(int index, QByteArray& stream) const {
  QFile f(LayoutFileName(index));
  if (!f.open(QIODevice::ReadOnly))
    return false;
  stream = f.readAll();
  return true;
}

// QSaveFile replaces the target only on commit, so a failed or short write leaves the previous
// arrangement file in place.
bool TLayoutManager::writeFileArrangement(int index, const QByteArray& stream) const {
  QSaveFile f(LayoutFileName(index));
  return f.open(QIODevice::WriteOnly) && f.write(stream) == stream.size() && f.commit();
}

bool TLayoutManager::readRegistryArrangement(int index, const QString& path, QByteArray& stream) const {
  settings::UserRegistry reg;
  if (!reg.OpenKeyReadOnly(RegistryKeyOf(index, path)) || !reg.ValueExists(StateValue))
    return false;
  stream = reg.ReadBinaryData(StateValue);
  return true;
}

// Each arrangement has a key of its own, with the whole wrapped stream in the single value State.
void TLayoutManager::writeRegistryArrangement(int index, const QString& path, const QByteArray& stream) const {
  settings::UserRegistry reg;
  reg.OpenKey(RegistryKeyOf(index, path), true);
  reg.WriteBinaryData(StateValue, stream);
}

bool TLayoutManager::readArrangement(int index, QByteArray& stream) const {
  switch (FStoreKind) {
    case TLayoutManagerStoreKind::dskFile: return readFileArrangement(index, stream);
    case TLayoutManagerStoreKind::dskRegistry: return readRegistryArrangement(index, storePath(), stream);
    default: return false;
  }
}

bool TLayoutManager::applyStream(const QByteArray& stream) {
  QByteArray state;
  // restoreState checks the stream before it changes anything; the digest catches
  // damage that would still parse.
  return FDockingManager && UnwrapState(stream, state) && FDockingManager->restoreState(state);
}

// Leaves one of three outcomes: nothing stored gives Applied false and an empty LastError; a
// stream that is refused gives false and a message; success gives true and no message. With a
// negative current index the arrangement read is Minimal.docking.
void TLayoutManager::applyCurrent() {
  FLastError.clear();
  FApplied = false;
  try {
    QByteArray stream;
    if (!readArrangement(FCurrentIndex, stream))
      return;
    FApplied = applyStream(stream);
    if (!FApplied)
      FLastError = QStringLiteral("La visualizzazione \"%1\" è danneggiata: resta quella originale.").arg(CurrentLayout());
  } catch (const std::exception& e) {
    FLastError = QString::fromUtf8(e.what());
  } catch (...) {
  }
}

void TLayoutManager::LoadCurrentLayout() { applyCurrent(); }

// Stores what the window shows now under the given index, whether or not that layout is current.
// It does not change FCurrentIndex and notifies nobody.
void TLayoutManager::SaveLayout(int index) {
  if (index < 0 || index >= FLayouts.size() || !FDockingManager)
    return;
  try {
    const QByteArray stream = WrapState(FDockingManager->saveState());
    if (FStoreKind == TLayoutManagerStoreKind::dskFile)
      writeFileArrangement(index, stream);
    else if (FStoreKind == TLayoutManagerStoreKind::dskRegistry)
      writeRegistryArrangement(index, storePath(), stream);
  } catch (...) {
  }
}

void TLayoutManager::SaveCurrentLayout() { SaveLayout(FCurrentIndex); }

// ---- list

QString TLayoutManager::newFileName() const {
  // After a removal the counter may point at a file still in use: never reuse one.
  int n = FCounter + 1;
  // Compares without case, since names differing only in case can mean the same file on some file
  // systems.
  auto used = [&](const QString& f) {
    for (const QString& l : FLayouts)
      if (fileOf(l).compare(f, Qt::CaseInsensitive) == 0)
        return true;
    return false;
  };
  while (used(QStringLiteral("%1.docking").arg(n)))
    ++n;
  return QStringLiteral("%1.docking").arg(n);
}

// The line must be in FLayouts before SaveLayout runs, because the target path is looked up by
// index. From an empty list the first layout gets file 1.docking and index 0.
int TLayoutManager::AddLayout(const QString& name) {
  if (FindLayout(name) >= 0)
    throw exists(name);
  const QString file = newFileName();
  // Takes the number really used, which can be higher than the old counter plus one when
  // newFileName had to skip.
  FCounter = file.section(QLatin1Char('.'), 0, 0).toInt();
  FLayouts.append(name + QLatin1Char('=') + file);
  const int index = FLayouts.size() - 1;
  SaveLayout(index);
  FCurrentIndex = index;  // the window already shows it
  ListChanged();
  Changed();
  return index;
}

// Removes only the list line; the stored arrangement stays where it is. Observers get Changed
// before ListChanged here, the reverse of AddLayout.
void TLayoutManager::RemoveLayout(int index) {
  if (index < 0 || index >= FLayouts.size())
    return;
  FLayouts.removeAt(index);
  --FCounter;
  // The last layout becomes current and is applied, even when it has the old index.
  FCurrentIndex = -2;
  // With an empty list the index goes from -2 to -1: Changed fires but nothing is applied.
  SetCurrentIndex(FLayouts.isEmpty() ? -1 : FLayouts.size() - 1);
  ListChanged();
}

void TLayoutManager::RenameLayout(int index, const QString& newName) {
  if (index < 0 || index >= FLayouts.size() || newName.isEmpty() || newName == GetLayoutName(index))
    return;
  // A match at the same index is allowed, so a rename that changes only the case, "uno" to "Uno",
  // goes through.
  const int other = FindLayout(newName);
  if (other >= 0 && other != index)
    throw exists(newName);
  // The file part is kept, so the stored arrangement still belongs to the renamed layout.
  FLayouts[index] = newName + QLatin1Char('=') + fileOf(FLayouts[index]);
  ListChanged();
  Changed();
}

void TLayoutManager::LoadLayouts() {
  try {
    if (FStoreKind == TLayoutManagerStoreKind::dskFile)
      LoadFromIniFile(ListFileName(), true);
    else if (FStoreKind == TLayoutManagerStoreKind::dskRegistry)
      LoadFromRegistry();
  } catch (...) {
  }
}

void TLayoutManager::SaveLayouts() {
  try {
    if (FStoreKind == TLayoutManagerStoreKind::dskFile)
      SaveListToIniFile();
    else if (FStoreKind == TLayoutManagerStoreKind::dskRegistry)
      SaveListToRegistry(FStorePath);
  } catch (...) {
  }
}

namespace {

// Reads the numbered pairs; a damaged list leaves nothing half-read.
template <typename Reader>
QStringList readList(Reader read, int count) {
  // Fills a local list, so a throw at any pair leaves the caller's FLayouts unassigned.
  QStringList list;
  for (int i = 0; i < count; ++i) {
    const QString name = read(QStringLiteral("LayoutName%1").arg(i));
    const QString file = read(QStringLiteral("LayoutFile%1").arg(i));
    if (name.isEmpty() || file.isEmpty())
      throw damaged();
    list << name + QLatin1Char('=') + file;
  }
  return list;
}

}  // namespace

// With apply false only the list and the index are taken over: the window is untouched and Changed
// does not fire, though ListChanged does. A damaged list throws with FLayouts already emptied.
void TLayoutManager::LoadFromIniFile(const QString& fileName, bool apply) {
  FLayouts.clear();
  settings::IniFile ini(fileName);
  const int count = qMax(0, ini.ReadInteger(Section, QStringLiteral("LayoutCount"), 0));
  FLayouts = readList([&](const QString& k) { return ini.ReadString(Section, k); }, count);
  // The count may be lower than the highest file number in the list; newFileName steps over
  // numbers in use.
  FCounter = FLayouts.size();
  ListChanged();
  int current = ini.ReadInteger(Section, QStringLiteral("Current"), -2);
  if (current >= FLayouts.size())
    current = -2;
  if (apply) {
    FCurrentIndex = -3;  // whatever was current before, the stored one is applied
    SetCurrentIndex(current);
    // SetCurrentIndex applies nothing for a negative index, so Minimal.docking is tried here.
    if (current < 0)
      applyCurrent();
  } else {
    FCurrentIndex = current;
  }
}

// Reads the list from the store or, when the store has none, first copies the file layouts into it
// and then reads them back. Its own failures are caught inside, and the steps after the try still
// choose an arrangement to apply.
void TLayoutManager::LoadFromRegistry() {
  FStorePath = storePath();
  FCurrentIndex = -2;
  FLayouts.clear();
  int remembered = -2;
  bool fromFile = false;
  try {
    settings::UserRegistry reg;
    const QString listKey = FStorePath + QStringLiteral("Layouts");
    if (!reg.KeyExists(listKey)) {
      // First use of the store: take over the layouts kept in files.
      if (!QFile::exists(ListFileName()))
        throw invalidStream();
      LoadFromIniFile(ListFileName(), false);
      // Kept apart because reading the store back overwrites FCurrentIndex, and may also fail
      // halfway.
      remembered = FCurrentIndex;
      fromFile = true;
      SaveAllLayoutToRegistry(FStorePath);
      if (!reg.KeyExists(listKey))
        throw invalidStream();
    }
    reg.OpenKeyReadOnly(listKey);
    const int count = qMax(0, reg.ReadInteger(QStringLiteral("LayoutCount"), 0));
    FLayouts = readList([&](const QString& k) { return reg.ReadString(k); }, count);
    FCounter = FLayouts.size();
    ListChanged();
    int current = reg.ReadInteger(QStringLiteral("Current"), -2);
    if (current >= FLayouts.size())
      current = -2;
    FCurrentIndex = -3;
    SetCurrentIndex(current);
  } catch (...) {
    // After a takeover the list read from the INI file remains usable even if the store could not
    // be read back.
    if (!fromFile)
      FLayouts.clear();
  }
  // Set before the applies below, so that readArrangement looks in the registry store.
  FStoreKind = TLayoutManagerStoreKind::dskRegistry;
  if (fromFile && remembered >= 0 && remembered < FLayouts.size()) {
    FCurrentIndex = -3;
    SetCurrentIndex(remembered);
  } else if (FCurrentIndex < 0) {
    FCurrentIndex = -2;
    applyCurrent();
  }
}

void TLayoutManager::SaveListToIniFile() {
  settings::IniFile ini(ListFileName());
  // Erasing first removes pairs left from a longer list: going from 3 layouts to 2 would otherwise
  // leave LayoutName2 behind.
  ini.EraseSection(Section);
  ini.WriteInteger(Section, QStringLiteral("LayoutCount"), FLayouts.size());
  ini.WriteString(Section, QStringLiteral("PrefFile"), CFileDefPref);
  for (int i = 0; i < FLayouts.size(); ++i) {
    ini.WriteString(Section, QStringLiteral("LayoutName%1").arg(i), nameOf(FLayouts[i]));
    ini.WriteString(Section, QStringLiteral("LayoutFile%1").arg(i), fileOf(FLayouts[i]));
  }
  ini.WriteInteger(Section, QStringLiteral("Current"), FCurrentIndex);
}

void TLayoutManager::SaveListToRegistry(const QString& path) {
  const QString p = path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
  settings::UserRegistry reg;
  // The old key goes first for the same reason as the section in SaveListToIniFile.
  reg.DeleteKey(p + QStringLiteral("Layouts"));
  reg.OpenKey(p + QStringLiteral("Layouts"), true);
  reg.WriteInteger(QStringLiteral("LayoutCount"), FLayouts.size());
  for (int i = 0; i < FLayouts.size(); ++i) {
    reg.WriteString(QStringLiteral("LayoutName%1").arg(i), nameOf(FLayouts[i]));
    reg.WriteString(QStringLiteral("LayoutFile%1").arg(i), fileOf(FLayouts[i]));
  }
  reg.WriteInteger(QStringLiteral("Current"), FCurrentIndex);
}

// Copies are made stream to stream: the window keeps its arrangement meanwhile.
void TLayoutManager::SaveAllLayoutToRegistry(const QString& path) {
  try {
    SaveListToRegistry(path);
    for (int i = 0; i < FLayouts.size(); ++i) {
      QByteArray stream, state;
      // UnwrapState serves only as a check here; the wrapped stream is copied unchanged. A missing
      // or damaged arrangement is skipped while its list line stays.
      if (readFileArrangement(i, stream) && UnwrapState(stream, state))
        writeRegistryArrangement(i, path, stream);
    }
  } catch (...) {
  }
}

// The reverse copy: the current list is written to the INI file, then each arrangement that passes
// the digest check. A layout missing from the store leaves its existing file alone.
void TLayoutManager::SaveAllLayoutFromRegistryToFile() {
  try {
    SaveListToIniFile();
    for (int i = 0; i < FLayouts.size(); ++i) {
      QByteArray stream, state;
      if (readRegistryArrangement(i, storePath(), stream) && UnwrapState(stream, state))
        writeFileArrangement(i, stream);
    }
  } catch (...) {
  }
}
