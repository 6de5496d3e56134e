#include "TherapyForms.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "TerapieFrm.h"

namespace {

void showError(const std::exception& e) { ui::error(ds::errorText(e)); }

}  // namespace

// --- TModTerapieDlg

TModTerapieDlg::TModTerapieDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TModTerapieDlg"));
  setWindowTitle(QStringLiteral("Modifica prestazione"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QWidget(this);
  grid->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
  auto* form = new QFormLayout(grid);
  layout->addWidget(grid);
  // Row name (after "cxDBVerticalGrid1"), field of CLINICA, caption.
  static const char* const rows[][3] = {
      {"Data", "DATA", "Data"},          {"Dente", "DENTE", "Dente"},
      {"TERAPIA", "TERAPIA", "Sigla"},   {"Descrizione", "DESCRIZIONE", "Descrizione"},
      {"Note", "NOTE", "Note"},          {"Operatore", "DOTTORE", "Operatore"},
      {"Tipo", "TIPO", "Tipologia"},     {"Fatto", "FATTO", "Fatto"},
      {"Stato", "STATO", "Stato"},       {"Inserita_da", "INSERITA_DA", "Inserita da"},
      {"DATAFATTO", "DATAFATTO", "Data fatto"},
      {"Diagnosi", "DIAGNOSI", "Diagnosi"}, {"Prezzo", "PREZZO", "Prezzo"},
      {"PrezzoSc", "PREZZOSC", "Prezzo scontato"}};
  ds::DataSet* clin = dmshared::IBClin(*DMClt);
  for (const auto& r : rows) {
    auto* edit = new QLineEdit(grid);
    const QString name = QStringLiteral("cxDBVerticalGrid1") + QString::fromLatin1(r[0]);
    edit->setObjectName(name);
    edit->setProperty("Tag", 0);
    if (clin->active() && clin->findField(QString::fromLatin1(r[1])))
      ds::FieldBinder::bind(edit, clin, QString::fromLatin1(r[1]));
    form->addRow(QString::fromUtf8(r[2]), edit);
    m_rows.insert(name.toUpper(), edit);
    m_names << name;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QStringList TModTerapieDlg::RowNames() const { return m_names; }

void TModTerapieDlg::done(int r) {
  ds::DataSet* clin = dmshared::IBClin(*DMClt);
  if (r == QDialog::Accepted) {
    if (clin->active() && clin->isEditing()) {
      try {
        clin->post();
      } catch (const ds::Abort&) {
        // refused and already told (the row went back to its stored values)
      } catch (const std::exception& e) {
        showError(e);
        return;
      }
    }
  } else if (clin->active() && clin->isEditing()) {
    clin->cancel();
  }
  QDialog::done(r);
}

// --- TTerAllegateDlg

TTerAllegateDlg::TTerAllegateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TTerAllegateDlg"));
  setWindowTitle(QStringLiteral("Prestazioni allegate"));
  auto* layout = new QVBoxLayout(this);
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("cxGrid1"));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* model = new ds::DataSetModel(dmshared::IBClinAll(*DMClt), this);
  model->setColumns({QStringLiteral("TERAPIA"), QStringLiteral("DESCRIZIONE"), QStringLiteral("DOTTORE"),
                     QStringLiteral("FATTO"), QStringLiteral("DATAFATTO"), QStringLiteral("PREZZO")});
  // A main row has a handful of attached rows: list them all at once rather than
  // as the view happens to ask for more.
  while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
  Grid->setModel(model);
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [model](const QModelIndex& i) {
    if (i.isValid()) model->setCurrentRow(i.row());
  });
  layout->addWidget(Grid);
  auto* buttons = new QHBoxLayout;
  Button2 = new QPushButton(QStringLiteral("&Elimina"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  ButtonF = new QPushButton(QStringLiteral("&Fatto/Da fare"), this);
  ButtonF->setObjectName(QStringLiteral("ButtonF"));
  auto* close = new QPushButton(QStringLiteral("&Chiudi"), this);
  buttons->addWidget(Button2);
  buttons->addWidget(ButtonF);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(Button2, &QPushButton::clicked, this, [this] { elimina(); });
  connect(ButtonF, &QPushButton::clicked, this, [this] { fattoDaFare(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TTerAllegateDlg::elimina() {
  ds::DataSet* all = dmshared::IBClinAll(*DMClt);
  if (!all->active() || all->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare l'allegato ") + all->fieldByName(QStringLiteral("DESCRIZIONE")).asString() +
                   QLatin1Char('?')))
    return;
  try {
    all->remove();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    showError(e);
  }
}

void TTerAllegateDlg::fattoDaFare() {
  ds::DataSet* all = dmshared::IBClinAll(*DMClt);
  if (!all->active() || all->isEmpty()) return;
  try {
    const bool done = all->fieldByName(QStringLiteral("FATTO")).asString().trimmed() == QLatin1String("1");
    all->edit();
    all->fieldByName(QStringLiteral("FATTO")).setAsString(done ? QStringLiteral("0") : QStringLiteral("1"));
    ds::Field& date = all->fieldByName(QStringLiteral("DATAFATTO"));
    if (done)
      date.clear();
    else if (date.isNull())
      date.setValue(QDate::currentDate());
    all->post();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    if (all->isEditing()) all->cancel();
    showError(e);
  }
}

// --- the dialog table

namespace {

class TerapieForm : public ITerapieForm {
public:
  TTerapieFrm frm;
  void SetZona(const QString& zone) override { frm.SetZona(zone); }
  void HidePriceRow() override { frm.HidePriceRow(); }
  bool Execute() override { return frm.exec() == QDialog::Accepted; }
};

class ModTerapieDialog : public IModTerapieDialog {
public:
  TModTerapieDlg dlg;
  QStringList RowNames() const override { return dlg.RowNames(); }
  int RowTag(const QString& row) const override {
    QWidget* w = dlg.Row(row);
    return w ? w->property("Tag").toInt() : -1;
  }
  void SetRowEditable(const QString& row, bool editable) override {
    if (auto* e = qobject_cast<QLineEdit*>(dlg.Row(row))) e->setReadOnly(!editable);
  }
  bool RowEditable(const QString& row) const override {
    auto* e = qobject_cast<QLineEdit*>(dlg.Row(row));
    return e && !e->isReadOnly();
  }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

class TerAllegateDialog : public ITerAllegateDialog {
public:
  TTerAllegateDlg dlg;
  void SetDeleteEnabled(bool enabled) override { dlg.Button2->setEnabled(enabled); }
  void SetFattoEnabled(bool enabled) override { dlg.ButtonF->setEnabled(enabled); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

}  // namespace

void RegisterTherapyDialogs() {
  DMDialogs().TerapieFrm = [] { return std::make_unique<TerapieForm>(); };
  DMDialogs().ModTerapie = [] { return std::make_unique<ModTerapieDialog>(); };
  DMDialogs().TerAllegate = [] { return std::make_unique<TerAllegateDialog>(); };
}
