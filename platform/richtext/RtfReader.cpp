// The tokenizer and the control words: group states, destinations, code
// pages, \uN. What the words mean for the document is in RtfBuild.cpp.
#include "RtfReader.h"

#include <QTextDocument>
#include <QTextListFormat>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace richtext::detail {

namespace {

// Every control word the reader acts on. Words not listed are skipped.
#define RTF_WORDS(X)                                                                              \
  X(rtf) X(ansi) X(mac) X(pc) X(pca) X(ansicpg) X(deff) X(uc) X(u) X(upr) X(ud)                  \
  X(fonttbl) X(f) X(fcharset) X(cpg) X(colortbl) X(red) X(green) X(blue)                         \
  X(stylesheet) X(info) X(revtbl) X(bkmkstart) X(bkmkend) X(objdata) X(objclass) X(objname)      \
  X(nonshppict) X(nonesttables) X(shprslt) X(sp) X(xe) X(tc) X(txe) X(rxe) X(pnseclvl)           \
  X(levelnumbers) X(listname) X(lfolevel) X(filetbl) X(fldrslt) X(result) X(shppict)             \
  X(header) X(headerl) X(headerr) X(headerf) X(footer) X(footerl) X(footerr) X(footerf)          \
  X(footnote) X(annotation) X(shptxt) X(dptxbxtext) X(field) X(object) X(shpinst) X(shp) X(do)   \
  X(plain) X(b) X(i) X(ul) X(ulnone) X(uld) X(uldb) X(ulw) X(uldash) X(uldashd) X(uldashdd)      \
  X(ulwave) X(ulth) X(ulthd) X(ulthdash) X(uldbwave) X(ulhwave) X(strike) X(striked) X(fs)       \
  X(cf) X(cb) X(highlight) X(chcbpat) X(protect)                                                 \
  X(pard) X(ql) X(qr) X(qc) X(qj) X(qd) X(li) X(ri) X(fi) X(lin) X(rin) X(sb) X(sa) X(intbl)     \
  X(itap) X(ls) X(ilvl)                                                                           \
  X(par) X(line) X(tab) X(sect) X(page) X(column) X(cell) X(row) X(nestcell) X(nestrow)         \
  X(trowd) X(cellx) X(trleft) X(clbrdrt) X(clbrdrl) X(clbrdrb) X(clbrdrr) X(trbrdrt) X(trbrdrl)  \
  X(trbrdrb) X(trbrdrr) X(trbrdrh) X(trbrdrv)                                                    \
  X(pict) X(pngblip) X(jpegblip) X(dibitmap) X(wbitmap) X(wmetafile) X(emfblip) X(macpict)       \
  X(pmmetafile) X(picw) X(pich) X(picwgoal) X(pichgoal) X(picscalex) X(picscaley)                \
  X(wbmbitspixel) X(wbmwidthbytes) X(bin) X(fldinst)                                             \
  X(pntext) X(listtext) X(pn) X(pnlvl) X(pnlvlblt) X(pnlvlbody) X(pnlvlcont) X(pndec)            \
  X(pnucltr) X(pnlcltr) X(pnucrm) X(pnlcrm) X(pnord) X(pnordt) X(pncard) X(pntxta) X(pntxtb)     \
  X(listtable) X(list) X(listlevel) X(levelnfc) X(levelnfcn) X(leveltext) X(listid)              \
  X(listoverridetable) X(listoverride)                                                           \
  X(revised) X(deleted)                                                                          \
  X(paperw) X(paperh) X(margl) X(margr) X(margt) X(margb) X(landscape) X(gutter) X(margmirror)   \
  X(psz) X(pgwsxn) X(pghsxn) X(marglsxn) X(margrsxn) X(margtsxn) X(margbsxn) X(lndscpsxn)        \
  X(headery) X(footery) X(titlepg) X(facingp) X(sectd) X(sbknone) X(sbkpage) X(sbkcol)           \
  X(sbkodd) X(sbkeven) X(cols) X(colsx) X(pgnstart) X(pgncont) X(pgnrestart)                     \
  X(emdash) X(endash) X(bullet) X(lquote) X(rquote) X(ldblquote) X(rdblquote) X(emspace)         \
  X(enspace) X(qmspace) X(zwj) X(zwnj) X(ltrmark) X(rtlmark) X(zwbo) X(zwnbo)

// Both this enum and the table in lookup() are generated from RTF_WORDS, so they stay in step. A
// new word goes into that list first and then needs its case in dispatch(), and in
// isDestinationWord() or isTextWord() if it opens a destination or yields text.
enum Kw : quint16 {
  K_unknown,
#define X(n) K_##n,
  RTF_WORDS(X)
#undef X
};

// The table is built once, on the first call, and its keys point at string literals, so they
// outlive every lookup. Matching is case-sensitive: a word written in capitals comes back as
// K_unknown.
Kw lookup(std::string_view w) {
  static const std::unordered_map<std::string_view, Kw> table = {
#define X(n) {#n, K_##n},
      RTF_WORDS(X)
#undef X
  };
  const auto it = table.find(w);
  return it == table.end() ? K_unknown : it->second;
}

// dispatch() asks this after \*: a word not listed here turns the whole group into Dest::Skip. A
// destination that may be written with \* must therefore be listed here as well as handled in
// dispatch(), or its group is lost.
bool isDestinationWord(Kw k) {
  switch (k) {
    case K_fonttbl: case K_colortbl: case K_stylesheet: case K_info: case K_revtbl:
    case K_bkmkstart: case K_bkmkend: case K_objdata: case K_objclass: case K_objname:
    case K_nonshppict: case K_nonesttables: case K_shprslt: case K_sp: case K_xe: case K_tc:
    case K_txe: case K_rxe: case K_pnseclvl: case K_levelnumbers: case K_listname:
    case K_lfolevel: case K_filetbl: case K_fldrslt: case K_result: case K_shppict:
    case K_header: case K_headerl: case K_headerr: case K_headerf: case K_footer:
    case K_footerl: case K_footerr: case K_footerf: case K_footnote: case K_annotation:
    case K_shptxt: case K_dptxbxtext: case K_field: case K_object: case K_shpinst: case K_shp:
    case K_do: case K_pict: case K_fldinst: case K_pntext: case K_listtext: case K_pn:
    case K_pntxta: case K_pntxtb: case K_listtable: case K_list: case K_listlevel:
    case K_leveltext: case K_listoverridetable: case K_listoverride: case K_upr: case K_ud:
      return true;
    default:
      return false;
  }
}

// Words that put text in the document: still obeyed in groups nested past
// the bound, where formatting is not.
bool isTextWord(Kw k) {
  switch (k) {
    case K_u: case K_par: case K_line: case K_tab: case K_sect: case K_page: case K_column:
    case K_cell: case K_row: case K_nestcell: case K_nestrow: case K_bin:
    case K_emdash: case K_endash: case K_bullet: case K_lquote: case K_rquote: case K_ldblquote:
    case K_rdblquote: case K_emspace: case K_enspace: case K_qmspace: case K_zwj: case K_zwnj:
    case K_ltrmark: case K_rtlmark: case K_zwbo: case K_zwnbo:
      return true;
    default:
      return false;
  }
}

// Returns 0 for a word that stands for no character; the default branch of dispatch() relies on
// that to tell these words from the ones it has nothing to do for.
char16_t specialChar(Kw k) {
  switch (k) {
    case K_emdash: return 0x2014;
    case K_endash: return 0x2013;
    case K_bullet: return 0x2022;
    case K_lquote: return 0x2018;
    case K_rquote: return 0x2019;
    case K_ldblquote: return 0x201C;
    case K_rdblquote: return 0x201D;
    case K_emspace: return 0x2003;
    case K_enspace: return 0x2002;
    case K_qmspace: return 0x2005;
    case K_zwj: return 0x200D;
    case K_zwnj: return 0x200C;
    case K_ltrmark: return 0x200E;
    case K_rtlmark: return 0x200F;
    case K_zwbo: return 0x200B;
    case K_zwnbo: return 0x2060;
    default: return 0;
  }
}

// Returns -1 for anything that is not a hex digit, so callers have to test the sign before they
// use the value.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int clampInt(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// Control characters are no text, and the object character stands for a
// picture only where the reader put one.
bool isTextChar(char16_t c) { return (c >= 0x20 || c == '\t') && c != QChar::ObjectReplacementCharacter; }
constexpr int kMaxTwips = 31680;  // 22 inches, Word's own bound for page sizes

// Maps the number format of a list level to a Qt list style. 255 gives 0, which is no list style,
// while a format not named here falls back to decimal so that the level still counts.
int listStyleOfNfc(int nfc) {
  switch (nfc) {
    case 0: case 5: case 6: case 7: case 22: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 23: return QTextListFormat::ListDisc;
    case 255: return 0;
    default: return QTextListFormat::ListDecimal;
  }
}

}  // namespace

