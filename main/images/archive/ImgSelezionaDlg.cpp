/*
 * Lets the user pick one image of a dataset from a strip of thumbnails and hands the choice back
 * through AutoID. The caller sets AutoID and onlyFileImg, runs Fill to load the strip and then
 * TerminateThread to mark the image already linked. The constructor loads nothing, so the view
 * stays empty until Fill. The result is written in done, and only on acceptance.
 */
#include "ImgSelezionaDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSet.h"
#include "Prompter.h"
#include "ThumbStrip.h"
#include "ThumbView.h"

TImgSelezionaDlg::TImgSelezionaDlg(TDMClt& dm, ds::DataSet& images, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_images(images) {
  setObjectName(QStringLiteral("TImgSelezionaDlg"));
  setWindowTitle(QStringLiteral("Seleziona immagine (Doppio click per confermare l'immagine)"));
  resize(553, 450);
  auto* v = new QVBoxLayout(this);
  ImageEnMView = new imaging::ThumbView(this);
  ImageEnMView->setObjectName(QStringLiteral("ImageEnMView"));
  ImageEnMView->setThumbSize(QSize(120, 110));
  ImageEnMView->setDragEnabled(false);
  v->addWidget(ImageEnMView, 1);
  auto* h = new QHBoxLayout;
  CheckBox1 = new QCheckBox(QStringLiteral("Elimina collegamenti all'immagine"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->hide();
  Button1 = new QPushButton(QStringLiteral("Aggiorna"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  BtnOK = new QPushButton(QStringLiteral("OK"), this);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnOK->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  h->addWidget(CheckBox1);
  h->addStretch(1);
  h->addWidget(Button1);
  h->addWidget(BtnOK);
  h->addWidget(BtnCancel);
  v->addLayout(h);
  // The strip keeps working on ImageEnMView; as a member it is destroyed before QDialog deletes
  // its child widgets, so the view outlives it.
  m_strip = std::make_unique<TThumbStrip>(*ImageEnMView, &m_dm);
  connect(Button1, &QPushButton::clicked, this, [this] { Fill(); });
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click confirms, after the click's own handling.
  connect(ImageEnMView, &imaging::ThumbView::thumbDoubleClicked, this,
          [this](int) { QTimer::singleShot(0, BtnOK, &QPushButton::click); });
}

TImgSelezionaDlg::~TImgSelezionaDlg() = default;

void TImgSelezionaDlg::Fill() {
  m_strip->Clear();
  if (!m_images.active()) m_images.open();
  dmshared::FillThumbView2(m_dm, *m_strip, m_images, 0, nullptr);
  // Drops any selection left by the fill, so OK without a pick keeps the caller's AutoID.
  ImageEnMView->selectThumb(-1);
}

void TImgSelezionaDlg::TerminateThread() {
  if (AutoID == 0) return;
  CheckBox1->show();
  ImageEnMView->selectThumb(ImageEnMView->indexOfId(AutoID));
}

void TImgSelezionaDlg::done(int r) {
  if (r == QDialog::Accepted) {
    // isHidden tells whether TerminateThread offered the removal; a ticked box wins over a
    // selected thumbnail.
    if (!CheckBox1->isHidden() && CheckBox1->isChecked()) {
      AutoID = 0;
    } else if (const int i = ImageEnMView->selectedIndex(); i >= 0) {
      TAddListInfo* info = m_strip->ThumbInfo(i);
      // An empty FPath marks an image held in the database.
      if (onlyFileImg && info && info->FPath.isEmpty()) {
        ui::error(QStringLiteral("La funzione supporta solo immagini su file non non immagini su database"));
        return;  // stays open
      }
      AutoID = ImageEnMView->thumbId(i);
    }
  }
  QDialog::done(r);
}
