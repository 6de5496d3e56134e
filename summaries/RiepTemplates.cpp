// The report templates of the summary screens: the screen base's loading
// (CaricaReportFromTable, CaricaReportFromMemo, convertireport), the submenu
// "Report" of the main window, and the period form's import and designer save.
// The rows themselves are kept by the shared template store (reports::TReportStore).
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDebug>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLibrary>
#include <QMenu>
#include <QPointer>

#include "DMTableSql.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "LMRiepMain.h"
#include "ReportDialogs.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "Report.h"
#include "RiepForm.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "reports/ReportStore.h"

namespace {

// One form and one submenu serve whichever summary screen is open, so these are shared by all
// TRiepForm objects. A QPointer turns null when its object is deleted, which is why the methods
// test them first.
QPointer<TDatiGenForm> s_form;
QPointer<QMenu> s_menu;
QString s_group;

const char* const kLettersKey = "Software\\Quor Software\\Lumetra\\Stampe\\LettereRiepiloghi";

// The Tag property holds a position counted from 1: on an entry its own place, on the submenu the
// selected entry. A missing property or a null object reads as 0, which stands for no selection.
int tagOf(const QObject* o) { return o ? o->property("Tag").toInt() : 0; }
void setTag(QObject* o, int tag) {
  if (o) o->setProperty("Tag", tag);
}

QActionGroup* radioGroup(QMenu* menu) {
  // Searches the menu's direct children, so a menu gets one group, made on first use and owned by
  // it. As the group is exclusive, checking one entry unchecks the one before.
  auto* g = menu->findChild<QActionGroup*>(QStringLiteral("ReportGroup100"), Qt::FindDirectChildrenOnly);
  if (!g) {
    g = new QActionGroup(menu);
    g->setObjectName(QStringLiteral("ReportGroup100"));
    g->setExclusive(true);
  }
  return g;
}

// The submenu's caption: the selected template, "Report" while there is none.
void setCaption(QMenu* menu, const QString& name) { menu->setTitle(name.isEmpty() ? QStringLiteral("Report") : name); }
// The conversion library of the older engine's templates, beside the program.
QString convertLibrary() { return QDir(settings::programFolder()).filePath(QStringLiteral("libLMStampeConvert.so")); }

QString captionOf(const QMenu* menu) {
  // The title is a template's name only while the tag is above 0; at 0 it is the plain word
  // "Report".
  return menu && tagOf(menu) > 0 ? menu->title() : QString();
}

}  // namespace

void TRiepForm::SetTemplateHost(TDatiGenForm* form, QMenu* submenu) {
  s_form = form;
  s_menu = submenu;
}
TDatiGenForm* TRiepForm::PeriodForm() { return s_form; }
QMenu* TRiepForm::TemplatesMenu() { return s_menu; }
QString TRiepForm::CurrentGroup() { return s_group; }
int TRiepForm::SelectedTemplate() { return tagOf(s_menu); }

void TRiepForm::ForgetTemplates() {
  s_group.clear();
  if (!s_menu) return;
  // actions() returns a copy of the list, so deleting an entry, which also takes it out of the
  // menu and its group, does not disturb the loop.
  for (QAction* a : s_menu->actions()) delete a;
  s_menu->clear();
  setTag(s_menu, 0);
  setCaption(s_menu, QString());
}

