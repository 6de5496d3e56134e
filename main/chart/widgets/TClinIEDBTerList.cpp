/*
 * Shows the clinical chart: it turns rows of treatments and of placed symbols into marks and
 * symbols over a background picture, and turns mouse actions into signals and position writes. The
 * setters store the datasets and dirty() flags the collection as out of date; the next paint, hit
 * test or search rebuilds it through ensureBuilt() unless refresh is off. Marks, symbols, zones
 * and hit points are in pixels of the background picture, and Scale() and DrawnRect() convert to
 * and from the widget. Painting and hit testing share the same lists and transforms in opposite
 * order, so what is drawn on top is what a click finds first. While m_dragSimb is set, dataset
 * changes are ignored, because the drag moves the symbol in memory and writes its row at the end.
 */
#include "TClinIEDBTerList.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>

#include "ChartRows.h"
#include "MissingTeeth.h"
#include "DataSet.h"
#include "FontText.h"
#include "TSymbolPalette.h"
#include "ImageData.h"

namespace {

// Sized in pixels, not points, so the text fits the fixed mark height whatever the resolution of
// the device.
QFont markFont(bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(10);
  f.setBold(bold);
  return f;
}

// Column readers by field index (-1: the column is missing), without moving the cursor.
struct Cols {
  ds::DataSet* d;
  int idx(const char* name) const {
    const ds::Field* f = d->findField(QString::fromLatin1(name));
    return f ? f->index() : -1;
  }
  // A missing column reads as a null value, so the callers' defaults cover both an absent column
  // and an empty cell.
  QVariant at(int pos, int i) const { return i < 0 ? QVariant() : d->valueAt(pos, i); }
  QString str(int pos, int i) const { return at(pos, i).toString(); }
  // Reads whole numbers also from decimal text with a comma or a point: "12,6" fails as an
  // integer, becomes 12.6 and is rounded to 13. Null or text that is no number gives nullopt,
  // which lets callers tell it from 0.
  std::optional<int> num(int pos, int i) const {
    const QVariant v = at(pos, i);
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok) return n;
    const double f = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<int>(qRound(f)) : std::nullopt;
  }
  std::optional<double> real(int pos, int i) const {
    const QVariant v = at(pos, i);
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const double f = v.toDouble(&ok);
    return ok ? std::optional<double>(f) : std::nullopt;
  }
};

// Fetches all rows first, so the count covers the whole dataset and the loops can read by
// position. A null or closed dataset counts as empty, and many callers rely on this instead of
// checking for themselves.
int rowCount(ds::DataSet* d) {
  if (!d || !d->active()) return 0;
  d->fetchAll();
  return d->fetchedCount();
}

// Anything but the listed negative words counts as true, blank text included, so a caller with
// another meaning for blank must test it first.
bool truthy(const QString& s) {
  const QString t = s.trimmed().toLower();
  return !(t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("f") ||
           t == QLatin1String("n") || t == QLatin1String("no"));
}

// Sizes in picture pixels: the height of every mark, and the width of marks placed at a point,
// which have no zone to take a width from.
constexpr int MarkH = 14;
constexpr int FreeMarkW = 44;

}  // namespace

// --- TDRLabel ------------------------------------------------------------------

TDRLabel::TDRLabel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TDRLabel"));
  setCursor(Qt::PointingHandCursor);
  // Starts hidden; placeLabel() shows it once a single mark is selected.
  hide();
}

void TDRLabel::setText(const QString& text) {
  m_text = text;
  // The label takes its new size at once, because placeLabel() uses width and height right after
  // setting the text to keep it inside the chart.
  resize(sizeHint());
  update();
}

QSize TDRLabel::sizeHint() const {
  const QFontMetrics fm(markFont(false));
  const int h = fm.height() + 6;
  // The width is the height once more for the glyph, 6 pixels of spacing and the text. With a font
  // 12 pixels high the label is 18 high and 24 wide plus the text.
  return QSize(h + 6 + fm.horizontalAdvance(m_text), h);
}

void TDRLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(255, 255, 225));
  p.setPen(QColor(120, 120, 120));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect g = glyphRect();
  p.setPen(QPen(QColor(40, 90, 170), 1.5));
  p.drawRect(g.adjusted(1, 1, -1, -1));  // a small list glyph: attached treatments
  for (int i = 1; i <= 3; ++i) p.drawLine(g.left() + 3, g.top() + i * g.height() / 4, g.right() - 3, g.top() + i * g.height() / 4);
  p.setPen(Qt::black);
  p.setFont(markFont(false));
  p.drawText(rect().adjusted(g.right() + 4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

void TDRLabel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The glyph and the rest of the label are two separate buttons with a signal each.
  if (glyphRect().contains(e->position().toPoint()))
    emit OnGlyphClick();
  else
    emit OnTextClick();
}

// --- TChartSymbol ----------------------------------------------------------------

QTransform TChartSymbol::transform() const {
  // Qt applies these to a point in reverse order: it is scaled, then turned, then moved to pos.
  // Painting uses this transform and HitTest() its inverse, so both stay in agreement when it
  // changes.
  QTransform t;
  t.translate(pos.x(), pos.y());
  t.rotate(angle);
  t.scale(scale, scale);
  return t;
}

// --- TClinIEDBTerList --------------------------------------------------------------

TClinIEDBTerList::TClinIEDBTerList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ClinDBTerList1"));
  setAcceptDrops(true);
  // Move events therefore arrive only while a button is held, which is all the dragging of symbols
  // needs.
  setMouseTracking(false);
  // The standard dentition serves until a background row is set, so there are zones to draw and
  // hit from the start.
  m_background = chartzones::StandardPicture();
  m_zones = chartzones::StandardZones();
  m_label = new TDRLabel(this);
  connect(m_label, &TDRLabel::OnTextClick, this, [this] {
    if (!m_selected.isEmpty()) emit OnLabelClick(m_selected.constLast());
  });
  connect(m_label, &TDRLabel::OnGlyphClick, this, [this] {
    if (!m_selected.isEmpty()) emit OnLabelGlyphClick(m_selected.constLast());
  });
}

TClinIEDBTerList::~TClinIEDBTerList() {
  // Cut while the members still exist, since the connected slots write to them.
  for (auto& c : m_clinConns) disconnect(c);
  for (auto& c : m_itemConns) disconnect(c);
}

