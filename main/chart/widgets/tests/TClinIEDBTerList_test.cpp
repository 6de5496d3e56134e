// The dental-chart control: drawn views against control images, hit-testing,
// clicks and selections, graphic items (add, drag), backgrounds, display settings.
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QDialog>

#include <memory>

#include "ChartFixture.h"
#include "ChartRows.h"
#include "TSymbolPalette.h"

using namespace charttest;

namespace {

// Exercises the chart control through its public methods, its signals and the pictures it draws. A
// test fills a ChartData, binds a control to it and then checks marks, hits or stored fields; the
// data is declared first, so the control is destroyed before it. centreOf and markOf turn a zone
// name or a row id into picture coordinates, and ToWidget converts these for mouse events, since
// the widget may show the picture scaled or shifted. Drawings are compared with control images or
// with the empty chart.
QPoint centreOf(const TClinIEDBTerList& c, const QString& zone) {
  for (const TZone& z : c.ZoneList())
    if (z.name == zone) return z.bounds().center();
  // This failure does not stop the test: the caller goes on with the point (0, 0), so later
  // failures in the same test may only follow from this one.
  ADD_FAILURE() << "no zone " << zone.toStdString();
  return {};
}

// Returns the first mark of the row, or the one in the given zone when a row spans several. The
// pointer leads into the control's own list, so fetch it again after CreaCollection or any change
// that rebuilds the marks.
const TChartMark* markOf(const TClinIEDBTerList& c, int autoId, const QString& zone = QString()) {
  for (const TChartMark& m : c.Marks())
    if (m.autoId == autoId && (zone.isEmpty() || m.zone == zone)) return &m;
  return nullptr;
}

// Rows in every drawn state: FATTO 0/1/2 by STATO 0..3, STATO 4 (not drawn), an
// attached row, colours of their own, by operator and by type, a highlight, an
// icon, a zone list, a row placed at a point, missing teeth.
void fillRows(ChartData& d) {
  // Ids run with the two loops, id = 4 * FATTO + STATO + 1, and other tests rely on it: row 1 is
  // FATTO 0 on tooth 18, row 5 is FATTO 1 with STATO 0 on tooth 14, and row 8 is FATTO 1 with
  // STATO 3 on tooth 11.
  int id = 1;
  const char* teeth[] = {"18", "17", "16", "15", "14", "13", "12", "11", "21", "22", "23", "24"};
  int t = 0;
  for (const char* fatto : {"0", "1", "2"})
    for (int stato = 0; stato <= 3; ++stato)
      addRow(d.clin, {{"AUTOID", id++}, {"PROGRESSIVO", 0}, {"DENTE", teeth[t++]}, {"TERAPIA", "OTT"},
                      {"FATTO", fatto}, {"STATO", stato}, {"DOTTORE", "AA"}, {"TIPO", "T1"}});
  addRow(d.clin, {{"AUTOID", 50}, {"DENTE", "25"}, {"TERAPIA", "NASC"}, {"STATO", 4}, {"FATTO", "0"}});
  // A PROGRESSIVO above zero makes this an attached row. It shares tooth 18 with row 1, so a mark
  // for it would show up there.
  addRow(d.clin, {{"AUTOID", 51}, {"PROGRESSIVO", 1}, {"DENTE", "18"}, {"TERAPIA", "ALLEG"}});
  // Colours are stored as 0x00BBGGRR: 0x000080FF has red 255, green 128 and blue 0, which is
  // orange.
  addRow(d.clin, {{"AUTOID", 60}, {"DENTE", "26"}, {"TERAPIA", "COL"}, {"COLORE", 0x000080FF}, {"FATTO", "1"}});
  addRow(d.clin, {{"AUTOID", 61}, {"DENTE", "27"}, {"TERAPIA", "EVID"}, {"ASPETTO", "H"}});
  addRow(d.clin, {{"AUTOID", 62}, {"DENTE", "28"}, {"TERAPIA", "ICO"}, {"ICONA", 0}});
  // One row with three zones separated by blanks; each zone gets a mark of its own carrying the
  // same AUTOID.
  addRow(d.clin, {{"AUTOID", 63}, {"DENTE", "46 45 44"}, {"TERAPIA", "PONTE"}, {"DOTTORE", "AA"}});
  addRow(d.clin, {{"AUTOID", 64}, {"DENTE", "AS"}, {"TERAPIA", "LIBERO"}, {"X", 600}, {"Y", 290}});
  addRow(d.clin, {{"AUTOID", 65}, {"DENTE", "AI"}, {"TERAPIA", "IGIENE"}, {"FATTO", "1"}, {"TIPO", "T1"}});
  addRow(d.clin, {{"AUTOID", 66}, {"DENTE", "99 54"}, {"TERAPIA", "DEC"}});  // 99 is no zone
  addRow(d.aspetto, {{"ID", "H"}, {"DESCRIZIONE", "Giallo"}, {"COLOREFONDO", 0x0000FFFF}, {"COLORETESTO", 0x00000080}, {"BORDO", 0x00000000}, {"BOLD", "1"}});
  // No row names style F. It takes effect once the display settings give it as the style of done
  // rows.
  addRow(d.aspetto, {{"ID", "F"}, {"DESCRIZIONE", "Fatte"}, {"COLOREFONDO", 0x00404040}, {"COLORETESTO", 0x00FFFFFF}});
  d.cart.edit();
  d.cart.fieldByName("MANCANTI").setAsString("36 37");
  d.cart.post();
}

QImage icon() {
  QImage img(12, 12, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setBrush(QColor(255, 140, 0));
  p.setPen(Qt::NoPen);
  p.drawEllipse(0, 0, 12, 12);
  return img;
}

// A control with no datasets at all gives the reference drawing for the tests that switch marks,
// items or labels off.
QImage emptyChart() { return TClinIEDBTerList().CreaPicture(); }

}  // namespace

// The background dataset is open but has no row, and that is enough to select the built-in zones
// in their fixed order.
TEST(ChartControl, StandardDentitionWithoutABackgroundRow) {
  ChartData d;
  TClinIEDBTerList c;
  d.bind(c);
  EXPECT_TRUE(c.StandardDentition());
  EXPECT_EQ(c.ZoneNames(), chart::FixedZoneCodes());
  EXPECT_EQ(c.ZoneLessMode(), 0);
  EXPECT_TRUE(c.IsEmptyDrawing());
  expectMatchesControl(c.CreaPicture(), "standard.png");
}

TEST(ChartControl, RowsInEachStateStyleAndColourMode) {
  ChartData d;
  fillRows(d);
  TClinIEDBTerList c;
  d.bind(c);
  c.SetIconList({icon()});
  TChartDisplaySettings s;
  s.colourMode = 1;
  c.ApplyDisplaySettings(s);
  c.CreaCollection();
  EXPECT_FALSE(c.IsEmptyDrawing());
  // STATO 4 and attached rows are not drawn; a zone list gives a mark per zone;
  // a code the graphic lacks is left out.
  EXPECT_EQ(markOf(c, 50), nullptr);
  // Row 51 is the attached one.
  EXPECT_EQ(markOf(c, 51), nullptr);
  // FindRecord answers from what is drawn, so row 50, present in the dataset with STATO 4, is not
  // found.
  EXPECT_FALSE(c.FindRecord("25", "NASC"));
  for (const char* z : {"46", "45", "44"}) EXPECT_NE(markOf(c, 63, z), nullptr) << z;
  EXPECT_NE(markOf(c, 66, "54"), nullptr);
  EXPECT_TRUE(c.FindRecord("45", "PONTE"));
  EXPECT_FALSE(c.FindRecord("47", "PONTE"));
  EXPECT_EQ(c.MissingZones(), QStringList({"36", "37"}));
  // On a drawn tooth the marks sit on the roots and leave the crown to show the state.
  for (const TZone& z : c.ZoneList())
    if (z.name == "11") {
      // By the numbering in fillRows, row 8 is the one on tooth 11.
      ASSERT_NE(markOf(c, 8), nullptr);
      EXPECT_TRUE(z.markArea.contains(markOf(c, 8)->rect.topLeft()));
      EXPECT_FALSE(markOf(c, 8)->rect.intersects(z.crown.boundingRect()));
    }
  // A row placed at a point sits there, whatever its zone.
  ASSERT_NE(markOf(c, 64), nullptr);
  // The mark is centred on (600, 290), but QRect::center rounds down for even sizes: a width of 20
  // from 590 ends at 609, and (590 + 609) / 2 gives 599.
  EXPECT_EQ(markOf(c, 64)->rect.center(), QPoint(599, 289));
  // Colours: own COLORE first, then the operator (mode 1) or the type (mode 2).
  EXPECT_EQ(markOf(c, 60)->input.colour, QColor(255, 128, 0));
  // Row 1 has no COLORE, so mode 1 takes the colour of operator AA: 0x0000C000 is green 192.
  EXPECT_EQ(markOf(c, 1)->input.colour, QColor(0, 192, 0));
  expectMatchesControl(c.CreaPicture(), "rows_mode1.png");

  s.colourMode = 2;
  // The setting holds the ID of an ASPETTO row, here the dark grey one added by fillRows.
  s.styleFatte = "F";
  c.ApplyDisplaySettings(s);
  c.CreaCollection();
  // The same row now takes the colour of type T1, 0x00C000C0: red 192, green 0, blue 192.
  EXPECT_EQ(markOf(c, 1)->input.colour, QColor(192, 0, 192));
  EXPECT_EQ(markOf(c, 5)->look.fill, QColor(64, 64, 64));  // done row: the settings' style
  EXPECT_EQ(markOf(c, 61)->look.fill, QColor(255, 255, 0)); // highlight
  expectMatchesControl(c.CreaPicture(), "rows_mode2_styles.png");
}

TEST(ChartControl, SymbolsRotatedScaledTranslucent) {
  ChartData d;
  TClinIEDBTerList c;
  d.bind(c);
  addRow(d.items, {{"SIMB_ID", 1}, {"ID", 1}, {"X", 100}, {"Y", 100}});
  addRow(d.items, {{"SIMB_ID", 2}, {"ID", 1}, {"X", 250}, {"Y", 100}, {"ANGLE", 90}, {"SCALE", 200}});
  addRow(d.items, {{"SIMB_ID", 3}, {"ID", 1}, {"X", 400}, {"Y", 100}, {"ANGLE", -45}, {"OPACITY", 40}});
  addRow(d.items, {{"SIMB_ID", 4}, {"ID", 1}, {"X", 550}, {"Y", 100}, {"TRANSPARENT", "0"}});
  addRow(d.items, {{"SIMB_ID", 5}, {"ID", 2}, {"X", 700}, {"Y", 100}});  // unreadable picture: skipped
  addRow(d.items, {{"SIMB_ID", 6}, {"ID", 77}, {"X", 700}, {"Y", 200}}); // unknown symbol: skipped
  addRow(d.items, {{"SIMB_ID", 7}, {"ID", 1}, {"X", 835}, {"Y", 395}, {"SCALE", 300}});  // clipped
  c.CreaCollection();
  // Seven rows less the two skipped ones. The item clipped at the picture's edge still counts.
  ASSERT_EQ(c.Symbols().size(), 5u);
  expectMatchesControl(c.CreaPicture(), "symbols.png");
  // With items switched off the drawing must match the empty chart; the limit of 0.0001 allows one
  // pixel in ten thousand to differ.
  c.SetEnabledDib(false);
  EXPECT_LT(difference(c.CreaPicture(), emptyChart()), 0.0001);
}

TEST(ChartControl, BackgroundWithOurZones) {
  ChartData d;
  QImage pic(300, 160, QImage::Format_ARGB32);
  pic.fill(QColor(230, 240, 255));
  {
    // The inner block ends the painter before the picture is encoded below; an image should not be
    // read while a painter is still active on it.
    QPainter p(&pic);
    p.setPen(QPen(Qt::darkBlue, 2));
    p.drawEllipse(20, 20, 100, 60);
    p.drawRect(170, 20, 100, 60);
  }
  // The text mixes a comment, an empty line and a blank after a semicolon, all of which the reader
  // must accept. Zones are numbered in the order they are written, from 0.
  const QByteArray zones = "# viso\nGUANCIA_D; 20,50 70,20 120,50 70,80\nFRONTE;170,20 270,20 270,80 170,80\n\nGL;0,100 300,100 300,160 0,160\n";
  addRow(d.sfondi, {{"NOME", "VISO"}, {"GRAFICO_IE", png(pic)}, {"ZONE", zones}, {"DIALOGHI", QByteArray("\x01\x02 non letto")}});
  addRow(d.clin, {{"AUTOID", 1}, {"DENTE", "FRONTE"}, {"TERAPIA", "FILLER"}, {"FATTO", "1"}});
  addRow(d.clin, {{"AUTOID", 2}, {"DENTE", "GUANCIA_D GL"}, {"TERAPIA", "BOTOX"}});
  addRow(d.clin, {{"AUTOID", 3}, {"DENTE", "11"}, {"TERAPIA", "NO"}});  // not a zone of this graphic
  TClinIEDBTerList c;
  d.bind(c);
  EXPECT_FALSE(c.StandardDentition());
  EXPECT_EQ(c.ZoneNames(), QStringList({"GUANCIA_D", "FRONTE", "GL"}));
  EXPECT_EQ(c.PictureSize(), QSize(300, 160));
  // The point lies inside FRONTE, which spans 170 to 270 across and 20 to 80 down and is the
  // second zone, so its index is 1.
  EXPECT_EQ(c.HitTest({200, 50}).zone, 1);
  expectMatchesControl(c.CreaPicture(), "custom_background.png");
  EXPECT_EQ(markOf(c, 3), nullptr);

  // A background is taken whole or not at all: a bad zone text or a bad picture brings back the
  // standard dentition. An empty zone text is no error; the picture is kept and the chart goes
  // into zone-less mode.
  struct Case {
    const char* what;
    QByteArray picture, zoneText;
    bool standard;
    int zoneLess;
  } cases[] = {
      {"zone text with a bad point", png(pic), "A;1,1 2,x 3,3\n", true, 0},
      {"picture that does not decode", QByteArray("rotto"), zones, true, 0},
      {"no zones: zone-less picture", png(pic), "", false, 1},
  };
  for (const Case& k : cases) {
    d.sfondi.edit();
    d.sfondi.fieldByName("GRAFICO_IE").setAsBytes(k.picture);
    d.sfondi.fieldByName("ZONE").setAsBytes(k.zoneText);
    d.sfondi.post();
    // The cases rewrite the same background row, and this call makes the control read it again.
    c.ActiveChangedSfondi();
    EXPECT_EQ(c.StandardDentition(), k.standard) << k.what;
    EXPECT_EQ(c.ZoneLessMode(), k.zoneLess) << k.what;
  }
  d.sfondi.close();  // closed background dataset: the standard dentition
  c.ActiveChangedSfondi();
  EXPECT_TRUE(c.StandardDentition());
}

TEST(ChartControl, HitTestingTable) {
  ChartData d;
  addRow(d.clin, {{"AUTOID", 9}, {"DENTE", "36"}, {"TERAPIA", "CORONA"}});
  // SCALE is left null and the item shows at the picture's own size; the symbol's default of 150
  // is used when an item is added, not when a stored one is drawn.
  addRow(d.items, {{"SIMB_ID", 1}, {"ID", 1}, {"X", 300}, {"Y", 300}, {"ANGLE", 90}});  // 20 wide, 30 high
  TClinIEDBTerList c;
  d.bind(c);
  const TChartMark* m = markOf(c, 9);
  ASSERT_NE(m, nullptr);
  // An id of 0 means that no row or item was hit. The last two cases check the turned outline: it
  // reaches 10 to each side and 15 up and down from (300, 300), so (300, 312) is inside, while
  // (313, 300) is outside and falls through to the tooth behind.
  struct Case {
    QPoint at;
    TChartHit::Kind kind;
    QString zone;
    int autoId, simbId;
  } cases[] = {
      {centreOf(c, "11"), TChartHit::Zone, "11", 0, 0},
      {centreOf(c, "21"), TChartHit::Zone, "21", 0, 0},
      {centreOf(c, "48"), TChartHit::Zone, "48", 0, 0},
      {centreOf(c, "55"), TChartHit::Zone, "55", 0, 0},
      {centreOf(c, "75"), TChartHit::Zone, "75", 0, 0},
      {{400, 15}, TChartHit::Zone, "AS", 0, 0},
      {{400, 345}, TChartHit::Zone, "AI", 0, 0},
      {{60, 480}, TChartHit::Zone, "GL", 0, 0},
      {{80, 120}, TChartHit::None, "", 0, 0},   // between teeth 18 and 17
      {{5, 5}, TChartHit::None, "", 0, 0},      // margin
      {{-3, 50}, TChartHit::None, "", 0, 0},    // off the picture
      {m->rect.center(), TChartHit::Mark, "36", 9, 0},
      {{300, 312}, TChartHit::Symbol, "", 0, 1},  // rotated: now tall
      {{313, 300}, TChartHit::Zone, "43", 0, 0},  // inside the unrotated box only
  };
  for (const Case& k : cases) {
    const TChartHit h = c.HitTest(k.at);
    const QString at = QStringLiteral("(%1,%2)").arg(k.at.x()).arg(k.at.y());
    EXPECT_EQ(h.kind, k.kind) << at.toStdString();
    // Cases with an empty zone name are not checked for a zone; for these the kind and the two ids
    // decide.
    if (!k.zone.isEmpty()) {
      ASSERT_GE(h.zone, 0) << at.toStdString();
      EXPECT_EQ(c.ZoneList()[size_t(h.zone)].name, k.zone) << at.toStdString();
    }
    EXPECT_EQ(h.autoId, k.autoId) << at.toStdString();
    EXPECT_EQ(h.simbId, k.simbId) << at.toStdString();
  }
}

// The picture fits a panel smaller than itself whole (both arches), centred; it is never
// enlarged, nor drawn below its least scale (the scroll area scrolls then); a click on a
// lower tooth of the fitted picture names that tooth.
TEST(ChartControl, PictureFitsItsPanel) {
  ChartData d;
  TClinIEDBTerList c;
  d.bind(c);
  const QSize picture = c.PictureSize();
  // The first panel is limited by its height, so its scale is 420 divided by the picture's height.
  // The second has room to spare and stays at 1, and the third would need less than the least
  // scale.
  const struct {
    QSize panel;
    double scale;
  } cases[] = {{QSize(700, 420), 420.0 / picture.height()},  // a chart panel of a 1366x768 screen
               {QSize(2000, 1200), 1.0},
               {QSize(100, 100), TClinIEDBTerList::kMinScale}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.panel.width());
    c.resize(k.panel);
    EXPECT_DOUBLE_EQ(c.Scale(), k.scale);
    const QRect drawn = c.DrawnRect();
    // At the least scale the picture may be larger than the panel, so containment and centring are
    // checked only above it.
    if (k.scale > TClinIEDBTerList::kMinScale) {
      EXPECT_TRUE(c.rect().contains(drawn)) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
      // One pixel of slack covers the rounding of both centres.
      EXPECT_LE(qAbs(drawn.center().x() - c.rect().center().x()), 1);
    }
  }
  c.resize(700, 420);
  c.show();
  QSignalSpy zone(&c, &TClinIEDBTerList::OnZoneClick);
  QTest::mouseClick(&c, Qt::LeftButton, {}, c.ToWidget(centreOf(c, "46")));
  ASSERT_EQ(zone.count(), 1);
  EXPECT_EQ(zone[0][0].value<TZone>().name, "46");
  // In a reduced view one widget pixel stands for more than one picture pixel, so going there and
  // back can shift a point slightly; two pixels in total are allowed.
  EXPECT_LE((c.ToPicture(c.ToWidget(QPoint(420, 300))) - QPoint(420, 300)).manhattanLength(), 2);
}

