/*
 * Builds three side panels of the chart over the shared data module DMClt: the patient's photo,
 * the custom record buttons and the two signature pictures. The panels hold no patient of their
 * own: Refresh() reads the current one, where a CurId() of 0 or less means none, so it has to be
 * called again when the patient or the folder changes. showPicture() keeps the full-size image in
 * the label's "image" property beside the scaled pixmap, and shownImage() reads it back for the
 * signatures.
 */
#include "SidePanels.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "ChartPanels.h"
#include "DMCltFields.h"
#include "DMShared.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "Named.h"
#include "NoteClinAggiuntiveDlg.h"
#include "RecordButtons.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "RecOp.h"
#include "patient/PatientSession.h"
#include "signature/Signature.h"
#include "SqlDataSet.h"

namespace {

// Honours the action's enabled state, so that a double click cannot start a command the data
// module has disabled.
void runCommand(const char* name) {
  QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(name));
  if (a->isEnabled()) a->trigger();
}

QLabel* pictureLabel(const char* name, const QString& hint, QWidget* parent) {
  auto* l = ui::Named<QLabel>(name, parent);
  l->setToolTip(hint);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumSize(120, 60);
  // Scaling stays off because showPicture() fits the pixmap itself and keeps its proportions,
  // while the label would stretch it.
  l->setScaledContents(false);
  return l;
}

void showPicture(QLabel* l, const QImage& image) {
  // A null image empties the label and sets tag 0 but leaves the "image" property alone; a caller
  // that wants the old picture gone for shownImage() too must clear the property or hide the
  // label.
  if (image.isNull()) {
    l->clear();
    l->setProperty("tag", 0);
    return;
  }
  // The box is the label's size, but at least 120 x 60. A 600 x 200 picture in a label of 300 x
  // 200 becomes 300 x 100.
  l->setPixmap(QPixmap::fromImage(image).scaled(l->size().expandedTo(QSize(120, 60)), Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
  l->setProperty("image", image);
  l->setProperty("tag", 1);
}

// Prefers the full-size image to the pixmap, which showPicture() has scaled to the label. The
// pixmap serves when a picture was put on the label without the property.
QImage shownImage(const QLabel* l) {
  const QVariant v = l->property("image");
  if (v.isValid()) return v.value<QImage>();
  return l->pixmap().isNull() ? QImage() : l->pixmap().toImage();
}

}  // namespace

// --- photo

TPhotoPanel::TPhotoPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelFoto"));
  auto* layout = new QVBoxLayout(this);
  ToolbarFoto = new QToolBar(this);
  ToolbarFoto->setObjectName(QStringLiteral("ToolbarFoto"));
  for (const char* name : {"ActionAnFoto", "ActionAnVideo"})
    ToolbarFoto->addAction(dmshared::Command(*DMClt, QString::fromLatin1(name)));
  ImageFoto = pictureLabel("ImageFoto", QStringLiteral("Doppio click per ingrandire"), this);
  ImageFoto->installEventFilter(this);
  layout->addWidget(ToolbarFoto);
  layout->addWidget(ImageFoto, 1);
}

bool TPhotoPanel::eventFilter(QObject* o, QEvent* e) {
  if (o == ImageFoto && e->type() == QEvent::MouseButtonDblClick) {
    runCommand("ActionAnFotoZoom");
    // Handled here, so the label does not get the double click as well.
    return true;
  }
  return QWidget::eventFilter(o, e);
}

// The photo stays null without a patient, a record or a FOTO value, and also when the bytes do not
// decode as a picture. A null photo clears the label, so the last patient's picture does not
// linger.
void TPhotoPanel::Refresh() {
  ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
  QImage photo;
  if (dmshared::Patient(*DMClt).CurId() > 0 && an->active() && !an->isEmpty())
    if (ds::Field* f = an->findField(QStringLiteral("FOTO")); f && !f->isNull()) photo.loadFromData(f->asBytes());
  showPicture(ImageFoto, photo);
}

// --- registers

TRegistersPanel::TRegistersPanel(QWidget* parent, ds::SqlDataSet* imp) : QWidget(parent), FImp(imp) {
  setObjectName(QStringLiteral("PanelReg"));
  new QVBoxLayout(this);
  LoadButtons();
}

