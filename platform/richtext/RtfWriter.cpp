// QTextDocument to RTF. Every run is a group of its own that states all its
// properties, so that no reader has to track state across runs.
#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cmath>

#include "CodePage.h"
#include "Picture.h"
#include "RichText.h"

namespace richtext {

namespace {

using detail::windows1252Byte;

constexpr int kTwipsPerPixel = 15;
constexpr int kListIndentTwips = 720;
// Percentage columns are measured against this width, and columns without a width share what is
// left of it.
constexpr int kTextWidthTwips = 9638;  // 17 cm: an A4 page less 2 cm margins

// Rounds to the nearest twip, halves away from zero: 1.5 px is 22.5 and gives 23.
int twips(double px) { return int(std::lround(px * kTwipsPerPixel)); }

// Builds the body first in m_out and the header last. Fonts and colours get their table numbers
// when a run first uses them, so the tables are complete only once the whole document has been
// walked. frame() splits the document into paragraph() and table(), and table() calls paragraph()
// again for cell contents. An instance serves one write(), since neither m_out nor the tables are
// ever cleared.
class Writer {
public:
  explicit Writer(const QTextDocument* doc) : m_doc(doc) {
    const QFont f = doc->defaultFont();
    m_defaultFamily = f.family();
    // pointSizeF() is not positive for a font sized in pixels; 16 px then becomes 12 points.
    m_defaultPoints = f.pointSizeF() > 0 ? f.pointSizeF() : (f.pixelSize() > 0 ? f.pixelSize() * 0.75 : 12.0);
    // Registered before anything else so that it takes index 0, the font that \deff0 in the header
    // names.
    fontIndex(m_defaultFamily);
  }

