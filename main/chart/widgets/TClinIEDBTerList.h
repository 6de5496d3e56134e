#pragma once
// The dental-chart control: a folder's chart rows (CLINICA) drawn as marks on the
// zones of the chart graphic, its graphic items (SCLINICA) drawn as symbols, a
// patient picture behind it, and clicks reported as signals. It reads the
// datasets its owner hands in (the data module's IBClin, IBSClin, IBCart,
// IBLocalSfondi1, IBSimboliServer ...) and reaches nothing else.
#include <QDate>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QtMath>

#include <functional>
#include <optional>
#include <vector>

#include "ChartMarks.h"
#include "ChartZones.h"

namespace ds {
class DataSet;
}
class TSymbolPalette;

// The label over the chart naming the selected mark's row, with a glyph that
// opens its attached treatments.
class TDRLabel : public QWidget {
  Q_OBJECT
public:
  explicit TDRLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return m_text; }
  QRect glyphRect() const { return QRect(2, 2, height() - 4, height() - 4); }
  QSize sizeHint() const override;
signals:
  void OnTextClick();
  void OnGlyphClick();
protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
private:
  QString m_text;
};

// A row's mark as laid out by CreaCollection.
struct TChartMark {
  int autoId = 0;
  QString code;        // TERAPIA
  QString zone;        // the zone it sits on ("" when placed at X, Y)
  QRect rect;          // in pixels of the picture
  int icon = -1;       // ICONA
  TMarkInput input;
  TMarkLook look;
};

// A graphic item of SCLINICA as drawn.
struct TChartSymbol {
  int simbId = 0;      // SCLINICA.SIMB_ID, the item's number
  int symbolId = 0;    // SCLINICA.ID, the symbol of SIMBOLI
  QPointF pos;         // centre, in pixels of the picture
  double angle = 0;    // degrees
  double scale = 1;    // factor (stored as percent)
  double opacity = 1;  // 0..1 (stored as percent)
  bool transparent = true;
  int idClinica = 0;
  QImage image;        // shared with the picture cache
  QTransform transform() const;  // picture -> item (centre at 0, 0)
  QRectF localRect() const { return QRectF(-image.width() / 2.0, -image.height() / 2.0, image.width(), image.height()); }
};

// What lies under a point of the picture, topmost first.
struct TChartHit {
  enum Kind { None, Zone, Mark, Symbol } kind = None;
  int zone = -1;       // index in ZoneList(); also set under a mark or symbol
  int autoId = 0;      // Mark
  int simbId = 0;      // Symbol
};

class TClinIEDBTerList : public QWidget {
  Q_OBJECT
public:
  explicit TClinIEDBTerList(QWidget* parent = nullptr);
  ~TClinIEDBTerList() override;

  // --- data sources; each may be none
  void SetDataSource(ds::DataSet* clin);           // chart rows (IBClin)
  void SetKeyField(const QString& f) { m_keyField = f; }  // "AUTOID"
  void SetDataSourceCartella(ds::DataSet* cart);   // folders (IBCart): keys, MANCANTI
  void SetDataSourceSfondi(ds::DataSet* sfondi);   // chart background (IBLocalSfondi1)
  void SetDataSourceSimboli(ds::DataSet* items);   // graphic items (IBSClin)
  void SetDataSourceSimboliServer(ds::DataSet* s); // symbol pictures (SIMBOLI)
  void SetDataSourceDiagnosi(ds::DataSet* d);      // pathologies: code (first field), name (second)
  void SetDataSourceAspetto(ds::DataSet* a);       // highlight styles (ASPETTO)
  void SetDataSourceOperatori(ds::DataSet* o);     // colours by operator (SIGLA, COLORE)
  void SetDataSourceTipi(ds::DataSet* t);          // colours by type (SIGLA, COLORE)
  // Numbers of new graphic items (generator SIMB_ID_GEN of the patient's file).
  void SetNewSymbolId(std::function<int()> gen) { m_newSymbolId = std::move(gen); }
  void SetIconList(const QList<QImage>& icons);    // treatment icons by ICONA

