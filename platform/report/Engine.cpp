/*
 * Turns a report template and its data sets into finished pages of positioned items, and paints
 * those pages. Prepare() checks the margins, parses the texts and ties sums to bands, then walks
 * the bands once, or a second time when a text needs the total page count. For a printed band, the
 * current data row is evaluated into a layout relative to the band's top, and that layout is then
 * placed on the page, moved to a new one or split. Page position, line number, running sums and
 * the current page are shared state, so the order of steps in a pass matters. RenderPage() needs
 * only a prepared page and a scale, and evaluates nothing.
 */
#include "Engine.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTime>

#include "Codes.h"
#include "DataSet.h"
#include "Expression.h"
#include "RichText.h"
#include "ImageData.h"

namespace rpt {

// The one device against which fonts and texts are measured, so that line breaks do not depend on
// the screen or printer painting later. It is never deleted, because the rich text documents of a
// prepared report keep a pointer to it.
QPaintDevice* MeasureDevice() {
  static QImage* device = [] {
    auto* img = new QImage(4, 4, QImage::Format_RGB32);
    // 96 dpi in dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780.
    const int dpm = int(96 / 0.0254 + 0.5);
    img->setDotsPerMeterX(dpm);
    img->setDotsPerMeterY(dpm);
    return img;
  }();
  return device;
}

// Items are separated by a newline and pages by a form feed. A page without text still adds an
// empty entry, so three pages give two form feeds whatever they hold.
QString PreparedReport::plainText() const {
  QStringList pageTexts;
  for (const PreparedPage& p : pages) {
    QStringList texts;
    for (const PreparedItem& i : p.items)
      if (!i.plainText.isEmpty()) texts << i.plainText;
    pageTexts << texts.join(QLatin1Char('\n'));
  }
  return pageTexts.join(QLatin1Char('\f'));
}

namespace {

constexpr double kPadX = 2, kPadY = 1;  // text inside its object, units
// startPage() throws at this limit, which also ends a print that would go on adding pages.
constexpr int kMaxPages = 20000;
// Nesting of variables inside variables; beyond it variable() takes the reference as circular.
constexpr int kMaxVariableDepth = 32;

// The addresses of the nodes in these parts are the keys of m_aggregates, so an entry has to stay
// in the cache as long as the engine runs.
struct CompiledText {
  std::vector<TextPart> parts;
  bool plain = true;  // no expression: the text as it stands
};

// One SUM call. The band is an index into the template's bands, -1 while undecided; the sum is
// null until a row of that band prints.
struct Aggregate {
  int band = -1;
  ExprPtr arg;
  QVariant sum;
};

struct LineSpan {
  double top, bottom;
};

// A band evaluated for one row, not yet on a page. Only y is relative: x already includes the
// page's left margin.
struct BandLayout {
  std::vector<PreparedItem> items;  // y relative to the band's top
  double height = 0;
  std::vector<LineSpan> lines;  // text lines that a page break must not cut
};

QString objectError(const QString& object, const QString& message) {
  return QStringLiteral("Oggetto %1: %2").arg(object, message);
}

Qt::Alignment alignment(HAlign a) {
  switch (a) {
    case HAlign::Center: return Qt::AlignHCenter;
    case HAlign::Right: return Qt::AlignRight;
    case HAlign::Justify: return Qt::AlignJustify;
    case HAlign::Left: break;
  }
  return Qt::AlignLeft;
}

// Takes off one pair of double quotes. The size test keeps a single quote character, which both
// starts and ends with a quote, as it is.
QString unquote(const QString& part) {
  if (part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))
    return part.mid(1, part.size() - 2);
  return part;
}

// Evaluate() calls back into this class: resolve() for names and aggregate() for sums. It keeps
// references to the input and pointers into the template, so neither may go away or have its bands
// or variables rearranged while it runs.
class Engine : public EvalContext {
public:
  explicit Engine(const EngineInput& in) : m_in(in), m_t(*in.model) {
    for (const Variable& v : m_t.variables) m_variables.insert(v.name, &v);
  }

  PreparedReport run() {
    const PageSetup& ps = m_t.page;
    m_pageSize = QSizeF(ps.pageWidth() * UnitsPerMm, ps.pageHeight() * UnitsPerMm);
    m_left = ps.left * UnitsPerMm;
    m_top = ps.top * UnitsPerMm;
    m_bottom = m_pageSize.height() - ps.bottom * UnitsPerMm;
    // At least one unit must remain between the margins in both directions, otherwise layout would
    // work with widths and heights of zero or less.
    if (m_left + ps.right * UnitsPerMm >= m_pageSize.width() - 1 || m_top >= m_bottom - 1)
      throw FormatError(QStringLiteral("I margini della pagina non lasciano spazio per la stampa"));
    compile();
    pass();
    // Tested after the first pass and not before, because a text set by beforePrint is compiled
    // only while printing and may be the one that asks for the total. The first pass prints the
    // total as 0 and only serves to count pages; the second repeats everything, so beforePrint and
    // getValue are called again.
    if (m_needsTotal) {
      m_total = int(m_pages.size());
      pass();
    }
    PreparedReport r;
    r.setup = ps;
    r.pages = std::move(m_pages);
    return r;
  }

