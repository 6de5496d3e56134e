#pragma once
// TExportDlg "Esporta riepilogo": a grid of the program's window written to a file
// (one dialog for every program of the suite). Formats "Excel" (.xlsx), "Htm",
// "Xlm" (an XML file), "Testo": delimited text, or a text laid out by a template
// "template_<grid>*.txt" beside the program (TExportTemplateFrm edits it).
#include <QDialog>
#include <QList>

#include "GridExport.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace ui {

class TGridView;

struct TExportGrid {
  QString name;  // shown in "Riepilogo", part of the template names
  TGridView* view = nullptr;
};

class TExportDlg : public QDialog {
  Q_OBJECT
public:
  explicit TExportDlg(const QList<TExportGrid>& grids, QWidget* parent = nullptr);

  QComboBox* ComboFormato;   // "Excel", "Htm", "Xlm", "Testo"
  QLineEdit* EditFile;
  QToolButton* ButtonFile;   // "Scelta file"
  QLabel* LabelGrid;
  QComboBox* ComboGrid;      // "Riepilogo"
  QComboBox* ComboTemplate;  // "Template", only for "Testo"
  QToolButton* ButtonTemplate;  // "..."
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void FillTemplates();
  void FormatChosen();
  // OK: the export; true when the dialog may close.
  bool Export();
  // The template export of the chosen grid; false (said) when the template is missing or empty.
  bool ExportWithTemplate(const QString& fileName);
  // "...": the template editor on the chosen template; true when written.
  bool EditTemplate();
  TGridView* ChosenGrid() const;
  QString TemplatePath() const;  // program folder + the chosen template's name
  // The format's written extension ("xlsx", "html", "xml", "txt").
  static QString WrittenExtension(int format);

private:
  QList<TExportGrid> m_grids;
};

// TExportTemplateFrm "Template di esportazione": the format line of a template, with
// the grid's visible field labels inserted by a double click.
class TExportTemplateFrm : public QDialog {
  Q_OBJECT
public:
  TExportTemplateFrm(const QString& path, const QStringList& labels, QWidget* parent = nullptr);
  QLabel* LabelFile;
  QLineEdit* EditDelimiter;
  QLineEdit* MemoFormat;
  QListWidget* ListFields;
  void InsertField(const QString& label);
  bool Save();  // "Ok": the file written anew

private:
  QString m_path;
};

// The visible fields of a grid in field order, and their display labels.
QStringList VisibleFields(const TGridView& grid);

}  // namespace ui
