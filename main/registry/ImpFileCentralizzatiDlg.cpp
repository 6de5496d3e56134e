/*
 * Keeps an in-memory list of centralised files, shows it in a grid and carries the edits back to
 * the configuration database. The constructor loads the list once, and Fill redraws the grid after
 * each change. An added file goes through the data module's open command, has its connection data
 * read from ArecOpen and waits in the list until done saves it on acceptance. Removing a stored
 * row or emptying the list writes at once, so a later cancel does not bring those entries back.
 */
#include "ImpFileCentralizzatiDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DMClt.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "Prompter.h"
#include "dbNameUtils.h"

using centralfiles::TCentralFileRow;

TImpFileCentralizzatiDlg::TImpFileCentralizzatiDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TImpFileCentralizzatiDlg"));
  setWindowTitle(QStringLiteral("Gestione Centralizzata File"));
  Label1 = new QLabel(QStringLiteral("i file pazienti di questa sezione che vengono aggiunti o eliminati sono immediatamente "
                                     "aggiornati anche da tutti i client che hanno lumetra aperto. La memorizzazione "
                                     "avviene in modo cripatato."),
                      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  cxGrid1 = new QTableWidget(0, 2, this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setHorizontalHeaderLabels({QStringLiteral("Host"), QStringLiteral("File")});
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  ButtonBrevi = button("ButtonBrevi", "Aggiungi da file brevi");
  ButtonApri = button("ButtonApri", "Aggiungi un database esistente");
  ButtonElimina = button("ButtonElimina", "Elimina da apertura centralizzata");
  ButtonElimina->setEnabled(false);
  Button1 = button("Button1", "Svuota Elenco");
  Button1->setToolTip(QStringLiteral("Svuota tabella file centralizzati"));
  BtnOk = button("BtnOk", "OK");
  BtnCancel = button("BtnCancel", "Annulla");
  connect(ButtonBrevi, &QPushButton::clicked, this, [this] { AggiungiClick("ActionFileBreve"); });
  connect(ButtonApri, &QPushButton::clicked, this, [this] { AggiungiClick("ActionFileApri"); });
  connect(ButtonElimina, &QPushButton::clicked, this, [this] { EliminaClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cxGrid1, &QTableWidget::itemSelectionChanged, this,
          [this] { ButtonElimina->setEnabled(!cxGrid1->selectedItems().isEmpty()); });

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {ButtonBrevi, ButtonApri, ButtonElimina, Button1}) side->addWidget(b);
  side->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(cxGrid1, 1);
  middle->addLayout(side);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label1);
  l->addLayout(middle, 1);
  l->addLayout(bottom);
  resize(640, 360);

  // Without a connected configuration database the list starts empty. Rows with a stored id come
  // only from this load, so EliminaClick needs the database only after it was connected here.
  if (m_dm.IBDatabaseConfig && m_dm.IBDatabaseConfig->connected()) kbmMemTable1 = centralfiles::Load(*m_dm.IBDatabaseConfig);
  Fill();
}

// Row n of the grid is entry n of kbmMemTable1, and EliminaClick relies on that. Rebuilding
// removes the selected row, so the delete button is set again at the end.
void TImpFileCentralizzatiDlg::Fill() {
  cxGrid1->setRowCount(0);
  for (const TCentralFileRow& r : kbmMemTable1) {
    const int row = cxGrid1->rowCount();
    cxGrid1->insertRow(row);
    cxGrid1->setItem(row, 0, new QTableWidgetItem(r.host));
    cxGrid1->setItem(row, 1, new QTableWidgetItem(r.file));
  }
  ButtonElimina->setEnabled(!cxGrid1->selectedItems().isEmpty());
}

void TImpFileCentralizzatiDlg::AggiungiClick(const char* command) {
  QAction* a = m_dm.Action(QString::fromLatin1(command));
  if (!a->isEnabled() || !a->isVisible()) return;
  // The databases already open are remembered by address, so the one that appears after trigger
  // can be told apart. If nothing new turns up, the method ends without touching the list.
  QSet<const db::Database*> before;
  for (const auto& d : m_dm.listDB) before.insert(d.get());
  a->trigger();
  // The file the command opened (the centralised files of an announcement may join too).
  int opened = -1;
  for (int i = int(m_dm.listDB.size()) - 1; i >= 0 && opened < 0; --i)
    if (!before.contains(m_dm.listDB[size_t(i)].get()) && m_dm.listTR[size_t(i)]->tag() >= 0) opened = i;
  if (opened < 0) return;
  const TRecDatabase rec = *m_dm.ArecOpen;
  bool listed = false;
  // An entry is a duplicate when the path is equal, case included, and the host is equal, case
  // ignored: host "srv " matches a listed "SRV" for the same path, because the new host is trimmed
  // first.
  for (const TCentralFileRow& r : kbmMemTable1)
    if (r.file == rec.fgdb && r.host.compare(rec.host.trimmed(), Qt::CaseInsensitive) == 0) listed = true;
  if (listed) {
    ui::showMessage(QStringLiteral("Il file è già presente in elenco"));
  } else if (centralfiles::ConnectionText(rec.host, rec.fgdb).size() > centralfiles::MaxConnectionChars) {
    ui::showMessage(QStringLiteral("il file ") + rec.fgdb +
                    QStringLiteral(" ha un numero di caratteri troppo alto per essere criptato"));
  } else {
    // NewRowId marks the row as not yet stored, so deleting it again before OK only takes it off
    // the list.
    kbmMemTable1 << TCentralFileRow{rec.host.trimmed(), rec.fgdb, rec.user, rec.pwd, centralfiles::NewRowId};
    isModified = true;
    Fill();
  }
  // The open command only gave the connection data: the file leaves the lists again.
  m_dm.RemoveDataFile(opened);
}

void TImpFileCentralizzatiDlg::EliminaClick() {
  const int row = cxGrid1->currentRow();
  if (row < 0 || row >= kbmMemTable1.size()) return;
  // A row added in this session was never written, so only rows with a stored id are removed from
  // the table.
  if (kbmMemTable1[row].dbId != centralfiles::NewRowId) centralfiles::Remove(*m_dm.IBDatabaseConfig, kbmMemTable1[row].dbId);
  kbmMemTable1.removeAt(row);
  Fill();
}

void TImpFileCentralizzatiDlg::Button1Click() {
  centralfiles::Empty(*m_dm.IBDatabaseConfig);
  kbmMemTable1.clear();
  Fill();
  m_emptied = true;
  // Calls the base version directly, so the saving step of the override is not run for a list that
  // was just emptied.
  QDialog::done(QDialog::Accepted);
}

// Saves only on acceptance, and only when a file was added and the list still has rows: adding one
// file to an empty list and deleting it again leaves nothing to write. After a failed save
// QDialog::done is not reached, so the dialog stays open.
void TImpFileCentralizzatiDlg::done(int r) {
  if (r == QDialog::Accepted && !m_emptied && isModified && !kbmMemTable1.isEmpty()) {
    try {
      centralfiles::Save(*m_dm.IBDatabaseConfig, kbmMemTable1);
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("File centralizzati non salvati: %1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
      ui::error(QStringLiteral("I file centralizzati non sono stati salvati: %1").arg(QString::fromUtf8(e.what())));
      return;  // the list stays, to try again or cancel
    }
  }
  QDialog::done(r);
}
