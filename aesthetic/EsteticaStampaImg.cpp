/*
 * Prints the chart's photo layout on one page with one of two reports, portrait or landscape. The
 * constructor prepares both, because Flow and Image32 are set only after it; Report() then picks
 * by Flow at each use. Showing the dialog announces the chosen report to the main window, and the
 * print and preview buttons prefer the data module's commands, falling back on the report itself.
 * While the page prints, OggettoStampa replaces the picture box's content with the painted layout.
 */
#include "EsteticaStampaImg.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "DMShared.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaFoto.h"
#include "LMCommon.h"
#include "LayerView.h"
#include "MainMessages.h"
#include "Report.h"
#include "RenderStatus.h"
#include "SqlDataSet.h"
#include "StatusStore.h"
#include "Window.h"
#include "modules/ModuleHost.h"

namespace {
constexpr double kUnitaPerMm = 37.7953 / 10;  // report units (96 dpi) per millimetre
}  // namespace

// Converts the page size to report units, then fits it to the larger side of the box: a box of 680
// by 900 gives 900. If the fitting leaves either side unchanged, the unfitted size is used.
QImage RenderizzaLayout(const QSizeF& box, const imaging::LayerView& view) {
  const QSize layout = view.pageSize();
  if (layout.isEmpty()) return {};
  const QSize wh = estetica::UnitaReportLayout(layout);
  const int a = std::max(qRound(box.width()), qRound(box.height()));
  const QSize fitted = estetica::AdattaDimensioni(wh, a);
  const QSize size = fitted.width() == wh.width() || fitted.height() == wh.height() ? wh : fitted;
  // At least one pixel each way, so that the painter has a valid image even when a side rounds
  // down to 0.
  QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  view.paintPage(p, QRectF(QPointF(0, 0), QSizeF(img.size())));
  return img;
}

TEsteticaStampaImgDlg::TEsteticaStampaImgDlg(QWidget* parent, TCartelleEstetica* chart) : QDialog(parent), FChart(chart) {
  setObjectName(QStringLiteral("EsteticaStampaImgDlg"));
  setWindowTitle(QStringLiteral("Stampa set di foto"));
  frxReportV = new rpt::Report(this);
  frxReportH = new rpt::Report(this);
  frxReportV->setObjectName(QStringLiteral("frxReportV"));
  frxReportH->setObjectName(QStringLiteral("frxReportH"));
  for (rpt::Report* r : {frxReportV, frxReportH}) {
    // The built-in page, kept until the main program loads a stored template of the group.
    r->SetTag(1000);
    // Has to come before the lines below, which edit the loaded model.
    r->LoadFromStream(layouts::StatusPageTemplate(r == frxReportH));
    r->FileName = QStringLiteral("Estetica_imagini");
    if (rpt::Band* title = r->Model().bandOf(QStringLiteral("Picture1"))) {
      // The rule under the practice's heading.
      rpt::ReportObject rule;
      rule.kind = rpt::ObjectKind::Line;
      rule.name = QStringLiteral("Line1");
      rule.left = 0;
      rule.top = 6.5;
      // Spans the printable width: the page less its left and right margins.
      rule.width = r->Model().page.pageWidth() - r->Model().page.left - r->Model().page.right;
      rule.height = 0;
      title->objects.push_back(rule);
    }
    if (chart) {
      // Registered under the names by which a template addresses them: the patient and the
      // practice headings.
      if (chart->DSAN) r->SetDataSet(QStringLiteral("DMClt.IBAn"), chart->DSAN);
      if (ds::DataSet* intest = chart->Source(QStringLiteral("DSIntest"))) r->SetDataSet(QStringLiteral("DMClt.IBIntestazioni"), intest);
    }
    r->OnBeforePrint = [this](rpt::ReportObject& o) { OggettoStampa(o); };
  }

  auto* h = new QHBoxLayout(this);
  auto* info = new QLabel(QStringLiteral("Stampa del set di foto mostrato, su una pagina"), this);
  h->addWidget(info, 1);
  TDMClt* dm = chart ? chart->DataModule() : nullptr;
  // Gives null without a data module, and the menu then leaves that entry out.
  auto command = [dm](const char* n) -> QAction* { return dm ? modulehost::Command(*dm, QString::fromLatin1(n)) : nullptr; };
  BtnStampa = new QToolButton(this);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  BtnStampa->setText(QStringLiteral("Stampa"));
  BtnStampa->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(BtnStampa);
  menu->setObjectName(QStringLiteral("PopupMenuStampa"));
  for (const char* a : {"ActionPdf", "ActionDesign"})
    if (QAction* x = command(a)) menu->addAction(x);
  BtnStampa->setMenu(menu);
  connect(BtnStampa, &QToolButton::clicked, this, [this] { Stampa(); });
  BtnAnteprima = new QToolButton(this);
  BtnAnteprima->setObjectName(QStringLiteral("BtnAnteprima"));
  BtnAnteprima->setText(QStringLiteral("Anteprima"));
  connect(BtnAnteprima, &QToolButton::clicked, this, [this] { Anteprima(); });
  BtnEsci = new QToolButton(this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  BtnEsci->setText(QStringLiteral("Esci"));
  connect(BtnEsci, &QToolButton::clicked, this, &QDialog::reject);
  h->addWidget(BtnStampa);
  h->addWidget(BtnAnteprima);
  h->addWidget(BtnEsci);
}

// Read at each call, so Flow must be set before the dialog is shown; a later change would not be
// announced by itself.
rpt::Report* TEsteticaStampaImgDlg::Report() const { return Flow != 0 ? frxReportH : frxReportV; }

void TEsteticaStampaImgDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Done here and not in the constructor, because only now is Flow known.
  AnnunciaReport();
}

