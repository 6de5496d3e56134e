#pragma once
// The texts of the chart's patient panel: phones as Skype links ("+39" in front of
// a number without its own "+"), e-mail and Skype anchors, the prosthesis colour.
#include <QString>

namespace chart {

// "skype:<number>?call", the number without blanks and with "+39" unless it starts with "+".
QString SkypeCallTarget(const QString& number);
// "Ab. ", "Uff. ", "Cell. " with an anchor each, separated by a blank; with no
// phone "Nessun recapito Telefonico".
QString PhonesLabelHtml(const QString& telefono, const QString& telufficio, const QString& telcell);
// "Email " with the anchor "mail", "Skype " with its call anchor, a blank and the
// prosthesis colour; parts without a value are left out.
QString ContactsLabelHtml(const QString& email, const QString& skype, const QString& colProtesi);

}  // namespace chart
