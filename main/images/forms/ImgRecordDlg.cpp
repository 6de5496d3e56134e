/*
 * Edits one image row and, for a new picture, settles where it will be stored. Execute runs
 * Prepare, shows the dialog modally and hands the outcome to Finish, which posts or cancels the
 * row. EXTFILE carries the storage choice: empty means the database, a leading '-' means FTP, and
 * other text names a file. The storage buttons and the move buttons change it through setExtFile,
 * which keeps the row and the edit box equal. Preview, folders and the source fields such as
 * fileOrig and fileAlias must be set before Execute, because Prepare reads them once.
 */
#include "ImgRecordDlg.h"
#include "ImgFullScreen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "Alias.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DataSet.h"
#include "SqlDataSet.h"
#include "Folders.h"
#include "QsLocale.h"
#include "TFrameZone_panel.h"
#include "UserRegistry.h"

namespace {

// Holds the "fileorig" flag, read by Prepare and written by Finish, so the choice to keep the
// original carries over to the next new picture.
const char* kRegKey = "\\software\\quor software\\lumetra";

// Returns the same pointer with its own type, so a control can be created, named and assigned in
// one expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The data file's own SAVETO overrides the general one in IB_IMPIMG; an empty value means no
// override.
QString effectiveSaveTo(TDMClt& dm) {
  const QString own = FieldText(dmshared::IBFile(dm), "SAVETO");
  return own.isEmpty() ? FieldText(dmshared::IB_IMPIMG(dm), "SAVETO") : own;
}

}  // namespace

