// The documents page of the chart: the patient's documents with how each opens.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include "DMClt.h"
#include "EsteticaFixture.h"

TEST_F(EsteticaWindow, DocumentsPageShowsHowEachDocumentOpens) {
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, LINK) values (12, 1, '2025-01-01', 'Esito', "
      "'PDF', '/tmp/esito.pdf')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, SCANDOC) values (12, 2, '2025-01-02', "
      "'Scansione', 'SCAN', 'x')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, RTF) values (12, 3, '2025-01-03', 'Lettera', "
      "'RTF', '{\\rtf1 x}')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO) values (12, 4, '2025-01-04', 'Vuoto', 'ALTRO')");
  open(12);
  auto* grid = field<QTableView>("cxGrid1DBTableViewDoc");
  ASSERT_TRUE(grid);
  QAbstractItemModel* m = grid->model();
  while (m->canFetchMore({})) m->fetchMore({});
  const int last = m->columnCount() - 1;
  EXPECT_EQ(m->headerData(last, Qt::Horizontal).toString(), "Visualizza");
  QStringList shown;
  for (int r = 0; r < m->rowCount(); ++r)
    shown << m->index(r, 3).data().toString() + "=" + m->index(r, last).data().toString();
  EXPECT_EQ(shown, (QStringList{"Esito=Visualizza File", "Scansione=Visualizza Scansione", "Lettera=Visualizza Rtf",
                                "Vuoto="}));
  // The current row's file under the grid.
  grid->setCurrentIndex(m->index(0, 3));
  emit grid->clicked(m->index(0, 3));
  EXPECT_EQ(field<QLabel>("LabelLink")->text(), "/tmp/esito.pdf");
}

