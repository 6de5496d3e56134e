// The dialogs around the price lists on a started data module: treatment and
// category icons, highlight styles and their sample, the hourly cost with its
// history, the import from another configuration database and the pie chart.
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTreeView>

#include "CodiciDlg.h"
#include "CodiciListFrm.h"
#include "ControlImage.h"
#include "CostiCalcoloDlg.h"
#include "DMClt.h"
#include "DMCltNote.h"
#include "DataSetTreeModel.h"
#include "FolderFixture.h"
#include "IconeDlgs.h"
#include "OpenDatabaseDlg1.h"
#include "SqlDataSet.h"

namespace {

// Built at the first call and shared by the tests of this process; being static, it keeps the
// returned reference valid.
const QString& patientFile() {
  static const QString file = pattest::newFileWith({});
  return file;
}

// The fixture empties CODICI after the base set-up but before start(), so the data module never
// sees the treatments of the template database and each test counts only its own rows.
class PriceListDialogs : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    cfg("delete from CODICI");
    start();
  }
  // Opens its own connection for each query. Firebird shows a new connection committed data only,
  // so these checks prove that a dialog really saved its changes.
  QStringList db(const QString& sql) {
    cfgtest::Conn c(configPath());
    return c.rows(sql);
  }
  // Writes a square of one colour in the format of IconStream and returns its path. The QFile is
  // closed by its destructor on return, so the content is complete when a dialog reads it.
  QString icon(const QString& name, QColor colour, int size = 32) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(colour);
    const QString path = tmp.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(IconStream(img));
    return path;
  }
};

TEST_F(PriceListDialogs, TreatmentAndCategoryIcons) {
  cfg("delete from ICONE");
  // A1 and C1 leave a gap: the new icon is expected to take the free code B1, not one after C1,
  // while its VIEW_ORDER goes to the end, 2 + 1 = 3.
  cfg("insert into ICONE (SIGLA, VIEW_ORDER) values ('A1', 1)");
  cfg("insert into ICONE (SIGLA, VIEW_ORDER) values ('C1', 2)");
  {
    TIconeImpDlg d(*dm, 0);
    ASSERT_TRUE(d.Aggiungi(icon("rosso.ico", Qt::red)));
    // A file that is no icon is refused and nothing is added.
    const QString text = tmp.file("testo.ico");
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("non sono un'icona");
    // QFile buffers what is written and "t" is still in scope, so without this close the dialog
    // could find an empty file.
    t.close();
    EXPECT_FALSE(d.Aggiungi(text));
    EXPECT_TRUE(shown("non è un'icona leggibile"));
  }
  EXPECT_EQ(db("select SIGLA, VIEW_ORDER from ICONE order by VIEW_ORDER"), (QStringList{"A1|1", "C1|2", "B1|3"}));
  // Reopened so that the icon is read back from the database. It was added at 32 x 32 and must
  // have been stored as 16 x 16.
  dm->IBIcone->close();
  dm->IBIcone->open();
  ASSERT_TRUE(dm->IBIcone->locate("SIGLA", "B1"));
  EXPECT_EQ(ReadIconStream(dm->IBIcone->fieldByName("IMMAGINE").asBytes()).size(), QSize(16, 16));

  // Category icons: 15 rows, codes are numbers ("10" after "9").
  cfg("delete from ICONE_AN");
  // Codes 0 to 14, so the next is 15. Compared as text the highest would be "9", and the next one,
  // 10, is already taken.
  for (int i = 0; i < 15; ++i) cfg(QString("insert into ICONE_AN (SIGLA) values ('%1')").arg(i));
  TIconeImpDlg d(*dm, 1);
  ASSERT_TRUE(d.Aggiungi(icon("verde.ico", Qt::green, 16)));
  EXPECT_EQ(db("select count(*) from ICONE_AN where SIGLA = '15'"), QStringList{"1"});
  ASSERT_TRUE(d.IBIcone->locate("SIGLA", "5"));
  EXPECT_FALSE(d.Elimina());
  EXPECT_TRUE(shown("Impossibile cancellare le icone predefinite"));
  ASSERT_TRUE(d.IBIcone->locate("SIGLA", "12"));
  ASSERT_TRUE(d.Elimina());
  QStringList codes;
  for (int i = 0; i < 15; ++i) codes << QString::number(i);
  // Deleting closes the gap: without 12, the codes 13, 14 and 15 become 12, 13 and 14, so 0 to 14
  // are expected again. Sorting by length first puts the text codes in numeric order.
  EXPECT_EQ(db("select SIGLA from ICONE_AN order by char_length(SIGLA), SIGLA"), codes);
}

