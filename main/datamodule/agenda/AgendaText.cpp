/*
 * Joins patient and chart values into comma-separated lines without touching a database.
 * PatientPart builds the head of every line that names a patient, and the other functions append
 * their fields behind it. TreatmentProposal takes its last field from TreatmentDescription, which
 * adds the tooth through SelectedRowLine.
 */
#include "AgendaText.h"

namespace agendatext {

QString PatientPart(const TPaziente& paz, bool iconsInAgenda) {
  QString cognome = paz.cognome;
  QString nome = paz.nome;
  if (paz.badge.isEmpty()) {
    // Without a badge the appointment book splits the text on blanks.
    cognome.replace(QLatin1Char(' '), QLatin1Char('_'));
    nome.replace(QLatin1Char(' '), QLatin1Char('_'));
  }
  QString text = nome.isEmpty() ? cognome : cognome + QLatin1Char(' ') + nome;
  if (!paz.badge.isEmpty()) text += QLatin1Char(',') + paz.badge;
  // The icon field is written even with icons off, so what is appended later keeps its place:
  // ROSSI MARIO with badge B1 and icon 3 gives "ROSSI MARIO,B1,3", or "ROSSI MARIO,B1,0" with
  // icons off.
  text += iconsInAgenda ? QLatin1Char(',') + QString::number(paz.icona) : QStringLiteral(",0");
  if (paz.p == QLatin1String("1")) text.prepend(QLatin1Char('#'));
  return text;
}

QString PatientWithAgreement(const TPaziente& paz, bool iconsInAgenda, const QString& agreement) {
  QString text = PatientPart(paz, iconsInAgenda);
  // Three commas leave two empty fields, the places of colour and minutes in a proposal, so the
  // agreement lands where the description would be.
  if (!agreement.isEmpty()) text += QStringLiteral(",,,") + agreement;
  return text;
}

QString SelectedRowLine(const QString& descrizione, const QString& dente) {
  return dente == QLatin1String("GL") ? descrizione : descrizione + QStringLiteral(" su ") + dente;
}

QString TreatmentDescription(const TRigaClinica& row, int prestAgenza) {
  QString text;
  if (prestAgenza == 1)
    text = row.descrizione;
  else if (prestAgenza != 0)
    text = row.terapia + QStringLiteral(" - ") + row.descrizione;
  else
    text = row.progressivo > 0 ? row.terapia + QStringLiteral(" - ") + row.descrizione : row.terapia;
  text = SelectedRowLine(text, row.dente);
  if (!row.note.isEmpty()) text += QStringLiteral(" - ") + row.note;
  if (!row.convenzione.isEmpty()) text += QStringLiteral(" - ") + row.convenzione;
  return text;
}

QString TreatmentProposal(const TPaziente& paz, bool iconsInAgenda, const TRigaClinica& row, int prestAgenza) {
  bool ok = false;
  // Text that is no number leaves ok false and gives 0 minutes; "12.5" is rounded to 13.
  const double minutes = row.tempo.trimmed().toDouble(&ok);
  return PatientPart(paz, iconsInAgenda) + QLatin1Char(',') + row.colore + QLatin1Char(',') +
         QString::number(ok ? qRound64(minutes) : 0) + QLatin1Char(',') + TreatmentDescription(row, prestAgenza);
}

QString TreatmentsProposal(const TPaziente& paz, bool iconsInAgenda, const QString& colore, int minutes,
                           const QString& descriptions) {
  return PatientPart(paz, iconsInAgenda) + QLatin1Char(',') + colore + QLatin1Char(',') + QString::number(minutes) +
         QLatin1Char(',') + descriptions;
}

}  // namespace agendatext
