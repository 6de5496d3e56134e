#pragma once
// The report component a window owns: a template, the data sets it reads by
// their user names, its variables, and the commands that prepare it and send
// it to the preview, a printer, a PDF file or JPEG pictures.
//
//   rpt::Report r(window);
//   r.LoadFromStream(blob);                     // throws rpt::FormatError
//   r.SetDataSet("DMClt.IBAn", IBAn);
//   r.SetVariable("\"Cognome\"", rpt::Report::QuotedString("D'Angelo"));
//   if (r.PrepareReport()) r.ExportPdf(path); else show(r.ErrorText());
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "Engine.h"
#include "ReportModel.h"

class QAbstractItemModel;
class QHeaderView;
class QPrinter;
class QWidget;

namespace ds {
class DataSet;
}

namespace rpt {

// A grid as a cross-table's content: one column per visible column of the
// header (in its order, caption = the model's header text; every column when
// header is null), one row per model row, each cell its displayed text.
CrossCells GridCells(const QAbstractItemModel& model, const QHeaderView* header);

class Report : public QObject {
  Q_OBJECT
  // Windows mark a report with a built-in design of their own with 1000 or more.
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
  explicit Report(QObject* owner = nullptr);
  ~Report() override;

  int Tag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }
  // The name of the template loaded ("" for none).
  QString FileName;

  // --- the template
  Template& Model() { return m_model; }
  const Template& Model() const { return m_model; }
  void Clear();  // an empty template, nothing prepared
  bool IsEmpty() const { return m_model.isEmpty(); }
  // Replaces the template; on a FormatError the report keeps what it had.
  void LoadFromStream(const QByteArray& data);
  QByteArray SaveToStream() const;
  // Files: FormatError also for a file that cannot be read or written; a
  // saved file is written beside the target and renamed over it.
  void LoadFromFile(const QString& path);
  void SaveToFile(const QString& path) const;

  // --- data sets by user name ("DMClt.IBContabFat"); names ignore case
  void SetDataSet(const QString& userName, ds::DataSet* dataSet);
  void RemoveDataSet(const QString& userName);
  void ClearDataSets();
  ds::DataSet* DataSet(const QString& userName) const;
  QStringList DataSetNames() const;

  // --- variables (exact names: "Cognome" and "\"Cognome\"" are two)
  bool VariableExists(const QString& name) const;
  void AddVariable(const QString& name, const QString& expression = QString());
  void SetVariable(const QString& name, const QString& expression);
  QString Variable(const QString& name) const;
  // A text as an expression literal: 'D''Angelo'.
  static QString QuotedString(const QString& text);

  ReportObject* FindObject(const QString& name) { return m_model.findObject(name); }
  // Called with a copy of each object before it prints.
  std::function<void(ReportObject&)> OnBeforePrint;
  // The owner's values of names the template does not resolve (no variable, no
  // built-in): true with the value when it knows the name. The one hook for values
  // a window computes at print time.
  std::function<bool(const QString& name, QVariant& value)> OnGetValue;

  // --- running
  // Lays the pages out; false with ErrorText() when the template cannot be prepared.
  bool PrepareReport();
  QString ErrorText() const { return m_error; }
  const PreparedReport& Prepared() const { return m_prepared; }
  int PageCount() const { return int(m_prepared.pages.size()); }
  void ClearPrepared() { m_prepared = PreparedReport(); }

  // The prepared pages (prepared first when there are none) on a printer chosen
  // in the printer dialog; false when cancelled or when printing failed.
  bool Print(QWidget* parent = nullptr);
  // Where "Stampa" proposes the PDF file on a computer without a printer queue:
  // the template's name in the user's documents folder (home when none).
  QString DefaultPdfFileName() const;
  // The prepared pages as a PDF file (author, subject and creator below);
  // false with ErrorText() when the file cannot be written.
  bool ExportPdf(const QString& file);
  // One JPEG a page: baseName + "_001.jpg", "_002.jpg" ...; the files written
  // (empty with ErrorText() on failure).
  QStringList ExportJpeg(const QString& baseName, int dpi = 150, int quality = 80);
  // Prepares anew and shows the preview window (modal). Printing or saving a
  // PDF from it is the window's own; false when preparation failed (the
  // reason is shown).
  bool ShowPreview(QWidget* parent = nullptr);

  // The designer (modal) on this report's template; onSave is its save handler
  // (none: the designer saves to a file the user chooses).
  void Design(QWidget* parent, std::function<bool(Report& report, bool saveAs)> onSave);

  QString PdfAuthor, PdfSubject, PdfCreator = QStringLiteral("Lumetra");
  // The printer Print proposes (a queue's name); empty: the system's default.
  QString PrinterName;

  // The printer dialog: true to print. Replaceable (a test points the printer at a file).
  static std::function<bool(QPrinter& printer, QWidget* parent)> PrintDialog;

  // Renders the prepared pages on a printer already set up; false on failure.
  bool PrintOn(QPrinter& printer);

private:
  int m_tag = 0;
  Template m_model;
  QHash<QString, QPointer<ds::DataSet>> m_dataSets;  // upper-case name
  QHash<QString, QString> m_dataSetNames;            // upper-case -> as given
  PreparedReport m_prepared;
  QString m_error;
};

}  // namespace rpt
