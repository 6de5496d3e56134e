// The chart window's diary panel and patient panel on patient 12: compact mode and
// its toolbar, the full-screen editor (stored when changed, read-only with its caption
// on a closed folder, opened by a double click in compact mode), the noLimitNote gate,
// the patient's labels and pictures.
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include "ChartWindowFixture.h"
#include "DiaryPanel.h"
#include "DMClt.h"
#include "PatientPanel.h"
#include "RecOp.h"
#include "RichText.h"
#include "RichTextEditor.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

using namespace chartwin;

namespace {

struct FullScreen {
  int calls = 0;
  QString caption;
  bool readOnly = false;
  QByteArray answer;  // empty: closed without changes
  FullScreen() {
    TDiaryPanel::FullScreenEditor = [this](QByteArray& rtf, const TRichEditRequest& r, const QString& c, QWidget*) {
      ++calls;
      caption = c;
      readOnly = r.readOnly;
      if (answer.isEmpty()) return false;
      rtf = answer;
      return true;
    };
  }
  ~FullScreen() {
    TDiaryPanel::FullScreenEditor = [](QByteArray& rtf, const TRichEditRequest& r, const QString&, QWidget* p) {
      return EditRichText(rtf, r, p);
    };
  }
};

}  // namespace

class DiaryPanelTest : public ChartWindow {
protected:
  QString storedDiary() {
    const QStringList r = rows("select NOTE_CLINICHE from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
    return r.isEmpty() ? QString() : richtext::RtfToPlainText(r.first());
  }
};

TEST_F(DiaryPanelTest, CompactModeFullScreenAndTheNoLimitGate) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w && w->Diary);
  TDiaryPanel* d = w->Diary;
  w->SetReadOnly();
  // compact mode by default: read-only diary, only the editing entries on the toolbar
  EXPECT_TRUE(d->ModalitaCompatta());
  EXPECT_TRUE(d->EditorClin->isReadOnly());
  EXPECT_FALSE(d->ActionGrassetto->isVisible());
  EXPECT_FALSE(d->ActionDataOdierna->isVisible());
  EXPECT_TRUE(d->ActionModifica->isVisible() && d->ActionModifica->isEnabled());
  EXPECT_TRUE(d->ActionNote->isVisible() && d->ActionAggiungiLinea->isVisible());
  d->ActionCompatta->trigger();
  EXPECT_FALSE(d->ModalitaCompatta());
  EXPECT_FALSE(d->EditorClin->isReadOnly());
  EXPECT_TRUE(d->ActionGrassetto->isVisible());
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\lumetra\\clinica"));
  EXPECT_FALSE(reg.ReadBool("ModalitaCompatta", true));

  // bold on a selection
  d->EditorClin->setPlainText("prima riga");
  d->EditorClin->selectAll();
  d->ActionGrassetto->setChecked(true);
  emit d->ActionGrassetto->triggered(true);
  EXPECT_GE(d->EditorClin->textCursor().charFormat().fontWeight(), QFont::Bold);
  dm->IBCartNote->cancel();

  // full screen: a changed text is stored; closing unchanged leaves the notes alone
  FullScreen fs;
  fs.answer = "{\\rtf1\\ansi Visita di controllo\\par}";
  d->ActionModifica->trigger();
  EXPECT_EQ(fs.calls, 1);
  EXPECT_EQ(fs.caption, "Diario clinico");
  EXPECT_FALSE(dm->IBCartNote->isEditing());
  EXPECT_TRUE(storedDiary().contains("Visita di controllo")) << storedDiary().toStdString();
  fs.answer.clear();
  d->SetModalitaCompatta(true);
  QTest::mouseDClick(d->EditorClin->viewport(), Qt::LeftButton);  // compact mode: a double click opens it
  EXPECT_EQ(fs.calls, 2);
  EXPECT_FALSE(dm->IBCartNote->isEditing());

  // noLimitNote: no typing, no formatting, no full screen
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().Sigla = "AA";
  dm->RecOpState().State.include(TOpState::noLimitNote);
  d->SetModalitaCompatta(false);
  w->SetReadOnly();
  EXPECT_TRUE(d->Gated());
  EXPECT_TRUE(d->EditorClin->isReadOnly());
  EXPECT_FALSE(d->ActionModifica->isEnabled());
  d->EditorClin->selectAll();
  const int weight = d->EditorClin->textCursor().charFormat().fontWeight();
  d->ActionGrassetto->setChecked(false);
  emit d->ActionGrassetto->triggered(false);
  EXPECT_EQ(d->EditorClin->textCursor().charFormat().fontWeight(), weight);
  d->ActionModifica->trigger();
  EXPECT_EQ(fs.calls, 2);
}