// The stack starts with one base group that closeGroup() does not pop, so top() is valid even for
// text outside any brace. With a null document the cursor stays a null cursor.
Reader::Reader(QTextDocument* doc) : m_doc(doc) {
  if (m_doc) m_cursor = QTextCursor(m_doc);
  m_stack.reserve(64);
  m_stack.emplace_back();
}

Reader::~Reader() = default;

// Reads the whole input in one pass. literalUtf8 concerns raw bytes from 0x80 up, which are then
// decoded as UTF-8; \'hh escapes keep using the code page of the font. finish() has to come last,
// because parse() can return with text still waiting in m_run or m_bytes.
void Reader::read(const QByteArray& data, bool literalUtf8) {
  m_literalUtf8 = literalUtf8;
  const char* p = data.constData();
  const char* end = p + data.size();
  // A UTF-8 byte order mark is stepped over here, as its three bytes would otherwise be read as
  // document text.
  if (end - p >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  parse(p, end);
  finish();
}

// m_dropped is indexed by DropKind, so the position of a counter is its kind. Kinds with a count
// of zero are left out of the result.
ReadResult Reader::result() const {
  ReadResult r;
  r.rtf = true;
  for (size_t i = 0; i < m_dropped.size(); ++i)
    if (m_dropped[i] > 0) r.dropped.append({DropKind(i), m_dropped[i]});
  return r;
}

// Splits the input into braces, control words and literal bytes. A handler that consumes more than
// one byte returns the position to go on from, so p moves forward on every turn.
void Reader::parse(const char* p, const char* end) {
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '{':
        ++p;
        openGroup();
        break;
      case '}':
        ++p;
        closeGroup();
        break;
      case '\\':
        p = controlWord(p + 1, end);
        break;
      case '\r':
      case '\n':
        ++p;
        break;
      default: {
        // A run of plain ASCII goes to the document in one piece.
        if (m_skip == 0 && top().dest == Dest::Normal && m_bytes.isEmpty()) {
          // The run stops at the first byte that needs separate treatment: a control character, a
          // byte from 0x80 up, a backslash or a brace. The conditions above are what literalRun()
          // depends on, since it checks neither the skip count nor the destination nor the pending
          // bytes.
          const char* q = p;
          while (q < end) {
            const auto d = static_cast<unsigned char>(*q);
            if (d < 0x20 || d >= 0x80 || d == '\\' || d == '{' || d == '}') break;
            ++q;
          }
          // A run of one character takes the ordinary way through literalByte() below.
          if (q - p > 1) {
            literalRun(p, q - p);
            p = q;
            break;
          }
        }
        literalByte(c);
        ++p;
      }
    }
  }
}

