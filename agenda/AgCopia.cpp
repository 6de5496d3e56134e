// "Vai alla data" and "Copia giornata".
#include "AgCopia.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AgAbs.h"
#include "AgMain.h"
#include "DM1.h"
#include "DateEdit.h"

#include "DialogButtons.h"
#include "Prompter.h"
#include "TypedText.h"
#include "UnhandledError.h"
#include "Named.h"

// ---------------------------------------------------------------- "Vai alla data"

TgotodataDlg::TgotodataDlg(const QDate& date, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("gotodataDlg"));
  setWindowTitle(QStringLiteral("Vai alla data"));
  auto* lay = new QVBoxLayout(this);
  MonthCalendar1 = new QCalendarWidget;
  MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
  // The day is set before the signals are connected, so this first selection does not run the
  // handler below.
  MonthCalendar1->setSelectedDate(date);
  MaskDate = new QLineEdit;
  MaskDate->setObjectName(QStringLiteral("MaskDate"));
  // In the mask 9 demands a digit and 0 lets one be missing, so day and month must be complete
  // while the year may be shorter; "_" marks the empty places.
  MaskDate->setInputMask(QStringLiteral("99/99/00;_"));
  MaskDate->setText(date.toString(QStringLiteral("dd/MM/yy")));
  lay->addWidget(MonthCalendar1);
  lay->addWidget(MaskDate);
  const ui::OkCancelButtons buttons = ui::MakeOkCancel(this);
  buttons.ok->setText(QStringLiteral("&OK"));
  buttons.cancel->setText(QStringLiteral("&Annulla"));
  lay->addLayout(ui::OkCancelRow(buttons));
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A day chosen in the calendar (mouse or keys) is written into the field; Enter
  // or a double click there confirms; leaving the field moves the calendar.
  connect(MonthCalendar1, &QCalendarWidget::selectionChanged, this, [this] {
    // This test ends the loop between the two controls: leaving the field selects its day in the
    // calendar, which signals back here, and by then both name the same day, so the text is not
    // rewritten.
    if (MonthCalendar1->selectedDate() != DataScelta())
      MaskDate->setText(MonthCalendar1->selectedDate().toString(QStringLiteral("dd/MM/yy")));
  });
  connect(MonthCalendar1, &QCalendarWidget::activated, this, [this](const QDate& d) {
    // The field is written before accept(), because done() and DataScelta() read the field and not
    // the calendar.
    MaskDate->setText(d.toString(QStringLiteral("dd/MM/yy")));
    accept();
  });
  MaskDate->setFocus();
  connect(MaskDate, &QLineEdit::editingFinished, this, [this] {
    const QDate d = settings::parseDate(MaskDate->text());
    // A text that is no date leaves the calendar where it is; the message comes later, from
    // done().
    if (d.isValid()) MonthCalendar1->setSelectedDate(d);
  });
}

QDate TgotodataDlg::DataScelta() const { return settings::parseDate(MaskDate->text()); }

// accept() and reject() both end here, so returning without QDialog::done keeps the dialog open
// with the text still in the field. Cancelling skips the check and closes whatever the field
// holds.
void TgotodataDlg::done(int r) {
  if (r == QDialog::Accepted && !DataScelta().isValid()) {
    // A text that names no day: said, and the view does not move.
    ui::error(QStringLiteral("'%1' non è una data valida").arg(MaskDate->text()));
    return;
  }
  QDialog::done(r);
}

void TQUOR_AGENDA::VaiAData() {
  if (!VistaCorrente || VistaCorrente->IsEdit) return;
  TgotodataDlg dlg(VistaCorrente->CurData, this);
  if (EseguiDialogo(dlg) != QDialog::Accepted) return;
  const QDate d = dlg.DataScelta();
  // The view is tested again, so the code does not count on it being still there once the dialog
  // has closed.
  if (!d.isValid() || !VistaCorrente) return;
  VistaCorrente->CurData = d;
  VistaCorrente->Avanza(100);
}

// ---------------------------------------------------------------- "Copia giornata"

