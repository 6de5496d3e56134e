/*
 * Edits the agenda configuration: the agendas, their operators, colours, hours and groups. The
 * settings live in Ag.iniLocal, which is read when the agenda database opens. LoadAgendaSettings
 * spreads them over the controls and two in-memory tables, dxOrari and kbmOpAg; SaveAgendaSettings
 * gathers them again and stores them with Ag.StoreAgendaSettings. The group tab works differently:
 * its handlers change the ini and store it on their own. Creating or dropping an agenda acts on
 * the database at once, while the list row waits for the next save. Saving needs an open
 * connection and otherwise does nothing.
 */
#include "PageAgenda.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "AgendaDlgs.h"
#include "Cp1252.h"
#include "DMShared.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "IniFile.h"
#include "PageAgendaCalendar.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SettingsRules.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"
#include "TimeUtils.h"
#include "dbNameUtils.h"
#include "PageTools.h"
#include "SecretStore.h"

using namespace settingsdlg;

namespace {

constexpr TColor clInfoBk = TColor(0xFF000018);  // the system's info-background colour

const QString kSetup = QStringLiteral("Setup");

// The agenda list's "Colore" cell is the stored colour (white for none), no text;
// code cells ("Op", "SIGLA") show the operator's name and edit with a pick list.
class AgendaGridDelegate : public QStyledItemDelegate {
public:
  // The operator list is passed as a function and asked for at each use, so the cells follow the
  // dataset instead of a copy taken at construction.
  AgendaGridDelegate(std::function<QList<std::pair<QString, QString>>()> operators, QObject* parent)
      : QStyledItemDelegate(parent), m_operators(std::move(operators)) {}
  // Cells are recognised by field name and not by column number, so one delegate class serves both
  // grids. A model of another type, or a column without a field, gives an empty name and gets the
  // standard treatment.
  static QString fieldOf(const QModelIndex& i) {
    auto* m = qobject_cast<const ds::DataSetModel*>(i.model());
    ds::Field* f = m ? m->columnField(i.column()) : nullptr;
    return f ? f->fieldName() : QString();
  }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    if (fieldOf(i) == QLatin1String("Colore")) {
      const int c = i.data(Qt::EditRole).toInt();
      // A stored 0 stands for "no colour" and is painted white. Returning before the base class
      // also keeps the number and the selection highlight out of the cell.
      p->fillRect(o.rect, c == 0 ? QColor(Qt::white) : ColorToQColor(TColor(c)));
      return;
    }
    QStyledItemDelegate::paint(p, o, i);
  }
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override {
    QStyledItemDelegate::initStyleOption(o, i);
    // Done after the base call, which has just put the raw code into the text.
    if (isCode(i)) o->text = nameOf(i.data(Qt::EditRole).toString());
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    if (!isCode(i)) return QStyledItemDelegate::createEditor(parent, o, i);
    auto* c = new QComboBox(parent);
    // The empty first entry lets the user clear the operator. The other entries show the name and
    // carry the code as data.
    c->addItem(QString(), QString());
    for (const auto& [code, name] : m_operators()) c->addItem(name, code);
    return c;
  }
  void setEditorData(QWidget* e, const QModelIndex& i) const override {
    // findData gives -1 for a code that is not in the list; max turns that into 0, the empty
    // entry. The code is trimmed because the list holds trimmed codes.
    if (auto* c = qobject_cast<QComboBox*>(e); c && isCode(i))
      c->setCurrentIndex(std::max(0, c->findData(i.data(Qt::EditRole).toString().trimmed())));
    else
      QStyledItemDelegate::setEditorData(e, i);
  }
  void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override {
    // Stores the code held as item data. The standard delegate would write the combo's visible
    // text, which is the name.
    if (auto* c = qobject_cast<QComboBox*>(e); c && isCode(i))
      m->setData(i, c->currentData());
    else
      QStyledItemDelegate::setModelData(e, m, i);
  }

private:
  std::function<QList<std::pair<QString, QString>>()> m_operators;
  static bool isCode(const QModelIndex& i) {
    const QString f = fieldOf(i);
    return f == QLatin1String("Op") || f == QLatin1String("SIGLA");
  }
  // A code without an operator is shown as it is, so the cell does not look empty when the
  // operator list is closed or the operator is gone.
  QString nameOf(const QString& code) const {
    for (const auto& [c, name] : m_operators())
      if (c == code.trimmed()) return name;
    return code;
  }
};

QPushButton* colourSquare(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFixedSize(28, 20);
  b->setFlat(true);
  // A flat button usually paints no background of its own; with auto-fill the palette's Button
  // colour shows, and that is the colour setSquare changes.
  b->setAutoFillBackground(true);
  return b;
}

QTimeEdit* timeEdit(const QString& name, QWidget* parent) {
  auto* t = new QTimeEdit(parent);
  t->setObjectName(name);
  t->setDisplayFormat(QStringLiteral("HH:mm"));
  return t;
}

QSpinBox* spin(const QString& name, int min, int max, int step, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(min, max);
  s->setSingleStep(step);
  return s;
}

}  // namespace

TPageAgenda::TPageAgenda(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheet2AgMain");
  ColorDialog1 = new QColorDialog(this);
  ColorDialog1->setObjectName("ColorDialog1");
  // The three Choose functions are members that the handlers call through, so they can be
  // replaced. On a cancelled dialog they return false and leave the argument untouched.
  ChooseColour = [this](QColor& c) {
    ColorDialog1->setCurrentColor(c);
    if (ColorDialog1->exec() != QDialog::Accepted) return false;
    c = ColorDialog1->currentColor();
    return true;
  };
  ChooseFont = [this](QFont& f) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, this);
    if (ok) f = chosen;
    return ok;
  };
  // A cancelled file dialog gives an empty name, which Esporta and Importa take as "do nothing".
  ChooseFile = [this](bool save) {
    return save ? QFileDialog::getSaveFileName(this, QString(), QStringLiteral("agenda_config.txt"),
                                               QStringLiteral("*.txt (*.txt)"))
                : QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.txt (*.txt)"));
  };

  // The two tables are defined and opened before buildAgende attaches its grid models to them. Op
  // and SIGLA hold codes of two characters.
  dxOrari.addField("Agenda", ds::FieldType::String, 100);
  dxOrari.addField("File", ds::FieldType::String, 31);
  dxOrari.addField("Op", ds::FieldType::String, 2);
  dxOrari.addField("Colore", ds::FieldType::Integer);
  dxOrari.open();
  kbmOpAg.addField("SIGLA", ds::FieldType::String, 2);
  kbmOpAg.addField("Descrizione", ds::FieldType::String, 100);
  kbmOpAg.addField("Abilitato", ds::FieldType::Boolean);
  kbmOpAg.open();
  // kbmOpAgNewRecord: a new operator row is enabled and the operator list shown.
  kbmOpAg.onNewRecord = [this](ds::DataSet& d) {
    // Runs for rows appended by LoadAgendaSettings too. Ticking CheckMostraOp here is why the
    // loader sets that box after it has added the operators.
    d.fieldByName("Abilitato").setAsBoolean(true);
    CheckMostraOp->setChecked(true);
  };

  PageControl3 = new QTabWidget(this);
  PageControl3->setObjectName("PageControl3");
  LabelServizi = new QLabel("Per gestire i servizi bisogna avviare Lumetra come Amministratore", this);
  LabelServizi->setObjectName("LabelServizi");
  auto* l = new QVBoxLayout(this);
  l->addWidget(LabelServizi);
  l->addWidget(PageControl3, 1);
  auto* gen = new QWidget;
  gen->setObjectName("TabSheetAgGenerale");
  auto* ag = new QWidget;
  ag->setObjectName("TabSheetAgende");
  auto* op = new QWidget;
  op->setObjectName("TabSheetOrariOp");
  auto* gr = new QWidget;
  gr->setObjectName("TabSheetGruppi");
  buildGenerale(gen);
  // buildAgende must come before buildOperatori: it creates cxGridOpAg, which the latter moves
  // onto its own page.
  buildAgende(ag);
  buildOperatori(op);
  buildGruppi(gr);
  PageControl3->addTab(gen, "Impostazioni generali");
  PageControl3->addTab(ag, "Agende");
  PageControl3->addTab(op, "Orari operatori");
  PageControl3->addTab(gr, "Gruppi");
  // Created after the other tabs because it is handed this page, whose controls back functions
  // such as StartHour and WorkingDays.
  Calendar = new TPageAgendaCalendar(dm, *this);
  PageControl3->addTab(Calendar, "Google Calendar");
  connect(PageControl3, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl3->currentWidget() == Calendar) Calendar->PageControl3Change();
  });
}

