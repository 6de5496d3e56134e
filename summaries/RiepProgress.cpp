/*
 * Keeps a wait box and the hourglass up during a long load. The load calls the two callbacks
 * handed out here, which collect read errors, move the progress bar and report the abort flag;
 * both capture this, so they must not outlive the object.
 */
#include "RiepProgress.h"

#include <QApplication>
#include <QProgressBar>

#include "DatiGenForm.h"
#include "Prompter.h"
#include "WaitAnimateDlg.h"

TRiepLoad::TRiepLoad(QWidget* parent, TDatiGenForm* form)
    : m_form(form), m_box(std::make_unique<TWaitAnimateDlg>(parent, QStringLiteral("Attendere. Elaborazione in corso."))) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_box->ShowProgress(true);
  m_box->SetAbortable(nullptr);
  m_box->show();
}

// A load that throws does not reach Finish, so the box and the cursor are put back here.
// m_finished keeps the override cursor from being restored twice.
TRiepLoad::~TRiepLoad() {
  if (!m_finished) {
    m_box->hide();
    QApplication::restoreOverrideCursor();
  }
}

std::function<void(int, const QString&)> TRiepLoad::FileError() {
  return [this](int file, const QString& error) {
    const QString name = file < 0 ? QStringLiteral("archivio contabilità")
                         : m_form ? m_form->FileCaption(file)
                                  : QStringLiteral("file %1").arg(file + 1);
    m_failed << QStringLiteral("%1: %2").arg(name, error);
  };
}

std::function<bool(int, int)> TRiepLoad::Stop() {
  return [this](int file, int files) {
    if (files >= 0) {
      m_box->SetText(QStringLiteral("Attendere. Elaborazione del file %1 di %2.").arg(file + 1).arg(files));
      m_box->ProgressBar1->setMaximum(files);
      m_box->ProgressBar1->setValue(file);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      // This second pass lets user input through, so that a press of the box's button can be seen
      // in FAbort below.
      QCoreApplication::processEvents();
    } else if (++m_rows % 500 == 0) {
      QCoreApplication::processEvents();
    }
    return m_box->FAbort;
  };
}

void TRiepLoad::Finish(bool stopped) {
  m_finished = true;
  m_box->hide();
  QApplication::restoreOverrideCursor();
  QStringList said;
  if (!m_failed.isEmpty())
    said << QStringLiteral("Alcuni file non sono stati letti; i loro dati mancano dal riepilogo:\n") + m_failed.join('\n');
  if (stopped) said << QStringLiteral("Elaborazione interrotta: il riepilogo è incompleto.");
  if (!said.isEmpty()) ui::warning(said.join(QStringLiteral("\n\n")));
}
