// TAppEditDlg: the appointment editor and its dialogue with the main program.
#include "AppEdit.h"
#include "AgPromemoria.h"
#include "AgCalendar.h"
#include "AgStrumenti.h"

#include <QLocale>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "AgAbs.h"
#include "AgGridPaint.h"
#include "AgMain.h"
#include "AgLegenda.h"
#include "AgMemo.h"
#include "AgRec.h"
#include "Named.h"
#include "UnhandledError.h"
#include "AgendaConfig.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "DM1.h"
#include "FieldBinder.h"
#include "FontText.h"
#include "Ipc.h"
#include "LmError.h"
#include "Prompter.h"
#include "Report.h"
#include "TimeUtils.h"

namespace {

// The number is obtained from the name, so each name passed here has to match, letter for letter,
// the one the main program registers.
ipc::UINT msg(const char* name) { return ipc::RegisterWindowMessage(QString::fromLatin1(name)); }

// A widget that reports a click (the colour sample, the cloud identifier's label).
template <class Base>
class TClickable : public Base {
public:
  using Base::Base;
  std::function<void()> onClick;

protected:
  // Reacts to the press of any mouse button, not to its release. The base class gets the event
  // after the handler has returned, so for the colour sample that is after the colour dialog has
  // closed. The test is needed because calling an empty std::function throws.
  void mousePressEvent(QMouseEvent* e) override {
    if (onClick) onClick();
    Base::mousePressEvent(e);
  }
};
using TClickLabel = TClickable<QLabel>;
using TColourSample = TClickable<QFrame>;

// In a QDialog a push button is auto-default unless told otherwise, and Enter would press
// whichever one has the focus. Turning it off here leaves Enter to BtnOK, which build() makes the
// default.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
  auto* b = ui::Named<QPushButton>(name, caption, parent);
  if (!hint.isEmpty()) b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

QTimeEdit* timeBox(QWidget* parent, const char* name, const QString& hint) {
  auto* t = ui::Named<QTimeEdit>(name, parent);
  t->setDisplayFormat(QStringLiteral("H:mm"));
  t->setToolTip(hint);
  return t;
}

}  // namespace

