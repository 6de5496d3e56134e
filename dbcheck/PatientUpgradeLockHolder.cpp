// Step to 153: a patient lock names its holder's connection, so that the lock
// of a program that was killed (its connection gone) can be freed by the next
// workstation that opens the patient, and by the program itself when it starts
// again (PR_LOCKREC_STALE).
#include "PatientFileUse.h"
#include "PatientUpgrade.h"

namespace dbcheck {

void TPatientUpgrade::step153() {
  beginStep(153);
  one("ALTER TABLE LOCKREC ADD ATTACHMENT_ID DOUBLE PRECISION");
  one("ALTER TABLE LOCKREC ADD UTENTE VARCHAR(63)");
  stop(LockProcedureStatement(m_scriptFolder));
  stop(ProcedureStatement(QStringLiteral("PR_LOCKREC_STALE"), m_scriptFolder));
  writeVersion(153);
}

}  // namespace dbcheck
