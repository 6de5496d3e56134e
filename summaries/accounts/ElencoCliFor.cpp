/*
 * Shows the list in an editable grid, prints it, and sends a corrected code to the data file as
 * soon as the field changes. Avvia copies the choices into list, loads it under a progress object
 * and then connects the change handlers. From there an edit runs from the field's handler to one
 * of the two Change methods, which finds the row's file through fileOfRow and calls the write in
 * list. The handlers must be off whenever the program itself fills the table.
 */
#include "ElencoCliFor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

TFormElencoCliFor::TFormElencoCliFor(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("FormElencoCliFor"));
  setWindowTitle(QStringLiteral("Elenco Clienti Fornitori"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  LbIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Clienti"), QStringLiteral("Fornitori")});
  top->addWidget(ComboBox1);
  ComboBox2 = new QComboBox;
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->addItems({QStringLiteral("Totali Fatture nell'anno"), QStringLiteral("Totale Pagamenti nell'anno")});
  top->addWidget(ComboBox2);
  top->addWidget(new QLabel(QStringLiteral("Anno")));
  ComboBoxAnno = new QComboBox;
  ComboBoxAnno->setObjectName(QStringLiteral("ComboBoxAnno"));
  ComboBoxAnno->setEditable(true);
  top->addWidget(ComboBoxAnno);
  top->addWidget(new QLabel(QStringLiteral("Importo Minimo")));
  EditImp = new QLineEdit;
  EditImp->setObjectName(QStringLiteral("EditImp"));
  EditImp->setMaximumWidth(100);
  top->addWidget(EditImp);
  top->addStretch(1);
  outer->addLayout(top);

  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&list.kbmMemCliFor, {"Cognome", "Nome", "Indirizzo", "Citta", "CAP", "Provincia", "PIVA",
                                                       "CodFisc", "Imponibile", "importo_tasse", "importoiva", "Importo",
                                                       "nfile"});
  SetColumnCaptions(*cxGrid1DBTableView1, {{"Citta", QStringLiteral("Città")},
                                           {"nfile", QStringLiteral("File")},
                                           {"PIVA", QStringLiteral("PIVA/Cod Fisc")},
                                           {"CodFisc", QStringLiteral("Cod.Fisc.")},
                                           {"importo_tasse", QStringLiteral("Imp Es Iva")},
                                           {"importoiva", QStringLiteral("Imposta")}});
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Cognome"), ui::TGridView::Summary::Count);
  for (const char* f : {"Imponibile", "Importo", "importo_tasse", "importoiva"})
    cxGrid1DBTableView1->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  // only the two codes are edited in the grid
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed);
  // The lock is set on the fields of the data set, because the edit triggers above open the whole
  // grid for typing. A field added to the list is read-only unless it is named here.
  for (int c = 0; list.kbmMemCliFor.active() && c < list.kbmMemCliFor.fieldCount(); ++c) {
    const QString n = list.kbmMemCliFor.field(c).fieldName();
    list.kbmMemCliFor.field(c).setReadOnly(n != QLatin1String("PIVA") && n != QLatin1String("CodFisc"));
  }
  auto* drop = new QAction(QStringLiteral("Elimina dall'elenco"), this);
  drop->setObjectName(QStringLiteral("ActionElimina"));
  connect(drop, &QAction::triggered, this, &TFormElencoCliFor::EliminaDallElenco);
  cxGrid1DBTableView1->popupMenu()->addAction(drop);
  outer->addWidget(cxGrid1DBTableView1, 1);

  cxGrid = {cxGrid1DBTableView1, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Elenco clienti fornitori"), QString(), QString()};
  InitGridViews(cxGrid1DBTableView1, nullptr);

  TDatiGenForm* form = PeriodForm();
  const int year = form ? form->Today().year() : QDate::currentDate().year();
  // Six years are offered, two back and three ahead: for 2024 the box holds 2022 to 2027. The box
  // is editable, so an older year can be typed.
  for (int y = year - 2; y <= year + 3; ++y) ComboBoxAnno->addItem(QString::number(y));
  ComboBoxAnno->setCurrentText(QString::number(year));
  ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
  if (form)
    EachConfigRow(form->IBIntestazioni, [this](ds::DataSet& d) {
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      const QString descr = d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed();
      // The code is kept twice: in listIntest as code=description, and as the item's data, from
      // which Avvia takes the heading to filter by.
      listIntest << QStringLiteral("%1=%2").arg(sigla, descr);
      ComboIntest->addItem(descr, sigla);
    });
  // With one heading or none there is nothing to choose. Avvia tests this visibility too, so a
  // hidden box means no filter on the heading.
  const bool many = listIntest.size() > 1;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);

  frxReport1.SetDataSet(QStringLiteral("kbmMemCliFor"), &list.kbmMemCliFor);
  frxReport1.SetDataSet(QStringLiteral("kbmMemTot"), &list.kbmMemTot);
  frxReport = &frxReport1;
  frxDBDS1 = &list.kbmMemCliFor;
  frxDBDS1Name = QStringLiteral("kbmMemCliFor");
  frxDBDS2 = &list.kbmMemTot;
  LoadTemplates(QStringLiteral("Elenco_clifor"));

  // The activated signal comes from a choice of the user and not from setCurrentText, so filling
  // the boxes above starts no load. The year and the minimum are not connected here; they count
  // from the next Avvia.
  for (QComboBox* c : {ComboIntest, ComboBox1, ComboBox2})
    connect(c, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
}