TPageAgenda::~TPageAgenda() = default;

void TPageAgenda::buildGenerale(QWidget* page) {
  EditGdbAgenda = new QLineEdit(page);
  EditGdbAgenda->setObjectName("EditGdbAgenda");
  EditGdbAgenda->setReadOnly(true);
  SpeedButtonGdbAgenda = MakeButton("SpeedButtonGdbAgenda", "...", "Scegli il database delle agende", page);
  connect(SpeedButtonGdbAgenda, &QPushButton::clicked, this, [this] { RunGuarded([&] { SpeedButtonGdbAgendaClick(); }); });
  auto* db = new QHBoxLayout;
  db->addWidget(new QLabel("Database dei file delle agende", page));
  db->addWidget(EditGdbAgenda, 1);
  db->addWidget(SpeedButtonGdbAgenda);

  auto* colours = new QGroupBox("Colori e sigificato degli appuntamenti", page);
  auto* cg = new QGridLayout(colours);
  for (int i = 0; i < kColourSquares; ++i) {
    Shapes[i] = colourSquare(QStringLiteral("Shape%1").arg(i + 1), colours);
    Hints[i] = new QLineEdit(colours);
    Hints[i]->setObjectName(QStringLiteral("EditHint%1").arg(i + 1));
    // The index is captured by value, so the button keeps its own square number; the names count
    // from 1 while the index counts from 0.
    connect(Shapes[i], &QPushButton::clicked, this, [this, i] { RunGuarded([&] { Shape1MouseUp(i); }); });
    // Eight squares go into a column pair, colour on the left and meaning on the right. Square 10
    // lands in row 2, with the colour in column 2 and its text in column 3.
    cg->addWidget(Shapes[i], i % 8, (i / 8) * 2);
    cg->addWidget(Hints[i], i % 8, (i / 8) * 2 + 1);
  }
  ShapeCaselle = colourSquare("ShapeCaselle", page);
  // -1 stands for the colour of the boxes, as opposed to a numbered square; SquareColour and
  // setSquare test for it.
  connect(ShapeCaselle, &QPushButton::clicked, this, [this] { RunGuarded([&] { Shape1MouseUp(-1); }); });
  PanelFontAg = MakeButton("PanelFontAg", "AaBbCcDdEe (scelta font)", QString(), page);
  connect(PanelFontAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { PanelFontAgClick(); }); });
  // The range also limits what is loaded: a stored row height below 5 shows as 5 and is saved as
  // 5.
  cxSpinEdit2 = spin("cxSpinEdit2", 5, 200, 1, page);
  // cxSpinEdit2PropertiesChange: the font panel shows the row height.
  connect(cxSpinEdit2, &QSpinBox::valueChanged, this, [this](int v) { PanelFontAg->setFixedHeight(v); });
  CheckSincronizza = new QCheckBox("Mostra il bottone di sincronia in agenda", page);
  CheckSincronizza->setObjectName("CheckSincronizza");

  auto* days = new QGroupBox("Giorni lavorativi", page);
  auto* dl = new QHBoxLayout(days);
  for (int d = 0; d < 7; ++d) {
    CheckGiorni[d] = new QCheckBox(AgendaDayName(d), days);
    CheckGiorni[d]->setObjectName(QStringLiteral("CheckGiorno%1").arg(d));
    dl->addWidget(CheckGiorni[d]);
  }
  TimeDalle = timeEdit("TimeDalle", page);
  TimeAlle = timeEdit("TimeAlle", page);
  TimePomeriggio = timeEdit("TimePomeriggio", page);
  SpinIntervallo = spin("SpinIntervallo", 5, 60, 5, page);
  // Shown in seconds but stored in milliseconds, so the limit of 3600 becomes 3600000 in the
  // settings.
  SpinRefresh = spin("SpinRefresh", 0, 3600, 5, page);
  auto* hours = new QHBoxLayout;
  hours->addWidget(new QLabel("Orario lavorativo Dalle", page));
  hours->addWidget(TimeDalle);
  hours->addWidget(new QLabel("alle", page));
  hours->addWidget(TimeAlle);
  hours->addWidget(new QLabel("Inizio pomeriggio", page));
  hours->addWidget(TimePomeriggio);
  auto* form = new QFormLayout;
  form->addRow(hours);
  form->addRow("Intervallo app. (min)", SpinIntervallo);
  form->addRow("Tempo di refresh (sec)", SpinRefresh);
  form->addRow("Altezza caselle appuntamenti", cxSpinEdit2);
  form->addRow("Colore caselle", ShapeCaselle);
  form->addRow(PanelFontAg);
  form->addRow(CheckSincronizza);

  BtSaveAg = MakeButton("BtSaveAg", "Salva configurazione", QString(), page);
  connect(BtSaveAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtSaveAgClick(); }); });
  ButtonConfigurazione = MakeButton("ButtonConfigurazione", "Configurazione", QString(), page);
  auto* menu = new QMenu(ButtonConfigurazione);
  QAction* exp = menu->addAction("Esporta su file");
  exp->setObjectName("Esportasufile1");
  QAction* imp = menu->addAction("Importa da file");
  imp->setObjectName("Importadafile1");
  connect(exp, &QAction::triggered, this, [this] { RunGuarded([&] { Esporta(); }); });
  connect(imp, &QAction::triggered, this, [this] { RunGuarded([&] { Importa(); }); });
  ButtonConfigurazione->setMenu(menu);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonConfigurazione);
  buttons->addWidget(BtSaveAg);

  auto* v = new QVBoxLayout(page);
  v->addLayout(db);
  v->addWidget(days);
  v->addLayout(form);
  v->addWidget(colours);
  v->addStretch();
  v->addLayout(buttons);
}

