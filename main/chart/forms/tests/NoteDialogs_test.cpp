// The typical-notes picker and the general clinical notes on the chart window's patient:
// a kind's missing row made, the buttons and their refusals; a note added at once, the
// diary copied, a refused last post keeping the dialog open.
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include "ChartWindowFixture.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "Engine.h"
#include "Folders.h"
#include "NoteDialogs.h"
#include "Report.h"
#include "SqlDataSet.h"

using namespace chartwin;

TEST_F(ChartWindow, TypicalNotesPickerMakesItsRowAndEditsTheList) {
  open();
  cfg("delete from IMP_MODULE where ID = 25");
  TMemoTipiciClinDlg d;
  d.tipo = 4;  // typical elastics: row 25, STRUCT_2
  d.Prepare();
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TIPO1, TIPO2 from IMP_MODULE where ID = 25"),
            QStringList{"Archi|Elastici"});
  EXPECT_EQ(d.ListBox1->count(), 0);
  d.Aggiungi();  // empty entry: nothing
  EXPECT_EQ(d.ListBox1->count(), 0);
  d.Edit1->setText("Classe II");
  d.Aggiungi();
  d.Edit1->setText("Classe III");
  d.Aggiungi();
  d.ListBox1->setCurrentRow(-1);
  d.Edit1->setText("x");
  EXPECT_THROW(d.Modifica(), std::exception);
  EXPECT_THROW(d.Elimina(), std::exception);
  d.ListBox1->setCurrentRow(0);
  EXPECT_EQ(d.Edit1->text(), "Classe II");  // the selection copied
  d.Edit1->setText("Classe I");
  d.Modifica();
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select STRUCT_2 from IMP_MODULE where ID = 25"),
            QStringList{"Classe I\r\nClasse III"});
  d.ListBox1->setCurrentRow(1);
  d.Elimina();
  EXPECT_TRUE(d.Edit1->text().isEmpty());
  EXPECT_EQ(d.ListBox1->count(), 1);
  // a chart-row note: the first entry offered
  TMemoTipiciClinDlg first;
  first.tipo = 1;
  cfg("delete from IMP_MODULE where ID = 23");
  cfg("insert into IMP_MODULE (ID, TIPO1, TIPO2, STRUCT_2) values "
      "(23, 'NoteOdo', 'NoteOrt', 'Nota A' || ascii_char(13) || ascii_char(10) || 'Nota B')");
  first.Prepare();
  EXPECT_EQ(first.Edit1->text(), "Nota A");
}

TEST_F(ChartWindow, GeneralNotesAddCopyAndClose) {
  sql("update CARTELLE set NOTE_CLINICHE = '{\\rtf1 diario}' where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA, TESTO) values (900, 12, '1', '2020-01-01', 'vecchia')");
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA, TESTO) values (901, 12, '5', '2020-01-01', 'registro')");
  open();
  auto* d = new TNoteClinicaDlg;
  EXPECT_EQ(dm->EditorClin.data(), d->Editor);  // the diary commands write into the notes
  EXPECT_EQ(d->IBNoteClinGen->recordCount(), 1);
  d->NuovaNota();
  EXPECT_EQ(rows(QString("select count(*) from NOTE where CODICE_CLIENTE = 12 and VIS_CLINICA = '1' and DATA = '%1'")
                     .arg(QDate::currentDate().toString(Qt::ISODate))),
            QStringList{"1"});
  EXPECT_EQ(d->IBNoteClinGen->fieldByName("DATA").asDate(), QDate::currentDate());
  prompter.answer(ui::Button::Ok);
  d->CopiaDiario();
  EXPECT_EQ(rows("select TESTO from NOTE where CODICE_CLIENTE = 12 and TESTO = 'Copia Diario Clinico'"),
            QStringList{"Copia Diario Clinico"});
  // the last post refused: said, the dialog stays
  d->IBNoteClinGen->locate("ID_NOTE", 900);
  d->IBNoteClinGen->edit();
  d->IBNoteClinGen->fieldByName("ID_NOTE").setValue(901);
  d->show();
  d->done(QDialog::Accepted);
  EXPECT_TRUE(d->isVisible());
  d->done(QDialog::Rejected);
  EXPECT_FALSE(d->isVisible());
  delete d;
  EXPECT_EQ(dm->EditorClin.data(), chart()->EditorClin);
}

// A practice without templates of "NoteGenerali" gets the two stock ones at the first
// opening, once; printing all notes gives each note's own formatted body.
TEST_F(ChartWindow, GeneralNotesBringTheirStockTemplatesAndPrintEachNote) {
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA, TESTO, TESTORTF) values "
      "(900, 12, '1', '2020-01-01', 'prima', '{\\rtf1\\ansi Gengive sane\\par}')");
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA, TESTO, TESTORTF) values "
      "(901, 12, '1', '2021-01-01', 'seconda', '{\\rtf1\\ansi Carie su 36\\par}')");
  open();
  QFile::link(realBin + "/report", bin + "/report");  // the stock templates beside the program
  cfg("delete from STAMPE where TIPO = 'NoteGenerali'");
  auto templates = [this] {
    return cfgtest::Conn(configPath()).rows("select NOME_REPORT from STAMPE where TIPO = 'NoteGenerali' order by NOME_REPORT");
  };
  for (int opening = 0; opening < 2; ++opening) {
    TNoteClinicaDlg d;
    EXPECT_EQ(templates(), (QStringList{"SingolaNota", "TutteLeNote"}));
    auto* reports = d.findChild<QMenu*>("TBXComboReport");
    ASSERT_TRUE(reports);
    QStringList listed;
    for (QAction* a : reports->actions()) listed << a->text();
    EXPECT_EQ(listed, (QStringList{"SingolaNota", "TutteLeNote"}));
    if (opening) break;
    auto* report = d.findChild<rpt::Report*>("frxReport");
    ASSERT_TRUE(report);
    report->LoadFromFile(settings::programFolder() + "/report/NoteGenerali/TutteLeNote.fr3");
    ASSERT_TRUE(report->PrepareReport()) << report->ErrorText().toStdString();
    const QString text = report->Prepared().plainText();
    EXPECT_TRUE(text.contains("Gengive sane")) << text.toStdString();
    EXPECT_TRUE(text.contains("Carie su 36")) << text.toStdString();
    EXPECT_LT(text.indexOf("Carie su 36"), text.indexOf("Gengive sane"));  // newest first
  }
}