// The order matters: build() creates the widgets that the visibility lines touch, and bindAll()
// comes last because it fills and connects them.
TAppEditDlg::TAppEditDlg(ds::DataSet* dataSet, TAgAbs* view, QWidget* parent)
    : QDialog(parent), m_ds(dataSet), m_view(view) {
  setObjectName(QStringLiteral("AppEditDlg"));
  setWindowTitle(QStringLiteral("Inserimento appuntamento"));
  // The handle of this window goes out with each request to the main program, and the answers come
  // back to WndProc through it.
  m_window = new ipc::Window(QStringLiteral("TAppEditDlg"),
                             [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                             this);
  build();
  // Creation: the main program's window, the buttons that need it or the clipboard.
  hw = AgMainProgramWindow();
  LabelTel->clear();
  LabelTel->hide();
  curRecordMem = 0;
  BtnSeleziona->setVisible(hw != 0);
  BtnIncolla->setVisible(!ipc::ClipboardText().isEmpty());
  DbOp->setVisible(DM1 && (DM1->MostraOp || DM1->AgOpLoggato));
  // The dialog is not on screen yet, so isVisible() would be false for DbOp in any case.
  // isVisibleTo(this) tells whether it will appear once the dialog is shown, and the caption
  // follows it.
  findChild<QLabel*>(QStringLiteral("LabelOp"))->setVisible(DbOp->isVisibleTo(this));
  BtnColoreAtt->setVisible(DM1 && DM1->AttAssColore);
  CheckRis->setVisible(DM1 && DM1->ModProtetta);
  bindAll();
}

TAppEditDlg::~TAppEditDlg() = default;

ipc::HWND TAppEditDlg::handle() const { return m_window->handle(); }

// Finterv is a fraction of a day: 1/96 gives 1440/96 = 15 minutes. It is rounded, not truncated,
// because a product such as 14.9999 would otherwise become 14. Zero or a negative value falls back
// to 15.
int TAppEditDlg::IntervalloMinuti() const {
  const int m = int(std::lround(Finterv * 24 * 60));
  return m > 0 ? m : 15;
}

// The result is null without a dataset or when the column is not found, so a handler that tests it
// can skip that column and go on.
ds::Field* TAppEditDlg::field(const char* name) const { return m_ds ? m_ds->findField(QString::fromLatin1(name)) : nullptr; }

void TAppEditDlg::build() {
  auto* lay = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  lay->addLayout(top);
  LabelData = new QLabel(this);
  LabelData->setObjectName(QStringLiteral("LabelData"));
  LabelAg = new QLabel(this);
  LabelAg->setObjectName(QStringLiteral("LabelAg"));
  LabelDalle = new QLabel(this);
  LabelDalle->setObjectName(QStringLiteral("LabelDalle"));
  LabelAlle = new QLabel(this);
  LabelAlle->setObjectName(QStringLiteral("LabelAlle"));
  top->addWidget(LabelData, 0, 0);
  top->addWidget(LabelAg, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("dalle"), this), 0, 2);
  top->addWidget(LabelDalle, 0, 3);
  top->addWidget(new QLabel(QStringLiteral("alle"), this), 0, 4);
  top->addWidget(LabelAlle, 0, 5);

  auto* row1 = new QHBoxLayout;
  lay->addLayout(row1);
  DBEdit2 = new QLineEdit(this);
  DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
  DBEdit2->setMaxLength(40);
  row1->addWidget(DBEdit2, 1);
  BtnNote = button(this, "BtnNote", QStringLiteral("&N"), QStringLiteral("Note tipiche da inserire nel memo"));
  BtnPrest = button(this, "BtnPrest", QStringLiteral("&P"), QStringLiteral("Prestazioni da inserire nel memo"));
  row1->addWidget(BtnNote);
  row1->addWidget(BtnPrest);
  LabelTel = new QLabel(this);
  LabelTel->setObjectName(QStringLiteral("LabelTel"));
  lay->addWidget(LabelTel);

  auto* form = new QFormLayout;
  lay->addLayout(form);
  Icona = new QComboBox(this);
  Icona->setObjectName(QStringLiteral("Icona"));
  // STATO holds one character: the icons 0 to 9.
  for (int k = 0; k <= 9; ++k) Icona->addItem(QIcon(AgStateIcon(k)), QString(), QString::number(k));
  form->addRow(QStringLiteral("Ico&na"), Icona);
  SpinTempo = new QSpinBox(this);
  SpinTempo->setObjectName(QStringLiteral("SpinTempo"));
  SpinTempo->setToolTip(QStringLiteral("Slot aggiuntivi necessari"));
  // The value can step down to -1, but the valueChanged handler below puts it straight back to 0.
  SpinTempo->setMinimum(-1);
  form->addRow(QStringLiteral("&Tempo"), SpinTempo);
  DBMemo1 = new QPlainTextEdit(this);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  form->addRow(QStringLiteral("Note"), DBMemo1);

  auto* colours = new QHBoxLayout;
  auto* sample = new TColourSample(this);
  Shape1 = sample;
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFixedSize(40, 18);
  Shape1->setFrameShape(QFrame::Box);
  // Without the automatic fill the palette's Window colour would not be painted, and that colour
  // is how the sample shows the appointment's colour.
  Shape1->setAutoFillBackground(true);
  sample->onClick = [this] {
    QColorDialog dlg(this);
    dlg.setOptions(QColorDialog::DontUseNativeDialog);
    if (DM1)
      for (int i = 0; i < DM1->CustomColors.size() && i < QColorDialog::customCount(); ++i) {
        bool ok = false;
        // An entry has the form name=hex: for "X=0000FF" the part after the sign is read in base
        // 16 and gives 255. An entry that does not parse leaves its slot of the colour dialog as
        // it was.
        const int c = DM1->CustomColors[i].section(QLatin1Char('='), 1).toInt(&ok, 16);
        if (ok) QColorDialog::setCustomColor(i, ColorToQColor(c));
      }
    // The dialog starts from the colour shown in the sample, not from the COLORE field.
    dlg.setCurrentColor(Shape1->palette().color(QPalette::Window));
    if (dlg.exec() == QDialog::Accepted) SetColore(QColorToColor(dlg.currentColor()));
  };
  BtnAnnullaColore = button(this, "BtnAnnullaColore", QStringLiteral("A"), QStringLiteral("Annulla colore"));
  BtnColoreAtt = button(this, "BtnColoreAtt", QStringLiteral("C"), QStringLiteral("Colore attività"));
  colours->addWidget(Shape1);
  colours->addWidget(BtnAnnullaColore);
  colours->addWidget(BtnColoreAtt);
  colours->addStretch();
  form->addRow(QStringLiteral("Colore"), colours);
  DbOp = new QComboBox(this);
  DbOp->setObjectName(QStringLiteral("DbOp"));
  auto* opLabel = new QLabel(QStringLiteral("Operatore"), this);
  opLabel->setObjectName(QStringLiteral("LabelOp"));
  form->addRow(opLabel, DbOp);
  CheckRis = new QCheckBox(QStringLiteral("&Ris."), this);
  CheckRis->setObjectName(QStringLiteral("CheckRis"));
  form->addRow(QString(), CheckRis);
  DBEdit1 = new QLineEdit(this);
  DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
  DBEdit1->setToolTip(QStringLiteral("Codice personale di collegamento all'anagrafica"));
  form->addRow(QStringLiteral("Cod. Paz"), DBEdit1);

  GroupConferma = new QGroupBox(QStringLiteral("Data ora conferma"), this);
  GroupConferma->setObjectName(QStringLiteral("GroupConferma"));
  // With this policy the group's own actions form its right-click menu, which is how
  // CancellaEntryId is reached.
  GroupConferma->setContextMenuPolicy(Qt::ActionsContextMenu);
  CancellaEntryId = new QAction(QStringLiteral("Cancella Dati di Sincronia (EntryId)"), GroupConferma);
  CancellaEntryId->setObjectName(QStringLiteral("CancellaEntryId"));
  GroupConferma->addAction(CancellaEntryId);
  auto* gc = new QHBoxLayout(GroupConferma);
  BtnOra = button(GroupConferma, "BtnOra", QStringLiteral("O&ra"), QStringLiteral("Confermato adesso"));
  DataConferma = new QDateEdit(GroupConferma);
  DataConferma->setObjectName(QStringLiteral("DataConferma"));
  DataConferma->setToolTip(QStringLiteral("Data conferma"));
  DataConferma->setDisplayFormat(QStringLiteral("ddd dd/MM/yyyy"));
  // Qt shows this text in place of the minimum date. 1 January 1900 therefore stands for "no
  // confirmation" and looks blank; readTimes() sets it for a null field and writeConferma() turns
  // it back into null.
  DataConferma->setSpecialValueText(QStringLiteral(" "));
  DataConferma->setMinimumDate(QDate(1900, 1, 1));
  DataConferma->setCalendarPopup(true);
  OraConferma = timeBox(GroupConferma, "OraConferma", QStringLiteral("Orario conferma"));
  CodConferma = new QComboBox(GroupConferma);
  CodConferma->setObjectName(QStringLiteral("CodConferma"));
  CodConferma->setToolTip(QStringLiteral("Codice di Conferna"));
  // Being editable, the box can also hold a code other than the two listed.
  CodConferma->setEditable(true);
  CodConferma->addItems({QStringLiteral("CON"), QStringLiteral("ANN")});
  BtnCancConferma = button(GroupConferma, "BtnCancConferma", QStringLiteral("-"), QStringLiteral("Cancella conferma"));
  for (QWidget* w : std::initializer_list<QWidget*>{BtnOra, DataConferma, OraConferma, CodConferma, BtnCancConferma})
    gc->addWidget(w);
  lay->addWidget(GroupConferma);

  auto* arrivi = new QGroupBox(QStringLiteral("Stato lista Arrivi"), this);
  arrivi->setObjectName(QStringLiteral("GroupArrivi"));
  auto* ga = new QHBoxLayout(arrivi);
  OraArrivo = timeBox(arrivi, "OraArrivo", QStringLiteral("Orario arrivo"));
  OraServito = timeBox(arrivi, "OraServito", QStringLiteral("Orario di ricezione"));
  StatoArrivo = new QComboBox(arrivi);
  StatoArrivo->setObjectName(QStringLiteral("StatoArrivo"));
  StatoArrivo->setToolTip(QStringLiteral("Stato dell'appuntamento"));
  // The empty first entry stands for no state. It shifts the list by one, so the position in the
  // list is not the stored digit.
  StatoArrivo->addItem(QString(), QString());
  const char* const states[] = {"Ricevuto", "Arrivato", "Ritarda", "Arrivato in ritardo", "Mancato",
                                "Annullato dal paziente", "Annullato dallo studio"};
  // The digit goes into the item's data: "Ricevuto" is 0, "Arrivato" is 1, up to 6. Reordering the
  // names would change the meaning of the records already saved, so a new state belongs at the
  // end.
  for (int i = 0; i < 7; ++i) StatoArrivo->addItem(QString::fromUtf8(states[i]), QString::number(i));
  ga->addWidget(OraArrivo);
  ga->addWidget(OraServito);
  ga->addWidget(StatoArrivo);
  lay->addWidget(arrivi);

  auto* refresh = new TClickLabel(this);
  LabelRefresh = refresh;
  LabelRefresh->setObjectName(QStringLiteral("LabelRefresh"));
  LabelRefresh->hide();
  // The label has two uses, the cloud identifier and the warning of a change over the network, and
  // the tooltip tells them apart. The tooltip set in showEvent() must keep starting with "Click",
  // or the copy stops working.
  refresh->onClick = [this] {
    if (ds::Field* f = field("ID_WEB"); f && LabelRefresh->toolTip().startsWith(QLatin1String("Click")))
      ipc::SetClipboardText(f->asString());
  };
  lay->addWidget(LabelRefresh);

  auto* buttons = new QHBoxLayout;
  lay->addLayout(buttons);
  BtnStampa = button(this, "BtnStampa", QStringLiteral("Stampa"),
                     QStringLiteral("Stampa Appuntamento.\r\n\r\nIl design del report si fa dal menù\r\ndesign di ricerca appuntamenti"));
  BtnEmail = button(this, "BtnEmail", QStringLiteral("Email"), QStringLiteral("File Pdf e Calendar in Email"));
  BtnSms = button(this, "BtnSms", QStringLiteral("Sms"), QStringLiteral("Sms Appuntamento"));
  BtnSeleziona = button(this, "BtnSeleziona", QStringLiteral("&Seleziona"), QStringLiteral("Seleziona dall'elenco pazienti"));
  BtnIncolla = button(this, "BtnIncolla", QStringLiteral("&Incolla"), QStringLiteral("Incolla dalla memoria"));
  BtnNuovoPaz = button(this, "BtnNuovoPaz", QStringLiteral("Nuovo"), QStringLiteral("Nuovo Paziente"));
  BtnOK = button(this, "BtnOK", QStringLiteral("&OK"));
  BtnOK->setDefault(true);
  BtnAnnulla = button(this, "BtnAnnulla", QStringLiteral("&Annulla"));
  for (QPushButton* b : {BtnStampa, BtnEmail, BtnSms, BtnSeleziona, BtnIncolla, BtnNuovoPaz}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnAnnulla);

  // Both buttons just end the dialog with its result; the record is neither posted nor cancelled
  // at this point.
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // On -1 the setValue(0) runs this handler again from inside, so the end time is worked out twice
  // with the same result.
  connect(SpinTempo, &QSpinBox::valueChanged, this, [this](int v) {
    if (v == -1) SpinTempo->setValue(0);
    AggiornaFine();
  });
  connect(BtnAnnullaColore, &QPushButton::clicked, this, [this] { SetColore(0); });
  connect(BtnColoreAtt, &QPushButton::clicked, this, [this] {
    TLegendaAttivitaDlg dlg(this);
    const int r = AgendaWindow() ? AgendaWindow()->EseguiDialogo(dlg) : dlg.exec();
    // A negative ColoreScelto() counts as no choice, and the appointment's colour stays as it is.
    if (r == QDialog::Accepted && dlg.ColoreScelto() >= 0) SetColore(dlg.ColoreScelto());
  });
  connect(BtnNote, &QPushButton::clicked, this, [this] {
    try {
      NoteTipiche();
    } catch (...) {
      // The exception is reported here because it must not travel through Qt's event loop.
      // AgProtetto does the same job for the email and SMS buttons below.
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  });
  connect(BtnEmail, &QPushButton::clicked, this, AgProtetto([this] { EmailAppuntamento(); }));
  connect(BtnSms, &QPushButton::clicked, this, AgProtetto([this] { SmsAppuntamento(); }));
  connect(BtnOra, &QPushButton::clicked, this, &TAppEditDlg::ConfermaAdesso);
  connect(BtnCancConferma, &QPushButton::clicked, this, &TAppEditDlg::CancellaConferma);
  connect(CancellaEntryId, &QAction::triggered, this, &TAppEditDlg::CancellaEntryIdClick);
  connect(BtnStampa, &QPushButton::clicked, this, &TAppEditDlg::StampaAppuntamento);
  // The message is posted, so the click returns at once. The dialog's handle travels with it to
  // say where the answer goes, and fromCopyData() later puts that answer into the record. When hw
  // is 0 there is no main program to ask and the click does nothing.
  connect(BtnSeleziona, &QPushButton::clicked, this, [this] {
    if (hw) ipc::PostMessage(hw, msg("CERCAPAZIENTENOM"), handle(), 0);
  });
  connect(BtnPrest, &QPushButton::clicked, this, [this] {
    if (hw) ipc::PostMessage(hw, msg("NUOVOPPRESTAZIONEDAAGENDA"), handle(), 0);
  });
  connect(BtnNuovoPaz, &QPushButton::clicked, this, [this] {
    if (hw) ipc::PostMessage(hw, msg("NUOVOPAZIENTEDAAGENDA"), handle(), 0);
  });
  // The paste works on the dataset behind the widgets' back, so Aggiorna() has to reload them
  // afterwards.
  connect(BtnIncolla, &QPushButton::clicked, this, [this] {
    if (m_view) m_view->FromClipboard(false, m_ds);
    Aggiorna();
  });
}

// DbOp is filled before it is bound, so that the stored operator can find its entry. The times are
// loaded before their signals are connected.
void TAppEditDlg::bindAll() {
  if (!m_ds) return;
  ds::FieldBinder::bind(DBEdit2, m_ds, QStringLiteral("APPUNT"))->setMaxLength(40);
  ds::FieldBinder::bind(Icona, m_ds, QStringLiteral("STATO"));
  ds::FieldBinder::bind(SpinTempo, m_ds, QStringLiteral("TEMPO"));
  ds::FieldBinder::bind(DBMemo1, m_ds, QStringLiteral("NOTE"));
  ds::FieldBinder::bind(DBEdit1, m_ds, QStringLiteral("BADGE"));
  // The check box is stored in P as the text 1 or 0; fromCopyData() writes the same 1 when an
  // answer asks for it.
  ds::FieldBinder::bind(CheckRis, m_ds, QStringLiteral("P"))->setCheckValues(QStringLiteral("1"), QStringLiteral("0"));
  ds::FieldBinder::bind(CodConferma, m_ds, QStringLiteral("COD_NOTIFICA"));
  ds::FieldBinder::bind(StatoArrivo, m_ds, QStringLiteral("BLINK"));
  if (DM1) {
    // The item shows the description and the code, while its data holds the code alone. The walk
    // moves the cursor of the table in DM1 and leaves it at the end.
    ds::MemDataSet& op = DM1->kbMemOP;
    if (op.active())
      for (op.first(); !op.eof(); op.next())
        DbOp->addItem(op.fieldByName(QStringLiteral("DESCRIZIONE")).asString() + QStringLiteral("  ") +
                          op.fieldByName(QStringLiteral("SIGLA")).asString(),
                      op.fieldByName(QStringLiteral("SIGLA")).asString());
    // The blank first entry lets an appointment have no operator.
    DbOp->insertItem(0, QString(), QString());
  }
  ds::FieldBinder::bind(DbOp, m_ds, QStringLiteral("OP"));
  readTimes();
  // The time boxes have no FieldBinder, so they are written from here and read by readTimes(). The
  // record goes into edit before the field is set, and the time is rebuilt from hours and minutes,
  // which drops any seconds.
  const auto timeWriter = [this](QTimeEdit* e, const char* name) {
    connect(e, &QTimeEdit::timeChanged, this, [this, name](const QTime& t) {
      if (m_loading) return;
      putInEdit();
      if (ds::Field* f = field(name)) f->setAsTime(QTime(t.hour(), t.minute()));
    });
  };
  timeWriter(OraArrivo, "OR_ARRIVO");
  timeWriter(OraServito, "OR_SERVITO");
  // Date and time share the one field OR_NOTIFICA, so a change of either writes both.
  connect(DataConferma, &QDateEdit::dateChanged, this, [this] { writeConferma(); });
  connect(OraConferma, &QTimeEdit::timeChanged, this, [this] { writeConferma(); });
}

// While m_loading is set the change signals are ignored. Without it, merely showing a record would
// put it into edit, and between setDate() and setTime() the new date would be written with the old
// time.
void TAppEditDlg::readTimes() {
  m_loading = true;
  const auto t = [this](const char* name) {
    ds::Field* f = field(name);
    // A null time is shown as 0:00, so on screen it cannot be told from midnight.
    return f && !f->isNull() ? f->asTime() : QTime(0, 0);
  };
  OraArrivo->setTime(t("OR_ARRIVO"));
  OraServito->setTime(t("OR_SERVITO"));
  ds::Field* n = field("OR_NOTIFICA");
  if (n && !n->isNull()) {
    DataConferma->setDate(n->asDateTime().date());
    OraConferma->setTime(n->asDateTime().time());
  } else {
    DataConferma->setDate(DataConferma->minimumDate());
    OraConferma->setTime(QTime(0, 0));
  }
  m_loading = false;
}

// The date decides: at the minimum date the field becomes null whatever the time box says. A time
// of 10:30 with a blank date is therefore not stored.
void TAppEditDlg::writeConferma() {
  if (m_loading) return;
  ds::Field* n = field("OR_NOTIFICA");
  if (!n) return;
  putInEdit();
  if (DataConferma->date() == DataConferma->minimumDate())
    n->clear();
  else
    n->setAsDateTime(QDateTime(DataConferma->date(), OraConferma->time()));
}

// Called before fields are written. A record already being edited is left alone, and so is a
// dataset that is not open.
void TAppEditDlg::putInEdit() {
  if (m_ds && m_ds->active() && !m_ds->isEditing()) m_ds->edit();
}

// The start and end labels are computed here from oraIn and Finterv, so the caller has to set both
// before showing the dialog.
void TAppEditDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  LabelDalle->setText(agenda::AgendaTimeText(oraIn));
  AggiornaFine();
  mostraAggiornamento();
  // If the label is already visible it may carry the warning of MostraVariatoInRete(), which the
  // cloud identifier must not overwrite.
  if (ds::Field* w = field("ID_WEB"); w && !w->asString().isEmpty() && !LabelRefresh->isVisible()) {
    LabelRefresh->setText(QStringLiteral("id cloud ") + w->asString());
    LabelRefresh->setStyleSheet(QStringLiteral("color: grey"));
    LabelRefresh->setToolTip(QStringLiteral("Click per copiare l'id cloud sugli appunti"));
    LabelRefresh->show();
  }
  if (ds::Field* b = field("BADGE"); b && !b->asString().isEmpty()) {
    // The old number disappears until the main program's answer arrives in mostraTelefoni().
    LabelTel->hide();
    RichiestaTelefoni(b->asString());
  }
}