void TPageAgenda::buildAgende(QWidget* page) {
  ModelAg = new ds::DataSetModel(&dxOrari, this);
  ModelAg->setColumns({"Agenda", "Op", "Colore"});
  ModelAg->setColumnLabel("Agenda", "Nome");
  ModelAg->setColumnLabel("Op", "Op.");
  ModelAg->setColumnLabel("Colore", "Colore");
  cxGridDBAg = MakeGrid("cxGridDBAg", ModelAg, page);
  // Both grid delegates use this function. It walks the shared operator dataset, so it notes the
  // current record and returns to it; otherwise painting a cell would move the position for other
  // users of that dataset. A closed dataset gives an empty list, and the cells then show bare
  // codes.
  auto operators = [this] {
    QList<std::pair<QString, QString>> out;
    ds::DataSet* o = Operatori();
    if (!o || !o->active()) return out;
    const int at = o->recNo();
    for (o->first(); !o->eof(); o->next())
      out.append({o->fieldByName("SIGLA").asString().trimmed(), o->fieldByName("DESCRIZIONE").asString()});
    // A record number of 0 or less means there was no current record to return to.
    if (at > 0) o->setRecNo(at);
    return out;
  };
  cxGridDBAg->setItemDelegate(new AgendaGridDelegate(operators, cxGridDBAg));
  connect(cxGridDBAg, &QTableView::doubleClicked, this, [this] { RunGuarded([&] { cxGridDBAgView1DblClick(); }); });
  ButtonNewAg = MakeButton("ButtonNewAg", "Nuova", "Crea una nuova agenda", page);
  ButtonDropAg = MakeButton("ButtonDropAg", "Cancella", "Elimina l'agenda con i suoi appuntamenti", page);
  ButtonAgAdd = MakeButton("ButtonAgAdd", "Aggiungi", "Aggiungi un'agenda esistente", page);
  ButtonAgDel = MakeButton("ButtonAgDel", "Elimina", "Togli l'agenda dall'elenco", page);
  connect(ButtonNewAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonNewAgClick(); }); });
  connect(ButtonDropAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonDropAgClick(); }); });
  connect(ButtonAgAdd, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonAgAddClick(); }); });
  connect(ButtonAgDel, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonAgDelClick(); }); });
  auto* b = new QVBoxLayout;
  for (QPushButton* x : {ButtonNewAg, ButtonDropAg, ButtonAgAdd, ButtonAgDel}) b->addWidget(x);
  b->addStretch();
  auto* h = new QHBoxLayout(page);
  auto* v = new QVBoxLayout;
  v->addWidget(new QLabel("File delle agende", page));
  v->addWidget(cxGridDBAg, 1);
  h->addLayout(v, 1);
  h->addLayout(b);

  // The grid of the agenda operators shares the delegate (code shown by name).
  ModelOpAg = new ds::DataSetModel(&kbmOpAg, this);
  ModelOpAg->setColumns({"SIGLA", "Abilitato"});
  ModelOpAg->setColumnLabel("SIGLA", "Nome");
  ModelOpAg->setColumnLabel("Abilitato", "Abilitato");
  // Parented to the page for the moment; buildOperatori gives it its final parent.
  cxGridOpAg = MakeGrid("cxGridOpAg", ModelOpAg, this);
  cxGridOpAg->setItemDelegate(new AgendaGridDelegate(operators, cxGridOpAg));
}

void TPageAgenda::buildOperatori(QWidget* page) {
  cxGridOpAg->setParent(page);
  cxGridOpAg->setToolTip("Cliccare qui per aggiungere una nuova riga");
  Button1 = MakeButton("Button1", "Aggiungi Op", QString(), page);
  Button2 = MakeButton("Button2", "Orari op.", QString(), page);
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button2Click(); }); });
  CheckMostraOp = new QCheckBox("Mostra elenco operatori in agenda", page);
  CheckMostraOp->setObjectName("CheckMostraOp");
  CheckMostraAll = new QCheckBox("Mostra sempre tutti (senza suddividere per agenda)", page);
  CheckMostraAll->setObjectName("CheckMostraAll");
  CheckOpLogged = new QCheckBox("Op Loggato su Nuovo App", page);
  CheckOpLogged->setObjectName("CheckOpLogged");
  CheckInGriglia = new QCheckBox("Mostra Sigla Operatore su griglia", page);
  CheckInGriglia->setObjectName("CheckInGriglia");
  auto* v = new QVBoxLayout(page);
  v->addWidget(cxGridOpAg, 1);
  auto* h = new QHBoxLayout;
  h->addWidget(Button1);
  h->addWidget(Button2);
  h->addStretch();
  v->addLayout(h);
  for (QCheckBox* c : {CheckMostraOp, CheckMostraAll, CheckOpLogged, CheckInGriglia}) v->addWidget(c);
}

void TPageAgenda::buildGruppi(QWidget* page) {
  auto* tabs = new QTabWidget(page);
  tabs->setObjectName("PageControlGruppi");
  TabSheet27 = new QWidget;
  TabSheet27->setObjectName("TabSheet27");
  ComboBoxGr = new QComboBox(TabSheet27);
  ComboBoxGr->setObjectName("ComboBoxGr");
  // Reacts to the user's choice alone. Code that sets the index itself has to call loadGroup
  // afterwards.
  connect(ComboBoxGr, &QComboBox::activated, this, [this] { RunGuarded([&] { ComboBoxGrCloseUp(); }); });
  ButtonGrNew = MakeButton("ButtonGrNew", "&Nuovo gruppo", QString(), TabSheet27);
  ButtonGrDel = MakeButton("ButtonGrDel", "Elimina gr&uppo", QString(), TabSheet27);
  ButtonGrRen = MakeButton("ButtonGrRen", "Ri&nomina gruppo", QString(), TabSheet27);
  connect(ButtonGrNew, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonGrNewClick(); }); });
  connect(ButtonGrDel, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonGrDelClick(); }); });
  connect(ButtonGrRen, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonGrRenClick(); }); });
  ListGrAg = new QListWidget(TabSheet27);
  ListGrAg->setObjectName("ListGrAg");
  // Several agendas can be marked at once, and BtnGrAgDelClick removes the whole selection.
  ListGrAg->setSelectionMode(QAbstractItemView::ExtendedSelection);
  BtnGrAgAdd = MakeButton("BtnGrAgAdd", "Aggiungi al gruppo", QString(), TabSheet27);
  BtnGrAgDel = MakeButton("BtnGrAgDel", "Rimuovi agenda dal gruppo", QString(), TabSheet27);
  BtnGrAgSave = MakeButton("BtnGrAgSave", "Salva impostazioni gruppo", QString(), TabSheet27);
  connect(BtnGrAgAdd, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtnGrAgAddClick(); }); });
  connect(BtnGrAgDel, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtnGrAgDelClick(); }); });
  connect(BtnGrAgSave, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtnGrAgSaveClick(); }); });
  auto* days = new QGroupBox("Giorni lavorativi", TabSheet27);
  auto* dl = new QHBoxLayout(days);
  for (int d = 0; d < 7; ++d) {
    CheckGrGiorni[d] = new QCheckBox(AgendaDayName(d), days);
    CheckGrGiorni[d]->setObjectName(QStringLiteral("CheckGrGiorno%1").arg(d));
    dl->addWidget(CheckGrGiorni[d]);
  }
  TimeGrDalle = timeEdit("TimeGrDalle", TabSheet27);
  TimeGrAlle = timeEdit("TimeGrAlle", TabSheet27);
  SpinGrIntervallo = spin("SpinGrIntervallo", 5, 60, 5, TabSheet27);
  auto* g = new QVBoxLayout(TabSheet27);
  auto* top = new QHBoxLayout;
  top->addWidget(ComboBoxGr, 1);
  for (QPushButton* b : {ButtonGrNew, ButtonGrDel, ButtonGrRen}) top->addWidget(b);
  g->addLayout(top);
  g->addWidget(new QLabel("Agende del gruppo", TabSheet27));
  g->addWidget(ListGrAg, 1);
  auto* mid = new QHBoxLayout;
  for (QPushButton* b : {BtnGrAgAdd, BtnGrAgDel, BtnGrAgSave}) mid->addWidget(b);
  g->addLayout(mid);
  g->addWidget(days);
  auto* hours = new QHBoxLayout;
  hours->addWidget(new QLabel("Orario lavorativo", TabSheet27));
  hours->addWidget(TimeGrDalle);
  hours->addWidget(TimeGrAlle);
  hours->addWidget(new QLabel("Intervallo", TabSheet27));
  hours->addWidget(SpinGrIntervallo);
  g->addLayout(hours);

  auto* files = new QWidget;
  files->setObjectName("TabSheetFileGruppi");
  ValueListFileGruppi = new QTableWidget(0, 2, files);
  ValueListFileGruppi->setObjectName("ValueListFileGruppi");
  ValueListFileGruppi->setHorizontalHeaderLabels({"Gruppo", "Database"});
  ValueListFileGruppi->horizontalHeader()->setStretchLastSection(true);
  ValueListFileGruppi->verticalHeader()->hide();
  ValueListFileGruppi->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows change through the two buttons and not by typing, so both cells of a row are filled
  // whenever SaveAgendaSettings reads them.
  ValueListFileGruppi->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BtAddGrAg = MakeButton("BtAddGrAg", "Aggiungi", QString(), files);
  BtDelGrAg = MakeButton("BtDelGrAg", "Elimina", QString(), files);
  connect(BtAddGrAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtAddGrAgClick(); }); });
  connect(BtDelGrAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtDelGrAgClick(); }); });
  auto* fl = new QVBoxLayout(files);
  fl->addWidget(new QLabel("Il primo file di un gruppo deve essere il database delle agende che si apre in automatico",
                           files));
  fl->addWidget(ValueListFileGruppi, 1);
  auto* fb = new QHBoxLayout;
  fb->addWidget(BtAddGrAg);
  fb->addWidget(BtDelGrAg);
  fb->addStretch();
  fl->addLayout(fb);

  tabs->addTab(TabSheet27, "Gruppi di agende");
  tabs->addTab(files, "Gruppi di più file agende");
  connect(tabs, &QTabWidget::currentChanged, this, [this, tabs] {
    if (tabs->currentWidget() == TabSheet27) RunGuarded([this] { TabSheet27Show(); });
  });
  // The group tab can come into view in two ways: by the inner tabs, handled above, or by the
  // outer ones, handled here while the inner tab already stands on it. Both lead to
  // TabSheet27Show.
  connect(PageControl3, &QTabWidget::currentChanged, this, [this, page, tabs] {
    if (PageControl3->currentWidget() == page && tabs->currentWidget() == TabSheet27) RunGuarded([this] { TabSheet27Show(); });
  });
  auto* l = new QVBoxLayout(page);
  l->addWidget(tabs);
}