  // A single name is looked up as a built-in, then as a variable, then through getValue, so a
  // variable cannot replace PAGE# but does hide a value of the owner. With several parts the last
  // is the field and the others form the data set's name: A.B.C is field C of data set "A.B". A
  // name not found is logged and prints empty.
  QVariant resolve(const ExprNode& ref) override {
    const QStringList& parts = ref.parts;
    if (parts.size() == 1) {
      const QString& p = parts[0];
      // A quoted name is never a built-in, so a variable stored as "Date", quotes included, can
      // still be reached.
      if (!p.startsWith(QLatin1Char('"'))) {
        const QString u = p.toUpper();
        if (u == QLatin1String("DATE")) return QDate::currentDate();
        if (u == QLatin1String("TIME")) return QTime::currentTime().toString(QStringLiteral("hh:mm"));
        // startPage() adds the page before anything is built for it, so the size is the current
        // page's number, counted from 1.
        if (u == QLatin1String("PAGE#") || u == QLatin1String("PAGE")) return qint64(m_pages.size());
        if (u == QLatin1String("TOTALPAGES#")) return qint64(m_total);
        if (u == QLatin1String("LINE#")) return qint64(m_line);
      }
      if (m_variables.contains(p)) return variable(p);
      if (QVariant v; m_in.getValue && m_in.getValue(p, v)) return v;
      unknown(ReferenceText(ref));
      return {};
    }
    QStringList setParts;
    for (int i = 0; i + 1 < parts.size(); ++i) setParts << unquote(parts[i]);
    const QString setName = setParts.join(QLatin1Char('.'));
    // The input's data sets are looked up by upper-case name, so the template may write them in
    // either case.
    ds::DataSet* d = m_in.dataSets.value(setName.toUpper());
    if (!d) {
      unknown(ReferenceText(ref));
      return {};
    }
    if (!d->active()) {
      unknown(ReferenceText(ref) + QStringLiteral(" (data set chiuso)"));
      return {};
    }
    ds::Field* f = d->findField(unquote(parts.last()));
    if (!f) {
      unknown(ReferenceText(ref));
      return {};
    }
    // The field exists but there is no row to read: null, and nothing to log.
    if (d->isEmpty()) return {};
    return f->value();
  }

  // A call is recognised by its node's address, not by its text. One that compile() did not
  // register gives null.
  QVariant aggregate(const ExprNode& call) override {
    auto it = m_aggregates.find(&call);
    return it == m_aggregates.end() ? QVariant() : it->sum;
  }

private:
  // --- compiling: every text is parsed once, every sum finds its band
  void compile() {
    // Becomes the last master band of the whole template, wherever the object with the sum stands.
    int lastMaster = -1;
    for (int b = 0; b < int(m_t.bands.size()); ++b) {
      const Band& band = m_t.bands[size_t(b)];
      if (band.type == BandType::MasterData) lastMaster = b;
      // Only a missing data set stops the print here. One that exists but is closed is left to
      // iterate(), which logs it and prints no rows.
      if (!band.dataSet.isEmpty() && (band.type == BandType::MasterData || band.type == BandType::DetailData) &&
          !m_in.dataSets.value(band.dataSet.toUpper()))
        throw FormatError(QStringLiteral("Banda %1: data set \"%2\" non trovato").arg(band.name, band.dataSet));
      for (const ReportObject& o : band.objects) {
        // Rich text is parsed only when it prints, so its raw bytes are searched instead. A match
        // in ordinary wording costs no more than a second pass.
        if (o.kind == ObjectKind::RichText && QString::fromLatin1(o.data).contains(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive))
          m_needsTotal = true;
        if (o.kind != ObjectKind::Text && o.kind != ObjectKind::Barcode && o.kind != ObjectKind::QrCode) continue;
        const CompiledText& c = compiled(o.name, o.text);
        for (const TextPart& part : c.parts) registerSums(part.expr, o.name, b);
      }
    }
    // Sums outside a data band that name no band, such as a total in the report summary, follow
    // the last master band. With no master band they stay at -1 and the print is refused below.
    for (auto it = m_aggregates.begin(); it != m_aggregates.end(); ++it)
      if (it->band < 0) it->band = lastMaster;
    for (const Aggregate& a : std::as_const(m_aggregates))
      if (a.band < 0)
        throw ExpressionError(QStringLiteral("SUM senza una banda di dati a cui riferirsi"));
  }

  // Objects with the same text share one entry and its nodes. The returned reference points into
  // the hash, so no other text may be compiled while it is in use.
  const CompiledText& compiled(const QString& object, const QString& text) {
    auto it = m_compiled.find(text);
    if (it != m_compiled.end()) return *it;
    CompiledText c;
    try {
      c.parts = ParseText(text);
    } catch (const ExpressionError& e) {
      throw ExpressionError(objectError(object, e.message()));
    }
    for (const TextPart& p : c.parts)
      if (p.expr) {
        c.plain = false;
        VisitNodes(p.expr, [this](const ExprNode& n) {
          if (n.kind == ExprNode::Reference && n.parts.size() == 1 &&
              n.parts[0].compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0)
            m_needsTotal = true;
        });
      }
    return *m_compiled.insert(text, std::move(c));
  }

