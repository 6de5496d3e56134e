#pragma once
// Rules of the chart window's side panels, without widgets.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace chartpanels {

// The members' badges as the appointment book's search takes them: a JSON array of
// texts, in the grid's order.
QString FamilyBadgesJson(const QStringList& badges);

struct TFamilyAppointment {
  QString badge, app, paziente;
};
// The answer 700 of the appointment book: a JSON array of objects with "badge" and
// "app"; names: badge -> "COGNOME NOME" of the members. An object whose badge is no
// member's keeps an empty name. A text that is no JSON array gives nothing and error
// says why (in Italian).
QList<TFamilyAppointment> ParseFamilyAppointments(const QString& answer, const QMap<QString, QString>& names,
                                                  QString* error = nullptr);

// The register buttons shown bold: the tags whose records (NOTE.VIS_CLINICA = tag + 1) exist.
QList<int> RegisterTagsWithRecords(const QMap<int, int>& countByVisClinica, const QList<int>& tags);

}  // namespace chartpanels
