// Folders: the chart background, the price list in use, the chart display switches
// and the chart commands' update handlers. The folder rows' handlers and the folder
// commands are the patient session's (patient/PatientFolders.cpp).
#include "Commands.h"
#include "DMCltCartelle.h"
#include "images/ChartBackground.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <map>

#include "TableName.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "LmError.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace folders {

// Picks the chart background and the price list, switches what the chart shows and enables the
// chart commands. ScegliSfondo works out a picture name from the folder, the module's default or
// the open windows, and loads its row into IBLocalSfondi1; SetPrezzario likewise settles the
// statement and database behind IBDSCodici. The registered dental chart holds the two display
// switches, so their commands do nothing while there is none. BindCommand wraps the command
// handlers, and UpdateChartCommands brings the actions into line with the patient, the row and the
// windows.
TFolderBalance FolderBalance(Currency prevTotSconto, Currency acconti, const QString& clinScad, Currency saldoParziale,
                             Currency depositoImporto) {
  TFolderBalance b;
  // With 1000 after discount and 400 paid in, saldoTot is 600 and a description is chosen; with
  // 1000 paid in it is 0 and the description stays empty.
  b.saldoTot = prevTotSconto - acconti;
  if (b.saldoTot != Currency())
    b.tipoSaldoDescr = clinScad.trimmed() == QLatin1String("1") ? QStringLiteral("Saldo rispetto alla rateizzazione")
                                                                : QStringLiteral("Saldo rispetto alle cure fatte");
  b.saldoParzialeDep = saldoParziale - depositoImporto;
  return b;
}

QString QuoteStartText(const QDate& dataPreventivo) {
  if (!dataPreventivo.isValid()) return {};
  return QStringLiteral(" Iniz. ") + dataPreventivo.toString(QStringLiteral("dd/MM/yyyy"));
}

// Module 7 goes by sex and module 1 by age: a known age of 5 gives GRAFICO1, 6 gives GRAFICO.
// birthKnown is needed because ScegliSfondo passes 0 for an unknown age, which would otherwise
// count as under 6.
const char* DefaultBackgroundColumn(int modulo, const QString& sesso, int eta, bool birthKnown) {
  if (modulo == 7 && sesso.trimmed().compare(QLatin1String("M"), Qt::CaseInsensitive) == 0) return "GRAFICO1";
  if (modulo == 1 && birthKnown && eta < 6) return "GRAFICO1";
  return "GRAFICO";
}

// Command 6 gives 2. Commands 0 and 4 both give -1, so 4 does not come out as 0.
int ThumbOpenCount(int command) { return command == 0 || command == 4 ? -1 : command - 4; }

// The name is trimmed and put in capitals before the check; SetPrezzario takes an empty result for
// an invalid name.
QString PriceListTable(const QString& name) { return db::CheckedTableName(name.trimmed().toUpper()); }

}  // namespace folders

namespace {

const char* kClinicaKey = "\\software\\quor software\\lumetra\\clinica";

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

bool fieldSet(const ds::DataSet* d, const char* column) { return !FieldText(d, column).isEmpty(); }

// The year difference is one too high until the birthday: six calendar years with the birthday
// still to come give 6 - 1 = 5.
int ageInYears(const QDate& born) {
  const QDate today = QDate::currentDate();
  int years = today.year() - born.year();
  if (today.month() < born.month() || (today.month() == born.month() && today.day() < born.day())) --years;
  return years;
}

}  // namespace

// --- wiring

void TDMClt::WireCartelle() {
  IBDSCodici = makeSql("IBDSCodici", {}, IBDatabaseConfig);
  IBLocalSfondi1 = makeSql("IBLocalSfondi1", QStringLiteral("select * from SFONDI where nome = :nome"), IBDatabaseConfig);

  FPatient->WireFolders();  // the folder rows and their notes
  BindFolderCommands();
}

