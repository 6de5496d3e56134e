/*
 * Builds the cloud settings dialog and stores each change as soon as it is made. The constructor
 * creates the controls with the settings disabled; showing the dialog runs FormShow, which fills
 * and enables them from RecordStudio() if a practice login is known. Each change handler then
 * updates the record and calls the matching DMWClient() write. While FormShow loads a value, the
 * control's Tag property is 1, which tells the handler to ignore the change. The service buttons
 * only check rights and refresh their own state.
 */
#include "WebClientLMConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "DatabaseDlg.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "TimeUtils.h"
#include "WebClientRegistra.h"
#include "WebClientModule.h"
#include "WebClientRegistraRules.h"
#include "dbNameUtils.h"
#include "Named.h"

// Disables whichever buttons are given and skips null pointers. Note the parameter order: stop
// comes before start, and the callers here pass them that way.
void TServiceControler::VerificaServizio(QPushButton* install, QPushButton* remove, QPushButton* stop,
                                         QPushButton* start) const {
  for (QPushButton* b : {install, remove, stop, start})
    if (b) b->setEnabled(false);
}

TLMConfigDlg::TLMConfigDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LMConfigDlg"));
  setWindowTitle(QStringLiteral("Configurazione di Lumetra per il Cloud"));
  GroupBoxSincro = new QGroupBox(QStringLiteral("Informazioni di Lumetra che verrano portate automaticamente sul Cloud"), this);
  GroupBoxSincro->setObjectName(QStringLiteral("GroupBoxSincro"));
  GroupBoxSincro->setEnabled(false);
  // The order matters: caption i belongs to character i of Sincronizza, as FormShow reads it.
  // Immagini, at index 2, is the third character.
  const char* const captions[5] = {"Dettaglio Cartella clinica", "Appuntamenti", "Immagini", "Documenti", "Pagamenti "};
  auto* gs = new QVBoxLayout(GroupBoxSincro);
  for (int i = 0; i < 5; ++i) {
    CBSincro[i] = new QCheckBox(QString::fromLatin1(captions[i]), GroupBoxSincro);
    // Object names count from 1, the array from 0: CBSincro[0] is named CBSincro1.
    CBSincro[i]->setObjectName(QStringLiteral("CBSincro%1").arg(i + 1));
    gs->addWidget(CBSincro[i]);
    connect(CBSincro[i], &QCheckBox::clicked, this, Guarded([this] { CBSincro1Click(); }));
  }
  CBTipoInvio = new QComboBox(this);
  CBTipoInvio->setObjectName(QStringLiteral("CBTipoInvio"));
  // The item's index is the value stored in TIPOINVIO, so the order must stay: 0 makes the queue
  // writers send at once, 1 leaves the records queued.
  CBTipoInvio->addItems({QStringLiteral("Invio immediato dal PC client (raccomdandato)"),
                         QStringLiteral("Invio tramite servizio dal server")});
  CBTipoInvio->setEnabled(false);
  connect(CBTipoInvio, &QComboBox::activated, this, Guarded([this] { CBTipoInvioCloseUp(); }));
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(-1000000, 1000000);  // no bounds of its own
  // valueChanged also fires when the program sets the value, unlike clicked and activated on the
  // controls above, so here the Tag check in the handler is essential.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, Guarded([this] { SpinEdit1Change(); }));
  ListBoxAg = new QListWidget(this);
  ListBoxAg->setObjectName(QStringLiteral("ListBoxAg"));
  SpeedButtonAdd = new QToolButton(this);
  SpeedButtonAdd->setObjectName(QStringLiteral("SpeedButtonAdd"));
  SpeedButtonAdd->setText(QStringLiteral("+"));
  SpeedButtonAdd->setToolTip(QStringLiteral("Aggiungi database"));
  SpeedButtonDel = new QToolButton(this);
  SpeedButtonDel->setObjectName(QStringLiteral("SpeedButtonDel"));
  SpeedButtonDel->setText(QStringLiteral("-"));
  SpeedButtonDel->setToolTip(QStringLiteral("Rimuovi database"));
  connect(SpeedButtonAdd, &QToolButton::clicked, this, Guarded([this] { SpeedButtonAddClick(); }));
  connect(SpeedButtonDel, &QToolButton::clicked, this, Guarded([this] { SpeedButtonDelClick(); }));

  GBServiceCloud = new QGroupBox(QStringLiteral("Stato di Avvio del servizio invio dati e notifiche su Cloud"), this);
  GBServiceCloud->setObjectName(QStringLiteral("GBServiceCloud"));
  BtSvcInstallCloud = ui::Named<QPushButton>("BtSvcInstallCloud", QStringLiteral("Installa"), GBServiceCloud);
  BtSvcUnInstallCloud = ui::Named<QPushButton>("BtSvcUnInstallCloud", QStringLiteral("Rimuovi"), GBServiceCloud);
  BtnSvcStartCloud = ui::Named<QPushButton>("BtnSvcStartCloud", QStringLiteral("Avvia"), GBServiceCloud);
  BtnSvcStopCloud = ui::Named<QPushButton>("BtnSvcStopCloud", QStringLiteral("Ferma"), GBServiceCloud);
  for (QPushButton* b : {BtSvcInstallCloud, BtSvcUnInstallCloud, BtnSvcStartCloud, BtnSvcStopCloud})
    b->setToolTip(QStringLiteral("Il servizio di invio dal server non è disponibile su questo sistema"));
  // Install and remove share one handler, start and stop the other, because both handlers only
  // check rights and refresh the buttons.
  connect(BtSvcInstallCloud, &QPushButton::clicked, this, &TLMConfigDlg::BtSvcInstallCloudClick);
  connect(BtSvcUnInstallCloud, &QPushButton::clicked, this, &TLMConfigDlg::BtSvcInstallCloudClick);
  connect(BtnSvcStartCloud, &QPushButton::clicked, this, &TLMConfigDlg::BtnSvcStartCloudClick);
  connect(BtnSvcStopCloud, &QPushButton::clicked, this, &TLMConfigDlg::BtnSvcStartCloudClick);
  auto* sl = new QVBoxLayout(GBServiceCloud);
  auto* sb = new QHBoxLayout;
  for (QPushButton* b : {BtSvcInstallCloud, BtSvcUnInstallCloud, BtnSvcStartCloud, BtnSvcStopCloud}) sb->addWidget(b);
  sl->addLayout(sb);
  sl->addWidget(new QLabel(QStringLiteral("Per gestire i servizi bisogna essere Amministratori"), GBServiceCloud));

  BtnEsci = new QPushButton(QStringLiteral("Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  // Every change is already stored when it is made, so leaving has nothing to save or undo.
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);

  auto* l = new QVBoxLayout(this);
  l->addWidget(GroupBoxSincro);
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Invio dati su Cloud"), CBTipoInvio);
  f->addRow(QStringLiteral("Tempo di recupero notifiche messaggi e invio dati (minuti)"), SpinEdit1);
  l->addLayout(f);
  l->addWidget(new QLabel(QStringLiteral("File Agenda non in apertura automatica per le notifiche conferme appuntamenti"), this));
  auto* ag = new QHBoxLayout;
  ag->addWidget(ListBoxAg);
  auto* agb = new QVBoxLayout;
  agb->addWidget(SpeedButtonAdd);
  agb->addWidget(SpeedButtonDel);
  agb->addStretch();
  ag->addLayout(agb);
  l->addLayout(ag);
  l->addWidget(GBServiceCloud);
  l->addWidget(BtnEsci, 0, Qt::AlignRight);

  // Nothing can be stored before a practice is known.
  for (QWidget* w : {static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(ListBoxAg),
                     static_cast<QWidget*>(SpeedButtonAdd), static_cast<QWidget*>(SpeedButtonDel)})
    w->setEnabled(false);
  ServiceControlerCloud.VerificaServizio(BtSvcInstallCloud, BtSvcUnInstallCloud, BtnSvcStopCloud, BtnSvcStartCloud);
}

