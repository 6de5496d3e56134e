// Family and company groups through their real dialogs (the patient search answers as
// a user would), on a file with a family and balances.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Anagraf.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "Gruppi.h"
#include "PropertyGrid.h"
#include "MemDataSet.h"
#include "ShowAnagraf.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

namespace {

// 12 ROSSI MARIO alone; 14 BIANCHI LUCA heads a family with 15 VERDI; 13 ROSSI ANNA alone.
const QString& groupFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, ETA) values (12, 'ROSSI', 'MARIO', 'B12', 0, 40)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, ETA) values (13, 'ROSSI', 'ANNA', 'B13', 0, 30)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, ETA, CAPOFAMIGLIA) values (14, 'BIANCHI', "
      "'LUCA', 'B14', 0, 60, '1')",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, ETA, GRUPP_FAM) values (15, 'VERDI', "
      "'ELSA', 'B15', 0, 20, 'B14')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "SALDOPARZIALE, DEPOSITO_IMPORTO) values (14, 1, 1, '0', 1, '2024-01-01', 'Prima', 100, 30)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "SALDOPARZIALE, DEPOSITO_IMPORTO) values (15, 1, 1, '1', 1, '2024-01-01', 'Chiusa', 50, 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (13, 1, 1, '0', 1, '2024-01-01', 'Prima')",
  });
  return file;
}

// The search dialog as the user answers it: a patient of a file, or cancel.
struct Search : ISearchAnDialog {
  int id, file;
  Search(int i, int f) : id(i), file(f) {}
  void HideApplica() override {}
  void AppendCaption(const QString&) override {}
  void SetVisual(bool) override {}
  void ShowTutti() override {}
  bool Execute() override { return id >= 0; }
  int ID() const override { return id; }
  int IDFile() const override { return file; }
  QString CurNom() const override { return {}; }
};

class Groups : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return groupFile(); }
  void open(int code) {
    start();
    RegisterRegistryDialogs();
    dm->CaricaPaziente(code);
    ASSERT_EQ(dm->CurId(), code);
  }
  void searchAnswers(int id, int file = 0) {
    DMDialogs().SearchAn = [id, file] { return std::make_unique<Search>(id, file); };
  }
  static QStringList members(TGruppo_FamDlg& d) {
    QStringList out;
    ds::DataSet* m = d.IBDataSet1;
    if (!m->active()) return out;
    for (m->first(); !m->eof(); m->next())
      out << m->fieldByName("CODICE_CLIENTE").asString() + ":" + m->fieldByName("SALDONETTODEPOSITO").asString();
    return out;
  }
};

TEST_F(Groups, HeadOfFamilyAddsAMemberAndSeesTheBalances) {
  open(14);
  // The balances the load worked out, as the folders hold them later.
  sql("update CARTELLE set SALDOPARZIALE = 100 where CODICE_CLIENTE = 14");
  sql("update CARTELLE set SALDOPARZIALE = 50 where CODICE_CLIENTE = 15");
  TGruppo_FamDlg d;
  EXPECT_EQ(d.Button1->text(), "Aggiungi familiare");
  EXPECT_TRUE(d.Button2->isHidden());
  EXPECT_EQ(members(d), (QStringList{"14:70", "15:0"}));  // a closed folder counts nothing
  EXPECT_EQ(d.LabelTotale->text(), Currency::fromDouble(100).toString());
  searchAnswers(13);
  d.Button1->click();
  EXPECT_EQ(rows("select GRUPP_FAM from ANAGRAFICA where CODICE_CLIENTE = 13"), QStringList{"B14"});
  EXPECT_EQ(members(d).size(), 3);
}