void TDMClt::BindCommand(const char* name, std::function<void()> fn) {
  QAction* a = Action(QString::fromLatin1(name));
  connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] {
    // The window shows while the databases open (a first start creates them): a command
    // waits for them instead of failing on a closed one.
    if (ConfigThreadRunning()) {
      ui::showMessage(QStringLiteral("Avvio in corso: il programma sta aprendo i database. Ripetere il comando tra "
                                     "qualche istante."));
      return;
    }
    // No exception may pass from a slot into Qt's event loop. ds::Abort ends the command without a
    // word, and other standard exceptions become a message.
    try {
      fn();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
}

void TDMClt::BindFolderCommands() {
  // BindCommand adds a connection on each call, so a second round would run these commands twice
  // per click.
  if (FFolderCommandsBound) return;
  FFolderCommandsBound = true;
  auto bind = [this](const char* name, std::function<void()> fn) { BindCommand(name, std::move(fn)); };
  bind("ActionNewCartella", [this] { ActionNewCartellaExecute(); });
  bind("ActionModCartelle", [this] { ActionModCartelleExecute(); });
  bind("ActionDelCartella", [this] { ActionDelCartellaExecute(); });
  bind("ActionDelAn", [this] { ActionDelAnExecute(); });
  bind("ActionClinVisTer", [this] { ActionClinVisTerExecute(); });
  bind("ActionClinVisImg", [this] { ActionClinVisImgExecute(); });
  bind("ActionClinVisPannReg", [this] { ActionClinVisPannRegExecute(); });
  Action(cmd::ActionModCartelle)->setToolTip(QStringLiteral("Modfica la cartella selezionata"));
  for (const char* a : {"ActionClinVisTer", "ActionClinVisImg"}) Action(QString::fromLatin1(a))->setCheckable(true);
}

// --- chart background

void TDMClt::RegisterDentalChart(IDentalChart* chart) { FDentalChart = chart; }

void TDMClt::LoadFolderBackground() { images::CaricaSfondoCartella(*this); }

// Settles on a picture name and loads it if it is not the one already shown. A name passed in is
// used as it is, apart from trimming; an empty one is replaced by the folder's own picture or a
// default, and only this route checks that the picture exists.
void TDMClt::ScegliSfondo(const QString& name, int modulo) {
  const bool folderOpen = IBCart->active() && !IBCart->isEmpty();
  const int folderModule = folderOpen ? FieldInt(IBCart, "MODULO") : 0;
  // 1. orthodontic and general-medicine folders have no background
  if (folderOpen && (folderModule == 2 || folderModule == 4)) {
    // With the dataset closed, the next folder that does have a background finds nothing loaded
    // and opens its picture afresh.
    cursfondo.clear();
    IBLocalSfondi1->close();
    return;
  }
  if (!IBDatabaseConfig->connected()) return;
  if (!IBModuliDef->active()) IBModuliDef->open();
  QString wanted = name.trimmed();
  if (wanted.isEmpty()) {
    // 2.
    if (IBAn->state() == ds::State::Insert || IBCart->state() == ds::State::Insert) return;
    QString moduleDefault;
    if (folderOpen) {
      ds::Field* born = IBAn->active() ? IBAn->findField(QStringLiteral("DATA_DI_NASCITA")) : nullptr;
      const bool birthKnown = born && !born->isNull() && born->asDate().isValid();
      const char* column = folders::DefaultBackgroundColumn(folderModule, FieldText(IBAn, "SESSO"),
                                                            birthKnown ? ageInYears(born->asDate()) : 0, birthKnown);
      IBModuliDef->locate(QStringLiteral("MODULO"), folderModule);
      moduleDefault = FieldText(IBModuliDef, column);
      wanted = FieldText(IBCart, "GRAFICO");
      // A folder without a picture of its own takes the module's default. If that default is
      // already the current one and the dataset is open, only the folder background is loaded
      // again; if the dataset is closed, the name goes on to be opened below.
      if (wanted.isEmpty()) {
        if (moduleDefault == defSfondo) {
          LoadFolderBackground();
          if (IBLocalSfondi1->active()) return;
        } else {
          defSfondo = moduleDefault;
        }
        wanted = moduleDefault;
      }
    } else {
      int m = modulo;
      // Module 0 means not given, so the open document windows decide: the last one tagged 1 or 7
      // wins, and if none has such a tag the module is 1. With no window open it stays 0.
      if (m == 0)
        if (IMainFrame* frame = MainFrame(); frame && !frame->DocumentWindows().isEmpty()) {
          m = 1;
          for (QMdiSubWindow* w : frame->DocumentWindows())
            if (const int tag = DocumentWindowTag(w); tag == 1 || tag == 7) m = tag;
        }
      IBModuliDef->locate(QStringLiteral("MODULO"), m);
      wanted = moduleDefault = FieldText(IBModuliDef, "GRAFICO");
    }
    // 3. a picture that is not there: the module's default
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    IBTransactionConfig->startIfNeeded();
    q.setSQL(QStringLiteral("select count(*) from SFONDI where NOME = :NOME"));
    q.bind(QStringLiteral("NOME"), wanted);
    if (q.scalar().toInt() == 0) {
      wanted = moduleDefault;
      defSfondo = wanted;
    }
  }
  // 4.
  if (!IBLocalSfondi1->active()) {
    defSfondo = wanted;
    IBLocalSfondi1->setParam(QStringLiteral("nome"), wanted);
    IBLocalSfondi1->open();
    if (FDentalChart) FDentalChart->ActiveChangedSfondi();
  } else if (wanted.compare(cursfondo, Qt::CaseInsensitive) != 0 &&
             wanted.compare(FieldText(IBLocalSfondi1, "NOME"), Qt::CaseInsensitive) != 0) {
    // Reached only when the name differs from both the last one set and the loaded row, ignoring
    // case, so the same picture is not read twice in a row.
    cursfondo = defSfondo = wanted;
    IBLocalSfondi1->close();
    IBLocalSfondi1->setParam(QStringLiteral("nome"), wanted);
    IBLocalSfondi1->open();
    if (FDentalChart) FDentalChart->ActiveChangedSfondi();
  }
  // 5.
  if (fieldSet(IBCart, "IMMAGINE_SFONDO"))
    LoadFolderBackground();
  else if (FDentalChart)
    FDentalChart->ResetPictureContainer();
}

// --- the price list in use

void TDMClt::SetPrezzario(const QString& name) {
  // 1.
  if (name.isEmpty()) {
    // An empty name means no list. FPrezzario keeps its value, so the same name passed later only
    // reopens the dataset.
    IBDSCodici->close();
    return;
  }
  // 2.
  if (name != FPrezzario) {
    FPrezzario = name.trimmed();
    if (FPrezzario.isEmpty()) FPrezzario = FieldText(MemDBCod, "NOME");
    if (FPrezzario.isEmpty()) return;
    if (!IBIMP_CLIN->active()) IBIMP_CLIN->open();
    // A leading asterisk marks a list kept in the external database. Where the clinic setting does
    // not allow those, the first row of MemDBCod is used instead.
    if (FPrezzario.startsWith(QLatin1Char('*')) && FieldText(IBIMP_CLIN, "USE_GDB_COD_EXTERNAL") != QLatin1String("1")) {
      if (MemDBCod->active()) MemDBCod->first();
      FPrezzario = FieldText(MemDBCod, "NOME");
    }
    const bool external = FPrezzario.startsWith(QLatin1Char('*'));
    db::Database* target = external ? IBDatabaseExtCod : IBDatabaseConfig;
    // The dataset is closed before it changes database, and its transaction is cleared because the
    // old one belongs to the database being left.
    if (IBDSCodici->database() != target) {
      IBDSCodici->close();
      IBDSCodici->setDatabase(target);
      IBDSCodici->setTransaction(nullptr);
    }
    IBDSCodici->close();
    // *base becomes BASE in the external database, since the asterisk is a marker and no part of
    // the table name.
    const QString table = folders::PriceListTable(external ? FPrezzario.mid(1) : FPrezzario);
    // A name that is no table name never reaches a statement.
    IBDSCodici->setSelectSQL(table.isEmpty() ? QString()
                                             : QStringLiteral("Select * from %1 order by Terapia,Progressivo,Id_cod").arg(table));
  }
  // 3.
  if (IBDSCodici->active()) return;
  try {
    // An empty statement is raised as an error so that a rejected name ends in the same log line
    // and message as a list that fails to open.
    if (IBDSCodici->selectSQL().isEmpty()) throw ds::Error(QStringLiteral("nome di listino non valido"));
    if (!IBDSCodici->database()->connected()) IBDSCodici->database()->open();
    IBDSCodici->open();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Listino %1 non aperto: %2").arg(FPrezzario, QString::fromUtf8(e.what())));
    ui::showMessage(LoadLocalizedString(45074).arg(FPrezzario));
  }
}

// --- chart display switches

void TDMClt::ActionClinVisTerExecute() {
  if (!FDentalChart) return;
  FDentalChart->SetEnabledImg(!FDentalChart->EnabledImg());
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kClinicaKey), true)) r.WriteBool(QStringLiteral("Prest"), FDentalChart->EnabledImg());
  for (ds::SqlDataSet* d : {IBClin, IBSClin})
    if (d->active()) {
      d->close();
      d->open();
    }
  UpdateChartCommands();
}