// The values are loaded again at each show, so a reopened dialog reflects the current record.
void TLMConfigDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TLMConfigDlg::FormShow() {
  TRecordStudio& s = RecordStudio();
  // Without a login the controls keep the disabled state set by the constructor, and nothing is
  // loaded.
  if (s.LOGIN_STUDIO.isEmpty()) return;
  GroupBoxSincro->setEnabled(true);
  for (int i = 0; i < 5; ++i) {
    CBSincro[i]->setProperty("Tag", 1);
    // Only a 1 ticks the box. With "101", boxes 0 and 2 are ticked and box 1 is not; for boxes 3
    // and 4 mid() returns an empty string, so they stay clear.
    CBSincro[i]->setChecked(s.Sincronizza.mid(i, 1) == QLatin1String("1"));
    CBSincro[i]->setProperty("Tag", 0);
  }
  CBTipoInvio->setProperty("Tag", 1);
  // Any stored value other than 1 is shown as immediate sending.
  CBTipoInvio->setCurrentIndex(s.TIPOINVIO == 1 ? 1 : 0);
  CBTipoInvio->setProperty("Tag", 0);
  CBTipoInvio->setEnabled(true);
  // A stored "{}" counts as an empty list; it is cleared and written back so that it does not
  // appear as a database entry.
  if (s.objAg == QLatin1String("{}")) {
    s.objAg.clear();
    DMWClient().ScriviAg();
  }
  ListBoxAg->clear();
  // The pair \r\n stands first in the pattern so that it is taken as one break. Entries may be
  // split by any of the three line ends, and blank lines are dropped.
  for (const QString& line : s.objAg.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts))
    ListBoxAg->addItem(line);
  // setValue emits valueChanged when the value differs; without the Tag, merely opening the dialog
  // would store the settings again.
  SpinEdit1->setProperty("Tag", 1);
  SpinEdit1->setValue(s.Time_Sync);
  SpinEdit1->setProperty("Tag", 0);
  for (QWidget* w : {static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(ListBoxAg),
                     static_cast<QWidget*>(SpeedButtonAdd), static_cast<QWidget*>(SpeedButtonDel)})
    w->setEnabled(true);
}

