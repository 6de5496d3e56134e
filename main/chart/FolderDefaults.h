#pragma once
// Defaults a folder takes from its module and type: the folder types of a module
// (TIPICARTELLE), the module definition's backgrounds (LISTINODEF), and the rule
// of the folder's own background against the module's default.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace chart {

struct TFolderType {
  QString sigla, descrizione, grafico, prezziario;
  QString compensiOp;  // COMPENSI_OP as stored
};
// The types of a module, in description order; an unreadable table gives none.
QList<TFolderType> FolderTypesOfModule(db::Database& config, db::Transaction& tr, int module);
// The type of that description (compared on its first 20 characters, as the list shows it).
std::optional<TFolderType> FolderTypeByDescription(const QList<TFolderType>& types, const QString& description);

struct TModuleGraphics {
  QString grafico, grafico1;
  QString value(const QString& column) const { return column == QLatin1String("GRAFICO1") ? grafico1 : grafico; }
};
// GRAFICO and GRAFICO1 of the module's definition (LISTINODEF, looked up by MODULO).
TModuleGraphics ModuleGraphics(db::Database& config, db::Transaction& tr, int module);

// The module definitions (LISTINODEF): number and description, in number order.
QList<QPair<int, QString>> ModuleNames(db::Database& config, db::Transaction& tr);

// Where the background chooser starts and which default column the choice is
// compared with: the folder's own background, else the module's GRAFICO (and
// then the comparison is with GRAFICO too).
struct TFolderGraphicStart {
  QString start;
  QString column;
};
TFolderGraphicStart FolderGraphicStart(const QString& folderGrafico, const QString& patientColumn,
                                       const TModuleGraphics& module);
// The folder's GRAFICO after the chooser's OK: nothing when the choice is the folder's
// own; empty when the choice is the module's default of the column (the folder then
// follows the module); the choice otherwise.
std::optional<QString> FolderGraphicAfterChoice(const QString& choice, const QString& folderGrafico,
                                                const QString& moduleDefault);

}  // namespace chart