void TDMClt::ActionClinVisImgExecute() {
  if (!FDentalChart) return;
  FDentalChart->SetEnabledDib(!FDentalChart->EnabledDib());
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kClinicaKey), true)) r.WriteBool(QStringLiteral("Img"), FDentalChart->EnabledDib());
  UpdateChartCommands();
}

void TDMClt::ActionClinVisPannRegExecute() {
  QWidget* chart = DocumentWindowOf(TDocumentWindowKind::ClinicalChart);
  if (!chart) return;
  // The chart window keeps its panel of miscellaneous records in a dynamic property.
  const bool shown = !chart->property("PannRegVisible").toBool();
  // A window that has no such property yet reads as false, so the first call shows the panel.
  chart->setProperty("PannRegVisible", shown);
  Action(cmd::ActionClinImpPannReg)->setVisible(shown);
}

// --- update handlers of the chart commands

namespace {

bool rowHas(ds::DataSet* d, const char* column, const QString& value) { return FieldText(d, column) == value; }

}  // namespace

void TDMClt::ActionInCorsoTerUpdate() {
  const bool editable = CurId() > 0 && !ReadOnly();
  Action(cmd::ActionInCorsoTer)->setEnabled(editable && rowHas(IBClin, "FATTO", QStringLiteral("0")));
}

