/*
 * Lets the user choose which treatments go on the invoice, working directly on the editor's own
 * in-memory list rather than on a copy. A choice in either combo box is written back to the
 * editor, which then rebuilds that list, while a ticked row is simply posted. Both paths end in
 * UpdateSums, which refreshes the two amounts shown. The public Ricalcola flags are only raised
 * here, never lowered, so the caller can read them once the dialog has closed.
 */
#include "RegFatSelectPrest.h"

#include <QComboBox>
#include <cmath>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMCltFields.h"
#include "FormSaver.h"
#include "MemDataSet.h"
#include "PrezziStruct.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "SelectPrestColumns.h"
#include "SqlDataSet.h"

namespace {

// Key under which the column layout is both saved and restored; changing it orphans the layouts
// users already have.
const char* const kLayout = "RegFatSelectPrestDlg.cxGrid1";

Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

}  // namespace

TRegFatSelectPrestDlg::TRegFatSelectPrestDlg(TRegFatDlg& editor) : QDialog(&editor), m_editor(editor) {
  setObjectName(QStringLiteral("RegFatSelectPrestDlg"));
  setWindowTitle(LoadLocalizedString(46936));
  resize(860, 480);
  TDMClt& dm = *DMClt;
  // UpdateSums later asks this same price object for the discounted amount, so the current
  // folder's prices are loaded before any sum is worked out.
  if (dmshared::IBCart(dm)->active() && !dmshared::IBCart(dm)->isEmpty())
    dmshared::ps(dm).SetPrezziCartella(*dmshared::IBCart(dm));
  // The folder's stored estimate is the baseline: RicalcolaPrev stays false until the sum of the
  // list differs from it.
  prev = amountOf(dmshared::IBCart(dm), "PREVENTIVO");
  cfatte = amountOf(dmshared::IBCart(dm), "CUREFATTE");
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* sums = new QFormLayout;
  LabelListino = new QLabel(prev.toString(2, true), this);
  LabelListino->setObjectName(QStringLiteral("LabelListino"));
  LabelDaFatturare = new QLabel(amountOf(dmshared::IBCart(dm), "PREVTOTSCONT").toString(2, true), this);
  LabelDaFatturare->setObjectName(QStringLiteral("LabelDaFatturare"));
  sums->addRow(LoadLocalizedString(46950), LabelListino);
  sums->addRow(LoadLocalizedString(46951), LabelDaFatturare);
  top->addLayout(sums);
  top->addStretch();
  auto* choices = new QFormLayout;
  ComboMostra = new QComboBox(this);
  ComboMostra->setObjectName(QStringLiteral("ComboMostra"));
  ComboMostra->addItems({QStringLiteral("Fatte non fatturate"), QStringLiteral("Tutte non fatturate"), QStringLiteral("Tutte")});
  ComboMostra->setCurrentIndex(qBound(0, editor.showAllPrest, 2));
  ComboCartelle = new QComboBox(this);
  ComboCartelle->setObjectName(QStringLiteral("ComboCartelle"));
  ComboCartelle->addItems({QStringLiteral("Cartella clinica corrente"), QStringLiteral("Tutte le cartelle cliniche aperte")});
  ComboCartelle->setCurrentIndex(qBound(0, editor.showCurCiclo, 1));
  choices->addRow(QStringLiteral("Mostra Prestazioni"), ComboMostra);
  choices->addRow(QString(), ComboCartelle);
  top->addLayout(choices);
  root->addLayout(top);

  m_model = new ds::DataSetModel(editor.kbmMemTableList, this);
  const char* const cols[] = {"Convenzione", "Dente", "Descrizione", "Dottore", "Fatto",
                              "Fatturare",   "IDTer", "Prezzo",      "Terapia", "Tipo"};
  QStringList names;
  for (const char* c : cols) names << QString::fromLatin1(c);
  m_model->setColumns(names);
  // Captions are consecutive string ids in the order of cols, from 46937 for "Convenzione" to
  // 46946 for "Tipo"; inserting or moving a column shifts the captions after it.
  for (int i = 0; i < int(std::size(cols)); ++i) m_model->setColumnLabel(names[i], LoadLocalizedString(46937 + i));
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setModel(new TSelectPrestColumns(m_model, {}, this));
  cxGrid1->setColumnHidden(int(names.indexOf(QStringLiteral("IDTer"))), true);
  cxGrid1->horizontalHeader()->setSectionsMovable(true);
  ui::RestoreGridLayout(cxGrid1->horizontalHeader(), QString::fromLatin1(kLayout));
  root->addWidget(cxGrid1, 1);
  auto* bar = new QHBoxLayout;
  ButtonEsci = new QPushButton(LoadLocalizedString(46949), this);
  ButtonEsci->setObjectName(QStringLiteral("ButtonEsci"));
  bar->addStretch();
  bar->addWidget(ButtonEsci);
  root->addLayout(bar);
  connect(ButtonEsci, &QPushButton::clicked, this, &TRegFatSelectPrestDlg::accept);
  // The choices are stored in the editor before CreaElenco runs and are read back the next time
  // the dialog opens. m_setting turns away a nested call while the list is being rebuilt.
  auto rebuild = [this] {
    if (m_setting) return;
    m_editor.showAllPrest = ComboMostra->currentIndex();
    m_editor.showCurCiclo = ComboCartelle->currentIndex();
    m_setting = true;
    m_editor.CreaElenco();
    m_setting = false;
    RicalcolaLinee = true;
    UpdateSums();
  };
  // The activated signal fires only on a user's choice, so setting the initial indexes above does
  // not rebuild the list.
  connect(ComboMostra, &QComboBox::activated, this, rebuild);
  connect(ComboCartelle, &QComboBox::activated, this, rebuild);
  // A tick is posted at once; the sums follow.
  connect(
      editor.kbmMemTableList, &ds::DataSet::rowChanged, this,
      [this] {
        if (m_editor.kbmMemTableList->isEditing()) m_editor.kbmMemTableList->post();
        if (!m_setting) UpdateSums();
      },
      Qt::QueuedConnection);
}

// Leaves the amounts alone while a row is still being edited, and when the sum is unchanged, so
// repeated row signals cost little and do not raise RicalcolaPrev.
void TRegFatSelectPrestDlg::UpdateSums() {
  ds::MemDataSet* list = m_editor.kbmMemTableList;
  if (!list->active() || list->isEditing()) return;
  const Currency sum = SommaDaFatturare(list);
  if (sum == prev) return;
  prev = sum;
  LabelListino->setText(prev.toString(2, true));
  const Currency discounted = dmshared::ps(*DMClt).ScontaSingoloImporto(prev);
  // Rounds to cents with halves going up: 10.125 becomes 1012.5, then 1013 after adding 0.5 and
  // truncating, and shows as 10.13.
  LabelDaFatturare->setText(Currency::fromDouble(std::trunc(discounted.toDouble() * 100 + 0.5) / 100).toString(2, true));
  RicalcolaPrev = true;
}

void TRegFatSelectPrestDlg::accept() {
  ui::SaveGridLayout(cxGrid1->horizontalHeader(), QString::fromLatin1(kLayout));
  if (m_editor.kbmMemTableList->isEditing()) m_editor.kbmMemTableList->post();
  QDialog::accept();
}

// Only the edit still pending is dropped; ticks already posted stay in the editor's list, and the
// column layout is not saved.
void TRegFatSelectPrestDlg::reject() {
  if (m_editor.kbmMemTableList->isEditing()) m_editor.kbmMemTableList->cancel();
  QDialog::reject();
}