TEST(ChartControl, ClicksSelectionAndLabel) {
  ChartData d;
  addRow(d.clin, {{"AUTOID", 9}, {"DENTE", "36"}, {"TERAPIA", "CORONA"}, {"DESCRIZIONE", "Corona in ceramica"}});
  addRow(d.clin, {{"AUTOID", 10}, {"DENTE", "11"}, {"TERAPIA", "OTT"}, {"FATTO", "1"}});
  TClinIEDBTerList c;
  d.bind(c);
  c.resize(c.sizeHint());
  c.show();
  // A spy records only signals sent after it is made, so all are set up before the first click.
  QSignalSpy zone(&c, &TClinIEDBTerList::OnZoneClick), single(&c, &TClinIEDBTerList::OnSingleSelect),
      multi(&c, &TClinIEDBTerList::OnMultipleSelect), bg(&c, &TClinIEDBTerList::OnBackgroundClick),
      label(&c, &TClinIEDBTerList::OnLabelClick), glyph(&c, &TClinIEDBTerList::OnLabelGlyphClick);
  // The positions are worked out here as plain points, so they stay usable whatever later clicks
  // do to the mark list.
  const QPoint m9 = c.ToWidget(markOf(c, 9)->rect.center()), m10 = c.ToWidget(markOf(c, 10)->rect.center());

  QTest::mouseClick(&c, Qt::LeftButton, {}, c.ToWidget(centreOf(c, "21") + QPoint(0, 25)));
  ASSERT_EQ(zone.count(), 1);
  EXPECT_EQ(zone[0][0].value<TZone>().name, "21");

  // A mark lies over its zone and takes the click: the single selection is reported, and the zone
  // signal is not sent again, as the count at the end confirms.
  QTest::mouseClick(&c, Qt::LeftButton, {}, m9);
  ASSERT_EQ(single.count(), 1);
  EXPECT_EQ(single[0][0].toInt(), 9);
  EXPECT_EQ(c.SelectedIds(), QList<int>({9}));
  ASSERT_TRUE(c.Label()->isVisible());
  EXPECT_EQ(c.Label()->text(), "CORONA - Corona in ceramica");
  expectMatchesControl(c.grab().toImage(), "selection.png");
  // The click is moved 20 pixels to the right of the label's centre, clear of its glyph. Label and
  // glyph have separate signals, and each click must raise just one of them.
  QTest::mouseClick(c.Label(), Qt::LeftButton, {}, c.Label()->rect().center() + QPoint(20, 0));
  QTest::mouseClick(c.Label(), Qt::LeftButton, {}, c.Label()->glyphRect().center());
  EXPECT_EQ(label.count(), 1);
  EXPECT_EQ(glyph.count(), 1);

  // With Ctrl held the row joins the selection after those already there, and the signal carries
  // the id of the row just added.
  QTest::mouseClick(&c, Qt::LeftButton, Qt::ControlModifier, m10);
  ASSERT_EQ(multi.count(), 1);
  EXPECT_EQ(multi[0][0].toInt(), 10);
  EXPECT_EQ(c.SelectedIds(), QList<int>({9, 10}));
  EXPECT_FALSE(c.Label()->isVisible());  // the label names one row only

  // The point (2, 2) is in the margin, outside the zones, so the click counts as background and
  // empties the selection.
  QTest::mouseClick(&c, Qt::LeftButton, {}, c.ToWidget(QPoint(2, 2)));
  EXPECT_EQ(bg.count(), 1);
  EXPECT_TRUE(c.SelectedIds().isEmpty());
  // The counts are unchanged: clearing the selection sends neither a selection signal nor a zone
  // signal.
  EXPECT_EQ(single.count(), 1);
  EXPECT_EQ(zone.count(), 1);

  // A selected row that goes is dropped from the selection.
  c.Select(10, false);
  // remove deletes the current record, so the cursor has to be on row 10 first.
  ASSERT_TRUE(d.clin.locate("AUTOID", 10));
  d.clin.remove();
  c.CreaCollection();
  EXPECT_TRUE(c.SelectedIds().isEmpty());
}