  void registerSums(const ExprPtr& expr, const QString& object, int bandIndex) {
    VisitNodes(expr, [&](const ExprNode& n) {
      // A node may come by again through another object with the same text; it keeps the entry it
      // has.
      if (n.kind != ExprNode::Call || n.function != QLatin1String("SUM") || m_aggregates.contains(&n)) return;
      Aggregate a;
      a.arg = n.args[0];
      const QString bandName = n.value.toString();
      if (!bandName.isEmpty()) {
        const Band* target = m_t.findBand(bandName);
        if (!target || (target->type != BandType::MasterData && target->type != BandType::DetailData))
          throw ExpressionError(objectError(object, QStringLiteral("banda di dati \"%1\" sconosciuta in SUM").arg(bandName)));
        // The band's position from its address, which relies on findBand() returning an element of
        // the template's own list.
        a.band = int(target - m_t.bands.data());
      } else {
        const BandType own = m_t.bands[size_t(bandIndex)].type;
        // Without a band name a sum belongs to the data band it stands in; elsewhere -1 leaves the
        // choice to the end of compile().
        a.band = own == BandType::MasterData || own == BandType::DetailData ? bandIndex : -1;
      }
      m_aggregates.insert(&n, a);
    });
  }

  // --- values
  void unknown(const QString& name) {
    // Logged once per pass, not once per row; pass() clears the set.
    if (m_logged.contains(name)) return;
    m_logged.insert(name);
    Log(QStringLiteral("Stampa: nome sconosciuto \"%1\" (stampato vuoto)").arg(name));
  }

  // The name must be one of m_variables, which resolve() has checked. The value is computed afresh
  // at each use, since it may depend on the current row or page; only the parsed expression is
  // cached.
  QVariant variable(const QString& name) {
    // If A refers to B and B to A, the depth grows by one at each step until it reaches 32; the
    // innermost value is then null and the print goes on.
    if (m_depth >= kMaxVariableDepth) {
      unknown(name + QStringLiteral(" (riferimento circolare)"));
      return {};
    }
    const Variable* v = m_variables.value(name);
    if (v->expression.trimmed().isEmpty()) return QString();
    ExprPtr e;
    auto it = m_variableExprs.find(v->expression);
    if (it != m_variableExprs.end()) {
      e = *it;
    } else {
      try {
        e = ParseExpression(v->expression);
      } catch (const ExpressionError& err) {
        throw ExpressionError(QStringLiteral("Variabile %1: %2").arg(name, err.message()));
      }
      m_variableExprs.insert(v->expression, e);
    }
    // A value that is a double-quoted name of nothing prints as written, quotes included.
    if (e->kind == ExprNode::Reference && e->parts.size() == 1 && e->parts[0].startsWith(QLatin1Char('"')) &&
        !m_variables.contains(e->parts[0]))
      return e->parts[0];
    // The guard lowers the depth also when Evaluate() throws; otherwise a failure would leave less
    // depth for later variables.
    ++m_depth;
    struct Guard {
      int& d;
      ~Guard() { --d; }
    } guard{m_depth};
    return Evaluate(*e, *this);
  }

  // A value as a text shows it: times in the report's own format.
  QString textOf(const QVariant& v) const {
    // Only real time values take this format. The built-in TIME is already a text in hh:mm and
    // goes past it.
    if (!m_in.timeFormat.isEmpty() && v.metaType().id() == QMetaType::QTime) return v.toTime().toString(m_in.timeFormat);
    return FormatValue(v);
  }

  QString evaluate(const QString& object, const CompiledText& c, const QString& source) {
    // The source itself is returned, not the parsed literals put together again.
    if (c.plain) return source;
    QString out;
    for (const TextPart& p : c.parts) {
      if (!p.expr) {
        out += p.literal;
        continue;
      }
      try {
        out += textOf(Evaluate(*p.expr, *this));
      } catch (const ExpressionError& e) {
        throw ExpressionError(objectError(object, e.message()));
      }
    }
    return out;
  }

  // --- fonts and pictures
  QFont fontOf(const ReportObject& o) {
    // Every attribute set on the font below must be part of the key, or objects that differ only
    // in that attribute would share a font.
    const QString key = QStringLiteral("%1|%2|%3%4%5").arg(o.fontName).arg(o.fontSize).arg(o.bold).arg(o.italic).arg(o.underline);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return *it;
    QFont f(o.fontName);
    f.setPointSizeF(o.fontSize);
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setUnderline(o.underline);
    // Hinting fits glyph widths to one pixel size; without it the widths measured here still hold
    // when the page is painted at another scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Bound to the measuring device so that points convert at 96 dpi: 10 pt is 13.33 units high on
    // paper or screen alike.
    return *m_fonts.insert(key, QFont(f, MeasureDevice()));
  }

