/*
 * Runs the dialog that edits one skin-fold measurement and, in a side panel, the practice's
 * coefficient tables. The inputs are bound to the current row of the measurement data set; Calcola
 * reads that row, not the widgets, and writes the result back to it. The coefficients go from the
 * STRUCT_1 field to three in-memory tables on first need, and back when a tag marks one as
 * changed. Coefficienti and done both call the save, so edits are stored when the panel or the
 * dialog closes. An opener is registered at start-up under the dialog's class name.
 */
#include "EsteticaPlicheDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaRecord.h"
#include "FieldBinder.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

const char* const kPliche[] = {"p1", "p2", "p3", "p4"};
constexpr int kLarghezzaGriglia = 470;

// The flag callbacks fire for rows posted while a document is being loaded too, which is why
// CaricaTabelleDurnin clears the tags afterwards.
ds::MemDataSet* NuovaTabella(QObject* owner, const char* name, bool normale) {
  auto* t = new ds::MemDataSet(owner);
  t->setName(QString::fromLatin1(name));
  estetica::DefinisciTabellaDurnin(*t, normale);
  // The tag is the table's modified flag.
  t->afterPost = [](ds::DataSet& d) { d.setTag(1); };
  t->afterDelete = [](ds::DataSet& d) { d.setTag(1); };
  return t;
}

}  // namespace