// ---------------------------------------------------------------- IAgendaPage

ds::DataSet* TPageAgenda::Operatori() { return dmshared::IBDSOperatori(m_dm); }

bool TPageAgenda::SettingExists(const QString& section, const QString& key) const {
  return Ag.iniLocal.ValueExists(section, key);
}

// Reads from iniLocal, so changes still sitting in the page's controls are not seen here until
// SaveAgendaSettings has run.
QString TPageAgenda::Setting(const QString& section, const QString& key) const {
  return Ag.iniLocal.ReadString(section, key);
}

// Changes iniLocal without calling Ag.StoreAgendaSettings; storing is left to a later save.
void TPageAgenda::SetSetting(const QString& section, const QString& key, const QString& value) {
  Ag.iniLocal.WriteString(section, key, value);
}

// Gives null while there is no connection, so a caller must test the result before using it.
db::Database* TPageAgenda::AgendaDatabase() { return Ag.Connected() ? &Ag.IBDatabaseAg : nullptr; }

QTime TPageAgenda::StartHour() const { return TimeDalle->time(); }
QTime TPageAgenda::EndHour() const { return TimeAlle->time(); }
int TPageAgenda::IntervalMinutes() const { return SpinIntervallo->value(); }

// Days are numbered 0 to 6 like the keys of "Giorni Agenda"; with the default settings the result
// is 0 to 5.
QList<int> TPageAgenda::WorkingDays() const {
  QList<int> out;
  for (int d = 0; d < 7; ++d)
    if (CheckGiorni[d]->isChecked()) out << d;
  return out;
}

// ---------------------------------------------------------------- load and save

void TPageAgenda::TabSheet2AgMainShow() {
  isLoading = true;
  LabelServizi->setVisible(!IsUserAnAdmin());
  // The operators must be open before loading, because appendOperator looks up their names there;
  // with the dataset closed the descriptions would be empty.
  if (ds::DataSet* o = Operatori(); o && !o->active()) o->open();
  try {
    // While the connection stands, returning to the tab loads nothing, so edits not yet saved stay
    // on the page.
    if (!Ag.Connected()) LoadAgendaSettings();
  } catch (...) {
    // The flag must not stay set after a failure, so it is cleared before the exception goes on to
    // the caller.
    isLoading = false;
    throw;
  }
  isLoading = false;
}

TColor TPageAgenda::SquareColour(int square) const { return square < 0 ? m_boxColour : m_colours[square]; }

void TPageAgenda::setSquare(int square, TColor colour) {
  (square < 0 ? m_boxColour : m_colours[square]) = colour;
  QPushButton* b = square < 0 ? ShapeCaselle : Shapes[square];
  QPalette p = b->palette();
  // 0 means "unused" for a numbered square and is shown white. For the box colour (-1) it is taken
  // literally and comes out black. The member keeps the real value either way.
  p.setColor(QPalette::Button, colour == 0 && square >= 0 ? QColor(Qt::white) : ColorToQColor(colour));
  b->setPalette(p);
}

void TPageAgenda::applyFont() {
  PanelFontAg->setFont(m_font);
  QPalette p = PanelFontAg->palette();
  p.setColor(QPalette::ButtonText, ColorToQColor(m_fontColour));
  PanelFontAg->setPalette(p);
}

// Runs before the database is opened, so a failed opening leaves empty lists and not the rows of
// the previous database. The times, days and check boxes are not touched; a successful load sets
// them.
void TPageAgenda::clearPage() {
  EditGdbAgenda->clear();
  dxOrari.emptyTable();
  kbmOpAg.emptyTable();
  for (int i = 0; i < kColourSquares; ++i) {
    setSquare(i, 0);
    Hints[i]->clear();
    Hints[i]->setToolTip(QString());
  }
  ValueListFileGruppi->setRowCount(0);
  // With no group selected, the next TabSheet27Show reads the groups again; a combo left filled
  // would make it return early.
  ComboBoxGr->clear();
  ListGrAg->clear();
}

QString TPageAgenda::operatorName(const QString& code) {
  ds::DataSet* o = Operatori();
  if (!o || !o->active() || code.trimmed().isEmpty()) return QString();
  // locate moves the operator dataset to the row it finds. An empty or unknown code, or a closed
  // dataset, gives an empty name.
  return o->locate("SIGLA", code.trimmed()) ? o->fieldByName("DESCRIZIONE").asString() : QString();
}

// name is what the user sees and file is the table that holds the appointments. The operator is
// left unset, and the row reaches the settings with the next save.
void TPageAgenda::appendAgenda(const QString& name, const QString& file) {
  dxOrari.append();
  dxOrari.fieldByName("Agenda").setAsString(name);
  dxOrari.fieldByName("File").setAsString(file);
  dxOrari.fieldByName("Colore").setAsInteger(255);  // red
  dxOrari.post();
}

void TPageAgenda::appendOperator(const QString& code) {
  kbmOpAg.append();  // enabled, and the operator list shown
  kbmOpAg.fieldByName("SIGLA").setAsString(code);
  // The name is looked up at this moment; an empty code, as passed by Button1Click, gives an empty
  // description.
  kbmOpAg.fieldByName("Descrizione").setAsString(operatorName(code));
  kbmOpAg.post();
}

