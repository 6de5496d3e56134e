/*
 * Converts a small tag language into HTML for Qt labels, and writes that same language from field
 * values. BuildSummary escapes captions and values, wraps them in indented lines under a page
 * heading and sorts them into two strings; RichText turns such markup into paragraphs, spans and
 * links. The two share one convention: a line opened with IND is ended by BR. Nothing is kept
 * between calls except the compiled patterns.
 */
#include "EsteticaMarkup.h"

#include <QRegularExpression>

namespace estetica {

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// Walks from tag to tag, with pos at the end of the last match, and copies the text between them
// through the escaping lambda. A tag whose attributes do not fit the pattern, such as an unquoted
// x=10, is no match and so comes out as plain text.
QString RichText(const QString& markup) {
  // The word boundary keeps B from matching the start of BR.
  static const QRegularExpression tag(
      QStringLiteral(R"re(<(/?)(IND|A|B|FONT|BR)\b((?:\s+[A-Za-z]+\s*=\s*"[^"<>]*")*)\s*/?>)re"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression attr(QStringLiteral(R"re(([A-Za-z]+)\s*=\s*"([^"<>]*)")re"));
  auto attrOf = [](const QString& attrs, const char* name) {
    for (auto it = attr.globalMatch(attrs); it.hasNext();) {
      const auto m = it.next();
      if (m.captured(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return m.captured(2);
    }
    return QString();
  };
  QString out;
  bool inIndent = false;
  int pos = 0;
  // Text between tags passes with its "<" escaped; entities already there stay.
  auto text = [&out](const QString& t) { out += QString(t).replace(QLatin1Char('<'), QLatin1String("&lt;")); };
  for (auto it = tag.globalMatch(markup); it.hasNext();) {
    const auto m = it.next();
    text(markup.mid(pos, m.capturedStart() - pos));
    pos = m.capturedEnd();
    const bool closing = !m.captured(1).isEmpty();
    const QString name = m.captured(2).toUpper();
    if (name == QLatin1String("BR")) {
      // Closing the paragraph already ends the line, so no further break is written.
      if (inIndent) {
        out += QStringLiteral("</p>");
        inIndent = false;
      } else {
        out += QStringLiteral("<br>");
      }
    } else if (name == QLatin1String("IND")) {
      // A closing IND is dropped: the paragraph ends at the next BR, the next IND or the end of
      // the text.
      if (closing) continue;
      if (inIndent) out += QStringLiteral("</p>");
      bool ok = false;
      const int x = attrOf(m.captured(3), "x").toInt(&ok);
      out += QStringLiteral("<p style=\"margin-top:0; margin-bottom:0; margin-left:%1px\">").arg(ok ? x : 0);
      inIndent = true;
    } else if (name == QLatin1String("A")) {
      out += closing ? QStringLiteral("</a>")
                     : QStringLiteral("<a href=\"%1\">").arg(attrOf(m.captured(3), "href").toHtmlEscaped());
    } else if (name == QLatin1String("B")) {
      out += closing ? QStringLiteral("</b>") : QStringLiteral("<b>");
    } else {  // FONT
      if (closing) {
        out += QStringLiteral("</span>");
      } else {
        bool ok = false;
        const int size = attrOf(m.captured(3), "size").toInt(&ok);
        // Without a readable size a bare span is still opened, so that the closing FONT has
        // something to close.
        out += ok ? QStringLiteral("<span style=\"font-size:%1pt\">").arg(size) : QStringLiteral("<span>");
      }
    }
  }
  text(markup.mid(pos));
  if (inIndent) out += QStringLiteral("</p>");
  return out;
}

TSummary BuildSummary(const QList<TSummaryPanel>& panels) {
  TSummary s;
  auto line = [](int x, const QString& body) { return QStringLiteral("<IND x=\"%1\">%2<br>").arg(x).arg(body); };
  for (const TSummaryPanel& p : panels) {
    QString text;
    for (const TSummaryField& f : p.fields) {
      const QString cap = Escaped(f.caption), val = Escaped(f.text);
      switch (f.kind) {
        case FieldKind::LabeledEdit:
          if (!f.text.isEmpty()) text += line(10, cap + QStringLiteral(": ") + val);
          break;
        case FieldKind::Memo:
          if (f.text.isEmpty()) break;
          // The test is for null, not empty: a caption that is empty but not null still writes its
          // colon line.
          if (!f.caption.isNull()) text += line(10, cap + QStringLiteral(":"));
          for (const QString& l : f.text.split(QLatin1Char('\n'))) text += line(20, Escaped(l));
          break;
        case FieldKind::PlainEdit:
          // Written also when empty, when it has a label.
          if (!f.caption.isNull()) text += line(10, cap + QStringLiteral(": ") + val);
          break;
        case FieldKind::CheckBox:
          if (f.checked) text += line(10, cap + QStringLiteral(": Vero"));
          break;
        case FieldKind::Combo:
          if (!f.text.isEmpty() && !f.caption.isNull()) text += line(10, cap + QStringLiteral(": ") + val);
          break;
      }
    }
    // A panel whose fields wrote nothing gets no heading either.
    if (text.isEmpty()) continue;
    const QString head = QStringLiteral("<b><FONT size=\"10\">") + Escaped(p.pageCaption) + QStringLiteral("</FONT></b><br>");
    (p.pageCaption == QLatin1String("Prescrizioni") ? s.prescrizioni : s.sezione) += head + text;
  }
  return s;
}

}  // namespace estetica