void Reader::openGroup() {
  flushBytes();
  m_skip = 0;
  m_star = false;
  // Past the bound no state is stored, just counted in m_overflow, so that the closing braces
  // still pair up. Text in there takes the state of the innermost stored group. The loss is
  // reported when the count leaves zero, not again for each deeper level.
  if (m_stack.size() > size_t(kMaxDepth)) {
    if (m_overflow++ == 0) drop(DropKind::DeepNesting);
    return;
  }
  Group g = top();
  // These two flags belong to the group in which the destination word stood. If they were
  // inherited, an inner group such as {\b x} in a field instruction would end the destination at
  // its own closing brace.
  g.destStart = false;
  g.ownParagraphs = false;
  m_stack.push_back(std::move(g));
}

// Undoes openGroup(). The pending bytes must be decoded before anything else, because
// endDestination() reads the text they add to, and the child is popped last, because all the steps
// before still work on its state.
void Reader::closeGroup() {
  flushBytes();
  m_skip = 0;
  m_star = false;
  // Braces opened past the bound are closed first; they have no entry on the stack to pop.
  if (m_overflow > 0) {
    --m_overflow;
    return;
  }
  if (m_stack.size() <= 1) return;  // a stray closing brace
  // Both references point into m_stack, so nothing called before pop_back() may push a group.
  Group& child = m_stack.back();
  Group& parent = m_stack[m_stack.size() - 2];
  if (child.dest == Dest::FontTable && m_fontOpen) endFont();  // an entry without its ';'
  if (child.destStart) endDestination(child, parent);
  if (child.ownParagraphs) breakIfContent();
  m_stack.pop_back();
}

// Hands over what a destination collected, at the closing brace of the group that opened it. Most
// results go to members of the reader; the old-style list data go into the parent's paragraph
// state, since the child is about to vanish.
void Reader::endDestination(Group& child, Group& parent) {
  switch (child.dest) {
    case Dest::Pict:
      endPicture(child);
      break;
    case Dest::FieldInst: {
      // HYPERLINK "url" [\l "anchor"] [switches]; any other field keeps its result text only.
      const QString inst = m_destText.trimmed();
      QString href;
      if (inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
        QString url, anchor;
        // 9 is the length of HYPERLINK. The loop then takes one argument per turn, quoted or up to
        // the next space: HYPERLINK "a.htm" \l "top" gives url a.htm and anchor top, joined as
        // a.htm#top, and with the anchor alone the result is #top.
        int i = 9;
        bool nextIsAnchor = false, nextIsSwitchArg = false;
        while (i < inst.size()) {
          while (i < inst.size() && inst[i].isSpace()) ++i;
          if (i >= inst.size()) break;
          QString arg;
          if (inst[i] == '"') {
            ++i;
            while (i < inst.size() && inst[i] != '"') {
              // A doubled backslash inside quotes stands for one, so the first of the two is
              // stepped over.
              if (inst[i] == '\\' && i + 1 < inst.size() && inst[i + 1] == '\\') ++i;
              arg += inst[i++];
            }
            ++i;
          } else {
            while (i < inst.size() && !inst[i].isSpace()) arg += inst[i++];
            // Only an unquoted argument can be a switch. After \l the next argument is the anchor;
            // after \o, \t or \m it is dropped, so the tip in \o "tip" is not taken for the
            // address. Other switches are passed over without an argument.
            if (arg.startsWith('\\')) {
              nextIsAnchor = arg == QLatin1String("\\l");
              nextIsSwitchArg = !nextIsAnchor && arg.size() == 2 && QString("otm").contains(arg[1]);
              continue;
            }
          }
          if (nextIsAnchor)
            anchor = arg;
          else if (!nextIsSwitchArg && url.isEmpty())
            url = arg;
          nextIsAnchor = nextIsSwitchArg = false;
        }
        href = anchor.isEmpty() ? url : url + '#' + anchor;
      }
      // child.field was inherited from the enclosing \field group and is the index reserved there.
      // Formats may have been cached while that entry was still empty, hence the cleared cache.
      if (child.field >= 0 && child.field < m_links.size()) m_links[child.field] = href;
      m_formatCache.clear();
      break;
    }
    case Dest::ListText:
      m_listText = m_destText;
      break;
    case Dest::PnTextBefore:
      // The text goes into the list of the enclosing group, normally the \pn group. When that
      // group closes in turn, the Dest::Pn case passes the completed list on to the paragraph.
      parent.para.list.prefix = m_destText;
      break;
    case Dest::PnTextAfter:
      parent.para.list.suffix = m_destText;
      break;
    case Dest::Pn:
      parent.para.list = child.para.list;
      break;
    // The level text \'03(\'00); arrives as the characters 3, (, 0, ) and a semicolon. Dropping
    // the length and cutting at the semicolon leaves (, 0, ), so the prefix is ( and the suffix is
    // ). With several placeholders, as in 1.1., whatever lies between the first and the last is
    // not kept.
    case Dest::LevelText: {
      // First character: the length; characters below 10: the level numbers.
      const QString t = m_destText.mid(1).section(';', 0, 0);
      qsizetype first = -1, last = -1;
      for (qsizetype i = 0; i < t.size(); ++i)
        if (t[i].unicode() < 10) {
          if (first < 0) first = i;
          last = i;
        }
      if (first >= 0) {
        m_level.prefix = t.left(first);
        m_level.suffix = t.mid(last + 1);
      } else if (m_level.style == QTextListFormat::ListDisc) {
        const QChar b = t.isEmpty() ? QChar() : t[0];
        if (b == 'o') m_level.style = QTextListFormat::ListCircle;
        else if (b == QChar(0xF0A7) || b == QChar(0xA7)) m_level.style = QTextListFormat::ListSquare;
      }
      break;
    }
    // Levels are appended in the order they close, so the position in m_levels is the level
    // number.
    case Dest::ListLevel:
      m_levels.push_back(m_level);
      break;
    case Dest::List:
      // Stored at the closing brace rather than at \listid, because the id may follow the levels
      // inside the \list group.
      m_listDefs[m_listId] = m_levels;
      break;
    case Dest::Override:
      m_overrides[m_overrideLs] = m_overrideList;
      break;
    default:
      break;
  }
}

