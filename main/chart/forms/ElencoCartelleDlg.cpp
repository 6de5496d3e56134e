/*
 * Lists the patient's folders in a table placed above the inherited folder data, and keeps table
 * and folder dataset on the same record. Riempi walks the dataset once to build the rows and the
 * parallel list m_numbers; picking a row later uses that list to locate the folder. The dataset is
 * the shared one of the data module, so each walk has to put its position back. The dialog is
 * reached through a callback registered in DMDialogs.
 */
#include "ElencoCartelleDlg.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "FolderDefaults.h"
#include "SqlDataSet.h"
#include <QSignalBlocker>

namespace {

// A free function because its result feeds the base class constructor, which runs before m_dm is
// set. A MODULO below 1 is read as module 1.
QStringList folderTypes(TDMClt& dm) {
  QStringList out;
  for (const chart::TFolderType& t :
       chart::FolderTypesOfModule(*dmshared::ConfigDatabase(dm), *dmshared::ConfigTransaction(dm),
                                  qMax(1, FieldInt(dmshared::IBCart(dm), "MODULO"))))
    out << t.descrizione;
  return out;
}

// Falls back to the number as text, so a folder of module 7 without a listed name shows "7".
QString moduleName(TDMClt& dm, int module) {
  for (const auto& [number, name] : chart::ModuleNames(*dmshared::ConfigDatabase(dm), *dmshared::ConfigTransaction(dm)))
    if (number == module) return name;
  return QString::number(module);
}

}  // namespace

TElencoCartelleDlg::TElencoCartelleDlg(TDMClt& dm, QWidget* parent)
    : TCartelleDlg(*dmshared::IBCart(dm), folderTypes(dm), parent), m_dm(dm) {
  setObjectName(QStringLiteral("ElencoCartelleDlg"));
  setWindowTitle(QStringLiteral("Elenco Cartelle"));
  cxGrid1DBTableView1 = new QTableWidget(0, 6, this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setHorizontalHeaderLabels({QStringLiteral("Chiusa"), QStringLiteral("Saldo aperto"),
                                                  QStringLiteral("Aperta il"), QStringLiteral("Tipo"),
                                                  QStringLiteral("Chiusa il"), QStringLiteral("Modulo")});
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
  // Index 0 puts the table above the widgets the base class has already laid out; stretch 1 lets
  // it take spare height.
  if (auto* lay = qobject_cast<QVBoxLayout*>(layout())) lay->insertWidget(0, cxGrid1DBTableView1, 1);
  connect(cxGrid1DBTableView1, &QTableWidget::currentCellChanged, this, [this](int row) {
    // Row is -1 when the table loses its current cell, and m_numbers is already empty while Riempi
    // clears the rows.
    if (row < 0 || row >= m_numbers.size()) return;
    ds::DataSet* folder = dmshared::IBCart(m_dm);
    // Moving the dataset would disturb an edit in progress, so the selection is ignored until it
    // ends.
    if (folder->isEditing()) return;
    folder->locate(QStringLiteral("NUMERO_CARTELLA"), m_numbers[row]);
  });
  Riempi();
}

void TElencoCartelleDlg::Riempi() {
  ds::DataSet* folder = dmshared::IBCart(m_dm);
  // Emptied before the rows, so a signal sent by setRowCount finds no number to locate.
  m_numbers.clear();
  cxGrid1DBTableView1->setRowCount(0);
  if (!folder->active()) return;
  const ds::Bookmark at = folder->bookmark();
  int current = -1;
  const int currentNumber = FieldInt(folder, "NUMERO_CARTELLA");
  for (folder->first(); !folder->eof(); folder->next()) {
    const int row = cxGrid1DBTableView1->rowCount();
    cxGrid1DBTableView1->insertRow(row);
    const bool closed = FieldText(folder, "DISATTIVA") == QLatin1String("1");
    ds::Field* balance = folder->findField(QStringLiteral("SALDOTOT"));
    const QStringList cells{closed ? QStringLiteral("Sì") : QString(),
                            balance ? balance->asCurrency().toString(2) : QString(),
                            folder->fieldByName(QStringLiteral("DATA_APERTURA")).asString(), FieldText(folder, "TIPO"),
                            folder->fieldByName(QStringLiteral("DATA_CHIUSURA")).asString(),
                            moduleName(m_dm, FieldInt(folder, "MODULO"))};
    for (int c = 0; c < cells.size(); ++c) cxGrid1DBTableView1->setItem(row, c, new QTableWidgetItem(cells[c]));
    const int number = FieldInt(folder, "NUMERO_CARTELLA");
    if (number == currentNumber) current = row;
    // Appended once per inserted row, so m_numbers[row] stays the folder of that row.
    m_numbers << number;
  }
  if (folder->bookmarkValid(at)) folder->gotoBookmark(at);
  if (current >= 0) {
    // The dataset already stands on this folder; the blocked signal avoids a needless locate.
    const QSignalBlocker block(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setCurrentCell(current, 0);
  }
}

void TElencoCartelleDlg::showEvent(QShowEvent* e) {
  // The base handler goes first, so the flag is false whatever it did.
  TCartelleDlg::showEvent(e);
  dmshared::SetOperating(m_dm, false);
}

void RegisterFolderListDialog() {
  DMDialogs().ElencoCartelle = [] {
    // Tested at each call, since the data module may not exist when the callback is registered.
    if (!DMClt) return;
    TElencoCartelleDlg dlg(*DMClt);
    dlg.exec();
  };
}