void TAppEditDlg::MostraVariatoInRete() {
  LabelRefresh->setText(QStringLiteral("! Attenzione. L'appuntamento è stato variato in rete."));
  LabelRefresh->setStyleSheet(QStringLiteral("color: red"));
  // The empty tooltip also turns off the copy on click, which looks for a tooltip starting with
  // "Click".
  LabelRefresh->setToolTip(QString());
  LabelRefresh->show();
}

// A negative count is treated as 0, and with no free slots the box is hidden. If the current value
// is above the new maximum, Qt lowers it and the end time follows: with 3 in the box and a maximum
// of 1, the value becomes 1.
void TAppEditDlg::ImpostaMassimoTempo(int count) {
  SpinTempo->setMaximum(qMax(0, count));
  SpinTempo->setVisible(count > 0);
}

// TEMPO counts the extra slots, so the appointment lasts one slot more than its value. With a
// start at 9:00, slots of 15 minutes and 2 in the box, it is 900 x 3 = 2700 seconds and the end is
// 9:45. QTime wraps at midnight, so 23:50 plus one such slot gives 0:05.
void TAppEditDlg::AggiornaFine() {
  const int n = qMax(0, SpinTempo->value());
  const QTime fine = oraIn.addSecs(int(std::lround(Finterv * 86400.0 * (n + 1))));
  LabelAlle->setText(agenda::AgendaTimeText(fine));
}

