// The template store: STAMPE by group, the print target of the active window,
// its template list (a combo box or a sub-menu of radio items), loading the
// chosen template, the stock template files and the per-user memory of the
// last choice.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMdiSubWindow>
#include <QMenu>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMTableSql.h"
#include "MainMessages.h"
#include "MainFrame.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "LogFile.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "reports/ReportStore.h"

namespace {

// Keeps the print target in step with the STAMPE rows of its group: the report frxReport, the
// group tipoStampe and the template list, CBReport or TBXComboReport. When a window becomes
// active, ActivateReport stores the choice of the target being left and fills an empty list
// through CaricaReportFromTable, which ends by loading the remembered template. A choice from
// either kind of list ends in LoadChosenTemplate, which reads the current IBStampe row. Templates
// are looked up by name, after OpenStampe has set the store to tipoStampe. Sub-menu positions live
// in the "Tag" property and count from 1, so 0 means nothing is chosen.
const char* const kGroupProperty = "ReportGroup";  // the sub-menu's exclusive action group

// An object that never got the property reads as 0, just like a null one, so a sub-menu not yet
// filled counts as having no choice.
int tagOf(const QObject* o) { return o ? o->property("Tag").toInt() : 0; }
void setTag(QObject* o, int tag) {
  if (o) o->setProperty("Tag", tag);
}

// program folder + "report/<group>/<name>.fr3"
QString stockTemplate(const QString& group, const QString& name) {
  return QDir(settings::programFolder()).filePath(QStringLiteral("report/%1/%2.fr3").arg(group, name));
}

void logReport(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

// The group is a child of the menu and not of its items, so it outlives a refill and the new items
// join the same exclusive set.
QActionGroup* radioGroup(QMenu* menu) {
  auto* g = menu->findChild<QActionGroup*>(QString::fromLatin1(kGroupProperty));
  if (!g) {
    g = new QActionGroup(menu);
    g->setObjectName(QString::fromLatin1(kGroupProperty));
    g->setExclusive(true);
  }
  return g;
}

}  // namespace

namespace {
// The store rides on the dataset it works on.
class StoreHolder : public QObject {
public:
  // As a child of the dataset the holder, and the store in it, is destroyed with the dataset. The
  // object name set here is what ReportStoreOf searches for.
  explicit StoreHolder(ds::SqlDataSet& stampe) : QObject(&stampe), store(stampe, [](ds::SqlDataSet& d) { MakeTableWritable(d, QStringLiteral("STAMPE")); }) {
    setObjectName(QStringLiteral("ReportStore"));
  }
  reports::TReportStore store;
};
}  // namespace

reports::TReportStore& ReportStoreOf(TDMClt& dm) {
  // Found by name: the holder has no meta-object of its own.
  QObject* found = dm.IBStampe->findChild<QObject*>(QStringLiteral("ReportStore"), Qt::FindDirectChildrenOnly);
  // The cast is unchecked, so no other direct child of IBStampe may carry the name "ReportStore".
  auto* holder = found ? static_cast<StoreHolder*>(found) : new StoreHolder(*dm.IBStampe);
  return holder->store;
}

// Takes the group from tipoStampe as it stands now, so a caller that changes group must assign
// tipoStampe before calling.
void TDMClt::OpenStampe() {
  FStampeReady = true;
  // The rows of the current group only, exactly (letter case counts); new rows join it.
  ReportStoreOf(*this).SetGroup(tipoStampe);
}

void TDMClt::ActivateReport(const QString& group, qintptr combo, QObject* report, QObject* submenu, QObject*) {
  auto* r4 = qobject_cast<rpt::Report*>(report);
  // A report tagged exactly 1000 has no template list: it becomes the target alone, the last
  // choice of the former target is not stored, and tipoStampe keeps its value.
  if (r4 && r4->Tag() == 1000) {
    CaricaReportSingle(r4);
    ReportActionsUpdate();
    return;
  }
  // Must come before the assignments below, since it reads the old group and the old list from the
  // very fields they overwrite. It also empties tipoStampe, which is how a deactivation ends with
  // no group.
  SalvaUltimoReport(true);
  isDesignReport = true;
  frxReport = r4;
  // The combo box arrives as an integer and the cast cannot check it: it must be 0 or the address
  // of a live QComboBox.
  CBReport = reinterpret_cast<QComboBox*>(combo);
  TBXComboReport = qobject_cast<QMenu*>(submenu);
  if (!TBXComboReport && !CBReport) {  // the deactivation: the target stays cleared
    ReportActionsUpdate();
    return;
  }
  tipoStampe = group;
  // Only an empty list is filled. Coming back to a window whose list has items keeps its choice
  // and reloads no template here.
  if ((TBXComboReport && TBXComboReport->actions().isEmpty()) || (CBReport && CBReport->count() == 0))
    CaricaReportFromTable(tipoStampe, CBReport, nullptr, TBXComboReport, frxReport);
  ReportActionsUpdate();
}

// Both kinds of list are remembered as an index from 0: the third sub-menu item has Tag 3 and is
// stored as 2, and so is the third combo box item. With nothing chosen no value is written and the
// earlier one stays. The target is cleared in every case, also when memPos is false.
void TDMClt::SalvaUltimoReport(bool memPos) {
  if (memPos && !tipoStampe.isEmpty()) {
    settings::UserRegistry r;
    if (r.OpenKey(ReportMemoryKey(tipoStampe), true)) {
      if (TBXComboReport && tagOf(TBXComboReport) > 0) r.WriteInteger(QStringLiteral("Report"), tagOf(TBXComboReport) - 1);
      if (CBReport && CBReport->currentIndex() >= 0) r.WriteInteger(QStringLiteral("Report"), CBReport->currentIndex());
    }
  }
  frxReport = nullptr;
  CBReport = nullptr;
  TBXComboReport = nullptr;
  tipoStampe.clear();
}

void TDMClt::CaricaReportSingle(rpt::Report* report) {
  frxReport = report;
  CBReport = nullptr;
  TBXComboReport = nullptr;
  isDesignReport = false;
}

// Names are added to what the list already holds. The call leaves tipoStampe on the requested
// group and IBStampe past its last row.
void TDMClt::ListaReportFromTable(const QString& tipo, QStringList& list) {
  tipoStampe = tipo;
  OpenStampe();
  for (IBStampe->first(); !IBStampe->eof(); IBStampe->next())
    list << IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).asString();
}

