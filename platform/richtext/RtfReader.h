#pragma once
// The RTF reader: a tokenizer with a stack of group states (RtfReader.cpp)
// feeding a document builder (RtfBuild.cpp) or, for RtfToPlainText, a plain
// text buffer. Internal to the library.
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTextList>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "RichText.h"

class QTextDocument;
class QTextList;
class QTextTable;
class QTextTableFormat;

namespace richtext::detail {

// Groups nested deeper than this keep their text but not their formatting.
constexpr int kMaxDepth = 200;
// Word's own limit of cells in a row; further cells become paragraphs of the last.
constexpr int kMaxColumns = 63;
// Cells of all tables of a document; past it rows are read as paragraphs, so
// that a few bytes a row cannot make millions of cells.
constexpr qint64 kMaxCells = 100000;
// Pixels of all pictures of a document; past it pictures are dropped.
constexpr qint64 kMaxDocumentPixels = 200'000'000;
constexpr int kTwipsPerPixel = 15;  // 1440 twips an inch, 96 pixels an inch

enum class Dest : quint8 {
  Normal,        // document text
  Skip,          // everything ignored (group structure and \bin data still followed)
  Container,     // text ignored; child destinations may carry text (fields, objects, shapes)
  FontTable,
  ColorTable,
  Pict,
  FieldInst,
  ListText,      // \pntext, \listtext: the marker as text for readers without lists
  Pn,
  PnTextBefore,
  PnTextAfter,
  ListTable,
  List,
  ListLevel,
  LevelText,
  OverrideTable,
  Override,
};

struct CharState {
  int font = -1;  // RTF font number; -1: \deff
  int halfPoints = 24;
  int fg = 0;     // colour table index; 0 is the automatic colour
  int bg = 0;
  int link = -1;  // index of the enclosing field
  bool bold = false, italic = false, underline = false, strike = false, protect = false;
  bool operator==(const CharState&) const = default;
};
inline size_t qHash(const CharState& s, size_t seed = 0) {
  return qHashMulti(seed, s.font, s.halfPoints, s.fg, s.bg, s.link,
                    (s.bold << 0) | (s.italic << 1) | (s.underline << 2) | (s.strike << 3) | (s.protect << 4));
}

struct ListRef {
  enum Kind : quint8 { None, Pn, Ls };
  Kind kind = None;
  int style = 0;   // QTextListFormat::Style of a \pn list
  int level = -1;  // \pnlvlN - 1; -1: taken from the left indent
  int ls = 0;      // \lsN
  QString prefix, suffix;
};

struct ParaState {
  int align = 0;  // 0 left, 1 right, 2 centre, 3 justified
  int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;  // twips
  bool intbl = false;
  int ilvl = 0;
  ListRef list;
};

struct Group {
  CharState ch;
  ParaState para;
  Dest dest = Dest::Normal;
  bool destStart = false;  // this group opened its destination
  bool ownParagraphs = false;  // header, footer, footnote: set apart as paragraphs
  int uc = 1;
  int field = -1;
};

struct FontEntry {
  QString name;
  int cp = 0;  // 0: the document's code page
};

struct ListLevelDef {
  int style = 0;  // QTextListFormat::Style; 0: no marker
  QString prefix, suffix;
};

struct PictState {
  PictureKind kind = PictureKind::None;
  bool metafile = false, ddb = false, bad = false;
  QByteArray bytes;
  int nibble = -1;
  int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
  int bitsPixel = 1, widthBytes = 0;
};

class Reader {
public:
  explicit Reader(QTextDocument* doc);  // null: plain text only
  ~Reader();
  // literalUtf8: bytes above ASCII outside escapes are UTF-8 (RTF held in a text column).
  void read(const QByteArray& data, bool literalUtf8);
  ReadResult result() const;
  QString plainText() const { return m_plain; }

