#pragma once
// The free SQL console's run: the text (one statement or a script, statements
// ended by ";") against a database file, all in one transaction.
#include <QString>

namespace fixformato {

struct ConsoleOutcome {
  bool ran = false;  // false: refused before connecting (message says why)
  QString message;   // "Query eseguita con successo" or the refusal
};

// Connects to `connection` with the administrator login (sysdba, SQL dialect 1)
// and runs `text`. The statements share one transaction, DDL included: the
// run is all or nothing. On success the transaction is committed; the first
// failing statement rolls everything back and its error (Firebird's message
// and the statement) is thrown. A "COMMIT;" line in the text commits what ran
// before it, as in a script tool.
ConsoleOutcome RunConsoleText(const QString& connection, const QString& text);

}  // namespace fixformato
