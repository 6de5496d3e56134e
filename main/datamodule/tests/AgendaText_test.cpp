// The one-line texts the appointment book fills a new appointment from.
#include <gtest/gtest.h>

#include "agenda/AgendaText.h"

using namespace agendatext;

namespace {

TEST(AgendaText, PatientPart) {
  struct Case {
    TPaziente paz;
    bool icons;
    QString agreement;
    const char* expected;
  } cases[] = {
      // no badge: blanks inside surname and name become "_", the one between them stays
      {{"DE LUCA", "ANNA MARIA", "", "0", 3}, true, {}, "DE_LUCA ANNA_MARIA,3"},
      // a badge keeps the blanks and follows after a comma
      {{"DE LUCA", "ANNA MARIA", "B7", "0", 3}, true, {}, "DE LUCA ANNA MARIA,B7,3"},
      // icons off: ",0"; no name: the surname alone
      {{"ROSSI", "", "B1", "", 5}, false, {}, "ROSSI,B1,0"},
      // reserved appointments: a leading "#"; the agreement after three commas
      {{"ROSSI", "MARIO", "B1", "1", 2}, true, "INPS", "#ROSSI MARIO,B1,2,,,INPS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PatientWithAgreement(c.paz, c.icons, c.agreement), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(AgendaText, TreatmentDescriptionBySetting) {
  TRigaClinica row{"255", "30", "A01", "Otturazione", 0, "11", "", ""};
  EXPECT_EQ(TreatmentDescription(row, 1), "Otturazione su 11");
  EXPECT_EQ(TreatmentDescription(row, 2), "A01 - Otturazione su 11");
  EXPECT_EQ(TreatmentDescription(row, 0), "A01 su 11");
  row.progressivo = 1;  // an attached row is described by the setting 0 too
  EXPECT_EQ(TreatmentDescription(row, 0), "A01 - Otturazione su 11");
  // whole mouth: no tooth; then the note and the agreement
  TRigaClinica gl{"255", "", "B02", "Igiene", 0, "GL", "due sedute", "Convenzione INPS"};
  EXPECT_EQ(TreatmentDescription(gl, 1), "Igiene - due sedute - Convenzione INPS");
}

TEST(AgendaText, Proposals) {
  const TPaziente paz{"ROSSI", "MARIO", "B1", "0", 4};
  // minutes as a whole number, "0" when the row has none
  EXPECT_EQ(TreatmentProposal(paz, true, {"65280", "45.0", "A01", "Corona", 0, "GL", "", ""}, 1),
            "ROSSI MARIO,B1,4,65280,45,Corona");
  EXPECT_EQ(TreatmentProposal(paz, false, {"1", "", "A01", "Corona", 0, "GL", "", ""}, 1), "ROSSI MARIO,B1,0,1,0,Corona");
  const QString lines = SelectedRowLine("Corona", "11") + "\r\n" + SelectedRowLine("Igiene", "GL");
  EXPECT_EQ(TreatmentsProposal(paz, true, "7", 60, lines), "ROSSI MARIO,B1,4,7,60,Corona su 11\r\nIgiene");
}

}  // namespace
