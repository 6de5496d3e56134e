/*
 * Holds the SQL of the chart's own datasets and ties their life to the folder dataset. The
 * constructor writes the statements and row hooks, then subscribes to the folder dataset's
 * signals; each signal runs FolderStateChanged, which closes, repoints or opens the datasets as
 * the folder's state asks. Posts pass through the beforePost hooks, where GuardPost refuses a
 * read-only folder. PostPending gathers failures as texts, while PostAndClose lets the first one
 * escape. cCurCart and IsInserting carry what is known of the folder from one signal to the next.
 */
#include "OrtoData.h"

#include <QFileInfo>

#include "DMShared.h"
#include "ChartRowHooks.h"
#include "FbDatabase.h"
#include "IniFile.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

namespace {

const QString kClinNPSelect = QStringLiteral(
    "select * from Clinica where codice_cliente = :codice_cliente and numero_cartella = :numero_cartella and Stato = '1'");
const QString kClinPrSelect = QStringLiteral(
    "select * from Clinica where codice_cliente = :codice_cliente and numero_cartella = :numero_cartella and Stato = '0'");

// The diary uses this list for its insert and its update alike; the plan's lists are derived from
// it in the constructor.
const QStringList kClinNPInsert = {
    "AUTOID", "CODICE_CLIENTE", "COLORE", "CONVENZIONE", "DATA", "DATAFATTO", "DENTE", "DESCRIZIONE", "DOTTORE",
    "FATTO", "ICONA", "IDFATT", "IDPAG", "LINK", "NOTE", "NUMERO_CARTELLA", "PAG_OP", "PREZZO", "PREZZOSC",
    "PROGRESSIVO", "SCONV", "STATO", "TEMPO", "TERAPIA", "TIPO", "VIEWID"};
const QStringList kClinPrExtra = {"ASPETTO", "DATA_FATT", "DATA_PAGATO", "DIAGNOSI", "FATTA_ANNI_DIV", "ID_WEB",
                                  "INSERITA_DA", "PREZZO_CONV", "SIGLACONV", "X", "Y"};
const QStringList kClinRefresh = {
    "CODICE_CLIENTE", "NUMERO_CARTELLA", "DENTE", "TERAPIA", "AUTOID", "PROGRESSIVO", "DESCRIZIONE", "FATTO",
    "PREZZO", "DATA", "DOTTORE", "TEMPO", "COLORE", "LINK", "TIPO", "STATO", "DATAFATTO", "CONVENZIONE", "IDFATT",
    "PREZZOSC", "IDPAG", "NOTE", "ICONA", "SCONV", "SIGLACONV", "ASPETTO", "X", "Y", "VIEWID", "INSERITA_DA",
    "DIAGNOSI", "PREZZO_CONV", "FATTA_ANNI_DIV", "DATA_PAGATO", "PAG_OP"};
// The key compares with OLD_ parameters, apart from the :DENTE or :TERAPIA that an update sets, so
// one statement can name a row by one value and give it another.
const QString kClinKey = QStringLiteral(
    "AUTOID = :OLD_AUTOID and CODICE_CLIENTE = :OLD_CODICE_CLIENTE and DENTE = :OLD_DENTE and "
    "NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and TERAPIA = :OLD_TERAPIA");

// Parameters carry the names of their columns: table T with columns A and B gives "insert into T
// (A, B) values (:A, :B)".
QString insertSql(const QString& table, const QStringList& cols) {
  QStringList params;
  for (const QString& c : cols) params << QLatin1Char(':') + c;
  return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QStringLiteral(", ")),
                                                              params.join(QStringLiteral(", ")));
}

// Columns A and B give "A = :A, B = :B"; where is appended as it stands and has to name the row by
// its key, or the statement would hit more rows.
QString updateSql(const QString& table, const QStringList& cols, const QString& where) {
  QStringList sets;
  for (const QString& c : cols) sets << c + QStringLiteral(" = :") + c;
  return QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(QStringLiteral(", ")), where);
}

