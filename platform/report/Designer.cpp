/*
 * Lets the user edit a report template through three linked views: a tree of bands and objects, a
 * scaled page drawing and a property table. The views hold no copy of the template; they read it
 * from the Report, and edits go straight into it. The selection is a band index plus an object
 * name, and with neither set the page itself is being edited. An edit changes the model, then
 * marks it modified and refreshes the views that show the change. While tree or table are being
 * refilled, m_filling makes their change signals be ignored, which keeps a refresh from acting
 * like user input.
 */
#include "Designer.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Named.h"
#include "Prompter.h"
#include "Report.h"
#include "ImageData.h"

namespace rpt {

// The page drawing: bands stacked with a caption strip each, objects as frames.
class TDesignCanvas : public QWidget {
public:
  explicit TDesignCanvas(TReportDesigner* d) : QWidget(d), m_d(d) {
    setObjectName(QStringLiteral("Canvas"));
    // Without tracking, move events arrive only while a mouse button is held, which is all that
    // dragging needs.
    setMouseTracking(false);
  }
  static constexpr double kScale = 3.0;  // pixels a millimetre
  static constexpr int kStrip = 16;      // band caption height

  QSize sizeHint() const override { return minimumSizeHint(); }
  // Adds a caption strip and the scaled height for each band, with a floor of 100 pixels and 2
  // spare. Bands of 15 and 6 mm give 16 + 45 + 16 + 18 = 95, so the height becomes 102.
  QSize minimumSizeHint() const override {
    const Template& t = m_d->report()->Model();
    double h = 0;
    for (const Band& b : t.bands) h += kStrip + b.height * kScale;
    return QSize(int(t.page.pageWidth() * kScale) + 2, int(qMax(h, 100.0)) + 2);
  }

  // Band top (of its area, below the strip) in pixels.
  double bandTop(int index) const {
    // Sums the bands above, then skips this band's own strip. If the first band is 15 mm high,
    // band 0 starts at 16 and band 1 at 16 + 45 + 16 = 77. Painting and hit testing both use it,
    // so they agree on positions.
    const Template& t = m_d->report()->Model();
    double y = 0;
    for (int i = 0; i < index; ++i) y += kStrip + t.bands[size_t(i)].height * kScale;
    return y + kStrip;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xe0, 0xe0, 0xe0));
    const Template& t = m_d->report()->Model();
    const double pageW = t.page.pageWidth() * kScale;
    const double marginL = t.page.left * kScale;
    for (int i = 0; i < int(t.bands.size()); ++i) {
      const Band& b = t.bands[size_t(i)];
      const double top = bandTop(i);
      // The strip of the current band is also highlighted when one of its objects is selected,
      // because selecting an object sets m_band too.
      p.fillRect(QRectF(0, top - kStrip, pageW, kStrip), i == m_d->m_band ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xc8, 0xd4, 0xe0));
      p.setPen(Qt::black);
      p.drawText(QRectF(4, top - kStrip, pageW - 8, kStrip), Qt::AlignVCenter,
                 b.name + QStringLiteral(" (") + bandTypeCaption(b.type) +
                     (b.dataSet.isEmpty() ? QString() : QStringLiteral(": ") + b.dataSet) + QLatin1Char(')'));
      p.fillRect(QRectF(0, top, pageW, b.height * kScale), Qt::white);
      for (const ReportObject& o : b.objects) {
        // Object positions are relative to the left margin and to the top of the band. The 2-pixel
        // minimum keeps a line of zero height visible.
        const QRectF r(marginL + o.left * kScale, top + o.top * kScale, qMax(2.0, o.width * kScale), qMax(2.0, o.height * kScale));
        const bool selected = o.name.compare(m_d->m_object, Qt::CaseInsensitive) == 0;
        p.setPen(QPen(selected ? QColor(0, 90, 200) : QColor(0x90, 0x90, 0x90), selected ? 2 : 1, o.visible ? Qt::SolidLine : Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::black);
        // Kinds with text show that text, or their name when it is empty; the others show name and
        // kind.
        const QString caption = o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode || o.kind == ObjectKind::QrCode
                                    ? (o.text.isEmpty() ? o.name : o.text)
                                    : o.name + QStringLiteral(" [") + objectKindCaption(o.kind) + QLatin1Char(']');
        p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
      }
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    const Template& t = m_d->report()->Model();
    const QPointF pos = e->position();
    const double marginL = t.page.left * kScale;
    // Neighbouring bands share an edge and both tests include it, so going backwards gives that
    // edge to the lower band's strip. A click outside every band leaves the selection as it is.
    for (int i = int(t.bands.size()) - 1; i >= 0; --i) {
      const Band& b = t.bands[size_t(i)];
      const double top = bandTop(i);
      if (pos.y() < top - kStrip || pos.y() > top + b.height * kScale) continue;
      // Objects are painted in list order, so the reverse search finds the one drawn on top first.
      for (auto o = b.objects.rbegin(); o != b.objects.rend(); ++o) {
        // The minimum is 4 pixels here, against 2 when painting, to make thin lines easier to hit.
        const QRectF r(marginL + o->left * kScale, top + o->top * kScale, qMax(4.0, o->width * kScale), qMax(4.0, o->height * kScale));
        if (r.contains(pos)) {
          m_d->SelectObject(o->name);
          m_drag = pos;
          m_dragging = true;
          return;
        }
      }
      // Reached when the click is on the strip or on an empty part of the band.
      m_d->SelectBand(i);
      return;
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!m_dragging) return;
    const QPointF d = e->position() - m_drag;
    // half-millimetre steps
    const double dx = std::round(d.x() / kScale * 2) / 2, dy = std::round(d.y() / kScale * 2) / 2;
    // Movement too small for a step is left in m_drag's distance and counts towards the next
    // event.
    if (dx == 0 && dy == 0) return;
    m_d->MoveSelected(dx, dy);
    // Advances only by the part already applied, so the rest is not lost. A 5-pixel drag is 1.67
    // mm, rounded to 1.5 mm; the reference moves 4.5 pixels and 0.5 remains.
    m_drag += QPointF(dx * kScale, dy * kScale);
  }
  void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
  TReportDesigner* m_d;
  // Pointer position up to which the drag has already been applied to the object.
  QPointF m_drag;
  bool m_dragging = false;
};

