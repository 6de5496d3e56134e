#pragma once
// TMailContext: what the data module's side of the mailer reads of the data module.
// The data module implements it (DMCltEmail.cpp), so this folder never includes the
// facade's headers.
class QObject;
namespace ds {
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TMailContext {
public:
  virtual ~TMailContext() = default;
  // The data module: the mailer is its child named "QuorEmail".
  virtual QObject& MailParent() const = 0;
  // The mail settings' row (IBEmailImp) and the typical e-mails (kbmEmailMsg) the mailer works on.
  virtual ds::SqlDataSet* MailSettings() const = 0;
  virtual ds::MemDataSet* MailMessages() const = 0;
};