void TClinIEDBTerList::follow(ds::DataSet* d, std::vector<QMetaObject::Connection>& conns) {
  // The old connections go first, so a dataset that has been replaced no longer marks the chart as
  // out of date. A null dataset ends here with nothing followed.
  for (auto& c : conns) disconnect(c);
  conns.clear();
  if (!d) return;
  // The chart follows its rows: any change rebuilds the collection at the next paint.
  conns.push_back(connect(d, &ds::DataSet::dataSetChanged, this, &TClinIEDBTerList::dirty));
  conns.push_back(connect(d, &ds::DataSet::rowInserted, this, &TClinIEDBTerList::dirty));
  conns.push_back(connect(d, &ds::DataSet::rowRemoved, this, &TClinIEDBTerList::dirty));
  conns.push_back(connect(d, &ds::DataSet::rowChanged, this, &TClinIEDBTerList::dirty));
  conns.push_back(connect(d, &ds::DataSet::rowsAppended, this, &TClinIEDBTerList::dirty));
  // The dataset is already being destroyed, so its address is only compared and nothing is called
  // on it. The comparison keeps a pointer that has meanwhile been set to another dataset.
  conns.push_back(connect(d, &QObject::destroyed, this, [this, d] {
    if (m_clin == d) m_clin = nullptr;
    if (m_items == d) m_items = nullptr;
  }));
}

void TClinIEDBTerList::dirty() {
  if (m_dragSimb) return;  // our own write of a dragged item
  m_dirty = true;
  // With refresh off only the flag is kept; SetRefresh(true) then asks for the paint that
  // rebuilds.
  if (m_refresh) redraw();
}

void TClinIEDBTerList::SetRefresh(bool on) {
  if (m_refresh == on) return;
  m_refresh = on;
  if (on && m_dirty) redraw();
}

void TClinIEDBTerList::redraw() {
  // Between the start and the end of an update no paint is requested; the EndUpdate() that brings
  // the count to zero requests a single one.
  if (m_updating == 0) update();
}

void TClinIEDBTerList::EndUpdate() {
  // The count allows nested updates, and an extra call at zero is ignored instead of making it
  // negative.
  if (m_updating > 0 && --m_updating == 0) update();
}

void TClinIEDBTerList::SetDataSource(ds::DataSet* clin) {
  m_clin = clin;
  follow(clin, m_clinConns);
  dirty();
}

void TClinIEDBTerList::SetDataSourceCartella(ds::DataSet* cart) {
  // This dataset is not passed to follow(), so changes within its rows show at the next rebuild,
  // whatever causes it. The same holds for the other lookup datasets below.
  m_cart = cart;
  dirty();
}

void TClinIEDBTerList::SetDataSourceSfondi(ds::DataSet* sfondi) {
  m_sfondi = sfondi;
  // Read at once and not at the next paint, because the zones and the picture size are needed by
  // everything else, the rebuild included.
  ActiveChangedSfondi();
}

void TClinIEDBTerList::SetDataSourceSimboli(ds::DataSet* items) {
  m_items = items;
  follow(items, m_itemConns);
  dirty();
}

void TClinIEDBTerList::SetDataSourceSimboliServer(ds::DataSet* s) {
  m_simboli = s;
  // The cached pictures are keyed by symbol number alone, so those of the previous dataset must
  // not survive the change.
  m_symbolPictures.clear();
  dirty();
}

void TClinIEDBTerList::SetDataSourceDiagnosi(ds::DataSet* d) {
  m_diagnosi = d;
  dirty();
}

void TClinIEDBTerList::SetDiagPazVisible(bool on) {
  m_diagVisible = on;
  redraw();
}

// Prepares the text box of diagnoses: one line for each code, shown by the setting as code (0),
// name (1) or "code - name" (other values). A code without a known name is shown as the code in
// all modes.
void TClinIEDBTerList::buildDiagnosis(const QStringList& codes) {
  m_diagnosisLines.clear();
  QHash<QString, QString> names;
  // Code and name are taken from the first two columns by position, so the column order of this
  // dataset matters.
  if (const int n = rowCount(m_diagnosi); n && m_diagnosi->fieldCount() >= 2)
    for (int i = 0; i < n; ++i)
      names.insert(m_diagnosi->valueAt(i, 0).toString().trimmed(), m_diagnosi->valueAt(i, 1).toString().trimmed());
  const int mode = m_settings.diagnosisShow;
  for (const QString& code : codes) {
    const QString name = names.value(code);
    if (mode == 0 || name.isEmpty())
      m_diagnosisLines << code;
    else if (mode == 1)
      m_diagnosisLines << name;
    else
      m_diagnosisLines << code + QStringLiteral(" - ") + name;
  }
  // Default position, replaced only when POS_DIAGNOSI holds exactly two whole numbers: "120;40"
  // puts the box at (120, 40), while "120" or "a;b" leaves it here.
  m_diagnosisPos = QPoint(4, 36);
  if (m_cart && m_cart->active() && !m_cart->isEmpty())
    if (const ds::Field* f = m_cart->findField(QStringLiteral("POS_DIAGNOSI"))) {
      const QStringList xy = f->asString().split(QRegularExpression(QStringLiteral("[ ;,]")), Qt::SkipEmptyParts);
      bool okx = false, oky = false;
      if (xy.size() == 2) {
        const QPoint p(xy[0].toInt(&okx), xy[1].toInt(&oky));
        if (okx && oky) m_diagnosisPos = p;
      }
    }
}

void TClinIEDBTerList::SetDataSourceAspetto(ds::DataSet* a) {
  m_aspetto = a;
  dirty();
}

void TClinIEDBTerList::SetDataSourceOperatori(ds::DataSet* o) {
  m_operatori = o;
  dirty();
}

void TClinIEDBTerList::SetDataSourceTipi(ds::DataSet* t) {
  m_tipi = t;
  dirty();
}

void TClinIEDBTerList::SetIconList(const QList<QImage>& icons) {
  m_icons = icons;
  // A repaint is enough, since marks hold just the icon's number and the image is looked up when
  // drawing.
  redraw();
}

void TClinIEDBTerList::ApplyDisplaySettings(const TChartDisplaySettings& s) {
  m_settings = s;
  // Colours and fonts are worked out when the marks are built, so new settings need a rebuild and
  // not just a repaint.
  dirty();
}

// --- background ------------------------------------------------------------------