bool TPageAgenda::LoadAgendaSettings() {
  const bool wasLoading = isLoading;
  isLoading = true;
  // Puts the flag back on each way out, including the early return and an exception. It restores
  // the earlier value and not false, because TabSheet2AgMainShow may have set the flag already and
  // still needs it.
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{isLoading, wasLoading};
  clearPage();
  // false tells the caller that the page is empty because the agenda database did not open.
  if (!Ag.OpenAgendaDatabase()) return false;
  settings::IniFile& ini = Ag.iniLocal;
  EditGdbAgenda->setText(Ag.DatabaseName);
  // A migration that changed something is stored at once and does not wait for the user to save.
  if (MigrateAgendaGroups(ini)) Ag.StoreAgendaSettings();

  // Colour squares by their keys; the colour dialog offers them as custom colours.
  const QList<TColor> colours = ReadColourSquares(ini);
  // The dialog's custom colours are replaced only when the settings hold a colour section;
  // otherwise the ones already there stay.
  const bool customColours = !ini.ReadSection(QStringLiteral("Barra Colori")).isEmpty();
  for (int i = 0; i < kColourSquares; ++i) {
    setSquare(i, colours[i]);
    if (customColours) QColorDialog::setCustomColor(i, colours[i] > 0 ? ColorToQColor(colours[i]) : QColor(Qt::white));
  }
  for (const TAgendaRow& r : ReadAgendaRows(ini)) {
    dxOrari.append();
    dxOrari.fieldByName("Agenda").setAsString(r.agenda);
    dxOrari.fieldByName("File").setAsString(r.file);
    dxOrari.fieldByName("Colore").setAsInteger(r.colore);
    dxOrari.fieldByName("Op").setAsString(r.op);
    dxOrari.post();
  }
  // Appending leaves the table on its last row; the list should start on the first.
  dxOrari.first();

  const QString orari = QStringLiteral("Orari");
  // The default appears twice: as the text for a missing key and as the time handed to
  // ReadAgendaTime beside it. Keep the two equal.
  TimeDalle->setTime(ReadAgendaTime(ini.ReadString(orari, "Ora Iniziale", "09.00"), QTime(9, 0)));
  TimeAlle->setTime(ReadAgendaTime(ini.ReadString(orari, "Ora Finale", "20.00"), QTime(20, 0)));
  TimePomeriggio->setTime(ReadAgendaTime(ini.ReadString(orari, "Ora Pomeriggio", "14.00"), QTime(14, 0)));
  // Read as a float and cut to a whole number, so 30.5 becomes 30. The spin box then holds it
  // between 5 and 60.
  SpinIntervallo->setValue(int(ini.ReadFloat(orari, "Intervallo", 30)));
  // Milliseconds become whole seconds: the default 180000 shows as 180, while 2500 shows as 2 and
  // would be saved back as 2000.
  SpinRefresh->setValue(ini.ReadInteger("Database", "Timer", 180000) / 1000);
  // Without stored values days 0 to 5 are ticked and day 6 is not.
  for (int d = 0; d < 7; ++d) CheckGiorni[d]->setChecked(ini.ReadInteger("Giorni Agenda", QString::number(d), d < 6 ? 1 : 0) != 0);
  CheckSincronizza->setChecked(ini.ReadBool(kSetup, "btnSincronizza", true));
  cxSpinEdit2->setValue(int(ini.ReadFloat(kSetup, "DefaultRowHeight", 17)));
  // The spin box sends no change signal when the value stays the same, so the height is set here
  // as well.
  PanelFontAg->setFixedHeight(cxSpinEdit2->value());
  setSquare(-1, ini.ReadInteger(kSetup, "Colore Caselle", clInfoBk));
  // The defaults are set before the text is parsed, so they apply when no font is stored.
  m_font = QWidget::font();
  m_fontColour = clWindowText;
  const QString fontText = ini.ReadString(kSetup, "Font");
  if (!fontText.isEmpty()) {
    try {
      StringToFont(fontText, m_font, m_fontColour);
    } catch (const std::exception&) {
      // A malformed font text keeps the panel's own font.
    }
  }
  applyFont();
  const QStringList hints = ReadColourHints(ini);
  for (int i = 0; i < kColourSquares; ++i) {
    Hints[i]->setText(hints[i]);
    Hints[i]->setToolTip(hints[i]);
  }
  // The key is the group number shown in the first column and the value is the connection string
  // in the second.
  const QStringList files = ini.ReadSection("File Gruppi");
  for (const QString& key : files) {
    const int row = ValueListFileGruppi->rowCount();
    ValueListFileGruppi->insertRow(row);
    ValueListFileGruppi->setItem(row, 0, new QTableWidgetItem(key));
    ValueListFileGruppi->setItem(row, 1, new QTableWidgetItem(ini.ReadString("File Gruppi", key)));
  }
  // Only the codes are used; the stored names are ignored and looked up again. Loaded operators
  // come in as enabled, because disabled ones are not written when saving.
  for (const QString& code : ini.ReadSection("Operatori")) appendOperator(code);
  kbmOpAg.first();
  // These boxes are set after the operators, since appending a row ticks CheckMostraOp. Earlier, a
  // stored false would be lost as soon as one operator was added.
  const QString mostra = QStringLiteral("Mosta Op");
  CheckMostraOp->setChecked(ini.ReadBool(mostra, "Mostra", false));
  CheckMostraAll->setChecked(ini.ReadBool(mostra, "MostraAll", false));
  CheckOpLogged->setChecked(ini.ReadBool(mostra, "Logged", false));
  CheckInGriglia->setChecked(ini.ReadBool(mostra, "InGriglia", true));
  // The calendar tab is loaded with the first successful opening and not again on later reloads,
  // such as the one after a save.
  if (!m_agendaLoadedOnce) {
    m_agendaLoadedOnce = true;
    Calendar->Load();
  }
  return true;
}