// Diary and plan share table, key, delete and refresh; only the Stato test of the select tells
// them apart. STATO is in both update lists, so a posted change of it puts the row into the other
// dataset's select.
void setClinSql(ds::SqlDataSet* d, const QString& select, const QStringList& insert, const QStringList& update) {
  d->setSelectSQL(select);
  d->setInsertSQL(insertSql(QStringLiteral("CLINICA"), insert));
  d->setModifySQL(updateSql(QStringLiteral("CLINICA"), update, kClinKey));
  d->setDeleteSQL(QStringLiteral("delete from CLINICA where ") + kClinKey);
  // The refresh finds the row by its current key values and does not test Stato, so a row can be
  // read again even after its STATO has changed.
  d->setRefreshSQL(QStringLiteral("select %1 from CLINICA where AUTOID = :AUTOID and CODICE_CLIENTE = :CODICE_CLIENTE "
                                  "and DENTE = :DENTE and NUMERO_CARTELLA = :NUMERO_CARTELLA and TERAPIA = :TERAPIA")
                       .arg(kClinRefresh.join(QStringLiteral(", "))));
}

void closeIfOpen(ds::DataSet* d) {
  if (d->active()) d->close();
}

}  // namespace

// The lettered groups expand to numbered names, {'B', 50} to B1 up to B50. The sum is 2 key
// columns + 115 lettered + 8 named = 125. The list feeds insert, update and refresh, so a name
// added here must exist in DIAGNOSI.
QStringList TOrtoData::DiagnosisColumns() {
  QStringList cols{QStringLiteral("CODICE_CLIENTE"), QStringLiteral("NUMERO_CARTELLA")};
  const std::pair<char, int> groups[] = {{'B', 50}, {'C', 30}, {'D', 20}, {'E', 10}, {'M', 5}};
  for (const auto& [letter, count] : groups)
    for (int i = 1; i <= count; ++i) cols << QString(QLatin1Char(letter)) + QString::number(i);
  cols << QStringLiteral("ARCOSUP") << QStringLiteral("ARCOINF") << QStringLiteral("ELASTICI") << QStringLiteral("DIAGOR")
       << QStringLiteral("TEROR") << QStringLiteral("TEROD") << QStringLiteral("DURATA") << QStringLiteral("COSTO");
  return cols;
}

// Works on the names that the constructor gives through make, so renaming a dataset there must be
// followed here. Other datasets show their own name, and a null pointer gives an empty text.
QString TOrtoData::RecordName(const ds::DataSet* d) {
  const QString n = d ? d->name() : QString();
  if (n == QLatin1String("IBOrtoGen")) return QStringLiteral("Diagnosi");
  if (n == QLatin1String("IBClinNP")) return QStringLiteral("Diario");
  if (n == QLatin1String("IBClinPr")) return QStringLiteral("Piano di trattamento");
  if (n == QLatin1String("IBDSTracc")) return QStringLiteral("Valori cefalometrici");
  return n;
}

