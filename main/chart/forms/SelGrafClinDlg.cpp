/*
 * Shows the graphic backgrounds of one chart module as thumbnails, to pick one or, in edit mode,
 * to add, replace, rename or delete them. The first showing runs Mostra, which reads the module's
 * rows from the store into m_rows and rebuilds the thumbnails. Commands find their target by the
 * name under the selected thumbnail, change the store, then reload the list or patch it in place.
 * MODULO chooses the module, and NOME carries the chosen name in and out. Button commands go
 * through Run, which turns exceptions into a message.
 */
#include "SelGrafClinDlg.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMCltFields.h"
#include "DMShared.h"
#include "LogFile.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "ThumbView.h"

namespace {

// Path of the zone text file next to a picture. Just the last suffix is replaced: "cuore.v2.jpg"
// gives "cuore.v2.txt" in the same folder. Whether the file exists is not checked here.
QString zoneFileOf(const QString& picture) {
  const QFileInfo fi(picture);
  return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".txt"));
}

}  // namespace

// DMClt is dereferenced for the store's database and transaction, so it must be set before the
// dialog is built.
TSelGrafClinDlg::TSelGrafClinDlg(QWidget* parent)
    : QDialog(parent), m_store(dmshared::ConfigDatabase(*DMClt), dmshared::ConfigTransaction(*DMClt)) {
  setObjectName(QStringLiteral("TSelGrafClinDlg"));
  PanelModulo = new QWidget(this);
  PanelModulo->setObjectName(QStringLiteral("PanelModulo"));
  auto* top = new QHBoxLayout(PanelModulo);
  top->addWidget(new QLabel(QStringLiteral("Modulo"), PanelModulo));
  ComboModuli = new QComboBox(PanelModulo);
  ComboModuli->setObjectName(QStringLiteral("ComboModuli"));
  top->addWidget(ComboModuli, 1);
  ImageEnMView1 = new imaging::ThumbView(this);
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  ImageEnMView1->setThumbSize(QSize(120, 110));
  auto button = [this](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  BtnOK = button("BtnOK", "OK", nullptr);
  BtnCancel = button("BtnCancel", "Annulla", nullptr);
  BtnAggiungi = button("BtnAggiungi", "Aggiungi", "Aggiungi uno sfondo Grafico");
  BtnCambia = button("BtnCambia", "Cambia", "Cambia l'immagine allo sfondo corrente");
  BtnElimina = button("BtnElimina", "Elimina", "Elimina lo sfondo grafico selezionato");
  BtnRinomina = button("BtnRinomina", "Rinomina", nullptr);
  BtnZone = button("BtnZone", "Zone", "File Zone Sensibili");
  BtnEsporta = button("BtnEsporta", "Esporta", nullptr);
  PanelZone = new QWidget(this);
  PanelZone->setObjectName(QStringLiteral("PanelZone"));
  auto* zl = new QVBoxLayout(PanelZone);
  zl->addWidget(new QLabel(QStringLiteral("Zone Sensibili"), PanelZone));
  MemoZone = new QPlainTextEdit(PanelZone);
  MemoZone->setObjectName(QStringLiteral("MemoZone"));
  BtnZoneSalva = new QPushButton(QStringLiteral("Salva"), PanelZone);
  BtnZoneAnnulla = new QPushButton(QStringLiteral("Annulla"), PanelZone);
  auto* zb = new QHBoxLayout;
  zb->addWidget(BtnZoneSalva);
  zb->addWidget(BtnZoneAnnulla);
  zl->addWidget(MemoZone, 1);
  zl->addLayout(zb);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {BtnAggiungi, BtnCambia, BtnElimina, BtnRinomina, BtnZone, BtnEsporta}) side->addWidget(b);
  side->addStretch();
  side->addWidget(BtnOK);
  side->addWidget(BtnCancel);
  auto* middle = new QHBoxLayout;
  middle->addWidget(ImageEnMView1, 1);
  middle->addWidget(PanelZone, 1);
  middle->addLayout(side);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PanelModulo);
  l->addLayout(middle, 1);
  resize(820, 520);

  connect(BtnOK, &QPushButton::clicked, this, &TSelGrafClinDlg::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Each command is wrapped in Run because an exception must not leave a slot and enter Qt's event
  // loop.
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] { Run([this] { Aggiungi(); }); });
  connect(BtnCambia, &QPushButton::clicked, this, [this] { Run([this] { Cambia(); }); });
  connect(BtnElimina, &QPushButton::clicked, this, [this] { Run([this] { Elimina(); }); });
  connect(BtnRinomina, &QPushButton::clicked, this, [this] { Run([this] { Rinomina(); }); });
  connect(BtnZone, &QPushButton::clicked, this, [this] { Run([this] { Zone(); }); });
  connect(BtnEsporta, &QPushButton::clicked, this, [this] { Run([this] { Esporta(); }); });
  connect(ImageEnMView1, &imaging::ThumbView::thumbDoubleClicked, this, [this](int) { accept(); });
  // The selection, not the current row: a click on the thumbnail that is current but not
  // selected (after the list was filled) must show its zones too.
  connect(ImageEnMView1, &QListWidget::itemSelectionChanged, this, [this] {
    if (m_zonesBar) ShowZonesOfSelected();
  });
  // activated fires on a user's choice and not on setCurrentIndex, so Mostra can fill the combo
  // without calling itself again.
  connect(ComboModuli, &QComboBox::activated, this, [this](int i) {
    MODULO = ComboModuli->itemData(i).toInt();
    Mostra();
  });
  connect(BtnZoneSalva, &QPushButton::clicked, this, [this] {
    Run([this] {
      const QString name = Selected();
      if (name.isEmpty()) return;
      // Mostra ends by selecting NOME, which may be another background, so the one just saved is
      // selected again by name.
      m_store.SetZone(name, MemoZone->toPlainText());
      Mostra();
      Select(name);
    });
  });
  // Drops the typed text by refilling the memo from m_rows; the store is not read.
  connect(BtnZoneAnnulla, &QPushButton::clicked, this, &TSelGrafClinDlg::ShowZonesOfSelected);
  NascondiBtnEdit(false);
}

