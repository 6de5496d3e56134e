/*
 * Lays out one row of amounts as a read-only table, one line per kind of amount, with the body's
 * figure beside the patient's. The constructor reads every cell once from the dataset it is given,
 * so a later change to that row does not reach an open dialog. Both buttons close it as accepted,
 * and the stampa flag is what tells them apart.
 */
#include "RiepContEntePaz.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DataSet.h"
#include "RegPagWidgets.h"

TRiepContEntePazDlg::TRiepContEntePazDlg(ds::DataSet* quadro, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RiepContEntePazDlg"));
  setWindowTitle(QStringLiteral("Riepilogo Ente/Paziente"));
  struct Row {
    const char* caption;
    const char* ente;
    const char* paz;
  };
  // Field names are paired with their caption here, and nullptr marks a side with no amount:
  // "Deposito" exists for the patient only, so its left cell stays blank. The table size and the
  // fill loop both use 7, so a new entry has to change them too.
  const Row rows[] = {{"Fatturato", "FatEnte", "FatPaz"},
                      {"Pagato", "PagEnte", "PagPaz"},
                      {"da Pagare", "FatDaPagEnte", "FatDaPagPaz"},
                      {"Prest Fatte", "PrestFatteEnte", "PrestFattePaz"},
                      {"Prest da fare", "PrestDafareEnte", "PrestDafarePaz"},
                      {"Deposito", nullptr, "Deposito"},
                      {"Saldo Prest.", "SaldoPrestEnte", "SaldoPrestPaz"}};
  cxVerticalGrid1 = new QTableWidget(7, 2, this);
  cxVerticalGrid1->setObjectName(QStringLiteral("cxVerticalGrid1"));
  cxVerticalGrid1->setHorizontalHeaderLabels({QStringLiteral("Ente"), QStringLiteral("Paziente")});
  cxVerticalGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With a null, closed or empty dataset the captions still appear and no field is read; the cells
  // are just blank.
  const bool has = quadro && quadro->active() && !quadro->isEmpty();
  auto cell = [&](const char* field) {
    auto* item = new QTableWidgetItem(field && has ? billing::MoneyOf(quadro, QString::fromLatin1(field)).toString(2, true) : QString());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
  };
  QStringList captions;
  for (int i = 0; i < 7; ++i) {
    captions << QString::fromLatin1(rows[i].caption);
    cxVerticalGrid1->setItem(i, 0, cell(rows[i].ente));
    cxVerticalGrid1->setItem(i, 1, cell(rows[i].paz));
  }
  cxVerticalGrid1->setVerticalHeaderLabels(captions);
  cxVerticalGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnStampa = new QPushButton(QStringLiteral("Stampa"), this);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnStampa);
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxVerticalGrid1);
  lay->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnStampa, &QPushButton::clicked, this, [this] {
    // Set before accept(), so the flag already holds when the accepted and finished signals go
    // out.
    stampa = true;
    accept();
  });
  resize(420, 300);
}