TEST_F(PriceListDialogs, HighlightStylesAndSample) {
  cfg("delete from ASPETTO");
  cfg("insert into ASPETTO (ID, DESCRIZIONE, COLOREFONDO, COLORETESTO, BOLD) values ('A', 'Evidenzia 1', 65535, 0, '1')");
  TAspettoPrestazioniDlg d(*dm);
  d.show();
  // Background yellow (65535 = 0x00FFFF as BBGGRR), text left black, bold.
  EXPECT_EQ(d.LabelTest->palette().color(QPalette::Window), QColor(255, 255, 0));
  EXPECT_TRUE(d.LabelTest->font().bold());
  d.Nuovo();
  EXPECT_EQ(dm->IBAspetto->fieldByName("ID").asString(), "B");
  // A new style: no colour, no bold; the sample shows the defaults.
  EXPECT_FALSE(d.LabelTest->font().bold());
  // Stands in for the colour dialog: the colour goes back through the reference, and true means
  // that one was chosen.
  d.ChooseColour = [](QColor& c) {
    c = QColor(0, 0, 255);
    return true;
  };
  // With false the text colour is set, not the background. Blue is 0xFF0000 in BBGGRR order, hence
  // the 16711680 expected in COLORETESTO.
  d.ScegliColore(false);
  EXPECT_EQ(d.LabelTest->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  // The combo carries style IDs as item data and already lists B before the dialog is accepted;
  // accept() then stores the choice in ID_STILEFATTE.
  d.ComboFatte->setCurrentIndex(d.ComboFatte->findData("B"));
  d.accept();
  EXPECT_EQ(db("select ID, DESCRIZIONE, COLORETESTO from ASPETTO order by ID"),
            (QStringList{"A|Evidenzia 1|0", "B|<Descrizione>|16711680"}));
  EXPECT_EQ(dm->IBIMP_CLIN->fieldByName("ID_STILEFATTE").asString(), "B");
}

TEST_F(PriceListDialogs, HourlyCostHistory) {
  // A history that cannot be read opens as one new row and is overwritten on OK.
  cfg("update IMP_CONTAB set COSTO_ORARIO_DETT = 'rotto <', COSTO_ORARIO = 0");
  dm->IBImpCont->close();
  {
    TCostiCalcoloDlg d(*dm);
    ASSERT_EQ(d.Rows().size(), 1u);
    EXPECT_EQ(d.EditDescrizione->text(), "<Inserire descrizione sintetica>");
    // The four time factors give 46 x 5 x 2 x 6.5 = 2990 hours, and 149500 / 2990 = 50 is the
    // hourly cost. The decimal separator typed is a comma.
    d.EditSpese[0]->setText("149500");
    d.EditT1->setText("46");
    d.EditT2->setText("5");
    d.EditT3->setText("2");
    d.EditT4->setText("6,5");
    EXPECT_EQ(d.LabelTotOre->text(), "2990");
    d.Nuova();  // a second, empty calculation; the first is the one chosen
    // Nuova() adds a second row, so the first is selected again before its cost is read.
    d.SetCurrentRow(0);
    EXPECT_EQ(d.CostoOrario(), Currency::fromInt(50));
    const QString xlsx = tmp.file("costo.xlsx");
    EXPECT_TRUE(d.Esporta(xlsx));
    EXPECT_TRUE(QFile::exists(xlsx));
    d.accept();
  }
  dm->IBImpCont->close();
  TCostiCalcoloDlg again(*dm);
  // Both calculations come back, the empty one too, which shows that the unreadable history was
  // replaced by a valid one.
  ASSERT_EQ(again.Rows().size(), 2u);
  EXPECT_EQ(again.Rows()[0].TotOre(), 2990);
}

TEST_F(PriceListDialogs, ImportFromAnotherDatabase) {
  // The other installation: 3 main codes with 2 attachments each, and an old list
  // without the later columns.
  const QString other = tmp.file("altro.gdb");
  ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), other));
  // QFile::copy also copies the permissions, so a read-only source would give a database that
  // cannot be written below.
  QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
  {
    cfgtest::Conn c(other);
    c.exec("delete from CODICI");
    int id = 1;
    // Each main code is followed by its attachments: AAA is 1 with 2 and 3, BBB is 4 with 5 and 6,
    // CCC is 7 with 8 and 9. An attachment keeps its main code's ID_COD in PROGRESSIVO. The total
    // of 999 is deliberately not 100 + 2 x 10 = 120, so a recalculated total would be noticed.
    for (const char* t : {"AAA", "BBB", "CCC"}) {
      const int main = id;
      c.exec(QString("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, PREZZO, PREZZOTOT) values ('%1', 0, %2, 100, 999)")
                 .arg(t).arg(id++));
      for (int k = 0; k < 2; ++k)
        c.exec(QString("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, PREZZO) values ('%1', %2, %3, 10)")
                   .arg(t).arg(main).arg(id++));
    }
    c.exec("CREATE TABLE COD_VECCHIO (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, "
           "ID_COD INTEGER NOT NULL, DESCRIZIONE VARCHAR(60), PREZZO VALUTA, TEMPO VARCHAR(3), TIPO TIPOSPEC)");
    c.exec("insert into COD_VECCHIO (TERAPIA, PROGRESSIVO, ID_COD, PREZZO) values ('OLD', 0, 1, 5)");
  }
  TCodiciListFrm w(*dm);
  ASSERT_TRUE(w.SetListino("CODICI"));
  w.show();
  // A refused connection: its message, "&OK" disabled; then the right file.
  w.RunDialog = [&](QDialog& d) {
    auto& o = static_cast<TOpenDatabaseDlg1&>(d);
    o.SetRadioIndex(1);
    o.EditFile->setText(tmp.file("manca.gdb"));
    o.EditUt->setText("SYSDBA");
    o.EditPwd->setText("x");
    // Counted before the attempt, so that the check below sees a message caused by this refusal
    // and not an earlier one.
    const int before = int(prompter.asked().size());
    EXPECT_FALSE(o.ApriDatabase());
    EXPECT_GT(int(prompter.asked().size()), before);
    EXPECT_FALSE(o.BtnOk->isEnabled());
    o.EditFile->setText(other);
    EXPECT_TRUE(o.ApriDatabase());
    EXPECT_TRUE(o.BtnOk->isEnabled());
    // Places the list of price lists on the wanted row, which has to happen before
    // ListinoScelto().
    EXPECT_TRUE(o.IBListini->locate("NOME", "CODICI"));
    o.ListinoScelto();
    return int(QDialog::Accepted);
  };
  w.ImportaDaAltroConfig();
  // 9 rows; attachments point to the new numbers of their main codes; totals copied.
  EXPECT_EQ(db("select count(*) from CODICI"), QStringList{"9"});
  // The join also compares TERAPIA, so an attachment linked to the wrong main code is not counted:
  // 3 codes x 2 attachments = 6.
  EXPECT_EQ(db("select count(*) from CODICI a join CODICI m on m.ID_COD = a.PROGRESSIVO and m.PROGRESSIVO = 0 "
               "and m.TERAPIA = a.TERAPIA"),
            QStringList{"6"});
  EXPECT_EQ(db("select distinct PREZZOTOT from CODICI where PROGRESSIVO = 0"), QStringList{"999"});

  w.RunDialog = [&](QDialog& d) {
    auto& o = static_cast<TOpenDatabaseDlg1&>(d);
    o.SetRadioIndex(1);
    o.EditFile->setText(other);
    o.EditUt->setText("SYSDBA");
    o.EditPwd->setText("x");
    EXPECT_TRUE(o.ApriDatabase());
    EXPECT_TRUE(o.IBListini->locate("NOME", "COD_VECCHIO"));
    o.ListinoScelto();
    return int(QDialog::Accepted);
  };
  w.ImportaDaAltroConfig();
  // Columns that COD_VECCHIO does not have stay null in the imported row; they are not filled with
  // zero.
  EXPECT_EQ(db("select PREZZO, COSTOLAB, PREZZO1, TEMPOTOT from CODICI where TERAPIA = 'OLD'"),
            QStringList{"5|<null>|<null>|<null>"});
}