// Switches the current group to another destination and marks it as the group where that
// destination ends. Dest::Skip is final: nothing inside a skipped group can turn output on again,
// and callers use the false result to leave their own state alone.
bool Reader::setDest(Dest d) {
  Group& g = top();
  if (g.dest == Dest::Skip) return false;
  g.dest = d;
  g.destStart = true;
  switch (d) {
    // These destinations share the one buffer m_destText, so it is emptied when one of them
    // starts.
    case Dest::FieldInst:
    case Dest::ListText:
    case Dest::PnTextBefore:
    case Dest::PnTextAfter:
    case Dest::LevelText:
      m_destText.clear();
      break;
    default:
      break;
  }
  return true;
}

// Handles a backslash followed by something other than a letter. The caller has checked that there
// is such a byte, so reading *p is allowed.
const char* Reader::controlSymbol(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p++);
  switch (c) {
    case '\'': {
      // Two characters belong to the escape; when they are not both hex
      // digits the character is skipped (group braces and backslashes stay).
      int v = 0, n = 0;
      bool bad = false;
      while (n < 2 && p < end && *p != '\\' && *p != '{' && *p != '}') {
        const int h = hexValue(static_cast<unsigned char>(*p));
        bad = bad || h < 0;
        v = v * 16 + std::max(h, 0);
        ++p;
        ++n;
      }
      if (n == 2 && !bad)
        hexByte(static_cast<unsigned char>(v));
      else if (m_skip > 0)
        --m_skip;
      break;
    }
    case '\\':
    case '{':
    case '}':
      literalByte(c);
      break;
    case '~':
    case '-':
    case '_': {
      if (m_skip > 0) {
        --m_skip;
        break;
      }
      // Bytes still waiting stand before this character in the text, so they are decoded first to
      // keep the order.
      flushBytes();
      const char16_t ch = c == '~' ? 0x00A0 : c == '-' ? 0x00AD : 0x2011;
      if (top().dest != Dest::Pict) text(QStringView(&ch, 1));
      break;
    }
    case '*':
      // Holds for the next control word: dispatch() reads and clears it, and literal text or a
      // brace cancels it.
      m_star = true;
      break;
    // A backslash at the end of a source line means the same as \par.
    case '\r':
    case '\n':
      flushBytes();
      if (top().dest == Dest::Normal) paragraphBreak();
      break;
    case '\t':
      flushBytes();
      text(u"\t");
      break;
    default:
      break;
  }
  return p;
}

// Reads the letters, an optional signed number and one delimiting space, which belongs to the
// word: in \b  x with two spaces the second one is text. A minus sign with no digit after it is
// not part of the word and stays text.
const char* Reader::controlWord(const char* p, const char* end) {
  if (p >= end) return p;
  if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return controlSymbol(p, end);
  const char* w = p;
  while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) ++p;
  // The cut at 40 letters cannot cause a false match, since every word in RTF_WORDS is much
  // shorter.
  const std::string_view word(w, size_t(std::min<ptrdiff_t>(p - w, 40)));
  bool hasParam = false;
  int param = 0;
  if (p < end && (*p == '-' || (*p >= '0' && *p <= '9'))) {
    const bool neg = *p == '-';
    const char* q = neg ? p + 1 : p;
    if (q < end && *q >= '0' && *q <= '9') {
      qint64 v = 0;
      while (q < end && *q >= '0' && *q <= '9') {
        // Once v has reached 1000000000 further digits are read but not added, so v stays below
        // ten thousand million, which fits in qint64. The min() below then brings it into the
        // range of int.
        if (v < 1000000000) v = v * 10 + (*q - '0');  // huge values saturate
        ++q;
      }
      param = int(std::min<qint64>(v, 1000000000)) * (neg ? -1 : 1);
      hasParam = true;
      p = q;
    }
  }
  if (p < end && *p == ' ') ++p;
  return dispatch(word, hasParam, param, p, end);
}

