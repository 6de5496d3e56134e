#pragma once
// TRiepLoad: a summary screen's long load under the wait box: the hourglass, "File n di
// m" with the progress bar, "Annulla" (the load stops between rows and keeps what it
// read), then one warning naming the files that could not be read and, after a stop,
// that the list is incomplete.
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class TDatiGenForm;
class TWaitAnimateDlg;

class TRiepLoad {
public:
  // form names the files in the warnings (nullptr: by position).
  TRiepLoad(QWidget* parent, TDatiGenForm* form);
  ~TRiepLoad();
  // For a load's onFileError: file -1 is the accounting archive.
  std::function<void(int file, const QString& error)> FileError();
  // For a load's stopRequested: files >= 0 moves to file n of files; -1 is a row of the
  // current file. True once "Annulla" was pressed.
  std::function<bool(int file, int files)> Stop();
  // Closes the box and says what went wrong (nothing when all went well).
  void Finish(bool stopped);

private:
  TDatiGenForm* m_form;
  std::unique_ptr<TWaitAnimateDlg> m_box;
  QStringList m_failed;
  int m_rows = 0;
  bool m_finished = false;
};
