// TRicAppLiberiDlg, the free-slot search of the appointment book.
#include "AgLiberi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "AgendaConfig.h"
#include "AgAbs.h"
#include "AgMain.h"
#include "AgStrumenti.h"
#include "DateEdit.h"
#include "LmError.h"
#include "UnhandledError.h"

// Builds the form and fills its lists from the data module. The positions in those lists matter
// more than their texts, because Ricerca passes them on as indexes.
TRicAppLiberiDlg::TRicAppLiberiDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RicAppLiberiDlg"));
  setWindowTitle(QStringLiteral("Primo orario disponibile"));
  auto* main = new QHBoxLayout(this);
  auto* form = new QFormLayout;
  DateTimePicker1 = new ui::DateEdit(nullptr, false);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker2 = new ui::DateEdit(nullptr, false);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  TimeEdit1 = new QLineEdit;
  TimeEdit1->setObjectName(QStringLiteral("TimeEdit1"));
  // The first digit may be left out, so both 9.30 and 09.30 can be typed.
  TimeEdit1->setInputMask(QStringLiteral("90.00;_"));
  cxSpinEdit1 = new QSpinBox;
  cxSpinEdit1->setObjectName(QStringLiteral("cxSpinEdit1"));
  cxSpinEdit1->setRange(1, 100);
  cxSpinEdit1->setSuffix(QStringLiteral(" unità"));
  CheckListBox1 = new QListWidget;
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  DbOp = new QComboBox;
  DbOp->setObjectName(QStringLiteral("DbOp"));
  LbOp = new QLabel(QStringLiteral("O&p"));
  LbOp->setBuddy(DbOp);
  CBAttivita = new QComboBox;
  CBAttivita->setObjectName(QStringLiteral("CBAttivita"));
  CBAttivi = new QCheckBox(QStringLiteral("Solo orari attivi"));
  CBAttivi->setObjectName(QStringLiteral("CBAttivi"));
  CBAttivi->setChecked(true);
  form->addRow(QStringLiteral("Dal giorno"), DateTimePicker1);
  form->addRow(QStringLiteral("al giorno"), DateTimePicker2);
  form->addRow(QStringLiteral("&Orario"), TimeEdit1);
  form->addRow(QStringLiteral("&Tempo"), cxSpinEdit1);
  form->addRow(QStringLiteral("Per l'agenda"), CheckListBox1);
  form->addRow(LbOp, DbOp);
  form->addRow(QStringLiteral("Attività"), CBAttivita);
  form->addRow(CBAttivi);
  main->addLayout(form);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Orari liberi  ricercati")));
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  right->addWidget(ListBox1);
  ButtonRic = new QPushButton(QStringLiteral("&Ricerca"));
  ButtonRic->setObjectName(QStringLiteral("ButtonRic"));
  Button1 = new QPushButton(QStringLiteral("&Vai a"));
  Button1->setObjectName(QStringLiteral("Button1"));
  OKBtn = new QPushButton(QStringLiteral("&Esci"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ButtonRic, Button1, OKBtn}) buttons->addWidget(b);
  right->addLayout(buttons);
  main->addLayout(right);

  connect(ButtonRic, &QPushButton::clicked, this, AgProtetto([this] { Ricerca(); }));
  connect(Button1, &QPushButton::clicked, this, AgProtetto([this] { VaiA(); }));
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, AgProtetto([this] { VaiA(); }));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  // FormCreate: the agendas, the operators and the activities of the book.
  if (!DM1) return;
  // One row per entry of listAg in the same order, so the row number is the agenda's index in the
  // whole book, not within a group.
  for (const TAgendaLine& a : DM1->listAg) CheckListBox1->addItem(a.agenda);
  if (DM1->MostraOp) {
    // The blank entry makes index 0 mean no operator; the entry at position n of listOp is
    // therefore at n + 1 in the box.
    DbOp->addItem(QString());
    for (const QString& l : DM1->listOp) DbOp->addItem(l.section(QLatin1Char('='), 0, 0));
  } else {
    DbOp->hide();
    LbOp->hide();
  }
  // A list with nothing beyond its first entry offers no choice, and the empty box makes Ricerca
  // pass 0.
  if (DM1->listAtt.size() <= 1) {
    CBAttivita->hide();
  } else {
    for (const QString& l : DM1->listAtt) CBAttivita->addItem(l.section(QLatin1Char('='), 0, 0));
    CBAttivita->setItemText(0, QStringLiteral("Tutte le attività"));
  }
  cxSpinEdit1->setValue(1);
}

// Called after curAg has been set. An index outside the list falls back to the first agenda, and
// the operator is preselected just when one is current.
void TRicAppLiberiDlg::Preseleziona() {
  CheckListBox1->setCurrentRow(curAg >= 0 && curAg < CheckListBox1->count() ? curAg : 0);
  if (DM1 && DM1->MostraOp && DM1->indexCurOp > 0 && DM1->indexCurOp < DbOp->count())
    DbOp->setCurrentIndex(DM1->indexCurOp);
}

