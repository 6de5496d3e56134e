// The registers window's custom records (mode 1) and free queries (mode 2), and
// what every mode other than the register does when shown.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "SterilizzazioniFrm.h"
#include "ThumbStrip.h"
#include "ThumbView.h"

// Builds the pages for custom records and free queries and prepares the window whenever a mode
// other than 0 is shown. mostraModo sets the title, the report group and the buttons, then
// branches by tipo. For custom records it calls CaricaTipi, which reads the kinds into ADoc and
// the combo, and CostruisciLista then gives dxMemData1 the fields of the chosen kind. The grids of
// both pages come from makeGrid, and rebuildColumns has to follow each change of fields.
void TSterilizzazioniFrm::creaPaginaVarie() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetVarie"));
  auto* l = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Tipo registrazione"), page));
  cxComboBoxTipo = new QComboBox(page);
  cxComboBoxTipo->setObjectName(QStringLiteral("cxComboBoxTipo"));
  cxComboBoxTipo->setMinimumWidth(220);
  top->addWidget(cxComboBoxTipo);
  top->addStretch();
  l->addLayout(top);
  QTableView* grid = makeGrid(1, page);
  grid->setObjectName(QStringLiteral("cxGridVarie"));
  l->addWidget(grid);
  // activated fires only on the user's choice, so CaricaTipi has to build the first list itself.
  connect(cxComboBoxTipo, QOverload<int>::of(&QComboBox::activated), this,
          [this] { registers::Guarded([this] { CostruisciLista(); }); });
  PageControl1->addTab(page, QStringLiteral("Registrazioni varie"));
}

void TSterilizzazioniFrm::creaPaginaQuery() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetQuery"));
  auto* l = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Testo della query"), page));
  MemoQuery = new QPlainTextEdit(page);
  MemoQuery->setObjectName(QStringLiteral("MemoQuery"));
  MemoQuery->setMaximumHeight(140);
  left->addWidget(MemoQuery);
  top->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  auto* carica = new QPushButton(QStringLiteral("Carica"), page);
  carica->setObjectName(QStringLiteral("BtnCarica"));
  carica->setToolTip(QStringLiteral("Carica interrogazione da file esterno"));
  connect(carica, &QPushButton::clicked, this, [this] { registers::Guarded([this] { CaricaQuery(); }); });
  RadioSelezione = new QRadioButton(QStringLiteral("Query di Selezione"), page);
  RadioSelezione->setObjectName(QStringLiteral("RadioSelezione"));
  // Selection is the default, so an update or delete has to be chosen on purpose. The two buttons
  // share a parent, which makes them exclude each other.
  RadioSelezione->setChecked(true);
  RadioUpdate = new QRadioButton(QStringLiteral("Query di Update/Delete"), page);
  RadioUpdate->setObjectName(QStringLiteral("RadioUpdate"));
  right->addWidget(carica);
  right->addWidget(RadioSelezione);
  right->addWidget(RadioUpdate);
  right->addStretch();
  top->addLayout(right);
  l->addLayout(top);
  QTableView* grid = makeGrid(2, page);
  grid->setObjectName(QStringLiteral("cxGridQuery"));
  l->addWidget(grid);
  PageControl1->addTab(page, QStringLiteral("Interrogazioni libere"));
}

// An empty name opens the file dialog, and cancelling it returns false with the text untouched.
// The file is read as UTF-8 and replaces the whole text; it is loaded here, not run. A file that
// cannot be opened raises an error.
bool TSterilizzazioniFrm::CaricaQuery(const QString& fileName) {
  QString name = fileName;
  if (name.isEmpty()) name = ui::openFileName(QString(), QStringLiteral("*.txt|*.txt"), QStringLiteral("Carica"));
  if (name.isEmpty()) return false;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("File %1 non leggibile").arg(name));
  MemoQuery->setPlainText(QString::fromUtf8(f.readAll()));
  return true;
}

