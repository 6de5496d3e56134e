// The data files of the operator's view.
#include <QAction>
#include <QApplication>
#include <QWidget>

#include "Commands.h"
#include "UserRegistry.h"

#include "DMClt.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "DMCltUnit.h"
#include "dbNameUtils.h"

// Turns the configured data file rows of one view into lists of connections, and keeps the account
// rows on the type being shown. OpenArchiveList empties the present lists, then adds a database
// and its transaction at the same index of listDB and listTR for each row it keeps, so whatever
// refers to a file by index must be set again afterwards. SelezionaConti leaves the account query
// to ContiDelTipo, then opens or closes the sector studies by a setting in IBImpCont.
void TDMClt::OpenArchiveList(const QString& vista) {
  Action(cmd::ActionVaiA)->setEnabled(false);
  FreeDataFileLists();

  IBSQLDB->close();
  IBSQLDB->setParam("vista", vista);
  IBSQLDB->open();
  // A column that is missing reads as an empty text, so its flag becomes false and the protocol 0.
  auto str = [this](const char* c) {
    ds::Field* f = IBSQLDB->findField(QString::fromLatin1(c));
    return f ? f->asString().trimmed() : QString();
  };
  for (IBSQLDB->first(); !IBSQLDB->eof(); IBSQLDB->next()) {
    if (str("FINACTIVE") == QLatin1String("1")) continue;
    TRecDatabase rec;
    rec.host = str("HOST");
    rec.protoc = qint16(str("PROTOCOLLO").toInt());
    rec.fgdb = str("FILEDB");
    rec.user = str("UID");
    rec.pwd = str("PWD");
    rec.login = str("LOGINPROMPT") == QLatin1String("1");
    rec.role = str("RUOLO");
    rec.loginfile = str("LOGINFILEPROMPT") == QLatin1String("1");
    rec.pwdfile = str("PWDFILE");
    rec.local = rec.host.isEmpty();
    rec.vista = vista;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Transaction> tr;
    MakeDataFileConnection(database, tr);
    if (!ConnectFromRecDatabase(*database, rec, false)) continue;  // no file named: dropped
    listDB.push_back(std::move(database));
    listTR.push_back(std::move(tr));
  }
  IBSQLDB->close();
  AddCentralArchives();
}

void TDMClt::ContiDelTipo(const QString& type) {
  // Revenue ("R") or cost ("C") accounts; a new account takes the type shown.
  static const QString select = QStringLiteral("select *  from Conti where Tipo = :Tipo order by Tipo,Sigla");
  if (!IBDatabaseConfig->connected()) return;
  if (IBConti->selectSQL() != select) {
    IBConti->close();
    IBConti->setSelectSQL(select);
  }
  // Asked again for the type already loaded, the dataset keeps its rows and position instead of
  // running the query again.
  if (!IBConti->active() || IBConti->paramByName(QStringLiteral("Tipo")).asString() != type) {
    IBConti->close();
    IBConti->paramByName(QStringLiteral("Tipo")).setAsString(type);
    IBConti->open();
    IBConti->fetchAll();
  }
}

void TDMClt::SelezionaConti(int tipo) {
  ContiDelTipo(tipo == 0 ? QStringLiteral("R") : QStringLiteral("C"));
  if (!IBImpCont->active()) IBImpCont->open();
  if (FieldText(IBImpCont, "NO_STUDISETT") != QLatin1String("1")) {
    if (!IBStudiSettore->active()) IBStudiSettore->open();
    IBStudiSettore->setFiltered(true);
    IBStudiSettore->first();
  } else {
    IBStudiSettore->close();
  }
}