void TClinIEDBTerList::ActiveChangedSfondi() {
  auto standard = [this] {
    m_background = chartzones::StandardPicture();
    m_zones = chartzones::StandardZones();
    m_standard = true;
    m_zoneLess = 0;
  };
  // The standard dentition is put in place first, and the row replaces it only when both its
  // picture and its zone text can be read. Picture and zones always change together, because the
  // zones are pixels of that picture.
  standard();
  if (m_sfondi && m_sfondi->active() && !m_sfondi->isEmpty()) {
    try {
      const QString name = m_sfondi->fieldByName(QStringLiteral("NOME")).asString();
      const QByteArray png = m_sfondi->fieldByName(QStringLiteral("GRAFICO_IE")).asBytes();
      const QByteArray zoneText = m_sfondi->fieldByName(QStringLiteral("ZONE")).asBytes();
      // DIALOGHI (the zones' dialogues of older graphics) is kept in the row, not read.
      QImage img;
      if (png.isEmpty() || !ui::LoadImageData(img, png)) {
        qWarning().noquote() << QStringLiteral("Grafico %1: immagine non leggibile, uso la dentatura standard").arg(name);
      } else {
        QString why;
        const auto zones = chartzones::ParseZoneText(zoneText, &why);
        if (!zones) {
          qWarning().noquote() << QStringLiteral("Grafico %1: %2; uso la dentatura standard").arg(name, why);
        } else {
          m_background = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
          m_zones = *zones;
          m_standard = false;
          m_zoneLess = m_zones.empty() ? 1 : 0;
        }
      }
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("Grafico della cartella non leggibile: %1").arg(QString::fromUtf8(e.what()));
      // Reading may have failed at any step, so both parts are set back to the standard.
      standard();
    }
  }
  m_selected.clear();
  m_dirty = true;
  updateGeometry();
  redraw();
}

// --- patient picture ------------------------------------------------------------------

bool TClinIEDBTerList::SetPictureContainer(const QString& file) {
  QImage img;
  // A file that does not load leaves the picture shown so far as it was. A new one starts at its
  // natural size, with position and opacity unchanged.
  if (!img.load(file)) {
    qWarning().noquote() << QStringLiteral("Immagine di sfondo non leggibile: %1").arg(file);
    return false;
  }
  m_picture = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  m_picZoom = 1.0;
  redraw();
  return true;
}

void TClinIEDBTerList::ResetPictureContainer() {
  m_picture = QImage();
  m_picId = 0;
  m_picPos = QPoint();
  m_picShown = false;
  m_picZoom = 1.0;
  redraw();
}

void TClinIEDBTerList::SetShowPictureContainer(bool on) {
  m_picShown = on;
  redraw();
}

void TClinIEDBTerList::SetInitPictureOpacity(int opacity) {
  m_picOpacity = qBound(0, opacity, 255);
  redraw();
}

void TClinIEDBTerList::ResizePictureContainer(bool zoomIn) {
  // Each step is a factor of 1.1, so zooming in and out once returns to the same size unless a
  // limit of 0.1 or 10 was reached.
  m_picZoom = qBound(0.1, zoomIn ? m_picZoom * 1.1 : m_picZoom / 1.1, 10.0);
  redraw();
}

void TClinIEDBTerList::SetPicturePos(const QPoint& p) {
  m_picPos = p;
  redraw();
}

// --- collection ---------------------------------------------------------------------

void TClinIEDBTerList::readLooks(ds::DataSet* d, QHash<QString, TSiglaLook>& out) {
  // Fills a table of colour and font by SIGLA. Codes are trimmed here and again when looked up in
  // buildMarks(); if a code is repeated, the later row wins.
  out.clear();
  const int n = rowCount(d);
  if (!n) return;
  Cols c{d};
  const int sigla = c.idx("SIGLA"), colore = c.idx("COLORE"), font = c.idx("FONT");
  for (int i = 0; i < n; ++i) {
    TSiglaLook look;
    look.colour = ColourFromStored(c.at(i, colore));
    const QString f = c.str(i, font).trimmed();
    if (!f.isEmpty()) {
      try {
        // StringToFont also hands back a colour, which is not used: the colour of a mark comes
        // from RowColour.
        TColor ignored = clBlack;
        StringToFont(f, look.font, ignored);
        // Reached only when the font text was read, so a failed read leaves the flag off and
        // buildMarks() ignores whatever is in the font.
        look.hasFont = true;
      } catch (const std::exception&) {
        // an unreadable font leaves the chart's own
      }
    }
    out.insert(c.str(i, sigla).trimmed(), look);
  }
}

void TClinIEDBTerList::readStyles() {
  m_styles.clear();
  const int n = rowCount(m_aspetto);
  if (!n) return;
  Cols c{m_aspetto};
  const int id = c.idx("ID"), fondo = c.idx("COLOREFONDO"), testo = c.idx("COLORETESTO"),
            bordo = c.idx("BORDO"), bold = c.idx("BOLD");
  for (int i = 0; i < n; ++i) {
    THighlightStyle s;
    s.fill = ColourFromStored(c.at(i, fondo));
    s.text = ColourFromStored(c.at(i, testo));
    s.border = ColourFromStored(c.at(i, bordo));
    s.bold = c.str(i, bold).trimmed() == QLatin1String("1");
    m_styles.insert(c.str(i, id).trimmed(), s);
  }
}

