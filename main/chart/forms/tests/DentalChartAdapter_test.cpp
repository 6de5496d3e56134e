// The control on the data module's own datasets, registered through the adapter:
// the folder's background row with our zones, the rows of the loaded folder, the
// missing teeth, the display switches of the data module.
#include <QAction>

#include "DMClt.h"
#include "FolderFixture.h"
#include "../../widgets/tests/ChartData.h"
#include "DMDialogs.h"
#include "DentalChartAdapter.h"

namespace {

// The static file is built on the first call and its path reused by later ones. Its three CLINICA
// rows cover a single tooth, one row spanning teeth 21 and 22, and a row with STATO 4 that must
// not be drawn.
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
         "MANCANTI) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', '36')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO) "
         "values (12, 1, 1, 0, '11', 'OTT', '1', 0)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO) "
         "values (12, 1, 2, 0, '21 22', 'PONTE', '0', 0)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO) "
         "values (12, 1, 3, 0, '21', 'NASC', '0', 4)"});
  return file;
}

class ChartOnTheDataModule : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
};

TEST_F(ChartOnTheDataModule, DrawsTheLoadedFolderOnItsBackground) {
  QImage pic(200, 100, QImage::Format_ARGB32);
  pic.fill(QColor(240, 240, 255));
  {
    // The inner scope closes this connection before the data module starts. Deleting first leaves
    // the inserted row as the only LISTINODEF entry for MODULO 1.
    cfgtest::Conn c(configPath());
    c.exec("delete from LISTINODEF where MODULO = 1");
    c.exec("insert into LISTINODEF (MODULO, GRAFICO, GRAFICO1) values (1, 'Quattro', 'Quattro')");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into SFONDI (NOME, MODULO, ZONE, GRAFICO_IE) values ('Quattro', 1, :ZONE, :GRAFICO)");
    // Each line gives a tooth and the corners of its area in pixels of the 200x100 picture, so 22
    // covers x 100 to 150 and y 0 to 50.
    q.bind("ZONE", QByteArray("11;0,0 50,0 50,50 0,50\n21;50,0 100,0 100,50 50,50\n22;100,0 150,0 150,50 100,50\n"
                              "36;0,50 50,50 50,100 0,100\n"));
    q.bind("GRAFICO", charttest::png(pic));
    q.execute();
    // Without the commit, other connections would not see the background rows.
    c.tr.commit();
  }
  start();
  TClinIEDBTerList chart;
  chart.SetDataSource(dm->IBClin);
  chart.SetDataSourceCartella(dm->IBCart);
  chart.SetDataSourceSfondi(dm->IBLocalSfondi1);
  TDentalChartAdapter adapter(&chart);
  dm->RegisterDentalChart(&adapter);
  load(1, 1);
  dm->ScegliSfondo();

  EXPECT_EQ(chart.ZoneNames(), QStringList({"11", "21", "22", "36"}));
  EXPECT_FALSE(chart.StandardDentition());
  EXPECT_TRUE(chart.FindRecord("11", "OTT"));
  // The stored row names "21 22", so finding it under 22 alone shows that one row reaches each of
  // its teeth.
  EXPECT_TRUE(chart.FindRecord("22", "PONTE"));
  EXPECT_FALSE(chart.FindRecord("21", "NASC"));  // STATO 4
  EXPECT_EQ(chart.MissingZones(), QStringList({"36"}));
  // x 120, y 25 falls inside the square of 22, where the PONTE row is drawn.
  EXPECT_EQ(chart.HitTest({120, 25}).kind, TChartHit::Mark);

  // The data module's display switches reach the control.
  dm->Action("ActionClinVisTer")->trigger();
  dm->Action("ActionClinVisImg")->trigger();
  EXPECT_FALSE(chart.EnabledImg());
  EXPECT_FALSE(chart.EnabledDib());

  // The folder list holds the chart still while rows change under it.
  bool drawnWhileOpen = false, oldWhileOpen = false;
  // The callback runs inside ActionCartelleElencoExecute and records what the chart holds after
  // the post. Both flags start false, so the check on oldWhileOpen also fails if the callback is
  // never called.
  DMDialogs().ElencoCartelle = [&] {
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", 1));
    dm->IBClin->edit();
    dm->IBClin->fieldByName("TERAPIA").setValue("OTT2");
    dm->IBClin->post();
    drawnWhileOpen = chart.FindRecord("11", "OTT2");
    oldWhileOpen = chart.FindRecord("11", "OTT");
  };
  dm->ActionCartelleElencoExecute();
  // The lambda captures locals by reference, so it must not outlive this test.
  DMDialogs().ElencoCartelle = nullptr;
  EXPECT_FALSE(drawnWhileOpen);
  EXPECT_TRUE(oldWhileOpen);
  EXPECT_TRUE(chart.Refresh());
  EXPECT_TRUE(chart.FindRecord("11", "OTT2"));
  // The adapter and the chart are locals, destroyed when the body ends, while dm belongs to the
  // fixture; unregistering keeps it from holding a dangling pointer.
  dm->RegisterDentalChart(nullptr);
}

}  // namespace
