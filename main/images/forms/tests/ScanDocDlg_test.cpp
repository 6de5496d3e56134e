// The document scanning dialog on SANE's test backend (SANE_CONFIG_DIR at a
// folder whose dll.conf names only "test"): pages from the feeder, from files,
// reordered and deleted; the PDF checked with pdfimages (page order, 1-bit
// pages in black and white); no pages, no PDF; a stored scanner that is gone.
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ScanDocDlg.h"
#include "Scanner.h"
#include "ScriptedPrompter.h"
#include "../../../../platform/scanner/tests/SaneTestBackend.h"
#include "TestSupport.h"
#include "UserRegistry.h"

namespace {

QImage page(int w, int h, QColor c) {
  QImage i(w, h, QImage::Format_RGB32);
  i.fill(c);
  for (int x = 0; x < w; ++x) i.setPixelColor(x, h / 2, Qt::black);
  i.setDotsPerMeterX(int(100 / 0.0254));
  i.setDotsPerMeterY(int(100 / 0.0254));
  return i;
}

// pdfimages -list: one row per picture, "page width height bpc".
QStringList pdfPictures(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  p.waitForFinished(20000);
  QStringList out;
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (int i = 2; i < lines.size(); ++i) {  // two header lines
    const QStringList f = lines[i].simplified().split(' ');
    if (f.size() > 7) out << QStringLiteral("%1 %2x%3 %4").arg(f[0], f[3], f[4], f[7]);
  }
  return out;
}

void clearStoredChoices() {
  settings::UserRegistry r;
  if (r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\scan"), true)) {
    r.DeleteValue(QStringLiteral("SourceTwainIndex"));
    r.DeleteValue(QStringLiteral("CBPdfBW"));
  }
}

TEST(ScanDocDlg, FeederPagesReorderedAndWrittenAsOnePdf) {
  lmtest::UseSaneTestBackend();
  clearStoredChoices();
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  TScanDocDlg d;
  d.fName = tmp.file("scan.pdf");
  EXPECT_TRUE(d.CBPdfBW->isChecked());
  EXPECT_FALSE(d.BtnPdf->isEnabled());  // no pages: only "Annulla"
  EXPECT_FALSE(d.SavePdf());
  EXPECT_FALSE(QFile::exists(d.fName));
  d.BtnScan->click();
  ASSERT_GT(d.ImageEnMView1->count(), 1) << prompter.texts().join("\n").toStdString();  // the feeder's pages
  const int scanned = d.ImageEnMView1->count();
  // pages of distinct sizes from files, then the last one dragged to the front
  QImage a = page(120, 80, Qt::red), b = page(90, 60, Qt::green);
  a.save(tmp.file("a.png"));
  b.save(tmp.file("b.png"));
  d.AddFromFile(tmp.file("a.png"));
  d.AddFromFile(tmp.file("b.png"));
  ASSERT_EQ(d.ImageEnMView1->count(), scanned + 2);
  d.ImageEnMView1->clearSelection();
  d.ImageEnMView1->item(scanned + 1)->setSelected(true);
  d.ImageEnMView1->MoveSelectedTo(0);
  EXPECT_EQ(d.ImageEnMView1->Pages().front().size(), QSize(90, 60));
  // "Elimina" drops the selected page: every scanned page but one goes
  for (int i = 1; i < scanned; ++i) {
    d.ImageEnMView1->clearSelection();
    d.ImageEnMView1->item(1)->setSelected(true);
    d.BtnDelete->click();
  }
  ASSERT_EQ(d.ImageEnMView1->count(), 3);
  d.BtnPdf->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const QStringList pictures = pdfPictures(d.fName);
  ASSERT_EQ(pictures.size(), 3) << pictures.join("\n").toStdString();
  EXPECT_EQ(pictures[0], "1 90x60 1");  // page order kept, black and white pages of 1 bit
  EXPECT_TRUE(pictures[1].startsWith("2 ")) << pictures[1].toStdString();
  EXPECT_TRUE(pictures[1].endsWith(" 1"));
  EXPECT_EQ(pictures[2], "3 120x80 1");
}

TEST(ScanDocDlg, ColourPagesAndTheStoredChoices) {
  lmtest::UseSaneTestBackend();
  clearStoredChoices();
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  {
    TScanDocDlg d;
    d.CBPdfBW->setChecked(false);  // kept for the next time
    d.fName = tmp.file("colour.pdf");
    page(120, 80, Qt::red).save(tmp.file("a.png"));
    d.AddFromFile(tmp.file("a.png"));
    EXPECT_TRUE(d.SavePdf());
    const QStringList pictures = pdfPictures(d.fName);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0], "1 120x80 8");
    // a picture file that is none: said, no page
    QFile junk(tmp.file("junk.png"));
    junk.open(QIODevice::WriteOnly);
    junk.write("no picture");
    junk.close();
    d.AddFromFile(tmp.file("junk.png"));
    EXPECT_TRUE(prompter.texts().join("\n").contains("Impossibile leggere l'immagine"));
    EXPECT_EQ(d.ImageEnMView1->count(), 1);
  }
  // the scanner chosen by index; an index that no longer exists is said, no pages
  settings::UserRegistry w;
  ASSERT_TRUE(w.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\scan"), true));
  w.WriteInteger(QStringLiteral("SourceTwainIndex"), 99);
  TScanDocDlg d;
  EXPECT_FALSE(d.CBPdfBW->isChecked());
  EXPECT_EQ(d.SourceTwainIndex, 99);
  prompter.clear();
  d.BtnScan->click();
  EXPECT_EQ(d.ImageEnMView1->count(), 0);
  EXPECT_TRUE(prompter.texts().join("\n").contains("non è più disponibile"));
  prompter.answerText(scanner::Devices().at(0).Caption());
  d.BtnSource->click();
  EXPECT_EQ(d.SourceTwainIndex, 0);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(QStringLiteral("\\software\\quor software\\lumetra\\scan")));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("SourceTwainIndex")), 0);
}

}  // namespace