  // --- used by the keyword dispatcher (RtfReader.cpp) and the builder (RtfBuild.cpp)
private:
  Group& top() { return m_stack.back(); }
  void parse(const char* p, const char* end);
  const char* controlSymbol(const char* p, const char* end);
  const char* controlWord(const char* p, const char* end);
  const char* dispatch(std::string_view word, bool hasParam, int param, const char* p, const char* end);
  bool setDest(Dest d);
  void openGroup();
  void closeGroup();
  void endDestination(Group& child, Group& parent);
  void literalByte(unsigned char b);
  void literalRun(const char* p, qsizetype n);
  void hexByte(unsigned char b);
  void pictHex(unsigned char b);
  void addByte(unsigned char b, int cp);
  void flushBytes();
  void flushText();  // bytes, and a high surrogate left alone
  void text(QStringView s);
  void addChars(QStringView s);
  void unicode(int n);
  int currentCp();
  void endFont();
  void endColour();
  void drop(DropKind k, int n = 1) { m_dropped[size_t(k)] += n; }

  // builder
  QTextCharFormat formatFor(const CharState& s);
  void flushRun();
  void beginContent(bool cell = false);
  void finishParagraph();
  void paragraphBreak();
  void cell();
  void row();
  void enterCell();
  void leaveTable();
  void breakIfContent();
  void endPicture(const Group& g);
  int listLevel(const ParaState& p) const;
  void attachToList(const ParaState& p, int level);
  QTextTableFormat tableFormat(int columns) const;
  void widenTable(int columns);
  void nextCells(int n);
  void trimTable();
  void finish();

  QTextDocument* m_doc;
  QTextCursor m_cursor;
  QString m_plain;
  bool m_literalUtf8 = false;

  std::vector<Group> m_stack;
  int m_overflow = 0;  // groups opened past kMaxDepth
  bool m_star = false;
  int m_skip = 0;      // fallback characters still to skip after \uN
  char16_t m_highSurrogate = 0;

  int m_docCp = kCp1252;
  int m_deff = -1;
  QHash<int, FontEntry> m_fonts;
  bool m_fontOpen = false;
  int m_fontNum = 0;
  FontEntry m_font;
  QList<QColor> m_colours;  // an entry without components (usually the first) is automatic
  int m_red = 0, m_green = 0, m_blue = 0;
  bool m_colourSet = false;

  QByteArray m_bytes;  // \'hh and literal bytes waiting for their code page
  int m_bytesCp = kCp1252;
  Decoders m_decoders;

  QString m_run;  // text of one character state waiting for the document
  CharState m_runState;
  QString m_destText;  // text collected by FieldInst, ListText, PnText*, LevelText
  QString m_listText;  // marker text of the paragraph under way
  QList<QString> m_links;  // href of each field; empty when not a hyperlink

  // lists
  std::map<int, std::vector<ListLevelDef>> m_listDefs;  // \listid -> levels
  std::vector<ListLevelDef> m_levels;  // of the \list being read
  ListLevelDef m_level;
  int m_listId = 0;
  std::map<int, int> m_overrides;  // \ls -> \listid
  int m_overrideList = 0, m_overrideLs = 0;
  std::map<int, QPointer<QTextList>> m_pnLists;                 // level -> list
  std::map<std::pair<int, int>, QPointer<QTextList>> m_lsLists;  // (ls, level) -> list

  // tables
  struct RowDef {
    QList<int> cellx;
    int left = 0;
    bool borders = false;
  } m_rowDef;
  QTextTable* m_table = nullptr;
  int m_row = 0, m_col = 0;
  int m_tableRows = 0, m_tableCols = 0;  // as made, spare rows included
  bool m_rowOpen = false, m_cellDone = false;
  qint64 m_cells = 0;

  bool m_pendingBreak = false;  // a paragraph ended; the next content opens a block
  bool m_blockHasContent = false;

  PictState m_pict;
  int m_pictures = 0;
  qint64 m_pixelBudget = kMaxDocumentPixels;

  std::array<int, size_t(DropKind::DeepNesting) + 1> m_dropped{};
  QHash<CharState, QTextCharFormat> m_formatCache;
};

}  // namespace richtext::detail