// Builds the marks in two passes. The first turns rows into marks and notes which belong to each
// zone; the second gives them rectangles, since the spacing depends on how many share the zone.
// Marks placed at a point get their rectangle at once. Diagnoses are collected on the way.
void TClinIEDBTerList::buildMarks() {
  m_marks.clear();
  m_missing.clear();
  QHash<QString, int> zoneOf;
  for (const TZone& z : m_zones) zoneOf.insert(z.name, z.index);
  if (m_cart && m_cart->active() && !m_cart->isEmpty()) {
    if (const ds::Field* f = m_cart->findField(QStringLiteral("MANCANTI")))
      m_missing = chart::MissingTeethZones(f->asString(), ZoneNames());
  }
  QStringList diagnoses;
  const int n = rowCount(m_clin);
  // The empty list still goes through, so that diagnosis lines of the previous rows are cleared.
  if (!n) return buildDiagnosis(diagnoses);
  Cols c{m_clin};
  const int diagnosi = c.idx("DIAGNOSI");
  const int key = m_clin->findField(m_keyField) ? m_clin->findField(m_keyField)->index() : -1;
  const int dente = c.idx("DENTE"), terapia = c.idx("TERAPIA"), colore = c.idx("COLORE"),
            icona = c.idx("ICONA"), aspetto = c.idx("ASPETTO"), stato = c.idx("STATO"),
            fatto = c.idx("FATTO"), dottore = c.idx("DOTTORE"), tipo = c.idx("TIPO"), x = c.idx("X"),
            y = c.idx("Y"), progressivo = c.idx("PROGRESSIVO");
  // Marks of one zone stack downwards from the top of the zone.
  std::vector<std::vector<size_t>> perZone(m_zones.size());
  m_marks.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const int st = c.num(i, stato).value_or(0);
    if (st == chart::StatoEsclusaNonVisibile) continue;
    const QString diag = c.str(i, diagnosi).trimmed();
    // Taken before attached rows are skipped, so their diagnoses are listed too, while rows of the
    // hidden state add none. Each code is kept once, in row order.
    if (!diag.isEmpty() && !diagnoses.contains(diag)) diagnoses << diag;
    if (c.num(i, progressivo).value_or(0) > 0) continue;  // attached rows go with their main row
    TChartMark m;
    // All marks made from this row share the number, so selecting one selects the row on each of
    // its teeth.
    m.autoId = c.num(i, key).value_or(0);
    m.code = c.str(i, terapia).trimmed();
    m.icon = c.num(i, icona).value_or(-1);
    m.input.stato = st;
    m.input.fatto = c.str(i, fatto).trimmed();
    m.input.aspetto = c.str(i, aspetto).trimmed();
    const TSiglaLook op = m_opLooks.value(c.str(i, dottore).trimmed());
    const TSiglaLook ty = m_typeLooks.value(c.str(i, tipo).trimmed());
    m.input.colour = RowColour(ColourFromStored(c.at(i, colore)), op.colour, ty.colour, m_settings.colourMode);
    m.look = MarkLook(m.input, m_settings, m_styles);
    // Font mode 2 uses the font of the treatment type; any other mode uses the operator's.
    const TSiglaLook& byFont = m_settings.fontMode == 2 ? ty : op;
    if (byFont.hasFont) {  // family and style; the size stays the mark's
      m.look.family = byFont.font.family();
      // Bold is added to what the look already asks for, so a font without bold does not undo a
      // bold highlight.
      m.look.bold = m.look.bold || byFont.font.bold();
      m.look.italic = byFont.font.italic();
    }
    const auto px = c.num(i, x), py = c.num(i, y);
    // Both coordinates are needed; with one alone the row goes to its zones.
    if (px && py) {  // placed at a point of the chart
      // The point is the middle of the mark: (100, 50) gives a rectangle from (78, 43), 44 wide
      // and 14 high. The mark keeps an empty zone, so it does not tint a crown.
      m.rect = QRect(*px - FreeMarkW / 2, *py - MarkH / 2, FreeMarkW, MarkH);
      m_marks.push_back(m);
      continue;
    }
    const QStringList zones = c.str(i, dente).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A row for "18 17" makes two marks. A row without a point and without a zone of this graphic
    // makes none.
    for (const QString& z : zones) {
      const auto it = zoneOf.constFind(z);
      if (it == zoneOf.constEnd()) continue;  // a code the graphic does not have
      m.zone = z;
      // The index the mark is about to have, so this must stay before the push_back. Indexes are
      // kept, not pointers, because the look-up must outlast changes to the list.
      perZone[size_t(*it)].push_back(m_marks.size());
      m_marks.push_back(m);
    }
  }
  buildDiagnosis(diagnoses);
  for (size_t zi = 0; zi < perZone.size(); ++zi) {
    const auto& list = perZone[zi];
    if (list.empty()) continue;
    const TZone& z = m_zones[zi];
    const QRect b = z.markArea.isEmpty() ? z.bounds() : z.markArea;
    // Without a mark area, a zone taller than 40 pixels keeps its top 16 free and a smaller one 2.
    const int top = z.markArea.isEmpty() ? b.top() + (b.height() > 40 ? 16 : 2) : b.top();
    const int avail = qMax(MarkH, b.bottom() - 2 - top);
    // Marks sit 15 apart while there is room and overlap when there is not. A zone 60 high with
    // its top at 100 starts marks at 116 and has 41 pixels: four marks get (41 - 14) / 3 = 9 and
    // start at 116, 125, 134 and 143. The step never drops below 3, so a very long stack can run
    // past the zone.
    const int step = qMin(MarkH + 1, qMax(3, (avail - MarkH) / qMax<int>(1, int(list.size()) - 1)));
    const int w = qMin(b.width() - 6, 120);
    for (size_t k = 0; k < list.size(); ++k)
      m_marks[list[k]].rect = QRect(b.left() + (b.width() - w) / 2, top + int(k) * step, w, MarkH);
  }
}

// Returns the cached picture, or null when there is none. The pointer leads into the cache, so it
// must be used or copied before the next call, which may insert.
const QImage* TClinIEDBTerList::symbolPicture(int symbolId) {
  auto it = m_symbolPictures.constFind(symbolId);
  if (it != m_symbolPictures.constEnd()) return it->isNull() ? nullptr : &*it;
  // First use of this symbol: read every picture of the symbols dataset once.
  const int n = rowCount(m_simboli);
  Cols c{m_simboli};
  // The columns are looked up only when there are rows, as the dataset may be null.
  const int id = n ? c.idx("SIMB_ID") : -1, pic = n ? c.idx("GRAFICO_IE") : -1;
  for (int i = 0; i < n; ++i) {
    const int sid = c.num(i, id).value_or(0);
    // Pictures already read are not decoded again, and for a repeated number the first row counts.
    if (m_symbolPictures.contains(sid)) continue;
    QImage img;
    const QByteArray bytes = c.at(i, pic).toByteArray();
    if (bytes.isEmpty() || !ui::LoadImageData(img, bytes)) {
      qWarning().noquote() << QStringLiteral("Simbolo %1: immagine mancante o non leggibile").arg(sid);
      img = QImage();
    } else {
      img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    m_symbolPictures.insert(sid, img);
  }
  // A number not in the dataset is remembered as a null picture, so that later calls for it do not
  // scan the rows again.
  if (!m_symbolPictures.contains(symbolId)) m_symbolPictures.insert(symbolId, QImage());
  const QImage& img = m_symbolPictures[symbolId];
  return img.isNull() ? nullptr : &img;
}

void TClinIEDBTerList::buildSymbols() {
  m_symbols.clear();
  const int n = rowCount(m_items);
  if (!n) return;
  Cols c{m_items};
  const int simb = c.idx("SIMB_ID"), id = c.idx("ID"), x = c.idx("X"), y = c.idx("Y"),
            angle = c.idx("ANGLE"), scale = c.idx("SCALE"), opacity = c.idx("OPACITY"),
            transp = c.idx("TRANSPARENT"), idClin = c.idx("ID_CLINICA");
  m_symbols.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    TChartSymbol s;
    // In the placed items SIMB_ID is the number of the item and ID the symbol it shows, whereas in
    // the symbols dataset SIMB_ID is the symbol's own number. Dragging and writing use the former,
    // picture look-up the latter.
    s.simbId = c.num(i, simb).value_or(0);
    s.symbolId = c.num(i, id).value_or(0);
    const QImage* img = symbolPicture(s.symbolId);
    if (!img) continue;  // missing or unreadable symbol: skipped
    s.image = *img;
    s.pos = QPointF(c.num(i, x).value_or(0), c.num(i, y).value_or(0));
    s.angle = c.real(i, angle).value_or(0);
    const int sc = c.num(i, scale).value_or(100);
    // SCALE is a percentage: 150 draws at 1.5. An empty, zero or negative value gives natural
    // size, which also keeps the transform invertible for HitTest().
    s.scale = sc > 0 ? sc / 100.0 : 1.0;
    const auto op = c.num(i, opacity);
    // Also a percentage, limited to 0..100; an empty cell means fully opaque, but a stored 0 is
    // kept and makes the item invisible.
    s.opacity = op ? qBound(0, *op, 100) / 100.0 : 1.0;
    const QString t = c.str(i, transp);
    // Blank is tested first: an item without a value counts as transparent, so no white ground is
    // painted behind it.
    s.transparent = t.trimmed().isEmpty() || truthy(t);
    s.idClinica = c.num(i, idClin).value_or(0);
    m_symbols.push_back(s);
  }
}