TEST_F(EsteticaWindow, DocumentsAreEditedInPlaceAndDeletedWithTheirFiles) {
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('AB', 'Assistente', 0)");
  QStringList files;
  for (int id = 1; id <= 3; ++id) {
    files << tmp.file(QString("doc%1.pdf").arg(id));
    QFile f(files.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    sql(QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, LINK) values (12, %1, '2025-01-0%1', "
                "'Titolo %1', 'PDF', '%2')")
            .arg(id)
            .arg(files.last()));
  }
  open(12);
  auto* grid = field<QTableView>("cxGrid1DBTableViewDoc");
  auto* elimina = field<QToolButton>("BtnDocElimina");
  ASSERT_TRUE(grid && elimina);
  QAbstractItemModel* m = grid->model();
  while (m->canFetchMore({})) m->fetchMore({});
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_TRUE(elimina->isEnabled());
  // Date, type, title, notes and operator are edited; the icon and "Visualizza" are not.
  for (int c = 0; c < m->columnCount(); ++c)
    EXPECT_EQ(bool(m->flags(m->index(0, c)) & Qt::ItemIsEditable), c >= 1 && c <= 5) << c;

  // A title typed in the grid is posted by the dataset.
  ASSERT_TRUE(m->setData(m->index(0, 3), "Consenso firmato"));
  EXPECT_EQ(rows("select TITOLO from DOCUMENTI where IDDOC = 1"), QStringList{"Consenso firmato"});
  // The operator is chosen by name and stored by code.
  QAbstractItemDelegate* op = grid->itemDelegateForColumn(5);
  ASSERT_TRUE(op);
  std::unique_ptr<QWidget> editor(op->createEditor(grid->viewport(), {}, m->index(0, 5)));
  auto* box = qobject_cast<QComboBox*>(editor.get());
  ASSERT_TRUE(box);
  box->setCurrentIndex(box->findText("Assistente"));
  op->setModelData(box, m, m->index(0, 5));
  EXPECT_EQ(rows("select OP from DOCUMENTI where IDDOC = 1"), QStringList{"AB"});

  // Delete: asked first; "No" keeps the document and its file.
  grid->selectRow(0);
  prompter.answer(ui::Button::No);
  elimina->click();
  EXPECT_TRUE(shown("Eliminare il documento selezionato?"));
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{"3"});
  EXPECT_TRUE(QFile::exists(files[0]));
  // "Yes" on two selected rows deletes each, their files once committed; the third stays.
  grid->selectionModel()->select(m->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  prompter.answer(ui::Button::Yes);
  elimina->click();
  EXPECT_EQ(rows("select IDDOC from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{"2"});
  EXPECT_FALSE(QFile::exists(files[0]));
  EXPECT_TRUE(QFile::exists(files[1]));
  EXPECT_FALSE(QFile::exists(files[2]));

  // A read-only folder: nothing is edited or deleted from the grid.
  dm->SetReadOnly(true);  // as the data module settles it after the folder's message
  send(1, 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(elimina->isEnabled());
  EXPECT_FALSE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  dm->SetReadOnly(false);
}

// --- the PDF check-ups

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "EsteticaCheckUp.h"

TEST(EsteticaCheckUpRules, ACheckUpFindsItsDocumentByIdElseByTitleAndType) {
  using estetica::DocumentoCheckUp;
  const QList<estetica::TDocumentoCheckUp> rows{{5, "esito.pdf", "File pdf"},
                                                {7, "esito.pdf", "CheckUp Cutaneo"},
                                                {9, "esito.pdf", "CheckUp Cutaneo"},
                                                {11, "altro.pdf", "Impedenziometria"}};
  struct Case {
    int iddoc;
    const char* titolo;
    const char* tipo;
    int expected;
  };
  const Case cases[] = {
      {9, "esito.pdf", "CheckUp Cutaneo", 2},     // its own document, not the first of that title
      {5, "esito.pdf", "CheckUp Cutaneo", 0},     // the id wins over the type
      {8, "esito.pdf", "CheckUp Cutaneo", -1},    // its document is gone: never a twin
      {0, "esito.pdf", "CheckUp Cutaneo", 1},     // older record: the first of its type
      {0, "esito.pdf", "checkup cutaneo", 1},     // type in another letter case
      {0, "esito.pdf", "Impedenziometria", -1},   // no document of that type
      {0, " altro.pdf ", "Impedenziometria", 3},  // blanks around the title
      {0, "", "CheckUp Cutaneo", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DocumentoCheckUp(rows, c.iddoc, c.titolo, c.tipo), c.expected) << c.iddoc << " " << c.titolo << " " << c.tipo;
}

namespace {

class EsteticaCheckUp : public EsteticaWindow {
protected:
  QList<int> opened;  // the IDDOC the documents' viewing command was run on

  void openChart() {
    open(12);
    ASSERT_TRUE(chart()->FCartellaCaricata);
    // The viewing command of the data module records the document it would show.
    QAction* view = dm->Action("ActionDocVisualizza");
    ASSERT_TRUE(view);
    QObject::disconnect(view, &QAction::triggered, nullptr, nullptr);
    QObject::connect(view, &QAction::triggered, view, [this] { opened << dm->IBDoc->fieldByName("IDDOC").asInteger(); });
  }
  QString pdf(const QString& name) {
    const QString path = tmp.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n%%EOF\n");
    return path;
  }
  QAction* action(int tag) { return chart()->ActionPdf[size_t(tag)]; }
  QLineEdit* edit(int tag) { return chart()->EditCheckUp(tag); }
  QAction* elimina(int tag) { return chart()->findChild<QToolButton*>(QString("BtnPdfCheckUp%1").arg(tag))->menu()->actions().first(); }
  // Imports file into the check-up by its button.
  void importa(int tag, const QString& file) {
    prompter.answerText(file);
    action(tag)->trigger();
  }
  int lastDoc() { return rows("select max(IDDOC) from DOCUMENTI").value(0).toInt(); }
};

}  // namespace

TEST_F(EsteticaCheckUp, ImportOpenDeleteKeepTheirOwnDocumentAmongTwins) {
  openChart();
  EXPECT_EQ(action(0)->property("ImageIndex").toInt(), estetica::ImmagineSenzaPdf);
  EXPECT_EQ(action(0)->toolTip(), "Importa pdf Checkup Cutaneo");
  EXPECT_FALSE(elimina(0)->isEnabled());

  importa(0, pdf("esito.pdf"));
  ASSERT_EQ(main->documents.size(), 1) << promptTexts();
  const int id = lastDoc();
  EXPECT_EQ(edit(0)->text(), "esito.pdf");
  EXPECT_EQ(edit(0)->property("Tag").toInt(), 0);
  EXPECT_TRUE(shown("File importato con Successo.\nSi ricorda che il file è consultabile anche dalla Sezione Documenti"));
  EXPECT_EQ(rows(QString("select TIPO from DOCUMENTI where IDDOC = %1").arg(id)), QStringList{"CheckUp Cutaneo"});
  EXPECT_EQ(action(0)->property("ImageIndex").toInt(), estetica::ImmagineConPdf);
  EXPECT_EQ(action(0)->toolTip(), "Apri pdf Checkup Cutaneo");
  EXPECT_TRUE(elimina(0)->isEnabled());
  EXPECT_TRUE(chart()->IsModified);

  // A twin of the same title and type, earlier in date order, with a file of its own.
  const QString twinFile = pdf("gemello.pdf");
  sql(QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, LINK) values (12, %1, '2000-01-01', "
              "'esito.pdf', 'CheckUp Cutaneo', '%2')")
          .arg(id + 100)
          .arg(twinFile));
  // Saved, the patient closed and opened again: the record keeps the document's id.
  send(0, 1);
  EXPECT_TRUE(m1(12).contains(QString("<EditFCute IDDOC=\"%1\">esito.pdf</EditFCute>").arg(id))) << m1(12).toStdString();
  send(0, 0);
  send(1, 0);
  dm->IBDoc->close();
  dm->IBDoc->open();
  ASSERT_EQ(edit(0)->text(), "esito.pdf");
  EXPECT_EQ(action(0)->property("ImageIndex").toInt(), estetica::ImmagineConPdf);

  action(0)->trigger();
  EXPECT_EQ(opened, QList<int>{id});

  prompter.answer(ui::Button::Yes);
  elimina(0)->trigger();
  EXPECT_TRUE(shown("Cancellare il pdf?"));
  EXPECT_EQ(rows("select IDDOC from DOCUMENTI where TITOLO = 'esito.pdf'"), QStringList{QString::number(id + 100)});
  EXPECT_TRUE(QFile::exists(twinFile));
  EXPECT_TRUE(edit(0)->text().isEmpty());
  EXPECT_EQ(action(0)->property("ImageIndex").toInt(), estetica::ImmagineSenzaPdf);
  EXPECT_FALSE(elimina(0)->isEnabled());
  // The button imports again: a cancelled choice sends nothing.
  prompter.cancel();
  action(0)->trigger();
  EXPECT_EQ(main->documents.size(), 1);
  send(0, 1);
  EXPECT_FALSE(m1(12).contains("EditFCute"));
}

TEST_F(EsteticaCheckUp, AFailedImportLeavesNothingWaitingAndBadNamesAreNotSent) {
  openChart();
  // The main program cannot store a missing file: it says so, nothing is filled.
  importa(0, tmp.file("manca.pdf"));
  EXPECT_TRUE(shown("File errato: " + tmp.file("manca.pdf"))) << promptTexts();
  EXPECT_TRUE(edit(0)->text().isEmpty());
  EXPECT_EQ(edit(0)->property("Tag").toInt(), 0);
  EXPECT_FALSE(shown("File importato"));
  // The next import, for the other check-up, fills that one only.
  importa(1, pdf("bia.pdf"));
  EXPECT_EQ(edit(1)->text(), "bia.pdf");
  EXPECT_TRUE(edit(0)->text().isEmpty());
  EXPECT_EQ(rows(QString("select TIPO from DOCUMENTI where IDDOC = %1").arg(lastDoc())), QStringList{"Impedenziometria"});
  EXPECT_EQ(action(1)->toolTip(), "Apri pdf Impedenziometria");
  // A name the code page cannot carry is refused here and never sent.
  prompter.clear();
  importa(0, pdf(QString::fromUtf8("esito Ω.pdf")));
  EXPECT_TRUE(shown("caratteri non ammessi"));
  EXPECT_EQ(main->documents.size(), 2);
  EXPECT_TRUE(edit(0)->text().isEmpty());
}

TEST_F(EsteticaCheckUp, AnOlderRecordFindsItsTitleAmongDocumentsOfItsType) {
  // Stored before the id was kept: a document of that title but another type comes first.
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, LINK) values (12, 40, '2024-01-01', "
      "'cute.pdf', 'File pdf', '/tmp/a.pdf')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, LINK) values (12, 41, '2024-02-01', "
      "'cute.pdf', 'CheckUp Cutaneo', '/tmp/b.pdf')");
  sql("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M1) values (12, 1, '<CartelleEstetica><op/>"
      "<RecordClinico><EditFCute>cute.pdf</EditFCute></RecordClinico></CartelleEstetica>')");
  openChart();
  ASSERT_EQ(edit(0)->text(), "cute.pdf");
  action(0)->trigger();
  EXPECT_EQ(opened, QList<int>{41});
  // The document of the title gone: nothing opens, the title stays.
  sql("delete from DOCUMENTI where IDDOC = 41");
  dm->IBDoc->close();
  dm->IBDoc->open();
  action(0)->trigger();
  EXPECT_EQ(opened, QList<int>{41});
  EXPECT_EQ(edit(0)->text(), "cute.pdf");
}