  QImage pictureOf(const QByteArray& data) {
    // Keyed by the bytes' address: the entry keeps the bytes, so that address is
    // never reused by other bytes (a picture set before printing, then freed).
    const QString key = QString::number(quintptr(data.constData())) + QLatin1Char(':') + QString::number(data.size());
    auto it = m_pictures.find(key);
    if (it != m_pictures.end()) return it->second;
    // An unreadable picture is stored too, as a null image, so it is logged once and not for every
    // row.
    QImage img;
    if (!data.isEmpty() && !ui::LoadImageData(img, data)) Log(QStringLiteral("Stampa: immagine non leggibile"));
    return m_pictures.insert(key, {data, img})->second;
  }

  // --- one band
  BandLayout buildBand(const Band& band) {
    // Evaluates the band's objects against the current row without touching the page. The band's
    // own height is a minimum: an item that reaches lower, by its position or by stretching, makes
    // the band taller.
    BandLayout bl;
    bl.height = band.height * UnitsPerMm;
    for (const ReportObject& source : band.objects) {
      const ReportObject* o = &source;
      ReportObject copy;
      // The handler gets a copy, so what it changes holds for this one printing and the next row
      // starts from the template again.
      if (m_in.beforePrint) {
        copy = source;
        m_in.beforePrint(copy);
        o = &copy;
      }
      if (!o->visible) continue;
      const QRectF rect(m_left + o->left * UnitsPerMm, o->top * UnitsPerMm, o->width * UnitsPerMm,
                        o->height * UnitsPerMm);
      PreparedItem item;
      item.name = o->name;
      item.rect = rect;
      item.color = o->color;
      switch (o->kind) {
        case ObjectKind::Text: textItem(*o, item, bl); break;
        case ObjectKind::RichText: richItem(*o, item, bl); break;
        case ObjectKind::Picture:
          item.kind = PreparedItem::Picture;
          item.image = pictureOf(o->data);
          break;
        case ObjectKind::Line:
          item.kind = PreparedItem::Line;
          item.line = QLineF(rect.topLeft(), rect.topLeft() + QPointF(rect.width(), rect.height()));
          item.penWidth = o->lineWidth * UnitsPerMm;
          break;
        case ObjectKind::Rectangle:
          item.kind = PreparedItem::Rect;
          item.penWidth = o->lineWidth * UnitsPerMm;
          item.fill = o->fill;
          break;
        case ObjectKind::CrossTab:
          // A cross-table adds its cells to the layout itself, so the shared code after the switch
          // is skipped.
          crossItems(*o, rect, bl);
          continue;
        case ObjectKind::Barcode:
        case ObjectKind::QrCode: {
          const QString data = evaluate(o->name, compiled(o->name, o->text), o->text);
          QString error;
          const bool ok = o->kind == ObjectKind::Barcode ? MakeBarcode(o->symbology, data, o->showText, rect, item, &error)
                                                         : MakeQrCode(o->level, data, rect, item, &error);
          // A code that cannot be made, for example from unsuitable data, is logged and left out
          // while the rest of the band prints.
          if (!ok) {
            Log(QStringLiteral("Stampa: oggetto %1: %2").arg(o->name, error));
            continue;
          }
          break;
        }
      }
      // Read after the switch, because the text and rich text cases may have stretched the
      // rectangle.
      bl.height = qMax(bl.height, item.rect.bottom());
      bl.items.push_back(std::move(item));
    }
    return bl;
  }

  void textItem(const ReportObject& o, PreparedItem& item, BandLayout& bl) {
    layoutText(o, evaluate(o.name, compiled(o.name, o.text), o.text), item, bl);
  }

  // A text as it stands (no expressions) laid out in the item's rectangle.
  void layoutText(const ReportObject& o, QString text, PreparedItem& item, BandLayout& bl) {
    item.kind = PreparedItem::Text;
    item.plainText = text;
    // The pairs go first, or each would become two breaks. QTextLayout lays out a single paragraph
    // and breaks lines at the line separator, not at a newline.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(text, fontOf(o), MeasureDevice());
    QTextOption opt(alignment(o.halign));
    opt.setWrapMode(o.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(opt);
    // At least one unit, so that an object narrower than its padding still gets a valid line
    // width.
    const double width = qMax(1.0, item.rect.width() - 2 * kPadX);
    double h = 0, widest = 0;
    layout->beginLayout();
    for (;;) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, h));
      h += line.height();
      widest = qMax(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    const double content = h + 2 * kPadY;
    // Stretching only grows the object; a short text leaves its height as designed.
    if (o.stretch && content > item.rect.height()) item.rect.setHeight(content);
    double dy = kPadY;
    // Negative when the text is taller than the object: it then overhangs equally above and below,
    // and the clip cuts both ends.
    if (o.valign == VAlign::Center) dy = (item.rect.height() - h) / 2;
    else if (o.valign == VAlign::Bottom) dy = item.rect.height() - h - kPadY;
    item.offset = QPointF(kPadX, dy);
    // Clipped only when something sticks out; half a unit allows for rounding. The extra unit
    // around the rectangle keeps the frame's outer edge from being cut.
    if (content > item.rect.height() + 0.5 || widest > width + 0.5) item.clip = item.rect.adjusted(-1, -1, 1, 1);
    if (o.frame) {
      item.frame = true;
      item.penWidth = o.lineWidth * UnitsPerMm;
    }
    // The final line positions within the band, for split(). They must be taken after stretching
    // and vertical alignment, which both decide dy.
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine l = layout->lineAt(i);
      const double top = item.rect.top() + dy + l.y();
      bl.lines.push_back({top, top + l.height()});
    }
    item.layout = std::move(layout);
  }

