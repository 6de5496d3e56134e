/*
 * Decides whether a protected section may open: it finds the section's row, asks for the password
 * when one is required and compares it. After a match, a stored value in an outdated form is
 * replaced by a hash of the typed text.
 */
#include "SectionPassword.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>

#include "DataSet.h"
#include "FbDatabase.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "SmallDialogs.h"

bool CheckSectionPassword(ds::DataSet& pwd, db::Database* database, db::Transaction* transaction, int section,
                          bool openWithoutRow, const QString& wrongText) {
  if (!pwd.active()) pwd.open();
  if (!pwd.locate(QStringLiteral("SEZIONE"), section)) return openWithoutRow;
  // Any value other than "0", an empty one included, leads to the question.
  if (pwd.fieldByName(QStringLiteral("ATTIVA")).asString() == QLatin1String("0")) return true;
  // Compared exactly: the typed text as typed, the stored one without its blanks.
  const QString stored = pwd.fieldByName(QStringLiteral("PWD")).asString();
  // The dialog's pwd stays empty, so its own check is skipped and the comparison below decides.
  TPasswordDlg dlg;
  dlg.Prompt->setText(QStringLiteral("Password ") + pwd.fieldByName(QStringLiteral("DESCRIZIONE")).asString());
  if (dlg.Execute() != QDialog::Accepted) return false;
  const QString typed = dlg.Password->text();
  if (!FilePasswordMatches(typed, stored)) {
    ui::showMessage(wrongText);
    return false;
  }
  if (FilePasswordNeedsRehash(stored)) {
    try {
      db::Query q(database, transaction);
      q.setSQL(QStringLiteral("update PWD set PWD = :PWD where SEZIONE = :SEZIONE"));
      q.bind(QStringLiteral("PWD"), FilePasswordHash(typed));
      q.bind(QStringLiteral("SEZIONE"), section);
      q.execute();
      // A retaining commit saves the new hash but keeps the transaction going for its other users.
      transaction->commitRetaining();
    } catch (const std::exception& e) {
      // The section opens all the same: the clear password is replaced at the next try.
      qWarning().noquote() << QStringLiteral("Password della sezione %1 non cifrata: %2").arg(section).arg(QString::fromUtf8(e.what()));
    }
  }
  return true;
}
