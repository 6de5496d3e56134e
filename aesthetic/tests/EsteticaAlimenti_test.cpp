// The food catalogue: its document read into and written from the food table as
// plain rules, then loading, saving, export and import in the real chart.
#include <gtest/gtest.h>

#include "EsteticaAlimenti.h"
#include "EsteticaDialogs.h"
#include "EsteticaFixture.h"
#include "MemDataSet.h"

using namespace estetica;

namespace {

struct Tabella {
  ds::MemDataSet t;
  QList<TVoceLista> categorie = CategorieAlimentiPredefinite(), liste;
  Tabella() {
    DefinisciTabellaAlimenti(t);
    t.open();
  }
  double num(const char* f) { return t.fieldByName(f).asFloat(); }
};

}  // namespace

TEST(EsteticaAlimenti, NutrientsAsStored) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"", 0}, {"0", 0}, {"12.5", 12.5}, {"12,5", 12.5}, {"7", 7}, {"abc", 0}, {" 3.25 ", 3.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeggiValoreAlimento(c.text), c.value) << c.text;
  // Written in twelve significant digits, whole values as integers, the point as separator.
  for (const double v : {52.0, -3.0, 12.5, 0.1, 1.0 / 3, 123456789012.0, 1e12, 1e15, 2.5e-7})
    EXPECT_EQ(TestoValoreAlimento(v), QString::number(v, 'g', 12)) << v;
  EXPECT_EQ(TotaleAlimento(150, "gr", 100, 52.4, 1.5, 0.25, 12),
            "Porzione: 150 gr\r\nValori per 100 gr di prodotto\r\nCalorie: 52 Protidi: 1,50\r\nLipidi: 0,25 Glucidi: 12,00");
}

TEST(EsteticaAlimenti, CatalogueRoundTrip) {
  // Zero values are left out and read back as 0; both decimal forms read as 12.5; a food
  // without a name is not stored; no Liste gives the single list 0 "Lista".
  Tabella a;
  ASSERT_TRUE(LeggiAlimenti("<Alimenti><Lista>"
                            "<Rec ID=\"1\" Q=\"150\" U=\"gr\" CT=\"6\" P=\"12.5\" L=\"12,5\" G=\"x\" C=\"52\" QR=\"100\" Pr=\"1\" "
                            "IL=\"0\">Mela<note>cruda\nsbucciata</note></Rec>"
                            "<Rec ID=\"2\" Q=\"0\" CT=\"0\">Acqua</Rec>"
                            "<Rec ID=\"3\" Q=\"1\"></Rec></Lista></Alimenti>",
                            a.t, a.categorie, a.liste));
  EXPECT_EQ(a.liste, (QList<TVoceLista>{{0, "Lista"}}));
  EXPECT_EQ(a.categorie, CategorieAlimentiPredefinite());  // no Categorie: the defaults stay
  ASSERT_EQ(a.t.recordCount(), 3);
  a.t.first();
  EXPECT_EQ(a.t.fieldByName("Nome").asString(), "Mela");
  EXPECT_DOUBLE_EQ(a.num("Protidi"), 12.5);
  EXPECT_DOUBLE_EQ(a.num("Lipidi"), 12.5);
  EXPECT_DOUBLE_EQ(a.num("Glucidi"), 0);
  EXPECT_EQ(a.t.fieldByName("Note").asString(), "cruda\nsbucciata");
  EXPECT_TRUE(a.t.fieldByName("Preferito").asBoolean());
  const QString written = ScriviAlimenti(a.t, a.categorie, a.liste);
  EXPECT_TRUE(written.contains("<Rec ID=\"2\" Q=\"0\" CT=\"0\" Pr=\"0\">Acqua</Rec>")) << qPrintable(written);
  EXPECT_FALSE(written.contains("ID=\"3\"")) << qPrintable(written);
  EXPECT_FALSE(written.contains("G=")) << qPrintable(written);

  Tabella b;
  ASSERT_TRUE(LeggiAlimenti(written, b.t, b.categorie, b.liste));
  ASSERT_EQ(b.t.recordCount(), 2);
  b.t.first();
  for (const char* f : {"ID", "Nome", "Porzione", "UM", "Categoria", "Protidi", "Lipidi", "Glucidi", "Calorie", "QRif", "Note",
                        "Preferito", "IDLista"}) {
    a.t.first();
    EXPECT_EQ(b.t.fieldByName(f).asString(), a.t.fieldByName(f).asString()) << f;
  }
  b.t.next();
  EXPECT_EQ(b.t.fieldByName("QRif").asInteger(), 0);
  EXPECT_DOUBLE_EQ(b.num("Calorie"), 0);

  // Several lists and own categories: replaced (the empty category first), written back alike.
  Tabella c;
  ASSERT_TRUE(LeggiAlimenti("<Alimenti><Lista/><Categorie><Rec CT=\"1\">Frutta</Rec><Rec CT=\"4\">Pesce</Rec></Categorie>"
                            "<Liste><Rec CT=\"0\">Base</Rec><Rec CT=\"2\">Vegana</Rec></Liste></Alimenti>",
                            c.t, c.categorie, c.liste));
  EXPECT_EQ(c.categorie, (QList<TVoceLista>{{kSenzaValore, ""}, {1, "Frutta"}, {4, "Pesce"}}));
  EXPECT_EQ(c.liste, (QList<TVoceLista>{{0, "Base"}, {2, "Vegana"}}));
  Tabella d;
  ASSERT_TRUE(LeggiAlimenti(ScriviAlimenti(c.t, c.categorie, c.liste), d.t, d.categorie, d.liste));
  EXPECT_EQ(d.categorie, c.categorie);
  EXPECT_EQ(d.liste, c.liste);

  // Not a document: nothing read, the lists as they were.
  Tabella e;
  e.liste = {{5, "Mia"}};
  EXPECT_FALSE(LeggiAlimenti("<Alimenti><Lista><Rec ID=\"1\">Pane</Rec>", e.t, e.categorie, e.liste));
  EXPECT_EQ(e.t.recordCount(), 0);
  EXPECT_EQ(e.liste, (QList<TVoceLista>{{5, "Mia"}}));
}