// Tells the main window which report its print commands should act on. The record lives in this
// call only, so the receiver must not keep its address. Without a main window handle nothing is
// sent.
void TEsteticaStampaImgDlg::AnnunciaReport() {
  TLMVarCommon rec;
  rec.nrep = QStringLiteral("Estetica_imagini");
  rec.frxReport = Report();
  rec.Tag = 16;
  if (const quint64 h = dmshared::MainWindowHandle()) ipc::SendMessage(h, MsgFiglioAttivato, 0, ipc::LPARAM(&rec));
}

// Only "Picture1" is replaced. With no view or an empty layout the object keeps the template's
// data. The box is in millimetres, so a width of 100 becomes about 378 units.
void TEsteticaStampaImgDlg::OggettoStampa(rpt::ReportObject& o) {
  if (o.name != QLatin1String("Picture1") || !Image32) return;
  const QImage img = RenderizzaLayout(QSizeF(o.width * kUnitaPerMm, o.height * kUnitaPerMm), *Image32);
  if (img.isNull()) return;
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");  // uncompressed: the PDF writer compresses it once, PNG would cost a second time
  o.data = bytes;
}

// Without the data module's command the report is prepared here first and printed only if that
// succeeds. The dialog then closes as accepted after either route.
void TEsteticaStampaImgDlg::Stampa() {
  TDMClt* dm = FChart ? FChart->DataModule() : nullptr;
  if (QAction* a = dm ? modulehost::Command(*dm, QStringLiteral("ActionStampa")) : nullptr)
    a->trigger();
  else if (Report()->PrepareReport())
    Report()->Print(this);
  accept();
}

// Same choice of route as printing, but the dialog stays open so that the user can still print.
void TEsteticaStampaImgDlg::Anteprima() {
  TDMClt* dm = FChart ? FChart->DataModule() : nullptr;
  if (QAction* a = dm ? modulehost::Command(*dm, QStringLiteral("ActionPreview")) : nullptr)
    a->trigger();
  else
    Report()->ShowPreview(this);
}

bool ApriStampaImmagini(TCartelleEstetica& chart) {
  TEsteticaStampaImgDlg dlg(&chart, &chart);
  // Both values must be set before exec, whose show event already uses Flow to choose the report.
  dlg.Image32 = chart.Image32;
  dlg.Flow = chart.RenderStatus ? chart.RenderStatus->Flow : 0;
  return dlg.exec() == QDialog::Accepted;
}

namespace {
// The constant exists for its initialiser, which enters the opener in the dialog table under the
// class name, so the chart can open it by name.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("TEsteticaStampaImgDlg")] = [](TCartelleEstetica& chart) { return ApriStampaImmagini(chart); };
  return true;
}();
}  // namespace