// Adds a template to the group in tipoStampe. An existing file wins; otherwise <reportName>.fr3 in
// the program folder is tried. Failures that are standard exceptions are logged and give false, as
// does finding neither file.
bool TDMClt::ImportReportFile(const QString& file, const QString& reportName, bool savePdf, bool addToDiario) {
  try {
    auto import = [&](const QString& path, const QString& name) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere %1").arg(path));
      // The whole file is read before the append, so an unreadable file never leaves a half-filled
      // new row.
      const QByteArray content = f.readAll();
      OpenStampe();
      IBStampe->append();
      IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).setAsString(name);
      IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(content);
      if (savePdf) IBStampe->fieldByName(QStringLiteral("SAVEPDF")).setAsString(QStringLiteral("1"));
      if (addToDiario) IBStampe->fieldByName(QStringLiteral("ADDTODIARIO")).setAsString(QStringLiteral("1"));
      try {
        IBStampe->post();
      } catch (...) {
        // Takes the dataset out of insert state before the error goes on to the outer catch;
        // otherwise the unposted row would still be pending at the next use.
        IBStampe->cancel();
        throw;
      }
    };
    if (!file.isEmpty() && QFileInfo::exists(file)) {
      import(file, reportName.isEmpty() ? QFileInfo(file).fileName() : reportName);
      return true;
    }
    const QString dropped = QDir(settings::programFolder()).filePath(reportName + QStringLiteral(".fr3"));
    if (!reportName.isEmpty() && QFileInfo::exists(dropped)) {
      import(dropped, reportName);
      // Reached only after the row was posted: if the import throws, the dropped file stays and
      // can be tried again.
      QFile::remove(dropped);
      return true;
    }
  } catch (const std::exception& e) {
    logReport(QStringLiteral("Importazione del report %1 non riuscita: %2").arg(file, QString::fromUtf8(e.what())));
  }
  return false;
}