void TClinIEDBTerList::CreaCollection() {
  // Styles and looks come before the marks, which take their colours and fonts from them.
  readStyles();
  readLooks(m_operatori, m_opLooks);
  readLooks(m_tipi, m_typeLooks);
  buildMarks();
  buildSymbols();
  // A selection of rows that are gone is dropped.
  QSet<int> ids;
  for (const TChartMark& m : m_marks) ids.insert(m.autoId);
  QList<int> keep;
  for (int id : m_selected)
    if (ids.contains(id)) keep << id;
  // Rows that still exist but have no mark, such as those of the hidden state, leave the selection
  // as well.
  m_selected = keep;
  // Cleared after the build, so a change signal raised while the rows are being fetched does not
  // cause another one. The label follows because it needs the new rectangles.
  m_dirty = false;
  placeLabel();
  redraw();
}

// Rebuilds at once, even with refresh off or nothing flagged.
void TClinIEDBTerList::Reload() { CreaCollection(); }

void TClinIEDBTerList::ensureBuilt() const {
  // The collection acts as a cache, so const methods may rebuild it. With refresh off they work on
  // the last one built, even if it is out of date.
  if (m_dirty && m_refresh) const_cast<TClinIEDBTerList*>(this)->CreaCollection();
}

// Compares the zone exactly and the code without surrounding blanks. Treatments placed at a point
// have no zone and are not found under one.
bool TClinIEDBTerList::FindRecord(const QString& zone, const QString& code) const {
  ensureBuilt();
  const QString c = code.trimmed();
  for (const TChartMark& m : m_marks)
    if (m.zone == zone && m.code == c) return true;
  return false;
}

QStringList TClinIEDBTerList::ZoneNames() const {
  QStringList names;
  names.reserve(int(m_zones.size()));
  for (const TZone& z : m_zones) names << z.name;
  return names;
}

