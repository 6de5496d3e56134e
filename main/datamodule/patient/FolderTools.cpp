#include "FolderTools.h"

#include "CopySpostaCommands.h"

#include <QAction>
#include <QApplication>

#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace transfer {

namespace {

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

db::Database* currentFile(TDMClt& dm) {
  const int f = dmshared::Patient(dm).CurIdFile();
  db::Database* file = dmshared::DataFile(dm, f);  // nullptr out of range
  if (!file) throw lm::Error(QStringLiteral("Nessun file aperto"));
  return file;
}

void ActionCartelDuplicaExecute(TDMClt& dm) {
  if (dmshared::Patient(dm).CurId() <= 0) return;
  const int codice = dmshared::Patient(dm).CurId();
  const int cartella = FieldInt(dmshared::IBCart(dm), "NUMERO_CARTELLA");
  const QString tipo = FieldText(dmshared::IBCart(dm), "TIPO");
  const QString data = FieldText(dmshared::IBCart(dm), "DATA_APERTURA");
  db::Database* file = currentFile(dm);
  TDuplicaRequest r;
  r.label = NumberedText(45032, QStringLiteral("Copia della cartella %s del %s"), {tipo, data});
  r.run = [file, codice, cartella](const TDuplicateOptions& o) {
    WaitCursor wait;
    DuplicateFolder(*file, codice, cartella, o);
  };
  if (!FolderToolWindows().DuplicaCartella(r)) return;
  WaitCursor wait;
  dmshared::Patient(dm).ReloadPaziente();
}

void ActionCartUnisciExecute(TDMClt& dm) {
  if (dmshared::Patient(dm).CurId() <= 0) return;
  dmshared::Patient(dm).Salva(false);
  const int codice = dmshared::Patient(dm).CurId();
  db::Database* file = currentFile(dm);
  TUnisciRequest r;
  r.modulo = qBound(1, FieldInt(dmshared::IBCart(dm), "MODULO"), 2);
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
  dmshared::Command(dm, cmd::ActionAnReload)->trigger();
}

}  // namespace

TFolderToolWindows& FolderToolWindows() {
  static TFolderToolWindows table;
  return table;
}

void BindFolderToolCommands(TDMClt& dm) {
  dmshared::BindCommand(dm, cmd::ActionCartelDuplica, [&dm] { ActionCartelDuplicaExecute(dm); });
  dmshared::BindCommand(dm, cmd::ActionCartUnisci, [&dm] { ActionCartUnisciExecute(dm); });
}

}  // namespace transfer
