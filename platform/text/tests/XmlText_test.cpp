#include "XmlText.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

using namespace settings;

TEST(XmlText, EscapedTextReadsBackAsWritten) {
  const struct {
    QString text;
    QString attribute;  // as escaped in an attribute value
    QString read;       // what a reader gives back, from an attribute and from content
  } cases[] = {
      {"Mela", "Mela", "Mela"},
      {"", "", ""},
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;", "a<b>&\"c\""},
      {"riga\nriga\tcol\r", "riga&#10;riga&#9;col&#13;", "riga\nriga\tcol\r"},
      {QString("x") + QChar(1) + "y" + QChar(0xFFFE) + QChar(0x20AC), QString("xy") + QChar(0x20AC), QString("xy") + QChar(0x20AC)},
  };
  for (const auto& c : cases) {
    QString attr;
    appendXmlEscaped(attr, c.text, true);
    EXPECT_EQ(attr, c.attribute) << qPrintable(c.text);
    QString content;
    appendXmlEscaped(content, c.text, false);
    QXmlStreamReader r("<R a=\"" + attr + "\">" + content + "</R>");
    ASSERT_TRUE(r.readNextStartElement()) << qPrintable(r.errorString());
    EXPECT_EQ(r.attributes().value("a").toString(), c.read);
    QString read = r.readElementText();
    EXPECT_FALSE(r.hasError()) << qPrintable(r.errorString());
    // Content keeps line breaks as they are; a reader makes a lone carriage return a line feed.
    EXPECT_EQ(read, QString(c.read).replace('\r', '\n'));
  }
}
