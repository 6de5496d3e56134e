// Style strings of diary lines are stored in the notes and typed nowhere else, but
// older files and hand edits give anything: reading one and the style commands on
// it must never crash.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "EsteticaStile.h"
#include "FuzzApplication.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QGuiApplication>("stile_fuzz");
  const QString stile = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const estetica::TStileNota s = estetica::LeggiStile(stile);
  (void)estetica::TestoCellaStile(stile, s);
  QString edited = stile;
  estetica::SetTag(edited, QStringLiteral("<B>"), 3);
  estetica::ImpostaColore(edited, QStringLiteral("<C>"), QColor(255, 0, 0));
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(10);
  estetica::ImpostaCarattere(edited, font, QColor(0, 0, 0), QColor(1, 2, 3));
  (void)estetica::LeggiStile(edited);
  return 0;
}
