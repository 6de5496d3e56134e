// The price-list window on a started data module and two lists: group totals from
// the tree and from the code dialog, letters that attachments follow, deletions,
// the price change with both answers, the XML exchange and its refusals, new code
// numbers from two connections, and the "Grafico" bars.
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QApplication>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTabWidget>
#include <QTreeView>

#include <set>

#include "ChartDialogs.h"
#include "CodiciDlg.h"
#include "CodiciListFrm.h"
#include "CollegaDlg.h"
#include "ControlImage.h"
#include "DbFixtures.h"
#include "DataSetTreeModel.h"
#include "DMClt.h"
#include "FbDatabase.h"
#include "FolderFixture.h"
#include "PriceListEdit.h"
#include "Report.h"
#include "SqlDataSet.h"

namespace {

// Typed by the user (a programmatic setText is not an edit).
void type(QLineEdit* e, const QString& text) {
  e->selectAll();
  if (text.isEmpty())
    e->del();
  else
    e->insert(text);
  emit e->editingFinished();
}

const QString& patientFile() {
  static const QString file = pattest::newFileWith({});
  return file;
}

class PriceListWindow : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  std::unique_ptr<TCodiciListFrm> w;

  void SetUp() override {
    FolderTest::SetUp();
    for (const char* s : {
             "delete from CODICI",
             // IMP with two attachments whose total is out of step; OTT alone.
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZOTOT, TEMPO, TEMPOTOT) "
             "values ('IMP', 0, 2, 'Impianto', 100, 999, '60', 0)",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TEMPO) values ('IMP', 2, 3, 'Vite', 20, '10')",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TEMPO) values ('IMP', 2, 4, 'Moncone', 30, 'x')",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZOTOT, TEMPO) "
             "values ('OTT', 0, 7, 'Otturazione', 47.30, 47.30, '30')",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE) values ('ZERO', 0, 8, 'Gratis')",
             "insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('CO', 'Conservativa')",
             "insert into OPERATORI (SIGLA, DESCRIZIONE) values ('AB', 'Bianchi')"})
      cfg(s);
    cfg("CREATE TABLE COD_LUNGHI (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, ID_COD INTEGER "
        "NOT NULL, DESCRIZIONE VARCHAR(60), PREZZO VALUTA, TEMPO VARCHAR(3), TIPO TIPOSPEC, CONVENZIONE BOOL, DOTTORE "
        "VARCHAR(2), PREZZOTOT VALUTA, ICONA SMALLINT, SCONV VARCHAR(6), SIGLACONV VARCHAR(8), NOTE VARCHAR(30), COSTOLAB "
        "VALUTA, COSTOMAT VALUTA, TIPOPERCOP CHAR(1), PERCOP SMALLINT, TEMPOTOT SMALLINT, PREZZO1 VALUTA, PREZZO2 VALUTA, "
        "ID_DOC1 INTEGER, ID_DOC2 INTEGER, ID_SIMB INTEGER, PREZZO_CONV VALUTA, ID_DOC3 INTEGER, FTIVA CHAR(1), ID_DOC4 "
        "INTEGER, PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD))");
    cfg("insert into COD_LUNGHI (TERAPIA, PROGRESSIVO, ID_COD, PREZZO) values ('ABCDEFGHIJ', 0, 1, 10)");
    cfg("insert into COD_LUNGHI (TERAPIA, PROGRESSIVO, ID_COD, PREZZO) values ('ABCDEFGHIJ', 1, 2, 5)");
    start();
    w = std::make_unique<TCodiciListFrm>(*dm);
    ASSERT_TRUE(w->SetListino("CODICI"));
    w->show();
  }
  void TearDown() override {
    w.reset();
    FolderTest::TearDown();
  }
  QStringList db(const QString& sql) {
    cfgtest::Conn c(configPath());
    return c.rows(sql);
  }
  bool go(int id) { return w->IBTableCod->locate("ID_COD", id); }
  QString field(const char* name) { return w->IBTableCod->fieldByName(name).asString(); }
  QModelIndex cell(int id, const char* fieldName) {
    const QModelIndex key = w->TreeModelDati->indexOfKey(id);
    return key.siblingAtColumn(w->TreeModelDati->columnOf(fieldName));
  }
};