namespace {
QToolButton* toolButton(QWidget* parent, QHBoxLayout* bar, const char* name, const QString& text) {
  auto* b = ui::Named<QToolButton>(name, parent);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}
}  // namespace

TReportDesigner::TReportDesigner(Report* report, QWidget* parent) : QDialog(parent), m_report(report) {
  setObjectName(QStringLiteral("TReportDesigner"));
  setWindowTitle(QStringLiteral("Designer report") +
                 (report->FileName.isEmpty() ? QString() : QStringLiteral(" - ") + report->FileName));
  auto* bar = new QHBoxLayout;
  BtnAddBand = toolButton(this, bar, "BtnAddBand", QStringLiteral("Nuova banda"));
  BtnAddObject = toolButton(this, bar, "BtnAddObject", QStringLiteral("Nuovo oggetto"));
  BtnDelete = toolButton(this, bar, "BtnDelete", QStringLiteral("Elimina"));
  BtnLoadFile = toolButton(this, bar, "BtnLoadFile", QStringLiteral("Carica file..."));
  BtnPage = toolButton(this, bar, "BtnPage", QStringLiteral("Pagina"));
  bar->addStretch();
  BtnSave = toolButton(this, bar, "BtnSave", QStringLiteral("Salva"));
  BtnSaveAs = toolButton(this, bar, "BtnSaveAs", QStringLiteral("Salva con nome"));
  BtnClose = toolButton(this, bar, "BtnClose", QStringLiteral("Chiudi"));
  BtnSave->setShortcut(QKeySequence::Save);

  auto* bandMenu = new QMenu(BtnAddBand);
  // The kind is captured by value because the action runs long after the loop variable is gone.
  for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::MasterData, BandType::DetailData,
                     BandType::ReportSummary, BandType::PageFooter})
    bandMenu->addAction(bandTypeCaption(t), this, [this, t] { AddBand(t); });
  BtnAddBand->setMenu(bandMenu);
  BtnAddBand->setPopupMode(QToolButton::InstantPopup);
  auto* objectMenu = new QMenu(BtnAddObject);
  for (ObjectKind k : {ObjectKind::Text, ObjectKind::RichText, ObjectKind::Picture, ObjectKind::Line, ObjectKind::Rectangle,
                       ObjectKind::Barcode, ObjectKind::QrCode, ObjectKind::CrossTab})
    objectMenu->addAction(objectKindCaption(k), this, [this, k] { AddObject(k); });
  BtnAddObject->setMenu(objectMenu);
  BtnAddObject->setPopupMode(QToolButton::InstantPopup);

  TreeBands = new QTreeWidget(this);
  TreeBands->setObjectName(QStringLiteral("TreeBands"));
  TreeBands->setHeaderLabels({QStringLiteral("Bande e oggetti")});
  m_canvas = new TDesignCanvas(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(m_canvas);
  // The canvas keeps its own size, which markModified and refreshTree adjust, and the scroll bars
  // follow it.
  scroll->setWidgetResizable(false);
  Properties = new QTableWidget(0, 2, this);
  Properties->setObjectName(QStringLiteral("Properties"));
  Properties->setHorizontalHeaderLabels({QStringLiteral("Proprietà"), QStringLiteral("Valore")});
  Properties->horizontalHeader()->setStretchLastSection(true);
  Properties->verticalHeader()->hide();
  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));

  auto* split = new QSplitter(this);
  split->addWidget(TreeBands);
  split->addWidget(scroll);
  split->addWidget(Properties);
  split->setStretchFactor(1, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(bar);
  l->addWidget(split, 1);
  l->addWidget(StatusLabel);
  resize(1200, 800);

  connect(BtnDelete, &QToolButton::clicked, this, [this] { DeleteSelected(); });
  connect(BtnSave, &QToolButton::clicked, this, [this] { Save(false); });
  connect(BtnSaveAs, &QToolButton::clicked, this, [this] { Save(true); });
  connect(BtnClose, &QToolButton::clicked, this, &QDialog::reject);
  connect(BtnLoadFile, &QToolButton::clicked, this, [this] {
    // The selection decides the file filter; refreshProperties enables this button only for
    // pictures and rich text.
    const ReportObject* o = selectedObject();
    if (!o) return;
    const QString filter = o->kind == ObjectKind::RichText ? QStringLiteral("Testo RTF (*.rtf)")
                                                           : QStringLiteral("Immagini (*.png *.jpg *.jpeg *.bmp)");
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Carica file"), QString(), filter);
    if (!f.isEmpty()) LoadObjectFile(f);
  });
  connect(BtnPage, &QToolButton::clicked, this, [this] {
    // Clearing both parts of the selection makes refreshProperties fall through to the page
    // properties.
    m_band = -1;
    m_object.clear();
    refreshProperties();
    m_canvas->update();
  });
  connect(TreeBands, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Clearing and rebuilding the tree also changes the current item; without this test
    // refreshTree would start new selections.
    if (m_filling || !item) return;
    // The name is copied out first because SelectObject rebuilds the tree and deletes this item.
    // Band rows have no value in this role, so an empty name means a band.
    const QString obj = item->data(0, Qt::UserRole + 1).toString();
    if (!obj.isEmpty())
      SelectObject(obj);
    else
      SelectBand(item->data(0, Qt::UserRole).toInt());
  });
  connect(Properties, &QTableWidget::cellChanged, this, &TReportDesigner::propertyEdited);
  // The widgets and the canvas must exist before the first refresh, since both functions use them
  // directly.
  refreshTree();
  refreshProperties();
}