  // A cross-table: a bold header row, then a row per entry; each cell a framed
  // text. Columns share the object's width in proportion to their widest text
  // (header included, at least a tenth of an even share); rows are as tall as
  // their tallest cell, and the band grows to hold them all.
  void crossItems(const ReportObject& o, const QRectF& rect, BandLayout& bl) {
    if (!o.cells || o.cells->columns.isEmpty()) return;
    const CrossCells& cells = *o.cells;
    const int n = int(cells.columns.size());
    // Cells are laid out as ordinary texts with the object's own font, colour and alignment;
    // stretching lets a row find its height.
    ReportObject cell = o;
    cell.kind = ObjectKind::Text;
    cell.frame = true;
    cell.stretch = true;
    cell.wordWrap = true;
    ReportObject head = cell;
    head.bold = true;
    std::vector<double> widest(size_t(n), 0);
    {
      const QFontMetricsF fb(fontOf(head), MeasureDevice()), fm(fontOf(cell), MeasureDevice());
      for (int c = 0; c < n; ++c) widest[size_t(c)] = fb.horizontalAdvance(cells.columns[c]);
      for (const QStringList& row : cells.rows)
        for (int c = 0; c < n && c < row.size(); ++c)
          widest[size_t(c)] = qMax(widest[size_t(c)], fm.horizontalAdvance(row[c]));
    }
    double total = 0;
    const double floor = rect.width() / n / 10;
    // Padding plus one spare unit is added to the text's width, then the floor applies. Width 300
    // with three columns gives a floor of 10; texts 35, 95 and 0 wide become 40, 100 and 10, in
    // total 150, so the scale is 2 and the columns are 80, 200 and 20.
    for (double& w : widest) total += (w = qMax(w + 2 * kPadX + 1, floor));
    const double scale = rect.width() / total;
    // One more edge than columns, so that neighbouring cells share exactly the same edge.
    std::vector<double> x(size_t(n) + 1, rect.left());
    for (int c = 0; c < n; ++c) x[size_t(c) + 1] = x[size_t(c)] + widest[size_t(c)] * scale;
    double y = rect.top();
    auto addRow = [&](const ReportObject& style, const QStringList& texts) {
      const size_t first = bl.items.size();
      double h = 0;
      for (int c = 0; c < n; ++c) {
        PreparedItem item;
        item.name = o.name;
        item.color = o.color;
        item.rect = QRectF(x[size_t(c)], y, x[size_t(c) + 1] - x[size_t(c)], 0);
        layoutText(style, c < texts.size() ? texts[c] : QString(), item, bl);
        h = qMax(h, item.rect.height());
        bl.items.push_back(std::move(item));
      }
      // The row's height is known only after its last cell, so the cells just added are all set to
      // it and their frames line up.
      for (size_t i = first; i < bl.items.size(); ++i) bl.items[i].rect.setHeight(h);
      bl.lines.push_back({y, y + h});  // a page break falls between rows
      y += h;
    };
    addRow(head, cells.columns);
    for (const QStringList& row : cells.rows) addRow(cell, row);
    bl.height = qMax(bl.height, y);
  }

