/*
 * Builds the HTML fragments that show a patient's phones, e-mail, Skype name and prosthesis
 * colour. Blank values are skipped, and the others are trimmed and HTML-escaped before they enter
 * the markup.
 */
#include "PatientPanelText.h"

#include <QStringList>

namespace chart {

namespace {
QString anchor(const QString& target, const QString& text) {
  // Both values go into a single arg call, so a "%1" or "%2" inside the first is not replaced by
  // the second.
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}
}  // namespace

QString SkypeCallTarget(const QString& number) {
  QString n = number.trimmed();
  // Only spaces are removed; other separators stay in the target. "06 12" gives
  // "skype:+390612?call".
  n.remove(QLatin1Char(' '));
  if (!n.startsWith(QLatin1Char('+'))) n.prepend(QStringLiteral("+39"));
  return QStringLiteral("skype:") + n + QStringLiteral("?call");
}

QString PhonesLabelHtml(const QString& telefono, const QString& telufficio, const QString& telcell) {
  QStringList parts;
  const std::pair<const char*, const QString*> phones[] = {{"Ab. ", &telefono}, {"Uff. ", &telufficio}, {"Cell. ", &telcell}};
  for (const auto& [prefix, number] : phones)
    if (!number->trimmed().isEmpty())
      parts << QString::fromLatin1(prefix) + anchor(SkypeCallTarget(*number), number->trimmed());
  return parts.isEmpty() ? QStringLiteral("Nessun recapito Telefonico") : parts.join(QLatin1Char(' '));
}

QString ContactsLabelHtml(const QString& email, const QString& skype, const QString& colProtesi) {
  QStringList parts;
  if (!email.trimmed().isEmpty()) parts << QStringLiteral("Email ") + anchor(QStringLiteral("mail"), email.trimmed());
  if (!skype.trimmed().isEmpty())
    parts << QStringLiteral("Skype ") + anchor(QStringLiteral("skype:") + skype.trimmed() + QStringLiteral("?call"), skype.trimmed());
  QString html = parts.join(QLatin1Char(' '));
  // The blank is added even when no anchor precedes it, so the text then starts with a blank.
  if (!colProtesi.trimmed().isEmpty()) html += QLatin1Char(' ') + colProtesi.trimmed().toHtmlEscaped();
  return html;
}

}  // namespace chart