void TDMClt::CaricaReportFromTable(const QString& tipo, QComboBox* comboReport, QObject* Report, QObject* BXcomboReport,
                                   rpt::Report* Report4) {
  // 1. the target
  frxReport = Report4;
  CBReport = comboReport;
  TBXComboReport = nullptr;
  if (BXcomboReport) {
    TBXComboReport = qobject_cast<QMenu*>(BXcomboReport);
    if (!TBXComboReport) return;
  }
  tipoStampe = tipo;
  // Report is only tested for null; the templates are loaded into Report4. With both null the
  // target is set but the list and the table are not touched.
  if (!Report && !Report4) return;
  // 2. empty lists
  if (CBReport) CBReport->clear();
  if (TBXComboReport) {
    // actions() returns a copy of the list, so deleting the actions while walking it is sound;
    // each deleted action also leaves the menu and its group.
    for (QAction* a : TBXComboReport->actions()) delete a;
    TBXComboReport->clear();
    // A group that turns out to be empty keeps this 0, and the load in step 9 then triggers
    // nothing.
    setTag(TBXComboReport, 0);
    TBXComboReport->setTitle(QString());
  }
  // 3.
  OpenStampe();
  IBStampe->first();
  // 4. groups seeded from their own files
  const auto firstNameEmpty = [this] {
    // A first row without a name counts as an empty group too, so the files are seeded beside it.
    return IBStampe->isEmpty() || IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).asString().isEmpty();
  };
  const auto seed = [this](const QString& name, const QString& file, const char* column) {
    if (!QFileInfo::exists(file)) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    IBStampe->append();
    IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).setAsString(name);
    IBStampe->fieldByName(QString::fromLatin1(column)).setAsBytes(f.readAll());
    IBStampe->post();
    IBStampe->first();
  };
  const QDir program(settings::programFolder());
  if (tipoStampe == QLatin1String("Prescr_farmaci") && firstNameEmpty()) {
    // An .frf file is the older format and goes into REPORT. With REPORT_FR4 still null,
    // LoadChosenTemplate converts the row when it is first chosen. The two files are tested one by
    // one, so a missing A4 does not keep A5 out.
    seed(QStringLiteral("Prescrizione A4"), program.filePath(QStringLiteral("report/prescr_farmaci/prescr_farmaciA4.frf")), "REPORT");
    seed(QStringLiteral("Prescrizione A5"), program.filePath(QStringLiteral("report/prescr_farmaci/prescr_farmaciA5.frf")), "REPORT");
  } else if (tipoStampe == QLatin1String("Marketing") && firstNameEmpty()) {
    seed(QStringLiteral("Marketing"), program.filePath(QStringLiteral("report/Marketing/Marketing.fr3")), "REPORT_FR4");
  }
  // 5. an empty group takes its stock template, or a file dropped beside the program
  if (IBStampe->isEmpty()) {
    // For group X the stock file is report/X/X.fr3 and the dropped one is X.fr3 in the program
    // folder. The stock file has precedence and stays on disk, while the dropped one is removed
    // after a successful import.
    const QString stock = stockTemplate(tipoStampe, tipoStampe);
    const QString dropped = program.filePath(tipoStampe + QStringLiteral(".fr3"));
    if (QFileInfo::exists(stock)) {
      ImportReportFile(stock, tipoStampe, false, false);
    } else if (QFileInfo::exists(dropped)) {
      if (ImportReportFile(dropped, tipoStampe, false, false)) QFile::remove(dropped);
    }
    IBStampe->first();
  }
  // 6. the list in ID order
  int position = 0;
  for (IBStampe->first(); !IBStampe->eof(); IBStampe->next()) {
    const QString name = IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).asString();
    // Raised before use, so the first item gets Tag 1.
    ++position;
    if (CBReport) CBReport->addItem(name);
    if (TBXComboReport) {
      QAction* item = TBXComboReport->addAction(name);
      item->setCheckable(true);
      radioGroup(TBXComboReport)->addAction(item);
      setTag(item, position);
      // With the data module as context object the connection ends when either the item or the
      // data module is destroyed.
      connect(item, &QAction::triggered, this, [this, item] { SubmenuReportChosen(item); });
    }
  }
  // 7.
  if (CBReport && CBReport->count() > 0) CBReport->setCurrentIndex(0);
  // The first template is the default for a user with no remembered choice; step 8 may replace it.
  if (TBXComboReport && !TBXComboReport->actions().isEmpty()) setTag(TBXComboReport, 1);
  // 8. the last choice of this user
  settings::UserRegistry r;
  if (r.OpenKey(ReportMemoryKey(tipoStampe), false) && r.ValueExists(QStringLiteral("Report"))) {
    const int remembered = r.ReadInteger(QStringLiteral("Report"));
    // An index past a combo box's items leaves nothing selected.
    if (CBReport) CBReport->setCurrentIndex(remembered >= 0 && remembered < CBReport->count() ? remembered : -1);
    if (TBXComboReport) {
      const int tag = remembered + 1;
      // Unlike the combo box, the sub-menu falls back to its first item. With 3 items a remembered
      // 2 gives Tag 3, the last one; a remembered 5 gives 6, which is past the end and becomes 1.
      setTag(TBXComboReport, tag > int(TBXComboReport->actions().size()) || tag < 1 ? 1 : tag);
    }
  }
  // 9. the chosen template; a failure leaves the list filled
  try {
    if (CBReport) CaricaReportFromMemo(CBReport.data());
    if (TBXComboReport) CaricaReportFromMemo(TBXComboReport.data());
  } catch (const std::exception& e) {
    logReport(QStringLiteral("Caricamento del report del gruppo %1 non riuscito: %2").arg(tipoStampe, QString::fromUtf8(e.what())));
  }
}