  void richItem(const ReportObject& o, PreparedItem& item, BandLayout& bl) {
    item.kind = PreparedItem::Rich;
    auto doc = std::make_shared<QTextDocument>();
    // Set before the text is read and measured, so that the document uses the same resolution as
    // the plain texts.
    doc->documentLayout()->setPaintDevice(MeasureDevice());
    QFont base(QStringLiteral("Arial"));
    base.setPointSizeF(10);
    base.setHintingPreference(QFont::PreferNoHinting);
    doc->setDefaultFont(base);
    doc->setUndoRedoEnabled(false);
    richtext::ReadRtf(o.data, doc.get());
    // Values have other lengths than their tokens, so they go in before the width is set and the
    // height is read.
    expandTokens(o.name, *doc);
    doc->setDocumentMargin(kPadX);
    doc->setTextWidth(item.rect.width());
    const double h = doc->documentLayout()->documentSize().height();
    if (o.stretch && h > item.rect.height()) item.rect.setHeight(h);
    if (h > item.rect.height() + 0.5) item.clip = item.rect;
    item.plainText = doc->toPlainText();
    // The line positions of the finished document, moved into the band, so that split() can break
    // rich text between lines as well.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      const QRectF br = doc->documentLayout()->blockBoundingRect(b);
      if (QTextLayout* l = b.layout())
        for (int i = 0; i < l->lineCount(); ++i) {
          const QTextLine line = l->lineAt(i);
          const double top = item.rect.top() + br.top() + line.y();
          bl.lines.push_back({top, top + line.height()});
        }
    }
    item.doc = std::move(doc);
  }

  // The [expression] tokens of a rich text, replaced by their values in the
  // format of their opening bracket.
  void expandTokens(const QString& object, QTextDocument& doc) {
    // Blocks and the tokens in them are replaced from last to first, because a replacement shifts
    // only what follows it. In "a [X] b [Y]" the tokens are at 2 to 4 and 8 to 10; replacing the
    // second first leaves the first where it was found.
    for (QTextBlock b = doc.lastBlock(); b.isValid(); b = b.previous()) {
      const QString text = b.text();
      if (!text.contains(QLatin1Char('['))) continue;
      struct Span {
        int start, end;  // '[' and ']'
      };
      std::vector<Span> spans;
      for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('[')) continue;
        const int j = ClosingBracket(text, i);
        if (j < 0)
          throw ExpressionError(objectError(object, QStringLiteral("parentesi quadra non chiusa nel testo \"%1\"").arg(text.mid(i, 60))));
        spans.push_back({i, j});
        // Scanning resumes after the closing bracket, so a bracket inside a token belongs to its
        // expression.
        i = j;
      }
      for (auto s = spans.rbegin(); s != spans.rend(); ++s) {
        const QString inner = text.mid(s->start + 1, s->end - s->start - 1);
        QString value;
        try {
          value = textOf(Evaluate(*ParseExpression(inner), *this));
        } catch (const ExpressionError& e) {
          throw ExpressionError(objectError(object, e.message()));
        }
        // insertText() would start a new paragraph at a newline, while a line separator keeps the
        // value inside the token's paragraph.
        value.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        value.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextCursor at(&doc);
        // A cursor reports the format of the character before it, so it must stand just after the
        // opening bracket.
        at.setPosition(b.position() + s->start + 1);
        const QTextCharFormat fmt = at.charFormat();
        QTextCursor c(&doc);
        c.setPosition(b.position() + s->start);
        // With the whole token selected, brackets included, the insertion replaces it.
        c.setPosition(b.position() + s->end + 1, QTextCursor::KeepAnchor);
        c.insertText(value, fmt);
      }
    }
  }

  // --- pages
  void pass() {
    // Clears what an earlier pass left behind, apart from m_total, which the second pass needs.
    // Sums restart here and nowhere else, so they run through the whole report.
    m_pages.clear();
    m_logged.clear();
    for (auto it = m_aggregates.begin(); it != m_aggregates.end(); ++it) it->sum = QVariant();
    const Band *title = nullptr, *summary = nullptr;
    m_header = m_footer = nullptr;
    // Of each of these four band types the first in the template counts; further ones do not
    // print.
    for (const Band& b : m_t.bands) {
      if (b.type == BandType::ReportTitle && !title) title = &b;
      if (b.type == BandType::ReportSummary && !summary) summary = &b;
      if (b.type == BandType::PageHeader && !m_header) m_header = &b;
      if (b.type == BandType::PageFooter && !m_footer) m_footer = &b;
    }
    m_footerHeight = m_footer ? m_footer->height * UnitsPerMm : 0;
    if (m_bottom - m_footerHeight <= m_top + 1)
      throw FormatError(QStringLiteral("Il piè di pagina non lascia spazio per la stampa"));
    m_line = 0;
    // The first page starts without its header, so that the report title can be printed above it.
    startPage(true);
    if (title) printBand(*title, -1);
    if (m_header) printFixed(*m_header);
    for (int i = 0; i < int(m_t.bands.size()); ++i) {
      const Band& master = m_t.bands[size_t(i)];
      if (master.type != BandType::MasterData) continue;
      std::vector<int> details;
      // A master band owns the detail bands that follow it, up to the next master band.
      for (int j = i + 1; j < int(m_t.bands.size()) && m_t.bands[size_t(j)].type != BandType::MasterData; ++j)
        if (m_t.bands[size_t(j)].type == BandType::DetailData) details.push_back(j);
      iterate(master, [&] {
        printBand(master, i);
        for (int d : details) {
          // The detail rows count their own LINE#, so the master row's number is put back after
          // each detail band.
          const int masterLine = m_line;
          iterate(m_t.bands[size_t(d)], [&] { printBand(m_t.bands[size_t(d)], d); });
          m_line = masterLine;
        }
      });
    }
    if (summary) printBand(*summary, -1);
    finishPage();
  }

  void iterate(const Band& band, const std::function<void()>& perRow) {
    // A data band without a data set prints once, as if it had a single row.
    if (band.dataSet.isEmpty()) {
      m_line = 1;
      perRow();
      return;
    }
    ds::DataSet* d = m_in.dataSets.value(band.dataSet.toUpper());
    if (!d || !d->active()) {
      unknown(band.dataSet + QStringLiteral(" (data set chiuso)"));
      return;
    }
    if (d->isEditing()) {
      // Moving would post a pending edit: the row being edited prints alone.
      m_line = 1;
      perRow();
      return;
    }
    // The data set goes back to its row afterwards, also when printing fails.
    struct Restore {
      ds::DataSet* d;
      ds::Bookmark b;
      // May run while an exception is already on its way, and a second one leaving a destructor
      // would end the program, so a failed return to the row is swallowed.
      ~Restore() {
        try {
          if (b.isValid() && d->bookmarkValid(b)) d->gotoBookmark(b);
        } catch (...) {
        }
      }
    } restore{d, d->bookmark()};
    // Counted apart from m_line, which the bands printed inside perRow also set.
    int line = 0;
    for (d->first(); !d->eof(); d->next()) {
      m_line = ++line;
      perRow();
    }
  }

  void startPage(bool first) {
    if (int(m_pages.size()) >= kMaxPages)
      throw FormatError(QStringLiteral("La stampa supera %1 pagine").arg(kMaxPages));
    m_pages.push_back(PreparedPage{m_pageSize, {}});
    m_y = m_top;
    // False means the page has nothing but its header, so a further page break would gain no room.
    m_pageHasData = false;
    if (!first && m_header) printFixed(*m_header);
  }

  // Called when a page is complete, so the footer's expressions see the row and the sums of that
  // moment. It prints in the room reserved at the page's foot and is clipped there, even if its
  // content has grown taller.
  void finishPage() {
    if (!m_footer) return;
    const double y = m_bottom - m_footerHeight;
    BandLayout bl = buildBand(*m_footer);
    place(bl, y, 0, bl.height, QRectF(0, y, m_pageSize.width(), m_footerHeight));
  }

  void newPage() {
    finishPage();
    startPage(false);
  }

  // The lowest y that bands may reach: the footer begins here, also on pages where it is yet to be
  // printed.
  double limit() const { return m_bottom - m_footerHeight; }

  // Header bands: never split, cut at the page's end.
  void printFixed(const Band& band) {
    BandLayout bl = buildBand(band);
    const double h = qMin(bl.height, limit() - m_y);
    place(bl, m_y, 0, h, h < bl.height ? QRectF(0, m_y, m_pageSize.width(), h) : QRectF());
    m_y += h;
  }

  void printBand(const Band& band, int index) {
    // Done before the sums are updated, so the footer of the page being closed does not yet
    // include the new row.
    if (band.startNewPage && m_pageHasData) newPage();
    // Added before the band is built, so a SUM in its own band includes the current row: values
    // 10, 20 and 30 print as 10, 30 and 60. Fixed bands pass -1 and add nothing.
    for (Aggregate& a : m_aggregates)
      if (a.band == index && index >= 0) a.sum = AddNumbers(a.sum, Evaluate(*a.arg, *this));
    BandLayout bl = buildBand(band);
    const double h = bl.height;
    if (m_y + h > limit() + 0.01) {
      // The room a new page offers below its header. With limit 1000, top 40 and a header of 60 it
      // is 900: a band of 300 at y 800 moves to the next page, while one of 950 would not fit
      // there either and is split from where it stands.
      const double fresh = limit() - (m_top + (m_header ? m_header->height * UnitsPerMm : 0));
      if (m_pageHasData && h <= fresh) {
        newPage();
      } else {
        split(bl);
        m_pageHasData = true;
        return;
      }
    }
    place(bl, m_y, 0, h, QRectF());
    m_y += h;
    m_pageHasData = true;
  }

  // A band taller than the room left: slices at line boundaries, one a page.
  void split(const BandLayout& bl) {
    // The height of the band already placed on earlier pages.
    double offset = 0;
    while (offset < bl.height - 0.01) {
      double room = limit() - m_y;
      // A slice of under two units would show nothing useful, so it goes to the next page.
      if (room < 2) {
        newPage();
        room = limit() - m_y;
      }
      double cut = qMin(bl.height, offset + room);
      if (cut < bl.height) {
        // the lowest place above cut that no text line crosses
        double best = -1;
        // The page's end itself is tried along with the bottom of every line above it. With lines
        // at 0-20, 20-40 and 40-60 and room for 50, the cut at 50 goes through the third line, so
        // 40 is taken. Each candidate is tested against all lines, since texts standing side by
        // side may break at different heights.
        std::vector<double> candidates{cut};
        for (const LineSpan& l : bl.lines)
          if (l.bottom > offset && l.bottom <= cut) candidates.push_back(l.bottom);
        for (double c : candidates) {
          bool crosses = false;
          for (const LineSpan& l : bl.lines)
            if (l.top < c - 0.01 && l.bottom > c + 0.01) {
              crosses = true;
              break;
            }
          if (!crosses && c > best) best = c;
        }
        // A line taller than the room offers no cut beyond the offset; it is then cut at the
        // page's end so that the split moves on.
        if (best > offset + 0.5) cut = best;
      }
      place(bl, m_y, offset, cut - offset, QRectF(0, m_y, m_pageSize.width(), cut - offset));
      m_y += cut - offset;
      offset = cut;
      // Only when something is left. After the last slice m_y stays below it and the next band
      // continues on the same page.
      if (offset < bl.height - 0.01) newPage();
    }
  }

  // Items of the band from its height `from` on, `height` of it, at page height y.
  void place(const BandLayout& bl, double y, double from, double height, const QRectF& clip) {
    PreparedPage& page = m_pages.back();
    for (const PreparedItem& source : bl.items) {
      // Items wholly above or below the slice are skipped; one that spans the cut is placed in
      // both slices and clipped.
      if (source.rect.bottom() <= from || source.rect.top() >= from + height) continue;
      PreparedItem item = source;
      // The slice's top goes to y. With y 40 and from 300 the shift is -260, so an item at 310
      // lands at 50. Every coordinate an item holds must be shifted below, or that part of it
      // would stay in band position.
      const double dy = y - from;
      item.rect.translate(0, dy);
      if (!item.clip.isNull()) item.clip.translate(0, dy);
      item.line.translate(0, dy);
      for (QRectF& r : item.bars) r.translate(0, dy);
      for (auto& c : item.captions) c.pos.ry() += dy;
      // A null rectangle means no clipping. An item's own clip is narrowed by the slice's, never
      // replaced.
      if (!clip.isNull()) item.clip = item.clip.isNull() ? clip : item.clip.intersected(clip);
      if (from > 0 && item.kind == PreparedItem::Rich) item.plainText.clear();  // counted once, on its first slice
      page.items.push_back(std::move(item));
    }
  }

  const EngineInput& m_in;
  const Template& m_t;
  QHash<QString, CompiledText> m_compiled;
  QHash<QString, ExprPtr> m_variableExprs;
  QHash<QString, const Variable*> m_variables;
  // Keyed by nodes that m_compiled keeps alive.
  QHash<const ExprNode*, Aggregate> m_aggregates;
  QHash<QString, QFont> m_fonts;
  QHash<QString, std::pair<QByteArray, QImage>> m_pictures;
  QSet<QString> m_logged;
  std::vector<PreparedPage> m_pages;
  const Band *m_header = nullptr, *m_footer = nullptr;
  QSizeF m_pageSize;
  // Page coordinates in units, with y growing downwards; m_y is where the next band goes.
  double m_left = 0, m_top = 0, m_bottom = 0, m_footerHeight = 0, m_y = 0;
  bool m_pageHasData = false, m_needsTotal = false;
  int m_total = 0, m_line = 0, m_depth = 0;
};

}  // namespace

