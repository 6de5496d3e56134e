#pragma once
// "Copia - Sposta - Cancella": a list of patients of the open data files copied,
// moved or deleted by a worker thread (TThreadCopia over transfer::TCopyRunner,
// on connections of its own), or merged into the first on the main thread.
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <memory>

#include "patient/CopySpostaRun.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TDMClt;
namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds

// "Seleziona cartelle": which folders of the one listed patient, replacing or added.
class TSelectCartelleDlg : public QDialog {
  Q_OBJECT
public:
  TSelectCartelleDlg(ds::MemDataSet* folders, QWidget* parent);
  QTableView* DBGrid1;
  QButtonGroup* RadioGroup1;  // 0 replacing, 1 adding
  QPushButton *OKBtn, *CancelBtn;
};

// "Elenco Operazioni": the steps of a run while "Debug" is on.
class TCopiaSpostaDebugFrm : public QDialog {
  Q_OBJECT
public:
  explicit TCopiaSpostaDebugFrm(QWidget* parent);
  QPlainTextEdit* Memo1;
};

class TCopiaSpostaFrm;

class TThreadCopia : public QThread {
  Q_OBJECT
public:
  struct TItem {
    int row = 0;  // in the work list
    transfer::TCopyEntry entry;
  };
  TThreadCopia(TCopiaSpostaFrm& form, std::unique_ptr<transfer::TCopyRunner> runner, transfer::TCopySettings settings,
               QList<TItem> items);
  ~TThreadCopia() override;
  void Stop() { m_runner->stop = true; }
  QString strStato, strDebug;

signals:
  void stato(const QString& text);
  void debug(const QString& text);
  void failed(const QString& message);     // a line of the error log
  void exception(const QString& message);  // an entry failed: shown and logged
  void done(int row);  // the entry is processed: marked "Fatto"

protected:
  void run() override;

private:
  std::unique_ptr<transfer::TCopyRunner> m_runner;
  transfer::TCopySettings m_settings;
  QList<TItem> m_items;
  TCopiaSpostaFrm& m_form;
};

class TCopiaSpostaFrm : public QDialog {
  Q_OBJECT
public:
  explicit TCopiaSpostaFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TCopiaSpostaFrm() override;

  // --- work list and its lookups
  ds::MemDataSet *kbmMemTable1, *kbmMemTableFile, *kbmMemTableCart;
  ds::DataSetModel *ModelList, *ModelFile;
  // --- state of a run
  int Appendi = 0;
  bool cpCartelle = false, isDebug = false;
  QStringList listException;

  // --- controls
  QButtonGroup* RadioGroup1;  // "Copia", "Sposta", "Cancella", "Unisci"
  QCheckBox *CheckBoxAn, *CheckBoxCont, *CheckBoxClin, *CheckBoxImg, *CheckBoxRichiami, *CheckBoxFile;
  QTableView *DBGrid1, *DBGridFile;
  QPushButton *BtnApriFile, *BtnApriBreve, *BtnChiudiFile;
  QLabel* LabelStato;
  QToolButton *BtnStop, *BtnError, *BtnDebug;
  QAction *ActionSearch, *ActionCartelle, *ActionAvvia, *ActionDeleteFatti, *Action1;
  TSelectCartelleDlg* SelectCartelleDlg;
  QPointer<TCopiaSpostaDebugFrm> DebugFrm;
  QPointer<QDialog> LogFrm;

  // An entry from the search: destination the next file (file 0 after the last).
  void AddEntry(int idFile, int idPaz, const QString& nome);
  void SetMode(transfer::TCopyMode m);
  transfer::TCopyMode Mode() const;
  void RadioGroup1Click();
  void ActionSearchExecute();
  void ActionCartelleExecute();
  void ActionAvviaExecute();
  void UnisciPazienti();
  void UpdateActions();
  bool Running() const { return m_thread != nullptr; }
  void FillFiles();  // the file table from the data module's listDB

  // The thread's runner, made on the main thread (tests may set its hooks).
  std::function<void(transfer::TCopyRunner&)> OnRunnerMade;

  void reject() override;  // refused while a run is going

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  TDMClt& m_dm;
  TThreadCopia* m_thread = nullptr;
  void threadEnded();
  void showLog();
  void toggleDebug(bool on);
  void addLine(const QString& text);
  QList<transfer::TCopyEntry> pending(QList<int>* rows = nullptr);
};

void RegisterCopiaSpostaFrm();
