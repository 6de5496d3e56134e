#pragma once
// Helpers of the rich-text tests: a text description of a document (blocks,
// lists, cells, runs and their properties) to compare documents by, and
// pictures in the forms RTF carries them.
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include "RichText.h"

namespace rtftest {

inline QString describeChar(const QTextCharFormat& f) {
  QStringList p;
  const QStringList fams = f.fontFamilies().toStringList();
  if (!fams.isEmpty()) p << fams.first();
  if (f.fontPointSize() > 0) p << QString::number(f.fontPointSize()) + "pt";
  if (f.fontWeight() >= QFont::DemiBold) p << "b";
  if (f.fontItalic()) p << "i";
  if (f.fontUnderline()) p << "u";
  if (f.fontStrikeOut()) p << "s";
  if (f.hasProperty(QTextFormat::ForegroundBrush)) p << "fg" + f.foreground().color().name();
  if (f.hasProperty(QTextFormat::BackgroundBrush)) p << "bg" + f.background().color().name();
  if (f.boolProperty(richtext::ProtectedText)) p << "protect";
  if (f.isAnchor()) p << "href=" + f.anchorHref();
  if (f.isImageFormat()) {
    const QTextImageFormat i = f.toImageFormat();
    const QByteArray bytes = i.property(richtext::PictureBytes).toByteArray();
    p << QString("img %1x%2 kind%3 %4")
             .arg(i.width())
             .arg(i.height())
             .arg(i.intProperty(richtext::PictureData))
             .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(8)));
  }
  return p.join(' ');
}

// One line a block: where it stands, its paragraph and list properties, its
// runs; the paragraph mark's format for empty blocks.
inline QString describe(const QTextDocument& doc) {
  QStringList lines;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QStringList l;
    QTextCursor c(b);
    if (QTextTable* t = c.currentTable()) {
      const QTextTableCell cell = t->cellAt(b.position());
      l << QString("cell %1,%2").arg(cell.row()).arg(cell.column());
    }
    const QTextBlockFormat bf = b.blockFormat();
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) l << "centre";
    else if (a & Qt::AlignJustify) l << "justify";
    else if (a & Qt::AlignRight) l << "right";
    for (auto [name, v] : {std::pair{"left", bf.leftMargin()}, {"right", bf.rightMargin()},
                           {"indent", bf.textIndent()}, {"top", bf.topMargin()}, {"bottom", bf.bottomMargin()}})
      if (v != 0) l << QString("%1=%2").arg(name).arg(v, 0, 'f', 1);
    if (QTextList* list = b.textList())
      l << QString("list style%1 indent%2 '%3' '%4' item%5")
               .arg(list->format().style())
               .arg(list->format().indent())
               .arg(list->format().numberPrefix(), list->format().numberSuffix())
               .arg(list->itemNumber(b));
    QStringList runs;
    for (auto it = b.begin(); !it.atEnd(); ++it)
      runs << QString("[%1]{%2}").arg(it.fragment().text(), describeChar(it.fragment().charFormat()));
    if (runs.isEmpty()) runs << "{" + describeChar(b.charFormat()) + "}";
    lines << l.join(' ') + " | " + runs.join("");
  }
  return lines.join('\n');
}

// The format of the last character of the first occurrence of text.
inline QTextCharFormat formatOf(const QTextDocument& doc, const QString& text) {
  const QTextCursor c = doc.find(text);
  return c.isNull() ? QTextCharFormat() : c.charFormat();
}

inline QImage sampleImage(int w = 6, int h = 4) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 40, y * 60, 200));
  return img;
}

inline QByteArray encoded(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return out;
}

// The device-independent bitmap of an image: a BMP file without its file header.
inline QByteArray dib(const QImage& img) { return encoded(img.convertToFormat(QImage::Format_RGB888), "BMP").mid(14); }

}  // namespace rtftest
