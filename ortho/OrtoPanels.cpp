/*
 * Supplies the widgets that show one patient's record in the orthodontic chart, all reading the
 * datasets of the shared data module rather than keeping records of their own. The folder model
 * lays pictures, module names and row colours over a plain dataset model and leaves every other
 * cell to it. The patient and photograph panels copy field values when their Refresh runs and
 * connect to no dataset signal, so Refresh has to be called again when the patient changes.
 * OrtoStatePictures feeds both the folder model and the patient panel, which pick pictures by
 * fixed index.
 */
#include "OrtoPanels.h"

#include <QEvent>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"

namespace {

// The order here is the column order of the grid. The source model gets this same list and the
// proxy keeps its columns one to one, so ColumnOf and data() can turn a name into a column and
// back by position alone.
const QStringList kFolderColumns = {"DISATTIVA", "SALDOPARZIALE", "DATA_APERTURA", "TIPO", "DATA_CHIUSURA", "MODULO",
                                    "NOTECARTELLA", "DOTTORE", "NUMERO_CARTELLA", "NUMERO_PREV", "ID_REPARTO",
                                    "LKControlloGestione"};

// Draws a 12-pixel circle centred in a transparent 16-pixel square, with an optional white glyph
// on top. A colour with zero alpha gives an empty picture, because the outline derived from it is
// transparent too.
QImage disc(const QColor& c, const QString& glyph = QString()) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c);
  p.setPen(c.darker());
  p.drawEllipse(QRectF(2, 2, 12, 12));
  if (!glyph.isEmpty()) {
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, glyph);
  }
  return img;
}

// Reads a field as text for display. A null or closed dataset, one without records and an unknown
// field name all give an empty string, so callers can fill their labels without testing first.
QString fieldText(ds::DataSet* d, const char* name) {
  if (!d || !d->active() || d->isEmpty()) return {};
  ds::Field* f = d->findField(QString::fromLatin1(name));
  return f ? f->asString() : QString();
}

}  // namespace

// Callers use the positions as constants: StateImage returns 0, 1, 3 or 4, data() uses 5 for the
// balance and the patient panel takes 6. A new picture therefore belongs at the end, and the blank
// at 2 must stay to keep the later ones in place.
QList<QImage> OrtoStatePictures() {
  // 0 open, 1 deactivated, 2 (unused), 3 closed, 4 archived, 5 balance due;
  // 6 "Evidenzia" in the anamnesis, 7 category.
  return {disc(QColor(0, 150, 0)),   disc(QColor(150, 150, 150)), disc(QColor(0, 0, 0, 0)),
          disc(QColor(200, 0, 0)),   disc(QColor(120, 80, 0)),    disc(QColor(0, 90, 200), QStringLiteral("€")),
          disc(QColor(230, 0, 0), QStringLiteral("!")), disc(QColor(120, 0, 160))};
}

// --- folder list

TOrtoFolderModel::TOrtoFolderModel(TDMClt& dm, QObject* parent)
    : QIdentityProxyModel(parent), m_dm(dm), m_pictures(OrtoStatePictures()) {
  // The model sits directly on the data module's folder dataset, not on a copy of it.
  m_source = new ds::DataSetModel(dmshared::IBCart(dm), this);
  m_source->setColumns(kFolderColumns);
  const std::pair<const char*, const char*> labels[] = {
      {"DISATTIVA", ""},         {"SALDOPARZIALE", ""}, {"DATA_APERTURA", "Aperta il"}, {"TIPO", "Tipo"},
      {"DATA_CHIUSURA", "Chiusa il"}, {"MODULO", "Modulo"}, {"NOTECARTELLA", "Note"},     {"DOTTORE", "Op."},
      {"NUMERO_CARTELLA", ""},   {"NUMERO_PREV", "Numero Prev"}, {"ID_REPARTO", "Reparto"},
      {"LKControlloGestione", ""}};
  // Columns with an empty caption get a blank header; the two picture columns are among them.
  for (const auto& [f, l] : labels) m_source->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(l));
  setSourceModel(m_source);
}

// Gives -1 for a name not in the list. The comparison is case-sensitive.
int TOrtoFolderModel::ColumnOf(const QString& field) const { return int(kFolderColumns.indexOf(field)); }

// The value is parsed as text so that NULL or blank fails the conversion and gives no picture,
// instead of turning into 0 and showing the folder as open.
int TOrtoFolderModel::StateImage(const QVariant& disattiva) {
  bool ok = false;
  const int v = disattiva.toString().trimmed().toInt(&ok);
  if (!ok) return -1;
  switch (v) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    default: return -1;
  }
}