// Each call uses a fresh engine, so no sums, caches or page counts carry over between prints.
PreparedReport Prepare(const EngineInput& input) {
  Engine e(input);
  return e.run();
}

// The scale is device dots per unit. Each save has its restore before the next item, and the
// caller gets its painter back as it was.
void RenderPage(const PreparedPage& page, QPainter& p, double scale) {
  p.save();
  p.scale(scale, scale);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (const PreparedItem& i : page.items) {
    const bool clipped = !i.clip.isNull();
    if (clipped) {
      // Saved for this item alone, so its clip does not reach the following ones.
      p.save();
      p.setClipRect(i.clip, Qt::IntersectClip);
    }
    switch (i.kind) {
      case PreparedItem::Text:
        if (i.frame && i.penWidth > 0) {
          p.setPen(QPen(Qt::black, i.penWidth));
          p.setBrush(Qt::NoBrush);
          p.drawRect(i.rect);
        }
        p.setPen(i.color);
        if (i.layout) i.layout->draw(&p, i.rect.topLeft() + i.offset);
        break;
      case PreparedItem::Rich: {
        if (!i.doc) break;
        p.save();
        // A document draws from its own origin, so the painter moves to the item and the clip is
        // moved back by the same distance.
        p.translate(i.rect.topLeft());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        ctx.clip = clipped ? i.clip.translated(-i.rect.topLeft()) : QRectF(QPointF(0, 0), i.rect.size());
        i.doc->documentLayout()->draw(&p, ctx);
        p.restore();
        break;
      }
      case PreparedItem::Picture: {
        if (i.image.isNull()) break;
        QSizeF s = i.image.size();
        // The largest size that keeps the proportions, then centred: a 200 by 100 picture in a 100
        // by 100 object becomes 100 by 50, with 25 free above and below.
        s.scale(i.rect.size(), Qt::KeepAspectRatio);
        const QRectF target(i.rect.left() + (i.rect.width() - s.width()) / 2, i.rect.top() + (i.rect.height() - s.height()) / 2,
                            s.width(), s.height());
        p.drawImage(target, i.image);
        break;
      }
      case PreparedItem::Line:
        p.setPen(QPen(i.color, i.penWidth));
        p.drawLine(i.line);
        break;
      case PreparedItem::Rect:
        // Without a line width only the fill shows; a pen of width 0 would still draw a thin line
        // in Qt.
        p.setPen(i.penWidth > 0 ? QPen(i.color, i.penWidth) : QPen(Qt::NoPen));
        p.setBrush(i.fill.isValid() ? QBrush(i.fill) : QBrush(Qt::NoBrush));
        p.drawRect(i.rect);
        p.setBrush(Qt::NoBrush);
        break;
      case PreparedItem::Bars: {
        p.save();
        // Smoothed edges would blur the narrow bars and gaps that a scanner has to tell apart.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(i.color);
        for (const QRectF& r : i.bars) p.drawRect(r);
        p.restore();
        p.setPen(i.color);
        for (const auto& c : i.captions) {
          p.setFont(c.font);
          QTextLayout l(c.text, c.font, MeasureDevice());
          l.beginLayout();
          QTextLine line = l.createLine();
          l.endLayout();
          if (line.isValid())
            l.draw(&p, QPointF(c.pos.x() - line.naturalTextWidth() / 2, c.pos.y() - line.ascent()));
        }
        break;
      }
    }
    if (clipped) p.restore();
  }
  p.restore();
}

}  // namespace rpt
