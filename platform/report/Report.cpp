/*
 * Turns a template and its registered data sets into prepared pages and sends them to a preview, a
 * printer, a PDF or JPEG pictures. PrepareReport hands template, data and hooks to Prepare and
 * stores the resulting pages; printing and the exports draw from that store and fill it first when
 * it is empty. Loading or clearing a template drops the stored pages, but changing a variable or a
 * data set keeps them, so PrepareReport or ClearPrepared must follow such a change. Template files
 * report failure by throwing FormatError, the running commands by their return value.
 */
#include "Report.h"

#include <QAbstractItemModel>
#include <QHeaderView>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include "DataSet.h"
#include "Designer.h"
#include "Expression.h"
#include "PdfInfo.h"
#include "Preview.h"
#include "Prompter.h"
#include "ReportFormat.h"

namespace rpt {

// Collects the wanted model columns once, so captions and rows follow the same order. With header
// order 2, 0, 1 and section 0 hidden, columns becomes {2, 1}, and each row is read at those two
// indexes.
CrossCells GridCells(const QAbstractItemModel& model, const QHeaderView* header) {
  CrossCells cells;
  std::vector<int> columns;
  const int count = header ? header->count() : model.columnCount();
  for (int v = 0; v < count; ++v) {
    const int c = header ? header->logicalIndex(v) : v;
    if (header && header->isSectionHidden(c)) continue;
    columns.push_back(c);
    cells.columns << model.headerData(c, Qt::Horizontal).toString();
  }
  const int rows = model.rowCount();
  cells.rows.reserve(size_t(rows));
  for (int r = 0; r < rows; ++r) {
    QStringList row;
    row.reserve(qsizetype(columns.size()));
    for (int c : columns) row << model.data(model.index(r, c), Qt::DisplayRole).toString();
    cells.rows.push_back(std::move(row));
  }
  return cells;
}

// Shared by all reports, since it is static. The dialog changes the printer object it is given,
// which is how the user's choices reach PrintOn.
std::function<bool(QPrinter&, QWidget*)> Report::PrintDialog = [](QPrinter& printer, QWidget* parent) {
  QPrintDialog dlg(&printer, parent);
  dlg.setWindowTitle(QStringLiteral("Stampa"));
  return dlg.exec() == QDialog::Accepted;
};

Report::Report(QObject* owner) : QObject(owner) {}
Report::~Report() = default;

// Variables go with the template that holds them; registered data sets, hooks and PDF fields stay.
void Report::Clear() {
  m_model.clear();
  m_prepared = PreparedReport();
  FileName.clear();
}

void Report::LoadFromStream(const QByteArray& data) {
  Template t = ReadTemplate(data);  // throws before anything changes
  m_model = std::move(t);
  // The old pages came from the replaced template; with none stored, the next print or export
  // prepares again. FileName is left for the caller to set.
  m_prepared = PreparedReport();
}

QByteArray Report::SaveToStream() const { return WriteTemplate(m_model); }

void Report::LoadFromFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw FormatError(QStringLiteral("Impossibile leggere il modello di stampa %1: %2").arg(path, f.errorString()));
  LoadFromStream(f.readAll());
}

void Report::SaveToFile(const QString& path) const {
  QSaveFile f(path);
  // Leaving before a successful commit discards the temporary file, so an earlier template at this
  // path survives a failed save.
  if (!f.open(QIODevice::WriteOnly) || f.write(SaveToStream()) < 0 || !f.commit())
    throw FormatError(QStringLiteral("Impossibile scrivere il modello di stampa %1: %2").arg(path, f.errorString()));
}

// --- data sets and variables

void Report::SetDataSet(const QString& userName, ds::DataSet* dataSet) {
  // Both maps share the upper-case key and must change together. Registering "dmclt.iban" after
  // "DMClt.IBAn" replaces the data set and the spelling that DataSetNames returns.
  const QString key = userName.toUpper();
  m_dataSets.insert(key, dataSet);
  m_dataSetNames.insert(key, userName);
}
void Report::RemoveDataSet(const QString& userName) {
  m_dataSets.remove(userName.toUpper());
  m_dataSetNames.remove(userName.toUpper());
}
void Report::ClearDataSets() {
  m_dataSets.clear();
  m_dataSetNames.clear();
}
// Null for an unknown name and also for a data set destroyed since it was registered, because the
// map holds QPointers.
ds::DataSet* Report::DataSet(const QString& userName) const { return m_dataSets.value(userName.toUpper()); }
QStringList Report::DataSetNames() const {
  QStringList names = m_dataSetNames.values();
  // A hash has no stable order, so the names are sorted for display.
  names.sort(Qt::CaseInsensitive);
  return names;
}