TEST_F(PriceListWindow, TreeEditsKeepGroupTotalsAndLetters) {
  EXPECT_EQ(w->windowTitle(), "Elenco prestazioni - Listino CODICI");
  // An attachment's price typed in the tree: the main code's total follows, the
  // cursor stays on the attachment.
  ASSERT_TRUE(w->TreeModelDati->setData(cell(3, "PREZZO"), 25));
  EXPECT_EQ(w->CurrentIdCod(), 3);
  EXPECT_EQ(db("select PREZZOTOT, TEMPOTOT from CODICI where ID_COD = 2"), QStringList{"155|70"});
  // Letters of an attachment cannot be typed; those of a main code can and the
  // attachments follow.
  EXPECT_FALSE(w->TreeModelDati->flags(cell(3, "TERAPIA")) & Qt::ItemIsEditable);
  ASSERT_TRUE(w->TreeModelDati->setData(cell(2, "TERAPIA"), "IMPL"));
  EXPECT_EQ(db("select TERAPIA from CODICI where ID_COD in (2, 3, 4) order by ID_COD"),
            (QStringList{"IMPL", "IMPL", "IMPL"}));
  // Empty letters are refused and the row kept in edit.
  EXPECT_FALSE(w->TreeModelDati->setData(cell(7, "TERAPIA"), ""));
  EXPECT_TRUE(shown("La sigla non può essere nulla"));
  EXPECT_TRUE(w->IBTableCod->isEditing());
  w->IBTableCod->cancel();
  EXPECT_EQ(db("select TERAPIA from CODICI where ID_COD = 7"), QStringList{"OTT"});
}

TEST_F(PriceListWindow, CodeDialogRecomputesAndCancels) {
  ASSERT_TRUE(go(2));
  w->RicalcolaTotali(2, 0, false);  // 150, 70 minutes ("x" counts 0)
  w->Commit();
  ASSERT_EQ(db("select PREZZOTOT from CODICI where ID_COD = 2"), QStringList{"150"});
  bool analysisHidden = false;
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    c.HasChildren = true;
    type(c.DBEditPrezzo, "120");
    c.RicalcolaPrezzo();
    type(c.DBEditTempo, "abc");  // not a number: 0 minutes, text kept
    c.RicalcolaTempo();
    c.accept();
    return d.result();
  };
  w->Modifica(w->cxDBTreeList1);
  EXPECT_EQ(db("select PREZZO, PREZZOTOT, TEMPO, TEMPOTOT from CODICI where ID_COD = 2"),
            QStringList{"120|170|abc|10"});

  // On an attachment: no analysis page, letters locked; cancel leaves the row.
  ASSERT_TRUE(go(4));
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    analysisHidden = !c.PageControl1->isTabVisible(3) && c.DBEditSigla->isReadOnly();
    type(c.DBEditDescrizione, "Cambiata");
    c.reject();
    return d.result();
  };
  w->Modifica(w->cxDBTreeList1);
  EXPECT_TRUE(analysisHidden);
  EXPECT_EQ(db("select DESCRIZIONE from CODICI where ID_COD = 4"), QStringList{"Moncone"});

  // A new code left without letters stays in the dialog until they are given.
  int tries = 0;
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    type(c.DBEditDescrizione, "Nuova");
    c.accept();
    ++tries;
    EXPECT_TRUE(c.isVisible());
    type(c.DBEditSigla, "NEW");
    type(c.DBEditPrezzo, "40");
    c.accept();
    return d.result();
  };
  w->Nuova();
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(db("select PREZZO, PREZZOTOT, PROGRESSIVO, CONVENZIONE, TIPOPERCOP from CODICI where TERAPIA = 'NEW'"),
            QStringList{"40|40|0|0|0"});
}