// Carries out one control word. The order of the early returns matters: \bin comes first, then
// skipped groups, groups past the nesting bound, unknown \* destinations and unknown words. After
// that the current destination gets first say, and what it does not take goes to the general
// switch.
const char* Reader::dispatch(std::string_view word, bool hasParam, int param, const char* p, const char* end) {
  const Kw k = lookup(word);
  const bool star = m_star;
  m_star = false;
  Group& g = top();

  if (k == K_bin) {
    const qint64 n = std::clamp<qint64>(hasParam ? param : 0, 0, end - p);
    if (g.dest == Dest::Pict && m_overflow == 0)
      m_pict.bytes.append(p, n);
    else if (m_skip > 0)
      --m_skip;
    return p + n;
  }
  if (g.dest == Dest::Skip) return p;
  if (m_overflow > 0 && !isTextWord(k)) return p;
  // \* says that a reader which does not know the word should ignore the group, so {\*\foo text}
  // leaves no text behind. Bytes read before the word are decoded while the old destination still
  // holds.
  if (star && !isDestinationWord(k)) {
    flushBytes();
    setDest(Dest::Skip);
    return p;
  }
  if (k == K_unknown) return p;
  // Decodes pending bytes before the word can change font, formatting or destination. unicode()
  // does this for itself, and an unknown word has returned above without breaking up a character
  // of several bytes.
  if (k != K_u) flushBytes();

  const bool on = !hasParam || param != 0;
  CharState& ch = g.ch;
  ParaState& para = g.para;

  // Inside the tables and lists definitions only their own words count.
  switch (g.dest) {
    case Dest::FontTable:
      switch (k) {
        // In the font table \f opens an entry instead of choosing a font. In a table without a
        // group per entry, the next \f also closes the entry before it.
        case K_f:
          if (m_fontOpen) endFont();
          m_fontOpen = true;
          m_fontNum = param;
          m_font = FontEntry();
          return p;
        // currentCp() uses this code page for the bytes of the name, so it takes effect for what
        // follows within the entry.
        case K_fcharset:
          m_font.cp = codePageOfCharset(param);
          return p;
        case K_cpg:
          m_font.cp = param;
          return p;
        case K_u:
          unicode(param);
          return p;
        default:
          break;  // destinations (\*\panose ...) below
      }
      break;
    case Dest::ColorTable:
      switch (k) {
        case K_red: m_red = clampInt(param, 0, 255); m_colourSet = true; return p;
        case K_green: m_green = clampInt(param, 0, 255); m_colourSet = true; return p;
        case K_blue: m_blue = clampInt(param, 0, 255); m_colourSet = true; return p;
        default: break;
      }
      break;
    case Dest::Pict:
      switch (k) {
        case K_pngblip: m_pict.kind = PictureKind::Png; return p;
        case K_jpegblip: m_pict.kind = PictureKind::Jpeg; return p;
        case K_dibitmap: m_pict.kind = PictureKind::Dib; return p;
        case K_wbitmap: m_pict.ddb = true; return p;
        case K_wmetafile: case K_emfblip: case K_macpict: case K_pmmetafile:
          m_pict.metafile = true;
          return p;
        case K_picw: m_pict.picw = clampInt(param, 0, 32767); return p;
        case K_pich: m_pict.pich = clampInt(param, 0, 32767); return p;
        case K_picwgoal: m_pict.goalw = clampInt(param, 0, kMaxTwips); return p;
        case K_pichgoal: m_pict.goalh = clampInt(param, 0, kMaxTwips); return p;
        case K_picscalex: m_pict.scalex = clampInt(param, 1, 1000); return p;
        case K_picscaley: m_pict.scaley = clampInt(param, 1, 1000); return p;
        case K_wbmbitspixel: m_pict.bitsPixel = clampInt(param, 1, 32); return p;
        case K_wbmwidthbytes: m_pict.widthBytes = clampInt(param, 0, 1 << 20); return p;
        default: break;
      }
      break;
    case Dest::ListTable:
    case Dest::List:
    case Dest::ListLevel:
      switch (k) {
        case K_list:
          setDest(Dest::List);
          m_levels.clear();
          m_listId = 0;
          return p;
        case K_listid: m_listId = param; return p;
        case K_listlevel:
          setDest(Dest::ListLevel);
          m_level = ListLevelDef();
          m_level.style = QTextListFormat::ListDecimal;
          return p;
        case K_levelnfc:
        case K_levelnfcn: m_level.style = listStyleOfNfc(param); return p;
        case K_leveltext: setDest(Dest::LevelText); return p;
        case K_listname: case K_levelnumbers: case K_lfolevel: setDest(Dest::Skip); return p;
        // Returning here instead of breaking keeps \fi, \li and the like in a level definition
        // away from the general switch.
        default: return p;  // paragraph and character words of a level do not reach the text
      }
    case Dest::OverrideTable:
    case Dest::Override:
      switch (k) {
        case K_listoverride:
          setDest(Dest::Override);
          m_overrideList = m_overrideLs = 0;
          return p;
        case K_listid: m_overrideList = param; return p;
        case K_ls: m_overrideLs = param; return p;
        case K_lfolevel: setDest(Dest::Skip); return p;
        default: return p;
      }
    default:
      break;
  }

  switch (k) {
    // --- document and code pages
    case K_ansi: m_docCp = kCp1252; break;
    case K_mac: m_docCp = 10000; break;
    case K_pc: m_docCp = 437; break;
    case K_pca: m_docCp = 850; break;
    case K_ansicpg: m_docCp = m_decoders.known(param) ? param : kCp1252; break;
    case K_deff: m_deff = param; break;
    case K_uc: g.uc = clampInt(param, 0, 10); break;
    case K_u:
      if (hasParam) unicode(param);
      break;

    // --- tables of the header
    case K_fonttbl: setDest(Dest::FontTable); break;
    case K_colortbl: setDest(Dest::ColorTable); break;
    case K_f: ch.font = param; break;
    case K_listtable: setDest(Dest::ListTable); break;
    case K_listoverridetable: setDest(Dest::OverrideTable); break;

    // --- destinations left out, some reported
    case K_stylesheet: drop(DropKind::StyleSheet); setDest(Dest::Skip); break;
    case K_info: drop(DropKind::DocumentInfo); setDest(Dest::Skip); break;
    case K_revtbl: drop(DropKind::Revision); setDest(Dest::Skip); break;
    case K_bkmkstart: drop(DropKind::Bookmark); setDest(Dest::Skip); break;
    case K_objdata: drop(DropKind::OleData); setDest(Dest::Skip); break;
    case K_bkmkend: case K_objclass: case K_objname: case K_nonshppict: case K_nonesttables:
    case K_shprslt: case K_sp: case K_xe: case K_tc: case K_txe: case K_rxe: case K_pnseclvl:
    case K_levelnumbers: case K_listname: case K_lfolevel: case K_filetbl:
      setDest(Dest::Skip);
      break;

    // --- containers and the text inside them
    case K_field:
      // Reserves a place in m_links. The index is inherited by the inner groups: \fldinst fills in
      // the address when it closes, and \fldrslt marks its characters with the same index.
      if (setDest(Dest::Container)) {
        g.field = int(m_links.size());
        m_links.append(QString());
      }
      break;
    case K_fldinst: setDest(Dest::FieldInst); break;
    case K_fldrslt:
      if (setDest(Dest::Normal) && g.field >= 0) ch.link = g.field;
      break;
    case K_object: case K_shpinst: case K_upr: setDest(Dest::Container); break;
    case K_shp: case K_do: drop(DropKind::Shape); setDest(Dest::Container); break;
    // \shppict is read while its counterpart \nonshppict is skipped above, so a picture stored in
    // both forms is inserted once.
    case K_result: case K_shppict: case K_ud: setDest(Dest::Normal); break;
    case K_header: case K_headerl: case K_headerr: case K_headerf: case K_footer: case K_footerl:
    case K_footerr: case K_footerf: case K_footnote: case K_annotation: case K_shptxt: case K_dptxbxtext:
      // Kept as paragraphs of their own where they stand.
      breakIfContent();
      // The first break separates the note or header from the text before it; this flag makes
      // closeGroup() break again at its end, so the text after it does not join on.
      if (setDest(Dest::Normal)) g.ownParagraphs = true;
      break;

    // --- characters
    case K_plain: {
      // The link comes from the surrounding field and not from formatting, so \plain inside a
      // field result must not lose it.
      const int link = ch.link;
      ch = CharState();
      ch.link = link;
      break;
    }
    case K_b: ch.bold = on; break;
    case K_i: ch.italic = on; break;
    case K_ul: case K_uld: case K_uldb: case K_ulw: case K_uldash: case K_uldashd: case K_uldashdd:
    case K_ulwave: case K_ulth: case K_ulthd: case K_ulthdash: case K_uldbwave: case K_ulhwave:
      ch.underline = on;
      break;
    case K_ulnone: ch.underline = false; break;
    case K_strike: case K_striked: ch.strike = on; break;
    // Half points: the default of 24 is 12 points, and the smallest accepted value, 2, is 1 point.
    case K_fs: ch.halfPoints = hasParam ? clampInt(param, 2, 3276) : 24; break;
    case K_cf: ch.fg = std::max(0, param); break;
    case K_cb: case K_highlight: case K_chcbpat: ch.bg = std::max(0, param); break;
    case K_protect: ch.protect = on; break;

    // --- paragraphs
    case K_pard: para = ParaState(); break;
    case K_ql: para.align = 0; break;
    case K_qr: para.align = 1; break;
    case K_qc: para.align = 2; break;
    case K_qj: case K_qd: para.align = 3; break;
    case K_li: case K_lin: para.li = clampInt(param, -kMaxTwips, kMaxTwips); break;
    case K_ri: case K_rin: para.ri = clampInt(param, -kMaxTwips, kMaxTwips); break;
    case K_fi: para.fi = clampInt(param, -kMaxTwips, kMaxTwips); break;
    case K_sb: para.sb = clampInt(param, 0, kMaxTwips); break;
    case K_sa: para.sa = clampInt(param, 0, kMaxTwips); break;
    case K_intbl: para.intbl = on; break;
    case K_itap: para.intbl = hasParam ? param > 0 : true; break;
    case K_ls:
      // Starts from an empty reference so that nothing of an earlier \pn list remains. The level
      // from \ilvl lives in para and not in the list, so the two words may come in either order.
      para.list = ListRef();
      para.list.kind = ListRef::Ls;
      para.list.ls = param;
      break;
    case K_ilvl: para.ilvl = clampInt(param, 0, 8); break;

    // --- breaks
    case K_par: case K_page: case K_column: case K_nestcell: case K_nestrow:
      // Outside normal text, for example in a field instruction, a break word must not split the
      // paragraph being built.
      if (g.dest == Dest::Normal) paragraphBreak();
      break;
    case K_sect:
      drop(DropKind::Section);
      if (g.dest == Dest::Normal) paragraphBreak();
      break;
    // The line separator starts a new line while staying in the same paragraph.
    case K_line: text(u"\u2028"); break;
    case K_tab: text(u"\t"); break;
    case K_cell:
      if (g.dest == Dest::Normal) cell();
      break;
    case K_row:
      if (g.dest == Dest::Normal) row();
      break;

    // --- rows
    case K_trowd: m_rowDef = RowDef(); break;
    case K_cellx:
      // Edges past kMaxColumns are ignored, which bounds the row whatever the input says.
      if (m_rowDef.cellx.size() < kMaxColumns) m_rowDef.cellx.append(clampInt(param, -kMaxTwips, kMaxTwips));
      break;
    case K_trleft: m_rowDef.left = clampInt(param, -kMaxTwips, kMaxTwips); break;
    case K_clbrdrt: case K_clbrdrl: case K_clbrdrb: case K_clbrdrr: case K_trbrdrt: case K_trbrdrl:
    case K_trbrdrb: case K_trbrdrr: case K_trbrdrh: case K_trbrdrv:
      m_rowDef.borders = true;
      break;

    // --- pictures
    case K_pict:
      if (setDest(Dest::Pict)) m_pict = PictState();
      break;

    // --- lists
    case K_pntext: case K_listtext: setDest(Dest::ListText); break;
    case K_pn:
      if (setDest(Dest::Pn)) {
        // The list is gathered in the state of the \pn group and handed to the enclosing group by
        // endDestination(). Decimal is the starting style, which is why \pnlvlbody below has
        // nothing to change.
        para.list = ListRef();
        para.list.kind = ListRef::Pn;
        para.list.style = QTextListFormat::ListDecimal;
      }
      break;
    case K_pntxta: setDest(Dest::PnTextAfter); break;
    case K_pntxtb: setDest(Dest::PnTextBefore); break;
    // The word counts levels from 1 and the reader from 0, so \pnlvl1 is stored as 0 and \pnlvl9
    // as 8.
    case K_pnlvl: para.list.level = clampInt(param, 1, 9) - 1; break;
    case K_pnlvlblt: para.list.style = QTextListFormat::ListDisc; break;
    case K_pnlvlbody: break;
    case K_pnlvlcont: para.list.kind = ListRef::None; break;
    case K_pndec: case K_pnord: case K_pnordt: case K_pncard: para.list.style = QTextListFormat::ListDecimal; break;
    case K_pnucltr: para.list.style = QTextListFormat::ListUpperAlpha; break;
    case K_pnlcltr: para.list.style = QTextListFormat::ListLowerAlpha; break;
    case K_pnucrm: para.list.style = QTextListFormat::ListUpperRoman; break;
    case K_pnlcrm: para.list.style = QTextListFormat::ListLowerRoman; break;

    // --- revisions and page setup: reported, the text stays
    case K_revised: case K_deleted:
      // \revised0 and \deleted0 switch the marking off and are not counted.
      if (on) drop(DropKind::Revision);
      break;
    case K_paperw: case K_paperh: case K_margl: case K_margr: case K_margt: case K_margb:
    case K_landscape: case K_gutter: case K_margmirror: case K_psz: case K_pgwsxn: case K_pghsxn:
    case K_marglsxn: case K_margrsxn: case K_margtsxn: case K_margbsxn: case K_lndscpsxn:
    case K_headery: case K_footery: case K_titlepg: case K_facingp: case K_sectd: case K_sbknone:
    case K_sbkpage: case K_sbkcol: case K_sbkodd: case K_sbkeven: case K_cols: case K_colsx:
    case K_pgnstart: case K_pgncont: case K_pgnrestart:
      drop(DropKind::PageSetup);
      break;

    default:
      if (const char16_t c = specialChar(k)) {
        if (m_skip > 0) {
          --m_skip;
          break;
        }
        text(QStringView(&c, 1));
      }
      break;
  }
  return p;
}