// The editor's context menu: the dates, "Carattere" and "Allineamento" only outside compact
// mode; "Carattere" sets the chosen font on the selection; copy stays in a read-only diary.
TEST_F(DiaryPanelTest, TheContextMenuFollowsCompactMode) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w && w->Diary);
  TDiaryPanel* d = w->Diary;
  w->SetReadOnly();
  auto shown = [d] {
    d->PreparaPopup();
    QStringList out;
    for (QAction* a : d->PopupMenuDiario->actions())
      if (a->isVisible() && !a->isSeparator()) out << a->text();
    return out;
  };
  EXPECT_EQ(shown(), (QStringList{"Taglia", "Copia", "Incolla", "Incolla Speciale", "Elimina", "Seleziona tutto"}));
  d->EditorClin->setPlainText("riga del diario");
  d->EditorClin->selectAll();
  d->PreparaPopup();
  QAction* copy = d->PopupMenuDiario->findChild<QAction*>("MenuActionCopia");
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isEnabled());  // reading is allowed in compact mode
  EXPECT_FALSE(d->PopupMenuDiario->findChild<QAction*>("MenuActionTaglia")->isEnabled());

  d->SetModalitaCompatta(false);
  const QStringList all = shown();
  for (const char* t : {"Inserisci Data Odierna", "Inserisci Data +Op", "Carattere", "Allineamento"})
    EXPECT_TRUE(all.contains(t)) << t;
  const auto chooser = TDiaryPanel::ChooseFont;
  TDiaryPanel::ChooseFont = [](QFont& f, QWidget*) {
    f = QFont("Liberation Serif", 15);
    return true;
  };
  d->EditorClin->selectAll();
  d->ActionMenuCarattere->trigger();
  TDiaryPanel::ChooseFont = chooser;
  QTextCursor c = d->EditorClin->textCursor();
  c.setPosition(3);
  EXPECT_EQ(c.charFormat().fontPointSize(), 15);
  EXPECT_TRUE(c.charFormat().fontFamilies().toStringList().contains("Liberation Serif"));
  dm->IBCartNote->cancel();
}

TEST_F(DiaryPanelTest, AClosedFolderOpensTheFullScreenDiaryReadOnly) {
  sql("update CARTELLE set DISATTIVA = '1' where NUMERO_CARTELLA = 1");
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  FullScreen fs;
  fs.answer = "{\\rtf1\\ansi cambiato\\par}";
  w->Diary->ActionModifica->trigger();
  EXPECT_EQ(fs.calls, 1);
  EXPECT_TRUE(fs.readOnly);
  EXPECT_EQ(fs.caption, "Diario clinico - Diario clinico in sola lettura per cartella clinica chiusa");
  EXPECT_FALSE(storedDiary().contains("cambiato"));
}

TEST_F(DiaryPanelTest, ThePatientPanelShowsNameAndPhones) {
  sql("update ANAGRAFICA set TELCELL = '333 1234567', TELEFONO = null where CODICE_CLIENTE = 12");
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w && w->PanelAn);
  w->SetReadOnly();
  EXPECT_TRUE(w->PanelAn->LabelNome->text().contains("ROSSI"));
  EXPECT_EQ(w->PanelAn->LabelTelefoni->text(), "Cell. <a href=\"skype:+393331234567?call\">333 1234567</a>");
  dm->IBAn->edit();
  dm->IBAn->fieldByName("TELCELL").clear();
  dm->IBAn->post();
  w->SetReadOnly();
  EXPECT_EQ(w->PanelAn->LabelTelefoni->text(), "Nessun recapito Telefonico");
  // the history's "Evidenzia" mark only when the history carries it
  EXPECT_TRUE(w->PanelAn->ImageEvidenzia->isHidden());
  sql("insert into ANAMNESI (CODICE_CLIENTE, EVIDENZIA) values (12, 1)");
  dm->IBAnmnesi->close();
  dm->IBAnmnesi->open();
  w->SetReadOnly();
  EXPECT_FALSE(w->PanelAn->ImageEvidenzia->isHidden());
  EXPECT_TRUE(w->PanelAn->ImageEvidenzia->text().contains("href=\"anamnesi\""));
}

// The category picture follows the patient's category (none without one, none for a
// code the categories do not know); the cloud mark starts as the main window's; the
// notes are shown again after their command.
TEST_F(DiaryPanelTest, ThePatientPanelShowsTheCategoryAndTheCloudMark) {
  cfg("insert into CATEGORY_AN (SIGLA, DESCRIZIONE, ICONA) values ('VI', 'Vip', 2)");
  sql("update ANAGRAFICA set FFLAG = 'VI' where CODICE_CLIENTE = 12");
  QLabel mainMark;  // the main window's cloud mark, shown by the cloud link
  mainMark.setObjectName("ImageCloud");
  mainMark.show();
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w && w->PanelAn);
  w->SetReadOnly();
  ASSERT_GT(dm->ImageListAg.size(), 2u);
  EXPECT_FALSE(w->PanelAn->ImageCategoria->isHidden());
  EXPECT_EQ(w->PanelAn->ImageCategoria->pixmap().toImage().pixelColor(8, 5), dm->ImageListAg[2].pixelColor(8, 5));
  EXPECT_FALSE(w->PanelAn->ImageCloud->isHidden());
  // The notes command changes NOTE_AN: the panel shows the new text once it returns.
  prompter.answerText("Allergia al lattice");
  w->PanelAn->AnchorClicked("note");
  EXPECT_TRUE(w->PanelAn->LabelNote->text().contains("Allergia al lattice"));
  for (const char* code : {"", "XX"}) {
    dm->IBAn->edit();
    dm->IBAn->fieldByName("FFLAG").setValue(QString::fromLatin1(code));
    dm->IBAn->post();
    w->SetReadOnly();
    EXPECT_TRUE(w->PanelAn->ImageCategoria->isHidden()) << code;
  }
}
