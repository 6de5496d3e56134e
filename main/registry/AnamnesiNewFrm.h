#pragma once
// TAnamnesiNewFrm: the practice's questionnaire designer. Pages, labels,
// frames and data-bound controls placed on the live pages (the run-time
// designer engine attached to PageControl1), columns declared through
// TNewCompDlg "Database", alignments, clipboard, undo, pages, the alert fields
// ("Breakpoint"), the tablet question list ("Compilazione Mobile") and the
// questionnaire row's export and import. Saving writes the layout (STRUCT_1)
// and the structure (STRUCT_2) of the IMP_MODULE 'Anamnesi' row.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "DesignerRules.h"
#include "FormDesigner.h"
#include "patient/AnamnesisStructure.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDMClt;
class TAnamnesiBreakpointDlg;
namespace ds {
class MemDataSet;
class SqlDataSet;
}
namespace ui {
class PropertyGrid;
}

// "Database": the column a data-bound control is bound to, an existing one of
// its kind or a new one.
class TNewCompDlg : public QDialog {
  Q_OBJECT
public:
  TNewCompDlg(QWidget* C, FieldRecordArray& fields, const QString& fname, QWidget* parent = nullptr);
  static int KindOf(const QString& layoutClass);  // the field type the control takes: 2, 11, 16 or 1

  QListWidget* ListBoxCampi;
  QComboBox* ComboBoxTipo;
  QLineEdit *EditSize, *EditNome;
  QPushButton *BtnNuovo, *OKBtn, *CancelBtn;
  QCheckBox* CheckUsaEsistente;
  bool isNewField = false;

  void Nuovo();
  void UsaEsistente();

protected:
  void done(int r) override;

private:
  void choose(int row);
  QWidget* m_c;
  FieldRecordArray& m_fields;
  int m_kind;
};

class TAnamnesiNewFrm : public QDialog {
  Q_OBJECT
public:
  explicit TAnamnesiNewFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TAnamnesiNewFrm() override;

  // Palette codes 0-10 (Etichetta ... Casella a discesa di riferimento).
  static const char* PaletteClass(int tag);

  QTabWidget* PageControl1;
  FieldRecordArray FieldsArray;
  bool isDirty = false, isDirtyStruct = false;
  int isNew = -1;
  std::unique_ptr<TUndoBuffer> FUndoBuffer;
  std::unique_ptr<TDesignerHook> DesignerHook;
  QWidget* formInspector;
  ui::PropertyGrid* Inspector;
  ds::MemDataSet* InspectorData;
  QComboBox* ComboBoxPage;
  QStringList Clipboard;
  QList<QToolButton*> Palette;
  QToolButton *BtnInspector, *BtnBreakpoint, *BtnMobile, *BtnPagine;
  QAction *ActionSalva, *ActionAllineaSx, *ActionAllineaDx, *ActionAllineaSu, *ActionAllineaGiu, *ActionSpazia,
      *ActionStessaLarghezza, *ActionAvanti, *ActionIndietro, *ActionDatabase, *ActionTaglia, *ActionCopia, *ActionElimina,
      *ActionIncolla, *ActionSelTutto, *ActionAnnulla, *ActionEsci, *ActionRinominaPagina, *ActionNuovaPagina,
      *ActionEliminaPagina, *ActionEsporta, *ActionImporta, *ActionRecupera;
  QPointer<TAnamnesiBreakpointDlg> BreakpointDlg;
  bool FLayoutUnreadable = false;  // the stored layout could not be read: saving asks first

  void Reset();
  void LoadStructure();
  void StructureFromTable();
  bool SaveStructure();
  void StoreSettingsRow(const std::function<void(ds::SqlDataSet&)>& fill);
  void Attach();
  void Detach();
  void UpdateActions();
  // Places the palette control of the chosen tool at a point of the pages.
  QWidget* PlaceControl(QWidget* sender, const QPoint& global, bool shift);
  void DatabaseCmd();
  void AlignCmd(designer::TAlign how);
  void SpaceCmd();
  void OrderCmd(bool front);
  void Copy();
  void Cut();
  void Delete();
  void Paste();
  void SelectAll();
  void Undo();
  void NuovaPagina();
  void RinominaPagina();
  void EliminaPagina();
  bool Save();
  void SetBreakpoint(bool on);
  void CompilazioneMobile();
  void EsportaLayout();
  void ImportaLayout();
  void RecuperaStruttura();
  void Reload();
  bool CanClose();  // the exit questions; false: stay
  void ShowInInspector(QWidget* c);
  QWidget* CurrentPage() const;
  QList<QWidget*> Selection() const;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void markDirty();
  void applyInspector();
  void fillPageList();
  QWidget* targetContainer() const;
  TDMClt& m_dm;
  QPointer<QWidget> m_inspected;
  bool m_filling = false;
  bool m_closing = false;
  QPoint m_dragStart;
  QPointer<QWidget> m_dragSource;
};

// The designer command's windows: the designer, or with tag 1 the tablet list.
void RegisterAnamnesiDesigner();