void TPageAgenda::SaveAgendaSettings() {
  // OK in the dialog calls this even if the agenda tab was not visited. Without a connection the
  // controls hold no loaded values, so nothing may be written.
  if (!Ag.Connected()) return;
  // A row still being edited in a grid is posted first, or the loops below would miss the change.
  if (dxOrari.isEditing()) dxOrari.post();
  if (kbmOpAg.isEditing()) kbmOpAg.post();
  settings::IniFile& ini = Ag.iniLocal;
  // The section is emptied so that operators removed or disabled since the last save disappear
  // from it.
  ini.EraseSection("Operatori");
  // At OK the frame has closed the page's datasets already: the names are read again.
  ds::DataSet* ops = Operatori();
  const bool wasOpen = ops && ops->active();
  if (ops && !wasOpen) ops->open();
  for (kbmOpAg.first(); !kbmOpAg.eof(); kbmOpAg.next()) {
    // Disabling an operator thus has the effect of removal: after a save and a reload the row is
    // gone.
    if (!kbmOpAg.fieldByName("Abilitato").asBoolean()) continue;
    const QString code = kbmOpAg.fieldByName("SIGLA").asString().trimmed();
    if (!code.isEmpty()) ini.WriteString("Operatori", code, operatorName(code));
  }
  // Closed again only if it was opened here, so the dataset is left in the state it was found in.
  if (ops && !wasOpen) ops->close();
  QList<TAgendaRow> rows;
  for (dxOrari.first(); !dxOrari.eof(); dxOrari.next())
    rows << TAgendaRow{dxOrari.fieldByName("Agenda").asString(), dxOrari.fieldByName("File").asString(),
                       dxOrari.fieldByName("Colore").asInteger(), dxOrari.fieldByName("Op").asString().trimmed()};
  WriteAgendaRows(ini, rows);
  QList<TColor> colours;
  QStringList hints;
  for (int i = 0; i < kColourSquares; ++i) {
    colours << m_colours[i];
    // Texts and colours are gathered by the same index, so entry i of both lists belongs to square
    // i.
    hints << Hints[i]->text();
  }
  WriteColourSquares(ini, colours, hints);
  ini.WriteInteger(kSetup, "DefaultRowHeight", cxSpinEdit2->value());
  ini.WriteInteger(kSetup, "Colore Caselle", m_boxColour);
  ini.WriteBool(kSetup, "btnSincronizza", CheckSincronizza->isChecked());
  ini.WriteString(kSetup, "Font", FontToString(m_font, m_fontColour));
  for (int d = 0; d < 7; ++d) ini.WriteInteger("Giorni Agenda", QString::number(d), CheckGiorni[d]->isChecked() ? 1 : 0);
  ini.WriteInteger("Orari", "Intervallo", SpinIntervallo->value());
  ini.WriteString("Orari", "Ora Iniziale", AgendaTimeText(TimeDalle->time()));
  ini.WriteString("Orari", "Ora Finale", AgendaTimeText(TimeAlle->time()));
  ini.WriteString("Orari", "Ora Pomeriggio", AgendaTimeText(TimePomeriggio->time()));
  // Back from seconds to the stored milliseconds, for example 180 to 180000.
  ini.WriteInteger("Database", "Timer", SpinRefresh->value() * 1000);
  // Emptied first, so that deleted rows do not survive in the settings.
  ini.EraseSection("File Gruppi");
  for (int r = 0; r < ValueListFileGruppi->rowCount(); ++r)
    ini.WriteString("File Gruppi", ValueListFileGruppi->item(r, 0)->text(), ValueListFileGruppi->item(r, 1)->text());
  // The section name must be spelled exactly as in LoadAgendaSettings, or stored values would no
  // longer be found.
  const QString mostra = QStringLiteral("Mosta Op");
  ini.WriteBool(mostra, "Mostra", CheckMostraOp->isChecked());
  ini.WriteBool(mostra, "MostraAll", CheckMostraAll->isChecked());
  ini.WriteBool(mostra, "Logged", CheckOpLogged->isChecked());
  ini.WriteBool(mostra, "InGriglia", CheckInGriglia->isChecked());
  // The writes above went into iniLocal; this single call stores them together.
  Ag.StoreAgendaSettings();
}

// The reload shows what was actually stored: trimmed codes, disabled operators gone and times as
// they were written.
void TPageAgenda::BtSaveAgClick() {
  SaveAgendaSettings();
  LoadAgendaSettings();
}

// ---------------------------------------------------------------- agenda database

void TPageAgenda::SpeedButtonGdbAgendaClick() {
  // The current connection is given up before the choice. If the dialog is cancelled,
  // LoadAgendaSettings at the end opens the configured database again, and edits not saved before
  // are lost.
  Ag.Close();
  auto ini = OpenConfigIni();
  const QString sec = QStringLiteral("Database Ag");
  TDatabaseDlgData d;
  d.tipo = 3;
  d.host = ini->ReadString(sec, "host");
  d.file = ini->ReadString(sec, "File", "config.gdb");
  d.user = ini->ReadString(sec, "User", "SYSDBA");
  d.pwd = secrets::ReadIni(*ini, sec, "pwd", QString::fromLatin1(kDefaultDbPassword));
  d.role = ini->ReadString(sec, "ruolo");
  d.protocol = ini->ReadInteger(sec, "protocollo", 0);
  // A host name in the settings means a database on a server; an empty one means a local file.
  d.remote = !d.host.isEmpty();
  d.hideLoginBoxes = true;
  if (DMDialogs().CreaDatabase(d)) {
    const QString name = BuildDatabaseName(d.host, d.file, d.protocol);
    // A database with an ANAGRAFICA table is a patient file and not an agenda file. The check runs
    // before the settings are written, so a refused choice changes nothing there.
    bool patientFile = false;
    try {
      patientFile = DatabaseHasTable(name, d.user, d.pwd, QStringLiteral("ANAGRAFICA"));
    } catch (const std::exception& e) {
      ui::error(QStringLiteral("Impossibile collegarsi al database %1: %2").arg(name, ds::errorText(e)));
      return;  // nothing saved; the page waits for another choice
    }
    if (patientFile) {
      ui::showMessage(QString::fromUtf8("il file non è un file agenda"));
      // As in the failure above, the agenda connection stays closed. The old rows remain visible,
      // a save does nothing meanwhile, and showing the tab again reloads the configured database.
      return;
    }
    ini->WriteString(sec, "host", d.host);
    ini->WriteString(sec, "File", d.file);
    ini->WriteString(sec, "User", d.user);
    secrets::WriteIni(*ini, sec, "pwd", d.pwd);
    ini->WriteInteger(sec, "protocollo", d.protocol);
    ini->WriteString(sec, "ruolo", d.role);
    EditGdbAgenda->setText(name);
  }
  // Reached after an accepted choice and after a cancelled dialog alike.
  LoadAgendaSettings();
}

// ---------------------------------------------------------------- agendas

void TPageAgenda::ButtonNewAgClick() {
  // A suggestion by count: with three agendas listed it offers "agenda4". The user can change it.
  QString name = QStringLiteral("agenda") + QString::number(dxOrari.recordCount() + 1);
  if (!ui::inputQuery(LoadLocalizedString(45089), LoadLocalizedString(45088), name) || name.trimmed().isEmpty()) return;
  // The table name is derived from the typed name; an empty result means that no table name can be
  // made from it.
  const QString table = NewAgendaTableName(name);
  if (table.isEmpty()) {
    ui::error(QString::fromUtf8(kBadAgendaName));
    return;
  }
  if (!Ag.Connected() && !Ag.OpenAgendaDatabase()) {
    ui::error(QStringLiteral("Impossibile collegarsi al database delle agende %1").arg(Ag.DatabaseName));
    return;
  }
  // The table is created at once, before the row is listed. The row is saved later, so leaving
  // without a save keeps the table but not the entry; ButtonAgAddClick can list it again.
  dmshared::execcommand(m_dm, CreateAgendaTableSql(table), &Ag.IBDatabaseAg);
  appendAgenda(name.trimmed(), table);
}

void TPageAgenda::ButtonDropAgClick() {
  if (dxOrari.isEmpty()) return;
  const QString name = dxOrari.fieldByName("Agenda").asString();
  const QString file = dxOrari.fieldByName("File").asString();
  // The stored file name is not used for the deletion directly. DroppableAgendaTable returns the
  // table that may be dropped, and an empty answer ends the matter before the user is asked.
  const QString table = DroppableAgendaTable(AgendaDatabase(), file);
  if (table.isEmpty()) {
    ui::error(QString::fromUtf8("La tabella \"%1\" non è un'agenda del database delle agende: non viene eliminata.")
                  .arg(file.trimmed()));
    return;
  }
  if (!ui::confirm(LoadLocalizedString(45086).arg(name), ui::Button::No)) return;
  // The quotes make the name count exactly as spelled, upper and lower case included. Table and
  // appointments go now, while the list entry leaves the settings with the next save.
  dmshared::execcommand(m_dm, QStringLiteral("DROP TABLE \"%1\"").arg(table), &Ag.IBDatabaseAg);
  dxOrari.remove();
}

void TPageAgenda::ButtonAgAddClick() {
  if (!AgendaDatabase()) return;
  TAgSelectDlg s(&Ag.IBDatabaseAg, this);
  if (s.exec() != QDialog::Accepted || s.Chosen().isEmpty()) return;
  // An agenda added this way has no separate name yet, so the table name serves as both; a double
  // click on the row allows changing it.
  appendAgenda(s.Chosen(), s.Chosen());
}

