// RTF arrives from old rows, templates and files anyone may have edited: the
// reader must keep what it can and never crash, hang or throw; what the
// writer makes of the result must read back to the same text.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "RichText.h"

namespace {
QGuiApplication* app() {
  static int argc = 1;
  static char name[] = "rtf_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication a(argc, argv);
  return &a;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app();
  QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
  // Most inputs should reach the RTF reader rather than the plain-text path.
  if (!rtf.startsWith('{')) rtf.prepend("{\\rtf1\\ansi ");
  QTextDocument doc;
  (void)richtext::ReadRtf(rtf, &doc);
  (void)richtext::RtfToPlainText(rtf);
  const QByteArray written = richtext::WriteRtf(&doc);
  for (char c : written)
    if (uchar(c) >= 0x80) __builtin_trap();
  QTextDocument back;
  richtext::ReadRtf(written, &back);
  if (back.toRawText() != doc.toRawText()) __builtin_trap();
  return 0;
}