  // --- operations
  void CreaCollection();      // rebuilds every mark and symbol from the datasets
  void Reload();              // a row's STATO or FATTO changed: rebuilt and redrawn
  // Adds the graphic item of a newly added row: symbol of SIMBOLI, zone, code,
  // row AUTOID (0: free item), insertion point (null: on the zone). Returns the
  // item's SIMB_ID, 0 when nothing was added (no items dataset, unknown symbol).
  int AddSimbolo(int symbolId, const QString& zone, const QString& code, int autoId,
                 const QPoint& insertionPoint = QPoint());
  bool FindRecord(const QString& zone, const QString& code) const;
  QImage CreaPicture() const;  // the whole chart, for printing
  void ResetSelection();
  // Fills one palette page from the symbols dataset as it is filtered now; the
  // control remembers the page for ResetSimbPanel.
  void CreaMViewPanel(TSymbolPalette* page);
  bool SelezionaSimbolo(int& id, ds::DataSet* simboli, QWidget* parent);
  void ResetSimbPanel();       // no palette symbol selected
  void SetEnabledImg(bool on); // the rows' marks drawn
  bool EnabledImg() const { return m_enabledImg; }
  void SetEnabledDib(bool on); // the graphic items drawn
  bool EnabledDib() const { return m_enabledDib; }
  // Off: the chart stops following its rows and items (it keeps what it drew);
  // on: a change made meanwhile rebuilds it.
  void SetRefresh(bool on);
  bool Refresh() const { return m_refresh; }
  void BeginUpdate() { ++m_updating; }
  void EndUpdate();
  void ActiveChangedSfondi();  // the background dataset was (re)opened
  void ApplyDisplaySettings(const TChartDisplaySettings& s);
  const TChartDisplaySettings& DisplaySettings() const { return m_settings; }

  // --- the patient picture behind the chart (CARTELLE.IMMAGINE_SFONDO)
  bool SetPictureContainer(const QString& file);  // false when the file does not read
  void LoadPicture(const QString& file) { SetPictureContainer(file); }
  void ResetPictureContainer();
  void SetShowPictureContainer(bool on);
  bool PictureShown() const { return m_picShown; }
  void SetInitPictureOpacity(int opacity);        // 0..255
  int PictureOpacity() const { return m_picOpacity; }
  void ResizePictureContainer(bool zoomIn);
  double PictureZoom() const { return m_picZoom; }
  void SetPictureId(int id) { m_picId = id; }
  int PictureId() const { return m_picId; }
  void SetPicturePos(const QPoint& p);
  QPoint PicturePos() const { return m_picPos; }

  // --- the patient's diagnosis label: the DIAGNOSI codes of the drawn rows, at
  // CARTELLE.POS_DIAGNOSI ("x y"), in the settings' diagnosis font and mode
  // (0 codes, 1 names, 2 or unset both)
  bool GetDiagPazExists() const { ensureBuilt(); return !m_diagnosisLines.isEmpty(); }
  bool GetDiagPazVisible() const { return m_diagVisible; }
  void SetDiagPazVisible(bool on);
  QStringList DiagnosisLines() const { ensureBuilt(); return m_diagnosisLines; }

  // --- values
  QStringList ZoneNames() const;
  const std::vector<TZone>& ZoneList() const { return m_zones; }
  bool StandardDentition() const { return m_standard; }
  bool Ready() const { return m_ready; }
  void SetReady(bool on) { m_ready = on; }
  int ColourMode() const { return m_settings.colourMode; }
  int ZoneLessMode() const { return m_zoneLess; }  // 1: the chart has no zones
  void SetZoneLessMode(int m) { m_zoneLess = m; }
  bool IsEmptyDrawing() const { ensureBuilt(); return m_marks.empty() && m_symbols.empty(); }
  // The picture is drawn fitted into the widget, centred, never enlarged and never below
  // kMinScale of its size (a smaller widget scrolls in its scroll area).
  static constexpr double kMinScale = 0.6;
  double Scale() const;        // picture pixels to widget pixels
  QRect DrawnRect() const;     // the picture's rectangle in the widget
  QPoint ToPicture(const QPointF& widgetPoint) const;
  QPoint ToWidget(const QPoint& picturePoint) const;
  QDate QuoteDate() const { return m_quoteDate; }
  void SetQuoteDate(const QDate& d) { m_quoteDate = d; }
  QSize PictureSize() const { return m_background.size(); }
  const std::vector<TChartMark>& Marks() const { ensureBuilt(); return m_marks; }
  const std::vector<TChartSymbol>& Symbols() const { ensureBuilt(); return m_symbols; }
  QStringList MissingZones() const { ensureBuilt(); return m_missing; }