// Looks the object up by name at each call instead of keeping a pointer, because adding or
// deleting bands and objects can move them in memory. Callers must expect nullptr when a band or
// the page is selected.
ReportObject* TReportDesigner::selectedObject() {
  return m_object.isEmpty() ? nullptr : m_report->Model().findObject(m_object);
}

// The canvas is resized because band heights and page width determine its size. The tree and the
// property table are left to the caller, which knows whether they show what changed.
void TReportDesigner::markModified() {
  m_modified = true;
  StatusLabel->setText(QStringLiteral("Modificato"));
  m_canvas->updateGeometry();
  m_canvas->adjustSize();
  m_canvas->update();
}

// Rebuilds every row from the model and restores the current row from m_band and m_object, so
// callers must set these first. With the page selected there is no current row.
void TReportDesigner::refreshTree() {
  m_filling = true;
  TreeBands->clear();
  const Template& t = m_report->Model();
  QTreeWidgetItem* current = nullptr;
  for (int i = 0; i < int(t.bands.size()); ++i) {
    const Band& b = t.bands[size_t(i)];
    auto* bi = new QTreeWidgetItem(TreeBands, {b.name + QStringLiteral(" - ") + bandTypeCaption(b.type)});
    // Band rows carry their index; object rows also carry the object name in the next role, which
    // the selection handler reads back.
    bi->setData(0, Qt::UserRole, i);
    // The band row is current only when no object is selected; otherwise the object's row takes
    // its place.
    if (i == m_band && m_object.isEmpty()) current = bi;
    for (const ReportObject& o : b.objects) {
      auto* oi = new QTreeWidgetItem(bi, {o.name + QStringLiteral(" - ") + objectKindCaption(o.kind)});
      oi->setData(0, Qt::UserRole, i);
      oi->setData(0, Qt::UserRole + 1, o.name);
      if (o.name.compare(m_object, Qt::CaseInsensitive) == 0) current = oi;
    }
  }
  TreeBands->expandAll();
  if (current) TreeBands->setCurrentItem(current);
  m_filling = false;
  m_canvas->adjustSize();
  m_canvas->update();
}