// Takes the agenda off the list and leaves its table in the database, unlike ButtonDropAgClick.
void TPageAgenda::ButtonAgDelClick() {
  if (dxOrari.isEmpty()) return;
  if (!ui::confirm(LoadLocalizedString(45085).arg(dxOrari.fieldByName("Agenda").asString()))) return;
  dxOrari.remove();
}

void TPageAgenda::cxGridDBAgView1DblClick() {
  if (dxOrari.isEmpty()) return;
  TAgModifcaDlg d(*this, this);
  d.EditGoogleId->setText(Setting("Googleid", dxOrari.fieldByName("Agenda").asString()));
  if (d.exec() != QDialog::Accepted) {
    // The dialog works on the current row of dxOrari, so cancelling must also discard an edit
    // begun there.
    if (dxOrari.isEditing()) dxOrari.cancel();
    return;
  }
  // Posted before the Google id is written, because the id is filed under the agenda's name as it
  // stands after the edit.
  if (dxOrari.isEditing()) dxOrari.post();
  if (d.GoogleIdTag == 1) SetSetting("Googleid", dxOrari.fieldByName("Agenda").asString(), d.EditGoogleId->text());
}

// ---------------------------------------------------------------- colours and font

void TPageAgenda::Shape1MouseUp(int square) {
  QColor c = ColorToQColor(SquareColour(square));
  // A cancelled dialog or an invalid colour leaves the square as it was. The new colour is kept in
  // memory until the page is saved.
  if (ChooseColour && ChooseColour(c) && c.isValid()) setSquare(square, QColorToColor(c));
}

void TPageAgenda::PanelFontAgClick() {
  QFont f = m_font;
  if (!ChooseFont || !ChooseFont(f)) return;
  // The colour is not part of this choice: m_fontColour keeps the value that was loaded.
  m_font = f;
  applyFont();
}

// ---------------------------------------------------------------- export and import

void TPageAgenda::Esporta() {
  const QString file = ChooseFile ? ChooseFile(true) : QString();
  if (file.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed export
  // leaves an existing file unchanged. What is written is iniLocal, so control changes not yet
  // saved are not in it.
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(Ag.iniLocal.Text().toUtf8()) < 0 || !f.commit())
    ui::error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, f.errorString()));
}

void TPageAgenda::Importa() {
  const QString file = ChooseFile ? ChooseFile(false) : QString();
  if (file.isEmpty()) return;
  // The imported text is stored through the agenda connection, so without one there is nowhere to
  // put it.
  if (!Ag.Connected()) {
    ui::error(QStringLiteral("Impossibile collegarsi al database delle agende %1").arg(Ag.DatabaseName));
    return;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Impossibile leggere il file %1: %2").arg(file, f.errorString()));
    return;
  }
  const QByteArray bytes = f.readAll();
  // The file is parsed into a separate document first; iniLocal stays untouched until the content
  // has been accepted. A file with a zero byte is not decoded.
  settings::IniFile doc;
  if (!bytes.contains('\0')) doc.SetText(settings::decodeText(bytes));
  if (bytes.contains('\0') || doc.ReadSections().isEmpty()) {
    // A binary file or a text with no section would replace the configuration with nothing.
    ui::error(QString::fromUtf8("Il file %1 non è una configurazione delle agende: nulla è stato importato.").arg(file));
    return;
  }
  // The imported text replaces the whole configuration and is not merged with it. It is stored at
  // once, and the reload then brings it onto the page.
  Ag.iniLocal.SetText(doc.Text());
  Ag.StoreAgendaSettings();
  LoadAgendaSettings();
}

// ---------------------------------------------------------------- operators

void TPageAgenda::Button1Click() {
  // The row starts without a code and the user picks the operator in the grid. If none is picked,
  // SaveAgendaSettings skips the row.
  appendOperator(QString());
  cxGridOpAg->setFocus();
  // The appended row is the last one of the model; column 0 is the one with the pick list.
  const QModelIndex i = ModelOpAg->index(ModelOpAg->rowCount() - 1, 0);
  cxGridOpAg->setCurrentIndex(i);
}

void TPageAgenda::Button2Click() {
  if (kbmOpAg.isEmpty()) return;
  // Posts a code just chosen in the grid, so that the schedule opened below belongs to it.
  if (kbmOpAg.isEditing()) kbmOpAg.post();
  TAgOrariDlg d(*this, this);
  d.NameAg = QStringLiteral("Orario ") + kbmOpAg.fieldByName("SIGLA").asString().trimmed();
  d.exec();
}

// ---------------------------------------------------------------- groups

QStringList TPageAgenda::groupNames() const {
  // Takes the item data and not the visible text: the group stored as "Agenda" is displayed as
  // "Gruppo 1".
  QStringList out;
  for (int i = 0; i < ComboBoxGr->count(); ++i) out << ComboBoxGr->itemData(i).toString();
  return out;
}

void TPageAgenda::TabSheet27Show() {
  // Groups within one file and groups of several files exclude each other. While a row exists in
  // the file list, this tab stays disabled.
  if (ValueListFileGruppi->rowCount() > 0) {
    ui::showMessage("Sono già impostati i gruppi per file. Cancellare i gruppi per file prima di impostare i gruppi "
                    "su unico file");
    TabSheet27->setEnabled(false);
    return;
  }
  TabSheet27->setEnabled(true);
  // A group already selected means the tab was loaded before; returning here keeps changes to its
  // agenda list that are not saved yet.
  if (ComboBoxGr->currentIndex() >= 0) return;
  ComboBoxGr->clear();
  for (const QString& key : Ag.iniLocal.ReadSection("Gruppi"))
    ComboBoxGr->addItem(key.compare("Agenda", Qt::CaseInsensitive) == 0 ? QStringLiteral("Gruppo 1") : key, key);
  // Setting the index by code sends no activated signal, hence the direct loadGroup. It also runs
  // with no group at all, to disable the delete and rename buttons.
  if (ComboBoxGr->count() > 0) ComboBoxGr->setCurrentIndex(0);
  loadGroup();
}

void TPageAgenda::ComboBoxGrCloseUp() { loadGroup(); }

void TPageAgenda::loadGroup() {
  const bool selected = ComboBoxGr->currentIndex() >= 0;
  ButtonGrDel->setEnabled(selected);
  ButtonGrRen->setEnabled(selected);
  ListGrAg->clear();
  // Without a group the list stays empty, while the day boxes and times keep their last values.
  if (!selected) return;
  const QString name = ComboBoxGr->currentData().toString();
  const settings::IniFile& ini = Ag.iniLocal;
  // The section named after the group has the agendas' names as keys, so reading its keys gives
  // the list.
  ListGrAg->addItems(ini.ReadSection(name));
  // A group without stored days has all seven ticked, unlike the general page, which leaves day 6
  // out.
  for (int d = 0; d < 7; ++d)
    CheckGrGiorni[d]->setChecked(ini.ReadInteger(GroupDaysSection(name), QString::number(d), 1) != 0);
  const QString hours = GroupHoursSection(name);
  TimeGrDalle->setTime(ReadAgendaTime(ini.ReadString(hours, "Ora Iniziale", "09.00"), QTime(9, 0)));
  TimeGrAlle->setTime(ReadAgendaTime(ini.ReadString(hours, "Ora Finale", "20.00"), QTime(20, 0)));
  SpinGrIntervallo->setValue(int(ini.ReadFloat(hours, "Intervallo", 30)));
}