// Adds an entry and makes it the selected one without loading its template: setChecked does not
// emit triggered, so TemplateChosen runs only when the user picks the entry.
void TRiepForm::AddTemplateEntry(const QString& name) {
  if (!s_menu) return;
  QAction* entry = s_menu->addAction(name);
  entry->setCheckable(true);
  radioGroup(s_menu)->addAction(entry);
  // Counted after the entry was added, so the first one gets 1 and tag - 1 is the index in
  // actions().
  const int position = int(s_menu->actions().size());
  setTag(entry, position);
  // The screen is the connection's context, so the connection ends with it. Exceptions are caught
  // here because they must not pass through Qt's event handling.
  connect(entry, &QAction::triggered, this, [this, entry] {
    try {
      TemplateChosen(entry);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  entry->setChecked(true);
  setTag(s_menu, position);
  setCaption(s_menu, name);
}

void TRiepForm::CaricaReportFromTable(const QString& group) {
  // 1.-2.
  ForgetTemplates();
  s_group = group;
  QMenu* menu = s_menu;
  if (!s_form || !menu) return;
  reports::TReportStore& store = s_form->Stampe();
  // Read again at each opening: another workstation may have added templates.
  store.DataSet().close();
  store.SetGroup(group);
  // 3. an empty group takes its stock file, once
  QStringList names = store.Names();
  if (names.isEmpty()) {
    const QString stock = reports::TReportStore::StockFile(group);
    if (stock.isEmpty()) return;
    // The row is appended first and the import follows at once, since ImportaFrf is not given a
    // name to find its row by. The names are read again because the list taken above was empty.
    store.Append(group);
    s_form->ImportaFrf(this, stock);
    names = store.Names();
  }
  // 4.
  for (const QString& name : names) {
    AddTemplateEntry(name);
    // AddTemplateEntry selects what it adds. This line and the zero tag after the loop undo that,
    // so that only the remembered or the first template ends up selected.
    menu->actions().last()->setChecked(false);
  }
  setTag(menu, 0);
  // 5. the remembered template and letter
  settings::UserRegistry reg;
  if (reg.OpenKey(ReportMemoryKey(group), false) && reg.ValueExists(QStringLiteral("Report"))) {
    // The registry holds a position counted from 0. With five templates a stored 2 gives tag 3,
    // while a stored 7 gives 8, past the end, and falls back to 1.
    const int tag = reg.ReadInteger(QStringLiteral("Report")) + 1;
    setTag(menu, tag > int(names.size()) || tag < 1 ? 1 : tag);
  }
  settings::UserRegistry letters;
  if (letters.OpenKey(QString::fromLatin1(kLettersKey), false) && letters.ValueExists(group)) {
    ds::SqlDataSet* l = s_form->MemLetterERicette;
    if (!l->active()) l->open();
    l->locate(QStringLiteral("ID"), letters.ReadInteger(group));
  }
  // 6.-7.
  if (!names.isEmpty() && tagOf(menu) == 0) setTag(menu, 1);
  const int tag = tagOf(menu);
  if (tag == 0) return;
  QAction* entry = menu->actions().at(tag - 1);
  // The caption must be set before the load: CaricaReportFromMemo finds the row by the caption and
  // uses its argument only to reject a negative position.
  setCaption(menu, entry->text());
  entry->setChecked(true);
  CaricaReportFromMemo(tag - 1);
}

// The variant a screen's constructor can call: a failure is logged and the report left empty, so
// the screen still opens, without a template.
void TRiepForm::LoadTemplates(const QString& group) {
  try {
    CaricaReportFromTable(group);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Report del gruppo %1: %2").arg(group, QString::fromUtf8(e.what()));
    if (frxReport) frxReport->Clear();
  }
}

void TRiepForm::CaricaReportFromMemo(int position) {
  // 1.
  if (frxReport) {
    // Cleared before any early return, so that a template that is not found does not leave the
    // previous one in place under the new caption.
    frxReport->Clear();
    frxReport->FileName.clear();
  }
  // 2.-3.
  if (position < 0 || !s_form || !s_menu) return;
  reports::TReportStore& store = s_form->Stampe();
  const QString name = captionOf(s_menu);
  if (!store.Locate(name)) return;
  // 4. an older-only template is converted once and stored (a new empty one stays empty)
  if (store.Current().isEmpty() && !store.Older().isEmpty()) {
    // convertireport can return without converting, for example when the library lacks the entry.
    // Success is therefore judged by reading the row again: a current template that is still empty
    // raises the error below.
    convertireport(store.DataSet().fieldByName(QStringLiteral("ID")).asInteger());
    store.DataSet().close();
    if (!store.Locate(name) || store.Current().isEmpty())
      throw lm::Error(QStringLiteral("errore nell'importazione del report"));
  }
  // 5.
  if (!frxReport) return;
  if (!store.Current().isEmpty()) frxReport->LoadFromStream(store.Current());
  frxReport->FileName = name;
}

void TRiepForm::convertireport(int id) {
  if (!s_form) return;
  QLibrary lib(convertLibrary());
  if (!lib.load()) throw lm::Error(QStringLiteral("Impossibile caricare la libreria"));
  // Unloads the library on every way out, exceptions included. The convert pointer leads into the
  // library and must not be kept beyond this scope.
  struct Unload {
    QLibrary& l;
    ~Unload() { l.unload(); }
  } unload{lib};
  using Convert = void (*)(db::Database*, rpt::Report*, int);
  // A library without the entry converts nothing; an unconverted (empty) template is
  // not stored, so that the older one stays in force.
  auto convert = reinterpret_cast<Convert>(lib.resolve("ConvertiStampe"));
  if (!convert || !frxReport) return;
  convert(s_form->IBDatabaseConfig.get(), frxReport, id);
  reports::TReportStore& store = s_form->Stampe();
  // The store's dataset is shared and may stand on another row by now, so the design is written
  // only once the row with this id is current.
  if (store.DataSet().fieldByName(QStringLiteral("ID")).asInteger() != id &&
      !store.DataSet().locate(QStringLiteral("ID"), id))
    return;
  store.SetCurrentDesign(frxReport->SaveToStream());
}

void TRiepForm::TemplateChosen(QAction* entry) {
  QMenu* menu = s_menu;
  if (!menu || menu->actions().isEmpty() || !entry) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  const int count = int(menu->actions().size());
  setTag(menu, tagOf(menu) > count ? 1 : tagOf(entry));
  setCaption(menu, entry->text());
  entry->setChecked(true);
  CaricaReportFromMemo(tagOf(menu) - 1);
}

// ---- the period form: import and the designer's save

reports::TReportStore& TDatiGenForm::Stampe() {
  // Made on first use and kept by the form. Every caller gets the same store and so the same
  // current row: a Locate or Append in one method decides which row the next call works on.
  if (!m_stampe) m_stampe = std::make_unique<reports::TReportStore>(
        *IBStampe, [](ds::SqlDataSet& d) { MakeTableWritable(d, QStringLiteral("STAMPE")); });
  return *m_stampe;
}

void TDatiGenForm::ImportaFrf(TRiepForm* screen, const QString& file) {
  reports::TReportStore& store = Stampe();
  rpt::Report* report = screen ? screen->frxReport : nullptr;
  // 1.-2. (a wrong kind, a file that is not a template of ours or an older template
  // with no library to convert it change nothing)
  if (reports::TReportStore::KindOf(file) == reports::TReportStore::FileKind::Older && !QFileInfo::exists(convertLibrary()))
    throw lm::Error(QStringLiteral("Impossibile caricare la libreria"));
  // 3.-5.
  store.ImportFile(file, report, [screen](int id) {
    if (screen) screen->convertireport(id);
  });
}

// Returns whether the design was stored; false also covers a cancelled or blank name and one
// already in use. A plain save finds its row through report.FileName, so whoever loads or renames
// a template must keep that in step.
bool TDatiGenForm::frxDesigner1SaveReport(TRiepForm* screen, rpt::Report& report, bool saveAs) {
  reports::TReportStore& store = Stampe();
  if (!saveAs) return store.StoreDesign(report.FileName, report.SaveToStream());
  QString name;
  if (!ui::inputQuery(QString(), LoadLocalizedString(52105), name) || name.trimmed().isEmpty()) return false;
  if (store.Exists(name)) {
    ui::error(QStringLiteral("Esiste già un report di nome %1").arg(name));
    return false;
  }
  store.Append(name, {}, report.SaveToStream());
  if (screen) screen->AddTemplateEntry(name);
  // From here a plain save goes to the new row and no longer to the one the design came from.
  report.FileName = name;
  return true;
}

// ---- the main window's template commands (each on the current screen and group)

namespace {

const QString kImportFilter = QStringLiteral("*.fr3 (*.fr3);;Report versione 2 (*.frf)");

// Tells the user about the clash itself, so the caller only has to return.
bool nameTaken(reports::TReportStore& store, const QString& name) {
  if (!store.Exists(name)) return false;
  ui::error(QStringLiteral("Esiste già un report di nome %1").arg(name));
  return true;
}

}  // namespace

void TLMRiepMain::NuovoReportExecute() {
  TDatiGenForm* form = m_datiGen;
  if (!m_screen || !form || TRiepForm::CurrentGroup().isEmpty()) return;
  reports::TReportStore& store = form->Stampe();
  TNuovoReportDlg dlg(this);
  dlg.ComboBoxReport->addItem(QString());
  dlg.ComboBoxReport->addItems(store.Names());
  if ((RunNuovoReport ? RunNuovoReport(dlg) : dlg.exec()) != QDialog::Accepted) return;
  const QString name = dlg.Edit1->text();
  const QString file = dlg.Edit2->text().trimmed();
  // Index 0 is the blank item added above, so the first template has index 1, and 0 or -1 means
  // that no model was chosen.
  const QString model = dlg.ComboBoxReport->currentIndex() > 0 ? dlg.ComboBoxReport->currentText() : QString();
  if (name.trimmed().isEmpty() || nameTaken(store, name)) return;
  rpt::Report* report = m_screen->frxReport;
  if (!file.isEmpty()) {
    // 1. from a file: refused before any row is added
    if (!reports::TReportStore::CheckNewFile(file)) return ui::showMessage(QStringLiteral("il file non esiste"));
    store.Append(name);
    try {
      form->ImportaFrf(m_screen, file);
    } catch (...) {
      store.Remove(name);  // a file that is not a template of ours leaves nothing behind
      throw;
    }
  } else if (model.isEmpty()) {
    // 2. empty
    store.Append(name);
    if (report) report->Clear();
  } else {
    // 3. a copy of the model's two templates
    if (!store.Locate(model)) return;
    // Both templates are read from the model's row, which Locate has just made current; the older
    // one goes first, then the current one.
    store.Append(name, store.Older().isEmpty() ? QByteArray() : store.Older(),
                 store.Current().isEmpty() ? QByteArray() : store.Current());
  }
  // 4.
  m_screen->AddTemplateEntry(name);
  // The designer shows what was stored (the model's copy, the file), not the screen's previous report.
  if (!model.isEmpty()) m_screen->CaricaReportFromMemo(TRiepForm::SelectedTemplate() - 1);
  // Ties the designer's plain save to the new row, so it has to be set before Design() opens.
  if (report) report->FileName = name;
  m_screen->ReceiveMessage(TRiepForm::MsgNuovoReport);
  UpdateActions();
  m_screen->Design();
}

void TLMRiepMain::EliminaReportExecute() {
  TDatiGenForm* form = m_datiGen;
  if (!m_screen || !form || TRiepForm::SelectedTemplate() == 0) return;
  reports::TReportStore& store = form->Stampe();
  if (!store.Locate(TBXComboReportL->title())) return;
  if (!ui::confirm(LoadLocalizedString(52106), ui::Button::No)) return;
  store.Remove(TBXComboReportL->title());
  // Rebuilds the submenu from the store. After the last template of a group is deleted, this
  // reload brings the group's stock file in again, if it has one.
  m_screen->CaricaReportFromTable(TRiepForm::CurrentGroup());
  UpdateActions();
}

void TLMRiepMain::RinominaReportExecute() {
  TDatiGenForm* form = m_datiGen;
  if (!m_screen || !form || TRiepForm::SelectedTemplate() == 0) return;
  const QString old = TBXComboReportL->title();
  QString name = old;
  if (!ui::inputQuery(QString(), LoadLocalizedString(52105), name) || name.trimmed().isEmpty()) return;
  QString why;
  if (!form->Stampe().Rename(old, name, true, &why)) {
    if (!why.isEmpty()) ui::error(why);
    return;
  }
  // The name must change in three places: the caption, by which the row is located; the entry's
  // text, which becomes the caption when chosen; and FileName, by which the designer saves.
  TBXComboReportL->setTitle(name);
  const QList<QAction*> entries = TBXComboReportL->actions();
  const int tag = TRiepForm::SelectedTemplate();
  if (tag >= 1 && tag <= entries.size()) entries[tag - 1]->setText(name);
  if (m_screen->frxReport) m_screen->frxReport->FileName = name;
}

void TLMRiepMain::EsportaReportExecute() {
  TDatiGenForm* form = m_datiGen;
  if (!m_screen || !form || TRiepForm::SelectedTemplate() == 0) return;
  reports::TReportStore& store = form->Stampe();
  if (!store.Locate(TBXComboReportL->title())) return;
  const bool hasOlder = !store.Older().isEmpty();
  const QString folder = reports::TReportStore::GroupFolder(TRiepForm::CurrentGroup());
  QString file = ui::saveFileName(QDir(folder).filePath(store.CurrentName()),
                                  hasOlder ? kImportFilter : QStringLiteral("*.fr3 (*.fr3)"));
  if (file.isEmpty()) return;
  // The older template only when asked for by its extension (and there is one).
  const bool older = hasOlder && reports::TReportStore::KindOf(file) == reports::TReportStore::FileKind::Older;
  // Any other extension gets .fr3 added: "elenco" becomes "elenco.fr3", and "elenco.frf" becomes
  // "elenco.frf.fr3" when the row has no older template to write.
  if (!older && reports::TReportStore::KindOf(file) != reports::TReportStore::FileKind::Current)
    file += QStringLiteral(".fr3");
  store.WriteFile(file, older);
}

void TLMRiepMain::ImportaReportExecute() {
  TDatiGenForm* form = m_datiGen;
  if (!m_screen || !form || TRiepForm::SelectedTemplate() == 0) return;
  const QString folder = reports::TReportStore::GroupFolder(TRiepForm::CurrentGroup());
  QString file = ui::openFileName(folder, kImportFilter);
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".fr3");
  // Makes the selected template's row current just before the import, so the file replaces that
  // template and adds no entry.
  if (!form->Stampe().Locate(TBXComboReportL->title())) return;
  form->ImportaFrf(m_screen, file);
}