// Fills the table for the most specific selection: the object if there is one, else the band, else
// the page. Must run after any change of selection, since propertyEdited applies a row's name to
// whatever is selected at that moment.
void TReportDesigner::refreshProperties() {
  m_filling = true;
  Properties->setRowCount(0);
  auto add = [this](const QString& name, const QString& value) {
    const int row = Properties->rowCount();
    Properties->insertRow(row);
    auto* n = new QTableWidgetItem(name);
    // Leaving out the editable flag makes the name column read-only.
    n->setFlags(Qt::ItemIsEnabled);
    Properties->setItem(row, 0, n);
    // File contents are shown only as a byte count, which is also why these cells must not be
    // editable: the count would be written back as data.
    auto* v = new QTableWidgetItem(name == QLatin1String("data") || name == QLatin1String("rtf")
                                       ? QStringLiteral("(%1 byte)").arg(value.size())
                                       : value);
    if (name == QLatin1String("data") || name == QLatin1String("rtf") || name == QLatin1String("type"))
      v->setFlags(Qt::ItemIsEnabled);  // loaded from a file; a band keeps its kind
    Properties->setItem(row, 1, v);
  };
  Template& t = m_report->Model();
  if (const ReportObject* o = selectedObject()) {
    for (const QString& p : objectPropertyNames(o->kind)) add(p, objectProperty(*o, p));
  } else if (m_band >= 0 && m_band < int(t.bands.size())) {
    for (const QString& p : bandPropertyNames()) add(p, bandProperty(t.bands[size_t(m_band)], p));
  } else {
    for (const QString& p : pagePropertyNames()) add(p, pageProperty(t.page, p));
  }
  BtnLoadFile->setEnabled(selectedObject() &&
                          (selectedObject()->kind == ObjectKind::Picture || selectedObject()->kind == ObjectKind::RichText));
  m_filling = false;
}

void TReportDesigner::propertyEdited(int row, int column) {
  // cellChanged also fires when code fills the cells, so only user edits of the value column go
  // further.
  if (m_filling || column != 1) return;
  // Both texts are copied because a successful edit rebuilds the table and deletes these items.
  const QString name = Properties->item(row, 0)->text();
  const QString value = Properties->item(row, 1)->text();
  const bool ok = (selectedObject() || m_band >= 0) ? SetProperty(name, value) : SetPageProperty(name, value);
  // A refused value is still in the cell, so the table is refilled from the unchanged model.
  if (!ok) refreshProperties();
}

void TReportDesigner::SelectBand(int index) {
  // The selection is complete before the refreshes, because both read it. Clearing the object name
  // is what makes the band the edited element.
  m_band = index;
  m_object.clear();
  refreshTree();
  refreshProperties();
}

void TReportDesigner::SelectObject(const QString& name) {
  Band* b = m_report->Model().bandOf(name);
  // An unknown name leaves the current selection untouched.
  if (!b) return;
  // bandOf returns a pointer into the band array, so subtracting its start gives the index.
  m_band = int(b - m_report->Model().bands.data());
  // Stores the spelling used in the model, whatever case the caller used.
  m_object = m_report->Model().findObject(name)->name;
  refreshTree();
  refreshProperties();
}