TOrtoData::TOrtoData(TDMClt& dm, QObject* parent) : QObject(parent), m_dm(dm) {
  setObjectName(QStringLiteral("OrtoData"));
  // The database of the folder at construction time; Repoint moves the datasets when the folder
  // dataset later uses another one.
  db::Database* paz = dmshared::IBCart(dm)->database();
  // The datasets are children of this object and are deleted with it. They start with a null
  // transaction, the same setting Repoint gives them after a move.
  auto make = [this](const char* name, db::Database* d) {
    auto* s = new ds::SqlDataSet(d, nullptr, this);
    s->setName(QString::fromLatin1(name));
    return s;
  };
  // The diagnosis of the folder.
  IBOrtoGen = make("IBOrtoGen", paz);
  const QStringList diag = DiagnosisColumns();
  const QString diagKey =
      QStringLiteral("CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA");
  IBOrtoGen->setSelectSQL(QStringLiteral(
      "select * from DIAGNOSI where codice_cliente = :codice_cliente and numero_cartella = :numero_cartella"));
  IBOrtoGen->setInsertSQL(insertSql(QStringLiteral("DIAGNOSI"), diag));
  IBOrtoGen->setModifySQL(updateSql(QStringLiteral("DIAGNOSI"), diag, diagKey));
  IBOrtoGen->setDeleteSQL(QStringLiteral("delete from DIAGNOSI where ") + diagKey);
  IBOrtoGen->setRefreshSQL(QStringLiteral("select %1 from DIAGNOSI where CODICE_CLIENTE = :CODICE_CLIENTE and "
                                          "NUMERO_CARTELLA = :NUMERO_CARTELLA")
                               .arg(diag.join(QStringLiteral(", "))));
  IBOrtoGen->setCommitOnPost(true);
  IBOrtoGen->setMasterSource(dmshared::IBCart(dm));
  // List and check columns start at "0", the value behind the blank first entry of the diagnosis
  // lists, so a new row shows nothing chosen. The two key columns come from the current folder
  // row.
  IBOrtoGen->onNewRecord = [this](ds::DataSet& d) {
    for (int i = 0; i < d.fieldCount(); ++i)
      if (d.field(i).fieldName().startsWith(QLatin1Char('B'), Qt::CaseInsensitive)) d.field(i).setValue(QStringLiteral("0"));
    d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(dmshared::IBCart(m_dm)->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    d.fieldByName(QStringLiteral("NUMERO_CARTELLA"))
        .setValue(dmshared::IBCart(m_dm)->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  };
  IBOrtoGen->beforePost = [this](ds::DataSet& d) { GuardPost(d); };

  // The treatment diary and plan, under the data module's chart-row rules.
  IBClinNP = make("IBClinNP", paz);
  IBClinPr = make("IBClinPr", paz);
  QStringList prInsert = kClinNPInsert + kClinPrExtra;
  QStringList prUpdate = prInsert;
  // The plan writes these six columns on insert only; a later post of the row leaves them out of
  // its update statement.
  for (const char* c : {"ASPETTO", "AUTOID", "CODICE_CLIENTE", "VIEWID", "X", "Y"}) prUpdate.removeAll(QString::fromLatin1(c));
  setClinSql(IBClinNP, kClinNPSelect, kClinNPInsert, kClinNPInsert);
  setClinSql(IBClinPr, kClinPrSelect, prInsert, prUpdate);
  for (ds::SqlDataSet* d : {IBClinNP, IBClinPr}) {
    d->setMasterSource(dmshared::IBCart(dm));
    d->onNewRecord = [this](ds::DataSet& row) { chartrows::NewRecord(m_dm, row); };
    d->beforePost = [this](ds::DataSet& row) {
      // The read-only test comes first, so the chart-row rules do not run for a row that is
      // refused anyway.
      GuardPost(row);
      chartrows::BeforePost(m_dm, row);
    };
    // The data module's delete guard: rights (noCanc, noModPrest) and consolidated rows.
    d->beforeDelete = [this](ds::DataSet& row) {
      GuardPost(row);
      chartrows::BeforeDelete(m_dm, row);
    };
  }
  // The operator's name of a diary row (lookup of the data module's operators).
  IBClinNP->addCalcField(QStringLiteral("LKDottore"), ds::FieldType::String, 60);
  IBClinNP->onCalcFields = [this](ds::DataSet& row) {
    // Trimmed because OperatorName compares with trimmed codes; a padded code would find no name.
    const QString sigla = row.fieldByName(QStringLiteral("DOTTORE")).asString().trimmed();
    row.fieldByName(QStringLiteral("LKDottore")).setValue(OperatorName(sigla));
  };
  IBClinPr->afterPost = [this](ds::DataSet& row) { chartrows::AfterPost(m_dm, row); };
  IBClinPr->afterDelete = [this](ds::DataSet& row) { chartrows::AfterDelete(m_dm, row); };
  // One handler serves both events of the diary. It commits before it calls OnDiaryChanged, so a
  // listener that reads through another transaction can already see the change; the retaining
  // commit keeps the transaction's context for the datasets open on it.
  for (auto* ev : {&IBClinNP->afterPost, &IBClinNP->afterDelete})
    *ev = [this](ds::DataSet& row) {
      if (auto* s = qobject_cast<ds::SqlDataSet*>(&row)) s->transaction()->commitRetaining();
      if (OnDiaryChanged) OnDiaryChanged();
    };

  // The tracing values of the selected image: statements from the table and its key.
  IBDSTracc = make("IBDSTracc", paz);
  const QStringList tracc{"CODICE_CLIENTE", "NUMERO_CARTELLA", "SIMB_ID", "TRACC_ID", "TIPODATO", "DATO", "VAL_NORM",
                          "DEVPOS", "DEVNEG", "TIPOMISURA", "VALORE", "NOTE"};
  const QString traccKey = QStringLiteral(
      "CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and SIMB_ID = :OLD_SIMB_ID and "
      "TRACC_ID = :OLD_TRACC_ID");
  // Only rows with tipodato 0 are read. The new-record hook below sets TIPODATO to 0, so that
  // added rows belong to this same selection.
  IBDSTracc->setSelectSQL(QStringLiteral("select * from ORTO_TRACC where codice_cliente = :codice_cliente and "
                                         "numero_cartella = :numero_cartella and SIMB_ID = :SIMB_ID and tipodato = 0"));
  IBDSTracc->setInsertSQL(insertSql(QStringLiteral("ORTO_TRACC"), tracc));
  IBDSTracc->setModifySQL(updateSql(QStringLiteral("ORTO_TRACC"), tracc, traccKey));
  IBDSTracc->setDeleteSQL(QStringLiteral("delete from ORTO_TRACC where ") + traccKey);
  IBDSTracc->setRefreshSQL(QStringLiteral("select * from ORTO_TRACC where CODICE_CLIENTE = :CODICE_CLIENTE and "
                                          "NUMERO_CARTELLA = :NUMERO_CARTELLA and SIMB_ID = :SIMB_ID and TRACC_ID = :TRACC_ID"));
  IBDSTracc->setCommitOnPost(true);
  // The master is the image dataset, not the folder: the values belong to one SIMB_ID.
  IBDSTracc->setMasterSource(dmshared::IBSClin(dm));
  IBDSTracc->onNewRecord = [this](ds::DataSet& d) {
    // A key column that the image dataset lacks is skipped here and stays as the new row has it.
    for (const char* c : {"CODICE_CLIENTE", "NUMERO_CARTELLA", "SIMB_ID"})
      if (ds::Field* f = dmshared::IBSClin(m_dm)->findField(QString::fromLatin1(c))) d.fieldByName(QString::fromLatin1(c)).setValue(f->value());
    // The cast holds because this hook is set on IBDSTracc alone, which make created as a
    // SqlDataSet.
    auto& s = static_cast<ds::SqlDataSet&>(d);
    // The number is drawn when the row is begun, not when it is posted. Generators stand outside
    // transactions, so a cancelled row leaves a gap in TRACC_ID.
    d.fieldByName(QStringLiteral("TRACC_ID"))
        .setValue(db::generatorValue(s.database(), s.transaction(), QStringLiteral("TRACC_ID_GEN"), 1));
    d.fieldByName(QStringLiteral("TIPODATO")).setValue(0);
  };
  IBDSTracc->beforePost = [this](ds::DataSet& d) { GuardPost(d); };

  // The data-mask definitions of the configuration database.
  IBImpFunction = new ds::SqlDataSet(dmshared::ConfigDatabase(dm), dmshared::ConfigTransaction(dm), this);
  IBImpFunction->setName(QStringLiteral("IBImpFunction"));
  const QStringList imp{"ID", "PROGRESSIVO", "STRUCT_1", "STRUCT_2", "NUM_AUTOMATICA", "TIPO1", "TIPO2"};
  const QString impKey = QStringLiteral("ID = :OLD_ID and PROGRESSIVO = :OLD_PROGRESSIVO");
  IBImpFunction->setSelectSQL(QStringLiteral("select * from IMP_MODULE where ID=:ID"));
  IBImpFunction->setInsertSQL(insertSql(QStringLiteral("IMP_MODULE"), imp));
  IBImpFunction->setModifySQL(updateSql(QStringLiteral("IMP_MODULE"), imp, impKey));
  IBImpFunction->setDeleteSQL(QStringLiteral("delete from IMP_MODULE where ") + impKey);
  IBImpFunction->setRefreshSQL(
      QStringLiteral("select %1 from IMP_MODULE where ID = :ID and PROGRESSIVO = :PROGRESSIVO").arg(imp.join(", ")));
  // There is no master source here: the ID is set once, and an open reads the rows of that ID
  // only.
  IBImpFunction->setParam(QStringLiteral("ID"), 20);

  kbmTipoMis = new ds::MemDataSet(this);
  kbmTipoMis->setName(QStringLiteral("kbmTipoMis"));
  kbmTipoMis->addField(QStringLiteral("Tipo"), ds::FieldType::String, 40);
  kbmTipoMis->addField(QStringLiteral("Descr"), ds::FieldType::String, 120);
  // The memory tables need no database and are opened at once; LoadTipoMis relies on that when it
  // empties and fills this one.
  kbmTipoMis->open();
  kbmMemOrd = new ds::MemDataSet(this);
  kbmMemOrd->setName(QStringLiteral("kbmMemOrd"));
  kbmMemOrd->addField(QStringLiteral("X"), ds::FieldType::Integer);
  kbmMemOrd->addField(QStringLiteral("ID"), ds::FieldType::Integer);
  kbmMemOrd->open();

  // Three signals lead to one slot, so a single move of the folder can run it more than once. The
  // comparison with cCurCart keeps the repeats from opening or inserting again.
  connect(dmshared::IBCart(dm), &ds::DataSet::stateChanged, this, &TOrtoData::FolderStateChanged);
  connect(dmshared::IBCart(dm), &ds::DataSet::scrolled, this, &TOrtoData::FolderStateChanged);
  connect(dmshared::IBCart(dm), &ds::DataSet::dataSetChanged, this, &TOrtoData::FolderStateChanged);
}

TOrtoData::~TOrtoData() {
  // Cut before the base destructor deletes the child datasets, so no late signal of the folder
  // dataset can reach them through this object.
  disconnect(dmshared::IBCart(m_dm), nullptr, this, nullptr);
}

bool TOrtoData::ReadOnly() const { return dmshared::ReadOnly(m_dm); }

// Scans the rows fetched so far and does not open or fetch the operators itself. The first row
// with the same trimmed code wins; sigla has to come in trimmed.
QString TOrtoData::OperatorName(const QString& sigla) const {
  ds::SqlDataSet* op = dmshared::IBDSOperatori(m_dm);
  if (sigla.isEmpty() || !op || !op->active()) return QString();
  const ds::Field* s = op->findField(QStringLiteral("SIGLA"));
  const ds::Field* d = op->findField(QStringLiteral("DESCRIZIONE"));
  if (!s || !d) return QString();
  for (int i = 0; i < op->fetchedCount(); ++i)
    if (op->valueAt(i, s->index()).toString().trimmed() == sigla) return op->valueAt(i, d->index()).toString().trimmed();
  return QString();
}

void TOrtoData::GuardPost(ds::DataSet& d) {
  // The chart rows of a folder that may not be changed are refused; the window's
  // own records likewise, or two workstations would overwrite each other's rows.
  if (ReadOnly())
    throw lm::Error(QStringLiteral("%1: la cartella è in sola lettura, le modifiche non sono state salvate.")
                        .arg(RecordName(&d)));
}

void TOrtoData::Repoint() {
  db::Database* folderDb = dmshared::IBCart(m_dm)->database();
  // IBOrtoGen stands for all four, since they are moved only together, in the loop below.
  if (IBOrtoGen->database() == folderDb) return;
  for (ds::SqlDataSet* d : {IBOrtoGen, IBDSTracc, IBClinNP, IBClinPr}) {
    // Closed first, because an open cursor belongs to the old database; FolderStateChanged opens
    // the datasets again afterwards.
    closeIfOpen(d);
    d->setDatabase(folderDb);
    d->setTransaction(nullptr);
  }
}

// Example: with cCurCart -1, folder 12 arrives in Browse; the diagnosis is opened and given a row
// if it has none, then diary and plan are opened. The next signal for 12 finds the number
// unchanged and only reports the diagnosis state.
void TOrtoData::FolderStateChanged() {
  ds::SqlDataSet* cart = dmshared::IBCart(m_dm);
  switch (cart->state()) {
    case ds::State::Inactive:
      CloseFolderData();
      // Without the reset, a folder of the same number opened next, perhaps of another patient,
      // would look unchanged and its datasets would stay closed.
      cCurCart = -1;
      if (OnFolderClosed) OnFolderClosed();
      break;
    case ds::State::Insert:
      IsInserting = true;
      break;
    case ds::State::Browse: {
      if (cart->isEmpty()) break;
      const int numero = cart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
      if (numero != cCurCart) {
        cCurCart = numero;
        Repoint();
        if (!IBOrtoGen->active()) IBOrtoGen->open();
        // A stored new folder with number 7 clears the flag and gets its diagnosis row at once.
        // With number 0 the flag still stands at the next test, and no row is made.
        if (IsInserting && cCurCart > 0) IsInserting = false;
        // A read-only folder is left without a row, since the post would end in GuardPost's error.
        if (!IsInserting && IBOrtoGen->active() && IBOrtoGen->isEmpty() && !ReadOnly()) {
          IBOrtoGen->append();
          try {
            IBOrtoGen->post();
          } catch (...) {
            // The unposted row is dropped before the error goes on, so it does not stay pending in
            // the diagnosis.
            if (IBOrtoGen->isEditing()) IBOrtoGen->cancel();
            throw;
          }
        }
        IsInserting = false;
        // Testing the diary is enough, because the plan is opened right after it.
        if (!IBClinNP->active() && cart->active()) {
          IBClinNP->open();
          IBClinPr->open();
        }
      }
      break;
    }
    default:
      break;
  }
  // Runs after every state, also those without a case of their own, so the listener has to accept
  // the same value repeatedly.
  if (OnDiagnosisOpen) OnDiagnosisOpen(IBOrtoGen->active());
}

// Posts nothing itself and leaves cCurCart alone; the Inactive case resets the number after the
// call.
void TOrtoData::CloseFolderData() {
  for (ds::SqlDataSet* d : {IBOrtoGen, IBDSTracc, IBClinNP, IBClinPr}) closeIfOpen(d);
}

QStringList TOrtoData::PostPending(bool diagnosisInsertToo) {
  QStringList failures;
  // A diagnosis row in Insert is passed over unless the caller asks for it, while one in Edit is
  // tried in any case. A failure is noted and the next dataset still gets its turn.
  auto tryPost = [&](ds::DataSet* d, bool insertToo) {
    if (!d->active()) return;
    if (d->state() == ds::State::Edit || (insertToo && d->state() == ds::State::Insert)) {
      try {
        d->post();
      } catch (const ds::Abort&) {
        // A ds::Abort gets this fixed text; other standard exceptions give their own reason.
        failures << RecordName(d) + QStringLiteral(": modifiche rifiutate");
      } catch (const std::exception& e) {
        failures << RecordName(d) + QStringLiteral(": ") + QString::fromUtf8(e.what());
      }
    }
  };
  tryPost(IBOrtoGen, diagnosisInsertToo);
  tryPost(IBDSTracc, true);
  tryPost(IBClinNP, true);
  tryPost(IBClinPr, true);
  return failures;
}

// A failing post stops the loop midway. If the plan is refused, the diagnosis is already posted
// and closed, while plan, diary and tracing remain open with their changes.
void TOrtoData::PostAndClose() {
  for (ds::SqlDataSet* d : {IBOrtoGen, IBClinPr, IBClinNP, IBDSTracc}) {
    if (!d->active()) continue;
    if (d->isEditing()) d->post();
    d->close();
  }
}

void TOrtoData::LoadTipoMis(const QString& iniFile) {
  // Emptied before the file is looked for, so a missing file leaves no types of an earlier one
  // behind.
  kbmTipoMis->emptyTable();
  if (!QFileInfo::exists(iniFile)) return;
  settings::IniFile ini(iniFile);
  for (const QString& line : ini.ReadSectionValues(QStringLiteral("TYPE"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    kbmTipoMis->append();
    // Only the first '=' splits: "a=b=c" gives Tipo "a" and Descr "b=c". A line without '=' goes
    // whole into Tipo, with an empty Descr.
    kbmTipoMis->fieldByName(QStringLiteral("Tipo")).setValue(eq < 0 ? line : line.left(eq));
    kbmTipoMis->fieldByName(QStringLiteral("Descr")).setValue(eq < 0 ? QString() : line.mid(eq + 1));
    kbmTipoMis->post();
  }
}