TEST(ChartControl, AddSimboloAndDragWriteTheItem) {
  ChartData d;
  TClinIEDBTerList c;
  d.bind(c);
  c.resize(c.sizeHint());
  c.show();
  // On a zone: the item sits on the zone's centre, keyed by patient, folder and a
  // new SIMB_ID; the symbol's own angle and scale are its defaults.
  const int simb = c.AddSimbolo(1, "36", "CORONA", 41);
  // The id comes from the callback in ChartData, which raises 1000 to 1001 before returning it.
  ASSERT_EQ(simb, 1001);
  ASSERT_TRUE(d.items.locate("SIMB_ID", simb));
  EXPECT_EQ(d.items.fieldByName("CODICE_CLIENTE").asInteger(), 7);
  EXPECT_EQ(d.items.fieldByName("NUMERO_CARTELLA").asInteger(), 1);
  EXPECT_EQ(d.items.fieldByName("ID").asInteger(), 1);
  EXPECT_EQ(d.items.fieldByName("ID_CLINICA").asInteger(), 41);
  EXPECT_EQ(d.items.fieldByName("ANGLE").asInteger(), 30);
  EXPECT_EQ(d.items.fieldByName("SCALE").asInteger(), 150);
  EXPECT_EQ(QPoint(d.items.fieldByName("X").asInteger(), d.items.fieldByName("Y").asInteger()), centreOf(c, "36"));
  // At an insertion point; a free item has no row.
  const int free = c.AddSimbolo(1, "GL", "", 0, QPoint(500, 300));
  ASSERT_TRUE(d.items.locate("SIMB_ID", free));
  // A row id of 0 is stored as null, not as 0, which marks the item as belonging to no treatment
  // row.
  EXPECT_TRUE(d.items.fieldByName("ID_CLINICA").isNull());
  EXPECT_EQ(d.items.fieldByName("X").asInteger(), 500);
  // An unknown or unreadable symbol adds nothing.
  EXPECT_EQ(c.AddSimbolo(77, "36", "X", 42), 0);
  // Symbol 2 has a row but its picture does not decode. Both refusals return 0, and the count
  // below shows that nothing was appended.
  EXPECT_EQ(c.AddSimbolo(2, "36", "X", 42), 0);
  EXPECT_EQ(d.items.recordCount(), 2);
  ASSERT_EQ(c.Symbols().size(), 2u);

  // Dragging the free item writes its new X and Y.
  const QPoint from = c.ToWidget(QPoint(500, 300));
  // Both moves are measured from the press point, so the drag ends 40 right and 30 up, at (540,
  // 270). Adding the moves together would give (560, 280). The widget has its hinted size, so
  // widget and picture distances are equal here.
  QTest::mousePress(&c, Qt::LeftButton, {}, from);
  QTest::mouseMove(&c, from + QPoint(20, 10));
  QTest::mouseMove(&c, from + QPoint(40, -30));
  QTest::mouseRelease(&c, Qt::LeftButton, {}, from + QPoint(40, -30));
  ASSERT_TRUE(d.items.locate("SIMB_ID", free));
  EXPECT_EQ(d.items.fieldByName("X").asInteger(), 540);
  EXPECT_EQ(d.items.fieldByName("Y").asInteger(), 270);
  // Rebuilding from the dataset shows that the new place was stored and not just kept in the
  // control.
  c.CreaCollection();
  EXPECT_EQ(c.HitTest({540, 270}).simbId, free);

  // A refused write leaves the stored position, and the item is drawn there again.
  d.items.beforePost = [](ds::DataSet&) { throw ds::Error("scrittura rifiutata"); };
  const QPoint from2 = c.ToWidget(QPoint(540, 270));
  QTest::mousePress(&c, Qt::LeftButton, {}, from2);
  QTest::mouseMove(&c, from2 + QPoint(60, 0));
  QTest::mouseRelease(&c, Qt::LeftButton, {}, from2 + QPoint(60, 0));
  // The hook refuses the post, so the control must cancel its edit: the dataset is back in Browse
  // and X still reads 540.
  ASSERT_TRUE(d.items.locate("SIMB_ID", free));
  EXPECT_EQ(d.items.state(), ds::State::Browse);
  EXPECT_EQ(d.items.fieldByName("X").asInteger(), 540);
  EXPECT_EQ(c.HitTest({540, 270}).simbId, free);
  // The drop point is 60 pixels from the stored place, far enough that the item drawn back at 540
  // does not reach it.
  EXPECT_NE(c.HitTest({600, 270}).simbId, free);
  // A refused new item leaves no half-written row.
  EXPECT_EQ(c.AddSimbolo(1, "11", "OTT", 43), 0);
  // The refusing hook is still set, so this covers the append path: the new record is cancelled
  // and the two earlier items remain.
  EXPECT_EQ(d.items.state(), ds::State::Browse);
  EXPECT_EQ(d.items.recordCount(), 2);
}

