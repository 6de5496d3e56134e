// The library's entries, as the appointment book and the settings dialog call
// them: texts are zero-terminated UTF-16.
#include <QApplication>
#include <QRegularExpression>

#include "AgGoogleLib.h"
#include "AgSincronizzaGoogleDlg.h"
#include "AgSyncroThread.h"
#include "ContactSyncDlg.h"
#include "GoogleCalendar.h"

#define LM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
QString text(const char16_t* s) { return s ? QString::fromUtf16(s) : QString(); }
// A run of line breaks is one separator: "a\r\n\r\nb" gives two entries, and a null or empty text
// none.
QStringList righe(const QString& s) {
  return s.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
}
// A new engine with the sign-in windows.
std::unique_ptr<gcal::TSyncGoogle> engine() {
  auto s = std::make_unique<gcal::TSyncGoogle>();
  // The same hook serves the synchronisation thread, so whoever sets it decides which windows the
  // engine opens here too.
  if (TAgSyncroThread::PreparaSync) TAgSyncroThread::PreparaSync(*s);
  return s;
}
}  // namespace

LM_EXPORT void Sincronizza(const char16_t* FileOpen, const char16_t* ListaFile, TSincronizzaClose OnClose, void* owner) {
  // On the heap because show() returns at once: the dialog outlives this call and deletes itself
  // when closed.
  auto* d = new TAgSincronizzaGoggleDlg;
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->flpFileOpen = text(FileOpen);
  d->flpListaFile = text(ListaFile);
  d->OnClose = [d, OnClose, owner] {
    int action = 0;
    if (OnClose) OnClose(owner, d->isDirty ? 1 : 0, &action);
  };
  d->show();
}

LM_EXPORT void GetAuth() {
  // The configuration is checked before a window can open. The engine lives only for this
  // statement.
  if (auto s = engine(); gcal::ConfigurazioneValida(*s)) s->getAuthCode();
}

LM_EXPORT void GetManualAuth() {
  if (auto s = engine(); gcal::ConfigurazioneValida(*s)) s->getManualAuthCode();
}

LM_EXPORT void CreaAgende(const char16_t* Text) {
  // On the stack, as exec() returns only after the dialog is closed; the host's call blocks until
  // then.
  TCreaAgaGoogleDlg d(gcal::JsonListaDatabase(righe(text(Text))), QApplication::activeWindow());
  d.exec();
}

LM_EXPORT void SyncContattiConfig(const char16_t* ListaFile) {
  TContactSyncDlg d(QApplication::activeWindow());
  d.ListaFile = righe(text(ListaFile));
  d.exec();
}