TFormElencoCliFor::~TFormElencoCliFor() {
  // The handlers hold this window's pointer and write to data files, so they are removed before
  // the teardown begins.
  attachChangeHandlers(false);
  Destroy();
}

// Turned off around a load so that filling the table is not taken for a correction and written to
// the files; turned on when the rows are in place.
void TFormElencoCliFor::attachChangeHandlers(bool on) {
  ds::MemDataSet& t = list.kbmMemCliFor;
  if (!on) {
    t.setFieldChangeHandler(QStringLiteral("CodFisc"), nullptr);
    t.setFieldChangeHandler(QStringLiteral("PIVA"), nullptr);
    t.beforeEdit = nullptr;
    return;
  }
  // A field's handler sees only the new value, while WritePIVA needs the former one to find its
  // CONTAB rows, so it is saved when the row enters edit.
  t.beforeEdit = [this](ds::DataSet& d) { m_editedPiva = d.fieldByName(QStringLiteral("PIVA")).asString(); };
  t.setFieldChangeHandler(QStringLiteral("CodFisc"), [this](ds::Field& f) { kbmMemCliForCodFiscChange(f.asString()); });
  t.setFieldChangeHandler(QStringLiteral("PIVA"), [this](ds::Field& f) {
    const QString before = m_editedPiva;
    // Moved on before the write, so that a second change in the same edit starts from the first:
    // going from A to B and then to C, the calls receive A and B, then B and C.
    m_editedPiva = f.asString();
    kbmMemCliForPIVAChange(before, f.asString());
  });
}

void TFormElencoCliFor::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  attachChangeHandlers(false);
  list.kind = ComboBox1->currentIndex() == 1 ? TCustomerList::Fornitori : TCustomerList::Clienti;
  list.totals = ComboBox2->currentIndex() == 1 ? TCustomerList::Pagamenti : TCustomerList::Fatture;
  list.anno = ComboBoxAnno->currentText();
  list.minimo = EditImp->text();
  // isVisibleTo(this) asks whether the box would show with the window, so the choice counts even
  // while the window itself is not on screen. Entry 0 stands for every heading and gives an empty
  // filter.
  list.intest = ComboIntest->isVisibleTo(this) && ComboIntest->currentIndex() > 0 ? ComboIntest->currentData().toString()
                                                                                  : QString();
  bool archive = false;
  const std::vector<db::Database*> files = FilesOfChoice(*form, archive);
  {
    // The braces end the progress object's life before the handlers are connected again. The
    // controls are off during the load, so the grid need not follow each change.
    TRiepLoad load(this, form);
    list.onFileError = load.FileError();
    list.stopRequested = load.Stop();
    list.kbmMemCliFor.disableControls();
    list.Load(files, archive);
    list.kbmMemCliFor.enableControls();
    load.Finish(list.stopped);
  }
  attachChangeHandlers(true);
}

namespace {

// The data file of a row's nfile (nullptr: the archive).
db::Database* fileOfRow(TDatiGenForm& form, int nfile) {
  // Undoes the shift made at loading: nfile 1 opens position 0, and 0 returns null, which the
  // writes refuse with their own message. A file that cannot be opened throws instead, so that it
  // is not confused with the archive.
  if (nfile <= 0) return nullptr;
  db::Database* d = form.OpenDataFile(nfile - 1);
  if (!d) throw std::runtime_error("Il file della riga non è disponibile");
  return d;
}

}  // namespace

// File and customer are taken from the current row, so this must run while the cursor is on the
// row being edited. Errors from fileOfRow and from the write end in the same message box.
void TFormElencoCliFor::kbmMemCliForCodFiscChange(const QString& value) {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  ds::MemDataSet& t = list.kbmMemCliFor;
  try {
    list.WriteCodFisc(fileOfRow(*form, t.fieldByName(QStringLiteral("nfile")).asInteger()),
                      t.fieldByName(QStringLiteral("codice_cliente")).asInteger(), value.trimmed());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TFormElencoCliFor::kbmMemCliForPIVAChange(const QString& oldValue, const QString& value) {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  ds::MemDataSet& t = list.kbmMemCliFor;
  try {
    // Only the new value is trimmed here; WritePIVA trims the former one itself before it
    // compares.
    list.WritePIVA(fileOfRow(*form, t.fieldByName(QStringLiteral("nfile")).asInteger()),
                   t.fieldByName(QStringLiteral("codice_cliente")).asInteger(), oldValue, value.trimmed());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TFormElencoCliFor::EliminaDallElenco() {
  // The data file is not touched, so the row comes back at the next Avvia if it still matches. The
  // report reads this same table and therefore prints without the row.
  if (!list.kbmMemCliFor.isEmpty()) list.kbmMemCliFor.remove();
}
