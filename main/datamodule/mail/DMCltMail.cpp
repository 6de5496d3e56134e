/*
 * Makes, finds and frees the one mailer, held as a named child of the data module.
 */
#include "DMCltMail.h"

#include "MailContext.h"
#include "mail/QuorEmail.h"

TQuorEmail* QuorEmailOf(const TMailContext& dm) {
  return dm.MailParent().findChild<TQuorEmail*>(QStringLiteral("QuorEmail"), Qt::FindDirectChildrenOnly);
}

void CreateEmail(const TMailContext& dm) {
  TQuorEmail* mailer = QuorEmailOf(dm);
  if (!mailer) {
    if (!TQuorEmail::Factory) return;  // no mailer registered: the e-mail commands refuse
    mailer = TQuorEmail::Factory(dm.MailSettings(), dm.MailMessages());
    if (!mailer) return;
    mailer->setParent(&dm.MailParent());
  }
  // Reached for an existing mailer too, so a repeated call rereads the settings.
  mailer->LeggiImpostazioni();
}

void ReleaseEmail(const TMailContext& dm) { delete QuorEmailOf(dm); }