// One click rebuilds the whole Sincronizza string from the old string and the state of all five
// boxes. A Tag on any one box is enough to skip the write.
void TLMConfigDlg::CBSincro1Click() {
  for (QCheckBox* c : CBSincro)
    if (c->property("Tag").toInt() == 1) return;
  TRecordStudio& s = RecordStudio();
  s.Sincronizza = SincronizzaWithSwitches(s.Sincronizza, {CBSincro[0]->isChecked(), CBSincro[1]->isChecked(),
                                                          CBSincro[2]->isChecked(), CBSincro[3]->isChecked(),
                                                          CBSincro[4]->isChecked()});
  DMWClient().ScriviTipoSincro();
}

void TLMConfigDlg::CBTipoInvioCloseUp() {
  if (CBTipoInvio->property("Tag").toInt() == 1) return;
  RecordStudio().TIPOINVIO = qint16(CBTipoInvio->currentIndex());
  DMWClient().ScriviTipoInvio();
}

// Stores the interval at each change, not on leaving the box: with Qt's default keyboard tracking,
// typing 15 into an emptied box stores 1 and then 15.
void TLMConfigDlg::SpinEdit1Change() {
  if (SpinEdit1->property("Tag").toInt() == 1) return;
  TRecordStudio& s = RecordStudio();
  s.Time_Sync = SpinEdit1->value();
  // The sending mode is taken from the combo box too, since the same ScriviTipoInvio call follows
  // a change of either setting. No selection (-1) is stored as 0.
  s.TIPOINVIO = qint16(CBTipoInvio->currentIndex() < 0 ? 0 : CBTipoInvio->currentIndex());
  DMWClient().ScriviTipoInvio();
}

// Returns a dialog the caller must delete; SpeedButtonAddClick holds it in a unique_ptr, and
// deleting it also detaches it from its parent.
TOpenDatabaseDlg* TLMConfigDlg::NewDatabaseChooser(QWidget* parent) {
  auto* dlg = new TOpenDatabaseDlg(parent);
  // Only the place of the file is chosen here: no log-in, no test, no open files.
  dlg->GroupBox1->hide();
  dlg->GroupBox2->hide();
  dlg->ButtonTest->hide();
  dlg->Button2->hide();
  dlg->SetRadioIndex(1);
  // No protocol is preselected; SpeedButtonAddClick turns a negative protocol index into 0.
  dlg->ComboBoxProt->setCurrentIndex(-1);
  return dlg;
}

// Rewrites the complete list from the widget, one entry per line: entries A and B become "A\r\nB",
// which FormShow splits again. An empty list stores an empty string.
void TLMConfigDlg::storeAgende() {
  QStringList lines;
  for (int i = 0; i < ListBoxAg->count(); ++i) lines << ListBoxAg->item(i)->text();
  RecordStudio().objAg = lines.join(QStringLiteral("\r\n"));
  DMWClient().ScriviAg();
}

void TLMConfigDlg::SpeedButtonAddClick() {
  std::unique_ptr<TOpenDatabaseDlg> dlg(NewDatabaseChooser(this));
  if (dlg->exec() != QDialog::Accepted) return;
  ListBoxAg->addItem(BuildDatabaseName(dlg->EditHost->text(), dlg->EditFile->text(),
                                       dlg->ProtocolIndex() < 0 ? 0 : dlg->ProtocolIndex()));
  storeAgende();
}

void TLMConfigDlg::SpeedButtonDelClick() {
  QListWidgetItem* item = ListBoxAg->currentItem();
  // The current item can be unselected, and then nothing is removed.
  if (!item || !item->isSelected()) return;
  // Deleting the item also takes it out of the list widget, so storeAgende no longer finds it.
  delete item;
  storeAgende();
}

// Returns false only after telling the user, so callers can simply stop.
bool TLMConfigDlg::serviceRights() {
  if (IsUserAnAdmin()) return true;
  ui::showMessage(QStringLiteral("Impossibile eseguire l'operazione.\r\nRiavvare come ammministratore\r\n"
                                 "Tasto destro sull'icona e scegliere Esegui come Amministratore"));
  return false;
}

void TLMConfigDlg::BtSvcInstallCloudClick() {
  if (!serviceRights()) return;
  // The service program is not part of this system: there is nothing to install or remove.
  QThread::msleep(1000);
  ServiceControlerCloud.VerificaServizio(BtSvcInstallCloud, BtSvcUnInstallCloud, BtnSvcStopCloud, BtnSvcStartCloud);
}

// Serves both the start and the stop button and ends by refreshing all four.
void TLMConfigDlg::BtnSvcStartCloudClick() {
  if (!serviceRights()) return;
  QThread::msleep(1000);
  ServiceControlerCloud.VerificaServizio(BtSvcInstallCloud, BtSvcUnInstallCloud, BtnSvcStopCloud, BtnSvcStartCloud);
}