// Checks the time and the dates before anything is cleared, so a refused entry leaves the earlier
// results on show. The hits go into kbmMemTable1 and, in the same order, into the list.
void TRicAppLiberiDlg::Ricerca() {
  if (!DM1) return;
  // "9.30" is read as half past nine; "25.00" or an unfinished entry is not valid and ends in the
  // error below.
  const QTime ora = QTime::fromString(TimeEdit1->text().trimmed(), QStringLiteral("H.mm"));
  if (!ora.isValid())
    throw lm::Error(QStringLiteral("'") + TimeEdit1->text() + QStringLiteral("' non è un orario valido"));
  if (!DateTimePicker1->typedTextValid() || !DateTimePicker2->typedTextValid())
    throw lm::Error(QStringLiteral("La data indicata non è valida"));
  const int ag = CheckListBox1->currentRow();
  if (ag < 0) return;
  TDM1::TRicercaLiberi r;
  r.dal = DateTimePicker1->date();
  r.al = DateTimePicker2->date();
  r.ora = ora;
  r.unita = cxSpinEdit1->value();
  r.agenda = ag;
  // The box is hidden and empty when operators are not in use; 0 then stands for none.
  r.operatore = DM1->MostraOp ? std::max(0, DbOp->currentIndex()) : 0;
  r.attivita = CBAttivita->count() > 0 ? std::max(0, CBAttivita->currentIndex()) : 0;
  r.soloAttivi = CBAttivi->isChecked();
  r.gruppo = DM1->indexCurGr;
  ListBox1->clear();
  kbmMemTable1.clear();
  kbmMemTable1 = DM1->CercaOrariLiberi(r);
  const QLocale it(QLocale::Italian, QLocale::Italy);
  // The day and the time it is free at: a list of bare days read as whole days free.
  for (const TDM1::TOrarioLibero& o : kbmMemTable1)
    ListBox1->addItem(it.toString(o.data, QLocale::LongFormat) + QStringLiteral(" alle ") + agenda::AgendaTimeText(o.ora));
}

// Relies on row i of the list being entry i of the results. The dialog stays open, so several hits
// can be visited one after another.
void TRicAppLiberiDlg::VaiA() {
  const int i = ListBox1->currentRow();
  if (i < 0 || i >= int(kbmMemTable1.size())) return;
  const TDM1::TOrarioLibero& o = kbmMemTable1[size_t(i)];
  if (auto* w = AgendaWindow()) w->VaiAppuntamento(o.data, o.ora, o.gruppo, o.agenda);
}

// ---------------------------------------------------------------- the window's command

QDate PrimoGiornoLiberi(const QDate& shown, const QDate& today) {
  // Monday counts as day 1, so on a Wednesday this goes back two days.
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  // Days already past in the current week are skipped: with today a Wednesday, a shown Monday
  // becomes today. A day of an earlier week or a later day is kept as it is.
  return shown < today && shown >= monday ? today : shown;
}

// Opens the search with the day, time and agenda of the current view. It does nothing side by side
// or while an appointment is being edited.
void TQUOR_AGENDA::PrimoOrarioDisponibile() {
  if (!VistaCorrente || !DM1 || VistaCorrente->IsSideBySide() || VistaCorrente->IsEdit) return;
  VistaCorrente->GetEditParam(-1);
  // The timer rests while the dialog is open and has to be started again on both ways out, the
  // normal one and the exception.
  Timer1.stop();
  try {
    TRicAppLiberiDlg dlg(this);
    const QDate dal = PrimoGiornoLiberi(VistaCorrente->CurDataEdit, QDate::currentDate());
    dlg.DateTimePicker1->setDate(dal);
    // The search first proposes a span ending 30 days after the starting day.
    dlg.DateTimePicker2->setDate(dal.addDays(30));
    const int row = std::max(0, VistaCorrente->CurrentRow());
    dlg.TimeEdit1->setText(agenda::AgendaTimeText(VistaCorrente->OraRiga(row)));
    dlg.curAg = DM1->CurFocusedAbsAg;
    dlg.Preseleziona();
    const int r = EseguiDialogo(dlg);
    Timer1.start();
    // The "Esci" button accepts, so leaving through it refreshes the view; closing the dialog
    // otherwise does not.
    if (r == QDialog::Accepted) ActionRefreshExecute();
  } catch (...) {
    Timer1.start();
    throw;
  }
}

// Brings the window to a found slot: group, then agenda, then day and time. The order matters
// because agenda positions count within the current group.
void TQUOR_AGENDA::VaiAppuntamento(const QDate& d, const QTime& t, const QString& gruppo, const QString& agenda) {
  if (!VistaCorrente || !DM1) return;
  // Set before the group changes, so that the change already works with the target day.
  VistaCorrente->CurData = d;
  bool cambiato = false;
  if (DM1->isAgSql) {
    const int g = DM1->listGr.indexOf(gruppo);
    if (g >= 0 && g != TBXComboListGr->currentIndex()) {
      TBXComboListGr->setCurrentIndex(g);  // the group change runs
      cambiato = true;
      // Set again, and tested again, because the change of group may have put another view in
      // place.
      if (VistaCorrente) VistaCorrente->CurData = d;
    }
  }
  // Read after the change of group, so the range is that of the group now open; pos counts from
  // its start.
  const auto [first, count] = DM1->AgendeGruppo(DM1->indexCurGr);
  int pos = 0;
  while (pos < count && DM1->listAg[size_t(first + pos)].agenda != agenda) ++pos;
  // After a change of group, an agenda that is already current is not selected a second time,
  // except side by side. A name not found leaves the selection alone, and the day and time are
  // still shown.
  if (pos < count && (pos != DM1->indexCurAg || !cambiato || (VistaCorrente && VistaCorrente->IsSideBySide())))
    SelectAgenda(pos);
  SelectDataOra(d, t);
}
