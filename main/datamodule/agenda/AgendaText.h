#pragma once
// The one-line texts the appointment book fills a new appointment from: the
// patient part (name, badge, icon, "#" for reserved appointments), the
// agreement, and the proposal of one or several chart treatments (colour,
// minutes, description). Pure functions: the gateway reads the rows and puts
// the result on the clipboard.
#include <QString>

namespace agendatext {

struct TPaziente {
  QString cognome;
  QString nome;
  QString badge;
  QString p;      // "1" = reserved appointments
  int icona = 0;  // the patient category's icon number
};

// The patient part: with no badge the blanks inside surname and name become
// "_"; surname and name; "," + badge; "," + icon (",0" with icons off); a
// leading "#" for reserved appointments.
QString PatientPart(const TPaziente& paz, bool iconsInAgenda);
// The patient part followed by ",,," + agreement when there is one.
QString PatientWithAgreement(const TPaziente& paz, bool iconsInAgenda, const QString& agreement);

struct TRigaClinica {
  QString colore;
  QString tempo;  // minutes as stored (empty = 0)
  QString terapia;
  QString descrizione;
  int progressivo = 0;
  QString dente;
  QString note;
  QString convenzione;  // the description of the row's agreement (SCONV), empty when none
};

// How a chart row is described: PREST_AGENZA 1 the description, any other
// non-zero value code " - " description, 0 the code (with " - " description on
// an attached row); " su " + tooth unless whole mouth ("GL"); the note; the agreement.
QString TreatmentDescription(const TRigaClinica& row, int prestAgenza);
// Patient part, colour, minutes (whole number, "0" when empty), description.
QString TreatmentProposal(const TPaziente& paz, bool iconsInAgenda, const TRigaClinica& row, int prestAgenza);
// Patient part, colour of the current row, the total minutes and the caller's lines.
QString TreatmentsProposal(const TPaziente& paz, bool iconsInAgenda, const QString& colore, int minutes,
                           const QString& descriptions);
// One line of a several-row proposal: description, " su " + tooth unless "GL".
QString SelectedRowLine(const QString& descrizione, const QString& dente);

}  // namespace agendatext