// Qt delivers a drop only during a real drag; the test hands the event to the handler.
struct DropChart : TClinIEDBTerList {
  using TClinIEDBTerList::dropEvent;
};

// The control only announces the drop, with the symbol id and the zone name. Storing a row or an
// item is left to whoever receives the signal.
TEST(ChartControl, PaletteDropReportsTheZoneAndAddsNothing) {
  ChartData d;
  DropChart c;
  d.bind(c);
  c.resize(c.sizeHint());
  c.show();
  QSignalSpy spy(&c, &TClinIEDBTerList::OnAddTerFromSimb);
  // The payload is the symbol id written as text under the control's own MIME type, the same form
  // the palette produces when dragging.
  auto drop = [&](const QPoint& at, const QByteArray& id) {
    QMimeData mime;
    mime.setData(TClinIEDBTerList::SymbolMimeType(), id);
    QDropEvent e(QPointF(c.ToWidget(at)), Qt::CopyAction, &mime, Qt::LeftButton, {});
    c.dropEvent(&e);
  };
  drop(centreOf(c, "46"), "1");
  drop(QPoint(3, 3), "1");            // no zone there
  drop(centreOf(c, "11"), "simbolo"); // not a number
  // Three drops give one signal: the one outside the zones and the one with an unreadable id are
  // ignored.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 1);
  EXPECT_EQ(spy[0][1].toString(), "46");
  EXPECT_EQ(d.items.recordCount(), 0);
  EXPECT_TRUE(c.Symbols().empty());
}

