#pragma once
// Tstampalettera1collegaDlg "Scelta documento da collegare": the general template
// picker. AllDoc lists every template (a category chosen by name or the remembered
// one), CreaElencoDoc the templates a template may be linked to, ListedDocRecord and
// ListedDoc a list a host supplies (with "Usa" check boxes). Queries run on the
// configuration database.
#include <QDialog>
#include <QList>
#include <memory>

#include "MemDataSet.h"

class QComboBox;
class QPushButton;
class QTableView;
class QTextEdit;
namespace db {
class Database;
class Transaction;
}
namespace ds {
class DataSetModel;
}

struct TListedDocRecord {
  int id_doc = 0;  // the template's GUID
  QString Descr;   // shown after the title, in brackets
};

class Tstampalettera1collegaDlg : public QDialog {
  Q_OBJECT
public:
  // config: the configuration database (the data module's IBDatabaseConfig when none).
  explicit Tstampalettera1collegaDlg(QWidget* parent = nullptr, db::Database* config = nullptr);
  ~Tstampalettera1collegaDlg() override;

  void AllDoc(const QString& sezione = QString());
  void CreaElencoDoc(ds::DataSet& templates, bool escludiCorrente);
  void ListedDocRecord(const QList<TListedDocRecord>& records);
  void ListedDoc(const QList<int>& ids);
  QString GetDocTesto(int guid);

  // Results after OK.
  int GUID();
  QString DESCRIZIONE();
  QString TIPO();
  QList<int> Inclusi();  // GUIDs whose "Usa" is ticked (a host's list)

  ds::MemDataSet kbmDoc;  // GUID, DESCRIZIONE, TIPO, Include
  QComboBox* ComboCategorie = nullptr;
  QPushButton* ButtonTutti = nullptr;  // "Tutti i doc"
  QTableView* Grid = nullptr;
  QTextEdit* RichEdit = nullptr;  // free for the host

private:
  db::Database* FConfig;
  std::unique_ptr<db::Transaction> FTr;
  ds::DataSetModel* FModel = nullptr;
  void load(const QString& sql, const QList<int>& excluded = {});
  void applyCategory();
  void listed(const QString& where, const QList<int>& ids, const QList<TListedDocRecord>& records);
};
