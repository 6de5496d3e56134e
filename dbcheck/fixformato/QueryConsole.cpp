#include "QueryConsole.h"

#include <QDebug>

#include "FbDatabase.h"
#include "dbNameUtils.h"

namespace fixformato {

ConsoleOutcome RunConsoleText(const QString& connection, const QString& text) {
  if (connection.trimmed().isEmpty()) return {false, QStringLiteral("Selezionare un database")};
  if (text.trimmed().isEmpty()) return {false, QStringLiteral("Scrivere la query")};

  db::Database d;
  d.setLoginPrompt(false);
  d.setSqlDialect(1);
  d.setParams({QStringLiteral("user_name=sysdba"), QStringLiteral("password=") + QString::fromLatin1(kDefaultDbPassword)});
  d.setDatabaseName(connection);
  d.open();
  db::Transaction& tr = *d.defaultTransaction();
  // A failure below must not be committed by the connection's close.
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  try {
    db::ScriptRunner script(&d, &tr);
    // DDL waits for the end of the run like everything else, so a failing
    // statement leaves nothing behind.
    script.setScript(QStringLiteral("SET AUTODDL OFF;\n") + text);
    script.execute();
    tr.commit();
  } catch (...) {
    try {
      if (tr.inTransaction()) tr.rollback();
      d.close();
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("Console SQL: annullamento non riuscito:") << e.what();
    }
    throw;
  }
  d.close();
  return {true, QStringLiteral("Query eseguita con successo")};
}

}  // namespace fixformato