TEST(ChartControl, FollowsItsRowsAndSwitches) {
  ChartData d;
  TClinIEDBTerList c;
  d.bind(c);
  EXPECT_FALSE(c.FindRecord("11", "OTT"));
  addRow(d.clin, {{"AUTOID", 1}, {"DENTE", "11"}, {"TERAPIA", "OTT"}});
  EXPECT_TRUE(c.FindRecord("11", "OTT"));  // a posted row is drawn without a call
  // Editing works on the current record, so the row is located first. It is the only row, so the
  // later edit in this test can use the cursor as it stands.
  ASSERT_TRUE(d.clin.locate("AUTOID", 1));
  d.clin.edit();
  d.clin.fieldByName("STATO").setAsInteger(chart::StatoEsclusaNonVisibile);
  d.clin.post();
  // Reload makes the control take up the changed STATO; the row stays in the dataset but is no
  // longer drawn or found.
  c.Reload();
  EXPECT_FALSE(c.FindRecord("11", "OTT"));
  EXPECT_TRUE(c.IsEmptyDrawing());

  // Marks off: nothing of the rows is hit or drawn.
  d.clin.edit();
  d.clin.fieldByName("STATO").setAsInteger(0);
  d.clin.post();
  c.CreaCollection();
  // The point is copied while the mark exists, because the same spot is tested again with the
  // marks switched off.
  const QPoint at = markOf(c, 1)->rect.center();
  EXPECT_EQ(c.HitTest(at).kind, TChartHit::Mark);
  c.SetEnabledImg(false);
  // With the marks off the hit falls through to the tooth below instead of finding nothing.
  EXPECT_EQ(c.HitTest(at).kind, TChartHit::Zone);
  EXPECT_LT(difference(c.CreaPicture(), emptyChart()), 0.0001);
}

