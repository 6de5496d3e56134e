// The registry form through its real dialog: a new patient typed and stored once, the
// rows' rules (capitals, postcode, birthplace), the close rules, the layout kept and reset,
// the namesakes' list.
#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "DataSetModel.h"
#include "FetchAll.h"
#include "FiscalCode.h"
#include "Anagraf.h"
#include "DateEdit.h"
#include "FieldBinder.h"
#include "FolderFixture.h"
#include "MemDataSet.h"
#include "PropertyGrid.h"
#include "Report.h"
#include "SceltaComune.h"
#include "SmallDialogs.h"
#include "ShowAnagraf.h"
#include "SqlDataSet.h"
#include "UrlSink.h"
#include "UserRegistry.h"

namespace {

// 12 ROSSI MARIO; 13 ROSSI ANNA.
const QString& registryFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, DATA_DI_NASCITA, NATO_A, TELEFONO) "
      "values (12, 'ROSSI', 'MARIO', 'B12', 0, 'M', '1985-12-10', 'Torino', '011')",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'ROSSI', 'ANNA', 'B13', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
  });
  return file;
}

class Registry : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return registryFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    cfg("delete from COMUNI");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('L219', 'TO', 'TORINO', '10100')");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('A001', 'AT', 'ALFA', '14010')");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('A002', 'AT', 'BETA', '14010')");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('B001', 'MI', 'SAN DONATO MILANESE', '20097')");
  }
  void TearDown() override {
    settings::UserRegistry().DeleteKey(QString::fromLatin1(TAnagrafDlg::LayoutKey));
    FolderTest::TearDown();
  }
  static QWidget* editor(TAnagrafDlg& d, const char* field) {
    return d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf(QString::fromLatin1(field)));
  }
  // Keys typed into a text row, then the row left.
  static void type(TAnagrafDlg& d, const char* field, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(editor(d, field));
    ASSERT_NE(e, nullptr) << field;
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    emit e->editingFinished();
  }
  static QString shown(TAnagrafDlg& d, const char* field) {
    QWidget* e = editor(d, field);
    if (auto* l = qobject_cast<QLineEdit*>(e)) return l->text();
    if (auto* c = qobject_cast<QComboBox*>(e)) return c->currentText();
    return {};
  }
  static QString value(TAnagrafDlg& d, const char* field) {
    return d.Record()->fieldByName(QString::fromLatin1(field)).asString();
  }
};

// A new patient: the rows write when left, with capitals; the postcode of two towns asks
// which; the stored row carries what was typed and the data module's defaults.
TEST_F(Registry, NewPatientIsTypedAndStoredOnce) {
  start();
  RegisterRegistryDialogs();
  bool shownOnce = false;
  dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    shownOnce = true;
    EXPECT_TRUE(d.IsNuova);
    EXPECT_FALSE(d.Button2->isEnabled());
    auto* surname = qobject_cast<QLineEdit*>(editor(d, "COGNOME"));
    QTest::keyClicks(surname, "de luca");
    EXPECT_EQ(value(d, "COGNOME"), "");  // nothing written while typing
    emit surname->editingFinished();
    EXPECT_EQ(value(d, "COGNOME"), "De Luca");
    EXPECT_EQ(surname->text(), "De Luca");
    type(d, "NOME", "anna");
    type(d, "INDIRIZZO", "via dell'orto 3");
    EXPECT_EQ(value(d, "INDIRIZZO"), "Via Dell'orto 3");  // an apostrophe starts no word
    dmtest::whenShown<TsceltaComuneDlg>([](TsceltaComuneDlg& c) {
      ASSERT_EQ(dmtest::fetchAll(c.Grid)->rowCount(), 2);
      emit c.Grid->clicked(c.Grid->model()->index(1, 0));
      c.accept();
    });
    type(d, "CAP", "14010");
    EXPECT_EQ(value(d, "CITTA") + "|" + value(d, "PROVINCIA") + "|" + value(d, "CAP"), "BETA|AT|14010");
    type(d, "NATO_A", "torino");
    EXPECT_EQ(value(d, "NATO_A"), "TORINO");
    type(d, "TELCELL", "333");
    d.OKBtn->click();
  });
  dm->Action("ActionNuovaAn")->trigger();
  ASSERT_TRUE(shownOnce);
  EXPECT_EQ(rows("select COGNOME, NOME, CITTA, PROVINCIA, CAP, NATO_A, TELCELL, INCURA, SMS from ANAGRAFICA "
                 "where COGNOME = 'De Luca'"),
            QStringList{"De Luca|Anna|BETA|AT|14010|TORINO|333|0|3"});
  EXPECT_EQ(dm->IBAn->fieldByName("COGNOME").asString(), "De Luca");  // loaded
  EXPECT_FALSE(dm->Operating());
}