// The column is read as UTC and shown in local time. When it is null the title stays as it was.
void TAppEditDlg::mostraAggiornamento() {
  ds::Field* f = field("LASTMODIFICATIONTIME");
  if (!f || f->isNull()) return;
  const QDateTime local = UTCToLocal(f->asDateTime());
  GroupConferma->setTitle(QStringLiteral("Data conferma (upd time ") +
                          local.toString(QStringLiteral("dd/MM/yyyy hh.mm.ss")) + QLatin1Char(')'));
}

// Changes the sample and nothing else: unlike SetColore() it neither writes COLORE nor puts the
// record into edit.
void TAppEditDlg::SetColoreCampione(int colour) {
  QPalette p = Shape1->palette();
  p.setColor(QPalette::Window, ColorToQColor(colour));
  Shape1->setPalette(p);
}

// To be called after fields have been written from code. The binders reload their own widgets; the
// confirmation and arrival times and the end label have no binder and are redone by hand.
void TAppEditDlg::Aggiorna() {
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
  // COLORE is not read again here: the sample's colour is kept aside and put back after the
  // reload.
  const QVariant sample = Shape1->palette().color(QPalette::Window);
  readTimes();
  Shape1->setPalette([&] {
    QPalette p = Shape1->palette();
    p.setColor(QPalette::Window, sample.value<QColor>());
    return p;
  }());
  AggiornaFine();
  if (ds::Field* e = field("ENTRYID")) CancellaEntryId->setEnabled(!e->asString().isEmpty());
}