void TDMClt::ActionModTerapieUpdate() {
  static const char* const names[] = {
      "ActionDelTer",       "ActionModTerapie",       "ActionEscludi",      "ActionFattoTer",      "ActionClinCancParz",
      "ActionClinSostPrest", "ActionPrezziAzzera",    "ActionAgPrest",      "ActionClinPrezzo",    "ActionTerNonAccettata",
      "ActionClinPrezzoConv", "ActionClinAnalisiPrev", "ActionTerEscNonAccet", "ActionTerEscNonVisibile",
      "ActionStornoOp",     "ActionModTerEstet",      "ActionTerDel"};
  const bool editable = CurId() > 0 && !ReadOnly();
  const bool row = editable && IBClin->active() && !IBClin->isEmpty() && FieldInt(IBClin, "AUTOID") != 0;
  const int front = DocumentWindowTag(ActiveDocumentWindow());
  const int host = DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost));
  auto has = [this](TOpState s) { return FRecOp.State.contains(s); };
  const int selected = SelectedClinRows(cxDBTreeListClin);
  for (const char* n : names) {
    const QString name = QString::fromLatin1(n);
    QAction* a = Action(name);
    // 1, 6.
    if (front == 4 && (name == QLatin1String("ActionClinSostPrest") || name == QLatin1String("ActionPrezziAzzera")))
      a->setVisible(false);
    // This rule runs after the one above and overrides it: with front 4 and host 1 the action ends
    // up visible. Host 4 or 7 hides it, and a host of 0 or less leaves its visibility alone.
    if (name == QLatin1String("ActionClinSostPrest") && host > 0) a->setVisible(host != 4 && host != 7);
    // 2.
    bool on = row;
    if (on) {
      const bool price = name == QLatin1String("ActionClinPrezzo") || name == QLatin1String("ActionPrezziAzzera") ||
                         name == QLatin1String("ActionClinSostPrest") || name == QLatin1String("ActionClinAnalisiPrev") ||
                         name == QLatin1String("ActionClinPrezzoConv");
      // 3 - 5.
      if (price && OPAv() && (has(TOpState::noPrev) || has(TOpState::noTerPrez))) on = false;
      if (name == QLatin1String("ActionPrezziAzzera") && OPAv() && has(TOpState::noCanc)) on = false;
      // These commands are for a single row, so with 2 or more selected they are off.
      if (selected > 1 && (name == QLatin1String("ActionModTerapie") || name == QLatin1String("ActionClinPrezzo") ||
                           name == QLatin1String("ActionClinPrezzoConv") || name == QLatin1String("ActionClinAnalisiPrev")))
        on = false;
    }
    a->setEnabled(on);
  }
}