  QByteArray write() {
    m_out.reserve(4096);
    frame(m_doc->rootFrame());
    QByteArray head;
    head.reserve(256 + m_out.size());
    head += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
      head += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
      QByteArray name;
      // text() can only append to m_out, so the finished body is parked in name while the font
      // name is escaped into an empty m_out. The second swap restores the body and leaves the
      // escaped name in name. Omitting either swap would mix the two.
      std::swap(name, m_out);
      // A semicolon ends a font table entry, so one inside the name would cut it short.
      text(QString(m_fonts[i]).remove(';'));
      std::swap(name, m_out);
      head += name + ";}";
    }
    // The lone semicolon is the empty entry 0, the automatic colour; the entries of m_colours
    // follow from 1.
    head += "}\n{\\colortbl ;";
    for (QRgb c : m_colours)
      head += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
              QByteArray::number(qBlue(c)) + ';';
    head += "}\n";
    head += m_out;
    head += "}\n";
    return head;
  }

private:
  int fontIndex(const QString& family) {
    const auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.cend()) return *it;
    // The index is the position in m_fonts, which write() emits in order as \fN. Entries must
    // therefore never be removed or reordered.
    const int i = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, i);
    return i;
  }

  int colourIndex(const QColor& c) {  // 1-based: entry 0 is the automatic colour
    // Alpha is forced to opaque, so colours that differ only in transparency share one entry.
    const QRgb rgb = c.rgb() | 0xFF000000;
    const auto it = m_colourIndex.constFind(rgb);
    if (it != m_colourIndex.cend()) return *it;
    m_colours.append(rgb);
    // Taken after the append, so the first colour gets 1.
    const int i = int(m_colours.size());
    m_colourIndex.insert(rgb, i);
    return i;
  }

  // Writes no delimiter after the number. The caller must go on with something that ends it, such
  // as a backslash, a brace, a space or a line break; a digit would be read as part of the value.
  void number(const char* word, int v) {
    m_out += word;
    m_out += QByteArray::number(v);
  }

  // Characters outside ASCII as \'hh when Windows-1252 has them, else \uN
  // with '?' for readers without Unicode.
  void text(QStringView s) {
    for (const QChar qc : s) {
      const char16_t c = qc.unicode();
      switch (c) {
        case '\\': m_out += "\\\\"; continue;
        case '{': m_out += "\\{"; continue;
        case '}': m_out += "\\}"; continue;
        // The space ends the control word and is swallowed by the reader. Without it a following
        // "le" would turn \tab into \table.
        case '\t': m_out += "\\tab "; continue;
        case 0x2028: case 0x2029: case '\n': m_out += "\\line "; continue;
        case 0x00A0: m_out += "\\~"; continue;
        case 0x00AD: m_out += "\\-"; continue;
        case 0x2011: m_out += "\\_"; continue;
        // Stands for an embedded object and has no text of its own; paragraph() writes images
        // through picture().
        case QChar::ObjectReplacementCharacter: continue;
        default: break;
      }
      if (c < 0x20) continue;
      if (c < 0x80) {
        m_out += char(c);
        continue;
      }
      const int b = windows1252Byte(c);
      if (b >= 0) {
        static const char hex[] = "0123456789abcdef";
        // High digit first, so byte 0xE9 gives \'e9. The array has no terminating zero, hence the
        // explicit length in the append.
        const char e[4] = {'\\', '\'', hex[b >> 4], hex[b & 15]};
        m_out.append(e, 4);
      } else {
        number("\\u", c > 32767 ? int(c) - 65536 : int(c));
        m_out += '?';
      }
    }
  }

  QString family(const QTextCharFormat& f) const {
    const QStringList fams = f.fontFamilies().toStringList();
    if (!fams.isEmpty() && !fams.first().isEmpty()) return fams.first();
    return m_defaultFamily;
  }

  // A point size wins over a pixel size, and the document default applies when the format has
  // neither.
  double points(const QTextCharFormat& f) const {
    if (f.fontPointSize() > 0) return f.fontPointSize();
    if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
      return f.intProperty(QTextFormat::FontPixelSize) * 0.75;
    return m_defaultPoints;
  }

  // \plain must come first: it resets the character state, so only properties that are set need
  // writing. The output ends in a bare control word, and the caller has to delimit it before any
  // text.
  void charProps(const QTextCharFormat& f) {
    m_out += "\\plain";
    number("\\f", fontIndex(family(f)));
    // \fs counts half points, so 10.5 points is 21. The floor of 2 keeps tiny sizes at one point.
    number("\\fs", std::max(2, int(std::lround(points(f) * 2))));
    // RTF has only bold or not bold here, so weights from DemiBold up all become \b and lighter
    // ones are not recorded.
    if (f.fontWeight() >= QFont::DemiBold) m_out += "\\b";
    if (f.fontItalic()) m_out += "\\i";
    if (f.fontUnderline()) m_out += "\\ul";
    if (f.fontStrikeOut()) m_out += "\\strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      number("\\cf", colourIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      number("\\highlight", colourIndex(f.background().color()));
    if (f.boolProperty(ProtectedText)) m_out += "\\protect";
  }

  void run(QStringView s, const QTextCharFormat& f) {
    m_out += '{';
    charProps(f);
    // Ends the last control word. The reader consumes just this one space, so spaces at the start
    // of the text survive.
    m_out += ' ';
    text(s);
    m_out += '}';
  }

  // PNG and JPEG bytes kept with the format are written unchanged, which avoids encoding them
  // again. Otherwise the image comes from a decoded DIB or, failing that, from the document's
  // resources, and is encoded as PNG. Every early return happens before m_out is touched, so a
  // picture that cannot be read leaves no open group.
  void picture(const QTextImageFormat& f) {
    QByteArray bytes = f.property(PictureBytes).toByteArray();
    auto kind = PictureKind(f.intProperty(PictureData));
    QSize size;
    if (!bytes.isEmpty() && (kind == PictureKind::Png || kind == PictureKind::Jpeg)) {
      QBuffer buf(&bytes);
      QImageReader reader(&buf, kind == PictureKind::Png ? "PNG" : "JPEG");
      // Asks for the dimensions without decoding the pixels; unreadable data gives an invalid size
      // and is dropped below.
      size = reader.size();
    } else {
      QImage img = kind == PictureKind::Dib ? detail::decodePicture(kind, bytes) : QImage();
      if (img.isNull()) {
        // A resource may be held as an image, a pixmap or encoded bytes, so each form is tried
        // while img is still null.
        const QVariant r = m_doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (r.canConvert<QImage>()) img = r.value<QImage>();
        if (img.isNull() && r.typeId() == QMetaType::QPixmap) img = r.value<QPixmap>().toImage();
        if (img.isNull() && r.typeId() == QMetaType::QByteArray) img = QImage::fromData(r.toByteArray());
      }
      if (img.isNull()) return;  // nothing to write
      bytes = detail::encodePng(img);
      kind = PictureKind::Png;
      size = img.size();
    }
    if (!size.isValid()) return;
    m_out += kind == PictureKind::Png ? "{\\pict\\pngblip" : "{\\pict\\jpegblip";
    number("\\picw", size.width());
    number("\\pich", size.height());
    // \picw and \pich give the pixel size, the goals the displayed size in twips. A 200 px image
    // shown 100 px wide gets \picw200 and \picwgoal1500; with no width set the goal is 3000.
    number("\\picwgoal", f.width() > 0 ? twips(f.width()) : size.width() * kTwipsPerPixel);
    number("\\pichgoal", f.height() > 0 ? twips(f.height()) : size.height() * kTwipsPerPixel);
    m_out += '\n';
    const QByteArray hex = bytes.toHex();
    // Lines of 128 digits hold 64 bytes each; 70 bytes make one line of 128 and one of 12.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
      m_out.append(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
      m_out += '\n';
    }
    m_out += '}';
  }

  // Returns with three groups open: the field, its result and an inner group. The caller must
  // close them with "}}}" after the linked runs.
  void openLink(const QString& href) {
    m_out += "{\\field{\\*\\fldinst{HYPERLINK \"";
    // Inside the field instruction a backslash is doubled once more.
    QString h = href;
    // A backslash ends up fourfold, doubled here and again by text(). A quote would end the
    // HYPERLINK argument, so it is percent-encoded.
    h.replace('\\', "\\\\").replace('"', "%22");
    text(h);
    m_out += "\"}}{\\fldrslt{";
  }

  // end is the mark that closes the paragraph, \par or \cell. \pard clears the previous
  // paragraph's properties, so zero values can be left out below.
  void paragraph(const QTextBlock& b, bool inTable, const char* end) {
    const QTextBlockFormat bf = b.blockFormat();
    m_out += inTable ? "\\pard\\intbl" : "\\pard";
    const Qt::Alignment a = bf.alignment();
    if (a & Qt::AlignHCenter) m_out += "\\qc";
    else if (a & Qt::AlignJustify) m_out += "\\qj";
    else if (a & (Qt::AlignRight | Qt::AlignTrailing)) m_out += "\\qr";
    QTextList* list = b.textList();
    int li = twips(bf.leftMargin());
    int fi = twips(bf.textIndent());
    if (list) {
      // A list at indent 2 with no margin gets \li1440 and \fi-360: the negative first line hangs
      // the marker to the left of the text. It replaces any text indent of the block.
      li += kListIndentTwips * std::max(1, list->format().indent());
      fi = -kListIndentTwips / 2;
    }
    if (li) number("\\li", li);
    if (const int ri = twips(bf.rightMargin())) number("\\ri", ri);
    if (fi) number("\\fi", fi);
    if (const int sb = twips(bf.topMargin())) number("\\sb", sb);
    if (const int sa = twips(bf.bottomMargin())) number("\\sa", sa);
    // Stated outside any run group, so that an empty paragraph and the paragraph mark also carry
    // the block's font and size.
    charProps(b.charFormat());
    if (list) listMarker(b, list);

    QString href;
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const QTextCharFormat f = frag.charFormat();
      const QString link = f.isAnchor() ? f.anchorHref() : QString();
      // Qt splits fragments wherever the format changes, so a link with a bold word in it arrives
      // in pieces. Comparing the targets keeps them in one field, and the old field is closed
      // before a new one opens.
      if (link != href) {
        if (!href.isEmpty()) m_out += "}}}";
        if (!link.isEmpty()) openLink(link);
        href = link;
      }
      if (f.isImageFormat()) {
        const QString t = frag.text();
        // Equal neighbouring images can share a fragment, so each placeholder character writes its
        // own picture.
        for (QChar c : t)
          if (c == QChar::ObjectReplacementCharacter) picture(f.toImageFormat());
      } else {
        run(frag.text(), f);
      }
    }
    // A link reaching the end of the block must be closed first, or the paragraph mark would fall
    // inside the field.
    if (!href.isEmpty()) m_out += "}}}";
    m_out += end;
    m_out += '\n';
  }

  // \pn for rich-edit controls, \pntext for readers that ignore \pn.
  void listMarker(const QTextBlock& b, QTextList* list) {
    const QTextListFormat lf = list->format();
    const bool bullet = lf.style() == QTextListFormat::ListDisc || lf.style() == QTextListFormat::ListCircle ||
                        lf.style() == QTextListFormat::ListSquare || lf.style() == QTextListFormat::ListStyleUndefined;
    // Holds for example "\f3"; mid(2) below strips the "\f" so that the number can follow \pnf.
    const QByteArray font = "\\f" + QByteArray::number(fontIndex(family(b.charFormat())));
    m_out += "{\\pntext" + font + ' ';
    if (bullet)
      m_out += "\\'95";
    else
      text(list->itemText(b));
    m_out += "\\tab}{\\*\\pn";
    if (bullet) {
      m_out += "\\pnlvlblt\\pnf" + font.mid(2) + "\\pnindent0{\\pntxtb\\'95}}";
      return;
    }
    // Each item states the start of the list, not its own number, which appears only in \pntext.
    m_out += "\\pnlvlbody\\pnf" + font.mid(2) + "\\pnindent0\\pnstart1";
    switch (lf.style()) {
      case QTextListFormat::ListLowerAlpha: m_out += "\\pnlcltr"; break;
      case QTextListFormat::ListUpperAlpha: m_out += "\\pnucltr"; break;
      case QTextListFormat::ListLowerRoman: m_out += "\\pnlcrm"; break;
      case QTextListFormat::ListUpperRoman: m_out += "\\pnucrm"; break;
      default: m_out += "\\pndec"; break;
    }
    if (!lf.numberPrefix().isEmpty()) {
      m_out += "{\\pntxtb ";
      text(lf.numberPrefix());
      m_out += '}';
    }
    // Without a suffix of its own a Qt list shows "1."
    m_out += "{\\pntxta ";
    // Tests for the property and not for an empty string, so a suffix deliberately set to nothing
    // stays empty.
    text(lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral("."));
    m_out += "}}";
  }

  // The blocks of a frame in order, nested frames flattened.
  static void blocksOf(QTextFrame::iterator it, std::vector<QTextBlock>& out) {
    // Recursion keeps document order. A table nested in a cell loses its grid and survives as
    // plain paragraphs of that cell.
    for (; !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame())
        blocksOf(child->begin(), out);
      else
        out.push_back(it.currentBlock());
    }
  }

  void table(QTextTable* t) {
    const QTextTableFormat tf = t->format();
    const int cols = t->columns();
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    double fixed = 0;
    int variable = 0;
    for (int c = 0; c < cols; ++c) {
      // value() gives a default, variable length when there are fewer constraints than columns.
      const QTextLength l = constraints.value(c);
      if (l.type() == QTextLength::FixedLength) fixed += l.rawValue() * kTwipsPerPixel;
      else if (l.type() == QTextLength::PercentageLength) fixed += l.rawValue() * kTextWidthTwips / 100;
      else ++variable;
    }
    // With columns of 100 px, 25 % and one variable, 1500 and 2409.5 twips are taken and the last
    // gets 5728. The minimum of 360 applies when the others leave little or nothing.
    const int share = variable ? std::max(360, int((kTextWidthTwips - fixed) / variable)) : 0;
    QByteArray def = "\\trowd\\trgaph" + QByteArray::number(twips(tf.cellPadding())) + "\\trleft0";
    // \cellx is the right edge of a cell, not its width, so widths are summed: the example above
    // gives 1500, 3909 and 9637.
    int right = 0;
    for (int c = 0; c < cols; ++c) {
      const QTextLength l = constraints.value(c);
      if (l.type() == QTextLength::FixedLength) right += twips(l.rawValue());
      else if (l.type() == QTextLength::PercentageLength) right += int(l.rawValue() * kTextWidthTwips / 100);
      else right += share;
      // Border words apply to the next \cellx and so must precede it.
      if (tf.border() > 0)
        def += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
      def += "\\cellx" + QByteArray::number(right);
    }
    def += '\n';
    for (int r = 0; r < t->rows(); ++r) {
      m_out += def;
      for (int c = 0; c < cols; ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        std::vector<QTextBlock> blocks;
        // cellAt() returns the same cell for every position it spans, so only its top left
        // position writes the content. The others still need a \cell, since each row must have as
        // many as the definition has \cellx.
        if (cell.row() == r && cell.column() == c) blocksOf(cell.begin(), blocks);
        if (blocks.empty()) {
          m_out += "\\pard\\intbl\\cell\n";  // a position covered by a spanning cell
          continue;
        }
        for (size_t i = 0; i < blocks.size(); ++i)
          paragraph(blocks[i], true, i + 1 < blocks.size() ? "\\par" : "\\cell");
      }
      m_out += "\\row\n";
    }
  }

  void frame(QTextFrame* root) {
    // QTextDocument keeps a block before and after every table; an empty one
    // at the edge of the document is its own, not the writer's.
    struct Item {
      QTextBlock block;
      QTextFrame* frame = nullptr;
    };
    // Gathered into a list first, because whether an empty block is written depends on its
    // neighbours.
    std::vector<Item> items;
    for (auto it = root->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* f = it.currentFrame())
        items.push_back({QTextBlock(), f});
      else
        items.push_back({it.currentBlock(), nullptr});
    }
    const auto isTable = [&](size_t i) { return i < items.size() && qobject_cast<QTextTable*>(items[i].frame); };
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (item.frame) {
        if (auto* t = qobject_cast<QTextTable*>(item.frame)) {
          table(t);
        } else {
          std::vector<QTextBlock> blocks;
          blocksOf(item.frame->begin(), blocks);
          for (const QTextBlock& b : blocks) paragraph(b, false, "\\par");
        }
        continue;
      }
      // length() counts the block separator, so an empty block has length 1. An empty list item
      // still shows a marker and is kept.
      const bool empty = item.block.length() <= 1 && !item.block.textList();
      // Only the first block before a table and the last one after a table are dropped; an empty
      // block between two tables is written and keeps them apart.
      if (empty && ((i == 0 && isTable(1)) || (i + 1 == items.size() && i > 0 && isTable(i - 1)))) continue;
      paragraph(item.block, false, "\\par");
    }
  }

  const QTextDocument* m_doc;
  QByteArray m_out;
  QString m_defaultFamily;
  double m_defaultPoints = 12;
  QList<QString> m_fonts;
  QHash<QString, int> m_fontIndex;
  QList<QRgb> m_colours;
  QHash<QRgb, int> m_colourIndex;
};

}  // namespace

QByteArray WriteRtf(const QTextDocument* doc) {
  // A null document yields a valid RTF file without text, not an empty array.
  if (!doc) return QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\n}\n");
  return Writer(doc).write();
}

}  // namespace richtext
