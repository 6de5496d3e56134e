#pragma once
// The template model: page setup, bands, named objects and variables. Code
// walks it (find an object by name, change its text or picture) and saves it
// back; the engine prepares pages from it. Lengths are millimetres.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "ReportError.h"

namespace rpt {

enum class BandType { PageHeader, PageFooter, ReportTitle, MasterData, DetailData, ReportSummary };
enum class ObjectKind { Text, Picture, RichText, Line, Rectangle, Barcode, QrCode, CrossTab };
enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

QString bandTypeName(BandType t);        // "PageHeader" ...
bool bandTypeFromName(const QString& name, BandType* t);
QString objectKindName(ObjectKind k);    // "text", "picture", "rich", "line", "rect", "barcode", "qr", "cross"
bool objectKindFromName(const QString& name, ObjectKind* k);
// The caption of a kind in the designer ("Testo", "Immagine" ...).
QString objectKindCaption(ObjectKind k);
QString bandTypeCaption(BandType t);

struct PageSetup {
  QString paper = QStringLiteral("A4");  // "A4", "A5", "Letter" or "Custom"
  double width = 210, height = 297;      // of the paper standing upright
  bool landscape = false;
  double left = 10, top = 10, right = 10, bottom = 10;
  int copies = 1;
  // The sheet as it prints (width and height swapped in landscape).
  double pageWidth() const { return landscape ? height : width; }
  double pageHeight() const { return landscape ? width : height; }
};

// The content of a cross-table object: column captions and, row by row, the
// text of each cell. It is not part of the template: the program fills it
// before the object prints (Report::OnBeforePrint), rows in their print order.
struct CrossCells {
  QStringList columns;
  std::vector<QStringList> rows;  // a short row leaves its last cells empty
};

// One object of a band. One structure for every kind: the fields a kind does
// not use stay at their defaults and are neither saved nor shown.
struct ReportObject {
  ObjectKind kind = ObjectKind::Text;
  QString name;
  double left = 0, top = 0, width = 50, height = 5;
  bool visible = true;
  // text: the text with [expression] parts; barcode and qr: the expression of the data
  QString text;
  QString fontName = QStringLiteral("Arial");
  double fontSize = 10;
  bool bold = false, italic = false, underline = false;
  QColor color = Qt::black;
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Top;
  bool wordWrap = true;
  bool stretch = false;  // text and rich: the object grows to its content, the band with it
  bool frame = false;    // text: a frame around the object
  double lineWidth = 0.2;  // line, rect, frame
  QColor fill;             // rect: invalid = no fill
  QByteArray data;         // picture: PNG/JPEG bytes; rich: the RTF
  bool keepAspect = true;  // picture
  QString symbology = QStringLiteral("code128");  // barcode
  bool showText = true;                           // barcode: the human-readable line
  QString level = QStringLiteral("M");            // qr: error correction L, M, Q, H
  // cross: a grid of a header row and one row per entry, as wide as the object
  // (columns share it by their content), as tall as its rows; rows that do not
  // fit go on to the next pages. Font, size, colour and line width apply.
  std::shared_ptr<const CrossCells> cells;
};

struct Band {
  BandType type = BandType::MasterData;
  QString name;
  double height = 10;
  QString dataSet;       // MasterData and DetailData: the data set by its user name ("DMClt.IBAn")
  bool startNewPage = false;
  std::vector<ReportObject> objects;
};

struct Variable {
  QString name;        // "Cognome", or with its double quotes "\"Cognome\""
  QString expression;  // e.g. 'Rossi' (a text literal) or a field
};

class Template {
public:
  PageSetup page;
  std::vector<Band> bands;
  std::vector<Variable> variables;

  bool isEmpty() const { return bands.empty() && variables.empty(); }
  void clear() { *this = Template(); }

  ReportObject* findObject(const QString& name);
  const ReportObject* findObject(const QString& name) const;
  Band* findBand(const QString& name);
  const Band* findBand(const QString& name) const;
  Band* bandOf(const QString& objectName);

  // Variables are matched by exact name (the quoted and the bare form are two variables).
  Variable* findVariable(const QString& name);
  const Variable* findVariable(const QString& name) const;
  void setVariable(const QString& name, const QString& expression);  // adds when missing

  // A name of the form prefix + number not used by any band or object.
  QString uniqueName(const QString& prefix) const;
  // Objects and bands in template order.
  QStringList objectNames() const;
};

// --- properties by name: the file format and the designer's property grid
// read and write every property through these, so both agree on names and
// values. Values are texts: numbers with a dot, Booleans "1"/"0", colours "#rrggbb".

// The properties of an object of that kind, in display order ("name", "left" ...).
QStringList objectPropertyNames(ObjectKind kind);
QString objectProperty(const ReportObject& o, const QString& name);
// Throws FormatError (Italian) for an unknown property or a bad value.
void setObjectProperty(ReportObject& o, const QString& name, const QString& value);

QStringList bandPropertyNames();
QString bandProperty(const Band& b, const QString& name);
void setBandProperty(Band& b, const QString& name, const QString& value);

QStringList pagePropertyNames();
QString pageProperty(const PageSetup& p, const QString& name);
void setPageProperty(PageSetup& p, const QString& name, const QString& value);

// Standard paper sizes in millimetres (upright); false for an unknown name.
bool paperSize(const QString& paper, double* width, double* height);

}  // namespace rpt
