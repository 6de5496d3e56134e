/*
 * Turns expression text into a tree of shared nodes and computes values from it. The parser is a
 * recursive descent over one current token: sums call products, products call signed operands, and
 * those call literals, references, functions and parentheses. Evaluate then walks the tree as
 * often as needed, asking the EvalContext for references and sums and leaving the type rules to
 * arithmetic. FormatValue gives the printed form, which is also what text joining and the text
 * functions work on. ParseText sits on top, cutting a template text at its brackets and parsing
 * each part. Syntax errors throw while parsing, whereas odd values at evaluation become 0 or empty
 * text.
 */
#include "Expression.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <cmath>

#include "Currency.h"

namespace rpt {

namespace {

// Held in a function-local static, so it is constructed on first use and can be called even while
// other globals are still being initialised.
std::function<void(const QString&)>& sink() {
  static std::function<void(const QString&)> s;
  return s;
}

// Tested on entry to expression(): 64 nested parentheses pass and the 65th throws instead of going
// deeper into the stack.
constexpr int kMaxDepth = 64;  // nesting of parentheses and calls

// A String's text is already unescaped and without its apostrophes, while a QuotedName's text
// keeps its double quotes.
struct Token {
  enum Type { End, Number, String, Name, QuotedName, Symbol } type = End;
  QString text;
  double number = 0;
  int pos = 0;
};

// m_tok is the current token and m_i the position just behind it. The text is held by reference,
// so it must outlive the parser.
class Parser {
public:
  explicit Parser(const QString& s) : m_s(s) { advance(); }

  // The whole text has to be used up: in "1 2" the tree for 1 is complete, but the leftover 2 is
  // an error.
  ExprPtr parse() {
    ExprPtr e = expression(0);
    if (m_tok.type != Token::End) error(QStringLiteral("testo inatteso \"%1\"").arg(m_tok.text));
    return e;
  }

private:
  [[noreturn]] void error(const QString& what) const {
    throw ExpressionError(QStringLiteral("Errore di sintassi nell'espressione [%1]: %2").arg(m_s.left(200), what));
  }