namespace {
// The refusal of a name for a group, also when another group has it already.
QString refusal(const QString& name, const QStringList& groups) {
  const QString r = GroupNameRefusal(name);
  if (!r.isEmpty()) return r;
  // Upper and lower case count as equal: "studio" is refused when "Studio" exists.
  for (const QString& g : groups)
    if (g.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return QString::fromUtf8("Esiste già un gruppo con questo nome");
  return QString();
}
}  // namespace

void TPageAgenda::ButtonGrNewClick() {
  QString name;
  if (!ui::inputQuery("Nuovo Gruppo", "Nome del Gruppo", name)) return;
  name = name.trimmed();
  if (const QString r = refusal(name, groupNames()); !r.isEmpty()) {
    ui::showMessage(r);
    return;
  }
  // The group exists just in the combo for now. Its settings are written when it is saved; saving
  // another group first already lists its name under "Gruppi".
  ComboBoxGr->addItem(name, name);
  ComboBoxGr->setCurrentIndex(ComboBoxGr->count() - 1);
  // No sections exist for a new name, so this shows an empty agenda list and the default days and
  // hours.
  loadGroup();
}

void TPageAgenda::ButtonGrDelClick() {
  if (ComboBoxGr->currentIndex() < 0) return;
  const QString name = ComboBoxGr->currentData().toString();
  if (!ui::confirm("Rimovuore il gruppo " + name + "?")) return;
  ComboBoxGr->removeItem(ComboBoxGr->currentIndex());
  settings::IniFile& ini = Ag.iniLocal;
  // After the removal the first remaining group is selected; when none is left the whole "Gruppi"
  // section goes.
  if (ComboBoxGr->count() > 0)
    ComboBoxGr->setCurrentIndex(0);
  else
    ini.EraseSection("Gruppi");
  ini.DeleteKey("Gruppi", name);
  // A group is spread over four sections: its agendas, days, hours and agenda colours. Leaving one
  // behind would hand old values to a later group of the same name.
  for (const QString& s : {name, GroupDaysSection(name), GroupHoursSection(name), "Barra Agende " + name})
    ini.EraseSection(s);
  Ag.StoreAgendaSettings();
  ui::showMessage("Gruppo " + name + " rimosso");
  loadGroup();
}

void TPageAgenda::ButtonGrRenClick() {
  if (ComboBoxGr->currentIndex() < 0) return;
  const QString old = ComboBoxGr->currentData().toString();
  QString name = old;
  if (!ui::inputQuery("Rinomina Gruppo", "Nome", name)) return;
  name = name.trimmed();
  if (name == old) return;
  QStringList others = groupNames();
  // The group's own name is taken out of the comparison, so a change of case alone, "studio" to
  // "Studio", is accepted.
  others.removeAt(ComboBoxGr->currentIndex());
  if (const QString r = refusal(name, others); !r.isEmpty()) {
    ui::showMessage(r);
    return;
  }
  settings::IniFile& ini = Ag.iniLocal;
  // The old entries can go because saveGroup writes the group anew from the controls. Changes not
  // yet saved are therefore stored along with the new name.
  ini.DeleteKey("Gruppi", old);
  for (const QString& s : {old, GroupDaysSection(old), GroupHoursSection(old), "Barra Agende " + old})
    ini.EraseSection(s);
  ComboBoxGr->setItemText(ComboBoxGr->currentIndex(), name);
  // The data must carry the new name before saveGroup runs, since it rebuilds the list of groups
  // from the item data.
  ComboBoxGr->setItemData(ComboBoxGr->currentIndex(), name);
  saveGroup(name);
}

void TPageAgenda::BtnGrAgAddClick() {
  if (ComboBoxGr->currentIndex() < 0) return;
  // Without a database the dialog has no tables to list; it is filled here with the agendas of
  // this page, so a group can only take agendas listed there.
  TAgSelectDlg s(nullptr, this);
  for (dxOrari.first(); !dxOrari.eof(); dxOrari.next()) s.cxGrid1->addItem(dxOrari.fieldByName("Agenda").asString());
  if (s.cxGrid1->count() > 0) s.cxGrid1->setCurrentRow(0);
  if (s.exec() != QDialog::Accepted || s.Chosen().isEmpty()) return;
  // MatchFixedString ignores case, so an agenda already in the group is not added twice. The list
  // alone changes; saveGroup writes it.
  if (ListGrAg->findItems(s.Chosen(), Qt::MatchFixedString).isEmpty()) ListGrAg->addItem(s.Chosen());
  ui::showMessage("Salvare le impostazion del gruppo di prima di uscire");
}

void TPageAgenda::BtnGrAgDelClick() {
  // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a separate
  // list of pointers, so it stays valid during the deletion.
  qDeleteAll(ListGrAg->selectedItems());
  ui::showMessage("Salvare le impostazion del gruppo di prima di uscire");
}

void TPageAgenda::BtnGrAgSaveClick() {
  if (ComboBoxGr->currentIndex() < 0) return;
  saveGroup(ComboBoxGr->currentData().toString());
}

// Rewrites the group from the controls and stores the configuration at once. Used by the save
// button and by renaming.
void TPageAgenda::saveGroup(const QString& name) {
  settings::IniFile& ini = Ag.iniLocal;
  ini.EraseSection("Gruppi");
  // The names are the keys and the values stay empty; TabSheet27Show reads the keys alone.
  for (const QString& g : groupNames()) ini.WriteString("Gruppi", g, QString());
  ini.EraseSection(name);
  ini.EraseSection("Barra Agende " + name);
  for (int i = 0; i < ListGrAg->count(); ++i) {
    const QString agenda = ListGrAg->item(i)->text();
    // An agenda no longer in dxOrari has no file or colour to write, so it drops out of the stored
    // group. The search moves the current row of the agenda list.
    if (!dxOrari.locate("Agenda", agenda)) continue;
    // The same key, the agenda's name, leads to its table here and to its colour in the "Barra
    // Agende" section.
    ini.WriteString(name, agenda, dxOrari.fieldByName("File").asString());
    ini.WriteInteger("Barra Agende " + name, agenda, dxOrari.fieldByName("Colore").asInteger());
  }
  for (int d = 0; d < 7; ++d)
    ini.WriteInteger(GroupDaysSection(name), QString::number(d), CheckGrGiorni[d]->isChecked() ? 1 : 0);
  const QString hours = GroupHoursSection(name);
  ini.WriteString(hours, "Ora Iniziale", AgendaTimeText(TimeGrDalle->time()));
  ini.WriteString(hours, "Ora Finale", AgendaTimeText(TimeGrAlle->time()));
  ini.WriteInteger(hours, "Intervallo", SpinGrIntervallo->value());
  Ag.StoreAgendaSettings();
  ui::showMessage("Gruppo " + name + " Salvato");
}

// ---------------------------------------------------------------- groups of files

void TPageAgenda::BtAddGrAgClick() {
  TDatabaseDlgData d;
  d.hideLoginBoxes = true;
  // Cancelling adds no row. An accepted database is entered in the visible list, which
  // SaveAgendaSettings writes to "File Gruppi".
  if (!AskDatabase(d)) return;
  const int row = ValueListFileGruppi->rowCount();
  ValueListFileGruppi->insertRow(row);
  ValueListFileGruppi->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
  ValueListFileGruppi->setItem(row, 1, new QTableWidgetItem(BuildDatabaseName(d.host, d.file, d.protocol)));
  Calendar->SaveCalendarSyncSettings();
}

void TPageAgenda::BtDelGrAgClick() {
  const int row = ValueListFileGruppi->currentRow();
  // The current row is -1 when nothing is selected. Once the last row is removed, the tab for
  // groups within one file is enabled again the next time it is shown.
  if (row < 0) return;
  ValueListFileGruppi->removeRow(row);
  Calendar->SaveCalendarSyncSettings();
}
