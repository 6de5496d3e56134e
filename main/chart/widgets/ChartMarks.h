#pragma once
// How a chart row is drawn: its colour and its style, from the row's columns, the
// chart's colour mode, the highlight styles (table ASPETTO) and the styles the
// settings name for done, excluded and not-accepted rows. Pure: no widget.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

// A stored colour as the chart tables keep it: 0x00BBGGRR. Null, 0 and the
// system colours (negative values) are no colour.
QColor ColourFromStored(const QVariant& stored);
int StoredFromColour(const QColor& c);

// A highlight style: a row of ASPETTO (ID, COLOREFONDO, COLORETESTO, BORDO, BOLD).
struct THighlightStyle {
  QColor fill, text, border;  // invalid: keep the mark's own
  bool bold = false;
};

// The settings of ApplyChartDisplaySettings.
struct TChartDisplaySettings {
  QString styleEsclusa;      // ASPETTO ID for excluded rows (IMP_CLINICA.ID_ESCLUSA)
  QString styleFatte;        // done rows (ID_STILEFATTE)
  QString styleNonAccettata; // not-accepted rows (ID_NONACCETTATA)
  int colourMode = 1;        // label property 0: 1 colour by operator, 2 by type
  int fontMode = 1;          // label property 1: 1 font by operator, 2 by type
  bool hasDiagnosisFont = false;
  QFont diagnosisFont;       // DIAGNOSI_FONT
  int diagnosisShow = -1;    // DIAGNOSI_SHOW's first digit; -1 unset
};

// The look of one mark: colours and line styles.
struct TMarkLook {
  QColor fill, text, border;
  Qt::BrushStyle fillPattern = Qt::SolidPattern;
  bool halfFill = false;     // in progress: half of the mark filled
  Qt::PenStyle borderStyle = Qt::SolidLine;
  bool crossed = false;      // not accepted
  bool bold = false;
  QString family;            // font of the operator or type by the font mode; empty: the chart's
  bool italic = false;
};

struct TMarkInput {
  QColor colour;             // the row's resolved colour
  QString fatto;             // "0", "1", "2"
  int stato = 0;             // 0..3 (4 is not drawn)
  QString aspetto;           // highlight style ID, empty for none
};

// The row's colour: COLORE when set, else the operator's (mode 1) or the type's
// (mode 2) colour, else the chart's default.
QColor RowColour(const QColor& colore, const QColor& operatorColour, const QColor& typeColour,
                 int colourMode);
QColor DefaultMarkColour();

TMarkLook MarkLook(const TMarkInput& row, const TChartDisplaySettings& settings,
                   const QHash<QString, THighlightStyle>& styles);

namespace ds {
class DataSet;
}
// The display settings of the settings row IMP_CLINICA (current row of impClinica):
// the style IDs ID_ESCLUSA, ID_STILEFATTE, ID_NONACCETTATA; colour mode 2 when
// COLORE_TER is not 0, else 1; font mode likewise from FONT_TER; DIAGNOSI_FONT
// when not empty and readable; DIAGNOSI_SHOW's first character as a number.
// Missing columns keep their defaults.
TChartDisplaySettings ChartDisplaySettings(const ds::DataSet& impClinica);
