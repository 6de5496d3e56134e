#pragma once
// Named arrangements ("layouts") of the dock panels of a main window. Each arrangement
// is what QMainWindow::saveState gives, kept in a file beside the program or in the
// per-user settings store; the list of layouts lives in an INI file beside the program
// or under a key of the store. Loading, saving and applying never raise: a missing or
// damaged arrangement leaves the window as it is.
#include "FoundationError.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>


class TLayoutManager;

enum class TLayoutManagerStoreKind { dskFile, dskRegistry, dskNone };

class ELayoutError : public EFoundationError {
public:
  using EFoundationError::EFoundationError;
};

// An observer of a manager's current layout and list.
class TLayoutManagerLink {
public:
  explicit TLayoutManagerLink(TLayoutManager* manager);
  virtual ~TLayoutManagerLink();
  TLayoutManagerLink(const TLayoutManagerLink&) = delete;
  TLayoutManagerLink& operator=(const TLayoutManagerLink&) = delete;

  TLayoutManager* LayoutManager() const { return FLayoutManager; }
  std::function<void(TLayoutManagerLink*)> OnChange;
  std::function<void(TLayoutManagerLink*)> OnListChange;
  virtual void Changed();
  virtual void ListChanged();

private:
  friend class TLayoutManager;
  TLayoutManager* FLayoutManager;
};

class TLayoutManager : public QObject {
  Q_OBJECT
public:
  explicit TLayoutManager(QMainWindow* dockingManager, QObject* parent = nullptr);
  ~TLayoutManager() override;

  // Arrangement stream: a small header with a digest over QMainWindow::saveState.
  static QByteArray WrapState(const QByteArray& state);
  static bool UnwrapState(const QByteArray& stream, QByteArray& state);

  int Count() const { return FLayouts.size(); }
  int CurrentIndex() const { return FCurrentIndex; }
  // Applies the layout when it is one (>= 0); fires Changed when the index changes.
  void SetCurrentIndex(int index);
  // For an arrangement just saved as that layout: fires Changed when the index changes.
  void MakeCurrentWithoutApplying(int index);
  QString CurrentLayout() const;  // "<Nessuno>" when none
  // Throws "Layout "<name>" does not exist".
  void SetCurrentLayout(const QString& name);
  QMainWindow* DockingManager() const { return FDockingManager; }
  void SetDockingManager(QMainWindow* w) { FDockingManager = w; }
  TLayoutManagerStoreKind StoreKind() const { return FStoreKind; }
  void SetStoreKind(TLayoutManagerStoreKind k) { FStoreKind = k; }
  QString StorePath() const { return FStorePath; }
  void SetStorePath(const QString& p) { FStorePath = p; }

  std::function<void(TLayoutManager*)> OnChange;
  std::function<void(TLayoutManager*)> OnListChange;

  // Set when the stored arrangement of the layout applied last could not be
  // applied (the window kept its design layout); empty otherwise.
  QString LastError() const { return FLastError; }
  // Whether the layout applied last had a stored arrangement that the window took
  // (false when none was stored: the window keeps the arrangement it has).
  bool Applied() const { return FApplied; }

  QString CConfIniFile = QStringLiteral("DocksClinic.ini");
  QString CFileDefPref;

  virtual void Changed();
  virtual void ListChanged();

  void LoadLayouts();
  void SaveLayouts();
  void SaveCurrentLayout();
  void SaveLayout(int index);
  void LoadCurrentLayout();
  // Throws "Layout "<name>" already exists".
  int AddLayout(const QString& name);
  void RemoveLayout(int index);
  int FindLayout(const QString& name) const;
  // Throws "Layout "<name>" already exists".
  void RenameLayout(int index, const QString& newName);
  QString GetLayoutName(int index) const;
  QString GetLayoutFile(int index) const;
  // Layout names in order; a name's position is its index.
  QStringList LayoutNames() const;

  void SaveAllLayoutToRegistry(const QString& path);
  void SaveAllLayoutFromRegistryToFile();

  // Exposed for the owner and the tests; they raise on a damaged list.
  void LoadFromIniFile(const QString& fileName, bool apply);
  void LoadFromRegistry();
  void SaveListToIniFile();
  void SaveListToRegistry(const QString& path);

  // Where things live.
  QString ListFileName() const;                 // program folder + CConfIniFile
  QString LayoutFileName(int index) const;      // program folder + prefix + file; Minimal.docking when < 0
  QString RegistryKeyOf(int index, const QString& path) const;

private:
  friend class TLayoutManagerLink;
  QString storePath() const;
  bool readArrangement(int index, QByteArray& stream) const;  // from the store in use
  bool readFileArrangement(int index, QByteArray& stream) const;
  bool readRegistryArrangement(int index, const QString& path, QByteArray& stream) const;
  bool writeFileArrangement(int index, const QByteArray& stream) const;
  void writeRegistryArrangement(int index, const QString& path, const QByteArray& stream) const;
  bool applyStream(const QByteArray& stream);
  void applyCurrent();
  QString newFileName() const;

  QStringList FLayouts;  // "name=file"
  int FCurrentIndex = -2;
  QPointer<QMainWindow> FDockingManager;
  int FCounter = 0;
  QList<TLayoutManagerLink*> FLinks;
  TLayoutManagerStoreKind FStoreKind = TLayoutManagerStoreKind::dskNone;
  QString FStorePath;
  QString FLastError;
  bool FApplied = false;
};
