/*
 * Reads a module's folder types, backgrounds and names from the configuration database, and
 * applies the rule that sets a folder's own background against the module's default. The three
 * readers follow one pattern: give an empty result without a connection, start the caller's
 * transaction if needed, query, and turn a std::exception into an empty result. None of them ends
 * the transaction; that stays with the caller. The two background functions are plain string rules
 * for before and after the chooser.
 */
#include "FolderDefaults.h"

#include "FbDatabase.h"

namespace chart {

QList<TFolderType> FolderTypesOfModule(db::Database& config, db::Transaction& tr, int module) {
  QList<TFolderType> types;
  if (!config.connected()) return types;
  try {
    tr.startIfNeeded();
    db::Query q(&config, &tr);
    q.setSQL(QStringLiteral("select SIGLA, DESCRIZIONE, GRAFICO, PREZZIARIO, COMPENSI_OP from TIPICARTELLE "
                            "where MODULO = :MODULO order by DESCRIZIONE"));
    q.bind(QStringLiteral("MODULO"), module);
    q.execute();
    while (q.next())
      types.append({q.value(0).asString().trimmed(), q.value(1).asString().trimmed(), q.value(2).asString().trimmed(),
                    q.value(3).asString().trimmed(), q.value(4).asString().trimmed()});
    q.close();
  } catch (const std::exception&) {
    // Rows read before the failure are dropped too, so the list is complete or empty, never
    // partial.
    types.clear();  // the type can still be typed
  }
  return types;
}

std::optional<TFolderType> FolderTypeByDescription(const QList<TFolderType>& types, const QString& description) {
  // Both sides are cut to 20 characters, so types that agree that far cannot be told apart and the
  // earlier one in the list wins.
  const QString wanted = description.trimmed().left(20);
  for (const TFolderType& t : types)
    if (t.descrizione.left(20) == wanted) return t;
  return std::nullopt;
}

TModuleGraphics ModuleGraphics(db::Database& config, db::Transaction& tr, int module) {
  TModuleGraphics g;
  if (!config.connected()) return g;
  try {
    tr.startIfNeeded();
    db::Query q(&config, &tr);
    q.setSQL(QStringLiteral("select GRAFICO, GRAFICO1 from LISTINODEF where MODULO = :MODULO"));
    q.bind(QStringLiteral("MODULO"), module);
    q.execute();
    if (q.next()) g = {q.value(0).asString().trimmed(), q.value(1).asString().trimmed()};
    q.close();
  } catch (const std::exception&) {
    g = {};
  }
  return g;
}

QList<QPair<int, QString>> ModuleNames(db::Database& config, db::Transaction& tr) {
  QList<QPair<int, QString>> names;
  if (!config.connected()) return names;
  try {
    tr.startIfNeeded();
    db::Query q(&config, &tr);
    q.setSQL(QStringLiteral("select MODULO, DESCR from LISTINODEF order by MODULO"));
    q.execute();
    while (q.next()) names.append({q.value(0).asInteger(), q.value(1).asString().trimmed()});
    q.close();
  } catch (const std::exception&) {
    names.clear();
  }
  return names;
}

TFolderGraphicStart FolderGraphicStart(const QString& folderGrafico, const QString& patientColumn,
                                       const TModuleGraphics& module) {
  // GRAFICO replaces patientColumn here because the start value comes from that column. If the
  // default is "a" and OK keeps "a", FolderGraphicAfterChoice compares like with like and returns
  // an empty string, so the folder goes on following the module.
  if (folderGrafico.trimmed().isEmpty()) return {module.grafico, QStringLiteral("GRAFICO")};
  return {folderGrafico.trimmed(), patientColumn};
}

std::optional<QString> FolderGraphicAfterChoice(const QString& choice, const QString& folderGrafico,
                                                const QString& moduleDefault) {
  // This test must come first: a folder whose own value equals the default then stays as it is
  // instead of being emptied.
  if (choice.trimmed() == folderGrafico.trimmed()) return std::nullopt;
  if (choice.trimmed() == moduleDefault.trimmed()) return QString();
  return choice.trimmed();
}

}  // namespace chart