// Postcodes: one town, the town's general postcode, unknown, not of 5 characters.
TEST_F(Registry, PostcodeFillsTheTownWhenKnown) {
  start();
  RegisterRegistryDialogs();
  TAnagrafDlg d;
  d.SetNuova(-1, true);
  const struct {
    const char* cap;
    const char* expected;
  } cases[] = {
      {"10100", "TORINO|TO"}, {"10123", "TORINO|TO"}, {"99999", "|"}, {"1010", "|"}, {"20097", "SAN DONATO MILANESE|MI"},
  };
  for (const auto& c : cases) {
    d.Record()->fieldByName("CITTA").setValue(QVariant());
    d.Record()->fieldByName("PROVINCIA").setValue(QVariant());
    type(d, "CAP", c.cap);
    EXPECT_EQ(value(d, "CITTA") + "|" + value(d, "PROVINCIA"), c.expected) << c.cap;
    EXPECT_EQ(value(d, "CAP"), c.cap);
  }
  d.reject();
}

// "Ok" without a surname keeps the form open; a post the file refuses keeps what was
// typed, leaves no half row, and the second "Ok" stores one patient.
TEST_F(Registry, RefusedNewPatientIsKeptAsTypedAndStoredOnce) {
  sql("create exception E_NOME 'Nome rifiutato'");
  sql("create trigger T_NOME for ANAGRAFICA before insert as begin if (new.NOME = 'Rifiuta') then exception E_NOME; "
      "end");
  start();
  RegisterRegistryDialogs();
  prompter.setAcknowledgeBoxes(true);
  dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    type(d, "TELCELL", "333");
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(prompter.texts().contains("Inserire almeno il cognome"));
    type(d, "COGNOME", "verdi");
    type(d, "NOME", "rifiuta");
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(dm->IBAn->state(), ds::State::Insert);
    EXPECT_EQ(shown(d, "COGNOME"), "Verdi");
    EXPECT_EQ(value(d, "TELCELL"), "333");
    type(d, "NOME", "anna");
    d.OKBtn->click();
  });
  dm->Action("ActionNuovaAn")->trigger();
  EXPECT_EQ(rows("select COGNOME, NOME, TELCELL from ANAGRAFICA where COGNOME = 'Verdi'"),
            QStringList{"Verdi|Anna|333"});
  EXPECT_FALSE(dm->Operating());
}

// Edit mode: "Ok" asks whether to save a change: Abort keeps the form, No drops the
// change, Yes stores it; without a change nothing is asked.
// The record's pick lists read the settings lists without leaving them deaf: on a new
// practice without cash desks, a desk made afterwards in the settings shows in their grids.
TEST_F(Registry, AnEmptyPickListLeavesItsListListening) {
  cfg("delete from CASSA_BANCHE");
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  dmtest::whenShown<TAnagrafDlg>([](TAnagrafDlg& d) { d.reject(); });
  dm->Action("ActionAnagr")->trigger();
  ds::SqlDataSet* desks = dm->IBCassaBanche;
  EXPECT_FALSE(desks->controlsDisabled());
  ds::DataSetModel grid(desks);
  desks->append();
  desks->fieldByName("DESCRIZIONE").setAsString("Cassa studio");
  desks->post();
  EXPECT_EQ(grid.rowCount(), 1);
}