TEsteticaPlicheDlg::TEsteticaPlicheDlg(QWidget* parent, ds::DataSet& misure, ds::SqlDataSet& impModule,
                                       ds::DataSet* operatori)
    : QDialog(parent), FMisure(misure), FImp(impModule) {
  setObjectName(QStringLiteral("EsteticaPlicheDlg"));
  setWindowTitle(QStringLiteral("Plicometria"));
  kbmMemDurninM = NuovaTabella(this, "kbmMemDurninM", false);
  kbmMemDurninF = NuovaTabella(this, "kbmMemDurninF", false);
  kbmMemDurninNorm = NuovaTabella(this, "kbmMemDurninNorm", true);

  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  outer->addLayout(left);
  auto* form = new QFormLayout;
  left->addLayout(form);
  auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  EditData = new QDateEdit(this);
  EditData->setObjectName(QStringLiteral("EditData"));
  EditData->setCalendarPopup(true);
  EditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  form->addRow(QStringLiteral("Data"), EditData);
  ComboOp = new QComboBox(this);
  ComboOp->setObjectName(QStringLiteral("ComboOp"));
  ComboOp->setEditable(true);
  if (operatori && operatori->active()) {
    // The operators' data set belongs to the caller, so its current record is put back after the
    // walk.
    const auto pos = operatori->recNo();
    for (operatori->first(); !operatori->eof(); operatori->next())
      ComboOp->addItem(operatori->fieldByName(QStringLiteral("Sigla")).asString());
    operatori->setRecNo(pos);
  }
  form->addRow(QStringLiteral("OP"), ComboOp);
  EditEta = line("EditEta");
  form->addRow(QStringLiteral("Età"), EditEta);
  EditPeso = line("EditPeso");
  form->addRow(QStringLiteral("Peso"), EditPeso);
  EditSesso = line("EditSesso");
  EditSesso->setMaxLength(1);
  form->addRow(QStringLiteral("S."), EditSesso);
  const char* captions[] = {"Pl. bicipitale", "Pl. tricipitale", "Pl. sottoscapolare", "Pl. soprailiaca"};
  for (int i = 0; i < 4; ++i) {
    EditPliche[i] = line(kPliche[i]);
    EditPliche[i]->setObjectName(QStringLiteral("EditP%1").arg(i + 1));
    EditPliche[i]->setValidator(new QIntValidator(0, 32767, EditPliche[i]));
    form->addRow(QString::fromLatin1(captions[i]), EditPliche[i]);
    connect(EditPliche[i], &QLineEdit::editingFinished, this, [this] { PliceLasciata(); });
  }
  EditT1 = line("EditT1");
  form->addRow(QStringLiteral("% Grasso (secondo Durnin)"), EditT1);
  EditT2 = line("EditT2");
  form->addRow(QStringLiteral("% Grasso normale"), EditT2);
  auto label = [this, form](const char* name, const char* caption) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(caption), l);
    return l;
  };
  LabelSommaPliche = label("LabelSommaPliche", "Somma Pliche");
  LabelMassaGrassa = label("LabelMassaGrassa", "Massa Grassa");
  LabelMassaMagra = label("LabelMassaMagra", "Massa Magra");
  LabelPesoIdeale = label("LabelPesoIdeale", "PESO IDEALE");
  LabelGrassoEccesso = label("LabelGrassoEccesso", "Grasso in eccesso");

  auto* tools = new QHBoxLayout;
  left->addLayout(tools);
  BtnCalcola = new QPushButton(QStringLiteral("Calcola"), this);
  BtnCalcola->setObjectName(QStringLiteral("BtnCalcola"));
  tools->addWidget(BtnCalcola);
  BtnCoefficienti = new QToolButton(this);
  BtnCoefficienti->setObjectName(QStringLiteral("BtnCoefficienti"));
  BtnCoefficienti->setText(QStringLiteral("..."));
  BtnCoefficienti->setToolTip(QStringLiteral("Personalizazine Coefficienti Durnin"));
  tools->addWidget(BtnCoefficienti);
  tools->addStretch(1);
  auto* buttons = new QHBoxLayout;
  left->addStretch(1);
  left->addLayout(buttons);
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnAnnulla);

  // The tables' grid, hidden until "..." shows it.
  PanelTabelle = new QGroupBox(QStringLiteral("Tabelle di Durnin"), this);
  PanelTabelle->setObjectName(QStringLiteral("PanelTabelle"));
  auto* pv = new QVBoxLayout(PanelTabelle);
  auto* pbar = new QHBoxLayout;
  pv->addLayout(pbar);
  ComboTabelle = new QComboBox(PanelTabelle);
  ComboTabelle->setObjectName(QStringLiteral("ComboTabelle"));
  // The order of the items must match the array in TabellaMostrata, which is indexed by the
  // combo's position.
  ComboTabelle->addItems({QStringLiteral("Coefficenti Uomini"), QStringLiteral("Coefficenti Donne"),
                          QStringLiteral("Coefficenti Normali")});
  pbar->addWidget(ComboTabelle, 1);
  auto tool = [this, pbar](const char* name, const char* text, const char* hint) {
    auto* b = new QToolButton(PanelTabelle);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    pbar->addWidget(b);
    return b;
  };
  BtnAggiungiRiga = tool("BtnAggiungiRiga", "+", "Aggiungi riga");
  BtnEliminaRiga = tool("BtnEliminaRiga", "-", "Elimina riga");
  BtnSalvaXml = tool("BtnSalvaXml", "S", "Salva su file xml");
  BtnCaricaXml = tool("BtnCaricaXml", "C", "Carica da file xml");
  cxGridDurnin = new QTableView(PanelTabelle);
  cxGridDurnin->setObjectName(QStringLiteral("cxGridDurnin"));
  cxGridDurnin->verticalHeader()->hide();
  FModel = new ds::DataSetModel(kbmMemDurninM, cxGridDurnin);
  cxGridDurnin->setModel(FModel);
  pv->addWidget(cxGridDurnin, 1);
  outer->addWidget(PanelTabelle, 1);
  PanelTabelle->hide();

  // The measurement's fields.
  ds::FieldBinder::bind(EditData, &FMisure, QStringLiteral("d"));
  ds::FieldBinder::bind(ComboOp, &FMisure, QStringLiteral("op"));
  ds::FieldBinder::bind(EditEta, &FMisure, QStringLiteral("eta"));
  // The weight is kept with a decimal comma: 70.5 is stored as 70,5, and Calcola turns it back to
  // a point to check it.
  ds::FieldBinder::bind(EditPeso, &FMisure, QStringLiteral("p0"))->setValidator([](const QVariant& v) {
    return QVariant(estetica::PuntoInVirgola(v.toString()));
  });
  // CalcolaDurnin compares with a capital M, so a typed m left as it is would select the women's
  // table.
  ds::FieldBinder::bind(EditSesso, &FMisure, QStringLiteral("s"))->setValidator([](const QVariant& v) {
    return QVariant(v.toString().toUpper());
  });
  for (int i = 0; i < 4; ++i) ds::FieldBinder::bind(EditPliche[i], &FMisure, QString::fromLatin1(kPliche[i]));
  ds::FieldBinder::bind(EditT1, &FMisure, QStringLiteral("t1"));
  ds::FieldBinder::bind(EditT2, &FMisure, QStringLiteral("t2"));
  // The derived values are plain labels, not bound controls, so they have to be refreshed by hand;
  // the call that follows fills them for the row already current.
  connect(&FMisure, &ds::DataSet::rowChanged, this, [this] { MostraCalcolati(); });
  MostraCalcolati();

  // Wraps a method as a slot that shows its exception as a message. Qt does not support exceptions
  // thrown out of a slot, so methods that throw are connected through this.
  auto guarded = [this](void (TEsteticaPlicheDlg::*fn)()) {
    return [this, fn] {
      try {
        (this->*fn)();
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    };
  };
  connect(BtnCalcola, &QPushButton::clicked, this, guarded(&TEsteticaPlicheDlg::Calcola));
  connect(BtnCoefficienti, &QToolButton::clicked, this, guarded(&TEsteticaPlicheDlg::Coefficienti));
  connect(BtnSalvaXml, &QToolButton::clicked, this, guarded(&TEsteticaPlicheDlg::SalvaSuFile));
  connect(BtnCaricaXml, &QToolButton::clicked, this, guarded(&TEsteticaPlicheDlg::CaricaDaFile));
  connect(ComboTabelle, &QComboBox::activated, this, [this](int i) { ScegliTabella(i); });
  connect(BtnAggiungiRiga, &QToolButton::clicked, this, [this] {
    ds::MemDataSet* t = TabellaMostrata();
    if (t->active()) t->append();
  });
  connect(BtnEliminaRiga, &QToolButton::clicked, this, [this] {
    ds::MemDataSet* t = TabellaMostrata();
    if (t->active() && !t->isEmpty()) t->remove();
  });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // The tables' panel is already hidden here, so this is the width without it, to which
  // Coefficienti returns.
  adjustSize();
  FLarghezzaStretta = width();
}