TEST(ChartControl, PatientPictureContainer) {
  ChartData d;
  TClinIEDBTerList c;
  d.bind(c);
  lmtest::TempDir tmp;
  QImage photo(100, 100, QImage::Format_RGB32);
  photo.fill(QColor(0, 0, 255));
  ASSERT_TRUE(photo.save(tmp.file("rx.png")));
  // A file that cannot be loaded is reported by the return value.
  EXPECT_FALSE(c.SetPictureContainer(tmp.file("manca.png")));
  ASSERT_TRUE(c.SetPictureContainer(tmp.file("rx.png")));
  c.SetPictureId(57);
  // Placed at the origin, the 100 x 100 photo lies under the margin point (5, 5) that is sampled
  // below.
  c.SetPicturePos({0, 0});
  c.SetInitPictureOpacity(300);
  // Opacity is held to the range up to 255, so 300 is cut to 255.
  EXPECT_EQ(c.PictureOpacity(), 255);
  c.SetShowPictureContainer(true);
  // The standard picture is opaque white, so only the margin shows the photo.
  EXPECT_EQ(c.CreaPicture().pixelColor(5, 5), QColor(0, 0, 255));
  c.ResizePictureContainer(true);
  // Passing true enlarges the photo, so the zoom rises above 1.
  EXPECT_GT(c.PictureZoom(), 1.0);
  c.ResetPictureContainer();
  EXPECT_EQ(c.PictureId(), 0);
  EXPECT_FALSE(c.PictureShown());
  // After the reset the margin shows white again, so the photo is gone from the drawing as well as
  // from the settings.
  EXPECT_EQ(c.CreaPicture().pixelColor(5, 5), QColor(Qt::white));
}