// A command that throws stops at that point, so its later steps, such as setting NOME or
// reloading, are skipped. Messages are read as UTF-8, which is what toStdString produces in the
// throws below.
void TSelGrafClinDlg::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// True means edit mode: the editing buttons and the module panel appear. Zone, export and OK stay
// visible in both modes. Both modes also close the zone panel, so ShowPanel3 has to be called
// after this, not before.
void TSelGrafClinDlg::NascondiBtnEdit(bool visible) {
  // The element type is spelled out because the list mixes QPushButton and QWidget pointers and
  // could not be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{BtnAggiungi, BtnCambia, BtnElimina, BtnRinomina, PanelModulo})
    w->setVisible(visible);
  PanelZone->hide();
  m_zonesBar = false;
  setWindowTitle(visible ? QStringLiteral("Modifica Grafici Disponibili in Cartella Clinica")
                         : QStringLiteral("Seleziona Grafico Cartella Clinica Corrente"));
}

// Does not fill the memo itself; the flag lets the next selection change do it.
void TSelGrafClinDlg::ShowPanel3() {
  PanelZone->show();
  m_zonesBar = true;
}

bool TSelGrafClinDlg::Execute() { return exec() == QDialog::Accepted; }

// Loading waits for the first showing, so MODULO and NOME can be set after construction. The flag
// is set before the load, so later show events do not reload the list, even if the first load
// failed.
void TSelGrafClinDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  Run([this] { Mostra(); });
}

