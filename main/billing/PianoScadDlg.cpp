/*
 * Turns an amount, an advance, a count and a frequency into rows of due dates, shows them in a
 * grid and hands them to the data module for storing. Changing one of those inputs runs
 * CalcolaRata, which refills the instalment box. Calcola reads the boxes, has ComputePlan build
 * the rows and replaces the content of m_plan; Memorizza passes that same table to
 * MemorizzaScadenze. Later changes in the boxes therefore reach the stored rows only after another
 * Calcola. TPianoScadDlg wraps the frame, and RegisterPlanDialogs publishes it to the rest of the
 * program as a factory.
 */
#include "PianoScadDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <iterator>

#include "DMShared.h"
#include "money/Money.h"
#include "SqlDataSet.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "MemDataSet.h"
#include "PaymentRules.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegPagWidgets.h"

using namespace billing;

TFramePianScad::TFramePianScad(QWidget* parent) : QWidget(parent), m_plan(std::make_unique<ds::MemDataSet>()) {
  setObjectName(QStringLiteral("FramePianScad1"));
  m_plan->setObjectName(QStringLiteral("kbmMemTable1"));
  m_plan->addField(QStringLiteral("Data"), ds::FieldType::Date);
  m_plan->addField(QStringLiteral("Descrizione"), ds::FieldType::String, 120);
  m_plan->addField(QStringLiteral("Importo"), ds::FieldType::Currency);
  m_plan->addField(QStringLiteral("Numero"), ds::FieldType::String, 20);
  m_plan->addField(QStringLiteral("Intestazione"), ds::FieldType::String, 20);
  m_plan->open();

  dxEditImporto = MakeLineEdit(this, QStringLiteral("dxEditImporto"));
  dxEditAcconto = MakeLineEdit(this, QStringLiteral("dxEditAcconto"));
  cxDateEditAcconto = MakeDateEdit(this, QStringLiteral("cxDateEditAcconto"));
  cxSpinEditNumRate = new QSpinBox(this);
  cxSpinEditNumRate->setObjectName(QStringLiteral("cxSpinEditNumRate"));
  cxSpinEditNumRate->setRange(-999, 999);  // a negative count typed is set back to 0
  cxComboBoxFrequenza = new QComboBox(this);
  cxComboBoxFrequenza->setObjectName(QStringLiteral("cxComboBoxFrequenza"));
  cxComboBoxFrequenza->addItems(PlanFrequencies());
  // Selected while no signal is connected yet, so this does not run CalcolaRata. Calcola passes
  // the index itself to ComputePlan, so the order of PlanFrequencies is part of the meaning.
  cxComboBoxFrequenza->setCurrentIndex(4);
  dxEditRata = MakeLineEdit(this, QStringLiteral("dxEditRata"));
  cxDateEditInizio = MakeDateEdit(this, QStringLiteral("cxDateEditInizio"));
  EditDescrizione = MakeLineEdit(this, QStringLiteral("EditDescrizione"), 60);
  cxComboBoxIntest = new QComboBox(this);
  cxComboBoxIntest->setObjectName(QStringLiteral("cxComboBoxIntest"));
  LabelIntest = new QLabel(QStringLiteral("Intest. Fisc."), this);
  RadioButtonRate = new QRadioButton(this);
  RadioButtonRate->setObjectName(QStringLiteral("RadioButtonRate"));
  RadioButtonRate->setChecked(true);
  RadioButtonCure = new QRadioButton(this);
  RadioButtonCure->setObjectName(QStringLiteral("RadioButtonCure"));
  ButtonCalcola = new QPushButton(this);
  ButtonCalcola->setObjectName(QStringLiteral("ButtonCalcola"));
  ButtonMemorizza = new QPushButton(this);
  ButtonMemorizza->setObjectName(QStringLiteral("ButtonMemorizza"));
  // Stays disabled until Calcola has filled the table once.
  ButtonMemorizza->setEnabled(false);
  m_model = new ds::DataSetModel(m_plan.get(), this);
  // Numero and Intestazione stay out of the grid, but they are in the table that Memorizza hands
  // over.
  m_model->setColumns({QStringLiteral("Data"), QStringLiteral("Descrizione"), QStringLiteral("Importo")});
  cxGridPiano = new QTableView(this);
  cxGridPiano->setObjectName(QStringLiteral("cxGridPiano"));
  cxGridPiano->setModel(m_model);
  cxGridPiano->horizontalHeader()->setStretchLastSection(true);
  LabelSomma = new QLabel(this);
  LabelSomma->setObjectName(QStringLiteral("LabelSomma"));

  auto* g = new QGridLayout;
  // Each call appends its label to m_labels, and Localize gives out the texts by position in that
  // list. A new call, or a change in their order, needs the same change in its texts array.
  auto add = [&](int row, int col, QWidget* w) {
    auto* l = new QLabel(this);
    l->setBuddy(w);
    m_labels << l;
    g->addWidget(l, row, col);
    g->addWidget(w, row, col + 1);
  };
  add(0, 0, dxEditImporto);
  add(1, 0, dxEditAcconto);
  add(1, 2, cxDateEditAcconto);
  add(2, 0, cxSpinEditNumRate);
  add(2, 2, cxComboBoxFrequenza);
  // Added before the instalment although it sits one row lower: the order of the calls, not the
  // row, picks the text. This label is number 5 in the list and gets 46260, the instalment is
  // number 6 and gets 46261.
  add(4, 0, EditDescrizione);
  add(3, 0, dxEditRata);
  add(3, 2, cxDateEditInizio);
  g->addWidget(LabelIntest, 5, 0);
  g->addWidget(cxComboBoxIntest, 5, 1);
  g->addWidget(RadioButtonRate, 6, 0, 1, 4);
  g->addWidget(RadioButtonCure, 7, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonCalcola);
  buttons->addWidget(ButtonMemorizza);
  buttons->addStretch();
  auto* footer = new QHBoxLayout;
  footer->addStretch();
  footer->addWidget(LabelSomma);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(g);
  lay->addLayout(buttons);
  lay->addWidget(cxGridPiano, 1);
  lay->addLayout(footer);

  // Without a data module the combo stays empty, and Calcola then passes an empty heading.
  if (DMClt) FillCombo(cxComboBoxIntest, dmshared::IBIntestazioni(*DMClt), QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"), false);
  // With a single heading there is nothing to choose, so the combo is hidden; Calcola still takes
  // the heading from its current entry.
  const bool several = cxComboBoxIntest->count() > 1;
  LabelIntest->setVisible(several);
  cxComboBoxIntest->setVisible(several);
  const QDate today = QDate::currentDate();
  cxDateEditAcconto->setDate(today);
  cxDateEditInizio->setDate(today);

  // textEdited comes from the user's typing only, not from setText, so code that fills these boxes
  // has to call CalcolaRata itself, as SetImporto does.
  for (QLineEdit* e : {dxEditImporto, dxEditAcconto})
    connect(e, &QLineEdit::textEdited, this, [this] { CalcolaRata(); });
  connect(cxSpinEditNumRate, &QSpinBox::valueChanged, this, [this] { CalcolaRata(); });
  // The frequency takes no part in the instalment amount, but with a non-zero amount a change here
  // still replaces a typed instalment with the computed one.
  connect(cxComboBoxFrequenza, &QComboBox::currentIndexChanged, this, [this] { CalcolaRata(); });
  // Marks the instalment as the user's own; Calcola then tells ComputePlan that it was not
  // computed.
  connect(dxEditRata, &QLineEdit::textEdited, this, [this] {
    if (!isAuto) m_instalmentTyped = true;
  });
  connect(ButtonCalcola, &QPushButton::clicked, this, &TFramePianScad::Calcola);
  connect(ButtonMemorizza, &QPushButton::clicked, this, &TFramePianScad::Memorizza);
  Localize();
  UpdateSum();
}

// Defined here because the header only forward-declares ds::MemDataSet, and unique_ptr needs the
// complete type to delete it.
TFramePianScad::~TFramePianScad() = default;

// Runs in the constructor and again at each exec of the dialog, so it must only set texts and
// leave the entered values alone.
void TFramePianScad::Localize() {
  ButtonCalcola->setText(LoadLocalizedString(46251));
  ButtonCalcola->setToolTip(LoadLocalizedString(46252));
  ButtonMemorizza->setText(LoadLocalizedString(46253));
  ButtonMemorizza->setToolTip(LoadLocalizedString(46254));
  cxComboBoxFrequenza->setToolTip(LoadLocalizedString(46255));
  // The labels in the order they were made: amount, advance, its date, count,
  // frequency, description, instalment, first date.
  const int texts[] = {46256, 46257, 46262, 46258, 46259, 46260, 46261, 46263};
  for (int i = 0; i < m_labels.size() && i < int(std::size(texts)); ++i) m_labels[i]->setText(LoadLocalizedString(texts[i]));
  RadioButtonRate->setText(LoadLocalizedString(46264));
  RadioButtonCure->setText(LoadLocalizedString(46265));
  m_model->setColumnLabel(QStringLiteral("Data"), LoadLocalizedString(47352));
  m_model->setColumnLabel(QStringLiteral("Descrizione"), LoadLocalizedString(47353));
  m_model->setColumnLabel(QStringLiteral("Importo"), LoadLocalizedString(47354));
}

// An empty box is a valid zero. Unreadable text also returns zero but sets ok to false, so a
// caller that passes no ok cannot tell the two apart.
Currency TFramePianScad::Amount(QLineEdit* e, bool* ok) const {
  bool good = true;
  const QString t = e->text().trimmed();
  const Currency c = t.isEmpty() ? Currency() : Currency::fromString(t, &good);
  if (ok) *ok = good;
  return good ? c : Currency();
}

void TFramePianScad::SetImporto(Currency amount) {
  dxEditImporto->setText(amount.toString(2));
  CalcolaRata();
}

// Refills the instalment box from amount, advance and count. It reads the amounts without ok, so
// half-typed text counts as zero and brings up no message while the user is typing.
void TFramePianScad::CalcolaRata() {
  if (isAuto) return;
  // setValue emits valueChanged, which calls this method again; the flag makes that inner call
  // return at once. With -3 typed, the box goes to 0, the nested call does nothing and the outer
  // one goes on with a count of 0.
  isAuto = true;
  if (cxSpinEditNumRate->value() < 0) cxSpinEditNumRate->setValue(0);
  isAuto = false;
  const Currency amount = Amount(dxEditImporto);
  // With a zero or unreadable amount the instalment box and m_instalmentTyped stay as they were.
  if (amount.isZero()) return;
  isAuto = true;
  dxEditRata->setText(InstalmentAmount(amount, Amount(dxEditAcconto), cxSpinEditNumRate->value()).toString(2));
  // The box now holds a computed value, so an instalment typed earlier no longer counts as typed.
  m_instalmentTyped = false;
  isAuto = false;
}

void TFramePianScad::UpdateSum() {
  Currency sum;
  const int c = m_plan->fieldByName(QStringLiteral("Importo")).index();
  // Reads the rows by index and so does not need to move the table's current row.
  for (int i = 0; i < m_plan->fetchedCount(); ++i) sum += CurrencyOf(m_plan->valueAt(i, c));
  LabelSomma->setText(sum.toString(2, true));
}

void TFramePianScad::Calcola() {
  PlanInput in;
  bool okAmount = true, okAdvance = true, okInstalment = true;
  in.amount = Amount(dxEditImporto, &okAmount);
  in.advance = Amount(dxEditAcconto, &okAdvance);
  in.instalment = Amount(dxEditRata, &okInstalment);
  // Only unreadable text stops here; empty boxes go on as zero, and ComputePlan decides whether
  // the input makes a plan.
  if (!okAmount || !okAdvance || !okInstalment) {
    ui::showMessage(QStringLiteral("Importo non valido: indicare un importo in euro."));
    return;
  }
  in.advanceDate = DateOfEdit(cxDateEditAcconto);
  in.count = cxSpinEditNumRate->value();
  in.frequency = cxComboBoxFrequenza->currentIndex();
  in.instalmentComputed = !m_instalmentTyped;
  in.first = DateOfEdit(cxDateEditInizio);
  in.description = EditDescrizione->text();
  in.numero = numero;
  in.heading = cxComboBoxIntest->currentData().toString();
  const PlanResult plan = ComputePlan(in);
  // Zero means that a plan was made; another value is the number of the localized text that says
  // why not.
  if (plan.message) {
    ui::showMessage(LoadLocalizedString(plan.message));
    return;
  }
  // Emptied only once a new plan exists, so refused input leaves the previous rows in place and
  // still storable.
  m_plan->emptyTable();
  for (const PlanRow& r : plan.rows) {
    m_plan->append();
    m_plan->fieldByName(QStringLiteral("Data")).setAsDate(r.data);
    m_plan->fieldByName(QStringLiteral("Descrizione")).setAsString(r.descrizione);
    m_plan->fieldByName(QStringLiteral("Importo")).setAsCurrency(r.importo);
    m_plan->fieldByName(QStringLiteral("Numero")).setAsString(r.numero);
    m_plan->fieldByName(QStringLiteral("Intestazione")).setAsString(r.intestazione);
    m_plan->post();
  }
  m_plan->first();
  UpdateSum();
  ButtonMemorizza->setEnabled(true);
}

void TFramePianScad::Memorizza() {
  if (!DMClt || m_plan->isEmpty()) return;
  // A row still being edited is posted first, so that its values are in the table when it is
  // stored.
  if (m_plan->isEditing()) m_plan->post();
  // Stays false when the call throws: ds::Abort ends quietly, other errors are shown, and neither
  // gets the confirmation.
  bool stored = false;
  try {
    stored = dmshared::Money(*DMClt).MemorizzaScadenze(*m_plan, RadioButtonRate->isChecked());
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  // Told only when the due dates were written (Cancel or a failure stores nothing).
  if (stored) ui::showMessage(LoadLocalizedString(45063));
}

TPianoScadDlg::TPianoScadDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PianoScadDlg"));
  FramePianScad1 = new TFramePianScad(this);
  BtnEsci = new QPushButton(this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnEsci);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(FramePianScad1, 1);
  lay->addLayout(buttons);
  resize(640, 560);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
}

// The texts are loaded at each opening instead of in the constructor, so a dialog kept between
// openings follows a change of language.
int TPianoScadDlg::exec() {
  setWindowTitle(LoadLocalizedString(46860));
  BtnEsci->setText(LoadLocalizedString(46861));
  FramePianScad1->Localize();
  return QDialog::exec();
}

namespace {

// Holds the dialog by value and without a parent, so the window and its computed plan live exactly
// as long as this object.
class PianoScadDialog : public IPianoScadDialog {
public:
  TPianoScadDlg dlg;
  void SetImporto(Currency amount) override { dlg.FramePianScad1->SetImporto(amount); }
  // Tells how the dialog was closed, not whether due dates were stored: Memorizza writes them
  // while the dialog is still open.
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

}  // namespace

// Has to run before PianoScad is first used; each call of the factory builds a fresh dialog with
// an empty plan.
void RegisterPlanDialogs() {
  DMDialogs().PianoScad = [] { return std::make_unique<PianoScadDialog>(); };
}