TEST(ChartControl, DisplaySettingsOfTheSettingsRow) {
  ds::MemDataSet imp;
  for (const char* f : {"ID_ESCLUSA", "ID_STILEFATTE", "ID_NONACCETTATA", "DIAGNOSI_SHOW"}) imp.addField(f, FieldType::String, 1);
  imp.addField("COLORE_TER", FieldType::SmallInt);
  imp.addField("FONT_TER", FieldType::SmallInt);
  imp.addField("DIAGNOSI_FONT", FieldType::String, 50);
  imp.open();
  // The stored modes count from 0 and the settings from 1: COLORE_TER 1 is read as colour mode 2,
  // and FONT_TER 0 as font mode 1. In the font text the first of the four digits stands for bold.
  addRow(imp, {{"ID_ESCLUSA", "E"}, {"ID_STILEFATTE", "F"}, {"COLORE_TER", 1}, {"FONT_TER", 0},
               {"DIAGNOSI_FONT", "Liberation Sans,12,1000,clRed"}, {"DIAGNOSI_SHOW", "2"}});
  TChartDisplaySettings s = ChartDisplaySettings(imp);
  EXPECT_EQ(s.styleEsclusa, "E");
  EXPECT_EQ(s.styleFatte, "F");
  EXPECT_EQ(s.styleNonAccettata, "");
  EXPECT_EQ(s.colourMode, 2);
  EXPECT_EQ(s.fontMode, 1);
  EXPECT_TRUE(s.hasDiagnosisFont);
  EXPECT_EQ(s.diagnosisFont.family(), "Liberation Sans");
  EXPECT_TRUE(s.diagnosisFont.bold());
  EXPECT_EQ(s.diagnosisShow, 2);
  imp.edit();
  // The second reading covers missing values: a null colour mode gives 1, a font text that does
  // not parse leaves the font flag off, and a null DIAGNOSI_SHOW gives -1, which keeps it apart
  // from a stored 0.
  imp.fieldByName("COLORE_TER").clear();
  imp.fieldByName("DIAGNOSI_FONT").setAsString("non un carattere");
  imp.fieldByName("DIAGNOSI_SHOW").clear();
  imp.post();
  s = ChartDisplaySettings(imp);
  EXPECT_EQ(s.colourMode, 1);
  EXPECT_FALSE(s.hasDiagnosisFont);
  EXPECT_EQ(s.diagnosisShow, -1);
  // Applied to the control: the colour mode is the one read.
  TClinIEDBTerList c;
  c.ApplyDisplaySettings(ChartDisplaySettings(imp));
  EXPECT_EQ(c.ColourMode(), 1);
}

TEST(ChartControl, PalettesAndSymbolChoice) {
  ChartData d;
  addRow(d.simboli, {{"SIMB_ID", 3}, {"NOME", "Blu"}, {"GRAFICO_IE", png(arrow(Qt::blue))}});
  TClinIEDBTerList c;
  d.bind(c);
  TSymbolPalette page;
  c.CreaMViewPanel(&page);
  ASSERT_EQ(page.count(), 2);  // the unreadable symbol 2 is left out
  // Palette rows are positions, not ids: with symbol 2 left out, row 1 holds symbol 3.
  EXPECT_EQ(page.SymbolAt(1), 3);
  EXPECT_EQ(page.item(1)->toolTip(), "Blu");
  // mimeData returns a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<QMimeData> mime(page.model()->mimeData({page.model()->index(1, 0)}));
  ASSERT_TRUE(mime);
  EXPECT_EQ(mime->data(TClinIEDBTerList::SymbolMimeType()), "3");
  page.setCurrentRow(0);
  EXPECT_EQ(page.SelectedSymbol(), 1);
  // The control remembers the palette it filled and clears its selection; 0 means that no symbol
  // is chosen.
  c.ResetSimbPanel();
  EXPECT_EQ(page.SelectedSymbol(), 0);

  // The choice dialog: the id changes only on a choice.
  struct Case {
    int row;        // -1: cancel
    int expected;
    bool changed;
  } cases[] = {{1, 3, true}, {-1, 3, false}, {0, 1, true}};
  // The id carries over from case to case: choosing row 1 makes it 3, the cancel leaves it at 3,
  // and choosing row 0 makes it 1.
  int id = 1;
  for (const Case& k : cases) {
    // SelezionaSimbolo does not return until its dialog closes, so the answer is queued
    // beforehand; the timer fires inside the dialog's own event loop. An ASSERT in the lambda
    // leaves the lambda only, not the test.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      auto* list = dlg->findChild<TSymbolPalette*>("Simboli");
      if (k.row < 0) return dlg->reject();
      list->setCurrentRow(k.row);
      dlg->accept();
    });
    if (k.row == 0) id = 3;
    EXPECT_EQ(c.SelezionaSimbolo(id, nullptr, nullptr), k.changed) << k.row;
    EXPECT_EQ(id, k.expected) << k.row;
  }
}