TEST_F(Registry, SaveQuestionOfAnEditedPatient) {
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  auto edit = [&](ui::Button first, ui::Button second, const char* phone) {
    dmtest::whenShown<TAnagrafDlg>([&, first, second, phone](TAnagrafDlg& d) {
      EXPECT_FALSE(d.IsNuova);
      EXPECT_FALSE(d.dxPickEditFile->isEnabled());
      type(d, "TELEFONO", phone);
      prompter.answer(first);
      d.OKBtn->click();
      if (first == ui::Button::Abort) {
        EXPECT_TRUE(d.isVisible());
        prompter.answer(second);
        d.OKBtn->click();
      }
    });
    dm->Action("ActionAnagr")->trigger();
  };
  edit(ui::Button::Abort, ui::Button::No, "999");
  EXPECT_EQ(rows("select TELEFONO from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"011"});
  edit(ui::Button::Yes, ui::Button::Yes, "012");
  EXPECT_EQ(rows("select TELEFONO from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"012"});
  const int asked = prompter.asked().size();
  dmtest::whenShown<TAnagrafDlg>([](TAnagrafDlg& d) { d.OKBtn->click(); });
  dm->Action("ActionAnagr")->trigger();
  EXPECT_EQ(prompter.asked().size(), asked);
  EXPECT_FALSE(dm->Operating());
}

// A fiscal code that fails the check is a question, not a box: "No" keeps the form open
// in edit with the caret on the code, "Yes" stores it (a foreign patient's); a stored
// code left as it is is not asked about when another row changes.
TEST_F(Registry, WrongFiscalCodeIsKeptOnlyWhenTheUserSaysSo) {
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  const QString good = ComputeFiscalCode("ROSSI", "MARIO", "M", "L219", QDate(1985, 12, 10));
  const QString wrong = good.left(15) + (good[15] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A'));
  bool shownOnce = false;
  dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    shownOnce = true;
    type(d, "CF", wrong);
    prompter.answer(ui::Button::Yes).answer(ui::Button::No);  // save the change; do not keep the code
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(dm->IBAn->state(), ds::State::Edit);
    EXPECT_EQ(d.focusWidget(), editor(d, "CF"));
    EXPECT_TRUE(prompter.texts().last().startsWith("Codice Fiscale Errato.")) << prompter.texts().join("\n").toStdString();
    EXPECT_EQ(prompter.asked().last().defaultButton, ui::Button::No);
    prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
    d.OKBtn->click();
  });
  dm->Action("ActionAnagr")->trigger();
  ASSERT_TRUE(shownOnce);
  EXPECT_EQ(rows("select CF from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{wrong});
  const int asked = prompter.asked().size();
  dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    type(d, "TELEFONO", "012");
    prompter.answer(ui::Button::Yes);
    d.OKBtn->click();
  });
  dm->Action("ActionAnagr")->trigger();
  EXPECT_EQ(prompter.asked().size(), asked + 1);  // the save question only
  EXPECT_EQ(rows("select TELEFONO, CF from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"012|" + wrong});
  EXPECT_FALSE(dm->Operating());
}

// A date that names no day: "Introdotto il" and "In data" become today and the invoice
// holder's birth date becomes empty at "Ok", without a word; the patient's own birth
// date is still refused and keeps the form open.
TEST_F(Registry, ImpossibleDatesOfTheRows) {
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  const QString today = QDate::currentDate().toString("yyyyMMdd");
  const struct {
    const char* field;
    const char* typed;
    QString stored;
  } cases[] = {
      {"INTRO_DATE", "31/02/2020", today},
      {"DOC_DATA", "15/13/2020", today},
      {"DATA_DI_NASCITAF", "31/02/1985", "0"},
  };
  auto typeDate = [](TAnagrafDlg& d, const char* field, const char* text) {
    auto* e = qobject_cast<ui::DateEdit*>(editor(d, field));
    ASSERT_NE(e, nullptr) << field;
    e->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(text));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    prompter.clear();
    dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
      d.Record()->edit();
      d.Record()->fieldByName(c.field).setValue(QDate(1970, 1, 1));
      typeDate(d, c.field, c.typed);
      prompter.answer(ui::Button::Yes);
      d.OKBtn->click();
      EXPECT_FALSE(d.isVisible());
    });
    dm->Action("ActionAnagr")->trigger();
    EXPECT_EQ(rows(QString("select coalesce(extract(year from %1) * 10000 + extract(month from %1) * 100 + "
                           "extract(day from %1), 0) from ANAGRAFICA where CODICE_CLIENTE = 12")
                       .arg(c.field)),
              QStringList{c.stored});
    EXPECT_EQ(prompter.texts().size(), 1);  // the save question only
  }
  // The patient's own birth date: refused, the form stays open with the text.
  prompter.clear();
  dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    typeDate(d, "DATA_DI_NASCITA", "31/02/1985");
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(editor(d, "DATA_DI_NASCITA")->findChild<QLineEdit*>()->text(), "31/02/1985");
    d.BtnCancel->click();
  });
  dm->Action("ActionAnagr")->trigger();
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_TRUE(prompter.texts()[0].startsWith("Data non valida: 31/02/1985"));
  EXPECT_EQ(rows("select extract(year from DATA_DI_NASCITA) from ANAGRAFICA where CODICE_CLIENTE = 12"),
            QStringList{"1985"});
}