// "Annulla colore" comes here with 0, so removing the colour stores a 0 and not a null.
void TAppEditDlg::SetColore(int colour) {
  putInEdit();
  if (ds::Field* c = field("COLORE")) c->setAsInteger(colour);
  QPalette p = Shape1->palette();
  p.setColor(QPalette::Window, ColorToQColor(colour));
  Shape1->setPalette(p);
}

// The question is asked when a confirmation time is already there; an empty one is filled without
// asking. The confirmation code is not touched.
void TAppEditDlg::ConfermaAdesso() {
  ds::Field* n = field("OR_NOTIFICA");
  if (!n) return;
  if (!n->isNull() &&
      ui::messageDlg(QStringLiteral("Vuoi modificare l'orario di conferma"), ui::Kind::Confirmation,
                     {ui::Button::Yes, ui::Button::No}) != ui::Button::Yes)
    return;
  putInEdit();
  n->setAsDateTime(QDateTime::currentDateTime());
  readTimes();
}

void TAppEditDlg::CancellaConferma() {
  putInEdit();
  if (ds::Field* n = field("OR_NOTIFICA")) n->clear();
  if (ds::Field* c = field("COD_NOTIFICA")) c->clear();
  readTimes();
  // The binder is refreshed first, to bring the box in line with the cleared field. Index -1 then
  // selects no entry and empties the text of the editable box.
  for (auto* b : CodConferma->findChildren<ds::FieldBinder*>()) b->refresh();
  CodConferma->setCurrentIndex(-1);
}