// Works on text because data() passes the displayed balance, which may have a decimal comma.
// "0,00" becomes "0.00" and counts as no balance, while "12,50" counts as one. Text that still
// isn't a number, such as "1.234,50" turned into "1.234.50", counts as a balance.
bool TOrtoFolderModel::HasBalance(const QVariant& saldo) {
  if (saldo.isNull() || !saldo.isValid()) return false;
  const QString s = saldo.toString().trimmed();
  if (s.isEmpty()) return false;
  bool ok = false;
  const double v = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return !ok || v != 0.0;
}

// Looks the code up by scanning the definitions row by row, comparing trimmed text. It reads rows
// by index and so doesn't move the dataset's current record, which matters because painting a cell
// calls this.
QString TOrtoFolderModel::ModuleName(const QVariant& modulo) const {
  ds::SqlDataSet* defs = dmshared::IBModuliDef(m_dm);
  try {
    // The definitions are opened on first need, and only when their database is already connected.
    // Until then the grid shows the bare code.
    if (!defs->active() && dmshared::ConfigDatabase(m_dm)->connected()) defs->open();
    if (defs->active()) {
      const int col = defs->fieldByName(QStringLiteral("MODULO")).index();
      const int descr = defs->fieldByName(QStringLiteral("DESCR")).index();
      for (int i = 0; i < defs->recordCount(); ++i)
        if (defs->valueAt(i, col).toString().trimmed() == modulo.toString().trimmed())
          return defs->valueAt(i, descr).toString();
    }
  } catch (const std::exception& e) {
    // Logged instead of shown: this runs while the grid paints, where a message box would come up
    // again with each repaint.
    WriteLogLine(QStringLiteral("Cartelle: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  return modulo.toString();
}

QVariant TOrtoFolderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const QString field = kFolderColumns.value(index.column());
  // Reads another column of the same row through the base class, past the overrides below, so the
  // unformatted value decides the picture or colour.
  auto raw = [&](const char* name) {
    return QIdentityProxyModel::data(this->index(index.row(), ColumnOf(QString::fromLatin1(name))), Qt::EditRole);
  };
  if (field == QLatin1String("DISATTIVA") || field == QLatin1String("SALDOPARZIALE")) {
    // Blank text keeps the stored number from appearing beside the picture.
    if (role == Qt::DisplayRole) return QString();
    if (role == Qt::DecorationRole) {
      const QVariant saldo = QIdentityProxyModel::data(this->index(index.row(), ColumnOf(QStringLiteral("SALDOPARZIALE"))),
                                                       Qt::DisplayRole);
      const int i = field == QLatin1String("DISATTIVA") ? StateImage(raw("DISATTIVA")) : (HasBalance(saldo) ? 5 : -1);
      return i >= 0 ? QVariant(m_pictures[i]) : QVariant();
    }
  }
  if (field == QLatin1String("MODULO") && role == Qt::DisplayRole) return ModuleName(raw("MODULO"));
  // The module code colours the whole row, since each cell looks up MODULO in its own row. Other
  // codes fall through to the source model.
  if (role == Qt::BackgroundRole) {
    const QString m = raw("MODULO").toString().trimmed();
    if (m == QLatin1String("2")) return QColor(255, 255, 225);  // info background
    if (m == QLatin1String("5")) return QColor(192, 220, 192);  // money green
  }
  return QIdentityProxyModel::data(index, role);
}

QVariant TOrtoFolderModel::headerData(int section, Qt::Orientation o, int role) const {
  return QIdentityProxyModel::headerData(section, o, role);
}

// --- patient summary

TOrtoPatientPanel::TOrtoPatientPanel(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName(QStringLiteral("PanelAn"));
  auto make = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
  };
  ALL_COG = make("ALL_COG");
  ALL_COG->setCursor(Qt::PointingHandCursor);
  ALL_COG->setToolTip(QStringLiteral("Apri l'anagrafica"));
  QFont bold = ALL_COG->font();
  bold.setBold(true);
  ALL_COG->setFont(bold);
  ImgEvidenzia = make("ImgEvidenzia");
  ImgEvidenzia->setToolTip(QStringLiteral("Paziente con Evidenzia in anamnesi"));
  ImgIcona = make("ImgIcona");
  ImgIcona->setToolTip(QStringLiteral("Categoria"));
  ALL_IND = make("ALL_IND");
  ALL_TEL = make("ALL_TEL");
  ALTRO = make("ALTRO");
  LabelAltro = make("LabelAltro");
  LabelAltro->setText(QStringLiteral("<u>Altro</u>"));
  LabelAltro->setCursor(Qt::PointingHandCursor);
  auto* grid = new QGridLayout(this);
  grid->addWidget(ALL_COG, 0, 0);
  grid->addWidget(ImgEvidenzia, 0, 1);
  grid->addWidget(ImgIcona, 0, 2);
  grid->addWidget(ALL_IND, 1, 0, 1, 3);
  grid->addWidget(ALL_TEL, 2, 0, 1, 3);
  grid->addWidget(ALTRO, 3, 0, 1, 3);
  grid->addWidget(LabelAltro, 4, 0);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(0, 1);
  // QLabel has no click signal, so the two clickable labels are watched through eventFilter.
  for (QLabel* l : {ALL_COG, LabelAltro}) l->installEventFilter(this);
  Refresh();
}

// Acts on the release of the mouse button and then lets the event go on to the label. The surname
// goes through the shared command, so it does nothing while that command is disabled.
bool TOrtoPatientPanel::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == LabelAltro) EditAltro();
    else if (o == ALL_COG) {
      QAction* a = dmshared::Command(m_dm, QStringLiteral("ActionAnagr"));
      if (a->isEnabled()) a->trigger();
    }
  }
  return QWidget::eventFilter(o, e);
}

