// The report dialogs driven through their controls: "Nuovo report" refuses an
// empty name and keeps names short; "Impostazioni Salvataggi Stampe" shows the
// template flags as check boxes and writes "1" and "0" through the dataset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "DMDialogs.h"
#include "MemDataSet.h"
#include "ReportDialogs.h"
#include "TestSupport.h"

TEST(ReportDialogs, NewReportNeedsAShortName) {
  RegisterReportDialogs();
  std::unique_ptr<INuovoReportDialog> dlg = DMDialogs().NuovoReport();
  dlg->SetReports({"Fattura", "Ricevuta"});
  TNuovoReportDlg own;
  own.show();
  own.OKBtn->click();
  EXPECT_TRUE(own.isVisible());  // refused while the name is empty
  own.Edit1->setText(QString(30, 'x'));
  EXPECT_EQ(own.Edit1->text().size(), 21);
  own.ChooseFile = [] { return QStringLiteral("/tmp/modello.fr3"); };
  own.BtnApriFile->click();
  EXPECT_EQ(own.Edit2->text(), "/tmp/modello.fr3");
  own.OKBtn->click();
  EXPECT_FALSE(own.isVisible());
  EXPECT_EQ(own.result(), QDialog::Accepted);
  EXPECT_EQ(dlg->CopyName(), "");  // the empty entry is chosen first
  DMDialogs() = TDMDialogs();
}

TEST(ReportDialogs, StoringOptionsAreCheckBoxes) {
  ds::MemDataSet stampe;
  for (const char* f : {"TIPO", "NOME_REPORT", "NO_TRACE", "SAVEPDF", "ADDTODIARIO", "FIRMA"})
    stampe.addField(f, ds::FieldType::String, 30);
  stampe.open();
  stampe.append();
  stampe.fieldByName("TIPO").setAsString("Lettere");
  stampe.fieldByName("NOME_REPORT").setAsString("Consenso");
  stampe.fieldByName("SAVEPDF").setAsString("1");
  stampe.post();
  TImpStampeMemDlg dlg(&stampe);
  TStampeFlagsModel& m = *dlg.Model;
  QStringList captions;
  for (int c = 0; c < m.columnCount(); ++c) captions << m.headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(captions, QStringList({"Sezione", "Nome Report", "Escludi dalla gestione documenti", "Salva in Pdf",
                                   "Agg. Diario", "Firma dig."}));
  EXPECT_EQ(m.data(m.index(0, 3), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(m.data(m.index(0, 4), Qt::CheckStateRole).toInt(), Qt::Unchecked);  // empty shows unticked
  EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.setData(m.index(0, 4), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(m.setData(m.index(0, 3), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(stampe.fieldByName("ADDTODIARIO").asString(), "1");
  EXPECT_EQ(stampe.fieldByName("SAVEPDF").asString(), "0");
  EXPECT_EQ(stampe.state(), ds::State::Browse);  // posted at once
}