void TAppEditDlg::CancellaEntryIdClick() {
  ds::Field* e = field("ENTRYID");
  // The statement below needs a database and a transaction, which it takes from the dataset; with
  // a dataset of another kind the command does nothing.
  auto* sql = qobject_cast<ds::SqlDataSet*>(m_ds);
  if (!e || e->asString().isEmpty() || !sql || !DM1) return;
  // The agenda dataset's update statement leaves ENTRYID alone: the row is
  // posted, then the column cleared by a statement of its own.
  if (m_ds->isEditing() && !DM1->PostAppuntamento(*m_ds)) return;
  // The cast turns a negative index into a huge number, so the single comparison on the next line
  // rejects both "no agenda" and an index past the end.
  const size_t a = size_t(DM1->CurFocusedAbsAg);
  if (a >= DM1->listAg.size()) return;
  // A table name cannot be bound as a parameter and has to go into the text of the statement, so
  // it is first passed through AgendaTableIdentifier(); an empty result stops here.
  const QString table = agenda::AgendaTableIdentifier(DM1->listAg[a].file);
  if (table.isEmpty()) return;
  // The update runs in the dataset's own transaction, so it sees the row just posted.
  sql->transaction()->startIfNeeded();
  db::Query q(sql->database(), sql->transaction());
  // The row is found by its day and start time, within the table of the focused agenda.
  q.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set ENTRYID = null where DATA = :DATA and ORA = :ORA"));
  q.bind(QStringLiteral("DATA"), field("DATA")->asDate());
  q.bind(QStringLiteral("ORA"), field("ORA")->asTime());
  q.execute();
  q.close();
  // The retaining commit makes the change permanent but keeps the transaction's context, so the
  // open dataset can go on working.
  sql->transaction()->commitRetaining();
  // The database is already up to date; this clears the copy held by the dataset, which still has
  // the old value. The record is left in edit.
  putInEdit();
  e->clear();
  CancellaEntryId->setEnabled(false);
  mostraAggiornamento();
  ui::information(QStringLiteral("Entryid cancellato"));
}