// Builds and wires the controls without reading the row's values, which is left to Prepare. The
// data module and the data set are kept by reference, so both must outlive the dialog.
TImgRecordDlg::TImgRecordDlg(QWidget* owner, TDMClt& dm, ds::DataSet& images)
    : QDialog(owner), m_dm(dm), m_images(images) {
  setObjectName(QStringLiteral("ImgRecordDlg"));
  setWindowTitle(QStringLiteral("Dati Immagine"));
  DBEditZone = named(new QLineEdit(this), "DBEditZone");
  FrameZone_panel1 = named(new TFrameZone_panel(this), "FrameZone_panel1");
  dxDBDateEdit1 = named(new QDateEdit(this), "dxDBDateEdit1");
  dxDBDateEdit1->setCalendarPopup(true);
  dxDBDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  DBEditCommento = named(new QLineEdit(this), "DBEditCommento");
  DBEditFile = named(new QLineEdit(this), "DBEditFile");
  DBEdit1 = named(new QLineEdit(this), "DBEdit1");
  DBEdit2 = named(new QLineEdit(this), "DBEdit2");
  LabelCartella = named(new QLabel(QStringLiteral("Cartella"), this), "LabelCartella");
  ComboBoxEx1 = named(new QComboBox(this), "ComboBoxEx1");

  PanelEdit = named(new QFrame(this), "PanelEdit");
  LabelStato = named(new QLabel(PanelEdit), "LabelStato");
  BtnSpostaFile = named(new QPushButton(QStringLiteral("Sposta su file"), PanelEdit), "BtnSpostaFile");
  BtnSpostaDb = named(new QPushButton(QStringLiteral("Sposta su database"), PanelEdit), "BtnSpostaDb");
  // Both move buttons start hidden; Prepare shows the one that fits where the picture is now.
  BtnSpostaFile->hide();
  BtnSpostaDb->hide();
  auto* pe = new QHBoxLayout(PanelEdit);
  pe->addWidget(LabelStato, 1);
  pe->addWidget(BtnSpostaFile);
  pe->addWidget(BtnSpostaDb);

  PanelInsert = named(new QFrame(this), "PanelInsert");
  RadioFile = named(new QRadioButton(QStringLiteral("Memorizza l'immagine come file esterno"), PanelInsert), "RadioFile");
  RadioDb = named(new QRadioButton(QStringLiteral("Memorizza l'immagine internamento al database"), PanelInsert), "RadioDb");
  RadioOrig = named(new QRadioButton(QStringLiteral("Conserva il file originale dell'immagine"), PanelInsert), "RadioOrig");
  RadioFtp = named(new QRadioButton(QStringLiteral("Memorizza l'immagine su ftp"), PanelInsert), "RadioFtp");
  RadioFile->setChecked(true);
  // Shown by Prepare only when there is a source file to link to. LinkChosen and Finish rely on
  // this hidden state.
  RadioOrig->hide();
  ComboBoxSigned = named(new QComboBox(PanelInsert), "ComboBoxSigned");
  ComboBoxSigned->addItems({QStringLiteral("Non applicare impronta e/o firma digitale"), QStringLiteral("Applica Firma digitale"),
                            QStringLiteral("Applica Firma digitale e archivia"), QStringLiteral("Memorizza impronta")});
  ImageEnView1 = named(new QLabel(PanelInsert), "ImageEnView1");
  ImageEnView1->setMinimumSize(200, 150);
  ImageEnView1->setAlignment(Qt::AlignCenter);
  LabelSize = named(new QLabel(PanelInsert), "LabelSize");
  LabelSize->setToolTip(QStringLiteral("Clicca per ridimensionare"));
  sbScale = named(new QSlider(Qt::Horizontal, PanelInsert), "sbScale");
  // The slider is a percentage of the original size, and 100 means no shrinking.
  sbScale->setRange(0, 100);
  sbScale->setValue(100);
  sbScale->setPageStep(10);
  sbScale->setToolTip(QStringLiteral("Pg Su, Pg Giu -10%, frecce -1%"));
  sbScale->hide();
  auto* pi = new QVBoxLayout(PanelInsert);
  // The casts give the braced list one element type; with mixed pointer types the loop would not
  // compile.
  for (QWidget* w : {static_cast<QWidget*>(RadioFile), static_cast<QWidget*>(RadioDb), static_cast<QWidget*>(RadioOrig),
                     static_cast<QWidget*>(RadioFtp), static_cast<QWidget*>(ComboBoxSigned),
                     static_cast<QWidget*>(ImageEnView1), static_cast<QWidget*>(LabelSize),
                     static_cast<QWidget*>(sbScale)})
    pi->addWidget(w);

  BtnOk = named(new QPushButton(QStringLiteral("&Ok"), this), "BtnOk");
  BtnOk->setDefault(true);
  BtnAnnulla = named(new QPushButton(QStringLiteral("&Annulla"), this), "BtnAnnulla");
  BtnEsplora = named(new QPushButton(QStringLiteral("..."), this), "BtnEsplora");
  BtnEsplora->setToolTip(QStringLiteral("Esplora file"));
  BtnEsplora->hide();
  LabelFile = named(new QLabel(this), "LabelFile");
  LabelFile->hide();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Zona"), DBEditZone);
  form->addRow(FrameZone_panel1);
  form->addRow(QStringLiteral("Data"), dxDBDateEdit1);
  form->addRow(QStringLiteral("Commento"), DBEditCommento);
  form->addRow(QStringLiteral("File"), DBEditFile);
  form->addRow(QStringLiteral("DPI"), DBEdit1);
  form->addRow(QStringLiteral("TAG"), DBEdit2);
  form->addRow(LabelCartella, ComboBoxEx1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BtnEsplora);
  bottom->addWidget(LabelFile, 1);
  bottom->addStretch();
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnAnnulla);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(PanelEdit);
  v->addWidget(PanelInsert);
  v->addLayout(bottom);

  // Creation: the FTP choice only with a server.
  RadioFtp->setVisible(!dmshared::FtpStoreHost(m_dm).isEmpty());

  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // These use clicked, which setChecked does not emit, so Prepare and the move methods can set a
  // button without running its choose method.
  connect(RadioFile, &QRadioButton::clicked, this, [this] { chooseFile(); });
  connect(RadioDb, &QRadioButton::clicked, this, [this] { chooseDb(); });
  connect(RadioOrig, &QRadioButton::clicked, this, [this] { chooseOrig(); });
  connect(RadioFtp, &QRadioButton::clicked, this, [this] { chooseFtp(); });
  connect(BtnSpostaFile, &QPushButton::clicked, this, [this] { spostaSuFile(); });
  connect(BtnSpostaDb, &QPushButton::clicked, this, [this] { spostaSuDb(); });
  connect(sbScale, &QSlider::valueChanged, this, [this] { refreshSize(); });
  connect(BtnEsplora, &QPushButton::clicked, this, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(LabelFile->text()).absolutePath()));
  });
  // The combo index is used directly on m_folders, so Prepare must add the entries in the same
  // order.
  connect(ComboBoxEx1, &QComboBox::activated, this, [this](int i) {
    if (m_loading || i < 0 || i >= int(m_folders.size())) return;
    // A row being inserted is already writable; only a browsed one has to enter edit state first.
    if (m_images.state() == ds::State::Browse) m_images.edit();
    m_images.fieldByName(QStringLiteral("NUMERO_CARTELLA")).setValue(m_folders[size_t(i)].second);
  });
  // A QLabel has no clicked signal, so mouse releases on these two are caught in eventFilter.
  LabelSize->installEventFilter(this);
  ImageEnView1->installEventFilter(this);
}