void TOrtoPatientPanel::Refresh() {
  ds::SqlDataSet* an = dmshared::IBAn(m_dm);
  ALL_COG->setText(fieldText(an, "ALL_COG"));
  ALL_IND->setText(fieldText(an, "ALL_IND"));
  ALL_TEL->setText(fieldText(an, "ALL_TEL"));
  ALTRO->setText(fieldText(an, "ALTRO"));
  const QList<QImage> pics = OrtoStatePictures();
  const QString evid = fieldText(an, "EVIDENZIA").trimmed();
  ImgEvidenzia->setPixmap(!evid.isEmpty() && evid != QLatin1String("0") ? QPixmap::fromImage(pics[6]) : QPixmap());
  // Text that isn't a number converts to 0, and 0 means no category picture. The upper bound
  // guards against an index beyond the image list.
  const int icona = fieldText(an, "ICONA").toInt();
  const auto& ag = dmshared::ImageListAg(m_dm);
  ImgIcona->setPixmap(icona > 0 && icona < int(ag.size()) ? QPixmap::fromImage(ag[size_t(icona)]) : QPixmap());
  LabelAltro->setEnabled(an->active() && !an->isEmpty());
}

// Does nothing without a current patient. The record is posted only if the input box was confirmed
// and left the dataset in edit mode; the labels are read again in every case, including after an
// error.
void TOrtoPatientPanel::EditAltro() {
  ds::SqlDataSet* an = dmshared::IBAn(m_dm);
  if (!an->active() || an->isEmpty()) return;
  try {
    if (DBInputQuery(QStringLiteral("Inserimento dati"), QStringLiteral("Altro"), QStringLiteral("Altro"), an) &&
        an->isEditing())
      an->post();
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Anagrafica: %1").arg(QString::fromUtf8(e.what())));
  }
  Refresh();
}

// --- photograph

TOrtoPhotoPanel::TOrtoPhotoPanel(TDMClt& dm, QWidget* parent) : QLabel(parent), m_dm(dm) {
  setObjectName(QStringLiteral("ImageFoto"));
  setAlignment(Qt::AlignCenter);
  // An explicit minimum lets the panel shrink again. Without it the label's minimum would follow
  // the size of the pixmap it shows.
  setMinimumSize(80, 80);
  setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PopupFoto"));
  QAction* zoom = menu->addAction(QStringLiteral("Zoom..."));
  zoom->setObjectName(QStringLiteral("ItemZoom"));
  connect(zoom, &QAction::triggered, this, &TOrtoPhotoPanel::Zoom);
  connect(this, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& p) { menu->popup(mapToGlobal(p)); });
}

// The old picture is dropped first, so a patient without a photograph, or with one that fails to
// decode, doesn't keep the previous patient's. The resize handler ignores its argument and is
// called with null just to redraw.
void TOrtoPhotoPanel::Refresh() {
  Picture = QImage();
  ds::SqlDataSet* an = dmshared::IBAn(m_dm);
  if (an->active() && !an->isEmpty())
    if (ds::Field* f = an->findField(QStringLiteral("FOTO")); f && !f->isNull()) Picture.loadFromData(f->asBytes());
  resizeEvent(nullptr);
}

void TOrtoPhotoPanel::resizeEvent(QResizeEvent*) {
  if (Picture.isNull()) {
    clear();
    return;
  }
  // Scaled from the full picture each time, not from the pixmap on show, so repeated resizing
  // loses no detail.
  setPixmap(QPixmap::fromImage(Picture).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TOrtoPhotoPanel::Zoom() {
  if (Picture.isNull()) return;
  ShowPicturePreview(QPixmap::fromImage(Picture), false, window());
}