TEsteticaPlicheDlg::~TEsteticaPlicheDlg() = default;

estetica::TTabelleDurnin TEsteticaPlicheDlg::Tabelle() const { return {kbmMemDurninM, kbmMemDurninF, kbmMemDurninNorm}; }

ds::MemDataSet* TEsteticaPlicheDlg::TabellaMostrata() const {
  ds::MemDataSet* t[] = {kbmMemDurninM, kbmMemDurninF, kbmMemDurninNorm};
  const int i = ComboTabelle->currentIndex();
  return t[i < 0 || i > 2 ? 0 : i];
}

// isHidden tells whether the panel itself was hidden, so the answer holds even while the dialog is
// not on screen; isVisible would be false then.
bool TEsteticaPlicheDlg::GrigliaVisibile() const { return !PanelTabelle->isHidden(); }

void TEsteticaPlicheDlg::MostraCalcolati() {
  auto testo = [this](const char* f) {
    const ds::Field* field = FMisure.findField(QString::fromLatin1(f));
    return field ? field->asString() : QString();
  };
  LabelSommaPliche->setText(testo("SommaPliche"));
  LabelMassaGrassa->setText(testo("MassaGrassa"));
  LabelMassaMagra->setText(testo("MassaMagra"));
  LabelPesoIdeale->setText(testo("PesoIdeale"));
  LabelGrassoEccesso->setText(testo("GrassoEccesso"));
}

