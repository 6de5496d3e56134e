/*
 * Tells the user a command cannot be used yet: one text built from the caption goes first to the
 * log, then to a message. CommandCaption makes such a caption from an action.
 */
#include "NotAvailable.h"

#include <QAction>

#include "LogFile.h"
#include "Prompter.h"

QString NotAvailableText(const QString& caption) {
  return QStringLiteral("%1: servizio non ancora disponibile").arg(caption);
}

void RefuseNotAvailable(const QString& caption) {
  const QString text = NotAvailableText(caption);
  WriteLogLine(text, QStringLiteral("messaggi"));
  ui::information(text);
}

QString CommandCaption(const QAction* a) {
  const QString text = a->text();
  QString caption;
  for (int i = 0; i < text.size(); ++i) {
    // A doubled mark stands for one literal ampersand: "A && B" gives "A & B".
    if (text.at(i) != QLatin1Char('&')) caption += text.at(i);
    else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) caption += text.at(++i);
  }
  caption = caption.trimmed();
  if (caption.isEmpty()) {
    caption = a->objectName();
    if (caption.startsWith(QLatin1String("Action"))) caption = caption.mid(6);
  }
  return caption;
}
