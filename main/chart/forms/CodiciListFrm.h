#pragma once
// TCodiciListFrm "Elenco prestazioni": the editor of one price list as a tree of
// main codes and attachments on four pages, with the code dialog, the group
// totals, the price change, deletion, XML and Excel exchange and the import from
// another configuration database. TCodVariaPrezziDlg: the price change's question.
#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>

#include "Currency.h"

class QAction;
class QComboBox;
class QMenu;
class QDoubleSpinBox;
class QTabWidget;
class QToolBar;
class QTreeView;
class TCodiciDlg;
class TDMClt;
namespace ds {
class DataSet;
class DataSetTreeModel;
class SqlDataSet;
}  // namespace ds
namespace rpt {
class Report;
}

class QPainter;
class QRect;
// The "Grafico" bars: the cell green, a red bar of percOrario % from the left
// edge, then a blue bar of percCosti % (widths truncated to whole pixels).
void PaintGrafico(QPainter& p, const QRect& r, double percOrario, double percCosti);

// "Variazione prezzi prestazioni": a whole percentage (a fraction may be typed and
// is refused) and a rounding entry.
class TCodVariaPrezziDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCodVariaPrezziDlg(QWidget* parent = nullptr);
  QDoubleSpinBox* SpinPercentuale;  // "Applica percentuale di aumento o  diminuzione"
  QComboBox* ComboArrotondamento;   // "Nessuna arrotondamento", "Arrotonda 1€" (default), "5€", "10€"
  // The percentage as a whole number; false, with the reason, for a fraction.
  bool Percentuale(int& percent, QString* error = nullptr) const;
};

class TCodiciListFrm : public QDialog {
  Q_OBJECT
public:
  explicit TCodiciListFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TCodiciListFrm() override;

  // Binds the window to a list (a "COD" relation of the configuration database).
  // False, with the reason shown, for a name that is not a plain table name.
  bool SetListino(const QString& name);
  QString Listino() const { return m_listino; }

  ds::SqlDataSet* IBTableCod;
  ds::SqlDataSet* IBDocumenti;     // templates for ID_DOC1..3
  ds::SqlDataSet* IBDocumentiPdf;  // PDF templates for ID_DOC4
  QComboBox* ComboListino;
  QTabWidget* PageControl1;
  // "Dati generali", "Convenzione", "Documenti", "Analisi Economica".
  QTreeView *cxDBTreeList1, *cxDBTreeList11, *cxDBTreeList2, *cxDBTreeList22;
  ds::DataSetTreeModel *TreeModelDati, *TreeModelConv, *TreeModelDoc, *TreeModelAnalisi;
  QToolBar* ToolBar1;
  QMenu *MenuOperazioni, *PopupMenu1, *MenuStampa;
  QAction *ActionNuova, *ActionModifica, *ActionElimina, *ActionEliminaMulti, *ActionNuovoAllegato,
      *ActionVariaPrezzi, *ActionEsportaXml, *ActionImportaXml, *ActionSvuota, *ActionImportaGdb, *ActionEsportaExcel,
      *ActionEsci, *ActionRiduciSigla, *ActionPersonalizza, *ActionRipristina;
  rpt::Report* frxReport;

  // State flags.
  bool isVariaPrezzi = false, isEditing = false, isElaborating = false, isEditingCosto = false,
       IsRestoringGrid = false, isImporting = false;
  QString oldsigla, oldtime;
  Currency oldprezzo;
  TCodiciDlg* CodiciDlg = nullptr;

  // Where the window asks for a file (filter, proposed name, save?); empty: cancelled.
  std::function<QString(const QString& filter, const QString& proposed, bool save)> ChooseFile;
  // Runs a modal dialog; exec by default (tests drive it).
  std::function<int(QDialog&)> RunDialog;
  // The symbol picker (SelezionaSimbolo by default): id changes on a choice, true then.
  std::function<bool(int& id, ds::DataSet& simboli, QWidget* owner)> PickSymbol;

  // Commands.
  void Nuova();
  void Modifica(QTreeView* from = nullptr);
  void Elimina();
  void EliminaMultiSelezione();
  void NuovoAllegato();
  void VariaPrezzi();                        // asks the dialog, then DoVariaPrezzi
  void DoVariaPrezzi(int percent, int rounding);
  void EsportaXml();
  void ImportaXml();
  void SvuotaListino();
  void ImportaDaAltroConfig();
  void EsportaExcel();
  void RiduciSigla();
  // "..." of the symbol (tree column or code dialog): the picker on the current
  // row's ID_SIMB; a different choice is written and posted. True when it changed.
  bool SceltaSimbolo(QWidget* owner);
  // The report menu of group "ElencoPrestazioni", loaded when "Stampa" is first opened.
  void CaricaReport();

  bool RicalcolaTotali(int group, int backTo, bool reopen);
  void AggiornaSigleAllegati();
  // The code dialog on the current row: mode 0 main code, 1 attachment of group.
  bool ModificaPrestazione(int mode, int group, bool reopen, QTreeView* tree);
  void Commit();  // commit retaining unless a price change or an import is running
  QTreeView* TreeOfPage(int page) const;
  QTreeView* CurrentTree() const;
  int CurrentIdCod() const;

protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  void buildDataSet();
  void buildTrees();
  void buildActions();
  void bindPage(int page);
  void updateActions();
  void ReportBind();  // the list name into "Periodo" and "Listino"
  void IBTableCodNewRecord(ds::DataSet& d);
  void IBTableCodBeforePost(ds::DataSet& d);
  void IBTableCodAfterPost(ds::DataSet& d);
  void IBTableCodBeforeEdit(ds::DataSet& d);
  void IBTableCodCalcFields(ds::DataSet& d);
  void IBTableCodAfterScroll(ds::DataSet& d);
  void IBTableCodBeforeScroll(ds::DataSet& d);
  void reopen();
  void saveLayouts();
  void restoreLayouts();
  QString ask(const QString& filter, const QString& proposed, bool save);

  TDMClt& m_dm;
  QString m_listino, m_maxIdSql;
  QTreeView* m_popupTree = nullptr;
  double m_hourlyCost = 0;
  QHash<QString, QString> m_operators, m_types;
  bool m_reportsLoaded = false;
};