// The window's Tag property selects which structure is read. ADoc must be loaded before
// CostruisciLista runs, since the labels are taken from it.
void TSterilizzazioniFrm::CaricaTipi() {
  db::Database* config = dmshared::ConfigDatabase(m_dm);
  if (!config) throw lm::Error(registers::StructureError());
  const QList<registers::TRecordKind> kinds =
      registers::LoadRecordKinds(registers::ReadRecordStructure(*config, property("Tag").toInt()), ADoc);
  cxComboBoxTipo->clear();
  // The kind's number travels as item data, because the position in the combo need not match it.
  for (const registers::TRecordKind& k : kinds) cxComboBoxTipo->addItem(k.name, k.number);
  if (cxComboBoxTipo->count() > 0) {
    cxComboBoxTipo->setCurrentIndex(0);
    CostruisciLista();
  }
}

// Defines the columns for the chosen kind without reading any records; with no kind chosen the
// list is left as it is.
void TSterilizzazioniFrm::CostruisciLista() {
  if (cxComboBoxTipo->currentIndex() < 0) return;
  const QStringList labels = registers::RecordKindLabels(ADoc, cxComboBoxTipo->currentData().toInt());
  registers::DefineRecordFields(*dxMemData1, labels);
  rebuildColumns(1);
}

void TSterilizzazioniFrm::mostraModo() {
  static const char* const captions[] = {"", "Elenco Registrazioni varie", "Elenco Interrogazioni libere",
                                         "Elenco Documenti Emessi", "Ricerca immagini per tag",
                                         "Registro Incassi Giornaliero"};
  // The bounds keep the index inside the table: the blank entry 0 is not used, and a mode above 5
  // takes the title of mode 5.
  setWindowTitle(QString::fromUtf8(captions[qBound(1, tipo, 5)]));
  // The group has to be set before CaricaReport is called below.
  m_reportGroup = tipo == 5 ? QStringLiteral("Registro_Incassi") : QStringLiteral("Registrazioni_varie");
  if (QToolButton* stampa = findChild<QToolButton*>(QStringLiteral("BtnStampa"))) stampa->setVisible(tipo != 4);
  BtnEsporta->setToolTip(tipo == 4 ? QStringLiteral("Esporta immagini selezionate")
                                   : QStringLiteral("Esporta lista in formato xls"));
  CaricaReport();
  // the list has no fields until the mode's first run defines them
  if (tipo == 1 || tipo == 2 || tipo == 3) {
    // Closing and clearing come before the rebuild, so the grid does not keep columns of fields
    // that are gone.
    dxMemData1->close();
    dxMemData1->clearFields();
    rebuildColumns(tipo);
  }
  switch (tipo) {
    case 1:
      // A property that was not set also reads as 0, so 20 is the default structure.
      if (property("Tag").toInt() == 0) setProperty("Tag", 20);
      registers::Guarded([this] { CaricaTipi(); });
      break;
    case 2:
      cxComboBoxPeriodo->setEnabled(false);
      DateTimePicker1->setEnabled(false);
      DateTimePicker2->setEnabled(false);
      if (QLabel* label = findChild<QLabel*>(QStringLiteral("LabelPeriodo"))) label->setEnabled(false);
      break;
    case 3:
      astrquery = registers::DocumentSql();
      LabelLink->show();
      BtnCopia->show();
      break;
    case 4:
      NumTagPerPag = 50;
      // Export stays disabled until SelezionaThumb finds a thumbnail with data.
      BtnEsporta->setEnabled(false);
      CheckMostraData->setChecked(true);
      break;
    case 5:
      // Returning here skips SetPeriodo, which would set the pickers from the period combo and
      // replace today's date.
      SceltaOperatore(-1);
      return;  // the pickers stand on today
    default: break;
  }
  // The other modes take their starting dates from the period already chosen in the combo.
  SetPeriodo(cxComboBoxPeriodo->currentIndex());
}
