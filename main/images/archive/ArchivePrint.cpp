// Printing the archive's pictures: the window's report frxReport1 with its template
// list, the report data sets "frxDBDImg" (the images, or only the current one when
// the template's variable "Record" is 'Current') and "frDBSelectImg" (the selected
// thumbnails, the images dataset following each row), and the picture each picture
// object prints.
#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "DMShared.h"
#include "DMCltReport.h"
#include "MainImgForm.h"
#include "MemDataSet.h"
#include "PictureView.h"
#include "Prompter.h"
#include "Report.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "patient/PatientSession.h"

namespace {

// A copy of source's columns (all writable, none required).
void copyStructure(ds::MemDataSet& m, const ds::DataSet& source) {
  m.close();
  m.clearFields();
  for (ds::FieldDef def : source.fieldDefs()) {
    def.required = def.readOnly = def.calculated = false;
    m.addFieldDef(def);
  }
  m.open();
}

// The current row of source appended to m.
void appendCurrentRow(ds::MemDataSet& m, ds::DataSet& source) {
  m.append();
  for (int i = 0; i < source.fieldCount(); ++i) {
    const ds::Field& f = source.field(i);
    if (ds::Field* to = m.findField(f.def().name)) to->setValue(f.value());
  }
  m.post();
}

QByteArray jpegOf(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 90);
  return bytes;
}

// Bytes a picture reader takes; empty otherwise.
QByteArray readablePicture(QByteArray bytes) {
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  return QImageReader(&buf).canRead() ? bytes : QByteArray();
}

}  // namespace

void TMainImgFrm::BuildPrint() {
  frxReport1 = new rpt::Report(this);
  frxReport1->setObjectName(QStringLiteral("frxReport1"));
  frxReport1->OnBeforePrint = [this](rpt::ReportObject& o) { PrintPicture(o); };
  frxDBSelectImg = new ds::MemDataSet(this);
  frxDBSelectImg->setObjectName(QStringLiteral("frxDBSelectImg"));
  // The images dataset follows the selected thumbnail printed.
  frxDBSelectImg->afterScroll = [this](ds::DataSet& d) {
    if (!d.eof() && DSImg && DSImg->active())
      if (ds::Field* id = d.findField(QStringLiteral("AUTOID"))) DSImg->locate(QStringLiteral("AUTOID"), id->value());
  };
  frxDBCurrentImg = new ds::MemDataSet(this);

  // The toolbar's "Stampa": the data module's print commands on this window's report.
  auto command = [this](const char* n) { return dmshared::Command(m_dm, QString::fromLatin1(n)); };
  auto* print = new QMenu(QStringLiteral("Stampa"), this);
  print->setObjectName(QStringLiteral("TBXSubmenuStampa"));
  for (const char* n : {"ActionStampa", "ActionPreview", "ActionPdf", "ActionPdfEmail"}) print->addAction(command(n));
  TBXComboReport = print->addMenu(QStringLiteral("Report"));
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  for (const char* n : {"ActionStampeImpMemPdf", "ActionStampaPdf"}) print->addAction(command(n));
  QMenu* custom = print->addMenu(QStringLiteral("Personalizzazione report"));
  for (const char* n : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                        "ActionStampaEsporta", "ActionStampaImport"})
    custom->addAction(command(n));
  auto* button = new QToolButton(ToolbarImg);
  button->setObjectName(QStringLiteral("TBXItemStampa"));
  button->setText(QStringLiteral("Stampa"));
  button->setMenu(print);
  button->setPopupMode(QToolButton::InstantPopup);
  ToolbarImg->addWidget(button);
}

void TMainImgFrm::SelectPlainReport() {
  dmshared::ActivateReport(m_dm, QStringLiteral("Immagini"), 0, frxReport1, TBXComboReport, nullptr);
}