// The print button's menu holds the data module's report commands themselves (their state
// is the data module's), the templates of group "Anagrafica" (the stock one on a new
// configuration), "Design" and the template commands under "Personalizzazione report";
// the form is the print target while it is open: preview, a PDF of the patient (his photo
// in the template's picture) and, when it closes, no target.
TEST_F(Registry, PrintMenuPrintsTheRegistryTemplates) {
  QFile::link(realBin + "/report", bin + "/report");
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  QImage photo(8, 8, QImage::Format_RGB32);
  photo.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  photo.save(&buffer, "PNG");
  {
    TAnagrafDlg d;
    d.SetNuova(-1, false);
    QHash<QString, QAction*> entries;  // "submenu/caption" -> entry
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* m, const QString& path) {
      for (QAction* a : m->actions())
        if (a->menu())
          walk(a->menu(), path + a->text() + "/");
        else if (!a->isSeparator())
          entries.insert(path + a->text(), a);
    };
    walk(d.BtnStampa->menu(), "");
    const struct {
      const char* entry;
      const char* command;
    } cases[] = {
        {"Stampa", "ActionStampa"},
        {"Anteprima", "ActionPreview"},
        {"Genera Pdf", "ActionPdf"},
        {"Pdf via email", "ActionPdfEmail"},
        {"Personalizzazione report/Design", "ActionDesign"},
        {"Personalizzazione report/Nuovo Report", "ActionStampeNuovoReport"},
        {"Personalizzazione report/Rinomina Report", "ActionStampaRenReport"},
        {"Personalizzazione report/Elimina Report", "ActionStampeDelReport"},
        {"Personalizzazione report/Importa report da file", "ActionStampaImport"},
        {"Personalizzazione report/Esporta report su file", "ActionStampaEsporta"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.entry);
      ASSERT_TRUE(entries.contains(c.entry));
      EXPECT_EQ(entries.value(c.entry), dm->Action(c.command));
    }
    ASSERT_TRUE(entries.contains("Anagrafica/Anagrafica"));  // the template menu
    EXPECT_TRUE(entries.value("Anagrafica/Anagrafica")->isChecked());
    EXPECT_EQ(entries.size(), int(std::size(cases)) + 1);
    EXPECT_EQ(dm->frxReport, d.frxReport);
    EXPECT_EQ(dm->tipoStampe, "Anagrafica");
    EXPECT_FALSE(d.frxReport->IsEmpty());
    for (const char* c : {"ActionStampa", "ActionPreview", "ActionPdf", "ActionPdfEmail", "ActionDesign"})
      EXPECT_TRUE(dm->Action(c)->isEnabled()) << c;

    // The preview opens on the patient's sheet.
    bool previewed = false;
    dmtest::whenShown<QDialog>([&](QDialog& p) {
      previewed = p.objectName() != "AnagrafDlg";
      p.reject();
    });
    dm->Action("ActionPreview")->trigger();
    EXPECT_TRUE(previewed);

    // "Genera Pdf": the file the user names, with the patient and his photo.
    dm->IBAn->edit();
    dm->IBAn->fieldByName("FOTO").setAsBytes(png);
    const QString pdf = tmp.file("scheda.pdf");
    prompter.clear();
    prompter.answerText(pdf);
    dm->Action("ActionPdf")->trigger();
    ASSERT_EQ(prompter.asked().size(), 1);
    EXPECT_EQ(QFileInfo(prompter.asked().first().defaultText).fileName(), "AnagraficaROSSI.pdf");
    EXPECT_EQ(prompter.asked().first().filter, "File Acrobat (*.pdf)");
    ASSERT_TRUE(QFileInfo::exists(pdf)) << prompter.texts().join("\n").toStdString();
    bool photoPrinted = false;
    for (const rpt::PreparedPage& page : d.frxReport->Prepared().pages)
      for (const rpt::PreparedItem& item : page.items)
        if (item.kind == rpt::PreparedItem::Picture && !item.image.isNull()) photoPrinted = item.image.pixel(0, 0) == qRgb(255, 0, 0);
    EXPECT_TRUE(photoPrinted);
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
      QProcess text;
      text.start("pdftotext", {pdf, "-"});
      text.waitForFinished();
      const QString t = QString::fromUtf8(text.readAllStandardOutput());
      EXPECT_TRUE(t.contains("Scheda anagrafica") && t.contains("ROSSI MARIO")) << t.toStdString();
    }
    dm->IBAn->cancel();
    d.reject();
  }
  EXPECT_EQ(dm->frxReport, nullptr);  // no print target once the form has closed
}

