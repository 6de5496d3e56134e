/*
 * Reads the chart's display settings from one settings row, taking each column as trimmed text. A
 * missing column counts as empty text and so leaves its default.
 */
#include "ChartMarks.h"

#include <QDebug>

#include "DataSet.h"
#include "FontText.h"

TChartDisplaySettings ChartDisplaySettings(const ds::DataSet& row) {
  TChartDisplaySettings s;
  auto text = [&](const char* name) {
    const ds::Field* f = row.findField(QString::fromLatin1(name));
    return f ? f->asString().trimmed() : QString();
  };
  auto notZero = [&](const char* name) {
    const QString t = text(name);
    return !t.isEmpty() && t != QLatin1String("0");
  };
  s.styleEsclusa = text("ID_ESCLUSA");
  s.styleFatte = text("ID_STILEFATTE");
  s.styleNonAccettata = text("ID_NONACCETTATA");
  s.colourMode = notZero("COLORE_TER") ? 2 : 1;
  s.fontMode = notZero("FONT_TER") ? 2 : 1;
  const QString font = text("DIAGNOSI_FONT");
  if (!font.isEmpty()) {
    try {
      TColor colour = clBlack;
      StringToFont(font, s.diagnosisFont, colour);
      // Set only after StringToFont has returned: if it throws, the flag stays false and the rest
      // of the settings are still read.
      s.hasDiagnosisFont = true;
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("Carattere della diagnosi non leggibile: %1").arg(font);
    }
  }
  const QString show = text("DIAGNOSI_SHOW");
  // Only the first character counts, so "25" gives 2.
  if (!show.isEmpty() && show.at(0).isDigit()) s.diagnosisShow = show.at(0).digitValue();
  return s;
}