void TSelGrafClinDlg::Mostra() {
  // 1.
  const bool blocked = ComboModuli->blockSignals(true);
  ComboModuli->clear();
  ds::SqlDataSet* modules = dmshared::IBModuliDef(*DMClt);
  // Searches the rows already fetched and never opens the data set; without a match, module 3 is
  // shown as "Modulo 3".
  auto describe = [modules](int module) {
    if (modules->active())
      for (int i = 0; i < modules->fetchedCount(); ++i)
        if (modules->valueAt(i, modules->fieldByName(QStringLiteral("MODULO")).index()).toInt() == module)
          return modules->valueAt(i, modules->fieldByName(QStringLiteral("DESCR")).index()).toString().trimmed();
    return QStringLiteral("Modulo %1").arg(module);
  };
  if (MODULO != 0) {
    ComboModuli->addItem(describe(MODULO), MODULO);
    PanelModulo->hide();
  } else {
    if (!modules->active()) modules->open();
    // The loop is bounded by fetchedCount, so rows not yet fetched would be missing from the
    // combo.
    modules->fetchAll();
    for (int i = 0; i < modules->fetchedCount(); ++i) {
      const int m = modules->valueAt(i, modules->fieldByName(QStringLiteral("MODULO")).index()).toInt();
      ComboModuli->addItem(modules->valueAt(i, modules->fieldByName(QStringLiteral("DESCR")).index()).toString().trimmed(), m);
    }
    // With no module defined the list falls back to module 1; otherwise the first entry becomes
    // current.
    MODULO = ComboModuli->count() == 0 ? 1 : ComboModuli->itemData(0).toInt();
  }
  // 2.
  ComboModuli->setCurrentIndex(qMax(0, ComboModuli->findData(MODULO)));
  ComboModuli->blockSignals(blocked);
  // 3.
  ImageEnMView1->lockUpdate();
  ImageEnMView1->clearThumbs();
  try {
    // The read may throw; the view is unlocked before the exception goes on to Run, or it would
    // stay frozen.
    m_rows = m_store.List(MODULO);
  } catch (...) {
    ImageEnMView1->unlockUpdate();
    throw;
  }
  for (int i = 0; i < m_rows.size(); ++i) {
    // The name set as the thumbnail's text is the key that Selected and Select read back, so it
    // must match m_rows exactly.
    const int index = ImageEnMView1->appendThumb(Thumbnail(m_rows[i].picture, ImageEnMView1->thumbSize()), i);
    ImageEnMView1->setThumbTexts(index, m_rows[i].nome, QString());
  }
  ImageEnMView1->unlockUpdate();
  // 4.
  Select(NOME);
}