void TDMClt::ActionNewTerUpdate() {
  const bool editable = CurId() > 0 && !ReadOnly();
  const int host = DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost));
  for (const char* n : {"ActionNewTer", "ActionClinInsertData", "ActionZoneMancanti", "ActionSelGraf", "ActionClinLineaDiario",
                        "ActionInsDataOp", "ActionNewTerEstet", "ActionTerRinumera", "ActionTerNew"})
    Action(QString::fromLatin1(n))->setEnabled(editable);
  // Visibility follows the chart host: 4 and 7 hide these actions, other positive tags show them,
  // and without a host nothing changes.
  if (host > 0)
    for (const char* n : {"ActionZoneMancanti", "ActionClinInsertData", "ActionClinLineaDiario", "ActionInsDataOp", "ActionSelGraf"})
      Action(QString::fromLatin1(n))->setVisible(host != 4 && host != 7);
}

void TDMClt::ActionAddAllegatoUpdate() {
  const bool editable = CurId() > 0 && !ReadOnly();
  // At most one selected row is accepted, and the current row must have PROGRESSIVO 0 besides a
  // non-zero AUTOID.
  const bool on = SelectedClinRows(cxDBTreeListClin) <= 1 && editable && IBClin->active() && !IBClin->isEmpty() &&
                  FieldInt(IBClin, "AUTOID") != 0 && FieldInt(IBClin, "PROGRESSIVO") == 0;
  for (const char* n : {"ActionAddAllegato", "ActionElencoAllegati"}) Action(QString::fromLatin1(n))->setEnabled(on);
}

void TDMClt::ActionClinVisTerUpdate() {
  if (!FDentalChart) return;
  QAction* a = Action(cmd::ActionClinVisTer);
  a->setEnabled(CurId() > 0 && !ReadOnly());
  // The mark is read from the chart, so it stays right when the switch was changed elsewhere.
  a->setChecked(FDentalChart->EnabledImg());
}

void TDMClt::ActionClinVisImgUpdate() {
  // This one also needs the clinical chart window; without it the action keeps its last state.
  if (!FDentalChart || !DocumentWindowOf(TDocumentWindowKind::ClinicalChart)) return;
  QAction* a = Action(cmd::ActionClinVisImg);
  a->setEnabled(CurId() > 0 && !ReadOnly());
  a->setChecked(FDentalChart->EnabledDib());
}

// The six handlers touch different actions and read the present state themselves, so their order
// does not matter and the call can be repeated.
void TDMClt::UpdateChartCommands() {
  ActionInCorsoTerUpdate();
  ActionModTerapieUpdate();
  ActionNewTerUpdate();
  ActionAddAllegatoUpdate();
  ActionClinVisTerUpdate();
  ActionClinVisImgUpdate();
}
