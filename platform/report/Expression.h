#pragma once
// Expressions of the templates. A text object holds literal text with
// [expression] parts; an expression is made of
//   - text literals in single quotes ('D''Angelo': inner quotes doubled) and numbers (12.5);
//   - references: a data set field by the data set's user name and the field,
//     DMClt.IBContabFat."NUMERO" (or <DMClt.IBContabFat."NUMERO">), a variable by
//     its bare name (Cognome) or its double-quoted name ("Cognome", quotes part of
//     the name), and the built-ins DATE, TIME, PAGE#, TOTALPAGES#, LINE#;
//   - + (joins texts, adds numbers), - * / and parentheses;
//   - functions SUM(expr[, BandName]), MONEY(x) ("1.234,50"),
//     FORMATDATE(x[, 'dd/mm/yyyy']), UPPER(x), LOWER(x), TRIM(x).
// Names of data sets, fields, built-ins and functions ignore letter case;
// variable names do not.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "ReportError.h"

namespace rpt {

struct ExprNode;
using ExprPtr = std::shared_ptr<const ExprNode>;

struct ExprNode {
  enum Kind { Literal, Reference, Negate, Binary, Call } kind = Literal;
  QVariant value;      // Literal; for SUM the band name (may be empty)
  QStringList parts;   // Reference: the dotted parts; a quoted part keeps its double quotes
  QChar op;            // Binary: + - * /
  QString function;    // Call: upper case
  std::vector<ExprPtr> args;
};

// What an expression reads: the engine answers references and sums.
class EvalContext {
public:
  virtual ~EvalContext() = default;
  virtual QVariant resolve(const ExprNode& reference) = 0;
  virtual QVariant aggregate(const ExprNode& sumCall) = 0;
};

// Throws ExpressionError (Italian) on a syntax error or an unknown function.
ExprPtr ParseExpression(const QString& text);
QVariant Evaluate(const ExprNode& node, EvalContext& context);

// The reference as written, parts joined by dots (for messages).
QString ReferenceText(const ExprNode& reference);
// Calls fn for every node of the tree, parents first.
void VisitNodes(const ExprPtr& node, const std::function<void(const ExprNode&)>& fn);

// a + b as numbers (a null value counts 0): money stays money, whole numbers
// stay whole; texts are read as Italian numbers. What SUM accumulates with.
QVariant AddNumbers(const QVariant& a, const QVariant& b);

// A value as printed: texts as they are, amounts of money "1.234,50", other
// numbers with a decimal comma, dates "dd/MM/yyyy".
QString FormatValue(const QVariant& value);

// A text with [expression] parts: literal text and parsed expressions in order.
struct TextPart {
  QString literal;  // when expr is null
  ExprPtr expr;
};
// Throws ExpressionError for an unclosed "[" or a bad expression.
// The "]" that closes the "[" at open (the first outside quotes); -1 when none.
int ClosingBracket(const QString& text, int open);
std::vector<TextPart> ParseText(const QString& text);
bool HasExpressionParts(const QString& text);

// Where unknown names and other printing notices go (default: qWarning).
void SetLogSink(std::function<void(const QString&)> sink);
void Log(const QString& line);

}  // namespace rpt