// Short cut for plain ASCII in normal text. It relies on parse() having checked that nothing is to
// be skipped and no bytes are pending, and otherwise does what text() and addChars() would do.
void Reader::literalRun(const char* p, qsizetype n) {
  m_star = false;  // \* marks only a destination word that follows at once
  // The empty view adds nothing itself, but makes text() replace a high surrogate left without its
  // partner.
  if (m_highSurrogate) text(QStringView());
  if (!m_run.isEmpty() && !(m_runState == top().ch)) flushRun();
  m_runState = top().ch;
  m_run.append(QLatin1StringView(p, n));
}

// Routes one byte by destination: hex digits to the picture, separators to the font and colour
// tables, text on to decoding. Containers and the list tables fall in the default case and drop
// it. Skipping comes first, so a fallback character is discarded before it can act, even a
// semicolon.
void Reader::literalByte(unsigned char b) {
  m_star = false;
  if (m_skip > 0) {
    --m_skip;
    return;
  }
  const Dest d = top().dest;
  switch (d) {
    case Dest::Pict:
      pictHex(b);
      return;
    case Dest::Normal:
    case Dest::FieldInst:
    case Dest::ListText:
    case Dest::PnTextBefore:
    case Dest::PnTextAfter:
    case Dest::LevelText:
      break;
    case Dest::FontTable:
      // The semicolon ends the entry, so the bytes of the name must be decoded before endFont()
      // stores it.
      if (b == ';') {
        flushBytes();
        endFont();
        return;
      }
      break;
    case Dest::ColorTable:
      if (b == ';') endColour();
      return;
    default:
      return;
  }
  if (b == '\t') {
    flushBytes();
    text(u"\t");
    return;
  }
  if (b < 0x20) return;
  if (b >= 0x80) {
    addByte(b, m_literalUtf8 ? kCpUtf8 : currentCp());
    return;
  }
  // In Shift-JIS \'83A is one character, bytes 83 and 41, so an ASCII byte after pending bytes of
  // a multi-byte code page joins them. With a single-byte code page the pending bytes are complete
  // and are decoded first.
  if (!m_bytes.isEmpty()) {
    if (isMultiByte(m_bytesCp)) {  // may be the second byte of a character
      addByte(b, m_bytesCp);
      return;
    }
    flushBytes();
  }
  const char16_t c = b;
  text(QStringView(&c, 1));
}