void TRegistersPanel::LoadButtons() {
  // The records dialog follows the masks: made again at the next click.
  delete RecordsDlg;
  RecordsDlg = nullptr;
  ds::SqlDataSet* imp = maskDataSet();
  const auto click = [this](QPushButton* b) { ButtonClicked(b); };
  try {
    // A missing mask dataset is thrown into the same handler as a failed load, so both end with
    // the default buttons.
    if (!imp) throw std::runtime_error("IBImpFunction");
    LoadRecordButtons(this, *imp, true, click, chart::ChartRegisterButtons());
  } catch (const std::exception& e) {
    // The designed buttons stay usable without the stored masks.
    WriteLogLine(QStringLiteral("Registrazioni varie: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    BuildRecordButtons(this, chart::DefaultMasks(chart::kDefaultPanelWidth, chart::ChartRegisterButtons()), true, click);
  }
  // Read back from the panel whichever way the buttons were made; Refresh() then gives the new
  // ones their bold and enabled state.
  Buttons = RecordButtons(this);
  Refresh();
}

ds::SqlDataSet* TRegistersPanel::maskDataSet() const {
  return FImp ? FImp : qobject_cast<ds::SqlDataSet*>(dmshared::FindComponent(*DMClt, QStringLiteral("IBImpFunction")));
}

// Bold and enabled are worked out apart: the counts need a patient, the enabled state also an open
// folder with a row. A failed count query is logged and costs nothing but bold marks.
void TRegistersPanel::Refresh() {
  const bool folder = dmshared::Patient(*DMClt).CurId() > 0 && dmshared::IBCart(*DMClt)->active() &&
                      !dmshared::IBCart(*DMClt)->isEmpty();
  QMap<int, int> counts;
  if (dmshared::Patient(*DMClt).CurId() > 0) {
    try {
      ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
      db::Query q(an->database(), an->transaction());
      // Gives one row per VIS_CLINICA value of this patient: three notes with the value 2 make
      // counts[2] = 3.
      q.setSQL(QStringLiteral("SELECT  COUNT(NOTE.VIS_CLINICA), NOTE.VIS_CLINICA FROM  NOTE GROUP BY  "
                              "NOTE.CODICE_CLIENTE,NOTE.VIS_CLINICA HAVING NOTE.CODICE_CLIENTE  = :CODICE_CLIENTE"));
      q.bind(QStringLiteral("CODICE_CLIENTE"), dmshared::Patient(*DMClt).CurId());
      q.execute();
      while (q.next()) counts[q.variant(1).toString().trimmed().toInt()] = q.variant(0).toInt();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Registrazioni varie: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
  }
  QList<int> tags;
  for (QPushButton* b : Buttons) tags << b->property("Tag").toInt();
  const QList<int> bold = chartpanels::RegisterTagsWithRecords(counts, tags);
  for (QPushButton* b : Buttons) {
    QFont f = b->font();
    f.setBold(bold.contains(b->property("Tag").toInt()));
    b->setFont(f);
    b->setEnabled(folder);
  }
}

void TRegistersPanel::ButtonClicked(QPushButton* button) {
  if (dmshared::Patient(*DMClt).CurId() <= 0) return;
  ds::SqlDataSet* imp = maskDataSet();
  // The dialog is reused from click to click, so rights, operator code, mask, patient and
  // transaction are set again before it is shown.
  if (!RecordsDlg) RecordsDlg = new TNoteClinAggiuntiveDlg(window());
  RecordsDlg->CanDelete = !(dmshared::OPAv(*DMClt) && dmshared::RecOpState(*DMClt).State.contains(TOpState::noCanc));
  RecordsDlg->RecOpSigla = dmshared::OPAv(*DMClt) ? dmshared::RecOpState(*DMClt).Sigla : QString();
  RecordsDlg->Prepara(button->property("MaskTag").toInt(), button->text(), dmshared::Patient(*DMClt).CurId(),
                      dmshared::IBAn(*DMClt)->database(), dmshared::IBAn(*DMClt)->transaction(), imp);
  if (!RecordsDlg->Carica()) return;
  RecordsDlg->exec();
  // The dialog may have changed the records, so the bold marks are counted again.
  Refresh();
}

// --- signatures

TSignaturePanel::TSignaturePanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelFirme"));
  auto* layout = new QVBoxLayout(this);
  ImageFirmaPaz = pictureLabel("ImageFirmaPaz", QStringLiteral("Raccogli la firma del paziente"), this);
  ImageFirmaMed = pictureLabel("ImageFirmaMed", QStringLiteral("Raccogli la firma del medico"), this);
  BtnFirmaPaz = new QPushButton(QStringLiteral("Firma paziente"), this);
  BtnFirmaPaz->setObjectName(QStringLiteral("BtnFirmaPaz"));
  BtnFirmaPaz->setToolTip(QStringLiteral("Acquisizione firma del paziente"));
  layout->addWidget(new QLabel(QStringLiteral("Paziente"), this));
  layout->addWidget(ImageFirmaPaz);
  layout->addWidget(BtnFirmaPaz);
  layout->addWidget(new QLabel(QStringLiteral("Medico"), this));
  layout->addWidget(ImageFirmaMed);
  layout->addStretch();
  // A hidden label stands for "no signature": PatientSignature() and OperatorSignature() return a
  // null image for it.
  ImageFirmaPaz->hide();
  ImageFirmaMed->hide();
  for (QLabel* l : {ImageFirmaPaz, ImageFirmaMed}) l->installEventFilter(this);
  connect(BtnFirmaPaz, &QPushButton::clicked, this, &TSignaturePanel::FirmaPaziente);
}

bool TSignaturePanel::eventFilter(QObject* o, QEvent* e) {
  // A click on a shown picture takes that signature again. The event is still passed on to the
  // label.
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == ImageFirmaPaz) FirmaPaziente();
    else if (o == ImageFirmaMed) FirmaMedico();
  }
  return QWidget::eventFilter(o, e);
}

