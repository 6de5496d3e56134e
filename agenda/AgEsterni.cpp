/*
 * Builds three dialogs around the global DM1, which does the deleting, the counting and the
 * collecting of appointments, while the code here gathers the choices and shows the outcome. Two
 * of them share the tick list that RiempiListaAgende fills from DM1->dxOrari: the deletion reads
 * the ticks back as record positions through AgendeSpuntate, the reminders read them as agenda
 * names. The arrivals report loads its data at the end of its constructor, the other two act when
 * their button is pressed. The reminder dialog also keeps its two message choices in the registry
 * and passes its result to another window through a WM_COPYDATA record.
 */
#include "AgEsterni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "AgPromemoria.h"
#include "AgStrumenti.h"
#include "CopyData.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "Ipc.h"
#include "Prompter.h"
#include "UserRegistry.h"

namespace {

// Reads the literal as Latin-1, so it suits field, value and object names; the captions with
// accents go through QStringLiteral instead.
QString K(const char* s) { return QString::fromLatin1(s); }

// A date editor that starts on today's date. It is created without a parent and gets one when the
// caller puts it in a layout.
QDateEdit* oggi(const char* n) {
  auto* d = AgNome(new QDateEdit(QDate::currentDate()), n);
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  return d;
}

}  // namespace

// Walks dxOrari with its own cursor, so the record that was current before the call is lost and
// the first one is current afterwards. Without DM1 the list is left empty.
void RiempiListaAgende(QListWidget* list, bool soloCloud) {
  list->clear();
  if (!DM1) return;
  ds::MemDataSet& o = DM1->dxOrari;
  for (o.first(); !o.eof(); o.next()) {
    if (soloCloud && o.fieldByName(K("ID_Web")).asInteger() <= 0) continue;
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto* it = new QListWidgetItem(o.fieldByName(K("Agenda")).asString(), list);
    // The position in dxOrari is stored because the row in the list can differ from it. If
    // soloCloud keeps the records with recNo 1 and 3, they sit in rows 0 and 1 but carry 0 and 2.
    it->setData(Qt::UserRole, o.recNo() - 1);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
  }
  o.first();
}

// Returns the stored record positions, not the list rows, so they are good as long as dxOrari
// keeps the order it had when the list was filled. With nothing ticked the result is empty.
QList<int> AgendeSpuntate(const QListWidget* list) {
  QList<int> out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->data(Qt::UserRole).toInt();
  return out;
}

// ---------------------------------------------------------------- Elimina periodo