void TEsteticaPlicheDlg::CaricaTabelleDurnin() {
  // The men's table stands for all three, because LeggiTabelleDurnin opens them together. Once
  // open they are not read again, which keeps edits made in the grid; CaricaDaFile closes them to
  // force a new read.
  if (kbmMemDurninM->active()) return;
  const ds::Field* s = FImp.active() ? FImp.findField(QStringLiteral("STRUCT_1")) : nullptr;
  const estetica::TTabelleDurnin t = Tabelle();
  if (s && !s->isNull())
    estetica::LeggiTabelleDurnin(s->asBytes(), t);  // unreadable: empty tables, said by every calculation
  else
    estetica::LeggiTabelleDurnin(QByteArray(), t);
  // Importing posts every row and so sets the tags; cleared here, they mean changes made since the
  // load.
  for (ds::MemDataSet* m : {kbmMemDurninM, kbmMemDurninF, kbmMemDurninNorm}) m->setTag(0);
}

void TEsteticaPlicheDlg::SalvaTabelleDurnin() {
  // Rows still being edited are settled before the tags are read, as a post at this point is what
  // sets them.
  for (ds::MemDataSet* m : {kbmMemDurninM, kbmMemDurninF, kbmMemDurninNorm})
    if (m->active() && m->isEditing()) m->checkBrowseMode();
  if (!kbmMemDurninM->tag() && !kbmMemDurninF->tag() && !kbmMemDurninNorm->tag()) return;
  const QByteArray doc = estetica::ScriviTabelleDurnin(Tabelle());
  if (!FImp.active()) FImp.open();
  if (!FImp.isEditing()) FImp.edit();
  FImp.fieldByName(QStringLiteral("STRUCT_1")).setAsBytes(doc);
  FImp.post();
  // Cleared only after the post, so that a store that throws leaves the tables marked and the next
  // save tries again.
  for (ds::MemDataSet* m : {kbmMemDurninM, kbmMemDurninF, kbmMemDurninNorm}) m->setTag(0);
}

