#include "FolderTools.h"

#include "CopySpostaCommands.h"

#include <QAction>
#include <QApplication>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "NotAvailable.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace transfer {

namespace {

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

db::Database* currentFile(TDMClt& dm) {
  const int f = dm.CurIdFile();
  if (f < 0 || f >= int(dm.listDB.size()) || !dm.listDB[size_t(f)]) throw lm::Error(QStringLiteral("Nessun file aperto"));
  return dm.listDB[size_t(f)].get();
}

void ActionCartelDuplicaExecute(TDMClt& dm) {
  if (dm.CurId() <= 0) return;
  if (!FolderToolWindows().DuplicaCartella) {
    RefuseNotAvailable(QStringLiteral("Crea Copia"));
    return;
  }
  const int codice = dm.CurId();
  const int cartella = FieldInt(dm.IBCart, "NUMERO_CARTELLA");
  const QString tipo = FieldText(dm.IBCart, "TIPO");
  const QString data = FieldText(dm.IBCart, "DATA_APERTURA");
  db::Database* file = currentFile(dm);
  TDuplicaRequest r;
  r.label = NumberedText(45032, QStringLiteral("Copia della cartella %s del %s"), {tipo, data});
  r.run = [file, codice, cartella](const TDuplicateOptions& o) {
    WaitCursor wait;
    DuplicateFolder(*file, codice, cartella, o);
  };
  if (!FolderToolWindows().DuplicaCartella(r)) return;
  WaitCursor wait;
  dm.ReloadPaziente();
}

void ActionCartUnisciExecute(TDMClt& dm) {
  if (dm.CurId() <= 0) return;
  if (!FolderToolWindows().UnisciCartelle) {
    RefuseNotAvailable(QStringLiteral("Unisci cartelle"));
    return;
  }
  dm.Salva(false);
  const int codice = dm.CurId();
  db::Database* file = currentFile(dm);
  TUnisciRequest r;
  r.modulo = qBound(1, FieldInt(dm.IBCart, "MODULO"), 2);
  r.folders = [file, codice](int modulo) {
    QList<TFolderItem> out;
    db::Transaction tr(file);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
    db::Query q(file, &tr);
    q.setSQL(QStringLiteral("select DATA_APERTURA, TIPO, NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = :CODICE_CLIENTE "
                            "and MODULO = :MODULO order by View_order,Data_Apertura desc"));
    q.bind(QStringLiteral("CODICE_CLIENTE"), codice);
    q.bind(QStringLiteral("MODULO"), modulo);
    q.execute();
    while (q.next()) {
      const QDate d = q.value(0).asDate();
      out.push_back({q.value(2).asInteger(),
                     (d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString()) + QLatin1Char(' ') +
                         q.value(1).asString().trimmed()});
    }
    q.close();
    tr.rollback();
    return out;
  };
  r.run = [file, codice](int target, const QList<int>& others, const QHash<int, QString>& captions,
                         const TFolderMergeOptions& o) {
    WaitCursor wait;
    const std::unique_ptr<db::Database> images = OpenImageDatabase(*file);
    MergeFolders(*file, codice, target, others, o, captions, images.get());
  };
  if (!FolderToolWindows().UnisciCartelle(r)) return;
  QApplication::processEvents();
  dm.Action(cmd::ActionAnReload)->trigger();
}

}  // namespace

TFolderToolWindows& FolderToolWindows() {
  static TFolderToolWindows table;
  return table;
}

void BindFolderToolCommands(TDMClt& dm) {
  dm.BindCommand(cmd::ActionCartelDuplica, [&dm] { ActionCartelDuplicaExecute(dm); });
  dm.BindCommand(cmd::ActionCartUnisci, [&dm] { ActionCartUnisciExecute(dm); });
}

}  // namespace transfer