// Takes a byte from \'hh. Unlike a literal byte it is not checked for meaning as a separator, and
// its code page comes from the font even when literal bytes are UTF-8.
void Reader::hexByte(unsigned char b) {
  if (m_skip > 0) {
    --m_skip;
    return;
  }
  const Dest d = top().dest;
  if (d == Dest::Pict) {
    m_pict.bytes.append(char(b));  // \'hh inside picture data: a byte as it stands
    return;
  }
  // These go straight to addChars(), because flushBytes() removes control characters and
  // endDestination() needs them to find the prefix and suffix.
  if (d == Dest::LevelText && b < 0x20) {  // the length and the level placeholders
    flushBytes();
    const char16_t c = b;
    addChars(QStringView(&c, 1));
    return;
  }
  addByte(b, currentCp());
}

// Joins two hex digits into a byte: 4 is held in nibble, then D gives 4 * 16 + 13 = 77, or 0x4D. A
// nibble of -1 means none is held. Spaces between digits are ignored; any other character marks
// the picture as bad.
void Reader::pictHex(unsigned char b) {
  const int h = hexValue(b);
  if (h < 0) {
    if (b > ' ') m_pict.bad = true;
    return;
  }
  if (m_pict.nibble < 0) {
    m_pict.nibble = h;
  } else {
    m_pict.bytes.append(char(m_pict.nibble * 16 + h));
    m_pict.nibble = -1;
  }
}