Band* TReportDesigner::AddBand(BandType type) {
  Template& t = m_report->Model();
  Band b;
  b.type = type;
  b.name = t.uniqueName(bandTypeName(type));
  b.height = type == BandType::MasterData || type == BandType::DetailData ? 6 : 15;
  // Inserts just below the selected band, or at the end without one. With four bands, m_band = 1
  // gives position 2 and no selection gives 4.
  const int at = m_band >= 0 && m_band < int(t.bands.size()) ? m_band + 1 : int(t.bands.size());
  t.bands.insert(t.bands.begin() + at, std::move(b));
  m_band = at;
  m_object.clear();
  markModified();
  refreshTree();
  refreshProperties();
  // Taken from the list because b has been moved from. The pointer holds only until bands are next
  // added or removed.
  return &t.bands[size_t(at)];
}

ReportObject* TReportDesigner::AddObject(ObjectKind kind) {
  Template& t = m_report->Model();
  // Objects live inside a band, so without a valid one nothing is created and the caller gets
  // nullptr.
  if (m_band < 0 || m_band >= int(t.bands.size())) {
    ui::warning(QStringLiteral("Scegliere prima la banda in cui inserire l'oggetto"));
    return nullptr;
  }
  static const char* const prefixes[] = {"Memo", "Picture", "Rich", "Line", "Shape", "Barcode", "QR"};
  ReportObject o;
  o.kind = kind;
  o.name = t.uniqueName(QString::fromLatin1(prefixes[int(kind)]));
  // Zero height makes the new line horizontal.
  if (kind == ObjectKind::Line) o.height = 0;
  if (kind == ObjectKind::RichText) {
    o.stretch = true;
    o.height = 20;
    // Spans the space between the margins: a 210 mm page with 10 mm on each side gives 190 mm.
    o.width = t.page.pageWidth() - t.page.left - t.page.right;
  }
  if (kind == ObjectKind::QrCode) o.width = o.height = 25;
  if (kind == ObjectKind::Barcode) o.height = 15;
  Band& b = t.bands[size_t(m_band)];
  // The list receives a copy, so o.name can still be read for the selection below.
  b.objects.push_back(o);
  m_object = o.name;
  markModified();
  refreshTree();
  refreshProperties();
  return &b.objects.back();
}

// Deletes the selected object, or the band with all its objects when no object is selected.
// Returns false when no band is selected, so the page cannot be deleted.
bool TReportDesigner::DeleteSelected() {
  Template& t = m_report->Model();
  if (m_band < 0 || m_band >= int(t.bands.size())) return false;
  Band& b = t.bands[size_t(m_band)];
  if (!m_object.isEmpty()) {
    for (auto it = b.objects.begin(); it != b.objects.end(); ++it)
      if (it->name.compare(m_object, Qt::CaseInsensitive) == 0) {
        b.objects.erase(it);
        // The erase invalidates the iterator, so the loop must end here.
        break;
      }
    // m_band is kept, so the band that held the object becomes the selection and a second call
    // would delete it.
    m_object.clear();
  } else {
    t.bands.erase(t.bands.begin() + m_band);
    // The old index would now point at the following band; with -1 the page becomes the selection.
    m_band = -1;
  }
  markModified();
  refreshTree();
  refreshProperties();
  return true;
}

// Applies one property to the selected object, band or page and reports a refused value to the
// user. Returns false with the selection unchanged, and propertyEdited then restores the displayed
// value.
bool TReportDesigner::SetProperty(const QString& name, const QString& value) {
  Template& t = m_report->Model();
  try {
    if (ReportObject* o = selectedObject()) {
      // Bands and objects share one set of names, compared without case. A change of case alone,
      // such as Memo1 to memo1, skips the search, which would otherwise find the object itself.
      if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0 && value.compare(o->name, Qt::CaseInsensitive) != 0 &&
          (t.findObject(value) || t.findBand(value)))
        throw FormatError(QStringLiteral("Il nome %1 è già usato").arg(value));
      // Works on a copy so that a value refused with an exception leaves the object as it was.
      ReportObject copy = *o;
      setObjectProperty(copy, name, value);
      *o = copy;
      // The selection is held by name, so it must follow a rename or selectedObject would no
      // longer find the object.
      m_object = o->name;
    } else if (m_band >= 0 && m_band < int(t.bands.size())) {
      Band& b = t.bands[size_t(m_band)];
      if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0 && value.compare(b.name, Qt::CaseInsensitive) != 0 &&
          (t.findObject(value) || t.findBand(value)))
        throw FormatError(QStringLiteral("Il nome %1 è già usato").arg(value));
      setBandProperty(b, name, value);
    } else {
      return SetPageProperty(name, value);
    }
  } catch (const FormatError& e) {
    ui::error(e.message());
    return false;
  }
  markModified();
  refreshTree();
  refreshProperties();
  return true;
}

