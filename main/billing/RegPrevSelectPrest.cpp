// The quote's treatment choice.
#include "RegPrevSelectPrest.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "SelectPrestColumns.h"
#include "FormSaver.h"
#include "MemDataSet.h"

namespace {

// Key for the stored column layout. The constructor restores under it and accept() saves under it,
// so both must use the same string, and a changed key would no longer find layouts users have
// already stored.
const char* const kLayout = "RegPrevSelectPrestDlg.cxGrid1DBTableView1";

}  // namespace

// Wraps the editor's list in a DataSetModel and a TSelectPrestColumns and shows them in the grid.
// The list is neither copied nor owned: edits land directly in the editor's dataset, so the list
// must outlive the dialog. The sum label follows the dataset's signals rather than the widgets, so
// a price put back by the editor's own handlers is counted too.
TRegPrevSelectPrestDlg::TRegPrevSelectPrestDlg(ds::MemDataSet* list, bool manuale, QWidget* parent)
    : QDialog(parent), m_list(list) {
  setObjectName(QStringLiteral("RegPrevSelectPrestDlg"));
  setWindowTitle(QStringLiteral("Dati economici cartella clinica"));
  resize(900, 500);
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(QStringLiteral("E' possibile includere/escludere e modificare il prezzo di listino"), this));
  root->addWidget(new QLabel(QStringLiteral("delle sole prestazioni non ancora fatturate o pagate"), this));
  auto* sum = new QHBoxLayout;
  sum->addWidget(new QLabel(QStringLiteral("Importo di listino"), this));
  LabelImporto = new QLabel(this);
  LabelImporto->setObjectName(QStringLiteral("LabelImporto"));
  sum->addWidget(LabelImporto);
  sum->addStretch();
  ComboSelezione = new QComboBox(this);
  ComboSelezione->setObjectName(QStringLiteral("ComboSelezione"));
  ComboSelezione->addItems({QStringLiteral("Seleziona tutte le prestazioni"),
                            QStringLiteral("Selezione prest. non convenzionate"),
                            QStringLiteral("Selezione prest. convenzionate")});
  ComboSelezione->hide();
  sum->addWidget(ComboSelezione);
  root->addLayout(sum);

  m_model = new ds::DataSetModel(m_list, this);
  const QStringList cols{QStringLiteral("Fatturare"), QStringLiteral("Prezzo"),  QStringLiteral("PrezzoSC"),
                         QStringLiteral("Dente"),     QStringLiteral("Terapia"), QStringLiteral("Descrizione"),
                         QStringLiteral("Fatto"),     QStringLiteral("Tipo"),    QStringLiteral("Dottore"),
                         QStringLiteral("Convenzione"), QStringLiteral("IDFatt"), QStringLiteral("IDTer"),
                         QStringLiteral("VIEWID")};
  m_model->setColumns(cols);
  m_model->setColumnLabel(QStringLiteral("Prezzo"), QStringLiteral("Pr.Listino"));
  m_model->setColumnLabel(QStringLiteral("PrezzoSC"), QStringLiteral("Pr. Applicato"));
  m_model->setColumnLabel(QStringLiteral("Dente"), QStringLiteral("Zona"));
  m_model->setColumnLabel(QStringLiteral("Dottore"), QStringLiteral("Op."));
  m_model->setColumnLabel(QStringLiteral("Convenzione"), QStringLiteral("Conv."));
  m_model->setColumnLabel(QStringLiteral("IDFatt"), QStringLiteral("Pag."));
  m_model->setColumnLabel(QStringLiteral("VIEWID"), QStringLiteral("Or. St."));
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  // The names passed here are the price columns open to typing: list price alone by default, list
  // and applied price when manuale is set.
  cxGrid1DBTableView1->setModel(new TSelectPrestColumns(m_model, manuale ? QStringList{QStringLiteral("PREZZO"), QStringLiteral("PREZZOSC")} : QStringList{QStringLiteral("PREZZO")}, this));
  cxGrid1DBTableView1->horizontalHeader()->setSectionsMovable(true);
  // Sections exist only once the view has a model, so hiding has to come after setModel. The
  // positions are looked up in cols, which gives 11 for IDTer and 12 for VIEWID, and stay right if
  // columns are added in front.
  cxGrid1DBTableView1->setColumnHidden(int(cols.indexOf(QStringLiteral("IDTer"))), true);
  cxGrid1DBTableView1->setColumnHidden(int(cols.indexOf(QStringLiteral("VIEWID"))), true);
  // Restored after the default hiding, so that a stored layout is applied over the defaults and to
  // existing sections.
  ui::RestoreGridLayout(cxGrid1DBTableView1->horizontalHeader(), QString::fromLatin1(kLayout));
  root->addWidget(cxGrid1DBTableView1, 1);
  auto* bar = new QHBoxLayout;
  ButtonEsci = new QPushButton(QStringLiteral("&Esci"), this);
  ButtonEsci->setObjectName(QStringLiteral("ButtonEsci"));
  bar->addStretch();
  bar->addWidget(ButtonEsci);
  root->addLayout(bar);
  connect(ButtonEsci, &QPushButton::clicked, this, &TRegPrevSelectPrestDlg::accept);
  // Passes on only the user's choices. SetSelezione raises m_setting while it moves the combo, and
  // an empty onSelezione is skipped.
  connect(ComboSelezione, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!m_setting && onSelezione) onSelezione(i);
  });
  for (auto sig : {&ds::DataSet::dataSetChanged, &ds::DataSet::stateChanged}) connect(m_list, sig, this, [this] { updateSum(); });
  connect(m_list, &ds::DataSet::rowChanged, this, [this] { updateSum(); });
  // The signals report later changes only, so the first sum is asked for here.
  updateSum();
}

TRegPrevSelectPrestDlg::~TRegPrevSelectPrestDlg() = default;

// Qt emits currentIndexChanged from inside setCurrentIndex, so the flag needs to be up just for
// that call.
void TRegPrevSelectPrestDlg::SetSelezione(int index) {
  m_setting = true;
  ComboSelezione->setCurrentIndex(index);
  m_setting = false;
}

void TRegPrevSelectPrestDlg::updateSum() {
  // During an edit the label keeps its last sum; the next signal that finds the list active and
  // out of edit refreshes it.
  if (!m_list->active() || m_list->isEditing()) return;
  const Currency sum = SommaDaFatturare(m_list);
  LabelImporto->setText(sum.toString(2, true));
}

// Reached from "Esci". The pending row is posted before the dialog closes, so whoever called
// exec() finds the last change already in the list.
void TRegPrevSelectPrestDlg::accept() {
  ui::SaveGridLayout(cxGrid1DBTableView1->horizontalHeader(), QString::fromLatin1(kLayout));
  if (m_list->isEditing()) m_list->post();
  QDialog::accept();
}

// Gives up just the row being edited. Rows posted earlier stay changed, and the column layout is
// not stored on this path.
void TRegPrevSelectPrestDlg::reject() {
  if (m_list->isEditing()) m_list->cancel();
  QDialog::reject();
}