ipc::LRESULT TMainImgFrm::PreparaStampa(ipc::WPARAM w) {
  if (w == 1) return 0;
  if (IsShowFull) {  // the selection frame is not printed
    SetSelection(nullptr);
    return 0;
  }
  if (dmshared::Patient(m_dm).CurId() <= 0 || nCurCart == -1 || !DSImg || !DSImg->active()) return 0;
  FPrintReturnId = -1;
  if (ds::Field* id = DSImg->eof() ? nullptr : DSImg->findField(QStringLiteral("AUTOID"))) FPrintReturnId = id->asInteger();
  // The selected thumbnails, in the order they were chosen.
  copyStructure(*frxDBSelectImg, *DSImg);
  {
    const auto keep = frxDBSelectImg->afterScroll;
    frxDBSelectImg->afterScroll = nullptr;
    for (int i : ImageEnMView->selectedIndexesInOrder())
      if (DSImg->locate(QStringLiteral("AUTOID"), ImageEnMView->thumbId(i))) appendCurrentRow(*frxDBSelectImg, *DSImg);
    frxDBSelectImg->first();
    frxDBSelectImg->afterScroll = keep;
    if (FPrintReturnId >= 0) DSImg->locate(QStringLiteral("AUTOID"), FPrintReturnId);
  }
  frxReport1->SetDataSet(QStringLiteral("frDBSelectImg"), frxDBSelectImg);
  frxReport1->SetDataSet(QStringLiteral("frxDBDImg"), DSImg);
  if (!frxReport1->VariableExists(QStringLiteral("Record"))) return 0;
  if (frxReport1->Variable(QStringLiteral("Record")).trimmed() != QLatin1String("'Current'")) return 0;
  // Only the current image: a one-row copy, the images dataset staying on it.
  copyStructure(*frxDBCurrentImg, *DSImg);
  frxReport1->SetDataSet(QStringLiteral("frxDBDImg"), frxDBCurrentImg);
  const int current = ImageEnMView->selectedIndex();
  if (current < 0) {
    ui::error(QStringLiteral("Nessuna immagine selezionata per la stampa"));
    return -1;
  }
  // The current image is the one chosen in the strip.
  if (DSImg->locate(QStringLiteral("AUTOID"), ImageEnMView->thumbId(current))) appendCurrentRow(*frxDBCurrentImg, *DSImg);
  return 0;
}

void TMainImgFrm::FineStampa() {
  if (FPrintReturnId >= 0 && DSImg && DSImg->active()) DSImg->locate(QStringLiteral("AUTOID"), FPrintReturnId);
  FPrintReturnId = -1;
}

void TMainImgFrm::PrintPicture(rpt::ReportObject& o) {
  // A picture the template carries itself (a logo) stays.
  if (o.kind != rpt::ObjectKind::Picture || !o.data.isEmpty() || !DSImg || !DSImg->active() || DSImg->eof()) return;
  ds::Field* idField = DSImg->findField(QStringLiteral("AUTOID"));
  TAddListInfo* r = idField ? SelectThumbFromID(idField->asInteger()) : nullptr;
  if (!r) return;
  const QList<int> selected = ImageEnMView->selectedIndexesInOrder();
  // The viewed picture as shown (its unsaved changes, its objects when they are
  // shown) only for that picture: another row prints its own stored picture.
  if (selected.size() == 1 && Strip->ThumbInfo(ViewedIdx) == r && !ImageEnView1->isEmpty()) {
    QAction* show = findChild<QAction*>(QStringLiteral("ActionAnnotShow"));
    const bool withObjects = show && show->isChecked() && !ImageEnView1->annotations().isEmpty();
    o.data = jpegOf(withObjects ? ImageEnView1->pictureWithAnnotations() : ImageEnView1->picture());
    return;
  }
  QString file = r->FPath;
  if (file.startsWith(QLatin1Char('-'))) file = QFile::exists(r->FPathCache) ? r->FPathCache : QString();
  QByteArray bytes = r->FStream;
  if (!r->FPath.isEmpty()) {
    bytes.clear();
    QFile f(file);
    if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) bytes = f.readAll();
  }
  o.data = readablePicture(bytes);
}
