#pragma once
// Text written by hand into XML documents: the one escaping of the system.
#include <QString>
#include <QStringView>

namespace settings {

// Appends `text` escaped for XML: "&", "<", ">" and the double quote as entities;
// in an attribute value (`attribute`) also tab, line feed and carriage return, so
// that they read back as written. Characters XML cannot carry (controls other than
// those three, U+FFFE and U+FFFF) are left out: the document stays readable.
void appendXmlEscaped(QString& out, QStringView text, bool attribute);

}  // namespace settings
