// What the reader's words make of the document: runs of text, paragraphs,
// lists, tables and pictures. A paragraph's properties are applied when it
// ends, as in RTF, where they may come anywhere before its \par.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <algorithm>

#include "Picture.h"
#include "RtfReader.h"

namespace richtext::detail {

namespace {
constexpr int kListIndentTwips = 720;  // the indent of each list level
constexpr double kCellPadding = 4;
}  // namespace

QTextCharFormat Reader::formatFor(const CharState& s) {
  const auto cached = m_formatCache.constFind(s);
  if (cached != m_formatCache.cend()) return *cached;
  QTextCharFormat f;
  const auto font = m_fonts.constFind(s.font >= 0 ? s.font : m_deff);
  if (font != m_fonts.cend() && !font->name.isEmpty()) f.setFontFamilies(QStringList{font->name});
  f.setFontPointSize(s.halfPoints / 2.0);
  if (s.bold) f.setFontWeight(QFont::Bold);
  if (s.italic) f.setFontItalic(true);
  if (s.underline) f.setFontUnderline(true);
  if (s.strike) f.setFontStrikeOut(true);
  if (s.fg >= 0 && s.fg < m_colours.size() && m_colours[s.fg].isValid()) f.setForeground(m_colours[s.fg]);
  if (s.bg > 0 && s.bg < m_colours.size() && m_colours[s.bg].isValid()) f.setBackground(m_colours[s.bg]);
  if (s.protect) f.setProperty(ProtectedText, true);
  if (s.link >= 0 && s.link < m_links.size() && !m_links[s.link].isEmpty()) {
    f.setAnchor(true);
    f.setAnchorHref(m_links[s.link]);
  }
  m_formatCache.insert(s, f);
  return f;
}

void Reader::flushRun() {
  if (m_run.isEmpty()) return;
  beginContent();
  if (m_doc)
    m_cursor.insertText(m_run, formatFor(m_runState));
  else
    m_plain += m_run;
  m_run.clear();
  m_blockHasContent = true;
}

// Puts the cursor where the next content of the paragraph under way goes.
void Reader::beginContent(bool cell) {
  const ParaState& p = top().para;
  if (!m_doc) {
    if ((cell || p.intbl) && !m_rowOpen) {  // a table starts on a line of its own
      m_rowOpen = true;
      m_pendingBreak = m_pendingBreak || m_blockHasContent;
    }
    if (m_pendingBreak) m_plain += '\n';
    m_pendingBreak = false;
  } else {
    // Past the bound on cells, rows go on as paragraphs (\cell and \row end them).
    const bool inTable = (cell || p.intbl || m_rowOpen) && (m_cells < kMaxCells || m_rowOpen);
    if (inTable)
      enterCell();
    else if (m_table)
      leaveTable();
    if (m_pendingBreak) {
      m_cursor.insertBlock(QTextBlockFormat());
      m_pendingBreak = false;
      m_blockHasContent = false;
    }
  }
  // The marker text of \pntext and \listtext stands in for a list this
  // reader did not find; with the list it would be shown twice.
  if (!m_listText.isEmpty() && !m_blockHasContent) {
    const QString t = std::exchange(m_listText, QString());
    if (p.list.kind == ListRef::None || listLevel(p) < 0) {
      if (m_doc)
        m_cursor.insertText(t, formatFor(top().ch));
      else
        m_plain += t;
      m_blockHasContent = true;
    }
  }
}

int Reader::listLevel(const ParaState& p) const {
  switch (p.list.kind) {
    case ListRef::Pn:
      return p.list.level >= 0 ? p.list.level : std::clamp(p.li / kListIndentTwips - 1, 0, 8);
    case ListRef::Ls: {
      const auto ov = m_overrides.find(p.list.ls);
      if (ov != m_overrides.end()) {
        const auto def = m_listDefs.find(ov->second);
        if (def != m_listDefs.end() && size_t(p.ilvl) < def->second.size() && def->second[p.ilvl].style == 0)
          return -1;  // a level without a marker
      }
      return p.ilvl;
    }
    case ListRef::None: break;
  }
  return -1;
}

void Reader::attachToList(const ParaState& p, int level) {
  QTextListFormat f;
  QPointer<QTextList>* slot = nullptr;
  if (p.list.kind == ListRef::Pn) {
    f.setStyle(QTextListFormat::Style(p.list.style));
    if (p.list.style != QTextListFormat::ListDisc) {
      f.setNumberPrefix(p.list.prefix);
      f.setNumberSuffix(p.list.suffix);
    }
    m_pnLists.erase(m_pnLists.upper_bound(level), m_pnLists.end());  // deeper lists end here
    slot = &m_pnLists[level];
  } else {
    ListLevelDef d;
    d.style = QTextListFormat::ListDisc;
    const auto ov = m_overrides.find(p.list.ls);
    if (ov != m_overrides.end()) {
      const auto def = m_listDefs.find(ov->second);
      if (def != m_listDefs.end() && size_t(level) < def->second.size()) d = def->second[level];
    }
    f.setStyle(QTextListFormat::Style(d.style));
    if (d.style != QTextListFormat::ListDisc && d.style != QTextListFormat::ListCircle &&
        d.style != QTextListFormat::ListSquare) {
      f.setNumberPrefix(d.prefix);
      f.setNumberSuffix(d.suffix);
    }
    m_lsLists.erase(m_lsLists.upper_bound({p.list.ls, level}), m_lsLists.lower_bound({p.list.ls + 1, 0}));
    slot = &m_lsLists[{p.list.ls, level}];
    m_pnLists.clear();
  }
  f.setIndent(level + 1);
  QTextList* list = *slot;
  if (list && list->format() == f) {
    list->add(m_cursor.block());
  } else {
    *slot = m_cursor.createList(f);
  }
}

void Reader::finishParagraph() {
  if (!m_doc) return;
  const ParaState& p = top().para;
  const int level = listLevel(p);
  QTextBlockFormat bf;
  switch (p.align) {
    case 1: bf.setAlignment(Qt::AlignRight); break;
    case 2: bf.setAlignment(Qt::AlignHCenter); break;
    case 3: bf.setAlignment(Qt::AlignJustify); break;
    default: break;
  }
  const int left = level >= 0 ? std::max(0, p.li - kListIndentTwips * (level + 1)) : p.li;
  if (left) bf.setLeftMargin(double(left) / kTwipsPerPixel);
  if (p.ri) bf.setRightMargin(double(p.ri) / kTwipsPerPixel);
  if (p.fi && level < 0) bf.setTextIndent(double(p.fi) / kTwipsPerPixel);
  if (p.sb) bf.setTopMargin(double(p.sb) / kTwipsPerPixel);
  if (p.sa) bf.setBottomMargin(double(p.sa) / kTwipsPerPixel);
  m_cursor.setBlockFormat(bf);
  if (!m_blockHasContent) m_cursor.setBlockCharFormat(formatFor(top().ch));
  if (level >= 0)
    attachToList(p, level);
  else
    m_pnLists.clear();  // a paragraph outside the list ends rich-edit numbering
  m_blockHasContent = false;
}

void Reader::paragraphBreak() {
  flushText();
  flushRun();
  beginContent();
  finishParagraph();
  m_pendingBreak = true;
}

void Reader::breakIfContent() {
  flushText();
  flushRun();
  if (m_blockHasContent) {
    finishParagraph();
    m_pendingBreak = true;
  }
}

void Reader::cell() {
  flushText();
  flushRun();
  if (!m_doc) {
    beginContent();
    m_plain += '\t';
    m_blockHasContent = false;
    return;
  }
  beginContent(true);
  finishParagraph();
  if (m_table)
    m_cellDone = true;
  else
    m_pendingBreak = true;
}

void Reader::row() {
  flushText();
  flushRun();
  if (!m_doc) {
    if (m_plain.endsWith('\t')) m_plain.chop(1);
    m_pendingBreak = !m_plain.isEmpty();
    m_blockHasContent = m_rowOpen = false;
    return;
  }
  if (!m_table) {
    if (m_blockHasContent) paragraphBreak();
    return;
  }
  if (m_rowOpen && m_blockHasContent) finishParagraph();  // a last cell without \cell
  m_rowOpen = m_cellDone = false;
  m_pendingBreak = false;
}

QTextTableFormat Reader::tableFormat(int columns) const {
  QTextTableFormat f;
  f.setCellSpacing(0);
  f.setCellPadding(kCellPadding);
  f.setBorderCollapse(true);
  f.setBorder(m_rowDef.borders ? 1 : 0);
  f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  f.setBorderBrush(Qt::black);
  QList<QTextLength> widths;
  int prev = m_rowDef.left;
  for (int i = 0; i < columns; ++i) {
    if (i < m_rowDef.cellx.size()) {
      const int w = std::max(kTwipsPerPixel, m_rowDef.cellx[i] - prev);
      widths.append(QTextLength(QTextLength::FixedLength, double(w) / kTwipsPerPixel));
      prev = m_rowDef.cellx[i];
    } else {
      widths.append(QTextLength());
    }
  }
  f.setColumnWidthConstraints(widths);
  return f;
}

// QTextTable rebuilds its whole cell grid when asked anything after rows or
// columns were added; asked once a row, a long table costs the square of its
// rows. So rows are added in growing batches (the spare ones removed when the
// table ends), the reader keeps the table's size itself and moves from cell to
// cell by blocks: the cells of a table are consecutive blocks, and a cell not
// yet written holds one empty block.
void Reader::widenTable(int columns) {
  columns = std::min(columns, kMaxColumns);
  if (columns <= m_tableCols) return;
  m_cells += qint64(columns - m_tableCols) * m_tableRows;
  // New cells go where the cursor stands (and before it): it stays in its block.
  const QTextBlock at = m_cursor.block();
  m_table->appendColumns(columns - m_tableCols);
  m_cursor.setPosition(at.position() + at.length() - 1);
  m_tableCols = columns;
  QTextTableFormat f = m_table->format();
  QList<QTextLength> widths = f.columnWidthConstraints();
  const QList<QTextLength> wanted = tableFormat(columns).columnWidthConstraints();
  while (widths.size() < columns) widths.append(wanted.value(widths.size()));
  f.setColumnWidthConstraints(widths);
  m_table->setFormat(f);
}

void Reader::nextCells(int n) {
  for (int i = 0; i < n; ++i) m_cursor.movePosition(QTextCursor::NextBlock);
}

void Reader::enterCell() {
  if (!m_table) {
    m_tableCols = std::clamp(int(m_rowDef.cellx.size()), 1, kMaxColumns);
    m_table = m_cursor.insertTable(1, m_tableCols, tableFormat(m_tableCols));
    m_tableRows = 1;
    m_cells += m_tableCols;
    m_row = m_col = 0;
    m_cursor = m_table->cellAt(0, 0).firstCursorPosition();
  } else if (!m_rowOpen) {
    if (m_row + 1 >= m_tableRows) {
      const int more = std::clamp(m_tableRows, 1, 512);
      const QTextBlock at = m_cursor.block();
      m_table->appendRows(more);
      m_cursor.setPosition(at.position() + at.length() - 1);
      m_tableRows += more;
      m_cells += qint64(more) * m_tableCols;
    }
    widenTable(int(m_rowDef.cellx.size()));
    nextCells(m_tableCols - m_col);  // past the rest of the row (new columns included) to the next
    ++m_row;
    m_col = 0;
  } else {
    if (!m_cellDone) return;
    m_cellDone = false;
    if (m_col + 1 >= m_tableCols) widenTable(m_col + 2);
    if (m_col + 1 >= m_tableCols) {  // past the last cell Word allows
      m_pendingBreak = true;
      return;
    }
    nextCells(1);
    ++m_col;
  }
  m_rowOpen = true;
  m_cellDone = false;
  m_pendingBreak = false;
  m_blockHasContent = false;
}

void Reader::trimTable() {
  if (m_table && m_tableRows > m_row + 1) m_table->removeRows(m_row + 1, m_tableRows - m_row - 1);
  m_tableRows = m_row + 1;
}

void Reader::leaveTable() {
  trimTable();
  m_cursor = m_table->lastCursorPosition();
  m_cursor.movePosition(QTextCursor::NextBlock);
  m_table = nullptr;
  m_rowOpen = m_cellDone = false;
  m_pendingBreak = false;
  m_blockHasContent = false;
}

void Reader::endPicture(const Group& g) {
  PictState& pict = m_pict;
  if (pict.metafile) {
    drop(DropKind::MetafilePicture);
    return;
  }
  if (!m_doc) return;  // pictures have no text
  QImage img;
  QByteArray bytes = pict.bytes;
  PictureKind kind = pict.kind;
  const qint64 maxPixels = std::min(kMaxPicturePixels, m_pixelBudget);
  if (!pict.bad && pict.nibble < 0 && !bytes.isEmpty()) {
    if (pict.ddb) {
      img = decodeDdb(bytes, pict.picw, pict.pich, pict.bitsPixel, pict.widthBytes, maxPixels);
      kind = PictureKind::Png;
      if (!img.isNull()) bytes = encodePng(img);
    } else if (kind == PictureKind::None) {
      img = loadImage(bytes, nullptr, maxPixels);
      kind = PictureKind::Png;
      if (!img.isNull()) bytes = encodePng(img);
    } else {
      img = decodePicture(kind, bytes, maxPixels);
    }
  }
  if (img.isNull()) {
    drop(DropKind::BadPicture);
    return;
  }
  m_pixelBudget -= qint64(img.width()) * img.height();
  flushText();
  flushRun();
  beginContent();
  const double w = (pict.goalw > 0 ? double(pict.goalw) / kTwipsPerPixel : img.width()) * pict.scalex / 100.0;
  const double h = (pict.goalh > 0 ? double(pict.goalh) / kTwipsPerPixel : img.height()) * pict.scaley / 100.0;
  const QString name = QStringLiteral("rtfpicture:%1").arg(++m_pictures);
  m_doc->addResource(QTextDocument::ImageResource, QUrl(name), img);
  QTextImageFormat f;
  f.setName(name);
  f.setWidth(w);
  f.setHeight(h);
  f.setProperty(PictureBytes, bytes);
  f.setProperty(PictureData, int(kind));
  const QTextCharFormat around = formatFor(g.ch);
  if (around.isAnchor()) {
    f.setAnchor(true);
    f.setAnchorHref(around.anchorHref());
  }
  m_cursor.insertImage(f);
  m_blockHasContent = true;
}

void Reader::finish() {
  flushText();
  flushRun();
  if (!m_doc && m_plain.endsWith('\t')) m_plain.chop(1);
  // The last paragraph may lack its \par (or the input ended early).
  if (!m_pendingBreak && m_blockHasContent) finishParagraph();
  trimTable();
}

}  // namespace richtext::detail