void TImgRecordDlg::SetPreview(const QImage& picture, bool thumbnail) {
  m_preview = picture;
  m_thumbnail = thumbnail;
  ImageEnView1->setPixmap(picture.isNull() ? QPixmap()
                                           : QPixmap::fromImage(picture.scaled(ImageEnView1->minimumSize(),
                                                                               Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // The size is the whole picture's: a thumbnail only stands in for it.
  if (thumbnail && !fileOrig.isEmpty()) {
    // The file is decoded to learn its dimensions. The 1-bit picture that replaces m_preview
    // carries only that width and height, at little memory cost, for the scale and size label; its
    // pixels are not meant to be shown.
    const QSize whole = QImage(settings::nativePath(fileOrig)).size();
    if (whole.isValid()) m_preview = QImage(whole, QImage::Format_Mono);
  }
}

void TImgRecordDlg::SetFolders(const TImgFolderEntries& folders) { m_folders = folders; }

// Builds an automatic name and turns it into an alias. Aliases starting with '+' or ':' get
// backslashes, and the FTP form changes '+' to '-': "+x/y.jpg" becomes "+x\y.jpg", or "-x\y.jpg"
// for FTP.
QString TImgRecordDlg::freshAlias(bool ftpForm) {
  QString a = dmshared::Alias(m_dm)->PathToAlias(dmshared::NomeAutoSalvataggio(m_dm, isFtp));
  if (a.startsWith(QLatin1Char('+')) || a.startsWith(QLatin1Char(':'))) a.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (ftpForm && a.startsWith(QLatin1Char('+'))) a[0] = QLatin1Char('-');
  return a;
}

// Writes the row and the edit box together, since Finish takes EXTFILE from the box and would
// otherwise put an old value back. Empty text is stored as null.
void TImgRecordDlg::setExtFile(const QString& value) {
  if (m_images.state() == ds::State::Browse) m_images.edit();
  m_images.fieldByName(QStringLiteral("EXTFILE")).setValue(value.isEmpty() ? QVariant() : QVariant(value));
  DBEditFile->setText(value);
}

// Loads the row into the controls and applies the stored preferences. A stored row stops after
// step 5; the later steps concern a new picture only. m_loading stays set meanwhile so that the
// folder handler does not write to the row.
void TImgRecordDlg::Prepare() {
  m_loading = true;
  const bool inserting = m_images.state() == ds::State::Insert;
  // Row values into the editors.
  DBEditZone->setText(FieldText(&m_images, "ZONA"));
  const QDate d = m_images.fieldByName(QStringLiteral("DATA")).asDate();
  // A row without a valid date shows today's, and Finish stores that date on OK.
  dxDBDateEdit1->setDate(d.isValid() ? d : QDate::currentDate());
  DBEditCommento->setText(FieldText(&m_images, "COMMENTO"));
  DBEditFile->setText(FieldText(&m_images, "EXTFILE"));
  DBEdit1->setText(FieldText(&m_images, "DPI"));
  DBEdit2->setText(FieldText(&m_images, "TAG"));
  // 1.
  FrameZone_panel1->SetZone(DBEditZone);
  // 2.
  const QString ext = FieldText(&m_images, "EXTFILE");
  // The place is read from EXTFILE alone. A picture on FTP offers neither move, a file can go to
  // the database, and a picture in the database can go to a file.
  if (!ext.isEmpty()) {
    LabelStato->setText(LoadLocalizedString(45150));
    if (ext.startsWith(QLatin1Char('-'))) {
      BtnSpostaFile->hide();
      BtnSpostaDb->hide();
      LabelStato->setText(QStringLiteral("L'immagine è memorizzata su ftp"));
    } else {
      BtnSpostaDb->show();
    }
  } else {
    LabelStato->setText(LoadLocalizedString(45149));
    BtnSpostaFile->show();
    DBEditFile->setEnabled(false);
  }
  // 3.
  if (m_folders.size() > 1) {
    ComboBoxEx1->clear();
    // If no folder matches NUMERO_CARTELLA the first entry is displayed, but the row changes only
    // when the user picks one.
    int sel = 0;
    for (size_t i = 0; i < m_folders.size(); ++i) {
      ComboBoxEx1->addItem(m_folders[i].first, m_folders[i].second);
      if (m_folders[i].second == FieldInt(&m_images, "NUMERO_CARTELLA")) sel = int(i);
    }
    ComboBoxEx1->setCurrentIndex(sel);
  } else {
    // With one folder or none there is nothing to choose.
    LabelCartella->hide();
    ComboBoxEx1->hide();
  }
  // 4.
  PanelEdit->setVisible(!inserting);
  PanelInsert->setVisible(inserting);
  ComboBoxSigned->setVisible(inserting);
  const QString signedImg = FieldText(dmshared::IBIMP_CLIN(m_dm), "SIGNED_IMG");
  // The number is an index into the four signing choices, so it is held to 0..3: "7" selects 3,
  // and empty or non-numeric text selects 0.
  ComboBoxSigned->setCurrentIndex(signedImg.isEmpty() ? 0 : std::clamp(signedImg.toInt(), 0, 3));
  if (!inserting) {
    // 5.
    if (!ext.isEmpty()) {
      // The resolved path goes into LabelFile, whose text BtnEsplora later uses to find the folder
      // to open.
      const QString path = settings::nativePath(dmshared::Alias(m_dm)->AliasToPath(ext));
      LabelFile->setText(path);
      LabelFile->setToolTip(path);
      LabelFile->show();
      BtnEsplora->show();
    }
    m_loading = false;
    return;
  }
  // 6.
  if (!m_preview.isNull()) {
    // A limit of 0 means that side is not limited.
    const int maxW = FieldInt(dmshared::IB_IMPIMG(m_dm), "MAXSIZEW"),
              maxH = FieldInt(dmshared::IB_IMPIMG(m_dm), "MAXSIZEH");
    int pos = 100;
    // With MAXSIZEW 1000 and a picture 4000 pixels wide, the scale starts at 25.
    if (maxW != 0 && maxW < m_preview.width()) pos = int(std::lround(maxW * 100.0 / m_preview.width()));
    if (maxH != 0 && maxH < m_preview.height()) pos = int(std::lround(maxH * 100.0 / m_preview.height()));
    sbScale->setValue(pos);
    sbScale->setVisible(pos < 100 && !videoSource);
    // Called directly because the slider emits valueChanged only on a real change, and setting 100
    // over 100 would leave the label empty.
    refreshSize();
  } else {
    LabelSize->hide();
  }
  if (videoSource) RadioDb->setEnabled(false);
  // 7.
  bool keep = false;
  if (!fileOrig.isEmpty()) {
    RadioOrig->show();
    settings::UserRegistry reg;
    // Without a saved flag keep stays false, so the link is offered but not preselected and SAVETO
    // decides.
    if (reg.OpenKeyReadOnly(QString::fromLatin1(kRegKey)) && reg.ValueExists(QStringLiteral("fileorig"))) {
      keep = reg.ReadBool(QStringLiteral("fileorig"));
      RadioOrig->setChecked(keep);
    }
  }
  // 8.
  if (!keep) {
    // SAVETO maps "1" to a file, "0" and "2" to the database and "3" to FTP. Other values leave
    // every button clear, so the user has to choose.
    const QString s = effectiveSaveTo(m_dm);
    if (s == QLatin1String("1")) RadioFile->setChecked(true);
    else if (s == QLatin1String("0") || s == QLatin1String("2")) RadioDb->setChecked(true);
    else if (s == QLatin1String("3")) RadioFtp->setChecked(true);
    else {
      // An exclusive group does not let its checked button be cleared, so exclusivity is switched
      // off first and restored only once all four are clear.
      for (QRadioButton* r : {RadioFile, RadioDb, RadioOrig, RadioFtp}) r->setAutoExclusive(false), r->setChecked(false);
      for (QRadioButton* r : {RadioFile, RadioDb, RadioOrig, RadioFtp}) r->setAutoExclusive(true);
    }
    // 9.
    if (RadioFile->isChecked() || RadioFtp->isChecked()) {
      // A name supplied in fileAlias is preferred to a generated one. For FTP only its leading '+'
      // changes to '-', so the rest of the name is kept.
      QString v = fileAlias.isEmpty() ? freshAlias(false) : fileAlias;
      if (RadioFtp->isChecked() && v.startsWith(QLatin1Char('+'))) v[0] = QLatin1Char('-');
      setExtFile(v);
      DBEditFile->setEnabled(true);
    } else if (RadioDb->isChecked()) {
      setExtFile(QString());
      DBEditFile->setEnabled(false);
    }
  } else {
    // A link stores the source's own path, so the name is not editable.
    setExtFile(fileOrig);
    DBEditFile->setEnabled(false);
  }
  m_loading = false;
}

void TImgRecordDlg::refreshSize() {
  if (m_preview.isNull()) return;
  const int w = m_preview.width(), h = m_preview.height(), pos = sbScale->value();
  if (pos >= 100) {
    LabelSize->setText(QString::asprintf("dim. %d x %d", w, h));
  } else {
    const int nw = int(std::lround(w * pos / 100.0));
    // The height follows from the rounded width to keep the proportions: 4000 x 3000 at 33 gives
    // 1320, then 3000 * 1320 / 4000 = 990.
    const int nh = w > 0 ? int(std::lround(double(h) * nw / w)) : 0;
    LabelSize->setText(QString::asprintf("%d %d (%d%%)", nw, nh, pos));
  }
}

void TImgRecordDlg::chooseFile() {
  setExtFile(fileAlias.isEmpty() ? freshAlias(false) : fileAlias);
  DBEditFile->setEnabled(true);
}
void TImgRecordDlg::chooseDb() {
  setExtFile(QString());
  DBEditFile->setEnabled(false);
}
void TImgRecordDlg::chooseOrig() {
  setExtFile(fileOrig);
  DBEditFile->setEnabled(false);
}
// Unlike chooseFile, this generates a new name each time and does not use fileAlias.
void TImgRecordDlg::chooseFtp() {
  setExtFile(freshAlias(true));
  DBEditFile->setEnabled(true);
}

// Changes the row, the controls and IsModifiedImg; no picture data is moved here. The name is kept
// in fileAlias, so going to the database and back gives the same file name again.
void TImgRecordDlg::spostaSuFile() {
  if (fileAlias.isEmpty()) fileAlias = freshAlias(false);
  setExtFile(fileAlias);
  IsModifiedImg = true;
  BtnSpostaFile->hide();
  BtnSpostaDb->show();
  LabelStato->setText(LoadLocalizedString(45150));
  DBEditFile->setEnabled(true);
  RadioFile->setChecked(true);
}

// EXTFILE is read before it is cleared, and saved in fileAlias and fileOrig where these are empty,
// so the former location is still known after the move.
void TImgRecordDlg::spostaSuDb() {
  const QString ext = FieldText(&m_images, "EXTFILE");
  if (fileAlias.isEmpty()) fileAlias = ext;
  if (fileOrig.isEmpty()) fileOrig = ext;
  setExtFile(QString());
  IsModifiedImg = true;
  BtnSpostaDb->hide();
  BtnSpostaFile->show();
  LabelStato->setText(LoadLocalizedString(45149));
  DBEditFile->setEnabled(false);
  // Checked even though its panel is hidden for a stored row, because DatabaseChosen reads this
  // button.
  RadioDb->setChecked(true);
}

void TImgRecordDlg::Finish(bool ok) {
  if (!ok) {
    // Also undoes what setExtFile and the folder combo wrote to the row while the dialog was open.
    if (m_images.state() != ds::State::Browse) m_images.cancel();
    return;
  }
  if (m_images.state() == ds::State::Browse) m_images.edit();
  // Fields missing from the data set are skipped, and empty text becomes null. The calls below cut
  // ZONA to 23 characters, COMMENTO to 60 and TAG to 100.
  auto set = [this](const char* field, const QString& v) {
    if (ds::Field* f = m_images.findField(QString::fromLatin1(field))) f->setValue(v.isEmpty() ? QVariant() : QVariant(v));
  };
  set("ZONA", DBEditZone->text().left(23));
  m_images.fieldByName(QStringLiteral("DATA")).setValue(dxDBDateEdit1->date());
  set("COMMENTO", DBEditCommento->text().left(60));
  set("EXTFILE", DBEditFile->text().trimmed());
  set("DPI", DBEdit1->text().trimmed());
  set("TAG", DBEdit2->text().left(100));
  m_images.post();
  // The flag is saved only when the link was on offer, so editing a stored row does not overwrite
  // it. isHidden is used because isVisible would be false for every control once the dialog has
  // closed.
  if (!RadioOrig->isHidden()) {
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(kRegKey), true)) reg.WriteBool(QStringLiteral("fileorig"), RadioOrig->isChecked());
  }
}

// Both clicks act on release, and the event still goes on to the base class. Clicking the size
// label reveals the slider even when no limit asked for shrinking.
bool TImgRecordDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelSize && event->type() == QEvent::MouseButtonRelease) sbScale->show();
  if (watched == ImageEnView1 && event->type() == QEvent::MouseButtonRelease && !m_preview.isNull()) {
    // the whole picture: the file a thumbnail stands for, else the preview's own copy
    const QImage whole = m_thumbnail && !fileOrig.isEmpty() ? QImage(settings::nativePath(fileOrig)) : m_preview;
    if (!whole.isNull()) ShowFullScreen({whole}, this);
  }
  return QDialog::eventFilter(watched, event);
}

bool TImgRecordDlg::Execute() {
  Prepare();
  const bool ok = exec() == QDialog::Accepted;
  Finish(ok);
  return ok;
}

int TImgRecordDlg::Scale() const { return sbScale->value(); }
int TImgRecordDlg::Signing() const { return ComboBoxSigned->currentIndex(); }
// A hidden button never counts as a choice, whatever its checked state.
bool TImgRecordDlg::LinkChosen() const { return !RadioOrig->isHidden() && RadioOrig->isChecked(); }
bool TImgRecordDlg::DatabaseChosen() const { return RadioDb->isChecked(); }
bool TImgRecordDlg::FtpChosen() const { return RadioFtp->isChecked(); }
bool TImgRecordDlg::FileChosen() const { return RadioFile->isChecked(); }
