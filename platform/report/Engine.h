#pragma once
// Preparation: a template and its data become pages of positioned items,
// drawn the same way on the preview, a printer, a PDF file or pictures.
//
// Layout units are pixels at 96 dpi (UnitsPerMm a millimetre); fonts are
// resolved for a fixed 96-dpi device, so line breaks and page breaks do not
// depend on the device a report is drawn on.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ReportModel.h"

class QPainter;
class QPaintDevice;
class QTextDocument;
class QTextLayout;

namespace ds {
class DataSet;
}

namespace rpt {

constexpr double UnitsPerMm = 96.0 / 25.4;

// The 96-dpi device fonts and documents are measured on.
QPaintDevice* MeasureDevice();

struct PreparedItem {
  enum Kind { Text, Rich, Picture, Line, Rect, Bars } kind = Text;
  QRectF rect;   // page coordinates, units
  QRectF clip;   // null: none
  QString name;  // the object it comes from
  // Text: laid out lines, drawn at rect's top-left + offset
  std::shared_ptr<QTextLayout> layout;
  QPointF offset;
  QColor color = Qt::black;
  // Rich: the document, drawn at rect's top-left (a slice of it when clipped)
  std::shared_ptr<QTextDocument> doc;
  // Picture
  QImage image;
  // Line and Rect (and a text's frame): pen width in units
  QLineF line;
  double penWidth = 0;
  QColor fill;
  bool frame = false;
  // Bars: filled rectangles (units, page coordinates) and their captions
  std::vector<QRectF> bars;
  struct Caption {
    QPointF pos;  // baseline centre
    QString text;
    QFont font;
  };
  std::vector<Caption> captions;
  // The plain text of Text and Rich items (searches, tests).
  QString plainText;
};

struct PreparedPage {
  QSizeF size;  // units
  std::vector<PreparedItem> items;
};

struct PreparedReport {
  PageSetup setup;
  std::vector<PreparedPage> pages;
  bool isEmpty() const { return pages.empty(); }
  // Every text of the pages, items in drawing order, pages separated by form feeds.
  QString plainText() const;
};

// Draws one page with the painter at the page's top-left corner; scale is
// device pixels per unit (device dpi / 96).
void RenderPage(const PreparedPage& page, QPainter& painter, double scale);

// What the engine reads besides the template.
struct EngineInput {
  const Template* model = nullptr;
  QHash<QString, QPointer<ds::DataSet>> dataSets;  // user name in upper case
  // Called with a copy of each object before it prints; changes apply to that print only.
  std::function<void(ReportObject&)> beforePrint;
  // Asked for a bare name that is no variable of the template (nor a built-in): true
  // with the value when the owner knows the name; otherwise the name prints empty.
  std::function<bool(const QString& name, QVariant& value)> getValue;
  // How a time of day prints in texts (a Qt pattern); empty: "hh:mm".
  QString timeFormat;
};

// Lays the template out. Throws ExpressionError or FormatError (Italian,
// naming the object or band) when the template cannot be prepared; data sets
// are left where they were either way.
PreparedReport Prepare(const EngineInput& input);

}  // namespace rpt
