#pragma once
// TRiepForm: the common base of every summary screen of LMRiep. A screen derives
// from it and, in its constructor, in this order:
//   1. puts its grids into cxGrid (at most three) and their names into dxDBGridReport;
//   2. calls InitGridViews(first view, second view or nullptr);
//   3. sets frxReport and the datasets the report reads, frxDBDS1 / frxDBDS2;
//   4. loads its templates: LoadTemplates("<report group>") (failures logged, the
//      screen opens with an empty report);
//   5. may set EnableAvvia to false while it must not be re-run.
// It overrides Avvia (its query over the period and the ticked files) and, when it
// has report variables, PrepareReport (calling the base first). The main window
// calls Avvia, Anteprima, Stampa, Design, StampaPdf and ExportGrid; it asks
// CloseQuery before it frees the screen or opens another one.
#include <QString>
#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

class QAbstractButton;
class QAction;
class QMenu;
class TDatiGenForm;
namespace ds {
class DataSet;
}
namespace rpt {
class Report;
}
namespace ui {
class TGridView;
}

class TRiepForm : public QWidget {
  Q_OBJECT
public:
  explicit TRiepForm(QWidget* parent = nullptr);
  ~TRiepForm() override;
  // The main window calls it before it frees the screen (the derived screen's tables
  // still there): the grid layouts stored. Runs once.
  void Destroy();

  // Whether the screen may close now (its close query).
  virtual bool CloseQuery() { return true; }
  // The report hook: the print filter on (ApplyGridFilter); screens add their variables.
  virtual void PrepareReport();
  // Runs the screen's query over the period and the ticked data files.
  virtual void Avvia() = 0;
  virtual void Anteprima();
  virtual void Stampa();
  virtual void Design();
  // Whether the screen has a report to print and a grid to export.
  virtual bool HasReport() const { return frxReport != nullptr; }
  virtual bool HasExportGrid() const { return cxGrid[0] != nullptr; }
  // The health-expense screen keeps its rows as they are around a report.
  virtual bool KeepsRowsWhenPrinting() const { return false; }

  void InitGridViews(ui::TGridView* view1, ui::TGridView* view2);
  // "Filtra": the filter row of every grid of the screen follows the box, now and on
  // each change (hiding one clears its filter). Called once the grids exist.
  void FollowFilterBox(QAbstractButton* box);
  // Header sort of a view's memory table (the view's click handler calls it).
  void SortByColumn(ui::TGridView* view, int column);
  // The first condition of each view's filter as the record filter of its table.
  void ApplyGridFilter();
  void ClearGridFilter();
  // Prints the prepared report through its printer dialog (on a PDF file without a
  // printer queue).
  void PrintReport(rpt::Report* report);
  // 0: a PDF file the user chooses; 1: "temp_lm.pdf" in the temporary folder handed
  // to the desktop mail client, then deleted.
  void StampaPdf(int mode);
  // The print filter on around the export dialog (ui::TExportDlg over cxGrid).
  void ExportGrid();
  // The patient address-block variables of frxReport over the dataset of frxDBDS1.
  void PopolaVariabili();

  // The name a view's layout is stored under ("…\DBView").
  QString LayoutName(const ui::TGridView* view) const;
  // Where "Genera Pdf" and "Pdf via email" write when not asked ("temp_lm.pdf").
  static QString TempPdfPath();

  ds::DataSet* dxMemData = nullptr;
  ds::DataSet* dxMemData1 = nullptr;
  ui::TGridView* cxTableView1 = nullptr;
  ui::TGridView* cxTableView2 = nullptr;
  QString fieldnamefilter1;
  QVariant fieldnameValue1;
  QString fieldnamefilter2;
  QVariant fieldnameValue2;
  // The datasets the report reads (their controls are frozen while it prints).
  ds::DataSet* frxDBDS1 = nullptr;
  ds::DataSet* frxDBDS2 = nullptr;
  // The user name the report knows frxDBDS1 by ("dxMemData1" for the patient lists).
  QString frxDBDS1Name = QStringLiteral("dxMemData1");
  bool IsSaveWindow = false;
  rpt::Report* frxReport = nullptr;  // none: the screen prints nothing
  bool EnableAvvia = true;
  std::array<ui::TGridView*, 3> cxGrid{};
  std::array<QString, 3> dxDBGridReport;

  // --- templates of the screen's group (table STAMPE, through the period form)
  // Makes group current, imports the stock file into an empty group, fills the
  // templates submenu, restores the remembered template and letter, loads the
  // selected template.
  void CaricaReportFromTable(const QString& group);
  // CaricaReportFromTable inside the creation guard: a failure is logged and the
  // screen opens with an empty report.
  void LoadTemplates(const QString& group);
  // Empties frxReport and loads the template the submenu's caption names (-1: none).
  void CaricaReportFromMemo(int position);
  // The older template of row id converted by the conversion library and stored.
  void convertireport(int id);
  // A click on an entry of the templates submenu.
  void TemplateChosen(QAction* entry);
  // The private message 1025 after "Nuovo Report" (the movement register reloads).
  static constexpr unsigned MsgNuovoReport = 1025;
  virtual void ReceiveMessage(unsigned msg) { Q_UNUSED(msg); }

  // Program-wide: the period form (its templates, letters) and the main window's
  // templates submenu (Tag: the selected 1-based position, 0 none).
  static void SetTemplateHost(TDatiGenForm* form, QMenu* submenu);
  static TDatiGenForm* PeriodForm();
  static QMenu* TemplatesMenu();
  static QString CurrentGroup();  // empty while no screen has templates
  static int SelectedTemplate();  // the submenu's Tag
  static void ForgetTemplates();  // no group, the submenu emptied
  // A new entry at the end of the submenu, marked and selected.
  void AddTemplateEntry(const QString& name);

private:
  void applyViewFilter(ui::TGridView* view, ds::DataSet* table, QString& name, QVariant& value, bool skipLookups);
  // The period form's headings offered to the report ("DatiGenForm.TableIntest" and
  // "DatiGenForm.IBIntestazioni"): it prints the one the "Intestazioni" page shows.
  void offerHeadings(rpt::Report* report) const;
  struct Frozen;
  bool m_destroyed = false;
};

using RiepScreenFactory = std::function<TRiepForm*(QWidget* parent)>;
// The screen of a tag of the screen table; a tag without one stays "not available".
void RegisterRiepScreen(int tag, RiepScreenFactory factory);
RiepScreenFactory RiepScreenFactoryOf(int tag);

// Dialog captions from the program's numbered texts, as a dialog re-labels itself when
// shown: a window takes the text as its title, a button or label as its text, a pair
// with a tool tip (negative number) as its hint. A number without a text keeps the
// built-in caption.
void RelabelFromTexts(std::initializer_list<std::pair<QWidget*, int>> captions);