// A folded category is kept for the next opening; "Ripristina" forgets it.
TEST_F(Registry, LayoutIsKeptAndReset) {
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  {
    TAnagrafDlg d;
    d.SetNuova(-1, false);
    d.show();
    d.cxDBVerticalGrid1->setCategoryExpanded("Marketing", false);
    EXPECT_TRUE(d.IsSaveLayout);
    d.reject();
  }
  {
    TAnagrafDlg d;
    d.SetNuova(-1, false);
    EXPECT_FALSE(d.cxDBVerticalGrid1->categoryExpanded("Marketing"));
    d.show();
    d.cxDBVerticalGrid1->setCategoryExpanded("Recapiti", false);
    d.Ripristina();
    EXPECT_EQ(prompter.texts().last(), "Chiudere l'anagrafica e riaprirla per attivare la visualizzazione predefinita");
    d.reject();
  }
  TAnagrafDlg d;
  d.SetNuova(-1, false);
  EXPECT_TRUE(d.cxDBVerticalGrid1->categoryExpanded("Marketing"));
  EXPECT_TRUE(d.cxDBVerticalGrid1->categoryExpanded("Recapiti"));
  d.reject();
}

// "Omonimi" of the form's own record lists the file's namesakes; "Seleziona" on another
// patient loads him and closes the form.
TEST_F(Registry, NamesakesOfTheTypedRecord) {
  start();
  RegisterRegistryDialogs();
  bool listed = false;
  dmtest::whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    type(d, "COGNOME", "rossi");
    dmtest::whenShown<TShowAnagrafDlg>([&](TShowAnagrafDlg& s) {
      listed = true;
      EXPECT_EQ(s.kbmMemTable1->recordCount(), 2);
      EXPECT_TRUE(s.LabelHeader->text().startsWith("Omonimi di \nRossi"));
      s.kbmMemTable1->locate("CODICE_CLIENTE", 13);
      s.BtnSeleziona->click();
    });
    d.Button1->click();
  });
  dm->Action("ActionNuovaAn")->trigger();
  EXPECT_TRUE(listed);
  EXPECT_EQ(dm->CurId(), 13);
  EXPECT_EQ(rows("select CODICE_CLIENTE, COGNOME from ANAGRAFICA where CODICE_CLIENTE > 0 order by 1"), (QStringList{"12|ROSSI", "13|ROSSI"}));
}

}  // namespace

namespace {

// The read-only use on a private row: "Omonimi" and "Ok" disabled, nothing editable.
TEST_F(Registry, ReadOnlyOnAPrivateRow) {
  start();
  load(1, 1);
  ds::MemDataSet row;
  row.loadFromDataSet(*dm->IBAn, true);
  TAnagrafDlg d(nullptr, &row);
  EXPECT_FALSE(d.Button1->isEnabled());
  EXPECT_FALSE(d.OKBtn->isEnabled());
  EXPECT_EQ(shown(d, "COGNOME"), "ROSSI");
  EXPECT_TRUE(qobject_cast<QLineEdit*>(editor(d, "COGNOME"))->isReadOnly());
}

// "Chiama contatto Skype" (the form's "Sms/Email" menu) calls the contact of the record the
// form shows, here a row shown read-only rather than the loaded patient; once the form is
// gone, the loaded patient's; without a contact it says so.
TEST_F(Registry, SkypeCallsTheContactOfTheFormsRecord) {
  start();
  load(1, 1);
  lmtest::UrlSink desktop({"skype"});
  auto call = [](TAnagrafDlg& d) {
    for (QAction* a : d.Button2->menu()->actions())
      if (a->text() == "Chiama contatto Skype") a->trigger();
  };
  {
    ds::MemDataSet row;
    row.loadFromDataSet(*dm->IBAn, true);
    row.edit();
    row.fieldByName("SKYPE").setAsString("anna.rossi");
    row.post();
    TAnagrafDlg d(nullptr, &row);
    call(d);
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls.first().toString(), "skype:anna.rossi?call");
  }
  prompter.clear();
  dm->Action("ActionSkype")->trigger();  // the loaded patient has none
  EXPECT_EQ(prompter.texts(), QStringList{"Contatto Skype non inserito"});
  sql("update ANAGRAFICA set SKYPE = 'mario rossi&x' where CODICE_CLIENTE = 12");
  dm->IBAn->refresh();
  dm->Action("ActionSkype")->trigger();
  ASSERT_EQ(desktop.urls.size(), 2);
  EXPECT_EQ(desktop.urls.last().toString(QUrl::FullyEncoded), "skype:mario%20rossi%26x?call");
}

