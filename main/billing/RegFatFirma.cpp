// The invoice editor's page "Firma paziente": the patient's signature from the
// tablet queue (TabletSignatures.h) or handed in by the data module, drawn into the
// report's "Firma*" pictures; "Genera Pdf" stores the signed PDF and then removes
// the signature from the queue; "Elimina informazioni firma" removes it.
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DMShared.h"
#include "PrintMenu.h"
#include "documents/DocumentCommands.h"
#include "RegFat.h"

// Creates the page's widgets, then the tablet helper, and last puts the page into its unsigned
// state. The order matters: m_tablet is handed ButtonEliminaFirma, and the closing MostraFirma
// touches the picture, the panel and three of the buttons, so they must exist by then.
void TRegFatDlg::BuildPageFirma() {
  PageFirma = new QWidget(PageControl1);
  PageFirma->setObjectName(QStringLiteral("PageFirma"));
  auto* l = new QVBoxLayout(PageFirma);
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), PageFirma);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog a push button is auto-default, so Enter typed in a field could press it.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  ButtonFirma = button("ButtonFirma", "Firma");
  ButtonQR = button("ButtonQR", "QR");
  ButtonGeneraPdf = button("ButtonGeneraPdf", "Genera Pdf");
  ButtonEliminaFirma = button("ButtonEliminaFirma", "Elimina informazioni firma");
  buttons->addStretch();
  l->addLayout(buttons);
  PanelQR = new QLabel(PageFirma);
  PanelQR->setObjectName(QStringLiteral("PanelQR"));
  PanelQR->setWordWrap(true);
  PanelQR->setText(QStringLiteral("Il paziente ha  firmato tramite la Modulistica Digitale.\nUna volta generato il pdf e "
                                  "memorizzato fra i documenti la firma del paziente viene cancellata dalla memoria."));
  l->addWidget(PanelQR);
  ImageFirma = new QLabel(PageFirma);
  ImageFirma->setObjectName(QStringLiteral("ImageFirma"));
  ImageFirma->setMinimumHeight(120);
  l->addWidget(ImageFirma, 1);
  PageControl1->addTab(PageFirma, QStringLiteral("Firma paziente"));
  connect(ButtonFirma, &QPushButton::clicked, this, &TRegFatDlg::FirmaDevice);
  connect(ButtonQR, &QPushButton::clicked, this, [this] { dmshared::Command(*dm, QStringLiteral("ActionQRPrev"))->trigger(); });
  connect(ButtonGeneraPdf, &QPushButton::clicked, this, &TRegFatDlg::GeneraPdfFirmato);
  connect(ButtonEliminaFirma, &QPushButton::clicked, this, &TRegFatDlg::EliminaFirmaTablet);
  // The helper hands a signature back through this callback, so a signature from the tablet takes
  // the same path as the empty start state below.
  m_tablet = std::make_unique<TFirmaTabletEditore>(
      *dm, ButtonEliminaFirma, [this](const QByteArray& png, bool decoded) { MostraFirma(png, decoded); }, true);
  // MostraFirma does not touch this button, so its hidden start state is set here.
  ButtonEliminaFirma->setVisible(false);
  MostraFirma(QByteArray(), true);
}

// Switches the page between signed and unsigned. The bytes count as a signature when they are
// decoded, not empty and load as PNG; otherwise m_firma is emptied too, so an earlier signature
// does not stay behind an empty picture.
void TRegFatDlg::MostraFirma(const QByteArray& png, bool decoded) {
  QPixmap pic;
  const bool shown = decoded && !png.isEmpty() && pic.loadFromData(png, "PNG");
  m_firma = shown ? png : QByteArray();
  // Before the first layout the label may have no useful width, so 400 stands in. The picture
  // keeps its proportions: 300x100 in a label 600 wide becomes 360x120.
  ImageFirma->setPixmap(shown ? pic.scaled(ImageFirma->width() > 10 ? ImageFirma->width() : 400, 120, Qt::KeepAspectRatio)
                              : QPixmap());
  ImageFirma->setVisible(shown);
  PanelQR->setVisible(shown);
  ButtonGeneraPdf->setEnabled(shown);
  ButtonFirma->setVisible(!shown);
  ButtonQR->setVisible(!shown);
}

// The device draws into the page's picture, which the report's "Firma*" objects print.
void TRegFatDlg::FirmaDevice() {
  const QByteArray png = FirmaDocumentoDevicePng(*dm, this, ImageFirma, ButtonFirma);
  // An empty result leaves the signature held so far.
  if (!png.isEmpty()) m_firma = png;
}

// Needs BuildPageFirma to have run, as m_tablet is created there.
void TRegFatDlg::VerificaFirmaTablet(const QString& strfirma) { m_tablet->Verifica(strfirma); }

void TRegFatDlg::EliminaFirmaTablet() { m_tablet->Elimina(); }

void TRegFatDlg::GeneraPdfFirmato() { m_tablet->GeneraPdf(); }
