/*
 * Builds and runs the prescription dialog of the chart, from its datasets and grids to the
 * signature, the report and the messages of the main window. The constructor fixes whether the
 * head and lines live in the patient's database or in memory, and Testa() and Righe() hide that
 * choice from the rest. The row where IBFarmaci stands is shared state: the picker moves it and
 * ActionAddExecute copies it into a line. Dataset events number new rows, set the dirty flag and
 * refresh the signature. The openers must fill the public fields before exec(), because the first
 * show reads them.
 */
#include "EsteticaPrescrDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QDir>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaFarmacoInsertDlg.h"
#include "EsteticaFarmacoSelectDlg.h"
#include "EsteticaProtocolloDlg.h"
#include "EsteticaReportMenu.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LMCommon.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "Report.h"
#include "RichText.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "UserRegistry.h"
#include "Window.h"
#include "modules/ModuleHost.h"

TEsteticaPrescrDlg* EsteticaPrescrDlg = nullptr;

// A replaceable pointer, not a fixed call: FormShow looks for FarmaciImp.xml in whatever folder it
// returns.
QString (*TEsteticaPrescrDlg::CartellaProgramma)() = [] { return settings::programFolder(); };

namespace {

// The value AdvOfficeRadioGroup1 under this key holds the last "Prescrivi" choice; FormShow reads
// it and PrescriviClick writes it.
const char* const kRegPrescrizioni = "\\software\\quor software\\lumetra\\Prescrizioni";
// WndProc answers this number with PrimaDiStampa and the next one with a rebuild of the report
// menu. A change must be made in the sender too.
constexpr ipc::UINT kMsgPrimaDiStampa = 1025;
constexpr ipc::UINT kMsgReportCambiati = 1145;

// Each name serves twice in ImpostaVariabili: as the field looked up in IBAn and as the report
// variable that receives it. Renaming one breaks both the lookup and the templates that use the
// variable.
const char* const kCampiPaziente[] = {"Suffisso",  "Cognome",  "Nome",       "Data_di_nascita", "Nato_a",    "Indirizzo",
                                      "Citta",     "CAP",      "Provincia",  "Telefono",        "Sesso",     "Eta",
                                      "Telcell",   "Telufficio", "CF",       "CognomeF",        "NomeF",     "Data_di_nascitaF",
                                      "Nato_aF",   "IndirizzoF", "CittaF",   "CAPF",            "ProvinciaF", "CFF"};

// TEsteticaPrescrNuovaAskDlg "Scegli azione": where the new items go when the
// selected prescription is not today's.
class TEsteticaPrescrNuovaAskDlg : public QDialog {
public:
  explicit TEsteticaPrescrNuovaAskDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TEsteticaPrescrNuovaAskDlg"));
    setWindowTitle(QStringLiteral("Scegli azione"));
    auto* v = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Aggiunta elementi a prescrizione"), this);
    auto* bv = new QVBoxLayout(box);
    const char* voci[] = {"Aggiungere i nuovi elementi ad una nuova prescrizione",
                          "Aggiungere i nuovi elementi alla prescrizione corrente", "Annulla azione"};
    // The position in voci is the result: Scelta() returns the index of the checked button and
    // RegolaStessoGiorno switches on it, so the texts can't be reordered alone.
    for (int i = 0; i < 3; ++i) {
      Scelte[i] = new QRadioButton(QString::fromUtf8(voci[i]), box);
      Scelte[i]->setObjectName(QStringLiteral("RadioScelta%1").arg(i));
      bv->addWidget(Scelte[i]);
    }
    // With the first choice checked and OK as the default button, a plain Enter starts a new
    // prescription.
    Scelte[0]->setChecked(true);
    v->addWidget(box);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(ok, 0, Qt::AlignRight);
  }
  int Scelta() const {
    for (int i = 0; i < 3; ++i)
      if (Scelte[i]->isChecked()) return i;
    // With no button checked the answer is 2, the same as "Annulla azione", so nothing gets added.
    return 2;
  }
  QRadioButton* Scelte[3] = {};
};

// Builds the dataset for one kind of POSOLOGIE rows; tipo goes into the SQL text, so each dataset
// sees its own kind only. There is no insert statement here: new rows go in through AggiungiKind,
// which reopens the dataset afterwards.
ds::SqlDataSet* KindDataSet(QObject* parent, db::Database* d, db::Transaction* tr, int tipo, const char* nome) {
  auto* k = new ds::SqlDataSet(d, tr, parent);
  k->setObjectName(QString::fromLatin1(nome));
  k->setSelectSQL(QStringLiteral("select * from POSOLOGIE where tipo = '%1' order by UPPER(DESCRIZIONE)").arg(tipo));
  k->setModifySQL(QStringLiteral("update POSOLOGIE set DESCRIZIONE = :DESCRIZIONE where ID_POSOLOGIE = :OLD_ID_POSOLOGIE"));
  k->setDeleteSQL(QStringLiteral("delete from POSOLOGIE where ID_POSOLOGIE = :OLD_ID_POSOLOGIE"));
  k->setProperty("Kind", tipo);
  return k;
}

// Opens a dataset; an error is logged and leaves it closed (the dialog opens all the same).
void ApriQuieto(ds::DataSet* d) {
  // The caller gets no result, so code that reads these datasets later tests active() first. A
  // dataset that is already open is left where it stands.
  try {
    if (!d->active()) d->open();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Prescrizione, %1 non aperto: %2").arg(d->name(), QString::fromUtf8(e.what())),
                 QStringLiteral("errori"));
  }
}

}  // namespace

// ---------------------------------------------------------------- creation

TEsteticaPrescrDlg::TEsteticaPrescrDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("EsteticaPrescrDlg"));
  setWindowTitle(QStringLiteral("Prescrizione"));
  resize(980, 640);
  EsteticaPrescrDlg = this;
  // 1.
  isDirtyPrescr = false;
  isnuova = false;
  // Stays true until FormShow ends. Meanwhile PrescriviClick doesn't write the registry and the
  // notes editor doesn't write its dataset.
  isloading = true;
  // This window gives the dialog a handle of its own, so messages from the main program reach
  // WndProc.
  FWindow = new ipc::Window(QStringLiteral("TEsteticaPrescrDlg"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  // 2.
  FDM = modulehost::FindDataModule(QStringLiteral("DMClt"));
  db::Database* paziente = nullptr;
  if (FDM) {
    // qobject_cast gives null for a missing component or one of another type, which is why FAn and
    // FOperatori are tested wherever memory mode is possible.
    FAn = qobject_cast<ds::SqlDataSet*>(modulehost::Component(*FDM, QStringLiteral("IBAn")));
    FOperatori = qobject_cast<ds::DataSet*>(modulehost::Component(*FDM, QStringLiteral("IBDSOperatori")));
    FConfig = dmshared::ConfigDatabase(*FDM);
    FTrConfig = dmshared::ConfigTransaction(*FDM);
  }
  if (FAn && FAn->active()) paziente = FAn->database();
  // Without an open patient dataset the dialog works in memory. This must be settled before
  // CreaDatasets, which creates the IBPrescrizioni pair only when there is a patient, and it isn't
  // changed afterwards.
  FMemoria = !paziente;
  // The catalogue and the kinds live in the configuration database, so the dialog can't be built
  // without it, not even in memory mode.
  if (!FConfig) throw lm::Error(QStringLiteral("Impossibile trovare il database di configurazione."));
  // When the module has no configuration transaction the dialog owns one; FTrConfig is then a
  // plain pointer to it, shared by the store, the queries and the catalogue datasets.
  if (!FTrConfig) {
    FTrPropria = std::make_unique<db::Transaction>(FConfig);
    FTrConfig = FTrPropria.get();
  }
  FStore = std::make_unique<estetica::TFarmaciStore>(*FConfig, FTrConfig);
  // The datasets come first because CreaControlli binds its grid models and the report to Testa()
  // and Righe().
  CreaDatasets(paziente);
  CreaControlli();
  // 3.-6. the schema first (by the catalogue, not by an error's text), then the datasets.
  FStore->AllineaSchema();
  // Each dataset is opened on its own, so one that fails doesn't keep the others closed.
  // IBListeFarmaci is not in the list: onNewRecord opens it when needed.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBPosologie), static_cast<ds::DataSet*>(IBFarmaci),
                         static_cast<ds::DataSet*>(IBAziende), static_cast<ds::DataSet*>(IBSottoTipi),
                         static_cast<ds::DataSet*>(IBTipi)})
    ApriQuieto(d);
}

