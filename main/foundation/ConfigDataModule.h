#pragma once
// IConfigDataModule: what the configuration thread (ThreadGdb.h) needs of the main
// data module, so that main/foundation does not depend on it; kept apart so that
// the data module's header can name its base without the threads.
#include <QString>

namespace db {
class Database;
}
namespace ds {
class DataSet;
}

// What the configuration thread needs of the main data module, so that this
// library does not depend on it. Datasets are found by component name.
class IConfigDataModule {
public:
  virtual ~IConfigDataModule() = default;
  virtual db::Database& ConfigDatabase() = 0;  // IBDatabaseConfig
  virtual db::Database& ExtCodDatabase() = 0;  // IBDatabaseExtCod
  // nullptr when the module has no dataset of that name.
  virtual ds::DataSet* ConfigDataSet(const QString& name) = 0;
  // The account selection of the settings (TDMClt.SelezionaConti).
  virtual void SelezionaConti(int tipo) = 0;
  // The XML table import of the data module; failures raise.
  virtual bool ImportDataSetXml(ds::DataSet& dataSet, const QString& path, bool single, bool clear) = 0;
  // The configuration schema version the program works with (the schema's owner keeps it).
  virtual int ConfigSchemaVersion() const = 0;
};
