// The designer and the preview window, driven through their own controls.
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "Designer.h"
#include "Preview.h"
#include "ReportTestUtil.h"
#include "ScriptedPrompter.h"

using namespace rpt;
using namespace rpttest;

namespace {

// The row of a property in the designer's grid.
int propertyRow(TReportDesigner& d, const QString& name) {
  // Column 0 holds the property names and column 1 their values. A name not in the grid gives -1,
  // so callers check before using the row.
  for (int i = 0; i < d.Properties->rowCount(); ++i)
    if (d.Properties->item(i, 0)->text() == name) return i;
  return -1;
}

}  // namespace

TEST(Designer, BuildsATemplateAndSavesThroughItsHandler) {
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  Report r;
  r.FileName = "Nuovo";
  TReportDesigner d(&r);
  QStringList saves;
  bool answer = false;
  // Logs each call as the saveAs flag and the number of objects in the saved bytes, "0:2" for a
  // plain save of two. answer is captured by reference, so the test can later turn refusal into
  // success.
  d.OnSaveReport = [&](Report& rep, bool saveAs) {
    saves << QStringLiteral("%1:%2").arg(saveAs).arg(QString::fromUtf8(rep.SaveToStream()).count("object "));
    return answer;
  };

  EXPECT_EQ(d.AddObject(ObjectKind::Text), nullptr);  // no band chosen yet
  EXPECT_TRUE(prompter.texts().last().contains("Scegliere prima la banda"));
  d.AddBand(BandType::MasterData);
  ReportObject* memo = d.AddObject(ObjectKind::Text);
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->name, "Memo1");
  // property edits through the grid
  const int row = propertyRow(d, "text");
  ASSERT_GE(row, 0);
  // Only the grid cell is touched; the designer has to carry the edit into the model by itself.
  d.Properties->item(row, 1)->setText("Gentile [\"Cognome\"]");
  EXPECT_EQ(r.Model().findObject("Memo1")->text, "Gentile [\"Cognome\"]");
  EXPECT_FALSE(d.SetProperty("size", "enorme"));
  EXPECT_TRUE(prompter.texts().last().contains("Valore non valido per la proprietà size"));
  EXPECT_EQ(r.Model().findObject("Memo1")->fontSize, 10);
  d.AddObject(ObjectKind::QrCode);
  // Adding an object selects it, so this rename applies to the QR code and collides with Memo1.
  EXPECT_FALSE(d.SetProperty("name", "memo1"));  // names are unique, whatever the case
  d.SelectObject("Memo1");
  d.MoveSelected(2.5, 1);
  EXPECT_DOUBLE_EQ(r.Model().findObject("Memo1")->left, 2.5);
  d.SelectBand(0);
  EXPECT_TRUE(d.SetProperty("dataset", "DMClt.IBAn"));
  EXPECT_EQ(r.Model().bands[0].dataSet, "DMClt.IBAn");
  d.SelectBand(-1);
  EXPECT_TRUE(d.SetPageProperty("orientation", "landscape"));
  EXPECT_TRUE(r.Model().page.landscape);

  // a handler that refuses: the designer says so and stays modified
  EXPECT_FALSE(d.Save(false));
  // The handler returned false, so the changes still count as unsaved.
  EXPECT_TRUE(d.Modified());
  EXPECT_TRUE(prompter.texts().last().contains("non è stato salvato"));
  answer = true;
  EXPECT_TRUE(d.Save(true));
  EXPECT_FALSE(d.Modified());
  // The refused save is logged too, because the handler records before it answers.
  EXPECT_EQ(saves, QStringList({"0:2", "1:2"}));

  // what was saved reads back
  Report back;
  back.LoadFromStream(r.SaveToStream());
  EXPECT_EQ(back.Model().findObject("QR1")->kind, ObjectKind::QrCode);

  d.SelectObject("QR1");
  EXPECT_TRUE(d.DeleteSelected());
  // This deletion comes after the successful save, so the designer has unsaved changes again when
  // it is closed below.
  EXPECT_FALSE(r.Model().findObject("QR1"));
  // closing with unsaved changes asks; Cancel keeps the designer open
  prompter.answer(ui::Button::Cancel);
  d.show();
  d.BtnClose->click();
  EXPECT_TRUE(d.isVisible());
  prompter.answer(ui::Button::No);
  d.BtnClose->click();
  EXPECT_FALSE(d.isVisible());
}

TEST(Designer, PreviewShowsThePreparedPages) {
  // The report is given a bare pointer; declaring the data set first makes it outlive the report.
  auto fat = invoices(80);
  Report r;
  r.SetDataSet("F", fat.get());
  Band rows = band(BandType::MasterData, "MasterData1", 10, "F");
  rows.objects.push_back(text("N", "[F.NUMERO]", 0, 0, 30));
  r.Model().bands = {rows};
  ASSERT_TRUE(r.PrepareReport());
  // Default margins leave 277 mm, so 27 rows of 10 mm fit a page and 80 rows split into 27, 27 and
  // 26.
  ASSERT_EQ(r.PageCount(), 3);
  TPreviewWindow w(&r);
  EXPECT_EQ(w.PageLabel->text(), "Pagina 1 di 3");
  EXPECT_FALSE(w.BtnPrior->isEnabled());
  w.BtnLast->click();
  // CurrentPage counts from 0 while the label counts from 1.
  EXPECT_EQ(w.CurrentPage(), 2);
  EXPECT_FALSE(w.BtnNext->isEnabled());
  w.BtnPrior->click();
  EXPECT_EQ(w.PageLabel->text(), "Pagina 2 di 3");
  const QImage shown = w.PageImage();
  // Dividing by the pixel ratio gives logical pixels, so the check also holds on scaled screens;
  // the tolerance of 1 absorbs rounding.
  EXPECT_NEAR(shown.width() / shown.devicePixelRatio(), 210 * UnitsPerMm, 1);
  w.SetZoom(0.5);
  EXPECT_NEAR(w.PageImage().width() / w.PageImage().devicePixelRatio(), 210 * UnitsPerMm / 2, 1);

  // ShowPreview prepares anew and opens the window modally
  QTimer::singleShot(0, [] {
    // Queued beforehand, this runs inside the modal window's event loop; without it ShowPreview
    // would wait for a user.
    auto* p = qobject_cast<TPreviewWindow*>(QApplication::activeModalWidget());
    ASSERT_TRUE(p);
    p->BtnClose->click();
  });
  // Drops the pages prepared earlier, so the count of 3 below has to come from ShowPreview's own
  // run.
  r.ClearPrepared();
  EXPECT_TRUE(r.ShowPreview());
  EXPECT_EQ(r.PageCount(), 3);
}
