// The library's entry, as the appointment book calls it: texts are zero-terminated UTF-16.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "SmsApp.h"

namespace {
QString text(const char16_t* s) { return s ? QString::fromUtf16(s) : QString(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) void SmsAppSend(const char16_t* Text, const char16_t* Badge,
                                                                  const char16_t* Cell) {
  TSmsAppDlg d(QApplication::activeWindow());
  d.Memo1->setPlainText(text(Text));
  d.badge = text(Badge);
  d.EditCell->setText(text(Cell));
  d.exec();
}