// Choosing a head that the user does not confirm still joins his family; leaving it clears
// the key; a partner in another file is refused.
TEST_F(Groups, ChooseHeadThenLeave) {
  open(12);
  TGruppo_FamDlg d;
  EXPECT_EQ(members(d), QStringList{"12:0"});
  EXPECT_TRUE(d.Button1->isEnabled());
  EXPECT_FALSE(d.Button2->isEnabled());
  searchAnswers(13, 1);
  d.Button1->click();
  EXPECT_EQ(prompter.texts().last(), "Il componente non può essere su un altro file");
  searchAnswers(13);
  prompter.answer(ui::Button::No);
  d.Button1->click();
  EXPECT_EQ(prompter.texts().last(), "Vuoi impostare ANNA ROSSI come capofamiglia?");
  EXPECT_EQ(rows("select GRUPP_FAM, coalesce(CAPOFAMIGLIA, '-') from ANAGRAFICA where CODICE_CLIENTE in (12, 13) order by 1"),
            (QStringList{"|-", "B13|-"}));
  EXPECT_EQ(d.strRic, "B13");
  EXPECT_FALSE(d.Button1->isEnabled());
  EXPECT_TRUE(d.Button2->isEnabled());
  EXPECT_FALSE(dm->Operating());
  prompter.answer(ui::Button::Yes);
  d.Button2->click();
  EXPECT_EQ(rows("select coalesce(GRUPP_FAM, '') from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{""});
  EXPECT_EQ(d.strRic, "B12");
  // Choosing oneself makes one a head of family.
  searchAnswers(12);
  d.Button1->click();
  EXPECT_EQ(rows("select CAPOFAMIGLIA from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(d.Button1->text(), "Aggiungi familiare");
}

// A family write the file refuses leaves no edit pending and the windows refreshing again.
TEST_F(Groups, ARefusedFamilyWriteRestoresOperating) {
  sql("create exception E_FAM 'Famiglia rifiutata'");
  sql("create trigger T_FAM for ANAGRAFICA before update as begin if (new.GRUPP_FAM = 'NO') then exception E_FAM; end");
  open(12);
  EXPECT_ANY_THROW(dm->Patient().WriteOwnGroupField("GRUPP_FAM", "NO"));
  EXPECT_FALSE(dm->Operating());
  EXPECT_FALSE(dm->IBAn->isEditing());
  EXPECT_EQ(rows("select coalesce(GRUPP_FAM, '') from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{""});
}

// "Gruppo Aziendale" from the registry form: assigned, then unassigned at the next OK.
TEST_F(Groups, CompanyAssignedAndUnassignedFromTheForm) {
  open(12);
  auto company = [&](bool assign) {
    dmtest::whenShown<TAnagrafDlg>([&, assign](TAnagrafDlg& f) {
      dmtest::whenShown<TGruppo_AzDlg>([&, assign](TGruppo_AzDlg& a) {
        if (assign) {
          searchAnswers(14);
          a.Button1->click();
          EXPECT_EQ(a.LabelHeader->text(), "BIANCHI LUCA");
        } else {
          a.Button2->click();
        }
        a.OKBtn->click();
      });
      qobject_cast<QAbstractButton*>(f.cxDBVerticalGrid1->button("cxDBVerticalGrid1AZIENDA1"))->click();
      prompter.answer(ui::Button::Yes);
      f.OKBtn->click();
    });
    dm->Action("ActionAnagr")->trigger();
  };
  company(true);
  EXPECT_EQ(rows("select AZIENDA, GRUPP_AZ from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"BIANCHI|B14"});
  company(false);
  EXPECT_EQ(rows("select coalesce(AZIENDA, ''), coalesce(GRUPP_AZ, '') from ANAGRAFICA where CODICE_CLIENTE = 12"),
            QStringList{"|"});
}

// The commands: "Famiglia/Gruppo" opens the chosen member.
TEST_F(Groups, FamilyCommandOpensTheChosenMember) {
  open(14);
  EXPECT_TRUE(dm->Action("ActionAnGruppo")->isVisible());
  dmtest::whenShown<TGruppo_FamDlg>([](TGruppo_FamDlg& d) {
    d.IBDataSet1->locate("CODICE_CLIENTE", 15);
    d.OKBtn->click();
  });
  dm->Action("ActionAnGruppo")->trigger();
  EXPECT_EQ(dm->CurId(), 15);
}

}  // namespace

namespace {

// "Omonimi" of a patient without namesakes: "Seleziona" on the empty list only closes.
TEST_F(Groups, NamesakesCommandWithAnEmptyList) {
  open(12);
  bool shown = false;
  dmtest::whenShown<TShowAnagrafDlg>([&](TShowAnagrafDlg& s) {
    shown = true;
    EXPECT_EQ(s.kbmMemTable1->recordCount(), 0);
    EXPECT_EQ(s.LabelHeader->text(), "Omonimi di \nROSSI MARIO sul file 1");
    s.BtnSeleziona->click();
  });
  dm->Action("ActionOmonimi")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(dm->CurId(), 12);
}

}  // namespace
