#include "XmlText.h"

namespace settings {

namespace {

// The entity of a character that needs one in this context; u"" when it is left out;
// nullptr when it is written as it is.
const char16_t* entity(char16_t c, bool attribute) {
  switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'"': return u"&quot;";
    case u'\t': return attribute ? u"&#9;" : nullptr;
    case u'\n': return attribute ? u"&#10;" : nullptr;
    case u'\r': return attribute ? u"&#13;" : nullptr;
    default: return c < 0x20 || c == 0xFFFE || c == 0xFFFF ? u"" : nullptr;
  }
}

}  // namespace

void appendXmlEscaped(QString& out, QStringView text, bool attribute) {
  // Runs of plain characters are appended whole.
  qsizetype plain = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t* e = entity(text[i].unicode(), attribute);
    if (!e) continue;
    out.append(text.mid(plain, i - plain));
    out.append(QStringView(e));
    plain = i + 1;
  }
  out.append(text.mid(plain));
}

}  // namespace settings