  // --- selection and hit-testing (points of the picture)
  TChartHit HitTest(const QPoint& picturePoint) const;
  QList<int> SelectedIds() const { return m_selected; }
  void Select(int autoId, bool add);
  TDRLabel* Label() const { return m_label; }

  QSize sizeHint() const override { return m_background.size(); }
  // A scroll area around the chart scrolls rather than cut the drawing below kMinScale.
  QSize minimumSizeHint() const override {
    return QSize(qCeil(m_background.width() * kMinScale), qCeil(m_background.height() * kMinScale));
  }

  // The mime type of a palette symbol dragged onto the chart: its SIMB_ID as text.
  static QString SymbolMimeType() { return QStringLiteral("application/x-lumetra-simbolo"); }

signals:
  void OnZoneClick(const TZone& zone);
  void OnSingleSelect(int autoId);
  void OnMultipleSelect(int autoId);
  void OnAddTerFromSimb(int symbolId, const QString& zone, const QPoint& picturePoint);
  void OnBackgroundClick();
  void OnChartDoubleClick(const QPoint& picturePoint);
  void OnLabelClick(int autoId);       // TDRLabel text: edit the row
  void OnLabelGlyphClick(int autoId);  // TDRLabel glyph: its attached treatments

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

private:
  void paintChart(QPainter& p, bool forPrint) const;
  void drawMark(QPainter& p, const TChartMark& m, bool selected) const;
  void drawCrowns(QPainter& p) const;
  void drawDiagnosis(QPainter& p) const;
  void buildDiagnosis(const QStringList& codes);
  void follow(ds::DataSet* d, std::vector<QMetaObject::Connection>& conns);
  void dirty();
  void ensureBuilt() const;
  void buildMarks();
  void buildSymbols();
  void readStyles();
  // Colour (COLORE) and font (FONT) of each operator or type, by SIGLA.
  struct TSiglaLook {
    QColor colour;
    bool hasFont = false;
    QFont font;
  };
  void readLooks(ds::DataSet* d, QHash<QString, TSiglaLook>& out);
  const QImage* symbolPicture(int symbolId);
  void placeLabel();
  void redraw();
  bool writeSymbolPos(int simbId, const QPointF& pos);

  ds::DataSet *m_clin = nullptr, *m_cart = nullptr, *m_sfondi = nullptr, *m_items = nullptr,
              *m_simboli = nullptr, *m_diagnosi = nullptr, *m_aspetto = nullptr,
              *m_operatori = nullptr, *m_tipi = nullptr;
  std::vector<QMetaObject::Connection> m_clinConns, m_itemConns;
  QString m_keyField = QStringLiteral("AUTOID");
  std::function<int()> m_newSymbolId;
  QList<QImage> m_icons;
  QList<QPointer<TSymbolPalette>> m_palettes;

  QImage m_background;
  std::vector<TZone> m_zones;
  bool m_standard = true;
  int m_zoneLess = 0;

  std::vector<TChartMark> m_marks;
  std::vector<TChartSymbol> m_symbols;
  QStringList m_missing;
  QStringList m_diagnosisLines;
  QPoint m_diagnosisPos;
  bool m_diagVisible = true;
  QHash<int, QImage> m_symbolPictures;  // SIMBOLI pictures by SIMB_ID
  QHash<QString, THighlightStyle> m_styles;
  QHash<QString, TSiglaLook> m_opLooks, m_typeLooks;
  TChartDisplaySettings m_settings;
  bool m_dirty = false;
  bool m_refresh = true;

  bool m_enabledImg = true, m_enabledDib = true;
  int m_updating = 0;
  bool m_ready = false;
  QDate m_quoteDate;
  QList<int> m_selected;
  TDRLabel* m_label = nullptr;

  QImage m_picture;  // the patient picture
  int m_picId = 0;
  QPoint m_picPos;
  int m_picOpacity = 200;
  bool m_picShown = false;
  double m_picZoom = 1.0;

  // dragging a graphic item
  int m_dragSimb = 0;
  QPointF m_dragStart, m_dragOrigin;
  bool m_dragMoved = false;
};