bool TReportDesigner::SetPageProperty(const QString& name, const QString& value) {
  try {
    // Changed on a copy and stored only after the setter succeeds, so a refused value leaves the
    // page intact.
    PageSetup p = m_report->Model().page;
    setPageProperty(p, name, value);
    m_report->Model().page = p;
  } catch (const FormatError& e) {
    ui::error(e.message());
    return false;
  }
  markModified();
  // The tree shows nothing of the page, so only the table is refilled here; markModified has
  // already resized the canvas.
  refreshProperties();
  return true;
}

bool TReportDesigner::LoadObjectFile(const QString& file) {
  ReportObject* o = selectedObject();
  if (!o || (o->kind != ObjectKind::Picture && o->kind != ObjectKind::RichText)) return false;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Impossibile leggere il file %1").arg(file));
    return false;
  }
  const QByteArray data = f.readAll();
  // Only pictures are decoded as a check, and the probe is discarded; rich text is taken as it is.
  if (QImage probe; o->kind == ObjectKind::Picture && !ui::LoadImageData(probe, data)) {
    ui::error(QStringLiteral("Il file %1 non è un'immagine").arg(file));
    return false;
  }
  // Stores the bytes of the file, not the decoded image, so the template keeps the original
  // format.
  o->data = data;
  markModified();
  refreshProperties();
  return true;
}

void TReportDesigner::MoveSelected(double dxMm, double dyMm) {
  ReportObject* o = selectedObject();
  if (!o) return;
  // Stops at the left margin and, below, at the top of the band; there is no upper limit. An
  // object at 1.0 moved by -1.5 ends at 0.
  o->left = qMax(0.0, o->left + dxMm);
  o->top = qMax(0.0, o->top + dyMm);
  markModified();
  // Only the coordinates change, which the tree does not show, so it is not rebuilt during a drag.
  refreshProperties();
}

bool TReportDesigner::Save(bool saveAs) {
  bool ok = false;
  // When a handler is set it does the saving and receives saveAs; otherwise a file dialog asks for
  // the name each time.
  if (OnSaveReport) {
    ok = OnSaveReport(*m_report, saveAs);
    if (!ok) ui::warning(QStringLiteral("Il modello non è stato salvato"));
  } else {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Salva modello"), m_report->FileName,
                                                      QStringLiteral("*.fr3"));
    // Cancelling the dialog is no error: no message is shown, and the modified state stays.
    if (file.isEmpty()) return false;
    try {
      m_report->SaveToFile(file);
      ok = true;
    } catch (const FormatError& e) {
      ui::error(e.message());
    }
  }
  // Only a successful save clears the modified flag, which reject relies on. The title is rebuilt
  // because saving may have changed the file name.
  if (ok) {
    m_modified = false;
    StatusLabel->setText(QStringLiteral("Salvato"));
    setWindowTitle(QStringLiteral("Designer report") +
                   (m_report->FileName.isEmpty() ? QString() : QStringLiteral(" - ") + m_report->FileName));
  }
  return ok;
}

// The Close button, Esc and the window's own close button all pass through here, so this one check
// covers them. Cancel, or a save that did not succeed, keeps the dialog open with its edits.
// Choosing No skips saving, but the edits remain in the Report object because they were made there
// directly.
void TReportDesigner::reject() {
  if (m_modified) {
    const ui::Button b = ui::messageDlg(QStringLiteral("Salvare le modifiche al modello?"), ui::Kind::Confirmation,
                                        {ui::Button::Yes, ui::Button::No, ui::Button::Cancel}, ui::Button::Yes);
    if (b == ui::Button::Cancel) return;
    if (b == ui::Button::Yes && !Save(false)) return;
  }
  QDialog::reject();
}

}  // namespace rpt