void TAppEditDlg::RichiestaTelefoni(const QString& badge) {
  if (badge.isEmpty() || !hw) return;
  // The main program looks the numbers up while the dialog stays responsive;
  // its answer comes back to this dialog's window on the main thread.
  const ipc::HWND to = hw, from = handle();
  const ipc::UINT m = msg("EMAILDAAGENDA");
  // The call waits for the main program, hence the separate thread. The lambda takes copies of the
  // handles and the text and does not touch the dialog from there.
  QThread* t = QThread::create([to, from, m, badge] { ipc::SendTextMessage(to, m, from, badge); });
  // Nobody keeps the pointer, so the thread object deletes itself when it has finished.
  QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

// Each line is a key, a tab and the text to show; lines without a tab are skipped. With several
// valid lines the last one stays on the label. NumeroSms() later takes the mobile number from this
// same label.
void TAppEditDlg::mostraTelefoni(const QString& text) {
  for (const QString& line : ipc::SplitLines(text)) {
    const int tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    LabelTel->setText(line.mid(tab + 1).left(100));
    LabelTel->show();
  }
}

// Code 203 brings a treatment and 201 asks to read the clipboard, leaving the text unused. The
// others bring a patient, with 200 using a format of its own. The record is put into edit before
// the answer is examined, so it stays in edit even when nothing usable is found.
void TAppEditDlg::fromCopyData(quint32 code, const QString& text) {
  if (!m_ds || !m_ds->active()) return;
  putInEdit();
  const bool modProtetta = DM1 && DM1->ModProtetta;
  const auto set = [this](const char* name, const QString& v) {
    if (ds::Field* f = field(name)) f->setAsString(v);
  };
  if (code == 203) {
    const agenda::TAgTreatment t = agenda::LeggiPrestazione(text, IntervalloMinuti());
    set("NOTE", agenda::AccodaNota(field("NOTE") ? field("NOTE")->asString() : QString(), t.Text));
    // A negative Tempo means that the treatment gives no duration, and the slots already chosen
    // are kept.
    if (t.Tempo >= 0) set("TEMPO", QString::number(t.Tempo));
  } else if (code == 201) {
    if (m_view) m_view->FromClipboard(false, m_ds);
  } else {
    if (text.isEmpty()) return;
    const agenda::TAgAnswer a =
        code == 200 ? agenda::LeggiPazienteTessera(text, modProtetta) : agenda::LeggiPazienteScelto(text, modProtetta);
    if (!a.hasApp) return;
    if (a.setP) set("P", QStringLiteral("1"));
    set("APPUNT", a.App.left(40));
    // The answer may be longer than the column, so each value is cut before it is stored: 40
    // characters for APPUNT, 15 for BADGE, 1 for STATO.
    if (a.hasBadge) set("BADGE", a.Badge.left(15));
    if (a.hasStato) set("STATO", a.Stato.left(1));
    if (a.hasNote) set("NOTE", a.Note);
    // A new patient code makes the number on the label out of date, so it is requested again, with
    // the code as received and not the cut one.
    if (a.hasBadge) RichiestaTelefoni(a.Badge);
  }
  Aggiorna();
}

ipc::LRESULT TAppEditDlg::WndProc(ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) {
  if (m == ipc::WM_COPYDATA) {
    const ipc::CopyDataRecord* r = ipc::CopyDataOf(lp);
    if (!r) return 0;
    // The sender may deliver decoded text or raw bytes; the bytes are used, as Latin-1, when there
    // is no text.
    QString text = r->text.isEmpty() ? QString::fromLatin1(r->data) : r->text;
    if (const int z = text.indexOf(QChar(0)); z >= 0) text.truncate(z);  // the text ends at its zero
    fromCopyData(r->code(), text);
    // An answer of the main program (its search closed over it): the editor comes back in front.
    if (isVisible()) {
      raise();
      activateWindow();
    }
    // A result of 1 tells the sender that the data was accepted.
    return 1;
  }
  // The answer with the telephone numbers uses the same message name as the request sent by
  // RichiestaTelefoni(), with the text in the last parameter.
  if (m == msg("EMAILDAAGENDA")) {
    mostraTelefoni(ipc::TextOf(lp));
    return 1;
  }
  return ipc::DefWindowProc(h, m, wp, lp);
}

// Fills a one-row table with the appointment and prepares the "Memo" template on it. The report
// receives the table's address, so the caller must keep the table alive while it uses the report.
// With converti true a missing template gives false and an empty one is converted; with converti
// false both cases throw.
bool TAppEditDlg::PreparaMemo(rpt::Report& report, ds::MemDataSet& table, bool converti) {
  if (!DM1 || !m_ds) return false;
  table.setName(QStringLiteral("kbmMemTable1"));
  table.addField(QStringLiteral("Giorno"), ds::FieldType::String, 10);
  table.addField(QStringLiteral("Data"), ds::FieldType::DateTime);
  table.addField(QStringLiteral("Ora"), ds::FieldType::Time);
  table.addField(QStringLiteral("Appunt"), ds::FieldType::String, 40);
  table.addField(QStringLiteral("Agenda"), ds::FieldType::String, 20);
  table.addField(QStringLiteral("Note"), ds::FieldType::Memo);
  table.open();
  table.append();
  table.fieldByName(QStringLiteral("Giorno")).setAsString(TDM1::GiornoBreve(field("DATA")->asDate()));
  table.fieldByName(QStringLiteral("Data")).setAsDateTime(QDateTime(field("DATA")->asDate(), QTime(0, 0)));
  table.fieldByName(QStringLiteral("Ora")).setAsTime(oraIn);
  table.fieldByName(QStringLiteral("Appunt")).setAsString(field("APPUNT")->asString());
  // Cut to the 20 characters declared for the Agenda column above.
  table.fieldByName(QStringLiteral("Agenda")).setAsString(LabelAg->text().left(20));
  table.fieldByName(QStringLiteral("Note")).setAsString(field("NOTE")->asString());
  table.post();
  // The connection comes first because IBStampe is opened right after it.
  DM1->ConnettiDBConfig();
  ds::SqlDataSet& st = DM1->IBStampe;
  if (!st.active()) st.open();
  if (!st.locate(QStringLiteral("Nome_report"), QStringLiteral("Memo"))) {
    if (!converti) throw lm::Error(QStringLiteral("Report non trovato"));
    return false;  // no template: nothing printed
  }
  if (st.fieldByName(QStringLiteral("Report_fr4")).isNull()) {
    if (!converti) throw lm::Error(QStringLiteral("Report non trovato"));
    DM1->convertireport(report, st.fieldByName(QStringLiteral("ID")).asInteger());
  } else {
    report.LoadFromStream(st.fieldByName(QStringLiteral("Report_fr4")).asBytes());
  }
  report.SetDataSet(QStringLiteral("kbmMemTable1"), &table);
  report.setProperty("TimeFormat", agenda::AgendaTimeFormat());
  return report.PrepareReport();
}

void TAppEditDlg::StampaAppuntamento() {
  // The table is declared before the report, so the report, which points to it, is destroyed
  // first.
  ds::MemDataSet table;
  rpt::Report report;
  if (!PreparaMemo(report, table, true)) return;
  // The setting is a position in the list of printers, so it can point to another one when
  // printers are added or removed. With -1 or a position outside the list the report's printer
  // name is left as it is.
  const int printer = DM1->LeggiIntAgendaIni(QStringLiteral("Memo"), QStringLiteral("Stampante"), -1);
  const QStringList names = QPrinterInfo::availablePrinterNames();
  if (printer >= 0 && printer < names.size()) report.PrinterName = names[printer];
  report.Print(this);
}

void TAppEditDlg::EmailAppuntamento() {
  if (!DM1 || !m_ds) return;
  // At least one minute, so that a missing interval does not give an appointment of no length.
  const int interv = std::max(1, int(std::lround(DM1->Finterv * 1440.0)));
  // The same sum as AggiornaFine(), but taken from the TEMPO field: with TEMPO 1 and 20 minutes it
  // is 2 x 20 x 60 = 2400 seconds.
  const QTime fine = oraIn.addSecs(qint64(field("TEMPO")->asInteger() + 1) * interv * 60);
  InviaPdfICal(this, field("BADGE")->asString().trimmed(), {{field("DATA")->asDate(), oraIn, fine}},
               QStringLiteral("Appuntamento.pdf"), [this](const QString& pdf) {
                 ds::MemDataSet table;
                 rpt::Report report;
                 // With false a missing template throws instead of passing in silence.
                 return PreparaMemo(report, table, false) && report.ExportPdf(pdf);
               });
}

// Takes what follows "cell " (five characters), removes dots, slashes, hyphens and spaces, and
// adds the Italian prefix unless there is a plus sign: "cell 000/11.22" becomes "+390001122". A
// label without "cell " is returned whole.
QString TAppEditDlg::NumeroSms(const QString& label) {
  const int at = label.indexOf(QStringLiteral("cell "));
  if (at < 0) return label;
  QString n = label.mid(at + 5, 100);
  n.remove(QRegularExpression(QStringLiteral("[./\\- ]")));
  if (!n.startsWith(QLatin1Char('+'))) n.prepend(QStringLiteral("+39"));
  return n;
}

void TAppEditDlg::SmsAppuntamento() {
  // The reminder of the appointment being edited: the book's current cell is not read
  // while the editor is open.
  if (!DM1) return;
  const QString testo = agenda::TestoSmsAppuntamento(QLocale().toString(field("DATA")->asDate(), QLocale::ShortFormat),
                                                     agenda::AgendaTimeText(oraIn));
  // The number comes from the label, so it is there once the main program has answered; until then
  // the label's text may be empty.
  DM1->SmsApp(NumeroSms(LabelTel->text()), testo, DBEdit1->text().trimmed());
}

void TAppEditDlg::NoteTipiche() {
  TMemoTipiciDlg dlg(this);
  const int r = AgendaWindow() ? AgendaWindow()->EseguiDialogo(dlg) : dlg.exec();
  const QString text = dlg.Edit1->text();
  ds::Field* note = field("NOTE");
  // Leaving before edit() means that a cancelled dialog or an empty choice does not mark the
  // record as changed.
  if (r != QDialog::Accepted || text.isEmpty() || !m_ds || !note) return;
  if (!m_ds->isEditing()) m_ds->edit();
  // The chosen text is added to the existing note and does not replace it.
  note->setAsString(agenda::AccodaNota(note->asString(), text));
}