// The "..." of the first three linked documents open the template chooser on every
// template; OK writes the chosen one's GUID into that row's column, Cancel nothing.
TEST_F(PriceListWindow, LinkedDocumentsChosenAmongTheTemplates) {
  cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO) values (71, 71, 'Consenso impianti', 'Consensi')");
  cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO) values (72, 72, 'Istruzioni post operatorie', 'Lettere')");
  ASSERT_TRUE(go(2));
  QString caption;
  int listed = 0;
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    dmtest::whenShown<Tstampalettera1collegaDlg>([&](Tstampalettera1collegaDlg& p) {
      caption = p.windowTitle();
      listed = p.kbmDoc.recordCount();
      p.kbmDoc.locate("GUID", 72);
      p.accept();
    });
    c.BtnDoc3->click();
    dmtest::whenShown<Tstampalettera1collegaDlg>([](Tstampalettera1collegaDlg& p) { p.reject(); });
    c.BtnDoc1->click();
    c.accept();
    return d.result();
  };
  w->Modifica(w->cxDBTreeList1);
  EXPECT_EQ(caption, "Scelta Documento da riportare sul preventivo");
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(db("select coalesce(ID_DOC1, 0), ID_DOC3 from CODICI where ID_COD = 2"), QStringList{"0|72"});
}

TEST_F(PriceListWindow, AttachmentsAndDeletions) {
  ASSERT_TRUE(go(7));
  w->RunDialog = [](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    type(c.DBEditPrezzo, "10");
    c.accept();
    return d.result();
  };
  w->NuovoAllegato();
  EXPECT_EQ(db("select TERAPIA, PROGRESSIVO from CODICI where PROGRESSIVO = 7"), QStringList{"OTT|7"});
  EXPECT_EQ(db("select PREZZOTOT from CODICI where ID_COD = 7"), QStringList{"57.3"});
  // Deleting an attachment lowers its main code's total; a main code goes with its attachments.
  ASSERT_TRUE(w->IBTableCod->locate("PROGRESSIVO", 7));
  prompter.answer(ui::Button::Yes);
  w->Elimina();
  EXPECT_EQ(db("select PREZZOTOT from CODICI where ID_COD = 7"), QStringList{"47.3"});
  ASSERT_TRUE(go(2));
  prompter.answer(ui::Button::Yes);
  w->Elimina();
  EXPECT_TRUE(shown("Eliminare la prestazione IMP"));
  EXPECT_EQ(db("select count(*) from CODICI where ID_COD in (2, 3, 4)"), QStringList{"0"});
  // "Elimina Multi Selezione" belongs to the first page only.
  w->PageControl1->setCurrentIndex(3);
  EXPECT_FALSE(w->ActionEliminaMulti->isVisible());
}

TEST_F(PriceListWindow, PriceChangeBothAnswers) {
  prompter.answer(ui::Button::No);
  w->DoVariaPrezzi(10, 1);
  EXPECT_TRUE(shown("Confermi la modifica dei prezzi?"));
  EXPECT_EQ(db("select ID_COD, PREZZO from CODICI order by ID_COD"),
            (QStringList{"2|100", "3|20", "4|30", "7|47.3", "8|<null>"}));
  // Taking it back still puts the totals in step.
  EXPECT_EQ(db("select PREZZOTOT from CODICI where ID_COD = 2"), QStringList{"150"});

  prompter.answer(ui::Button::Yes);
  w->DoVariaPrezzi(10, 1);
  // 47.30 + 10 % = 52.03, up to 53; 110 is on a step and stays; a price of 0 is skipped.
  EXPECT_EQ(db("select ID_COD, PREZZO, PREZZOTOT from CODICI order by ID_COD"),
            (QStringList{"2|110|165", "3|22|<null>", "4|33|<null>", "7|53|53", "8|<null>|<null>"}));
}