bool Report::VariableExists(const QString& name) const { return m_model.findVariable(name) != nullptr; }
// Keeps the expression of a variable that already exists, where SetVariable overwrites it.
void Report::AddVariable(const QString& name, const QString& expression) {
  if (!VariableExists(name)) m_model.variables.push_back({name, expression});
}
void Report::SetVariable(const QString& name, const QString& expression) { m_model.setVariable(name, expression); }
// An unknown name and an empty expression both give an empty text; VariableExists tells them
// apart.
QString Report::Variable(const QString& name) const {
  const rpt::Variable* v = m_model.findVariable(name);
  return v ? v->expression : QString();
}
QString Report::QuotedString(const QString& text) {
  QString t = text;
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// --- running

bool Report::PrepareReport() {
  // Error and pages are cleared first, so a failed run can't leave the pages of an earlier one to
  // be printed.
  m_error.clear();
  m_prepared = PreparedReport();
  EngineInput in;
  in.model = &m_model;
  in.dataSets = m_dataSets;
  in.beforePrint = OnBeforePrint;
  in.getValue = OnGetValue;
  // An owner that writes times otherwise sets the dynamic property "TimeFormat" (a Qt pattern).
  in.timeFormat = property("TimeFormat").toString();
  // Both handlers turn the exception into ErrorText and a false result, so callers test the return
  // value instead of catching.
  try {
    m_prepared = Prepare(in);
    return true;
  } catch (const lm::Error& e) {
    m_error = e.message();
  } catch (const std::exception& e) {
    m_error = QString::fromUtf8(e.what());
  }
  m_prepared = PreparedReport();
  Log(QStringLiteral("Stampa non preparata (%1): %2").arg(FileName, m_error));
  return false;
}

namespace {

// ExactMatch keeps the template's millimetres instead of snapping to a similar standard size.
// Width and height are those of the upright sheet: 210 x 297 with Landscape gives a page 297 mm
// wide. Zero margins leave the whole sheet to the drawing.
QPageLayout pageLayoutOf(const PageSetup& s) {
  return QPageLayout(QPageSize(QSizeF(s.width, s.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                     s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

}  // namespace

// Draws what is already prepared and doesn't prepare by itself; Print does that before calling it.
bool Report::PrintOn(QPrinter& printer) {
  QPainter p;
  if (!p.begin(&printer)) {
    m_error = QStringLiteral("Impossibile avviare la stampa sulla stampante scelta");
    return false;
  }
  // Page lengths are in 1/96 inch, so a 600 dpi printer gets a scale of 6.25.
  const double scale = printer.resolution() / 96.0;
  for (size_t i = 0; i < m_prepared.pages.size(); ++i) {
    // begin() has already opened the first sheet, so a new one is asked for before each later
    // page: three pages take two calls.
    if (i > 0 && !printer.newPage()) {
      m_error = QStringLiteral("Stampa interrotta");
      p.end();
      return false;
    }
    RenderPage(m_prepared.pages[i], p, scale);
  }
  return p.end();
}

bool Report::Print(QWidget* parent) {
  // Existing pages are reused as they are, unlike in ShowPreview, which prepares every time.
  if (m_prepared.isEmpty() && !PrepareReport()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(pageLayoutOf(m_prepared.setup));
  // Puts the origin at the paper's corner rather than at the printable area, which would shift the
  // drawing by the printer's own margins.
  printer.setFullPage(true);
  printer.setCopyCount(m_prepared.setup.copies);
  printer.setDocName(FileName);
  // Set before the dialog opens, so that it proposes this queue.
  if (!PrinterName.isEmpty()) printer.setPrinterName(PrinterName);
  // No printer queue (a desktop without one): the dialog opens on a PDF file.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(DefaultPdfFileName());
  }
  // An empty hook counts as a cancel. Cancelling writes no error text.
  if (!PrintDialog || !PrintDialog(printer, parent)) return false;
  return PrintOn(printer);
}

QString Report::DefaultPdfFileName() const {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The system can name a documents folder that doesn't exist, hence the second test.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  // Drops the folder and the last suffix: "modelli/fattura.v2.rpt" gives "fattura.v2.pdf". An
  // empty name becomes "stampa.pdf".
  QString name = QFileInfo(FileName).completeBaseName().trimmed();
  if (name.isEmpty()) name = QStringLiteral("stampa");
  return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

bool Report::ExportPdf(const QString& file) {
  m_error.clear();
  if (m_prepared.isEmpty() && !PrepareReport()) return false;
  // The PDF is built in memory, so the target isn't touched until every page is drawn and the
  // document information is added.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // Writer and painter live in this block so that both are finished before the buffer is read.
    QPdfWriter pdf(&buffer);
    pdf.setPageLayout(pageLayoutOf(m_prepared.setup));
    pdf.setResolution(1200);
    pdf.setTitle(FileName);
    pdf.setCreator(PdfCreator);
    QPainter p;
    if (!p.begin(&pdf)) {
      m_error = QStringLiteral("Impossibile creare il PDF");
      return false;
    }
    // 1200 / 96 = 12.5 device units for each page unit.
    const double scale = pdf.resolution() / 96.0;
    for (size_t i = 0; i < m_prepared.pages.size(); ++i) {
      if (i > 0) pdf.newPage();
      RenderPage(m_prepared.pages[i], p, scale);
    }
    p.end();
  }
  QByteArray bytes = buffer.data();
  // Title and creator are already set on the writer; the extra pass runs when an author or a
  // subject is given and passes all four.
  if (!PdfAuthor.isEmpty() || !PdfSubject.isEmpty())
    bytes = AddPdfInfo(bytes, {{"Title", FileName}, {"Author", PdfAuthor}, {"Subject", PdfSubject}, {"Creator", PdfCreator}});
  QSaveFile out(file);
  // The byte count is compared as well, so a short write fails before commit can replace the
  // target.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    m_error = QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

// All pages or none: when one can't be written, the files of the earlier pages are removed and the
// list is empty.
QStringList Report::ExportJpeg(const QString& baseName, int dpi, int quality) {
  m_error.clear();
  QStringList files;
  if (m_prepared.isEmpty() && !PrepareReport()) return files;
  const double scale = dpi / 96.0;
  for (size_t i = 0; i < m_prepared.pages.size(); ++i) {
    const PreparedPage& page = m_prepared.pages[i];
    // Adding 0.5 rounds to the nearest pixel: at 150 dpi the scale is 1.5625, and an A4 width of
    // about 793.7 becomes 1240.
    QImage img(int(page.size.width() * scale + 0.5), int(page.size.height() * scale + 0.5), QImage::Format_RGB32);
    // Dots per metre from dots per inch, an inch being 0.0254 m: 150 dpi gives 5906. It lets a
    // viewer print the picture at its true size.
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    {
      // The painter must end before the image is written, hence the block.
      QPainter p(&img);
      RenderPage(page, p, scale);
    }
    // Pages count from 1 and are padded to three digits; page 1000 simply takes four.
    const QString name = QStringLiteral("%1_%2.jpg").arg(baseName).arg(i + 1, 3, 10, QLatin1Char('0'));
    QSaveFile out(name);
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok) {
      QImageWriter w(&out, "jpg");
      w.setQuality(quality);
      ok = w.write(img) && out.commit();
    }
    if (!ok) {
      m_error = QStringLiteral("Impossibile scrivere il file %1").arg(name);
      for (const QString& f : files) QFile::remove(f);
      return {};
    }
    files << name;
  }
  return files;
}

bool Report::ShowPreview(QWidget* parent) {
  if (!PrepareReport()) {
    ui::error(QStringLiteral("Impossibile preparare la stampa:\n%1").arg(m_error));
    return false;
  }
  // The window keeps a plain pointer to this report, which holds because exec() returns before
  // this method does.
  TPreviewWindow w(this, parent);
  w.exec();
  return true;
}

}  // namespace rpt

namespace rpt {

void Report::Design(QWidget* parent, std::function<bool(Report&, bool)> onSave) {
  TReportDesigner d(this, parent);
  d.OnSaveReport = std::move(onSave);
  d.exec();
}

}  // namespace rpt