// The picture decoded at a fraction of its size when it is a large JPEG, then fitted
// to the thumbnail (far faster than decoding it whole and scaling it down).
QImage TSelGrafClinDlg::Thumbnail(const QByteArray& picture, const QSize& box) {
  // The longer side of the box is the decoding target, 120 for a 120x110 box. The final scaling
  // keeps proportions, so a 1200x600 picture ends at 120x60. An undecodable picture gives a null
  // image, and its row is still listed.
  const QImage decoded = imaging::LoadJpegScaled(picture, qMax(box.width(), box.height()));
  return decoded.isNull() ? QImage() : decoded.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// An empty result means nothing is selected; the commands return quietly on it.
QString TSelGrafClinDlg::Selected() const {
  const int i = ImageEnMView1->selectedIndex();
  return i >= 0 ? ImageEnMView1->thumbBottomText(i) : QString();
}

// Exact, case-sensitive comparison; the first match wins, and without one the selection is left as
// it is.
void TSelGrafClinDlg::Select(const QString& name) {
  for (int i = 0; i < ImageEnMView1->thumbCount(); ++i)
    if (ImageEnMView1->thumbBottomText(i) == name) return ImageEnMView1->selectThumb(i);
}

// With no selection or no matching row the memo is emptied.
void TSelGrafClinDlg::ShowZonesOfSelected() {
  const QString name = Selected();
  QString zone;
  for (const chart::TBackground& b : m_rows)
    if (b.nome == name) zone = b.zone;
  MemoZone->setPlainText(zone);
}

// Re-encodes any readable picture, JPEGs included, at quality 90. RGB32 drops the alpha channel,
// which JPEG cannot hold. Callers pass the result as an argument, so an unreadable file throws
// before the store is called.
QByteArray TSelGrafClinDlg::Jpeg(const QString& file) {
  QImageReader reader(file);
  const QImage picture = reader.read();
  if (picture.isNull())
    throw std::runtime_error(QStringLiteral("Il file non è un'immagine: %1").arg(file).toStdString());
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  picture.convertToFormat(QImage::Format_RGB32).save(&b, "JPG", 90);
  return jpeg;
}

void TSelGrafClinDlg::Aggiungi() {
  const QString file = ui::openFileName(QString(), QStringLiteral("Immagini (*.jpg *.jpeg *.png *.bmp)"));
  if (file.isEmpty()) return;
  QString name = QFileInfo(file).completeBaseName();
  if (!ui::inputQuery(QStringLiteral("Nuovo Sfondo"), QStringLiteral("Nome dello sfondo grafico (inserire nome univoco):"), name))
    return;
  name = name.trimmed();
  m_store.Add(name, MODULO == 0 ? 1 : MODULO, Jpeg(file), zoneFileOf(file));
  // Set once the store has accepted the row, so that Mostra selects the new background.
  NOME = name;
  Mostra();
}

void TSelGrafClinDlg::Cambia() {
  const QString name = Selected();
  if (name.isEmpty()) return;
  const QString file = ui::openFileName(QString(), QStringLiteral("Immagini (*.jpg *.jpeg *.png *.bmp)"));
  if (file.isEmpty()) return;
  m_store.Replace(name, Jpeg(file), zoneFileOf(file));
  NOME = name;
  Mostra();
}

void TSelGrafClinDlg::Elimina() {
  const QString name = Selected();
  if (name.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare lo sfondo grafico ") + name + QLatin1Char('?'), ui::Button::No)) return;
  m_store.Remove(name);
  Mostra();
}

// Patches the list in place, so no picture is decoded again. The name lives in NOME, the thumbnail
// text and m_rows, and all three must change together: ShowZonesOfSelected matches the text
// against m_rows. A false result from Rename leaves them untouched.
void TSelGrafClinDlg::Rinomina() {
  const QString name = Selected();
  if (name.isEmpty()) return;
  QString nuovo = name;
  if (!ui::inputQuery(QStringLiteral("Nome"), QStringLiteral("Rinominare lo sfondo grafico come"), nuovo)) return;
  if (!m_store.Rename(name, nuovo)) return;
  if (NOME == name) NOME = nuovo.trimmed();
  const int i = ImageEnMView1->selectedIndex();
  ImageEnMView1->setThumbTexts(i, nuovo.trimmed(), QString());
  for (chart::TBackground& b : m_rows)
    if (b.nome == name) b.nome = nuovo.trimmed();
}

void TSelGrafClinDlg::Zone() {
  const QString name = Selected();
  if (name.isEmpty()) return;
  const QString file = ui::openFileName(QString(), QStringLiteral("Zone sensibili (*.txt)"));
  if (file.isEmpty()) return;
  // A failed import throws past the success message. After the reload the same background is
  // selected again, since NOME may name another.
  m_store.ImportZones(name, file);
  ui::showMessage(QStringLiteral("Zone Sensibili importate con successo"));
  Mostra();
  Select(name);
}

void TSelGrafClinDlg::Esporta() {
  const QString name = Selected();
  if (name.isEmpty()) return;
  QString file = ui::saveFileName(name + QStringLiteral(".jpg"), QStringLiteral("JPEG (*.jpg)"));
  if (file.isEmpty()) return;
  // QImage::save picks the format from the suffix, so a bare "cuore" becomes "cuore.jpg", while
  // "cuore.png" is written as PNG.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".jpg");
  const chart::TBackground b = m_store.Find(name);
  QImage picture;
  // The picture must decode and save before the zone file is written beside it, so a failure here
  // leaves no zone file.
  if (!picture.loadFromData(b.picture) || !picture.save(file))
    throw std::runtime_error(QStringLiteral("Immagine non esportata: %1").arg(file).toStdString());
  chart::WriteZoneFileBeside(file, b.zone);
}

// With nothing selected NOME keeps its earlier value and the dialog still closes as accepted.
void TSelGrafClinDlg::accept() {
  const QString name = Selected();
  if (!name.isEmpty()) NOME = name;
  QDialog::accept();
}

// Installs a factory that builds a new dialog on each call, parented to the window active at that
// moment. The caller owns it through the unique_ptr and must release it before that parent is
// destroyed.
void RegisterSelGrafClinDialog() {
  DMDialogs().SelGrafClin = []() -> std::unique_ptr<ISelGrafClinDialog> {
    return std::make_unique<TSelGrafClinDlg>(QApplication::activeWindow());
  };
}
