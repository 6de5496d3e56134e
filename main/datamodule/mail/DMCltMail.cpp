#include "DMCltMail.h"

#include "DMShared.h"
#include "mail/QuorEmail.h"

TQuorEmail* QuorEmailOf(const TDMClt& dm) {
  return dmshared::Object(dm).findChild<TQuorEmail*>(QStringLiteral("QuorEmail"), Qt::FindDirectChildrenOnly);
}

void CreateEmail(TDMClt& dm) {
  TQuorEmail* mailer = QuorEmailOf(dm);
  if (!mailer) {
    if (!TQuorEmail::Factory) return;  // no mailer registered: the e-mail commands refuse
    mailer = TQuorEmail::Factory(dm);
    if (!mailer) return;
    mailer->setParent(&dmshared::Object(dm));
  }
  mailer->LeggiImpostazioni();
}

void ReleaseEmail(TDMClt& dm) { delete QuorEmailOf(dm); }