namespace {

class EsteticaCatalogo : public EsteticaWindow {
protected:
  void TearDown() override {
    EsteticaDialogs().erase("TEsteticaDieteAlimentiDlg");
    EsteticaWindow::TearDown();
  }
  QString struct1() {
    const QStringList r = cfgtest::Conn(configPath()).rows("select coalesce(STRUCT_1, '<null>') from IMP_MODULE where ID = 12");
    return r.isEmpty() ? QString("<nessuna riga>") : r.first();
  }
  QString write(const char* name, const QByteArray& bytes) {
    const QString f = tmp.file(name);
    QFile out(f);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return f;
  }
};

}  // namespace

TEST_F(EsteticaCatalogo, EditedExportedAndImported) {
  open(12);
  TCartelleEstetica* w = chart();
  // Never saved: export writes nothing and says nothing.
  const QString file = tmp.file("Alimenti.xml");
  prompter.clear();
  prompter.answerText(file);
  w->EsportaAlimenti();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(prompter.texts().size(), 1);  // the file chooser only

  // The food editor (a stand-in) adds a food to list 0 and one to list 2: OK saves every list.
  EsteticaDialogs()["TEsteticaDieteAlimentiDlg"] = [](TCartelleEstetica& c) {
    c.kbmMemAlimenti->append();
    EXPECT_EQ(c.kbmMemAlimenti->fieldByName("UM").asString(), "gr");
    EXPECT_EQ(c.kbmMemAlimenti->fieldByName("QRif").asInteger(), 100);
    c.kbmMemAlimenti->fieldByName("Nome").setAsString("Pane");
    c.kbmMemAlimenti->fieldByName("Calorie").setAsFloat(265.5);
    c.kbmMemAlimenti->post();
    c.cxEditRepImageListeAlimenti.append({2, "Vegana"});
    c.SetListaAlimenti(2);
    c.kbmMemAlimenti->append();
    c.kbmMemAlimenti->fieldByName("Nome").setAsString("Tofu");
    c.kbmMemAlimenti->post();
    return true;
  };
  w->findChild<QAction*>("Alimenti1")->trigger();
  const QString saved = struct1();
  EXPECT_TRUE(saved.contains(">Pane<") && saved.contains(">Tofu<") && saved.contains("IL=\"2\"")) << qPrintable(saved);
  EXPECT_TRUE(saved.contains("<Rec CT=\"2\">Vegana</Rec>")) << qPrintable(saved);
  EXPECT_EQ(w->kbmMemAlimenti->recordCount(), 1);  // the current list's foods only

  // Cancelled with changes: the edits are dropped and the catalogue read again.
  EsteticaDialogs()["TEsteticaDieteAlimentiDlg"] = [](TCartelleEstetica& c) {
    c.kbmMemAlimenti->first();
    c.kbmMemAlimenti->remove();
    return false;
  };
  w->findChild<QAction*>("Alimenti1")->trigger();
  EXPECT_EQ(struct1(), saved);
  EXPECT_EQ(w->kbmMemAlimenti->recordCount(), 1);

  // Export: the stored text as it is.
  prompter.clear();
  prompter.answerText(file);
  w->findChild<QAction*>("EsportaAlimenti1")->trigger();
  QFile exported(file);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(exported.readAll()).trimmed(), saved.trimmed());
  EXPECT_EQ(prompter.texts().last(), "Esportazione effettuata con successo");

  // Another root: nothing stored, nothing said. Not XML: said, nothing stored.
  prompter.clear();
  prompter.answerText(write("dieta.xml", "<Dieta><P1/></Dieta>"));
  w->ImportaAlimenti();
  EXPECT_EQ(struct1(), saved);
  EXPECT_EQ(prompter.texts().size(), 1);
  prompter.clear();
  prompter.answerText(write("rotto.xml", "<Alimenti><Lista>"));
  w->ImportaAlimenti();
  EXPECT_EQ(struct1(), saved);
  EXPECT_TRUE(prompter.texts().last().contains("non è un documento XML valido")) << promptTexts();

  // A catalogue: stored as read, the table loaded from it.
  prompter.clear();
  prompter.answerText(write("nuovo.xml", "<Alimenti><Lista><Rec ID=\"7\" Q=\"1\" CT=\"3\" IL=\"2\">Pollo</Rec></Lista>"
                                         "<Liste><Rec CT=\"2\">Vegana</Rec></Liste></Alimenti>"));
  w->findChild<QAction*>("ImportaAlimenti1")->trigger();
  EXPECT_EQ(prompter.texts().last(), "Importazione effettuata con successo");
  EXPECT_TRUE(struct1().contains(">Pollo<"));
  w->SetListaAlimenti(2);
  ASSERT_EQ(w->kbmMemAlimenti->recordCount(), 1);
  EXPECT_EQ(w->kbmMemAlimenti->fieldByName("Nome").asString(), "Pollo");
  EXPECT_EQ(w->cxEditRepImageListeAlimenti, (QList<TVoceLista>{{2, "Vegana"}}));
}