TEsteticaPrescrDlg::~TEsteticaPrescrDlg() {
  // A dialog created later may have taken the global over, so it is cleared only while it still
  // points here.
  if (EsteticaPrescrDlg == this) EsteticaPrescrDlg = nullptr;
}

ds::DataSet* TEsteticaPrescrDlg::Testa() const {
  // The cast gives both branches of the conditional one type. Shared code must go through this
  // method, as in memory mode CreaDatasets makes no IBPrescrizioni.
  return FMemoria ? static_cast<ds::DataSet*>(MemPrescrizioni) : IBPrescrizioni;
}
ds::DataSet* TEsteticaPrescrDlg::Righe() const {
  return FMemoria ? static_cast<ds::DataSet*>(MemPrescr_dett) : IBPrescr_dett;
}

ds::SqlDataSet* TEsteticaPrescrDlg::Kind(int tipo) const {
  // A value other than the first three falls to IBTipi, so an unknown tipo reads the types instead
  // of giving null.
  switch (tipo) {
    case estetica::KindPosologie: return IBPosologie;
    case estetica::KindAziende: return IBAziende;
    case estetica::KindSottoTipi: return IBSottoTipi;
    default: return IBTipi;
  }
}

void TEsteticaPrescrDlg::CreaDatasets(db::Database* paziente) {
  // Catalogue and kinds.
  IBFarmaci = new ds::SqlDataSet(FConfig, FTrConfig, this);
  IBFarmaci->setObjectName(QStringLiteral("IBFarmaci"));
  // A row is part of the catalogue only with ID_RICETTA_PREF = 0 and a non-null ID_PATOLOGIA. The
  // onNewRecord handler below sets both, or a new item would vanish at the next open.
  IBFarmaci->setSelectSQL(QStringLiteral(
      "select * from FARM_PREF where ID_PATOLOGIA is not null and ID_RICETTA_PREF = 0 order by UPPER(SNOMECOMM)"));
  // One list feeds both the insert and the update, so a new column is added here once. The two key
  // columns stay out: the insert names them itself and the update matches them by their OLD_
  // values.
  const QString colonne = QStringLiteral(
      "SNOMECOMM, SCODMINSAN, STIPO, UTILIZZATO, SPOSOLOGIA, DESCRIZIONE, SCODFORMAF, ID_PATOLOGIA, ID_AZIENDA, "
      "ID_BIOTIPO, LISTAFARM, STATO, GUID");
  QStringList params, sets;
  // The split needs exactly a comma and one space between names. STATO, for example, becomes
  // ":STATO" for the insert and "STATO = :STATO" for the update.
  for (const QString& c : colonne.split(QStringLiteral(", "))) {
    params << QLatin1Char(':') + c;
    sets << c + QStringLiteral(" = :") + c;
  }
  IBFarmaci->setInsertSQL(QStringLiteral("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, %1) values "
                                         "(:ID_FARM_PREF, :ID_RICETTA_PREF, %2)")
                              .arg(colonne, params.join(QStringLiteral(", "))));
  IBFarmaci->setModifySQL(QStringLiteral("update FARM_PREF set %1 where ID_FARM_PREF = :OLD_ID_FARM_PREF and "
                                         "ID_RICETTA_PREF = :OLD_ID_RICETTA_PREF")
                              .arg(sets.join(QStringLiteral(", "))));
  IBFarmaci->setDeleteSQL(
      QStringLiteral("delete from FARM_PREF where ID_FARM_PREF = :OLD_ID_FARM_PREF and ID_RICETTA_PREF = :OLD_ID_RICETTA_PREF"));
  IBFarmaci->onNewRecord = [this](ds::DataSet& d) {
    // Tag -1 switches off the automatic work on this dataset: no generator numbers here, no
    // duplicate check in beforePost and nothing in DopoPostComune. Whoever sets it must fill the
    // keys itself; only the list name is given.
    if (d.tag() == -1) {
      if (Catalogo) d.fieldByName(QStringLiteral("LISTAFARM")).setAsString(Catalogo->listaFarmcacoFilter);
      return;
    }
    db::Query gen(FConfig, FTrConfig);
    // RDB$DATABASE has a single row, so the generator moves by one. Generators aren't undone by a
    // rollback, so an abandoned item leaves a gap in the numbers.
    gen.setSQL(QStringLiteral("select gen_id(ID_FARM_PREF_GEN, 1) from RDB$DATABASE"));
    d.fieldByName(QStringLiteral("ID_FARM_PREF")).setAsInteger(gen.scalar().toInt());
    d.fieldByName(QStringLiteral("ID_RICETTA_PREF")).setAsInteger(0);
    d.fieldByName(QStringLiteral("ID_PATOLOGIA")).setAsInteger(0);
    d.fieldByName(QStringLiteral("GUID")).setAsInteger(FStore->NuovoGuid());
    if (Catalogo) {
      // A negative TipoScelto() becomes 0, since the column must hold a usable number for the row
      // to stay in the catalogue.
      d.fieldByName(QStringLiteral("ID_PATOLOGIA")).setAsInteger(std::max(0, Catalogo->TipoScelto()));
      d.fieldByName(QStringLiteral("LISTAFARM")).setAsString(Catalogo->listaFarmcacoFilter);
    } else {
      // With no catalogue window open the item goes to the first list name in alphabetical order,
      // or to an empty name when FARM_PREF has no rows.
      if (!IBListeFarmaci->active()) IBListeFarmaci->open();
      d.fieldByName(QStringLiteral("LISTAFARM"))
          .setAsString(IBListeFarmaci->isEmpty() ? QString() : IBListeFarmaci->field(0).asString());
    }
  };
  IBFarmaci->beforePost = [this](ds::DataSet& d) {
    // The check runs on inserts only: a stored row being edited would find its own name and could
    // not be saved.
    if (d.tag() == -1 || d.state() != ds::State::Insert) return;
    const QString nome = d.fieldByName(QStringLiteral("SNOMECOMM")).asString();
    if (FStore->NomeEsiste(nome)) {
      ui::showMessage(nome + QStringLiteral(" esiste già."));
      // The user has already read the reason, so Abort only stops the post; WndProc, for one,
      // catches it without a message.
      throw ds::Abort();
    }
  };
  IBPosologie = KindDataSet(this, FConfig, FTrConfig, estetica::KindPosologie, "IBPosologie");
  IBAziende = KindDataSet(this, FConfig, FTrConfig, estetica::KindAziende, "IBAziende");
  IBSottoTipi = KindDataSet(this, FConfig, FTrConfig, estetica::KindSottoTipi, "IBSottoTipi");
  IBTipi = KindDataSet(this, FConfig, FTrConfig, estetica::KindTipi, "IBTipi");
  IBListeFarmaci = new ds::SqlDataSet(FConfig, FTrConfig, this);
  IBListeFarmaci->setObjectName(QStringLiteral("IBListeFarmaci"));
  // A list exists only as the LISTAFARM text of its items, so the names are gathered from the rows
  // themselves.
  IBListeFarmaci->setSelectSQL(QStringLiteral("select Distinct(LISTAFARM) from FARM_PREF order by LISTAFARM"));
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBFarmaci), static_cast<ds::DataSet*>(IBPosologie),
                         static_cast<ds::DataSet*>(IBAziende), static_cast<ds::DataSet*>(IBSottoTipi),
                         static_cast<ds::DataSet*>(IBTipi)}) {
    d->afterPost = [this](ds::DataSet& x) { DopoPostComune(x); };
    d->afterDelete = [this](ds::DataSet& x) { DopoPostComune(x); };
  }

  // Head and lines: the patient's file, or memory.
  MemPrescrizioni = new ds::MemDataSet(this);
  MemPrescrizioni->setObjectName(QStringLiteral("MemPrescrizioni"));
  MemPrescr_dett = new ds::MemDataSet(this);
  MemPrescr_dett->setObjectName(QStringLiteral("MemPrescr_dett"));
  for (ds::MemDataSet* m : {MemPrescrizioni, MemPrescr_dett}) {
    m->addField(QStringLiteral("CODICE_CLIENTE"), ds::FieldType::Integer);
    m->addField(QStringLiteral("ID_PRESCRIZIONE"), ds::FieldType::Integer);
  }
  MemPrescrizioni->addField(QStringLiteral("DATA"), ds::FieldType::Date);
  MemPrescrizioni->addField(QStringLiteral("OP"), ds::FieldType::String, 2);
  MemPrescrizioni->addField(QStringLiteral("ID_PATOLOGIA"), ds::FieldType::Integer);
  MemPrescrizioni->addField(QStringLiteral("ID_VISITA"), ds::FieldType::Integer);
  MemPrescrizioni->addField(QStringLiteral("SINTESI"), ds::FieldType::String, 60);
  MemPrescr_dett->addField(QStringLiteral("ID_PRESCR_DETT"), ds::FieldType::Integer);
  // The size counts: names taken from the catalogue bring a code that is cut to this field's size,
  // here 9 characters.
  MemPrescr_dett->addField(QStringLiteral("SCODMINSAN"), ds::FieldType::String, 9);
  MemPrescr_dett->addField(QStringLiteral("SNOMECOMM"), ds::FieldType::String, 80);
  MemPrescr_dett->addField(QStringLiteral("Q"), ds::FieldType::SmallInt);
  MemPrescr_dett->addField(QStringLiteral("ID_PATOLOGIA"), ds::FieldType::Integer);
  MemPrescr_dett->addField(QStringLiteral("POSOLOGIA"), ds::FieldType::String, 80);
  kbmMemTableNote = new ds::MemDataSet(this);
  kbmMemTableNote->setObjectName(QStringLiteral("kbmMemTableNote"));
  kbmMemTableNote->addField(QStringLiteral("Note"), ds::FieldType::Memo);

  if (paziente) {
    IBPrescrizioni = new ds::SqlDataSet(paziente, nullptr, this);
    IBPrescrizioni->setObjectName(QStringLiteral("IBPrescrizioni"));
    // The order puts the newest prescription first, so that is the row the dialog stands on after
    // opening and the one RegolaStessoGiorno tests.
    IBPrescrizioni->setSelectSQL(
        QStringLiteral("select * from PRESCRIZIONE where CODICE_CLIENTE = :CODICE_CLIENTE order by data desc"));
    IBPrescrizioni->setInsertSQL(QStringLiteral("insert into PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE, DATA, OP) "
                                                "values (:CODICE_CLIENTE, :ID_PRESCRIZIONE, :DATA, :OP)"));
    // The where clause uses the OLD_ values, the keys as they were read, so the right row is found
    // even if a key field has been touched.
    IBPrescrizioni->setModifySQL(QStringLiteral("update PRESCRIZIONE set DATA = :DATA, OP = :OP where CODICE_CLIENTE = "
                                                ":OLD_CODICE_CLIENTE and ID_PRESCRIZIONE = :OLD_ID_PRESCRIZIONE"));
    IBPrescrizioni->setDeleteSQL(QStringLiteral(
        "delete from PRESCRIZIONE where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and ID_PRESCRIZIONE = :OLD_ID_PRESCRIZIONE"));
    IBPrescr_dett = new ds::SqlDataSet(paziente, nullptr, this);
    IBPrescr_dett->setObjectName(QStringLiteral("IBPrescr_dett"));
    IBPrescr_dett->setSelectSQL(QStringLiteral(
        "select * from PRESCR_DETT where CODICE_CLIENTE = :CODICE_CLIENTE and ID_PRESCRIZIONE = :ID_PRESCRIZIONE"));
    IBPrescr_dett->setInsertSQL(QStringLiteral(
        "insert into PRESCR_DETT (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT, Q, SCODMINSAN, SNOMECOMM, POSOLOGIA, "
        "ID_PATOLOGIA) values (:CODICE_CLIENTE, :ID_PRESCRIZIONE, :ID_PRESCR_DETT, :Q, :SCODMINSAN, :SNOMECOMM, "
        ":POSOLOGIA, :ID_PATOLOGIA)"));
    // The national-health-service columns are never written here: they stay as stored.
    IBPrescr_dett->setModifySQL(QStringLiteral(
        "update PRESCR_DETT set Q = :Q, SCODMINSAN = :SCODMINSAN, SNOMECOMM = :SNOMECOMM, POSOLOGIA = :POSOLOGIA, "
        "ID_PATOLOGIA = :ID_PATOLOGIA where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and ID_PRESCRIZIONE = "
        ":OLD_ID_PRESCRIZIONE and ID_PRESCR_DETT = :OLD_ID_PRESCR_DETT"));
    IBPrescr_dett->setDeleteSQL(QStringLiteral(
        "delete from PRESCR_DETT where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and ID_PRESCRIZIONE = :OLD_ID_PRESCRIZIONE "
        "and ID_PRESCR_DETT = :OLD_ID_PRESCR_DETT"));
    // The two parameters of the lines' select bear the names of the head's key fields, so the
    // lines follow the head's current row. Renaming a parameter breaks that link.
    IBPrescr_dett->setMasterSource(IBPrescrizioni);
  }
  ds::DataSet* testa = Testa();
  ds::DataSet* righe = Righe();
  // The handlers go on whichever pair is in use, so both modes share the same rules and differ
  // only in how the keys are made.
  testa->onNewRecord = [this](ds::DataSet& d) {
    // Today's date is also what lets RegolaStessoGiorno pass without a question on a prescription
    // just created.
    d.fieldByName(QStringLiteral("DATA")).setValue(QDate::currentDate());
    d.fieldByName(QStringLiteral("OP")).setAsString(FcurOp);
    if (FMemoria) {
      // In memory there is one head, created by FormShow and not stored, so fixed keys are enough.
      d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(1);
      d.fieldByName(QStringLiteral("ID_PRESCRIZIONE")).setAsInteger(1);
    } else {
      d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(FAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
      d.fieldByName(QStringLiteral("ID_PRESCRIZIONE")).setAsInteger(NuovoIdTesta());
    }
  };
  righe->onNewRecord = [this](ds::DataSet& d) {
    ds::DataSet* t = Testa();
    // A head still in edit is posted first, so the line takes its keys from a prescription that is
    // already stored.
    if (t->isEditing()) t->post();
    d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(t->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    d.fieldByName(QStringLiteral("ID_PRESCRIZIONE")).setAsInteger(t->fieldByName(QStringLiteral("ID_PRESCRIZIONE")).asInteger());
    d.fieldByName(QStringLiteral("Q")).setAsInteger(1);
    // In memory beforeInsert has just saved the count: with 3 lines present FRigheMemoria is 3 and
    // the new line gets 4. With a patient the number comes from the database generator.
    d.fieldByName(QStringLiteral("ID_PRESCR_DETT")).setAsInteger(FMemoria ? FRigheMemoria + 1 : NuovoIdRiga());
  };
  // In memory a line is numbered by the lines there before it.
  righe->beforeInsert = [this](ds::DataSet& d) {
    if (FMemoria) FRigheMemoria = d.recordCount();
  };
  for (ds::DataSet* d : {testa, righe}) {
    d->afterPost = [this](ds::DataSet& x) { DopoPostComune(x); };
    d->afterDelete = [this](ds::DataSet& x) { DopoPostComune(x); };
  }
  // Moving to another prescription shows the signature of its own operator, not of the current
  // one.
  testa->afterScroll = [this](ds::DataSet& d) {
    if (d.active() && !d.isEmpty()) MostraFirma(d.fieldByName(QStringLiteral("OP")).asString());
  };
  // Fires for names typed in the grid and for names set by code; FSincronizzaNome tells the two
  // apart.
  righe->setFieldChangeHandler(QStringLiteral("SNOMECOMM"), [this](ds::Field&) { NomeRigaCambiato(); });
}

int TEsteticaPrescrDlg::NuovoIdTesta() {
  // Works on the patient's database, not the configuration one, and may be called only with a
  // patient, since IBPrescrizioni doesn't exist in memory mode.
  db::Query q(IBPrescrizioni->database());
  q.setSQL(QStringLiteral("select gen_id(ID_PRESCRIZIONE, 1) from RDB$DATABASE"));
  return q.scalar().toInt();
}

int TEsteticaPrescrDlg::NuovoIdRiga() {
  db::Query q(IBPrescr_dett->database());
  q.setSQL(QStringLiteral("select gen_id(ID_PRESCR_DETT_GEN, 1) from RDB$DATABASE"));
  return q.scalar().toInt();
}

void TEsteticaPrescrDlg::DopoPostComune(ds::DataSet& d) {
  if (d.tag() == -1) return;
  // 1. each post is committed with the transaction kept open (the datasets commit on post).
  // 2.
  if (&d == Testa() || &d == Righe()) isDirtyPrescr = true;
  // 3.
  if (Catalogo && (&d == IBTipi || &d == IBSottoTipi)) Catalogo->RiempiCombo(&d == IBTipi ? 3 : 2);
  // 4.
  if (&d == Testa() && d.active() && !d.isEmpty()) MostraFirma(d.fieldByName(QStringLiteral("OP")).asString());
}

// Completes a line from the catalogue when its name changes; a name not found there stays as
// typed, with the other fields untouched. While FSincronizzaNome is set it returns at once, which
// its own write to SNOMECOMM and the copy in ActionAddExecute both depend on.
void TEsteticaPrescrDlg::NomeRigaCambiato() {
  // A typed name that is a catalogue item's (any letter case) brings its code, posology and type.
  if (FSincronizzaNome || !IBFarmaci->active()) return;
  ds::DataSet* r = Righe();
  const QString nome = r->fieldByName(QStringLiteral("SNOMECOMM")).asString();
  if (nome.isEmpty()) return;
  // The catalogue may be filtered to one type or list, and a typed name must be found in any of
  // them. The filter is lifted for the search and put back at the end.
  const bool filtrato = IBFarmaci->filtered();
  IBFarmaci->setFiltered(false);
  const bool trovato = IBFarmaci->locate(QStringLiteral("SNOMECOMM"), nome, ds::LocateCaseInsensitive);
  if (trovato) {
    FSincronizzaNome = true;
    // Writing the name back gives it the catalogue's letter case. This write raises the same
    // change event, and the flag stops it from calling itself again.
    r->fieldByName(QStringLiteral("SNOMECOMM")).setAsString(IBFarmaci->fieldByName(QStringLiteral("SNOMECOMM")).asString());
    r->fieldByName(QStringLiteral("SCODMINSAN"))
        .setAsString(IBFarmaci->fieldByName(QStringLiteral("SCODMINSAN")).asString().left(r->fieldByName(QStringLiteral("SCODMINSAN")).size()));
    r->fieldByName(QStringLiteral("POSOLOGIA")).setAsString(IBFarmaci->fieldByName(QStringLiteral("SPOSOLOGIA")).asString());
    // The value is copied as it is, not as an integer, so a null type stays null and doesn't turn
    // into 0.
    r->fieldByName(QStringLiteral("ID_PATOLOGIA")).setValue(IBFarmaci->fieldByName(QStringLiteral("ID_PATOLOGIA")).value());
    FSincronizzaNome = false;
  }
  if (filtrato) IBFarmaci->setFiltered(true);
}

// ---------------------------------------------------------------- controls

void TEsteticaPrescrDlg::CreaControlli() {
  auto* main = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  main->addLayout(top);
  cxSplitter1 = new QSplitter(this);
  cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
  main->addWidget(cxSplitter1, 1);

  // Left: the prescriptions and the signature.
  PanelLista = new QWidget(cxSplitter1);
  PanelLista->setObjectName(QStringLiteral("PanelLista"));
  auto* lv = new QVBoxLayout(PanelLista);
  BtnNuova = new QPushButton(QStringLiteral("Nuova"), PanelLista);
  BtnNuova->setObjectName(QStringLiteral("BtnNuova"));
  // An exception must not escape from a Qt slot, so the commands go through RunGuarded with their
  // own name.
  connect(BtnNuova, &QPushButton::clicked, this, [this] { ui::RunGuarded(QStringLiteral("Nuova"), [this] { NuovaClick(); }); });
  lv->addWidget(BtnNuova);
  cxGridPrescr = new QTableView(PanelLista);
  cxGridPrescr->setObjectName(QStringLiteral("cxGridPrescr"));
  cxGridPrescr->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridPrescr->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridPrescr->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FModelTesta = new ds::DataSetModel(Testa(), this);
  FModelTesta->setColumns({QStringLiteral("DATA"), QStringLiteral("OP")});
  FModelTesta->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  FModelTesta->setColumnLabel(QStringLiteral("OP"), QStringLiteral("Op."));
  cxGridPrescr->setModel(FModelTesta);
  // Passes the selected row on to the dataset, which brings the matching lines and signature. The
  // connection must follow setModel, because that call gives the view the selection model used
  // here.
  connect(cxGridPrescr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) FModelTesta->setCurrentRow(i.row()); });
  lv->addWidget(cxGridPrescr, 1);
  auto* lf = new QLabel(QStringLiteral("Firma del medico"), PanelLista);
  lv->addWidget(lf);
  ImageFirma = new QLabel(PanelLista);
  ImageFirma->setObjectName(QStringLiteral("ImageFirma"));
  ImageFirma->setFixedHeight(80);
  ImageFirma->setScaledContents(false);
  ImageFirma->hide();
  lv->addWidget(ImageFirma);

  // Right: commands, lines, notes.
  auto* right = new QWidget(cxSplitter1);
  auto* rv = new QVBoxLayout(right);
  Action1 = new QAction(QStringLiteral("Aggiungi"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
  Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  Action1->setToolTip(QStringLiteral("Seleziona un elemento prescrittivo"));
  connect(Action1, &QAction::triggered, this, [this] { ui::RunGuarded(QStringLiteral("Aggiungi"), [this] { AggiungiClick(); }); });
  ActionAdd = new QAction(QStringLiteral("Aggiungi a prescrizione"), this);
  ActionAdd->setObjectName(QStringLiteral("ActionAdd"));
  // This action is not on the dialog itself: AggiungiClick lends it to the picker, where it can
  // add items while the picker stays open.
  connect(ActionAdd, &QAction::triggered, this,
          [this] { ui::RunGuarded(QStringLiteral("Aggiungi a prescrizione"), [this] { ActionAddExecute(); }); });
  ActionProtocollo = new QAction(QStringLiteral("Protocollo"), this);
  ActionProtocollo->setObjectName(QStringLiteral("ActionProtocollo"));
  ActionProtocollo->setToolTip(QStringLiteral("Aggiungi lista elementi da Protocollo prescrittrivo"));
  connect(ActionProtocollo, &QAction::triggered, this, [this] {
    // The same-day rule comes first, so the protocol's items go into the prescription the user has
    // chosen, or nowhere.
    ui::RunGuarded(QStringLiteral("Protocollo"), [this] {
      if (!RegolaStessoGiorno()) return;
      ApplicaProtocollo(*this);
    });
  });
  // A shortcut works only when its action belongs to a widget. The button merely triggers Action1,
  // so without this line Ctrl+A would do nothing.
  addAction(Action1);
  auto* bar = new QHBoxLayout;
  rv->addLayout(bar);
  BtnAggiungi = new QPushButton(QStringLiteral("Aggiungi"), right);
  BtnAggiungi->setObjectName(QStringLiteral("BtnAggiungi"));
  BtnAggiungi->setToolTip(Action1->toolTip());
  connect(BtnAggiungi, &QPushButton::clicked, Action1, &QAction::trigger);
  bar->addWidget(BtnAggiungi);
  BtnProtocollo = new QPushButton(QStringLiteral("Protocollo"), right);
  BtnProtocollo->setObjectName(QStringLiteral("BtnProtocollo"));
  BtnProtocollo->setToolTip(ActionProtocollo->toolTip());
  connect(BtnProtocollo, &QPushButton::clicked, ActionProtocollo, &QAction::trigger);
  bar->addWidget(BtnProtocollo);
  bar->addWidget(new QLabel(QStringLiteral("Prescrivi"), right));
  AdvOfficeRadioGroup1 = new QComboBox(right);
  AdvOfficeRadioGroup1->setObjectName(QStringLiteral("AdvOfficeRadioGroup1"));
  AdvOfficeRadioGroup1->addItems({QStringLiteral("Cosmetici"), QStringLiteral("Farmaci"), QStringLiteral("Esami"),
                                  QStringLiteral("Altro"), QStringLiteral("Tutti")});
  // addItems leaves the combo on 0, so it is set to none before the signal is connected. If it
  // stayed on 0, a saved choice of 0 would be no change in FormShow and PrescriviClick would not
  // run.
  AdvOfficeRadioGroup1->setCurrentIndex(-1);
  connect(AdvOfficeRadioGroup1, &QComboBox::currentIndexChanged, this, [this](int i) { PrescriviClick(i); });
  bar->addWidget(AdvOfficeRadioGroup1);
  LabelBioTipo = new QLabel(right);
  LabelBioTipo->setObjectName(QStringLiteral("LabelBioTipo"));
  bar->addWidget(LabelBioTipo);
  bar->addStretch(1);
  BtnP = new QToolButton(right);
  BtnP->setObjectName(QStringLiteral("BtnP"));
  BtnP->setText(QStringLiteral("P"));
  BtnP->setToolTip(QStringLiteral("Personalizza farmaci e protocolli"));
  BtnP->setPopupMode(QToolButton::InstantPopup);
  auto* menuP = new QMenu(BtnP);
  menuP->setObjectName(QStringLiteral("PopupMenuP"));
  menuP->addAction(QStringLiteral("Elementi delle prescrizioni"), this, [this] {
    ui::RunGuarded(QStringLiteral("Elementi delle prescrizioni"), [this] { ElementiClick(); });
  });
  menuP->addAction(QStringLiteral("Protocolli di prescrizione"), this, [this] {
    ui::RunGuarded(QStringLiteral("Protocolli di prescrizione"), [this] { ApriProtocolli(this, this); });
  });
  BtnP->setMenu(menuP);
  bar->addWidget(BtnP);

  cxGridDett = new QTableView(right);
  cxGridDett->setObjectName(QStringLiteral("cxGridDett"));
  FModelRighe = new ds::DataSetModel(Righe(), this);
  FModelRighe->setColumns({QStringLiteral("Q"), QStringLiteral("SCODMINSAN"), QStringLiteral("SNOMECOMM"), QStringLiteral("POSOLOGIA")});
  FModelRighe->setColumnLabel(QStringLiteral("Q"), QStringLiteral("Q."));
  FModelRighe->setColumnLabel(QStringLiteral("SCODMINSAN"), QStringLiteral("Codice"));
  FModelRighe->setColumnLabel(QStringLiteral("SNOMECOMM"), QStringLiteral("Nome"));
  FModelRighe->setColumnLabel(QStringLiteral("POSOLOGIA"), QStringLiteral("Posologia"));
  connect(FModelRighe, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  cxGridDett->setModel(FModelRighe);
  // Column 3 is POSOLOGIA by its place in setColumns above; if the columns are reordered this
  // number must follow.
  cxGridDett->setItemDelegateForColumn(3, new TPosologiaDelegate(this, cxGridDett));
  cxGridDett->horizontalHeader()->setStretchLastSection(true);
  connect(cxGridDett->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) FModelRighe->setCurrentRow(i.row()); });
  rv->addWidget(cxGridDett, 3);

  LabelNote = new QPushButton(QStringLiteral("Note da riportare sulla stampa della prescrizione"), right);
  LabelNote->setObjectName(QStringLiteral("LabelNote"));
  LabelNote->setFlat(true);
  LabelNote->setToolTip(QStringLiteral(
      "N.B. Il documento non viene salvato nella prescrizione.\r\nCliccare per scegliere il documento da stampare"));
  connect(LabelNote, &QPushButton::clicked, this, [this] { ui::RunGuarded(QStringLiteral("Note"), [this] { NoteClick(); }); });
  rv->addWidget(LabelNote, 0, Qt::AlignLeft);
  cxDBRichEditNote = new QTextEdit(right);
  cxDBRichEditNote->setObjectName(QStringLiteral("cxDBRichEditNote"));
  // Copies the editor's text into the notes row as RTF at each change. Empty text is stored as an
  // empty string, since even an empty document gives some RTF and PrimaDiStampa would then take it
  // for a note.
  connect(cxDBRichEditNote, &QTextEdit::textChanged, this, [this] {
    if (isloading || !kbmMemTableNote->active()) return;
    if (!kbmMemTableNote->isEditing()) kbmMemTableNote->edit();
    kbmMemTableNote->fieldByName(QStringLiteral("Note"))
        .setAsString(cxDBRichEditNote->toPlainText().isEmpty() ? QString()
                                                               : QString::fromUtf8(richtext::WriteRtf(cxDBRichEditNote->document())));
  });
  rv->addWidget(cxDBRichEditNote, 1);

  // Print button with its drop-down, "Esci".
  auto* bottom = new QHBoxLayout;
  rv->addLayout(bottom);
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  // The report's bands find their data by these names. PrimaDiStampa looks for "frxNote" among the
  // bands, so the name must be the same in both places and in the templates.
  frxReport->SetDataSet(QStringLiteral("Prescrizione"), Righe());
  frxReport->SetDataSet(QStringLiteral("frxNote"), kbmMemTableNote);
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) { OggettoStampa(o); };
  // Kept hidden because it is not for the user: it holds the list of templates and the current
  // one, and ReportRecord hands it to the main window.
  ComboBoxReport = new QComboBox(this);
  ComboBoxReport->setObjectName(QStringLiteral("ComboBoxReport"));
  ComboBoxReport->hide();
  BtnStampa = new QToolButton(right);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  BtnStampa->setText(QStringLiteral("Stampa"));
  BtnStampa->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(BtnStampa);
  menu->setObjectName(QStringLiteral("PopupMenuStampa"));
  // Gives null without the module or without the command; the menus below then leave that entry
  // out.
  auto dm = [this](const char* n) -> QAction* { return FDM ? modulehost::Command(*FDM, QString::fromLatin1(n)) : nullptr; };
  if (QAction* s = dm("ActionStampa")) BtnStampa->setDefaultAction(s);
  // setDefaultAction copies the action's text onto the button, so the caption is set again after
  // it.
  BtnStampa->setText(QStringLiteral("Stampa"));
  if (QAction* a = dm("ActionPreview")) menu->addAction(a);
  // Empty for now; CaricaMenuReport fills it at the first show and again when the templates
  // change.
  ReportElenco = menu->addMenu(QStringLiteral("Report Attivo"));
  ReportElenco->setObjectName(QStringLiteral("ReportElenco"));
  for (const char* a : {"ActionPdf", "ActionPdfEmail"})
    if (QAction* x = dm(a)) menu->addAction(x);
  QMenu* custom = menu->addMenu(QStringLiteral("Personalizzazione"));
  for (const char* a : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampeDelReport", "ActionStampaRenReport",
                        "ActionStampaImport", "ActionStampaEsporta"})
    if (QAction* x = dm(a)) custom->addAction(x);
  BtnStampa->setMenu(menu);
  bottom->addWidget(BtnStampa);
  bottom->addStretch(1);
  BtnEsci = new QPushButton(QStringLiteral("Esci"), right);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(BtnEsci);
  cxSplitter1->setStretchFactor(1, 3);
  // Memory mode has a single head, so there is nothing to choose from.
  if (FMemoria) PanelLista->hide();
}

