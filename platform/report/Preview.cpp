/*
 * Shows the pages of a prepared report one at a time, with buttons to move, zoom, print and save
 * as PDF. The state is the page index and the zoom factor: ShowPage and SetZoom bring them into
 * range and then call refresh, which updates label and buttons and draws the page again through
 * PageImage. Drawing uses the same RenderPage as other outputs, so the preview keeps their layout.
 */
#include "Preview.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Named.h"
#include "Prompter.h"
#include "Report.h"

namespace rpt {

namespace {
// Buttons stand in the bar in the order of the calls.
QToolButton* button(QWidget* parent, QHBoxLayout* bar, const char* name, const QString& text, const QString& hint) {
  auto* b = ui::Named<QToolButton>(name, parent);
  b->setText(text);
  b->setToolTip(hint);
  bar->addWidget(b);
  return b;
}
}  // namespace

// The report is used throughout the life of the window, so it must not be null and must outlive
// it.
TPreviewWindow::TPreviewWindow(Report* report, QWidget* parent) : QDialog(parent), m_report(report) {
  setObjectName(QStringLiteral("TPreviewWindow"));
  setWindowTitle(QStringLiteral("Anteprima di stampa") +
                 (report->FileName.isEmpty() ? QString() : QStringLiteral(" - ") + report->FileName));
  auto* bar = new QHBoxLayout;
  BtnFirst = button(this, bar, "BtnFirst", QStringLiteral("|<"), QStringLiteral("Prima pagina"));
  BtnPrior = button(this, bar, "BtnPrior", QStringLiteral("<"), QStringLiteral("Pagina precedente"));
  PageLabel = new QLabel(this);
  PageLabel->setObjectName(QStringLiteral("PageLabel"));
  bar->addWidget(PageLabel);
  BtnNext = button(this, bar, "BtnNext", QStringLiteral(">"), QStringLiteral("Pagina successiva"));
  BtnLast = button(this, bar, "BtnLast", QStringLiteral(">|"), QStringLiteral("Ultima pagina"));
  BtnZoomOut = button(this, bar, "BtnZoomOut", QStringLiteral("-"), QStringLiteral("Riduci"));
  BtnZoomIn = button(this, bar, "BtnZoomIn", QStringLiteral("+"), QStringLiteral("Ingrandisci"));
  BtnPrint = button(this, bar, "BtnPrint", QStringLiteral("Stampa"), QStringLiteral("Stampa"));
  BtnPdf = button(this, bar, "BtnPdf", QStringLiteral("PDF"), QStringLiteral("Salva in PDF"));
  bar->addStretch();
  BtnClose = button(this, bar, "BtnClose", QStringLiteral("Chiudi"), QStringLiteral("Chiudi l'anteprima"));

  m_scroll = new QScrollArea(this);
  m_scroll->setAlignment(Qt::AlignHCenter);
  m_scroll->setBackgroundRole(QPalette::Dark);
  m_view = new QLabel;
  m_view->setObjectName(QStringLiteral("PageView"));
  // The label is created without a parent; the scroll area takes ownership here.
  m_scroll->setWidget(m_view);
  auto* l = new QVBoxLayout(this);
  l->addLayout(bar);
  l->addWidget(m_scroll, 1);
  resize(900, 1000);

  const int last = qMax(0, m_report->PageCount() - 1);
  connect(BtnFirst, &QToolButton::clicked, this, [this] { ShowPage(0); });
  // The neighbouring page is passed on unchecked because ShowPage limits it.
  connect(BtnPrior, &QToolButton::clicked, this, [this] { ShowPage(m_page - 1); });
  connect(BtnNext, &QToolButton::clicked, this, [this] { ShowPage(m_page + 1); });
  connect(BtnLast, &QToolButton::clicked, this, [this, last] { ShowPage(last); });
  connect(BtnZoomIn, &QToolButton::clicked, this, [this] { SetZoom(m_zoom * 1.25); });
  connect(BtnZoomOut, &QToolButton::clicked, this, [this] { SetZoom(m_zoom / 1.25); });
  connect(BtnClose, &QToolButton::clicked, this, &QDialog::accept);
  connect(BtnPrint, &QToolButton::clicked, this, [this] {
    // Print can return false without an error text; nothing is shown then.
    if (!m_report->Print(this) && !m_report->ErrorText().isEmpty()) ui::error(m_report->ErrorText());
  });
  connect(BtnPdf, &QToolButton::clicked, this, [this] {
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Salva in PDF"),
                                                m_report->FileName.isEmpty() ? QStringLiteral("stampa.pdf")
                                                                             : m_report->FileName + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF (*.pdf)"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty()) return;
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    if (!m_report->ExportPdf(file)) ui::error(m_report->ErrorText());
  });
  // Comes last, as it needs the label, the buttons and the view to exist.
  refresh();
}

// Draws the current page in device pixels: an A4 width of 793.7 units at zoom 1 on a screen with
// ratio 2 gives 1587 pixels. An index outside the pages gives a null image, which leaves the view
// empty.
QImage TPreviewWindow::PageImage() const {
  const auto& pages = m_report->Prepared().pages;
  if (m_page < 0 || m_page >= int(pages.size())) return {};
  const PreparedPage& page = pages[size_t(m_page)];
  const qreal dpr = devicePixelRatioF();
  QImage img(int(page.size.width() * m_zoom * dpr), int(page.size.height() * m_zoom * dpr), QImage::Format_RGB32);
  // With the ratio set before painting, the painter works in logical pixels, so RenderPage gets
  // the zoom alone; multiplying by dpr as well would scale twice.
  img.setDevicePixelRatio(dpr);
  // A new QImage has undefined contents, so the paper has to be painted first.
  img.fill(Qt::white);
  QPainter p(&img);
  RenderPage(page, p, m_zoom);
  return img;
}

void TPreviewWindow::ShowPage(int page) {
  const int count = m_report->PageCount();
  // The inner qMax keeps the upper bound at 0 for a report without pages, where count - 1 would be
  // -1.
  m_page = qBound(0, page, qMax(0, count - 1));
  refresh();
}

void TPreviewWindow::SetZoom(double zoom) {
  // Limits the zoom to 20%-500%, which also bounds the size of the image: from 4.5 one step in
  // gives 5, not 5.625.
  m_zoom = qBound(0.2, zoom, 5.0);
  refresh();
}

void TPreviewWindow::refresh() {
  const int count = m_report->PageCount();
  // m_page counts from 0 and the label from 1; an empty report reads "Pagina 0 di 0".
  PageLabel->setText(QStringLiteral("Pagina %1 di %2").arg(count ? m_page + 1 : 0).arg(count));
  BtnFirst->setEnabled(m_page > 0);
  BtnPrior->setEnabled(m_page > 0);
  BtnNext->setEnabled(m_page + 1 < count);
  BtnLast->setEnabled(m_page + 1 < count);
  m_view->setPixmap(QPixmap::fromImage(PageImage()));
  // The scroll area does not resize its widget by default, so the label must take the new
  // picture's size itself for the scroll bars to fit.
  m_view->adjustSize();
}

}  // namespace rpt