void TDMClt::CaricaReportFromMemo(QObject* submenu, qintptr combo) {
  // The main window's MsgCaricaReport: the sub-menu's choice, else the combo box's.
  if (auto* menu = qobject_cast<QMenu*>(submenu))
    CaricaReportFromMemo(menu);
  else if (combo)
    CaricaReportFromMemo(reinterpret_cast<QComboBox*>(combo));
}

// Loads nothing itself: triggering the item runs SubmenuReportChosen, which finds the row and
// loads it. A Tag of 0 or past the last item triggers nothing.
void TDMClt::CaricaReportFromMemo(QMenu* submenu) {
  if (!submenu) return;
  const int tag = tagOf(submenu);
  const QList<QAction*> items = submenu->actions();
  if (tag != 0 && tag <= items.size()) items[tag - 1]->trigger();
}

// Loads the current IBStampe row into frxReport; an older-format row is converted first.
void TDMClt::LoadChosenTemplate() {
  CanReadImpoStampePdf();
  if (IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).isNull() &&
      !IBStampe->fieldByName(QStringLiteral("REPORT")).isNull()) {
    // Closing and reopening the table loses the position, so the row is found again by its ID.
    const QVariant id = IBStampe->fieldByName(QStringLiteral("ID")).value();
    ConvertOldReport();
    IBStampe->close();
    OpenStampe();
    IBStampe->locate(QStringLiteral("ID"), id);
  }
  const QByteArray stream = IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).asBytes();
  const QString name = IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).asString();
  if (!frxReport) return;
  // A report tagged 1000 or more keeps its own FileName; the others take the name of the template,
  // which the designer later uses to know where to save.
  const bool single = frxReport->Tag() >= 1000;
  // Cleared even if the row holds no template, so that the previous choice is not printed under
  // the new name.
  frxReport->Clear();
  if (!stream.isEmpty()) {
    try {
      frxReport->LoadFromStream(stream);
    } catch (const std::exception& e) {
      // An unreadable template loads nothing; the row stays as it is.
      logReport(QStringLiteral("Report %1 del gruppo %2 non leggibile: %3").arg(name, tipoStampe, QString::fromUtf8(e.what())));
    }
  }
  if (!single) frxReport->FileName = name;
}

void TDMClt::CaricaReportFromMemo(QComboBox* combo) {
  if (!combo || !frxReport) return;
  // 1.
  if (frxReport->Tag() < 1000) frxReport->FileName.clear();
  OpenStampe();
  // 2.
  CanReadImpoStampePdf();
  // 3. no selection: a single report seeds the table with its built-in design
  if (combo->currentIndex() < 0) {
    if (frxReport->Tag() < 1000) return;
    // The design is taken as bytes before Clear() empties the report. The new row and the new list
    // item both get the group's name.
    const QByteArray design = frxReport->SaveToStream();
    if (!frxReport->IsEmpty()) {
      IBStampe->append();
      IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).setAsString(tipoStampe);
      IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(design);
      IBStampe->post();
      combo->addItem(tipoStampe);
      combo->setCurrentIndex(combo->count() - 1);
      frxReport->Clear();
    }
    return;
  }
  // 4. a name missing from the table but shipped as a file of the group
  const QString selected = combo->currentText();
  // A miss here imports the shipped file, and the second search below then finds the row just
  // added. If that fails too, no template is loaded.
  if (!IBStampe->locate(QStringLiteral("NOME_REPORT"), selected) && QFileInfo::exists(stockTemplate(tipoStampe, selected)))
    ImportReportFile(stockTemplate(tipoStampe, selected), selected, false, false);
  // 5.
  if (IBStampe->locate(QStringLiteral("NOME_REPORT"), selected)) LoadChosenTemplate();
}