TEST_F(PriceListWindow, PercentageTypedInTheDialog) {
  // A fraction is refused with nothing changed; a whole number typed is applied.
  const struct {
    QString typed;
    QString message;
    QString prezzo;
  } cases[] = {{QString("10") + QLocale().decimalPoint() + "5", "non è un valore intero valido", "47.3"},
               {"-10", "", "43"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    w->RunDialog = [&](QDialog& d) {
      auto& v = static_cast<TCodVariaPrezziDlg&>(d);
      d.show();
      QLineEdit* line = v.SpinPercentuale->findChild<QLineEdit*>();
      line->selectAll();
      QTest::keyClicks(line, c.typed);
      v.accept();
      return d.result();
    };
    if (c.message.isEmpty()) prompter.answer(ui::Button::Yes);
    w->VariaPrezzi();
    if (!c.message.isEmpty()) EXPECT_TRUE(shown(c.message)) << promptTexts();
    EXPECT_EQ(db("select PREZZO from CODICI where ID_COD = 7"), QStringList{c.prezzo});
  }
}

TEST_F(PriceListWindow, ChecksAndSymbolInTheTree) {
  // "Conv." and "Iva" are check boxes, ticked for "1", written "1"/"0".
  for (const char* fieldName : {"CONVENZIONE", "FTIVA"}) {
    SCOPED_TRACE(fieldName);
    const QModelIndex i = cell(7, fieldName);
    EXPECT_TRUE(w->TreeModelDati->flags(i) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(w->TreeModelDati->flags(i) & Qt::ItemIsEditable);
    EXPECT_FALSE(w->TreeModelDati->data(i, Qt::DisplayRole).isValid());
    ASSERT_TRUE(w->TreeModelDati->setData(i, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(db(QString("select %1 from CODICI where ID_COD = 7").arg(fieldName)), QStringList{"1"});
    EXPECT_EQ(w->TreeModelDati->data(cell(7, fieldName), Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(w->TreeModelDati->setData(cell(7, fieldName), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(db(QString("select %1 from CODICI where ID_COD = 7").arg(fieldName)), QStringList{"0"});
  }

  // Money as "€ ,0.00", nothing for 0 or none.
  EXPECT_EQ(w->TreeModelDati->data(cell(7, "PREZZO"), Qt::DisplayRole).toString(), "€ 47,30");
  EXPECT_EQ(w->TreeModelDati->data(cell(8, "PREZZO"), Qt::DisplayRole).toString(), "");
  EXPECT_EQ(w->TreeModelDati->data(cell(2, "PREZZOTOT"), Qt::DisplayRole).toString(), "€ 999,00");

  // The "..." of the symbol column opens the picker on its row; a choice is stored.
  int offered = -1;
  w->PickSymbol = [&](int& id, ds::DataSet&, QWidget*) {
    offered = id;
    id = 12;
    return true;
  };
  const QModelIndex simb = cell(3, "ID_SIMB");
  QAbstractItemDelegate* del = w->cxDBTreeList1->itemDelegateForColumn(simb.column());
  QStyleOptionViewItem opt;
  opt.rect = QRect(0, 0, 100, 20);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(95, 10), QPointF(95, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  EXPECT_TRUE(del->editorEvent(&release, w->TreeModelDati, opt, simb));
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(w->CurrentIdCod(), 3);
  EXPECT_EQ(db("select ID_SIMB from CODICI where ID_COD = 3"), QStringList{"12"});
  // A click on the number itself opens nothing.
  offered = -1;
  QMouseEvent left(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
  del->editorEvent(&left, w->TreeModelDati, opt, cell(7, "ID_SIMB"));
  EXPECT_EQ(offered, -1);

  // The code dialog's "..." is the same picker.
  ASSERT_TRUE(go(7));
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    c.BtnSimbolo->click();
    c.accept();
    return d.result();
  };
  w->Modifica(w->cxDBTreeList1);
  EXPECT_EQ(db("select ID_SIMB from CODICI where ID_COD = 7"), QStringList{"12"});
}

TEST_F(PriceListWindow, LettersStopAtEightWhateverTheColumn) {
  // COD_LUNGHI holds ten letters: the dialog's limit of eight wins over the
  // column's width, also after the row changes.
  ASSERT_TRUE(w->SetListino("COD_LUNGHI"));
  QString typed, afterMove;
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    c.DBEditSigla->selectAll();
    QTest::keyClicks(c.DBEditSigla, "ABCDEFGHIJKL");
    typed = c.DBEditSigla->text();
    c.reject();
    return d.result();
  };
  w->Nuova();
  EXPECT_EQ(typed, "ABCDEFGH");
  ASSERT_TRUE(w->IBTableCod->locate("ID_COD", 1));
  w->RunDialog = [&](QDialog& d) {
    auto& c = static_cast<TCodiciDlg&>(d);
    d.show();
    c.NavNext->click();
    c.NavFirst->click();
    afterMove = QString::number(c.DBEditSigla->maxLength());
    c.reject();
    return d.result();
  };
  w->Modifica(w->cxDBTreeList1);
  EXPECT_EQ(afterMove, "8");
}

TEST_F(PriceListWindow, ReportMenuLoadedWhenFirstOpened) {
  QFile::link(realBin + "/report", bin + "/report");  // the stock templates of the build
  auto* reports = w->MenuStampa->findChild<QMenu*>("TBXComboReport");
  ASSERT_NE(reports, nullptr);
  EXPECT_TRUE(reports->actions().isEmpty());
  emit w->MenuStampa->aboutToShow();
  QStringList names;
  for (QAction* a : reports->actions()) names << a->text();
  EXPECT_TRUE(names.contains("ElencoPrestazioni")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("Analisi Economica")) << names.join(", ").toStdString();
  // A second opening loads nothing twice.
  emit w->MenuStampa->aboutToShow();
  EXPECT_EQ(reports->actions().size(), names.size());
}

TEST_F(PriceListWindow, PreviewOfBothTemplates) {
  // Opened as the user opens it (no patient: CurId -1), "Stampa" previews both
  // stock templates on the list.
  QFile::link(realBin + "/report", bin + "/report");  // the stock templates of the build
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
  w.reset();
  RegisterChartDialogs();
  const struct {
    const char* heading;
    const char* value;  // a value of the list as the template prints it
  } expected[] = {{"Elenco prestazioni - Listino CODICI", "47,30"}, {"Analisi Economica - Listino CODICI", "Impianto"}};
  QStringList texts;
  int previews = 0;
  bool enabled = false;
  dmtest::whenShown<TCodiciListFrm>([&](TCodiciListFrm& f) {
    emit f.MenuStampa->aboutToShow();
    auto* reports = f.MenuStampa->findChild<QMenu*>("TBXComboReport");
    QAction* preview = dm->Action("ActionPreview");
    enabled = preview->isEnabled() && reports->actions().size() == 2;
    for (int i = 0; enabled && i < 2; ++i) {
      reports->actions()[i]->trigger();
      QTimer::singleShot(0, [&, i] {
        if (QWidget* m = QApplication::activeModalWidget(); m && m != &f) {
          ++previews;
          if (!qEnvironmentVariableIsEmpty("P2SHOT")) m->grab().save(QString("/tmp/p2preview_%1.png").arg(i));
          m->close();
        }
      });
      preview->trigger();
      const QString pdf = tmp.file(QString("stampa%1.pdf").arg(i));
      if (!f.frxReport->ExportPdf(pdf)) continue;
      QProcess p;
      p.start("pdftotext", {"-layout", pdf, "-"});
      p.waitForFinished(20000);
      texts << QString::fromUtf8(p.readAllStandardOutput());
    }
    f.close();
  });
  dm->ModificaListino("CODICI");
  ASSERT_TRUE(enabled);
  EXPECT_EQ(previews, 2);
  ASSERT_EQ(texts.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(texts[i].contains(expected[i].heading)) << texts[i].toStdString();
    EXPECT_TRUE(texts[i].contains(expected[i].value)) << texts[i].toStdString();
  }
}

TEST_F(PriceListWindow, XmlRoundTripAndRefusals) {
  const QString file = tmp.file("listino.xml");
  w->ChooseFile = [&](const QString&, const QString&, bool) { return file; };
  w->EsportaXml();
  EXPECT_TRUE(shown("File creato con successo"));
  const QStringList before = db("select TERAPIA, PROGRESSIVO, ID_COD, PREZZO, TEMPO from CODICI order by ID_COD");
  cfg("delete from CODICI where ID_COD <> 7");
  prompter.answer(ui::Button::Yes);
  w->ImportaXml();
  EXPECT_EQ(db("select TERAPIA, PROGRESSIVO, ID_COD, PREZZO, TEMPO from CODICI order by ID_COD"), before);

  // Another section: nothing asked, nothing changed.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray xml = f.readAll();
  f.close();
  const QString other = tmp.file("altro.xml");
  QFile o(other);
  ASSERT_TRUE(o.open(QIODevice::WriteOnly));
  o.write(QByteArray(xml).replace("Sezione=\"Prestazioni\"", "Sezione=\"Documenti\""));
  o.close();
  w->ChooseFile = [&](const QString&, const QString&, bool) { return other; };
  w->ImportaXml();
  EXPECT_TRUE(shown("Xml non corretto"));
  EXPECT_EQ(db("select count(*) from CODICI"), QStringList{"5"});

  // A record that does not post: the whole import is taken back and the record named.
  QFile b(other);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write(QByteArray(xml).replace("<TERAPIA>OTT</TERAPIA>", ""));
  b.close();
  prompter.answer(ui::Button::Yes);
  w->ImportaXml();
  EXPECT_TRUE(shown("Importazione annullata")) << promptTexts();
  EXPECT_EQ(db("select TERAPIA, PROGRESSIVO, ID_COD, PREZZO, TEMPO from CODICI order by ID_COD"), before);
}

TEST_F(PriceListWindow, ShortenedLettersAndNewNumbers) {
  ASSERT_TRUE(w->SetListino("COD_LUNGHI"));
  w->RiduciSigla();
  EXPECT_EQ(db("select TERAPIA from COD_LUNGHI order by ID_COD"), (QStringList{"ABCDEFGH", "ABCDEFGH"}));

  // Two workstations drawing numbers while the list holds ID_COD 2: never one number twice.
  cfgtest::Conn a(configPath()), b(configPath());
  std::set<int> seen;
  for (int i = 0; i < 5; ++i) {
    for (cfgtest::Conn* c : {&a, &b}) {
      const int id = chart::NewCodeId(c->db, &c->tr, "COD_LUNGHI");
      EXPECT_GT(id, 2);
      EXPECT_TRUE(seen.insert(id).second) << id;
    }
  }
}

TEST_F(PriceListWindow, OpenedByTheDataModule) {
  w.reset();
  RegisterChartDialogs();
  QString caption;
  int curId = 0;
  dmtest::whenShown<TCodiciListFrm>([&](TCodiciListFrm& f) {
    caption = f.windowTitle();
    curId = dm->CurId();
    f.close();
  });
  dm->ModificaListino("COD_LUNGHI");
  EXPECT_EQ(caption, "Elenco prestazioni - Listino COD_LUNGHI");
  // The list in use is read again when its editor closes: the treatment choice
  // offers what was changed there without a restart.
  dm->SetPrezzario("CODICI");
  ASSERT_TRUE(dm->IBDSCodici->active());
  dm->IBDSCodici->last();  // every row read, as the treatment choice's tree reads them
  dmtest::whenShown<TCodiciListFrm>([&](TCodiciListFrm& f) {
    const QModelIndex key = f.TreeModelDati->indexOfKey(7);
    f.TreeModelDati->setData(key.siblingAtColumn(f.TreeModelDati->columnOf("DESCRIZIONE")), "Otturazione semplice");
    f.close();
  });
  dm->ModificaListino("CODICI");
  ASSERT_TRUE(dm->IBDSCodici->active());
  ASSERT_TRUE(dm->IBDSCodici->locate("ID_COD", 7));
  EXPECT_EQ(dm->IBDSCodici->fieldByName("DESCRIZIONE").asString(), "Otturazione semplice");
  EXPECT_EQ(curId, -1);  // no patient while the list changes
  EXPECT_EQ(dm->CurId(), 0);
  // "Elenco Prestazioni" with no patient loaded opens a list all the same.
  caption.clear();
  dmtest::whenShown<TCodiciListFrm>([&](TCodiciListFrm& f) {
    caption = f.windowTitle();
    f.close();
  });
  dm->ModificaListino(QString());
  EXPECT_TRUE(caption.startsWith("Elenco prestazioni - Listino COD")) << caption.toStdString();
  // A name that is not a plain table name never reaches a statement.
  dm->ModificaListino("CODICI; drop table X");
  EXPECT_TRUE(shown("Nome del listino non valido"));
}

TEST_F(PriceListWindow, GraficoBars) {
  QImage img(120, 40, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  PaintGrafico(p, QRect(0, 0, 120, 20), 25, 40);
  PaintGrafico(p, QRect(0, 20, 120, 20), 0, 90);
  p.end();
  EXPECT_EQ(img.pixelColor(10, 5), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(40, 5), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(110, 5), QColor(0, 128, 0));
  lmtest::ExpectMatchesControl(img, "main/chart/forms/tests/images/grafico_bars.png", 0.001, 0);
}

}  // namespace

namespace {

// Two workstations on one server adding codes to one list: each draws numbers on
// its own attachment, the list already holding codes above the generator.
TEST(PriceListServer, TwoWorkstationsNeverShareANumber) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  const QString name = s.connectionString(QString("lmprices-%1.fdb").arg(QCoreApplication::applicationPid()));
  db::Database create;
  create.setDatabaseName(name);
  create.setSqlDialect(1);
  create.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(s.password)});
  create.createDatabase();
  create.executeImmediate("CREATE GENERATOR COD_ID_GEN");
  create.executeImmediate("CREATE TABLE CODICI (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, "
                          "ID_COD INTEGER NOT NULL, PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD))");
  create.defaultTransaction()->commit();
  create.executeImmediate("INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD) VALUES ('A', 0, 40)");
  create.defaultTransaction()->commit();
  std::vector<std::unique_ptr<db::Database>> stations;
  std::vector<std::unique_ptr<db::Transaction>> trs;
  for (int i = 0; i < 2; ++i) {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(name);
    d->setSqlDialect(1);
    d->setParams({"user_name=SYSDBA", "password=" + s.password});
    d->open();
    trs.push_back(std::make_unique<db::Transaction>(d.get()));
    stations.push_back(std::move(d));
  }
  std::set<int> seen;
  for (int round = 0; round < 5; ++round)
    for (int i = 0; i < 2; ++i) {
      trs[size_t(i)]->startIfNeeded();
      const int id = chart::NewCodeId(*stations[size_t(i)], trs[size_t(i)].get(), "CODICI");
      db::Query q(stations[size_t(i)].get(), trs[size_t(i)].get());
      q.setSQL("INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD) VALUES ('B', 0, :ID)");
      q.bind("ID", id);
      q.execute();  // the key would refuse a number given twice
      trs[size_t(i)]->commit();
      EXPECT_GT(id, 40);
      EXPECT_TRUE(seen.insert(id).second) << id;
    }
  for (auto& t : trs) t.reset();
  for (auto& d : stations) d->close();
  create.dropDatabase();
}

}  // namespace
