// The command walk: a command or push button nothing listens to is named; one with a
// handler, a submenu, a group handler, a button box's or a check button is not.
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "CommandWalk.h"
#include "ScriptedPrompter.h"

TEST(CommandWalk, NamesCommandsAndButtonsWithoutHandler) {
  QWidget root;
  auto* bar = new QMenuBar(&root);
  bar->setObjectName("bar");
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("file");
  QAction* silent = file->addAction("&Muto");
  silent->setObjectName("ActionMuto");
  QObject::connect(file->addAction("Vivo"), &QAction::triggered, [] {});
  QMenu* sub = file->addMenu("Altro");
  auto* group = new QActionGroup(&root);
  group->addAction(sub->addAction("Primo"));
  QObject::connect(group, &QActionGroup::triggered, [](QAction*) {});
  auto* tools = new QToolBar(&root);
  tools->setObjectName("tools");
  tools->addAction(silent);
  QAction* toggle = tools->addAction("Pannello");
  toggle->setCheckable(true);
  QObject::connect(toggle, &QAction::toggled, [](bool) {});
  EXPECT_EQ(lmtest::SilentCommands(&root), QStringList({"bar > File > Muto (ActionMuto)"}));

  auto* layout = new QVBoxLayout(&root);
  auto* dead = new QPushButton("&Stampa");
  dead->setObjectName("BtnStampa");
  auto* live = new QPushButton("Esci");
  QObject::connect(live, &QPushButton::clicked, &root, &QWidget::close);
  auto* check = new QPushButton("Filtro");
  check->setCheckable(true);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  for (QWidget* w : std::initializer_list<QWidget*>{dead, live, check, box}) layout->addWidget(w);
  EXPECT_EQ(lmtest::SilentButtons(&root), QStringList({"Stampa (BtnStampa)"}));
}

// Run, the commands and buttons that answer "non ancora disponibile" are named; a dialog
// or a menu a command opens is closed at once, a skipped command is not run.
TEST(CommandWalk, NamesCommandsThatRefuse) {
  QWidget root;
  QStringList said;
  auto* bar = new QMenuBar(&root);
  bar->setObjectName("bar");
  QMenu* file = bar->addMenu("&File");
  QAction* refusing = file->addAction("&Firma");
  refusing->setObjectName("ActionFirma");
  QObject::connect(refusing, &QAction::triggered, [&said] { said << "Firma: servizio non ancora disponibile"; });
  // A question the test's prompter has no answer for ends that command only.
  QObject::connect(file->addAction("Domanda"), &QAction::triggered, [] { throw ui::UnansweredQuestion{}; });
  QAction* missing = file->addAction("Manuale");
  QObject::connect(missing, &QAction::triggered, [&said] { said << "Manuale non trovato"; });
  int dialogs = 0;
  QAction* modal = file->addAction("Dati");
  QObject::connect(modal, &QAction::triggered, [&root, &dialogs] {
    QDialog d(&root);
    d.exec();  // closed by the walk
    ++dialogs;
  });
  QAction* skipped = file->addAction("Esci");
  skipped->setObjectName("ActionEsci");
  QObject::connect(skipped, &QAction::triggered, [&said] { said << "Esci: servizio non ancora disponibile"; });
  auto* layout = new QVBoxLayout(&root);
  auto* button = new QPushButton("&QR");
  button->setObjectName("ButtonQR");
  QObject::connect(button, &QPushButton::clicked, [&said] { said << "QR: funzione non ancora disponibile"; });
  layout->addWidget(button);
  const QStringList refused = lmtest::RefusingCommands(&root, [&said] { return said; }, {"ActionEsci"});
  EXPECT_EQ(refused, QStringList({"bar > File > Firma (ActionFirma)", "QR (ButtonQR)"}));
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(said.contains("Esci: servizio non ancora disponibile"));
}

// The texts a user reads: English captions and grid headers that show a column's name
// are named, in the window itself and in the windows its commands open; hidden
// widgets and columns, Italian captions and captions such as "Descrizione" are not.
TEST(CommandWalk, NamesEnglishTextsAndColumnNames) {
  QWidget root;
  root.setWindowTitle("Magazzino");
  auto* layout = new QVBoxLayout(&root);
  layout->addWidget(new QLabel("Descrizione:"));
  layout->addWidget(new QLabel("Guida on line"));
  layout->addWidget(new QLabel("Riga:   3  Col:   1"));
  layout->addWidget(new QLabel("Line:   3  Col:   1"));
  layout->addWidget(new QPushButton("&Cancel"));
  auto* hidden = new QPushButton("Reload");
  layout->addWidget(hidden);
  hidden->hide();
  auto* grid = new QTableView;
  auto* model = new QStandardItemModel(0, 7, grid);
  const QStringList headers{"Codice", "ID_WEB", "LkConto", "nFile", "datascad", "FLAG1", "ID_OP"};
  for (int i = 0; i < headers.size(); ++i) model->setHeaderData(i, Qt::Horizontal, headers.at(i));
  grid->setModel(model);
  grid->setColumnHidden(6, true);
  layout->addWidget(grid);
  auto* bar = new QMenuBar(&root);
  QMenu* menu = bar->addMenu("&Modifica");
  QObject::connect(menu->addAction("&Bold"), &QAction::triggered, [] {});
  QObject::connect(menu->addAction("Grassetto"), &QAction::triggered, [] {});
  QObject::connect(menu->addAction("Nuovo"), &QAction::triggered, [&root] {
    QDialog d(&root);
    d.setWindowTitle("Nuovo documento");
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
    box->addButton("Cancel", QDialogButtonBox::RejectRole);
    d.exec();
  });
  EXPECT_EQ(lmtest::ForeignTexts(&root), QStringList({"Magazzino: Line:   3  Col:   1", "Magazzino: Cancel", "Magazzino: ID_WEB", "Magazzino: LkConto",
                                                      "Magazzino: nFile", "Magazzino: datascad", "Magazzino: FLAG1",
                                                      "Magazzino: Bold"}));
  QStringList said, foreign;
  lmtest::RefusingCommands(&root, [&said] { return said; }, {}, &foreign);
  EXPECT_TRUE(foreign.contains("Nuovo documento: Cancel")) << foreign.join("\n").toStdString();
  EXPECT_FALSE(foreign.join("\n").contains("Grassetto"));
}