// ---------------------------------------------------------------- showing

void TEsteticaPrescrDlg::showEvent(QShowEvent* e) {
  // The loading runs at the first show only. A dialog that is never shown, as in
  // ApriElencoElementi, doesn't open the head and lines or register the report.
  QDialog::showEvent(e);
  if (FMostrato) return;
  FMostrato = true;
  try {
    FormShow();
  } catch (...) {
    // If loading fails the flag must still drop, or later edits to the notes and the "Prescrivi"
    // choice would be ignored.
    isloading = false;
    throw;
  }
}

void TEsteticaPrescrDlg::FormShow() {
  // 1.
  if (FStore->SeminaKinds()) {
    // The constructor has already opened these two, so they are closed and read again to show the
    // kinds just seeded.
    for (int k : {estetica::KindSottoTipi, estetica::KindTipi}) {
      Kind(k)->close();
      ApriQuieto(Kind(k));
    }
  }
  // 2.
  RegistraReport();
  // 3.
  int scelta = 4;
  {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(kRegPrescrizioni), false) && r.ValueExists(QStringLiteral("AdvOfficeRadioGroup1")))
      scelta = r.ReadInteger(QStringLiteral("AdvOfficeRadioGroup1"), 4);
  }
  // A stored value outside the combo's five entries falls back to "Tutti": 7 becomes 4, and so
  // does -1.
  if (scelta < 0 || scelta > 4) scelta = 4;
  // This fires PrescriviClick, which picks the template with the same index. The report must
  // therefore be registered before this line, and isloading keeps the choice from being written
  // back to the registry.
  AdvOfficeRadioGroup1->setCurrentIndex(scelta);
  LabelBioTipo->setVisible(IdxBiotipo >= 0);
  // 4.-5.
  if (!FMemoria) {
    // Must come before Righe() opens, because its "select *" takes the columns the table has at
    // that moment.
    estetica::TFarmaciStore::AllineaPrescrDett(*IBPrescr_dett->database());
    IBPrescrizioni->setParam(QStringLiteral("CODICE_CLIENTE"), FAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  }
  // The head opens first, as the lines take their keys from its current row.
  Testa()->open();
  Righe()->open();
  if (!FMemoria && isnuova) {
    // 6.
    PanelLista->hide();
    // Posted at once so that the prescription has its key before any line is added. FIdNuova
    // remembers it, and done() removes the prescription if it ends up without lines.
    Testa()->append();
    Testa()->post();
    FIdNuova = Testa()->fieldByName(QStringLiteral("ID_PRESCRIZIONE")).asInteger();
  } else if (FMemoria) {
    // 7.
    Testa()->append();
    Testa()->post();
  }
  // recNo() counts from 1 and the grid's rows from 0, so record 1 is row 0.
  if (!Testa()->isEmpty()) cxGridPrescr->selectRow(Testa()->recNo() - 1);
  // 8.
  if (FcurOp.isEmpty() && FOperatori && FOperatori->active() && !FOperatori->isEmpty())
    FcurOp = FOperatori->fieldByName(QStringLiteral("SIGLA")).asString();
  MostraFirma(Testa()->isEmpty() ? FcurOp : Testa()->fieldByName(QStringLiteral("OP")).asString());
  // 9.
  const QString imp = QDir(CartellaProgramma()).filePath(QStringLiteral("FarmaciImp.xml"));
  // The starting catalogue is loaded only when the table opened and is empty, so a practice's own
  // items are not mixed with it. The select dialog is created just for its import and is not
  // shown; an error there is reported and the prescription still opens.
  if (IBFarmaci->active() && IBFarmaci->isEmpty() && QFileInfo::exists(imp)) {
    try {
      TEsteticaFarmacoSelectDlg catalogo(this, this);
      catalogo.Importa(imp);
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  }
  // 10.
  kbmMemTableNote->open();
  kbmMemTableNote->emptyTable();
  kbmMemTableNote->append();
  kbmMemTableNote->post();
  isloading = false;
}

// Closing with "Esci", Esc or the window's button all pass here, so this is the one place for the
// last saves. An error is shown but doesn't keep the dialog open.
void TEsteticaPrescrDlg::done(int r) {
  try {
    if (Testa()->active() && Testa()->isEditing()) Testa()->post();
    // A new prescription left without lines is not kept.
    if (!FMemoria && FIdNuova >= 0 && Testa()->active()) {
      db::Query q(IBPrescr_dett->database());
      // Counted in the database, because Righe() holds only the lines of the prescription now
      // selected, which may not be the new one.
      q.setSQL(QStringLiteral("select count(*) from PRESCR_DETT where CODICE_CLIENTE = :C and ID_PRESCRIZIONE = :I"));
      q.bind(QStringLiteral("C"), FAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
      q.bind(QStringLiteral("I"), FIdNuova);
      // remove() deletes the current row, so the cursor must first be brought to the new
      // prescription; if it can't be found, nothing is deleted.
      if (q.scalar().toInt() == 0 && Testa()->locate(QStringLiteral("ID_PRESCRIZIONE"), FIdNuova)) {
        Testa()->remove();
        // Must stay after remove(): the deletion fires afterDelete, and DopoPostComune raises the
        // flag.
        isDirtyPrescr = false;
      }
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // The chart's report group becomes active again.
  if (FMostrato) {
    TLMVarCommon rec = ReportRecord(QStringLiteral("Estetica_dettaglio"), false);
    SendMain(MsgFiglioAttivato, 0, ipc::LPARAM(&rec));
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------- commands

void TEsteticaPrescrDlg::NuovaClick() {
  // The post gives the new prescription its key and today's date before it is selected.
  // ActionAddExecute relies on this when there is no head yet.
  Testa()->append();
  Testa()->post();
  cxGridPrescr->selectRow(Testa()->recNo() - 1);
}

// Tells the caller whether items may be added now, and creates a new prescription if that is the
// choice. It asks only when the selected one has another date; yesterday's asks, today's doesn't.
// An empty list passes, because ActionAddExecute then creates the head.
bool TEsteticaPrescrDlg::RegolaStessoGiorno() {
  ds::DataSet* t = Testa();
  if (FMemoria || t->isEmpty()) return true;
  if (t->fieldByName(QStringLiteral("DATA")).asDate() == QDate::currentDate()) return true;
  TEsteticaPrescrNuovaAskDlg ask(this);
  if (ask.exec() != QDialog::Accepted) return false;
  switch (ask.Scelta()) {
    case 0:
      NuovaClick();
      return true;
    case 1: return true;
    default: return false;
  }
}

// Copies the catalogue's current row into a new line of the current prescription. It depends on
// where IBFarmaci stands, so callers must place it first. silenzioso drops the final confirmation
// only; the duplicate message is still shown.
void TEsteticaPrescrDlg::ActionAddExecute(bool silenzioso) {
  // 1.
  if (IBFarmaci->isEditing()) IBFarmaci->post();
  if (!IBFarmaci->active() || IBFarmaci->isEmpty()) return;
  const QString nome = IBFarmaci->fieldByName(QStringLiteral("SNOMECOMM")).asString();
  ds::DataSet* t = Testa();
  ds::DataSet* r = Righe();
  // 2.
  if (!t->isEmpty()) {
    // Rows are fetched as needed and fetchedCount() covers the loaded ones, so without this a
    // duplicate further down would be missed. Reading with valueAt leaves the selected line where
    // it is.
    r->fetchAll();
    const int fn = r->fieldByName(QStringLiteral("SNOMECOMM")).index();
    for (int i = 0; i < r->fetchedCount(); ++i) {
      const QString n = r->valueAt(i, fn).toString();
      // Letter case is ignored, so "Crema" and "CREMA" count as the same item.
      if (n.compare(nome, Qt::CaseInsensitive) == 0) {
        ui::showMessage(nome + QStringLiteral(" già inserito."));
        return;
      }
    }
  } else {
    NuovaClick();
  }
  // 3.
  FSincronizzaNome = true;
  // With the flag set, writing SNOMECOMM doesn't start NomeRigaCambiato. Its search by name would
  // move IBFarmaci, and the fields still to be copied could come from another row with the same
  // name.
  try {
    r->append();
    ds::Field& cod = r->fieldByName(QStringLiteral("SCODMINSAN"));
    // Cuts the code to the line's field: a size of 9 keeps 9 characters, while a field that
    // reports no size is cut at 80.
    cod.setAsString(IBFarmaci->fieldByName(QStringLiteral("SCODMINSAN")).asString().left(cod.size() > 0 ? cod.size() : 80));
    r->fieldByName(QStringLiteral("SNOMECOMM")).setAsString(nome);
    r->fieldByName(QStringLiteral("POSOLOGIA")).setAsString(IBFarmaci->fieldByName(QStringLiteral("SPOSOLOGIA")).asString());
    r->fieldByName(QStringLiteral("ID_PATOLOGIA")).setValue(IBFarmaci->fieldByName(QStringLiteral("ID_PATOLOGIA")).value());
    r->post();
  } catch (...) {
    FSincronizzaNome = false;
    // A line that failed halfway is dropped, so no incomplete row stays in the grid, and then the
    // error goes on to the caller.
    if (r->isEditing()) r->cancel();
    throw;
  }
  FSincronizzaNome = false;
  // 4.
  if (!silenzioso) ui::showMessage(nome + QStringLiteral(" aggiunto."));
}

void TEsteticaPrescrDlg::AggiungiClick() {
  if (!RegolaStessoGiorno()) return;
  TEsteticaFarmacoSelectDlg picker(this, this);
  const int kind = AdvOfficeRadioGroup1->currentIndex();
  // Entries 0 to 3 are passed on as the subtype; "Tutti" (4) and no choice (-1) both become -1,
  // which names none of them.
  picker.sottotipo = kind >= 0 && kind < 4 ? kind : -1;
  picker.ModoPicker(ActionAdd);
  if (picker.exec() != QDialog::Accepted) return;
  if (!IBFarmaci->active() || IBFarmaci->isEmpty()) return;
  const QString nome = IBFarmaci->fieldByName(QStringLiteral("SNOMECOMM")).asString();
  ds::DataSet* r = Righe();
  // Items added from inside the picker leave the last one as the current line. Confirming the
  // picker on that same item therefore adds nothing and avoids the "già inserito" message.
  const QString selezionata = r->isEmpty() ? QString() : r->fieldByName(QStringLiteral("SNOMECOMM")).asString();
  if (nome != selezionata) ActionAddExecute();
}

void TEsteticaPrescrDlg::ElementiClick() {
  TEsteticaFarmacoSelectDlg catalogo(this, this);
  catalogo.sottotipo = -1;
  catalogo.ModoManutenzione();
  catalogo.exec();
}

void TEsteticaPrescrDlg::PrescriviClick(int index) {
  // A combo with nothing selected reports -1, which is neither saved nor used as a template
  // number.
  if (index < 0) return;
  if (!isloading) {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(kRegPrescrizioni), true)) r.WriteInteger(QStringLiteral("AdvOfficeRadioGroup1"), index);
  }
  // The n-th template of the group serves the n-th kind.
  if (index < ComboBoxReport->count()) ReportMenuClick(index);
}

void TEsteticaPrescrDlg::NoteClick() {
  // The template picker is the letters' window, reached through the program's dialog table.
  if (!DMDialogs().SceltaDocumento) return DialogMissing("Tstampalettera1collegaDlg");
  QString rtf;
  if (!DMDialogs().SceltaDocumento(this, FConfig, QStringLiteral("Scelta Documento da riportare sulle prescrizioni"), rtf))
    return;
  // The document's rich text goes straight into the notes editor (no clipboard).
  richtext::ReadRtf(rtf, cxDBRichEditNote->document());
  if (!kbmMemTableNote->isEditing()) kbmMemTableNote->edit();
  kbmMemTableNote->fieldByName(QStringLiteral("Note")).setAsString(rtf);
  kbmMemTableNote->post();
}

// ---------------------------------------------------------------- catalogue helpers

QString TEsteticaPrescrDlg::DescrizioneKind(int tipo, int id) const {
  ds::SqlDataSet* k = Kind(tipo);
  if (!k->active()) return {};
  // The number that other rows refer to is the ID column, not ID_POSOLOGIE, which the SQL uses as
  // the row's key. An id that is not found, or a closed dataset, gives an empty text.
  const int fid = k->fieldByName(QStringLiteral("ID")).index();
  const int fd = k->fieldByName(QStringLiteral("DESCRIZIONE")).index();
  k->fetchAll();
  for (int i = 0; i < k->fetchedCount(); ++i)
    if (!k->valueAt(i, fid).isNull() && k->valueAt(i, fid).toInt() == id) return k->valueAt(i, fd).toString();
  return {};
}

// The reverse lookup compares the exact text, letter case included, and returns the first match;
// -1 means not found or dataset closed.
int TEsteticaPrescrDlg::IdKind(int tipo, const QString& descrizione) const {
  ds::SqlDataSet* k = Kind(tipo);
  if (!k->active()) return -1;
  const int fid = k->fieldByName(QStringLiteral("ID")).index();
  const int fd = k->fieldByName(QStringLiteral("DESCRIZIONE")).index();
  k->fetchAll();
  for (int i = 0; i < k->fetchedCount(); ++i)
    if (k->valueAt(i, fd).toString() == descrizione) return k->valueAt(i, fid).toInt();
  return -1;
}

int TEsteticaPrescrDlg::AggiungiKind(int tipo, const QString& descrizione) {
  const int id = FStore->AggiungiKind(tipo, descrizione);
  ds::SqlDataSet* k = Kind(tipo);
  // The row went in through the store and not through this dataset, so the dataset is reopened to
  // see it before the combos are filled.
  k->close();
  ApriQuieto(k);
  if (Catalogo && (tipo == estetica::KindTipi || tipo == estetica::KindSottoTipi))
    Catalogo->RiempiCombo(tipo == estetica::KindTipi ? 3 : 2);
  return id;
}

int TEsteticaPrescrDlg::GetIdFarmaco(const QString& nomefarmaco, const QString& nomelista, const QDomElement* nodeFarmaco) {
  const int id = FStore->GetIdFarmaco(nomefarmaco, nomelista, nodeFarmaco);
  // A call without a node is a plain lookup, so the catalogue is read again only when a node was
  // passed and an id came back.
  if (nodeFarmaco && id >= 0) IBFarmaci->refresh();
  return id;
}

// ---------------------------------------------------------------- signature

void TEsteticaPrescrDlg::MostraFirma(const QString& sigla) {
  // Cleared first, so an operator who isn't found or has no signature doesn't leave the previous
  // one on screen and on the print.
  Firma = QImage();
  if (FOperatori && !sigla.isEmpty()) {
    if (!FOperatori->active()) ApriQuieto(FOperatori);
    // Skips the search when the operators already stand on this one. Otherwise locate moves the
    // cursor of a dataset that belongs to the DMClt module.
    const bool giaLi = FOperatori->active() && !FOperatori->isEmpty() &&
                       FOperatori->fieldByName(QStringLiteral("SIGLA")).asString() == sigla;
    if (giaLi || (FOperatori->active() && FOperatori->locate(QStringLiteral("SIGLA"), sigla))) {
      ds::Field* f = FOperatori->findField(QStringLiteral("FIRMA"));
      if (f && !f->isNull()) Firma = QImage::fromData(f->asBytes());
    }
  }
  // The label gets a copy that fits 240 by 80 with its proportions kept: an image of 600 by 100 is
  // shown as 240 by 40. Firma keeps the full size for printing.
  ImageFirma->setVisible(!Firma.isNull());
  if (!Firma.isNull())
    ImageFirma->setPixmap(QPixmap::fromImage(Firma.scaled(240, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  else ImageFirma->clear();
}

// ---------------------------------------------------------------- printing

TLMVarCommon TEsteticaPrescrDlg::ReportRecord(const QString& gruppo, bool conReport) const {
  // With conReport false the record carries only the group name, no report and no combo, as done()
  // needs to give the group back to the chart.
  TLMVarCommon rec;
  rec.frxReport = conReport ? frxReport : nullptr;
  rec.nrep = gruppo;
  rec.Tag = 16;
  rec.ComboReport = conReport ? qintptr(ComboBoxReport) : 0;
  return rec;
}

ipc::HWND TEsteticaPrescrDlg::Handle() const { return FWindow->handle(); }

void TEsteticaPrescrDlg::SendMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  // A handle of 0 means there is no main window, and the message is dropped.
  if (const quint64 h = dmshared::MainWindowHandle()) ipc::SendMessage(h, msg, w, l);
}

void TEsteticaPrescrDlg::RegistraReport() {
  // The message carries the address of this local record, so it must be sent and not posted: the
  // record is gone when the method returns.
  TLMVarCommon rec = ReportRecord(QStringLiteral("Estetica_prescr"), true);
  SendMain(MsgFiglioAttivato, 0, ipc::LPARAM(&rec));
  CaricaMenuReport();
}

void TEsteticaPrescrDlg::CaricaMenuReport() {
  estetica::RiempiMenuReport(ReportElenco, ComboBoxReport, [this](int i) { ReportMenuClick(i); });
  if (!frxReport->VariableExists(QStringLiteral("Paziente"))) frxReport->AddVariable(QStringLiteral("Paziente"));
}

void TEsteticaPrescrDlg::ReportMenuClick(int index) {
  // Choosing the current template again does nothing, so it isn't loaded twice; an index outside
  // the list is ignored too.
  if (index == ComboBoxReport->currentIndex() || index < 0 || index >= ComboBoxReport->count()) return;
  // The combo travels in the record, so it must show the new choice before the message goes out.
  ComboBoxReport->setCurrentIndex(index);
  TLMVarCommon rec = ReportRecord(QStringLiteral("Estetica_prescr"), true);
  SendMain(MsgCaricaReport, 0, ipc::LPARAM(&rec));
  ReportElenco->setTitle(estetica::TitoloReportCorrente(ComboBoxReport->itemText(index)));
  for (QAction* a : ReportElenco->actions()) a->setChecked(a->data().toInt() == index);
}

// Fills the report's variables from the patient. "Paziente" starts with a space, as in " per Nome
// Cognome", so it can follow other text directly, and is empty without a patient.
void TEsteticaPrescrDlg::ImpostaVariabili() {
  const bool paziente = !FMemoria && FAn && FAn->active();
  QString nomePaz;
  if (paziente)
    nomePaz = QStringLiteral(" per ") + FAn->fieldByName(QStringLiteral("NOME")).asString() + QLatin1Char(' ') +
              FAn->fieldByName(QStringLiteral("COGNOME")).asString();
  if (!frxReport->VariableExists(QStringLiteral("Paziente"))) frxReport->AddVariable(QStringLiteral("Paziente"));
  frxReport->SetVariable(QStringLiteral("Paziente"), rpt::Report::QuotedString(nomePaz));
  for (const char* c : kCampiPaziente) {
    const QString n = QString::fromLatin1(c);
    // Without a patient the variable shows its own name, such as "Cognome paziente"; with one, a
    // field missing from the dataset gives an empty text.
    QString valore = n + QStringLiteral(" paziente");
    if (paziente) {
      ds::Field* f = FAn->findField(n);
      valore = f ? f->asString() : QString();
    }
    // Each value is set under the bare name and under the name in double quotes, so a template may
    // use either form.
    for (const QString& nome : {n, QLatin1Char('"') + n + QLatin1Char('"')}) {
      if (!frxReport->VariableExists(nome)) frxReport->AddVariable(nome);
      frxReport->SetVariable(nome, rpt::Report::QuotedString(valore));
    }
  }
}

// Saves what is pending in the head and the notes, since the report reads the datasets and not the
// controls. A template with no band on frxNote brings a warning but not a stop: the result is 0
// either way.
int TEsteticaPrescrDlg::PrimaDiStampa() {
  if (Testa()->active() && Testa()->isEditing()) Testa()->post();
  ImpostaVariabili();
  if (kbmMemTableNote->active() && kbmMemTableNote->isEditing()) kbmMemTableNote->post();
  const bool note = kbmMemTableNote->active() && !kbmMemTableNote->isEmpty() &&
                    !kbmMemTableNote->fieldByName(QStringLiteral("Note")).asString().isEmpty();
  bool frxNote = false;
  for (const rpt::Band& b : frxReport->Model().bands)
    if (b.dataSet.compare(QLatin1String("frxNote"), Qt::CaseInsensitive) == 0) frxNote = true;
  if (note && !frxNote)
    ui::showMessage(QStringLiteral("Le note non verranno stampate perchè il report non lo prevede. Sistemare il report o "
                                   "reimportarlo prima di stampare le note"));
  return 0;
}

void TEsteticaPrescrDlg::OggettoStampa(rpt::ReportObject& o) {
  // Any picture whose name begins with FirmaMedico gets the signature, FirmaMedico2 included. With
  // no signature the template's own picture is left as it is.
  if (o.kind == rpt::ObjectKind::Picture && o.name.startsWith(QLatin1String("FirmaMedico"), Qt::CaseInsensitive) &&
      !Firma.isNull()) {
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    Firma.save(&buf, "PNG");
    o.data = png;
  }
  // The notes' rich text object of the stock template.
  if (o.kind == rpt::ObjectKind::RichText && o.name == QLatin1String("RichNote") && kbmMemTableNote->active() &&
      !kbmMemTableNote->isEmpty())
    o.data = kbmMemTableNote->fieldByName(QStringLiteral("Note")).asString().toUtf8();
}

ipc::LRESULT TEsteticaPrescrDlg::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  // Exceptions are stopped here so that they don't reach the code that delivers the message. An
  // Abort passes in silence, other errors are shown, and the sender gets 0 in both cases.
  try {
    switch (msg) {
      case kMsgPrimaDiStampa: return PrimaDiStampa();
      case kMsgReportCambiati: CaricaMenuReport(); return 0;
      case MsgCaricaReport: return 0;
      default: return ipc::DefWindowProc(h, msg, w, l);
    }
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  return 0;
}

// ---------------------------------------------------------------- openers

bool ApriPrescrizioni(TCartelleEstetica& chart) {
  TEsteticaPrescrDlg dlg(&chart);
  // These fields are set after construction and before exec(), because FormShow uses them: the
  // operator for a new head, isnuova to create one, IdxBiotipo to show the label.
  dlg.FcurOp = chart.FcurOp;
  dlg.isnuova = chart.EsteticaPrescrNuova;
  chart.RiempiPannelli();  // the biotype as loaded, its page shown or not
  if (auto* bio = chart.findChild<QComboBox*>(QStringLiteral("ComboBiotipo"))) {
    dlg.IdxBiotipo = bio->currentIndex();
    dlg.LabelBioTipo->setText(bio->currentText());
  }
  dlg.exec();
  // Tells the chart whether the head or lines were changed, not whether the dialog was confirmed.
  return dlg.isDirtyPrescr;
}

bool ApriElencoElementi(QWidget* owner, int sottotipo) {
  TEsteticaPrescrDlg prescr(owner);  // hidden: it only lends its datasets
  {
    // The inner block destroys the catalogue while the datasets it borrows from prescr still
    // exist.
    TEsteticaFarmacoSelectDlg catalogo(owner, &prescr);
    catalogo.sottotipo = sottotipo;
    catalogo.ModoManutenzione();
    catalogo.exec();
  }
  return true;
}

namespace {
// The chart's dialog table gets the two dialogs of this file.
const bool registrati = [] {
  // Entering the openers at start-up lets the chart find the dialogs by name. The catalogue opens
  // with subtype 0, "Cosmetici" in the order of the "Prescrivi" combo.
  EsteticaDialogs()[QStringLiteral("TEsteticaPrescrDlg")] = [](TCartelleEstetica& chart) { return ApriPrescrizioni(chart); };
  EsteticaDialogs()[QStringLiteral("TEsteticaFarmacoSelectDlg")] = [](TCartelleEstetica& chart) {
    return ApriElencoElementi(&chart, 0);
  };
  return true;
}();
}  // namespace