// Calculates without the button once all four folds are in. The button has no such condition:
// Calcola also takes a partial set.
void TEsteticaPlicheDlg::PliceLasciata() {
  for (const char* p : kPliche)
    if (FMisure.fieldByName(QString::fromLatin1(p)).isNull()) return;
  try {
    Calcola();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// The checks on the input come before the row is put into edit, so a rejected value leaves the
// measurement as it was.
void TEsteticaPlicheDlg::Calcola() {
  // 1.
  CaricaTabelleDurnin();
  // 3. - 7.
  std::optional<int> somma;
  // Null folds are skipped: 8, 12 and 20 with the fourth missing give 40. The sum stays empty only
  // when all four are null; a single fold of 0 gives 0, which the lookup lifts to 15.
  for (const char* p : kPliche) {
    const ds::Field& f = FMisure.fieldByName(QString::fromLatin1(p));
    if (!f.isNull()) somma = somma.value_or(0) + f.asInteger();
  }
  const QString peso = FMisure.fieldByName(QStringLiteral("p0")).asString().trimmed();
  if (!peso.isEmpty()) {
    bool ok = false;
    // The weight plays no part in the lookup and may be empty; it is only checked. The comma is
    // replaced in a copy so that the message quotes the text as entered.
    QString(peso).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) throw lm::Error(QStringLiteral("'%1' non è un valore numerico valido").arg(peso));
  }
  const QString sesso = FMisure.fieldByName(QStringLiteral("s")).asString();
  const estetica::TEsitoDurnin esito =
      estetica::CalcolaDurnin(somma, FMisure.fieldByName(QStringLiteral("eta")).asString(), sesso, Tabelle());
  if (!FMisure.isEditing()) FMisure.edit();
  FMisure.fieldByName(QStringLiteral("t1")).setAsString(esito.t1.left(20));
  if (esito.t2) FMisure.fieldByName(QStringLiteral("t2")).setAsString(esito.t2->left(20));
  // 8.
  FMisure.post();
  MostraCalcolati();
  QApplication::beep();
}

void TEsteticaPlicheDlg::Coefficienti() {
  if (GrigliaVisibile()) {
    // Saved before the panel is hidden: if the save throws, the grid stays open with the edits.
    SalvaTabelleDurnin();
    PanelTabelle->hide();
    // The layout is recomputed without the hidden panel first; otherwise its old minimum width
    // could stop the dialog from shrinking.
    layout()->activate();
    resize(FLarghezzaStretta, height());
    return;
  }
  CaricaTabelleDurnin();
  ScegliTabella(ComboTabelle->currentIndex());
  PanelTabelle->show();
  resize(FLarghezzaStretta + kLarghezzaGriglia, height());
}

// The table being left is taken from the model, because the combo already points to the new one
// when the user has chosen it. Its edited row is settled before the model moves on.
void TEsteticaPlicheDlg::ScegliTabella(int i) {
  ds::MemDataSet* shown = qobject_cast<ds::MemDataSet*>(FModel->dataSet());
  if (shown && shown->active() && shown->isEditing()) shown->checkBrowseMode();
  if (ComboTabelle->currentIndex() != i) ComboTabelle->setCurrentIndex(i);
  FModel->setDataSet(TabellaMostrata());
  FModel->setColumns({});
  cxGridDurnin->resizeColumnsToContents();
}

// Exports the stored document, not the tables in memory, so the file holds the coefficients as
// last saved.
void TEsteticaPlicheDlg::SalvaSuFile() {
  const QString name = ui::saveFileName(QStringLiteral("*.xml"), QStringLiteral("*-xml (*.xml)"));
  if (name.isEmpty()) return;
  const ds::Field* s = FImp.active() ? FImp.findField(QStringLiteral("STRUCT_1")) : nullptr;
  if (!s || s->isNull()) return;
  // QSaveFile replaces the target only at commit, so a failed write leaves an existing file
  // intact.
  QSaveFile f(name);
  if (!f.open(QIODevice::WriteOnly) || f.write(s->asBytes()) < 0 || !f.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(name));
}

void TEsteticaPlicheDlg::CaricaDaFile() {
  QString name = ui::openFileName(QString(), QStringLiteral("*-xml (*.xml)"));
  if (name.isEmpty()) return;
  // A name typed without its extension is completed only when no such file exists: "tabelle"
  // becomes "tabelle.xml".
  if (!QFile::exists(name) && !name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) name += QStringLiteral(".xml");
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(name));
  const QByteArray xml = f.readAll();
  // A file that is not a tables document would replace the practice's coefficients.
  if (!estetica::DocumentoDurnin(xml))
    throw lm::Error(QStringLiteral("Il file selezionato non contiene tabelle di Durnin: le tabelle non sono state "
                                   "cambiate"));
  if (!FImp.active()) FImp.open();
  if (!FImp.isEditing()) FImp.edit();
  FImp.fieldByName(QStringLiteral("STRUCT_1")).setAsBytes(xml);
  FImp.post();
  // Closing makes CaricaTabelleDurnin read again instead of returning early. The reload also
  // clears the tags, so a later save does not write older grid contents over the imported
  // document.
  for (ds::MemDataSet* m : {kbmMemDurninM, kbmMemDurninF, kbmMemDurninNorm}) m->close();
  CaricaTabelleDurnin();
  ScegliTabella(ComboTabelle->currentIndex());
}

// accept and reject both end here. A failed save is shown but does not keep the dialog open.
void TEsteticaPlicheDlg::done(int r) {
  // Changed tables are stored whatever the button.
  try {
    SalvaTabelleDurnin();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  QDialog::done(r);
}

bool ApriPliche(TCartelleEstetica& chart) {
  TEsteticaPlicheDlg dlg(&chart, *chart.kbmMemPliche, *chart.IBImpModule, chart.Source(QStringLiteral("DSOperatori")));
  return dlg.exec() == QDialog::Accepted;
}

namespace {
// The constant is never read; its initializer is what matters, as it enters the opener in the
// table of dialogs during static initialization.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("TEsteticaPlicheDlg")] = [](TCartelleEstetica& chart) { return ApriPliche(chart); };
  return true;
}();
}  // namespace