int TClinIEDBTerList::AddSimbolo(int symbolId, const QString& zone, const QString& code, int autoId,
                                 const QPoint& insertionPoint) {
  Q_UNUSED(code);
  if (!m_items || !m_items->active()) return 0;
  // Refused before a number is asked for or a row begun, since an item without a picture would be
  // left out by buildSymbols().
  if (!symbolPicture(symbolId)) return 0;
  QPoint at = insertionPoint;
  // A null point is (0, 0) and means "not given": the item then goes to the middle of the zone's
  // bounds. With an unknown zone it stays at (0, 0).
  if (at.isNull()) {
    for (const TZone& z : m_zones)
      if (z.name == zone) at = z.bounds().center();
  }
  // Defaults of the symbol's own row (angle, scale, opacity, transparency).
  QVariant angle, scale, opacity, transparent, nome;
  if (m_simboli && m_simboli->active()) {
    Cols c{m_simboli};
    const int n = rowCount(m_simboli), id = c.idx("SIMB_ID");
    for (int i = 0; i < n; ++i)
      if (c.num(i, id).value_or(0) == symbolId) {
        angle = c.at(i, c.idx("ANGLE"));
        scale = c.at(i, c.idx("SCALE"));
        opacity = c.at(i, c.idx("OPACITY"));
        transparent = c.at(i, c.idx("TRANSPARENT"));
        nome = c.at(i, c.idx("NOME"));
        break;
      }
  }
  // The number comes from a function set from outside. Without one, or with a result of 0 or less,
  // nothing is added; 0 also means "no drag" in m_dragSimb, so it could not be a usable item
  // number.
  const int simbId = m_newSymbolId ? m_newSymbolId() : 0;
  if (simbId <= 0) {
    qWarning().noquote() << QStringLiteral("Simbolo non aggiunto: numero del nuovo simbolo non disponibile");
    return 0;
  }
  auto num = [](const QVariant& v, int dflt) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Zero is treated like a missing value: a symbol row with SCALE 0 or empty gives the new item
    // 100, while 75.4 gives 75.
    return ok && !v.isNull() && d != 0 ? qRound(d) : dflt;
  };
  try {
    m_items->append();
    auto set = [&](const char* f, const QVariant& v) {
      // Columns the dataset does not have are passed over silently.
      if (ds::Field* fld = m_items->findField(QString::fromLatin1(f))) fld->setValue(v);
    };
    if (m_cart && m_cart->active() && !m_cart->isEmpty()) {
      set("CODICE_CLIENTE", m_cart->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
      set("NUMERO_CARTELLA", m_cart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    }
    set("SIMB_ID", simbId);
    set("ID", symbolId);
    set("NOME", nome.toString().left(40));
    set("X", at.x());
    set("Y", at.y());
    set("ANGLE", num(angle, 0));
    set("SCALE", num(scale, 100));
    set("OPACITY", num(opacity, 100));
    set("TRANSPARENT", transparent.isNull() ? QStringLiteral("1") : QString::number(num(transparent, 0)));
    set("DATA", QDate::currentDate());
    // Ties the item to its treatment row; without a valid row number the column is left alone.
    if (autoId > 0) set("ID_CLINICA", autoId);
    m_items->post();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Simbolo non aggiunto: %1").arg(QString::fromUtf8(e.what()));
    // Gives up the half-filled row, so the dataset is not left in the middle of an insert.
    if (m_items->isEditing()) m_items->cancel();
    return 0;
  }
  // Rebuilt directly, so the new item is there when the caller gets its number, even with refresh
  // off.
  CreaCollection();
  return simbId;
}

// --- palettes ---------------------------------------------------------------------------

void TClinIEDBTerList::CreaMViewPanel(TSymbolPalette* page) {
  if (!page) return;
  if (m_simboli) page->Fill(*m_simboli);
  // Kept so that ResetSimbPanel() can clear its selection later; the list tolerates palettes that
  // have been deleted. The palette is filled from the symbols dataset once, at this point.
  m_palettes << page;
}

bool TClinIEDBTerList::SelezionaSimbolo(int& id, ds::DataSet* simboli, QWidget* parent) {
  ds::DataSet* source = simboli ? simboli : m_simboli;
  return source && ::SelezionaSimbolo(id, *source, parent);
}

void TClinIEDBTerList::ResetSimbPanel() {
  for (const QPointer<TSymbolPalette>& p : m_palettes)
    if (p) p->clearSelection();
}

// --- selection, label --------------------------------------------------------------------

void TClinIEDBTerList::ResetSelection() {
  m_selected.clear();
  placeLabel();
  redraw();
}

void TClinIEDBTerList::Select(int autoId, bool add) {
  if (!add) m_selected.clear();
  // Adding a row that is already selected changes nothing: it is neither removed nor moved to the
  // end. No signal is sent from here; the mouse handler does that.
  if (!m_selected.contains(autoId)) m_selected << autoId;
  placeLabel();
  redraw();
}

void TClinIEDBTerList::placeLabel() {
  // The label describes one row, so it goes away for an empty or multiple selection, and when the
  // marks themselves are not drawn.
  if (m_selected.size() != 1 || !m_enabledImg) {
    m_label->hide();
    return;
  }
  for (const TChartMark& m : m_marks) {
    // A row on several teeth has several marks; the first one found carries the label.
    if (m.autoId != m_selected.first()) continue;
    QString text = m.code;
    if (m_clin && m_clin->active()) {
      Cols c{m_clin};
      const ds::Field* k = m_clin->findField(m_keyField);
      // Uses the rows already fetched and does not fetch more, as this also runs on selection and
      // resizing. Without a match the label shows the code alone.
      const int n = m_clin->fetchedCount(), key = k ? k->index() : -1, descr = c.idx("DESCRIZIONE");
      for (int i = 0; i < n; ++i)
        if (c.num(i, key).value_or(0) == m.autoId) {
          const QString d = c.str(i, descr).trimmed();
          if (!d.isEmpty()) text += QStringLiteral(" - ") + d;
          break;
        }
    }
    m_label->setText(text);
    QPoint at = ToWidget(m.rect.bottomLeft()) + QPoint(0, 3);
    // Kept inside the widget, on which the label must fit; the inner limit of 0 covers a label
    // larger than the chart, which is then placed at the edge.
    at.setX(qBound(0, at.x(), qMax(0, width() - m_label->width())));
    at.setY(qBound(0, at.y(), qMax(0, height() - m_label->height())));
    m_label->move(at);
    m_label->show();
    return;
  }
  m_label->hide();
}

void TClinIEDBTerList::SetEnabledImg(bool on) {
  m_enabledImg = on;
  placeLabel();
  redraw();
}

void TClinIEDBTerList::SetEnabledDib(bool on) {
  m_enabledDib = on;
  redraw();
}

// --- drawing -----------------------------------------------------------------------------

double TClinIEDBTerList::Scale() const {
  const QSize s = m_background.size();
  // Avoids dividing by zero when there is no picture.
  if (s.isEmpty()) return 1;
  const double fit = qMin(double(width()) / s.width(), double(height()) / s.height());
  // The picture is shrunk to fit but not enlarged. In a widget of 500 by 400 a picture of 1000 by
  // 500 fits at 0.5, the smaller of 0.5 and 0.8, unless kMinScale is higher.
  return qBound(kMinScale, fit, 1.0);
}

QRect TClinIEDBTerList::DrawnRect() const {
  const double k = Scale();
  const QSize drawn(qRound(m_background.width() * k), qRound(m_background.height() * k));
  // Centres the picture. When the smallest scale still leaves it larger than the widget, it starts
  // at 0, so its top left corner stays visible.
  return QRect(QPoint(qMax(0, (width() - drawn.width()) / 2), qMax(0, (height() - drawn.height()) / 2)), drawn);
}

QPoint TClinIEDBTerList::ToPicture(const QPointF& widgetPoint) const {
  // Undoes the steps of ToWidget() in reverse: first the offset in widget pixels, then the scale.
  // The result may lie outside the picture, which HitTest() checks.
  return ((widgetPoint - QPointF(DrawnRect().topLeft())) / Scale()).toPoint();
}

QPoint TClinIEDBTerList::ToWidget(const QPoint& picturePoint) const {
  return DrawnRect().topLeft() + (QPointF(picturePoint) * Scale()).toPoint();
}

void TClinIEDBTerList::drawMark(QPainter& p, const TChartMark& m, bool selected) const {
  const TMarkLook& l = m.look;
  const QRect r = m.rect;
  if (l.halfFill) {
    p.fillRect(r, Qt::white);
    // Half filled: the left half takes the colour over a white ground.
    p.fillRect(QRect(r.left(), r.top(), r.width() / 2, r.height()), l.fill);
  } else {
    p.fillRect(r, QBrush(l.fill, l.fillPattern));
  }
  QPen pen(l.border, 1, l.borderStyle);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // One pixel less on each side, because a one-pixel outline is drawn to the right of and below
  // the rectangle given.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  int textLeft = r.left() + 2;
  // A number outside the icon list, such as the default -1, or an empty icon leaves the full width
  // to the code.
  if (m.icon >= 0 && m.icon < m_icons.size() && !m_icons[m.icon].isNull()) {
    p.drawImage(QRect(r.left() + 1, r.top() + 1, MarkH - 2, MarkH - 2), m_icons[m.icon]);
    textLeft += MarkH - 1;
  }
  p.setPen(l.text);
  QFont font = markFont(l.bold);
  if (!l.family.isEmpty()) font.setFamily(l.family);
  font.setItalic(l.italic);
  p.setFont(font);
  p.drawText(QRect(textLeft, r.top(), r.right() - textLeft - 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m.code);
  if (l.crossed) {
    p.setPen(QPen(QColor(200, 0, 0), 1.5));
    p.drawLine(r.topLeft(), r.bottomRight());
  }
  if (selected) {
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(r.adjusted(-2, -2, 1, 1));
  }
}

void TClinIEDBTerList::drawCrowns(QPainter& p) const {
  // A drawn tooth takes the look of its latest treatment on its crown, so the
  // state of the mouth reads at a glance; the marks on the roots name each row.
  QHash<QString, const TChartMark*> latest;
  // Inserting again replaces the earlier entry, so the last row in dataset order decides. The
  // pointers lead into m_marks and hold only while it is not changed.
  for (const TChartMark& m : m_marks)
    if (!m.zone.isEmpty()) latest.insert(m.zone, &m);
  if (latest.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const TZone& z : m_zones) {
    // Background graphics have no crowns and are skipped here; missing teeth keep the cross drawn
    // by paintChart() instead of a tint.
    if (z.crown.isEmpty() || m_missing.contains(z.name)) continue;
    const TChartMark* m = latest.value(z.name);
    if (!m) continue;
    const TMarkLook& l = m->look;
    QColor fill = l.fill;
    // Strong colours let a little of the drawn tooth through; near-white and half fills are
    // opaque, so that they stand out from the picture.
    fill.setAlpha(l.halfFill || fill.lightnessF() > 0.9 ? 255 : 200);
    p.setPen(Qt::NoPen);
    if (l.halfFill) {  // in progress: the occlusal half of the crown
      const QRect b = z.crown.boundingRect();
      // Roots above the crown mean an upper tooth, whose biting side is the lower half of the
      // crown; for a lower tooth it is the upper half. Roots from 60 and a crown from 100 make an
      // upper tooth.
      const bool upper = z.markArea.top() < b.top();
      p.save();
      p.setClipRect(upper ? QRect(b.left(), b.center().y(), b.width(), b.height()) : QRect(b.left(), b.top(), b.width(), b.height() / 2),
                    Qt::IntersectClip);
      p.setBrush(fill);
      p.drawPolygon(z.crown);
      p.restore();
    } else {
      p.setBrush(QBrush(fill, l.fillPattern));
      p.drawPolygon(z.crown);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(l.border, 1.6, l.borderStyle));
    p.drawPolygon(z.crown);
    if (l.crossed) {
      const QRect b = z.crown.boundingRect().adjusted(4, 4, -4, -4);
      p.setPen(QPen(QColor(200, 0, 0), 2));
      p.drawLine(b.topLeft(), b.bottomRight());
      p.drawLine(b.topRight(), b.bottomLeft());
    }
  }
  p.restore();
}

void TClinIEDBTerList::drawDiagnosis(QPainter& p) const {
  // The box grows with its longest line and the number of lines, in picture pixels, so it scales
  // with the chart.
  QFont f = m_settings.hasDiagnosisFont ? m_settings.diagnosisFont : markFont(false);
  if (!m_settings.hasDiagnosisFont) f.setPixelSize(11);
  p.setFont(f);
  const QFontMetrics fm(f);
  int w = 0;
  for (const QString& l : m_diagnosisLines) w = qMax(w, fm.horizontalAdvance(l));
  const QRect box(m_diagnosisPos, QSize(w + 8, fm.height() * int(m_diagnosisLines.size()) + 4));
  p.fillRect(box, QColor(255, 255, 225));
  p.setPen(QColor(120, 120, 120));
  p.drawRect(box.adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  for (int i = 0; i < m_diagnosisLines.size(); ++i)
    p.drawText(QRect(box.left() + 4, box.top() + 2 + i * fm.height(), w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_diagnosisLines[i]);
}

// Draws the layers from the bottom up in picture pixels: white ground, patient picture,
// background, missing teeth, crowns, marks, symbols, diagnoses. The caller sets the painter's
// scale and offset. HitTest() checks symbols before marks to match this order, so both must change
// together.
void TClinIEDBTerList::paintChart(QPainter& p, bool forPrint) const {
  const QRect area(QPoint(0, 0), m_background.size());
  p.save();
  p.setClipRect(area);  // marks and items off the picture are clipped
  p.fillRect(area, Qt::white);
  if (m_picShown && !m_picture.isNull()) {
    p.save();
    p.setOpacity(m_picOpacity / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(m_picPos, QSizeF(m_picture.size()) * m_picZoom), m_picture);
    p.restore();
  }
  p.drawImage(0, 0, m_background);
  if (!m_missing.isEmpty()) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const TZone& z : m_zones) {
      if (!m_missing.contains(z.name)) continue;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 200, 200, 160));
      p.drawPolygon(z.polygon);
      p.setPen(QPen(QColor(80, 80, 80), 2));
      const QRect b = z.bounds().adjusted(6, 6, -6, -6);
      p.drawLine(b.topLeft(), b.bottomRight());
      p.drawLine(b.topRight(), b.bottomLeft());
    }
    // Switched off again so that the thin frames of the marks stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  if (m_enabledImg) {
    drawCrowns(p);
    for (const TChartMark& m : m_marks) {
      // The selection frame belongs to the screen and is left out of a printed picture.
      drawMark(p, m, !forPrint && m_selected.contains(m.autoId));
    }
  }
  if (m_enabledDib) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const TChartSymbol& s : m_symbols) {
      p.save();
      // Combined with the painter's present transform; replacing it would lose the scale and
      // offset set in paintEvent().
      p.setTransform(s.transform(), true);
      p.setOpacity(s.opacity);
      const QRectF r = s.localRect();
      if (!s.transparent) p.fillRect(r, Qt::white);
      p.drawImage(r.topLeft(), s.image);
      p.restore();
    }
  }
  if (m_diagVisible && !m_diagnosisLines.isEmpty()) drawDiagnosis(p);
  p.restore();
}

