#pragma once
// The orthodontic chart's own datasets on the current patient file, and the
// rules that make them follow the data module's folder dataset: the diagnosis
// row (DIAGNOSI, made at the first show of a folder), the treatment diary and
// plan (CLINICA rows with STATO '1' and '0', under the data module's chart-row
// rules), the tracing values of the selected image (ORTO_TRACC), the data-mask
// definitions (IMP_MODULE of the configuration database), the measure types of
// "ortho.txt" and the display order of the images. Widget-free.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TDMClt;
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TOrtoData : public QObject {
  Q_OBJECT
public:
  explicit TOrtoData(TDMClt& dm, QObject* parent = nullptr);
  ~TOrtoData() override;

  TDMClt& Dm() const { return m_dm; }
  ds::SqlDataSet *IBOrtoGen, *IBClinNP, *IBClinPr, *IBDSTracc, *IBImpFunction;
  ds::MemDataSet *kbmTipoMis, *kbmMemOrd;

  int cCurCart = -1;       // NUMERO_CARTELLA the own datasets are open for; -1 none
  bool IsInserting = false;  // the folder dataset is inserting a new folder

  // The state change of the folder dataset (also run on its moves).
  void FolderStateChanged();
  // Posts what is pending. diagnosisInsertToo: the diagnosis row also when inserted.
  // Each post is tried on its own; the failures come back as "record: reason".
  QStringList PostPending(bool diagnosisInsertToo = false);
  // The close request: posts and closes diagnosis, plan, diary and tracing; the
  // first failure is raised (the window stays open).
  void PostAndClose();
  // Closes the four folder datasets (no folder current).
  void CloseFolderData();
  // The measure types of section TYPE of that file (none when missing).
  void LoadTipoMis(const QString& iniFile);
  // The patient may not be changed here (a folder held elsewhere, read-only folder).
  bool ReadOnly() const;
  // The columns of DIAGNOSI the window reads and writes (125).
  static QStringList DiagnosisColumns();
  // "Firma paziente" follows: true while the diagnosis is open.
  std::function<void(bool)> OnDiagnosisOpen;
  // The folder dataset became inactive: the treatment-time bar goes back to rest.
  std::function<void()> OnFolderClosed;
  // A diary row was posted or deleted (and committed).
  std::function<void()> OnDiaryChanged;
  // The description of the operator with that code (empty when unknown).
  QString OperatorName(const QString& sigla) const;
  // The record names shown with a failed post.
  static QString RecordName(const ds::DataSet* d);

private:
  void Repoint();
  void GuardPost(ds::DataSet& d);
  TDMClt& m_dm;
};
