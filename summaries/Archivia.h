#pragma once
// TArchiviaDlg "Archiviazione contabilità": copies the money records of a period from
// the ticked data files into the accounting archive (IMP_CONTAB.GDB_CONT).
// TAccountingArchive is the run without windows.
#include <QDate>
#include <QDialog>
#include <functional>
#include <vector>

#include "CashRules.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class TDatiGenForm;
namespace db {
class Database;
}

struct TArchiveSource {
  db::Database* database = nullptr;
  QString name;  // the file's connection string (shown in the duplicate message)
};

class TAccountingArchive {
public:
  explicit TAccountingArchive(db::Database& archive) : m_arch(archive) {}
  // The schema patch of an archive without DETTAGLIOFAT.CONVENZIONE.
  void PatchSchema();
  // Deletes the period's rows of the chosen kinds; committed even on failure.
  void DeletePeriod(const cash::TArchiveKinds& k, const QDate& d1, const QDate& d2);
  // Copies the files in order, one transaction on the archive committed at the end or at
  // the first failure. A duplicate row shows its message (duplicateMessage) and stops.
  // False when a file stopped the run.
  bool Archive(const std::vector<TArchiveSource>& files, const cash::TArchiveKinds& k, const QDate& d1, const QDate& d2);
  std::function<void(const QString&)> showMessage;  // the duplicate message

private:
  void ArchiveFile(const TArchiveSource& f, const QStringList& conditions, const QDate& d1, const QDate& d2);
  db::Database& m_arch;
};

class TArchiviaDlg : public QDialog {
  Q_OBJECT
public:
  // Refuses (says why, returns false through ok) when no archive is set in GDB_CONT.
  TArchiviaDlg(TDatiGenForm& form, QWidget* parent = nullptr);
  bool ready() const { return m_ready; }
  void Avvia();  // "Avvia archiviazione"
  cash::TArchiveKinds Kinds() const;
  // The captions from the texts 50000-50010 (done each time the dialog shows).
  void Localize();

  QListWidget* CheckListFiles;
  QDateEdit *DateDal, *DateAl;
  QCheckBox *CBPrimaNota, *CBFatture, *CBMovGen, *CBClienti, *CBFornitori, *CBCancella;
  QLabel *LabelArchivio, *LabelFile, *LabelDal, *LabelAl, *LabelConsidera;
  QPushButton *BtnAvvia, *BtnEsci;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDatiGenForm& m_form;
  bool m_ready = false;
};
// "Archivia" of the main window.
void ShowArchiviaDlg(TDatiGenForm& form, QWidget* parent);
