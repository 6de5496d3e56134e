// "Chiama contatto Skype": the patient's Skype contact handed to the desktop.
#include <QDesktopServices>
#include <QUrl>

#include "DMCltFields.h"
#include "PatientContext.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

void TPatientSession::SetRegistryRecord(ds::DataSet* record) { FRegistryRecord = record; }

void TPatientSession::ActionSkypeExecute() {
  TPatientContext& ctx = Context();
  const ds::DataSet* record = qobject_cast<ds::DataSet*>(FRegistryRecord.data());
  if (!record) record = &ctx.IBAn();
  const QString contact = FieldText(record, "SKYPE").trimmed();
  if (contact.isEmpty()) {
    ui::information(QStringLiteral("Contatto Skype non inserito"));
    return;
  }
  // The contact is one part of the address: what it holds cannot add a query of its own.
  const QString address = QStringLiteral("skype:") + QString::fromLatin1(QUrl::toPercentEncoding(contact, "@.-_+")) +
                          QStringLiteral("?call");
  if (!QDesktopServices::openUrl(QUrl(address)))
    ui::warning(QStringLiteral("Nessun programma per le chiamate Skype configurato"));
}