TEST_F(PriceListDialogs, PieChart) {
  // At 60 an hour, the 30 minutes of CHK cost 60 x 30 / 60 = 30, the fixed part of its price of
  // 200.
  cfg("update IMP_CONTAB set COSTO_ORARIO = 60");
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, PREZZO, PREZZOTOT, TEMPO, TEMPOTOT, COSTOLAB) "
      "values ('CHK', 0, 1, 200, 200, '30', 30, 50)");
  dm->IBImpCont->close();
  TCodiciListFrm w(*dm);
  ASSERT_TRUE(w.SetListino("CODICI"));
  w.show();
  QImage drawn;
  w.RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    c.SetPagina(3);
    d.resize(760, 600);
    d.show();
    // Lets the pending layout and paint events run before the chart is read and grabbed.
    QCoreApplication::processEvents();
    // 30 of 200 fixed (15 %), 50 of 200 variable (25 %), 60 % margin.
    EXPECT_EQ(c.PieSeries->slices().value(0)->label(), "15% Costi Fissi");
    // A fixed size keeps the grabbed picture independent of the dialog's layout.
    c.ChartView->resize(300, 260);
    drawn = c.ChartView->grab().toImage();
    // Sets the result returned below, so Modifica sees a cancelled dialog.
    c.reject();
    return d.result();
  };
  w.Modifica(w.cxDBTreeList1);
  ASSERT_FALSE(drawn.isNull());
  lmtest::ExpectMatchesControl(drawn.convertToFormat(QImage::Format_ARGB32), "main/chart/forms/tests/images/grafico_torta.png",
                               0.02, 48);
}

}  // namespace