// Finds the code page for a byte. Inside the font table it is that of the entry being read, which
// is not in m_fonts yet; elsewhere that of the current font, or of the \deff font if none is
// chosen. A code page that is missing or not known to the decoders gives way to the document's.
int Reader::currentCp() {
  const Group& g = top();
  int cp = 0;
  if (g.dest == Dest::FontTable) {
    cp = m_font.cp;
  } else {
    const auto it = m_fonts.constFind(g.ch.font >= 0 ? g.ch.font : m_deff);
    if (it != m_fonts.cend()) cp = it->cp;
  }
  if (cp <= 0 || (cp != m_docCp && !m_decoders.known(cp))) cp = m_docCp;
  return cp;
}

// Bytes are gathered rather than decoded singly, since one character may be spread over several
// \'hh escapes. A run holds one code page, so a change of code page decodes what is there first.
void Reader::addByte(unsigned char b, int cp) {
  if (!m_bytes.isEmpty() && m_bytesCp != cp) flushBytes();
  m_bytesCp = cp;
  m_bytes.append(char(b));
}

// With nothing pending this returns before text() is called. That matters for surrogate pairs:
// text() would give up a waiting high surrogate, although its partner may still follow after a
// control word or a brace.
void Reader::flushBytes() {
  if (m_bytes.isEmpty()) return;
  QString s = m_decoders.decode(m_bytes, m_bytesCp);
  m_bytes.clear();
  s.removeIf([](QChar c) { return !isTextChar(c.unicode()); });
  // Qt treats the paragraph separator as the start of a new block, so it becomes a line break
  // inside the paragraph.
  s.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
  text(s);
}

// Settles both kinds of unfinished character. If bytes are pending, a waiting surrogate came
// before them, and text() puts its replacement character in front.
void Reader::flushText() {
  flushBytes();
  if (m_highSurrogate) {
    m_highSurrogate = 0;
    addChars(u"\uFFFD");
  }
}

// Any text arriving here shows that a waiting high surrogate has no partner, so it is replaced by
// U+FFFD before the new text is added.
void Reader::text(QStringView s) {
  if (m_highSurrogate) {
    m_highSurrogate = 0;
    addChars(u"\uFFFD");
  }
  if (!s.isEmpty()) addChars(s);
}

// Appends decoded text to whatever the current destination collects, or drops it if that collects
// none. In normal text a run has a single character state, so a change of state sends the old run
// off first.
void Reader::addChars(QStringView s) {
  switch (top().dest) {
    case Dest::Normal:
      if (!m_run.isEmpty() && !(m_runState == top().ch)) flushRun();
      m_runState = top().ch;
      m_run.append(s);
      break;
    case Dest::FontTable:
      if (m_fontOpen) m_font.name.append(s);
      break;
    case Dest::FieldInst:
    case Dest::ListText:
    case Dest::PnTextBefore:
    case Dest::PnTextAfter:
    case Dest::LevelText:
      // The length is tested before the append, so the last piece may go past 4096; after that
      // further text is ignored.
      if (m_destText.size() < 4096) m_destText.append(s);
      break;
    default:
      break;
  }
}

// Adds one UTF-16 unit. Values above 32767 are usually written as negative numbers: -10179 + 65536
// is 0xD83D, a high surrogate, which waits in m_highSurrogate until -8704, or 0xDE00, completes
// the pair U+1F600. Numbers outside the 16-bit range become U+FFFD.
void Reader::unicode(int n) {
  flushBytes();
  const char16_t c = (n < -32768 || n > 65535) ? char16_t(0xFFFD) : char16_t(n < 0 ? n + 65536 : n);
  if (QChar::isHighSurrogate(c)) {
    if (m_highSurrogate) addChars(u"\uFFFD");
    m_highSurrogate = c;
  } else if (QChar::isLowSurrogate(c)) {
    if (m_highSurrogate) {
      const char16_t pair[2] = {m_highSurrogate, c};
      m_highSurrogate = 0;
      addChars(QStringView(pair, 2));
    } else {
      addChars(u"\uFFFD");
    }
  } else if (isTextChar(c)) {
    const char16_t t = c == QChar::ParagraphSeparator ? char16_t(QChar::LineSeparator) : c;
    text(QStringView(&t, 1));
  }
  m_skip = top().uc;
}

// May be reached by the semicolon, by the next \f or by the closing brace, and m_fontOpen lets the
// later calls return at once. A font number defined twice keeps the last definition.
void Reader::endFont() {
  if (!m_fontOpen) return;
  m_fontOpen = false;
  m_font.name = m_font.name.trimmed();
  m_fonts.insert(m_fontNum, m_font);
  m_formatCache.clear();
}

// Appends one entry for each semicolon, so the position in the list is the number that \cf and \cb
// use. The table ;\red255\green0\blue0; gives an invalid colour as entry 0, meaning none was set,
// and red as entry 1.
void Reader::endColour() {
  m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
  m_red = m_green = m_blue = 0;
  m_colourSet = false;
  m_formatCache.clear();
}

}  // namespace richtext::detail