TCopiaGiornataDlg::TCopiaGiornataDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CopiaGiornataDlg"));
  setWindowTitle(QStringLiteral("Copia giornata"));
  // a day is always given
  DateTimePicker1 = ui::Named<ui::DateEdit>("DateTimePicker1", nullptr, false);
  DateTimePicker3 = ui::Named<ui::DateEdit>("DateTimePicker3", nullptr, false);
  DateTimePicker2 = ui::Named<ui::DateEdit>("DateTimePicker2", nullptr, false);
  DateTimePicker1->setDate(QDate::currentDate());
  DateTimePicker3->setDate(QDate::currentDate());
  DateTimePicker2->setDate(QDate::currentDate().addDays(1));
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox2 = new QComboBox;
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  if (DM1) {
    const QStringList names = DM1->NomiAgende();
    ComboBox1->addItems(names);
    ComboBox2->addItems(names);
  }
  RadioButton1 = new QRadioButton(QStringLiteral("Elimina gli appuntamenti nel giorno di destinazione"));
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  // Copia() reads this button alone: checked means empty the destination, unchecked means use the
  // free times.
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton(QStringLiteral("Inserisci appuntamenti negli orari liberi"));
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  CheckBox1 = new QCheckBox(QStringLiteral("Cancella gli appuntamenti dopo la copia"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2 = new QCheckBox(QStringLiteral("Opera su tutte le agende"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Copia gli appuntamenti dal giorno"), DateTimePicker1);
  form->addRow(QStringLiteral("Al"), DateTimePicker3);
  form->addRow(QStringLiteral("dell'agenda"), ComboBox1);
  form->addRow(QStringLiteral("a partire dal giorno"), DateTimePicker2);
  form->addRow(QStringLiteral("all'agenda"), ComboBox2);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  // Adding them to the layout makes the dialog their parent, and sharing a parent is what makes
  // the two radio buttons exclude each other.
  for (QWidget* w : std::initializer_list<QWidget*>{RadioButton1, RadioButton2, CheckBox1, CheckBox2}) lay->addWidget(w);
  OKBtn = new QPushButton(QStringLiteral("&Esci"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  // Captions and names cross here: OKBtn leaves the dialog and is the default button, while
  // CancelBtn starts the copy.
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("&Copia"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // The exception is stopped inside the slot, as it must not travel through Qt's signal
    // delivery. The dialog stays open after a copy, so another one can follow.
    try {
      Copia();
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  });
  // The disabled lists keep their text, and Copia() still passes it along; tutteLeAgende tells DM1
  // that every agenda is meant.
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    ComboBox1->setEnabled(!on);
    ComboBox2->setEnabled(!on);
  });
  // A new first day always pulls the last day with it, so a range needs the first day chosen
  // before the last. With 10 to 14 on screen, changing the first to 12 gives 12 to 12.
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](const QDate& d) { DateTimePicker3->setDate(d); });
}

// Each showing starts from a single source day, even if the last day was set apart beforehand.
void TCopiaGiornataDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  DateTimePicker3->setDate(DateTimePicker1->date());
}

void TCopiaGiornataDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // The click goes through the same confirmation as the mouse. Returning here keeps QDialog from
    // treating Esc as a reject and closing.
    CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TCopiaGiornataDlg::Copia() {
  if (!DM1) return;
  if (!ui::confirm(QStringLiteral("Avviare l'operazione di copia?"), ui::Button::No)) return;
  TDM1::TCopiaGiornata c;
  c.primoSorgente = DateTimePicker1->date();
  c.ultimoSorgente = DateTimePicker3->date();
  c.primoDestinazione = DateTimePicker2->date();
  c.agSorgente = ComboBox1->currentText();
  c.agDestinazione = ComboBox2->currentText();
  c.svuotaDestinazione = RadioButton1->isChecked();
  c.cancellaDopo = CheckBox1->isChecked();
  c.tutteLeAgende = CheckBox2->isChecked();
  const TDM1::TEsitoCopia esito = DM1->CopiaGiornata(c);
  if (esito.rimasti.isEmpty()) {
    ui::information(QStringLiteral("Copia effettuata con successo"));
  } else {
    // The rows the destination refused stay where they were: named, never lost.
    ui::warning(QStringLiteral("Copia effettuata: %1 appuntamenti copiati.\r\nNon copiati (orario occupato)%2:\r\n%3")
                    .arg(esito.copiati)
                    .arg(c.cancellaDopo ? QStringLiteral(", rimasti nel giorno di origine") : QString())
                    .arg(esito.rimasti.join(QStringLiteral("\r\n"))));
  }
}

void TQUOR_AGENDA::CopiaGiornata() {
  if (!VistaCorrente || !DM1) return;
  TCopiaGiornataDlg dlg(this);
  try {
    // GetEditParam runs before CurDataEdit is read for the two dates below.
    VistaCorrente->GetEditParam(-1);
    dlg.DateTimePicker1->setDate(VistaCorrente->CurDataEdit);
    dlg.DateTimePicker2->setDate(VistaCorrente->CurDataEdit.addDays(1));
    EseguiDialogo(dlg);
  } catch (...) {
    // The view is refreshed on both paths, whatever the dialog returned: the copies happen while
    // it is open, and its result does not say whether one was made. After a failure the error then
    // goes on to the caller.
    ActionRefreshExecute();
    throw;
  }
  ActionRefreshExecute();
}
