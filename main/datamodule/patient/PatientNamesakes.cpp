// The namesakes of a patient record in every listed data file, and the choice of one.
#include "FbDatabase.h"
#include "PatientContext.h"
#include "PatientSession.h"
#include "SqlDataSet.h"

QList<TNamesake> TPatientSession::SearchNamesakes(const QString& cognome, const QString& nome, int ownCode) {
  TPatientContext& ctx = Context();
  QList<TNamesake> out;
  QString sql = QStringLiteral(
      "select Cognome,Nome,Codice_cliente, Badge,CF,Indirizzo,Citta,Telefono,DATA_DI_NASCITA,NATO_A,TELCELL "
      "from anagrafica where ");
  // The surname is matched with Like, so wildcards in it work; the given name must be equal. Both
  // ignore case. :Nom exists in the text just when a name was given, and the bind below follows
  // the same test.
  sql += nome.isEmpty() ? QStringLiteral("Upper(Cognome) Like Upper(:Cog)")
                        : QStringLiteral("Upper(Cognome) Like Upper(:Cog) and Upper(Nome) = Upper(:Nom)");
  for (int i = 0; i < ctx.DataFileCount(); ++i) {
    db::Database* database = ctx.DataFile(i);
    // A file opened for the search is closed again on success and on failure, while one already
    // connected stays so.
    const bool wasConnected = database->connected();
    if (!wasConnected) database->open();
    try {
      db::Transaction tr(database);
      // A read transaction of its own leaves the file's default transaction alone, and nowait
      // avoids waiting on locks.
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      tr.start();
      db::Query q(database, &tr);
      q.setSQL(sql);
      q.bind(QStringLiteral("Cog"), cognome);
      if (!nome.isEmpty()) q.bind(QStringLiteral("Nom"), nome);
      q.execute();
      while (q.next()) {
        TNamesake n;
        n.codice = q.value(2).asInteger();
        if (n.codice == ownCode) continue;
        n.cognome = q.value(0).asString().trimmed();
        n.nome = q.value(1).asString().trimmed();
        n.badge = q.value(3).asString().trimmed();
        n.cf = q.value(4).asString().trimmed();
        n.indirizzo = q.value(5).asString().trimmed();
        n.citta = q.value(6).asString().trimmed();
        n.telefono = q.value(7).asString().trimmed();
        if (!q.value(8).isNull()) n.nascita = q.value(8).asDate();
        n.natoA = q.value(9).asString().trimmed();
        n.telcell = q.value(10).asString().trimmed();
        n.file = i + 1;
        // Namesakes count files from 1 and CurIdFile from 0: file 1 here is index 0 there.
        // OpenNamesake subtracts the 1 again.
        n.current = n.codice == CurId() && n.file == CurIdFile() + 1;
        out.append(n);
      }
      q.close();
      tr.commit();
    } catch (...) {
      if (!wasConnected) database->close();
      throw;
    }
    if (!wasConnected) database->close();
  }
  return out;
}

void TPatientSession::OpenNamesake(int file, int code) {
  if (file <= 0 || code <= 0) return;  // an empty list chose nothing
  if (file == CurIdFile() + 1 && code == CurId()) return;
  TPatientContext& ctx = Context();
  // The close comes before the change of file, while the current file is still the one of the
  // patient being closed.
  if (ctx.IBAn().active()) ActionChiudiAnExecute();
  ctx.SetCurIdFile(file - 1);
  CaricaPaziente(code);
}