// The photo row shows the patient's picture as the row changes; "Zoom.." shows it at its
// own size in the picture preview, and does nothing for a patient without one.
TEST_F(Registry, PhotoRowAndZoom) {
  start();
  load(1, 1);
  TAnagrafDlg d;
  d.SetNuova(-1, false);
  auto* photo = qobject_cast<QLabel*>(editor(d, "FOTO"));
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(photo->pixmap().isNull());
  int previews = 0;
  QSize shownSize;
  dmtest::whenShown<TfmPreview>([&](TfmPreview& p) {
    ++previews;
    shownSize = p.DisplayedPicture().size();
    p.reject();
  });
  d.ZoomFoto();
  EXPECT_EQ(previews, 0);  // no photo: nothing shown
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  picture.save(&buffer, "JPEG");
  dm->IBAn->edit();
  dm->IBAn->fieldByName("FOTO").setAsBytes(jpeg);
  EXPECT_FALSE(photo->pixmap().isNull());
  d.ZoomFoto();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(shownSize, QSize(40, 30));
  dm->IBAn->cancel();
  EXPECT_TRUE(photo->pixmap().isNull());
  // "Foto" offers the data module's photo commands: "Elimina foto" clears the stored photo.
  QStringList captions;
  for (QAction* a : d.cxButton1->menu()->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Acquisisci da Scanner", "Acquisisci da Webcam", "Carica da Jpeg", "Elimina foto",
                                   "Seleziona Scanner twain"}));
  dm->IBAn->edit();
  dm->IBAn->fieldByName("FOTO").setAsBytes(jpeg);
  dm->IBAn->post();
  QAction* remove = d.cxButton1->menu()->actions().at(3);
  EXPECT_EQ(remove, dm->Action("ActionAnFotoDel"));
  remove->trigger();
  EXPECT_TRUE(dm->IBAn->fieldByName("FOTO").isNull());
  EXPECT_TRUE(photo->pixmap().isNull());
}

// "Sotto Categorie" is a category of its own inside "Dati generali", between "Categoria" and
// "Suffisso", and folds by itself.
TEST_F(Registry, SubCategoriesSitInsideTheGeneralData) {
  start();
  load(1, 1);
  TAnagrafDlg d;
  d.SetNuova(-1, false);
  QTreeWidget* tree = d.cxDBVerticalGrid1->tree();
  QTreeWidgetItem* general = tree->topLevelItem(0);
  ASSERT_EQ(general->text(0), "Dati generali");
  QStringList captions;
  for (int i = 0; i < general->childCount(); ++i) captions << general->child(i)->text(0);
  const int at = int(captions.indexOf("Sotto Categorie"));
  ASSERT_GT(at, 0);
  EXPECT_EQ(captions.value(at - 1), "Categoria");
  EXPECT_EQ(captions.value(at + 1), "Suffisso");
  EXPECT_EQ(general->child(at)->childCount(), 4);
  d.cxDBVerticalGrid1->setCategoryExpanded("SottoCategorie", false);
  EXPECT_FALSE(d.cxDBVerticalGrid1->rowShown(d.cxDBVerticalGrid1->rowNameOf("FFLAG2")));
  EXPECT_TRUE(d.cxDBVerticalGrid1->rowShown(d.cxDBVerticalGrid1->rowNameOf("SUFFISSO")));
}

// Esc in new mode closes the form and the current patient; Enter closes with Ok.
TEST_F(Registry, KeysCloseTheForm) {
  start();
  load(1, 1);
  RegisterRegistryDialogs();
  dmtest::whenShown<TAnagrafDlg>([](TAnagrafDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  dm->Action("ActionNuovaAn")->trigger();
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE > 0"), QStringList{"2"});
  dmtest::whenShown<TAnagrafDlg>([](TAnagrafDlg& d) {
    type(d, "COGNOME", "neri");
    QTest::keyClick(&d, Qt::Key_Return);
  });
  dm->Action("ActionNuovaAn")->trigger();
  EXPECT_EQ(rows("select COGNOME from ANAGRAFICA where COGNOME = 'Neri'"), QStringList{"Neri"});
}

}  // namespace