void TClinIEDBTerList::paintEvent(QPaintEvent*) {
  if (m_updating) return;
  ensureBuilt();
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  // The offset is in widget pixels, so it is applied before the scale; the other way round it
  // would be shrunk too.
  p.translate(DrawnRect().topLeft());
  const double k = Scale();
  if (k != 1) {
    p.scale(k, k);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
  }
  paintChart(p, false);
}

QImage TClinIEDBTerList::CreaPicture() const {
  ensureBuilt();
  // Made at the full size of the background, so the result does not depend on the size of the
  // widget. The layers switched on or off for the screen apply here as well.
  QImage img(m_background.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  paintChart(p, true);
  return img;
}

void TClinIEDBTerList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The scale and the offset have changed, so the label must follow its mark.
  placeLabel();
}

// --- hit-testing and mouse -----------------------------------------------------------------

TChartHit TClinIEDBTerList::HitTest(const QPoint& pt) const {
  ensureBuilt();
  TChartHit hit;
  // Symbols and marks are clipped at the picture's edge when drawn, so their outer parts do not
  // react to clicks either.
  if (!QRect(QPoint(0, 0), m_background.size()).contains(pt)) return hit;
  for (const TZone& z : m_zones)
    if (z.contains(pt)) {
      hit.kind = TChartHit::Zone;
      // The zone stays in the result even when a symbol or mark is found below. Dropping relies on
      // this, as it needs the tooth under an item that covers it.
      hit.zone = z.index;
      break;
    }
  if (m_enabledDib)
    for (auto it = m_symbols.rbegin(); it != m_symbols.rend(); ++it) {  // topmost first
      bool ok = false;
      const QPointF local = it->transform().inverted(&ok).map(QPointF(pt));
      // A transform that cannot be inverted has no area to hit and is passed over.
      if (ok && it->localRect().contains(local)) {
        hit.kind = TChartHit::Symbol;
        hit.simbId = it->simbId;
        return hit;
      }
    }
  if (m_enabledImg)
    for (auto it = m_marks.rbegin(); it != m_marks.rend(); ++it)
      if (it->rect.contains(pt)) {
        hit.kind = TChartHit::Mark;
        hit.autoId = it->autoId;
        return hit;
      }
  return hit;
}