TCancPeriodoDlg::TCancPeriodoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(K("CancPeriodoDlg"));
  setWindowTitle(QStringLiteral("Elimina periodo"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  DateTimePicker1 = oggi("DateTimePicker1");
  DateTimePicker2 = oggi("DateTimePicker2");
  form->addRow(QStringLiteral("Cancellazione dal"), DateTimePicker1);
  form->addRow(QStringLiteral("al"), DateTimePicker2);
  CBIcona = AgNome(new QCheckBox(QStringLiteral("Filtra in base all'icona")), "CBIcona");
  ImgCb = AgNome(new QComboBox, "ImgCb");
  // The entries are added in order from 0 to 9, so the index of an entry is also its icon number.
  // Avvia() relies on this when it passes currentIndex(); inserting or sorting entries would
  // select another icon.
  for (int i = 0; i <= 9; ++i) ImgCb->addItem(QStringLiteral("Icona %1").arg(i), i);
  form->addRow(CBIcona, ImgCb);
  lay->addLayout(form);
  lay->addWidget(new QLabel(QStringLiteral("dalle agende")));
  RxCheckListBox1 = AgNome(new QListWidget, "RxCheckListBox1");
  RiempiListaAgende(RxCheckListBox1);
  lay->addWidget(RxCheckListBox1);
  auto* bl = new QHBoxLayout;
  AvviaBtn = AgNome(new QPushButton(QStringLiteral("&Avvia cancellazione")), "AvviaBtn");
  QFont f = AvviaBtn->font();
  f.setBold(true);
  AvviaBtn->setFont(f);
  EsciBtn = AgNome(new QPushButton(QStringLiteral("&Esci")), "EsciBtn");
  bl->addWidget(AvviaBtn);
  bl->addStretch();
  bl->addWidget(EsciBtn);
  lay->addLayout(bl);
  connect(AvviaBtn, &QPushButton::clicked, this, AgProtetto([this] { Avvia(); }));
  connect(EsciBtn, &QPushButton::clicked, this, &QDialog::accept);
  CBIcona->setVisible(!(DM1 && DM1->isXml));
  ImgCb->setVisible(!(DM1 && DM1->isXml));
}

void TCancPeriodoDlg::Avvia() {
  if (!ui::confirm(QStringLiteral("Avviare la cancellazione nel periodo selezionato?"), ui::Button::No)) return;
  if (!DM1 || DM1->isXml) return;
  const QDate d1 = DateTimePicker1->date(), d2 = DateTimePicker2->date();
  // Equal dates pass and stand for a single day; a reversed period is refused before DM1 is
  // called.
  if (d1 > d2) {
    ui::warning(QStringLiteral("La data iniziale è successiva a quella finale: nulla è stato cancellato"));
    return;
  }
  // -1 is passed when the icon filter is off. With the filter on and "Icona 3" chosen, the
  // argument is 3.
  DM1->CancellaPeriodo(d1, d2, AgendeSpuntate(RxCheckListBox1), CBIcona->isChecked() ? ImgCb->currentIndex() : -1);
  ui::showMessage(QStringLiteral("Cancellazione eseguita con successo"));
}

// ---------------------------------------------------------------- Resoconto arrivi

TRitardiDlg::TRitardiDlg(const agenda::TAgRec& rec, QWidget* parent) : QDialog(parent), Arec(rec) {
  setObjectName(K("RitardiDlg"));
  setWindowTitle(QStringLiteral("Resoconto arrivi"));
  resize(900, 500);
  // The dataset is prepared before the grid is given its field names.
  TDM1::DefinisciResocontoArrivi(kbmMemArrivi);
  auto* lay = new QVBoxLayout(this);
  cxGrid1DBTableView1 = AgNome(new ui::TGridView, "cxGrid1DBTableView1");
  cxGrid1DBTableView1->setDataSet(&kbmMemArrivi, {K("Data"), K("ora"), K("Appunt"), K("oraarrivo"), K("or_servito"),
                                                  K("Trascorso"), K("RitStudio"), K("BLINK"), K("Agenda")});
  ds::DataSetModel* m = cxGrid1DBTableView1->model();
  m->setColumnLabel(K("ora"), QStringLiteral("Ora"));
  m->setColumnLabel(K("Appunt"), QStringLiteral("App."));
  m->setColumnLabel(K("oraarrivo"), QStringLiteral("Arrivo"));
  m->setColumnLabel(K("or_servito"), QStringLiteral("Ricevuto"));
  m->setColumnLabel(K("Trascorso"), QStringLiteral("Rit./Ant. Paz"));
  m->setColumnLabel(K("RitStudio"), QStringLiteral("Ant/Ri St"));
  m->setColumnLabel(K("BLINK"), QStringLiteral("Stato"));
  cxGrid1DBTableView1->setFooterSummary(K("Data"), ui::TGridView::Summary::Count);
  // The footers add up every value of their column, while the labels below show totals that come
  // from ResocontoArrivi and, by their tooltips, count delays alone. The two figures may therefore
  // differ.
  cxGrid1DBTableView1->setFooterSummary(K("Trascorso"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableView1->setFooterSummary(K("RitStudio"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(cxGrid1DBTableView1);
  auto* g = new QGridLayout;
  LabelMancati = AgNome(new QLabel(QStringLiteral("Appuntamenti Mancati")), "LabelMancati");
  LabelRitPaz = AgNome(new QLabel(QStringLiteral("Min. Ritardi paziente")), "LabelRitPaz");
  LabelRitStudio = AgNome(new QLabel(QStringLiteral("Min. Ritardi studio")), "LabelRitStudio");
  LabelAnnPaz = AgNome(new QLabel(QStringLiteral("Annullati dal paziente")), "LabelAnnPaz");
  LabelAnnStudio = AgNome(new QLabel(QStringLiteral("Annullati dallo studio")), "LabelAnnStudio");
  LabelRitPaz->setToolTip(QStringLiteral("Sommatoria dei soli ritardi"));
  LabelRitStudio->setToolTip(QStringLiteral("Sommatoria dei soli ritardi"));
  g->addWidget(LabelMancati, 0, 0);
  g->addWidget(LabelAnnPaz, 0, 1);
  g->addWidget(LabelAnnStudio, 0, 2);
  g->addWidget(LabelRitPaz, 1, 0);
  g->addWidget(LabelRitStudio, 1, 1);
  lay->addLayout(g);
  auto* ok = AgNome(new QPushButton(QStringLiteral("OK")), "OKBtn");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  lay->addWidget(ok, 0, Qt::AlignRight);
  // Has to come last, since it writes into the labels created above.
  Carica();
}

void TRitardiDlg::Carica() {
  if (!DM1) return;
  Totali = DM1->ResocontoArrivi(Arec.Badge, kbmMemArrivi);
  // The number is replaced, not appended, so Carica() can run again: "Appuntamenti Mancati: 3" is
  // cut at ": " and becomes "Appuntamenti Mancati: 5". A caption must therefore not contain ": "
  // itself.
  const auto scrivi = [](QLabel* l, int n) {
    QString base = l->text();
    if (const int c = base.indexOf(QStringLiteral(": ")); c >= 0) base.truncate(c);
    l->setText(QStringLiteral("%1: %2").arg(base).arg(n));
  };
  scrivi(LabelMancati, Totali.mancati);
  scrivi(LabelRitPaz, Totali.ritardiPaziente);
  scrivi(LabelRitStudio, Totali.ritardiStudio);
  scrivi(LabelAnnPaz, Totali.annullatiPaziente);
  scrivi(LabelAnnStudio, Totali.annullatiStudio);
}

// ---------------------------------------------------------------- Invia Sms e/o Email

namespace {
const char* const kKeyPromemoria = "\\Software\\quor software\\Agenda\\";
}

TInviaSmsDlg::TInviaSmsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(K("InviaSmsDlg"));
  setWindowTitle(QStringLiteral("Invia Sms e/o Email"));
  auto* lay = new QVBoxLayout(this);
  auto* periodo = new QHBoxLayout;
  DateTimePicker1 = oggi("DateTimePicker1");
  DateTimePicker2 = oggi("DateTimePicker2");
  periodo->addWidget(new QLabel(QStringLiteral("Periodo ")));
  periodo->addWidget(DateTimePicker1);
  periodo->addWidget(new QLabel(QStringLiteral("al")));
  periodo->addWidget(DateTimePicker2);
  lay->addLayout(periodo);
  lay->addWidget(new QLabel(QStringLiteral("estraendo i dati dalle agende")));
  CheckListBox1 = AgNome(new QListWidget, "CheckListBox1");
  // With XML storage the list is limited to agendas whose ID_Web is above zero.
  RiempiListaAgende(CheckListBox1, DM1 && DM1->isXml);
  lay->addWidget(CheckListBox1);
  CheckBox1 = AgNome(new QCheckBox(QStringLiteral("Invio per pazienti che accettano SMS")), "CheckBox1");
  CheckBox2 = AgNome(new QCheckBox(QStringLiteral("Invio per pazienti che accettano Email")), "CheckBox2");
  CheckBox1->setChecked(true);
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QString::fromLatin1(kKeyPromemoria))) {
    // A stored choice replaces the default just when its value exists; otherwise SMS stays ticked
    // and Email unticked.
    if (reg.ValueExists(K("MemoSMS"))) CheckBox1->setChecked(reg.ReadBool(K("MemoSMS")));
    if (reg.ValueExists(K("MemoEMAIL"))) CheckBox2->setChecked(reg.ReadBool(K("MemoEMAIL")));
  }
  lay->addWidget(CheckBox1);
  lay->addWidget(CheckBox2);
  auto* bl = new QHBoxLayout;
  SmsBtn = AgNome(new QPushButton(QStringLiteral("Avvia Ricerca")), "SmsBtn");
  OKBtn = AgNome(new QPushButton(QStringLiteral("Esci")), "OKBtn");
  bl->addWidget(SmsBtn);
  bl->addStretch();
  bl->addWidget(OKBtn);
  lay->addLayout(bl);
  connect(SmsBtn, &QPushButton::clicked, this, AgProtetto([this] { SmsBtnClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // Keeps the period from turning around when the first day moves. From 5 to 5, a first day of 8
    // gives 8 to 8, while a first day of 3 leaves 3 to 5. The last day has no such handler.
    if (d > DateTimePicker2->date()) DateTimePicker2->setDate(d);
  });
}

bool TInviaSmsDlg::SmsBtnClick() {
  settings::UserRegistry reg;
  // The choices are saved before anything can return, so they are remembered even when no list is
  // sent. They do not travel with the list.
  if (reg.OpenKey(QString::fromLatin1(kKeyPromemoria), true)) {
    reg.WriteBool(K("MemoSMS"), CheckBox1->isChecked());
    reg.WriteBool(K("MemoEMAIL"), CheckBox2->isChecked());
  }
  const ipc::HWND main = TDM1::FinestraProgramma();
  if (!main || !DM1) return false;
  // Names are collected here, not positions, because ListaPromemoria takes the agendas by name.
  QStringList nomi;
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() == Qt::Checked) nomi << CheckListBox1->item(i)->text();
  const QDate d1 = DateTimePicker1->date();
  const QString list = DM1->ListaPromemoria(d1, DateTimePicker2->date(), nomi);
  // An empty list is not sent, and the caller learns it from false.
  if (list.isEmpty()) return false;
  // True tells that the record was handed over; nothing is read back from the call.
  ipc::SendCopyDataRecord(main, 0,
                          ipc::EncodeCopyDataValue(501, quint32(agenda::NumeroGiorno(d1)), ipc::AnsiText(list)));
  return true;
}