void TSignaturePanel::Refresh() {
  if (dmshared::Patient(*DMClt).CurId() <= 0) {
    showPicture(ImageFirmaMed, QImage());
    ImageFirmaMed->hide();
    return;
  }
  // The active operator's code comes first; without operators, or with an empty code, the folder's
  // DOTTORE decides whose signature is loaded.
  const QString op = dmshared::OPAv(*DMClt) && !dmshared::RecOpState(*DMClt).Sigla.isEmpty()
                         ? dmshared::RecOpState(*DMClt).Sigla
                         : FieldText(dmshared::IBCart(*DMClt), "DOTTORE");
  QImage image;
  bool found = false;
  try {
    found = !op.isEmpty() && dmshared::CaricaFirmaMedico(*DMClt, image, op) && !image.isNull();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Firma del medico: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  // When nothing is found the label keeps what it shows, including a signature just taken through
  // FirmaMedico().
  if (found) {
    showPicture(ImageFirmaMed, image);
    ImageFirmaMed->show();
  }
}

void TSignaturePanel::FirmaPaziente() {
  if (dmshared::Patient(*DMClt).CurId() <= 0) return;
  TQuorDevice& device = dmshared::QuorDevice(*DMClt);
  if (!device.isdevice()) return ui::showMessage(QStringLiteral("Nessun device di acquisizione configurato"));
  try {
    device.FirmaDocumento(
        window(), ImageFirmaPaz, BtnFirmaPaz, QString(),
        FieldText(dmshared::IBAn(*DMClt), "COGNOME") + QLatin1Char(' ') + FieldText(dmshared::IBAn(*DMClt), "NOME"),
        QStringLiteral("Cartella clinica"));
    if (!ImageFirmaPaz->pixmap().isNull()) {
      // shownImage() prefers the property, so it is renewed from the new pixmap; otherwise an
      // earlier signature would be returned.
      ImageFirmaPaz->setProperty("image", ImageFirmaPaz->pixmap().toImage());
      ImageFirmaPaz->show();
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TSignaturePanel::FirmaMedico() {
  TQuorDevice& device = dmshared::QuorDevice(*DMClt);
  try {
    // Without a configured device the signature comes from a picture file. A cancelled choice or a
    // file that does not load as an image returns early and leaves the present signature
    // untouched.
    if (device.Configured()) {
      device.FirmaDocumento(window(), ImageFirmaMed);
      if (!ImageFirmaMed->pixmap().isNull()) ImageFirmaMed->setProperty("image", ImageFirmaMed->pixmap().toImage());
    } else {
      const QString file = ui::openFileName(QString(), QStringLiteral("Immagini (*.png *.jpg *.jpeg *.bmp)"), QStringLiteral("Firma del medico"));
      if (file.isEmpty()) return;
      QImage image(file);
      if (image.isNull()) return ui::error(QStringLiteral("Il file scelto non è un'immagine: %1").arg(file));
      showPicture(ImageFirmaMed, image);
    }
    ImageFirmaMed->show();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TSignaturePanel::StampaEseguita(int wParam) {
  if (wParam != 0 || dmshared::Firma(*DMClt).Wacom()) return;
  showPicture(ImageFirmaPaz, QImage());
  // showPicture() leaves the property on a null image, so the old signature is removed here; an
  // invalid QVariant deletes a dynamic property.
  ImageFirmaPaz->setProperty("image", QVariant());
  ImageFirmaPaz->hide();
  BtnFirmaPaz->show();
}

// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// whole panel is closed, and a signature already taken would then be lost to the report.
QImage TSignaturePanel::PatientSignature() const { return ImageFirmaPaz->isHidden() ? QImage() : shownImage(ImageFirmaPaz); }
QImage TSignaturePanel::OperatorSignature() const { return ImageFirmaMed->isHidden() ? QImage() : shownImage(ImageFirmaMed); }