void TClinIEDBTerList::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  const QPoint pt = ToPicture(e->position());
  const TChartHit hit = HitTest(pt);
  switch (hit.kind) {
    case TChartHit::Symbol:
      for (const TChartSymbol& s : m_symbols)
        if (s.simbId == hit.simbId) {
          // A number other than 0 marks a drag in progress, for the move and release handlers and
          // for dirty(). The position at the start is kept, to compute the movement from and to go
          // back to if saving fails.
          m_dragSimb = s.simbId;
          m_dragStart = pt;
          m_dragOrigin = s.pos;
          m_dragMoved = false;
        }
      break;
    case TChartHit::Mark:
      if (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        Select(hit.autoId, true);
        emit OnMultipleSelect(hit.autoId);
      } else {
        Select(hit.autoId, false);
        emit OnSingleSelect(hit.autoId);
      }
      break;
    case TChartHit::Zone:
      // A click on a bare zone leaves the selection as it is; a click outside all zones clears it.
      emit OnZoneClick(m_zones[size_t(hit.zone)]);
      break;
    case TChartHit::None:
      ResetSelection();
      emit OnBackgroundClick();
      break;
  }
}

void TClinIEDBTerList::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragSimb) return QWidget::mouseMoveEvent(e);
  const QPointF pt = ToPicture(e->position());
  for (TChartSymbol& s : m_symbols)
    if (s.simbId == m_dragSimb) {
      // Computed from the start of the drag each time, so rounding does not add up. With the press
      // at (100, 100) and the item at (80, 90), moving to (130, 110) puts it at (110, 100). The
      // row is not written until release.
      s.pos = m_dragOrigin + (pt - m_dragStart);
      m_dragMoved = true;
    }
  redraw();
}

// Stores the position in whole pixels and reports whether that worked. locate() moves the
// dataset's current row to the item, and it stays there.
bool TClinIEDBTerList::writeSymbolPos(int simbId, const QPointF& pos) {
  if (!m_items || !m_items->active()) return false;
  try {
    if (!m_items->locate(QStringLiteral("SIMB_ID"), simbId)) return false;
    m_items->edit();
    m_items->fieldByName(QStringLiteral("X")).setAsInteger(qRound(pos.x()));
    m_items->fieldByName(QStringLiteral("Y")).setAsInteger(qRound(pos.y()));
    m_items->post();
    return true;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Posizione del simbolo non salvata: %1").arg(QString::fromUtf8(e.what()));
    // Leaves edit mode, so the failed values do not remain pending in the row.
    if (m_items->isEditing()) m_items->cancel();
    return false;
  }
}

void TClinIEDBTerList::mouseReleaseEvent(QMouseEvent* e) {
  if (!m_dragSimb) return QWidget::mouseReleaseEvent(e);
  const int simb = m_dragSimb;
  QPointF pos;
  for (const TChartSymbol& s : m_symbols)
    if (s.simbId == simb) pos = s.pos;
  const bool moved = m_dragMoved;
  bool ok = true;
  // A click without movement writes nothing. The write must come before m_dragSimb is reset,
  // because dirty() uses it to ignore the signals that the write raises.
  if (moved) ok = writeSymbolPos(simb, pos);
  m_dragSimb = 0;
  m_dragMoved = false;
  if (!ok) {  // the stored position stays: draw it there again
    for (TChartSymbol& s : m_symbols)
      if (s.simbId == simb) s.pos = m_dragOrigin;
  }
  redraw();
}

void TClinIEDBTerList::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit OnChartDoubleClick(ToPicture(e->position()));
}

void TClinIEDBTerList::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasFormat(SymbolMimeType())) e->acceptProposedAction();
}

void TClinIEDBTerList::dragMoveEvent(QDragMoveEvent* e) {
  if (!e->mimeData()->hasFormat(SymbolMimeType())) return;
  const TChartHit hit = HitTest(ToPicture(e->position()));
  // A drop is offered only over a zone, even one covered by a mark or symbol, because the new
  // treatment needs a tooth.
  if (hit.zone >= 0)
    e->acceptProposedAction();
  else
    e->ignore();
}

void TClinIEDBTerList::dropEvent(QDropEvent* e) {
  if (!e->mimeData()->hasFormat(SymbolMimeType())) return;
  bool ok = false;
  // The dragged data is the symbol number written as text.
  const int symbolId = QString::fromUtf8(e->mimeData()->data(SymbolMimeType())).trimmed().toInt(&ok);
  const QPoint pt = ToPicture(e->position());
  const TChartHit hit = HitTest(pt);
  // Checked again at the drop itself: data that is no number, or a point outside the zones, is
  // refused without a signal.
  if (!ok || hit.zone < 0) return e->ignore();
  e->acceptProposedAction();
  // No item is added here: the window adds the row first and then the item
  // (AddSimbolo), so a drop that adds no row leaves nothing on the chart.
  emit OnAddTerFromSimb(symbolId, m_zones[size_t(hit.zone)].name, pt);
}