TEST(ChartControl, DiagnosisLabel) {
  ChartData d;
  ds::MemDataSet patologie;
  patologie.addField("C0", FieldType::String, 8);
  patologie.addField("C1", FieldType::String, 60);
  patologie.open();
  addRow(patologie, {{"C0", "P1"}, {"C1", "Carie"}});
  TClinIEDBTerList c;
  d.bind(c);
  // This dataset turns diagnosis codes into descriptions, C0 being the code and C1 the text.
  c.SetDataSourceDiagnosi(&patologie);
  EXPECT_FALSE(c.GetDiagPazExists());
  addRow(d.clin, {{"AUTOID", 1}, {"DENTE", "11"}, {"TERAPIA", "OTT"}, {"DIAGNOSI", "P1"}});
  addRow(d.clin, {{"AUTOID", 2}, {"DENTE", "12"}, {"TERAPIA", "OTT"}, {"DIAGNOSI", "P1"}});
  // The attached row gets no mark, yet its diagnosis is listed. P9 is not in the table, so it
  // appears as the bare code in each mode, even the one that shows descriptions alone.
  addRow(d.clin, {{"AUTOID", 3}, {"PROGRESSIVO", 1}, {"DENTE", "11"}, {"TERAPIA", "ALL"}, {"DIAGNOSI", "P9"}});
  d.cart.edit();
  d.cart.fieldByName("POS_DIAGNOSI").setAsString("300 330");
  d.cart.post();
  // Rows 1 and 2 share P1, which is listed once. Mode 0 shows the code, 1 the description and 2
  // both; -1, the value for an unset setting, gives the same lines as 2.
  struct Case {
    int mode;
    QStringList lines;
  } cases[] = {{-1, {"P1 - Carie", "P9"}}, {0, {"P1", "P9"}}, {1, {"Carie", "P9"}}, {2, {"P1 - Carie", "P9"}}};
  for (const Case& k : cases) {
    TChartDisplaySettings s;
    s.diagnosisShow = k.mode;
    c.ApplyDisplaySettings(s);
    EXPECT_EQ(c.DiagnosisLines(), k.lines) << k.mode;
  }
  EXPECT_TRUE(c.GetDiagPazExists());
  // POS_DIAGNOSI puts the label at (300, 330), so a point three pixels in from that corner shows
  // its background colour.
  EXPECT_EQ(c.CreaPicture().pixelColor(303, 333), QColor(255, 255, 225));
  c.SetDiagPazVisible(false);
  EXPECT_FALSE(c.GetDiagPazVisible());
  // With the label hidden the same pixel is that of the empty chart.
  EXPECT_EQ(c.CreaPicture().pixelColor(303, 333), emptyChart().pixelColor(303, 333));
}

TEST(ChartControl, FontByOperatorOrType) {
  ChartData d;
  // In the four digits of the font text the second stands for italic, so 0100 is italic and 1000
  // is bold.
  addRow(d.operatori, {{"SIGLA", "BB"}, {"FONT", "Liberation Serif,9,0100,clBlack"}});
  addRow(d.tipi, {{"SIGLA", "T2"}, {"FONT", "Liberation Mono,9,1000,clBlack"}});
  addRow(d.tipi, {{"SIGLA", "T3"}, {"FONT", "non un carattere"}});
  addRow(d.clin, {{"AUTOID", 1}, {"DENTE", "11"}, {"TERAPIA", "OTT"}, {"DOTTORE", "BB"}, {"TIPO", "T2"}});
  // Neither source gives this row a usable font: operator AA has none and the text of type T3 does
  // not parse. The look then keeps an empty family and plain style in both modes.
  addRow(d.clin, {{"AUTOID", 2}, {"DENTE", "12"}, {"TERAPIA", "OTT"}, {"DOTTORE", "AA"}, {"TIPO", "T3"}});
  TClinIEDBTerList c;
  d.bind(c);
  // Row 1 has a font from both its operator and its type, so the same row shows which one each
  // mode picks: 1 the operator's, 2 the type's.
  struct Case {
    int fontMode;
    int autoId;
    QString family;
    bool bold, italic;
  } cases[] = {{1, 1, "Liberation Serif", false, true}, {2, 1, "Liberation Mono", true, false},
               {1, 2, "", false, false}, {2, 2, "", false, false}};
  for (const Case& k : cases) {
    TChartDisplaySettings s;
    s.fontMode = k.fontMode;
    c.ApplyDisplaySettings(s);
    // Fetched inside the loop, because applying new settings may rebuild the marks and leave an
    // earlier pointer invalid.
    const TChartMark* m = markOf(c, k.autoId);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->look.family, k.family) << k.fontMode << " " << k.autoId;
    EXPECT_EQ(m->look.bold, k.bold) << k.fontMode << " " << k.autoId;
    EXPECT_EQ(m->look.italic, k.italic) << k.fontMode << " " << k.autoId;
  }
}