  // Replaces m_tok with the next token. The token is reset first, so reaching the end of the text
  // leaves it as End, and calling again at the end is harmless.
  void advance() {
    const int n = int(m_s.size());
    while (m_i < n && m_s[m_i].isSpace()) ++m_i;
    m_tok = Token();
    m_tok.pos = m_i;
    if (m_i >= n) return;
    const QChar c = m_s[m_i];
    if (c.isDigit()) {
      const int s = m_i;
      while (m_i < n && m_s[m_i].isDigit()) ++m_i;
      // A dot belongs to the number when a digit follows: "12.5" is one token, "12." is the number
      // 12 and then a dot symbol.
      if (m_i + 1 < n && m_s[m_i] == QLatin1Char('.') && m_s[m_i + 1].isDigit()) {
        ++m_i;
        while (m_i < n && m_s[m_i].isDigit()) ++m_i;
      }
      m_tok.type = Token::Number;
      m_tok.text = m_s.mid(s, m_i - s);
      m_tok.number = m_tok.text.toDouble();
      return;
    }
    if (c == QLatin1Char('\'')) {
      ++m_i;
      QString v;
      for (;;) {
        if (m_i >= n) error(QStringLiteral("testo tra apici non chiuso"));
        // A doubled apostrophe stands for one and the text goes on; a single one ends it.
        // 'D''Angelo' yields D'Angelo.
        if (m_s[m_i] == QLatin1Char('\'')) {
          if (m_i + 1 < n && m_s[m_i + 1] == QLatin1Char('\'')) {
            v += QLatin1Char('\'');
            m_i += 2;
            continue;
          }
          ++m_i;
          break;
        }
        v += m_s[m_i++];
      }
      m_tok.type = Token::String;
      m_tok.text = v;
      return;
    }
    if (c == QLatin1Char('"')) {
      const int s = m_i++;
      while (m_i < n && m_s[m_i] != QLatin1Char('"')) ++m_i;
      if (m_i >= n) error(QStringLiteral("nome tra virgolette non chiuso"));
      ++m_i;
      m_tok.type = Token::QuotedName;
      // Both quotes stay in the text, so later steps can tell "Cognome" from Cognome. That is why
      // an empty name has length 2 here.
      m_tok.text = m_s.mid(s, m_i - s);
      if (m_tok.text.size() == 2) error(QStringLiteral("nome vuoto"));
      return;
    }
    if (c.isLetter() || c == QLatin1Char('_')) {
      const int s = m_i;
      // The # is accepted after the first character, which makes PAGE# a single name.
      while (m_i < n && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_') || m_s[m_i] == QLatin1Char('#')))
        ++m_i;
      m_tok.type = Token::Name;
      m_tok.text = m_s.mid(s, m_i - s);
      return;
    }
    // One character per symbol. The signs < and > enclose references; there are no comparison
    // operators.
    if (QStringLiteral("+-*/(),.<>").contains(c)) {
      ++m_i;
      m_tok.type = Token::Symbol;
      m_tok.text = c;
      return;
    }
    error(QStringLiteral("carattere inatteso \"%1\"").arg(c));
  }

  bool isSymbol(char c) const { return m_tok.type == Token::Symbol && m_tok.text == QLatin1Char(c); }
  void expect(char c) {
    if (!isSymbol(c)) error(QStringLiteral("atteso \"%1\"").arg(QLatin1Char(c)));
    advance();
  }

  // Each new node takes the tree so far as its left operand, so equal operators group from the
  // left: 10-3-2 is (10-3)-2 = 5, not 10-(3-2) = 9.
  ExprPtr expression(int depth) {
    if (depth > kMaxDepth) error(QStringLiteral("espressione troppo annidata"));
    ExprPtr left = term(depth);
    while (isSymbol('+') || isSymbol('-')) {
      auto n = std::make_shared<ExprNode>();
      n->kind = ExprNode::Binary;
      // The operator is read before advance() overwrites the current token.
      n->op = m_tok.text[0];
      advance();
      n->args = {left, term(depth)};
      left = n;
    }
    return left;
  }

  // Products are complete before expression() sees them, so 2+3*4 becomes 2+(3*4) = 14.
  ExprPtr term(int depth) {
    ExprPtr left = unary(depth);
    while (isSymbol('*') || isSymbol('/')) {
      auto n = std::make_shared<ExprNode>();
      n->kind = ExprNode::Binary;
      n->op = m_tok.text[0];
      advance();
      n->args = {left, unary(depth)};
      left = n;
    }
    return left;
  }

  // Operands of * and / are read through here, so 2*-3 is valid. A plus sign adds no node: +'5'
  // stays the text 5, while -'5' evaluates to a number.
  ExprPtr unary(int depth) {
    if (isSymbol('-')) {
      advance();
      auto n = std::make_shared<ExprNode>();
      n->kind = ExprNode::Negate;
      n->args = {unary(depth + 1)};
      return n;
    }
    if (isSymbol('+')) {
      advance();
      return unary(depth + 1);
    }
    return primary(depth);
  }

  ExprPtr primary(int depth) {
    auto n = std::make_shared<ExprNode>();
    switch (m_tok.type) {
      case Token::Number:
        n->kind = ExprNode::Literal;
        // Up to 17 digits always fit a 64-bit integer and stay whole; longer numbers, or those
        // with a dot, become doubles.
        if (m_tok.text.contains(QLatin1Char('.')))
          n->value = m_tok.number;
        else
          n->value = m_tok.text.size() < 18 ? QVariant(m_tok.text.toLongLong()) : QVariant(m_tok.number);
        advance();
        return n;
      case Token::String:
        n->kind = ExprNode::Literal;
        n->value = m_tok.text;
        advance();
        return n;
      case Token::Name:
      case Token::QuotedName: {
        // A bare name is a call if "(" follows, which takes a look one token ahead. Otherwise
        // position and token are both put back, so reference() starts at the name again. Quoted
        // names are never functions.
        if (m_tok.type == Token::Name) {
          const QString name = m_tok.text;
          const int save = m_i;
          const Token saved = m_tok;
          advance();
          if (isSymbol('(')) return call(name, depth);
          m_i = save;
          m_tok = saved;
        }
        return reference();
      }
      case Token::Symbol:
        if (isSymbol('(')) {
          advance();
          ExprPtr e = expression(depth + 1);
          expect(')');
          return e;
        }
        // The angle brackets leave no trace in the tree: <A.B> and A.B give the same node.
        if (isSymbol('<')) {
          advance();
          ExprPtr e = reference();
          expect('>');
          return e;
        }
        break;
      case Token::End: error(QStringLiteral("espressione incompleta"));
    }
    error(QStringLiteral("testo inatteso \"%1\"").arg(m_tok.text));
  }

  // Collects dotted parts until no dot follows. Each dot needs a name after it, so "Lista." is an
  // error. An apostrophe name is refused as the first part, and also if it contains a double
  // quote, which would blur the quotes put around it.
  ExprPtr reference() {
    auto n = std::make_shared<ExprNode>();
    n->kind = ExprNode::Reference;
    for (;;) {
      // After a dot a field may also be named between apostrophes (<Lista.'Cognome'>):
      // kept as the double-quoted name it stands for.
      if (m_tok.type == Token::String && !n->parts.isEmpty() && !m_tok.text.isEmpty() &&
          !m_tok.text.contains(QLatin1Char('"')))
        m_tok.text = QLatin1Char('"') + m_tok.text + QLatin1Char('"');
      else if (m_tok.type != Token::Name && m_tok.type != Token::QuotedName)
        error(QStringLiteral("nome atteso"));
      n->parts << m_tok.text;
      advance();
      if (!isSymbol('.')) break;
      advance();
    }
    return n;
  }

  // Entered with "(" as the current token. The name is compared in upper case, so sum(x) works,
  // and Evaluate can rely on a known function with a checked number of arguments.
  ExprPtr call(const QString& name, int depth) {
    static const QStringList known = {QStringLiteral("SUM"),   QStringLiteral("MONEY"), QStringLiteral("FORMATDATE"),
                                      QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("TRIM")};
    auto n = std::make_shared<ExprNode>();
    n->kind = ExprNode::Call;
    n->function = name.toUpper();
    if (!known.contains(n->function)) error(QStringLiteral("funzione sconosciuta \"%1\"").arg(name));
    expect('(');
    if (!isSymbol(')')) {
      for (;;) {
        n->args.push_back(expression(depth + 1));
        if (!isSymbol(',')) break;
        advance();
      }
    }
    expect(')');
    const size_t count = n->args.size();
    auto arity = [&](size_t lo, size_t hi) {
      if (count < lo || count > hi) error(QStringLiteral("numero di argomenti errato per %1").arg(n->function));
    };
    if (n->function == QLatin1String("SUM")) {
      arity(1, 2);
      // The band name is parsed like any argument, then must prove to be one unquoted name. It
      // moves from args to value, so SUM(x, Banda1) keeps just x in args and VisitNodes does not
      // report Banda1 as a reference.
      if (count == 2) {
        const ExprNode& band = *n->args[1];
        if (band.kind != ExprNode::Reference || band.parts.size() != 1 || band.parts[0].startsWith(QLatin1Char('"')))
          error(QStringLiteral("il secondo argomento di SUM è il nome di una banda"));
        n->value = band.parts[0];
        n->args.pop_back();
      }
    } else if (n->function == QLatin1String("FORMATDATE")) {
      arity(1, 2);
    } else {
      arity(1, 1);
    }
    return n;
  }

  const QString& m_s;
  int m_i = 0;
  Token m_tok;
};

// Types that make + join instead of add. Dates and booleans are among them, so true + 5 gives the
// text "15".
bool isText(const QVariant& v) {
  const int t = v.metaType().id();
  return t == QMetaType::QString || t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime ||
         t == QMetaType::QByteArray || t == QMetaType::Bool;
}
bool isCurrency(const QVariant& v) { return v.metaType() == QMetaType::fromType<Currency>(); }
bool isInteger(const QVariant& v) {
  const int t = v.metaType().id();
  return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Short || t == QMetaType::UInt ||
         t == QMetaType::ULongLong;
}

// Null values, texts that are no number and types without a conversion count as 0, so arithmetic
// needs no error path.
double toNumber(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  if (isCurrency(v)) return v.value<Currency>().toDouble();
  if (v.metaType().id() == QMetaType::QString) {
    bool ok = false;
    const Currency c = Currency::fromString(v.toString().trimmed(), &ok);
    return ok ? c.toDouble() : 0;
  }
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? d : 0;
}

Currency toCurrency(const QVariant& v) {
  if (isCurrency(v)) return v.value<Currency>();
  return Currency::fromDouble(toNumber(v));
}

// The order of the cases decides the result type: text first, then money, then whole numbers, and
// doubles for the rest.
QVariant arithmetic(QChar op, const QVariant& a, const QVariant& b) {
  const bool nullA = !a.isValid() || a.isNull(), nullB = !b.isValid() || b.isNull();
  // One text operand is enough: 'Tot ' + 5 gives "Tot 5". Two nulls give an empty text, so adding
  // two empty fields prints nothing rather than 0.
  if (op == QLatin1Char('+') && (isText(a) || isText(b) || (nullA && nullB)))
    return FormatValue(a) + FormatValue(b);
  // Money keeps its type under + and - alone. Multiplied or divided it becomes a double, so 10,50
  // * 2 prints as "21" unless MONEY() restores the cents.
  if ((op == QLatin1Char('+') || op == QLatin1Char('-')) && (isCurrency(a) || isCurrency(b))) {
    const Currency x = toCurrency(a), y = toCurrency(b);
    return QVariant::fromValue(op == QLatin1Char('+') ? x + y : x - y);
  }
  // Division is left out so that 7/2 is 3.5 and not 3.
  if (isInteger(a) && isInteger(b) && op != QLatin1Char('/')) {
    const qint64 x = a.toLongLong(), y = b.toLongLong();
    qint64 r = 0;
    bool overflow = false;
    if (op == QLatin1Char('+')) overflow = __builtin_add_overflow(x, y, &r);
    else if (op == QLatin1Char('-')) overflow = __builtin_sub_overflow(x, y, &r);
    else overflow = __builtin_mul_overflow(x, y, &r);
    // A result beyond 64 bits is worked out again below as a double, losing precision rather than
    // wrapping round.
    if (!overflow) return r;
  }
  const double x = toNumber(a), y = toNumber(b);
  switch (op.unicode()) {
    case '+': return x + y;
    case '-': return x - y;
    case '*': return x * y;
    default:
      // The divisor is also 0 when it is null or an unreadable text. The report goes on with 0 and
      // the notice goes to the log.
      if (y == 0) {
        Log(QStringLiteral("Divisione per zero in un'espressione: risultato 0"));
        return 0.0;
      }
      return x / y;
  }
}

// Delphi-style date patterns ("dd/mm/yyyy hh:nn") as Qt writes them.
QString qtDatePattern(const QString& pattern) {
  QString out;
  const QString p = pattern;
  // Works on runs of the same letter, ignoring case: "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy
  // hh:mm".
  for (int i = 0; i < p.size();) {
    const QChar c = p[i].toLower();
    int run = 1;
    while (i + run < p.size() && p[i + run].toLower() == c) ++run;
    QString chunk = p.mid(i, run);
    // In Qt a capital M is the month and a small m the minutes, so m and n must both change.
    // Letters without a meaning here are quoted, or Qt could read them as format codes.
    if (c == QLatin1Char('m')) chunk = chunk.toUpper();                       // months
    else if (c == QLatin1Char('n')) chunk = QString(run, QLatin1Char('m'));  // minutes
    else if (c == QLatin1Char('d') || c == QLatin1Char('y') || c == QLatin1Char('h') || c == QLatin1Char('s'))
      chunk = chunk.toLower();
    else if (c.isLetter())
      chunk = QLatin1Char('\'') + chunk + QLatin1Char('\'');
    out += chunk;
    i += run;
  }
  return out;
}

}  // namespace

// Setting an empty function brings back the qWarning output.
void SetLogSink(std::function<void(const QString&)> s) { sink() = std::move(s); }
void Log(const QString& line) {
  if (sink())
    sink()(line);
  else
    qWarning().noquote() << line;
}

ExprPtr ParseExpression(const QString& text) {
  if (text.trimmed().isEmpty()) throw ExpressionError(QStringLiteral("Espressione vuota []"));
  Parser p(text);
  return p.parse();
}

QString ReferenceText(const ExprNode& reference) { return reference.parts.join(QLatin1Char('.')); }

void VisitNodes(const ExprPtr& node, const std::function<void(const ExprNode&)>& fn) {
  if (!node) return;
  fn(*node);
  for (const ExprPtr& a : node->args) VisitNodes(a, fn);
}

QVariant Evaluate(const ExprNode& node, EvalContext& ctx) {
  switch (node.kind) {
    case ExprNode::Literal: return node.value;
    case ExprNode::Reference: return ctx.resolve(node);
    case ExprNode::Negate: {
      const QVariant v = Evaluate(*node.args[0], ctx);
      if (isCurrency(v)) return QVariant::fromValue(-v.value<Currency>());
      // The smallest 64-bit integer has no positive counterpart, so it is negated as a double.
      if (isInteger(v) && v.toLongLong() != std::numeric_limits<qint64>::min()) return -v.toLongLong();
      return -toNumber(v);
    }
    // C++ does not fix which operand is evaluated first, so a context must not depend on the order
    // of its calls.
    case ExprNode::Binary: return arithmetic(node.op, Evaluate(*node.args[0], ctx), Evaluate(*node.args[1], ctx));
    case ExprNode::Call: {
      // Handed over before the argument is evaluated: a sum needs the expression itself, not its
      // value at this moment.
      if (node.function == QLatin1String("SUM")) return ctx.aggregate(node);
      const QVariant v = Evaluate(*node.args[0], ctx);
      if (node.function == QLatin1String("MONEY")) {
        // Null and blank text print as nothing, not as "0,00".
        if (!v.isValid() || v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty()))
          return QString();
        return toCurrency(v).roundedCents().toString(2, true);
      }
      if (node.function == QLatin1String("FORMATDATE")) {
        QDateTime dt;
        // Texts are accepted as dd/MM/yyyy only. Other texts and types leave dt invalid, and the
        // result is an empty text.
        if (v.metaType().id() == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (v.metaType().id() == QMetaType::QDateTime) dt = v.toDateTime();
        else if (v.metaType().id() == QMetaType::QString) dt = QDateTime(QDate::fromString(v.toString(), QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (!dt.isValid()) return QString();
        // The default is written in the template style too, since it also passes through
        // qtDatePattern, where mm means months.
        const QString pattern =
            node.args.size() > 1 ? FormatValue(Evaluate(*node.args[1], ctx)) : QStringLiteral("dd/mm/yyyy");
        // The fixed locale gives Italian month and day names whatever the system language.
        return QLocale(QLocale::Italian, QLocale::Italy).toString(dt, qtDatePattern(pattern));
      }
      // These functions work on the printed form, so UPPER(12.5) returns the text "12,5".
      const QString s = FormatValue(v);
      if (node.function == QLatin1String("UPPER")) return s.toUpper();
      if (node.function == QLatin1String("LOWER")) return s.toLower();
      return s.trimmed();
    }
  }
  return {};
}

QString FormatValue(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  // Tested ahead of the switch because the type id of Currency is not a compile-time constant and
  // cannot be a case label.
  if (isCurrency(v)) return v.value<Currency>().roundedCents().toString(2, true);
  switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm"));
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      // Midnight counts as "no time", so such a value prints as a plain date.
      if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
      return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (!std::isfinite(d)) return {};
      // At most six decimals, trailing zeros removed: 12.5 goes "12.500000", "12.5", "12,5". The
      // decimal point stops the trimming, so 100 keeps its own zeros.
      QString s = QString::number(d, 'f', 6);
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(QLatin1Char('.'))) s.chop(1);
      if (s == QLatin1String("-0")) s = QStringLiteral("0");
      return s.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    default:
      if (isInteger(v)) return QString::number(v.toLongLong());
      return v.toString();
  }
}

// Texts become numbers before they reach arithmetic, which would otherwise join them. Null becomes
// a whole 0, so a sum starting from null takes the type of the first whole or money value added.
QVariant AddNumbers(const QVariant& a, const QVariant& b) {
  auto number = [](const QVariant& v) -> QVariant {
    if (!v.isValid() || v.isNull()) return qint64(0);
    if (isCurrency(v) || isInteger(v)) return v;
    return toNumber(v);
  };
  return arithmetic(QLatin1Char('+'), number(a), number(b));
}

bool HasExpressionParts(const QString& text) { return text.contains(QLatin1Char('[')); }

// quote holds the quote character currently open, null outside quotes. In ['a]b'] the first "]" is
// therefore skipped. A doubled quote closes and reopens at once, which changes nothing.
int ClosingBracket(const QString& text, int open) {
  QChar quote;
  for (int j = open + 1; j < text.size(); ++j) {
    const QChar d = text[j];
    if (!quote.isNull()) {
      if (d == quote) quote = QChar();
    } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
      quote = d;
    } else if (d == QLatin1Char(']')) {
      return j;
    }
  }
  return -1;
}

// "Tot [X] EUR" gives the literal "Tot ", the expression X and the literal " EUR". A "]" outside a
// part is ordinary text; a literal "[" can be written as ['['].
std::vector<TextPart> ParseText(const QString& text) {
  std::vector<TextPart> parts;
  QString literal;
  const int n = int(text.size());
  int i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c != QLatin1Char('[')) {
      literal += c;
      ++i;
      continue;
    }
    const int j = ClosingBracket(text, i);
    if (j < 0) throw ExpressionError(QStringLiteral("Parentesi quadra non chiusa nel testo \"%1\"").arg(text.mid(i, 60)));
    if (!literal.isEmpty()) parts.push_back({literal, nullptr});
    literal.clear();
    parts.push_back({QString(), ParseExpression(text.mid(i + 1, j - i - 1))});
    i = j + 1;
  }
  if (!literal.isEmpty()) parts.push_back({literal, nullptr});
  return parts;
}

}  // namespace rpt