void TDMClt::SubmenuReportChosen(QAction* item) {
  if (frxReport) frxReport->FileName.clear();
  QMenu* menu = TBXComboReport;
  // An item of a menu that is no longer the target is ignored, and the owner window gets no
  // message.
  if (!menu || menu->actions().isEmpty() || !menu->actions().contains(item)) return;
  try {
    OpenStampe();
    const int count = int(menu->actions().size());
    int tag = tagOf(item);
    // A position outside the list is taken as the first.
    if (tag > count || tag < 1) tag = 1;
    setTag(menu, tag);
    menu->setTitle(item->text());
    if (!IBIMP_CLIN->active() && IBDatabaseConfig->connected()) IBIMP_CLIN->open();
    item->setChecked(true);
    if (IBStampe->locate(QStringLiteral("NOME_REPORT"), item->text())) LoadChosenTemplate();
  } catch (const std::exception& e) {
    logReport(QStringLiteral("Scelta del report %1 non riuscita: %2").arg(item->text(), QString::fromUtf8(e.what())));
  }
  // The owner is told after the load, and also when the load failed, since the catch above only
  // logs.
  if (frxReport)
    if (const ipc::HWND owner = OwnerWindowOf(frxReport)) ipc::SendMessage(owner, MsgReportScelto, 0, 0);
}

// Reads the template with a query of its own, so IBStampe, tipoStampe and the print target stay as
// they are. An empty name raises an error, while a name not in the table leaves the report
// unchanged without one.
void TDMClt::CaricaTipoReport(rpt::Report* report, const QString& tipo, const QString& nome) {
  if (nome.isEmpty()) throw lm::Error(QStringLiteral("Impostazioni report per tablet non impostata"));
  db::Query q(IBDatabaseConfig, IBTransactionConfig);
  q.setSQL(QStringLiteral("select report_fr4 from stampe where tipo = :tipo and nome_report=:nome"));
  q.bind(QStringLiteral("tipo"), tipo);
  q.bind(QStringLiteral("nome"), nome);
  q.execute();
  if (!q.next()) return;
  const QByteArray stream = q.variant(0).toByteArray();
  q.close();
  if (!report) return;
  report->LoadFromStream(stream);  // an unreadable template raises, the report keeps what it had
  report->FileName = nome;
}

// Works on the current IBStampe row, so the caller must stand on the row to convert. frxReport
// serves as the work area: the library receives it together with the row's ID, and its content is
// then stored. Without a target report nothing is converted.
void TDMClt::ConvertOldReport() {
  if (!frxReport) return;
  // The conversion library turns an older-format template into ours; without it
  // the row keeps its older template only.
  QLibrary lib(QDir(settings::programFolder()).filePath(QStringLiteral("libLMStampeConvert.so")));
  if (!lib.load()) throw lm::Error(QStringLiteral("LMStampeConvert.dll non trovata"));
  using Convert = void (*)(db::Database*, rpt::Report*, int);
  // If the library lacks this function the row is left as it was.
  if (auto convert = reinterpret_cast<Convert>(lib.resolve("ConvertiStampe"))) {
    convert(IBDatabaseConfig, frxReport, IBStampe->fieldByName(QStringLiteral("ID")).asInteger());
    // Stored only when converted: an unconverted (empty) template in REPORT_FR4
    // would hide the older one from every later print.
    IBStampe->edit();
    IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(frxReport->SaveToStream());
    IBStampe->post();
    db::Transaction* tr = IBStampe->transaction();
    // A dataset without a transaction of its own uses the default one of its database. A retaining
    // commit makes the change permanent while the transaction context stays open.
    if (!tr && IBStampe->database()) tr = IBStampe->database()->defaultTransaction();
    if (tr && tr->inTransaction()) tr->commitRetaining();
  }
  lib.unload();
}

void RefreshReports(TDMClt& dm, bool post) {
  // Comes before the message because a sent message is handled at once: clearing afterwards would
  // wipe the target the window has just set. False means the current choice is not remembered.
  dm.SalvaUltimoReport(false);
  if (IMainFrame* frame = MainFrame()) {
    // With a main window but no active document nothing is sent; the main form's handle is used
    // only when there is no frame at all.
    if (QMdiSubWindow* active = frame->ActiveDocumentWindow()) {
      if (post)
        ipc::PostMessage(DocumentWindowHandle(active), MsgAttivaReport, 0, 0);
      else
        SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
    }
  } else if (TDMClt::MainWindowHandle) {
    if (post)
      ipc::PostMessage(TDMClt::MainWindowHandle, MsgAttivaReport, 0, 0);
    else
      ipc::SendMessage(TDMClt::MainWindowHandle, MsgAttivaReport, 0, 0);
  }
}
