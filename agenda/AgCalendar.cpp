/*
 * Asks what to mail to a patient about an appointment, writes the chosen files and passes them to
 * the main program. InviaPdfICal drives the sequence: it runs the dialog, makes a temporary
 * folder, writes the PDF and the calendar file there, and sends their paths with the address as
 * tagged text lines. The dialog keeps its reusable choices in the registry and fetches the
 * patient's address from the main program by window messages, so the address arrives after the
 * dialog is already on screen. The isLoading flag separates changes made by the code from those
 * made by the user, which are the ones stored.
 */
#include "AgCalendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "AgEsterni.h"
#include "AgStrumenti.h"
#include "DM1.h"
#include "Ipc.h"
#include "LmError.h"
#include "Prompter.h"
#include "Cp1252.h"
#include "TimeUtils.h"
#include "UserRegistry.h"

namespace {
const char* const kKeyCalendar = "\\Software\\quor software\\Agenda\\calendar";
// Windows gives the same number to each program that registers the same text, so both ends agree
// on a message by its name alone.
ipc::UINT msg(const char* name) { return ipc::RegisterWindowMessage(QString::fromLatin1(name)); }
}  // namespace

TiCalendarDlg::TiCalendarDlg(const QString& badge, QWidget* parent) : QDialog(parent), BADGE(badge) {
  setObjectName(QStringLiteral("iCalendarDlg"));
  setWindowTitle(QStringLiteral("PDF e Calendar"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Generazione File da inviare al paziente via email")));
  CBCal = AgNome(new QCheckBox(QStringLiteral("Invia file ICAL per l'importazione diretta sull'Agenda del paziente")), "CBCal");
  CBPdf = AgNome(new QCheckBox(QStringLiteral("Invia file Pdf")), "CBPdf");
  CBCal->setChecked(true);
  CBPdf->setChecked(true);
  lay->addWidget(CBCal);
  lay->addWidget(CBPdf);
  auto* box = new QGroupBox(QStringLiteral("Dettaglio file ICAL"));
  auto* form = new QFormLayout(box);
  EditDescr = AgNome(new QLineEdit(QStringLiteral("Appuntamento Dentista")), "EditDescr");
  EditDescription = AgNome(new QLineEdit, "EditDescription");
  form->addRow(QStringLiteral("Descrizione"), EditDescr);
  form->addRow(QStringLiteral("Nota per il paziente:"), EditDescription);
  // The list position is the value that Evento() passes on and the registry stores: 0 minutes, 1
  // hours, 2 days. Reordering the entries would change the meaning of choices already stored.
  const auto unita = [&](const char* n, int def) {
    auto* c = AgNome(new QComboBox, n);
    c->addItems({QStringLiteral("Minuti"), QStringLiteral("Ore"), QStringLiteral("Giorni")});
    c->setCurrentIndex(def);
    return c;
  };
  // The pattern accepts digits or nothing at all, so the text handed on by Evento() can be empty.
  // With the initial "1" and the default units below, the popup is set one hour ahead and the
  // email reminder one day ahead.
  const auto numero = [&](const char* n) {
    auto* e = AgNome(new QLineEdit(QStringLiteral("1")), n);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
  };
  CBPopup = AgNome(new QCheckBox(QStringLiteral("Promemoria Popup")), "CBPopup");
  CBPopup->setChecked(true);
  EdTimePopup = numero("EdTimePopup");
  ComboBoxPopup = unita("ComboBoxPopup", 1);
  auto* rp = new QHBoxLayout;
  rp->addWidget(CBPopup);
  rp->addWidget(EdTimePopup);
  rp->addWidget(ComboBoxPopup);
  form->addRow(rp);
  CBEmail = AgNome(new QCheckBox(QStringLiteral("Promemoria in Email ")), "CBEmail");
  CBEmail->setChecked(true);
  EdTimeEmail = numero("EdTimeEmail");
  ComboBoxEmail = unita("ComboBoxEmail", 2);
  auto* re = new QHBoxLayout;
  re->addWidget(CBEmail);
  re->addWidget(EdTimeEmail);
  re->addWidget(ComboBoxEmail);
  form->addRow(re);
  form->addRow(new QLabel(QStringLiteral("N.B. I promemoria potrebbe non essere compatibili con alcune agende")));
  lay->addWidget(box);
  EditEmail = AgNome(new QLineEdit, "EditEmail");
  auto* fe = new QFormLayout;
  fe->addRow(QStringLiteral("Email"), EditEmail);
  lay->addLayout(fe);
  auto* bl = new QHBoxLayout;
  auto* ok = AgNome(new QPushButton(QStringLiteral("OK")), "OKBtn");
  auto* cancel = AgNome(new QPushButton(QStringLiteral("Annulla")), "CancelBtn");
  ok->setDefault(true);
  bl->addStretch();
  bl->addWidget(ok);
  bl->addWidget(cancel);
  lay->addLayout(bl);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Restore the remembered values, then remember each change.
  isLoading = true;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QString::fromLatin1(kKeyCalendar))) {
    // The control's object name is also the name of its registry value, so renaming a control
    // loses what was remembered for it. A value not yet stored leaves the default set above.
    for (QLineEdit* e : {EditDescr, EdTimePopup, EdTimeEmail})
      if (reg.ValueExists(e->objectName())) e->setText(reg.ReadString(e->objectName()));
    for (QCheckBox* c : {CBCal, CBPdf, CBEmail, CBPopup})
      if (reg.ValueExists(c->objectName())) c->setChecked(reg.ReadBool(c->objectName()));
    for (QComboBox* c : {ComboBoxPopup, ComboBoxEmail})
      if (reg.ValueExists(c->objectName())) c->setCurrentIndex(reg.ReadInteger(c->objectName()));
  }
  isLoading = false;
  // Connected after the restore, so loading the stored values does not write them back.
  // EditDescription and EditEmail are absent from both lists: they belong to one patient and start
  // empty in a new dialog.
  for (QLineEdit* e : {EditDescr, EdTimePopup, EdTimeEmail})
    connect(e, &QLineEdit::textChanged, this, [this, e](const QString& t) { salva(e->objectName(), t); });
  for (QCheckBox* c : {CBCal, CBPdf, CBEmail, CBPopup})
    connect(c, &QCheckBox::toggled, this, [this, c](bool on) { salva(c->objectName(), on); });
  for (QComboBox* c : {ComboBoxPopup, ComboBoxEmail})
    connect(c, &QComboBox::currentIndexChanged, this, [this, c](int i) { salva(c->objectName(), i); });

  // Receives the main program's answer to the request sent by showEvent. Messages other than the
  // awaited one go to the default procedure.
  m_window = new ipc::Window(QStringLiteral("TiCalendarDlg"),
                             [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
                               if (m != msg("EMAILDAAGENDA")) return ipc::DefWindowProc(h, m, wp, lp);
                               RiceviEmail(ipc::TextOf(lp));
                               return 1;
                             },
                             this);
}

TiCalendarDlg::~TiCalendarDlg() = default;

// Stores one choice under the control's name. The variant's type picks the registry type: bool
// from a check box, int from a combo box, text from an edit field. If the key cannot be opened the
// choice is dropped silently and still holds for this dialog.
void TiCalendarDlg::salva(const QString& name, const QVariant& value) {
  if (isLoading) return;
  settings::UserRegistry reg;
  if (!reg.OpenKey(QString::fromLatin1(kKeyCalendar), true)) return;
  if (value.typeId() == QMetaType::Bool)
    reg.WriteBool(name, value.toBool());
  else if (value.typeId() == QMetaType::Int)
    reg.WriteInteger(name, value.toInt());
  else
    reg.WriteString(name, value.toString());
}

void TiCalendarDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can be shown more than once; the address is requested on the first show, so a later
  // one does not overwrite what the user typed.
  if (m_chiesto) return;
  m_chiesto = true;
  if (BADGE.isEmpty()) {
    isLoading = true;  // not a choice of the user: not remembered
    CBEmail->setChecked(false);
    isLoading = false;
    return;
  }
  // The message carries just a number and the reply window's handle, so the patient's code travels
  // on the clipboard and must be there before the message is posted. PostMessage does not wait:
  // the answer comes later through RiceviEmail. With no main program window, the field stays empty
  // for the user to fill in.
  ipc::SetClipboardText(BADGE);
  if (const ipc::HWND main = TDM1::FinestraProgramma()) ipc::PostMessage(main, msg("DATIPAZIENTE"), 1, m_window->handle());
}

// Replaces whatever the address field holds. An empty answer also clears the email reminder, under
// isLoading so that the user's remembered preference survives for the next patient.
void TiCalendarDlg::RiceviEmail(const QString& address) {
  EditEmail->setText(address);
  if (address.isEmpty()) {
    isLoading = true;
    CBEmail->setChecked(false);
    isLoading = false;
  }
}

// The OK button is connected to QDialog::accept, which is virtual, so the click arrives here.
// Returning without calling the base method keeps the dialog open. The address is required even
// for a PDF alone, since it goes out with the files.
void TiCalendarDlg::accept() {
  if (EditEmail->text().isEmpty()) {
    ui::showMessage(QStringLiteral("Inserire email"));
    return;
  }
  QDialog::accept();
}

agenda::TEventoICal TiCalendarDlg::Evento() const {
  agenda::TEventoICal e;
  e.descr = EditDescr->text();
  e.nota = EditDescription->text();
  e.popup = CBPopup->isChecked();
  e.popupN = EdTimePopup->text();
  e.popupUnita = ComboBoxPopup->currentIndex();
  e.email = CBEmail->isChecked();
  e.emailN = EdTimeEmail->text();
  e.emailUnita = ComboBoxEmail->currentIndex();
  e.indirizzo = EditEmail->text();
  return e;
}

void TiCalendarDlg::GeneraEvento(QStringList& list, const QDate& d1, const QTime& t2, const QTime& t3,
                                 const QTimeZone& zone) const {
  // The list's current length goes along as text: "0" for the first event, a larger number once
  // earlier events have added their lines. Events made in the same moment thus still differ.
  agenda::GeneraEvento(list, Evento(), d1, t2, t3, NowUTC(), zone, QString::number(list.size()));
}

bool InviaPdfICal(QWidget* parent, const QString& badge, const std::vector<TAppICal>& apps, const QString& pdfName,
                  const std::function<bool(const QString& pdfPath)>& makePdf) {
  TiCalendarDlg dlg(badge, parent);
  if (AgEseguiDialogo(dlg) != QDialog::Accepted) return false;
  if (!dlg.CBCal->isChecked() && !dlg.CBPdf->isChecked()) return false;
  // A folder of this mail's own: the mail program may still be reading the last one's files.
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/LumetraAgenda-XXXXXX"));
  if (!dir.isValid()) throw lm::Error(QStringLiteral("Impossibile creare la cartella temporanea: ") + dir.errorString());
  // The main program gets paths, not contents, and may read them after this function has returned,
  // so the folder must outlive the object.
  dir.setAutoRemove(false);
  QStringList files;
  if (dlg.CBPdf->isChecked()) {
    const QString pdf = QDir(dir.path()).filePath(pdfName);
    // The file must really exist as well as makePdf reporting success. A missing PDF does not stop
    // the calendar file from being sent.
    if (makePdf && makePdf(pdf) && QFile::exists(pdf)) files << QStringLiteral("F:") + QDir::toNativeSeparators(pdf);
  }
  if (dlg.CBCal->isChecked()) {
    QStringList list;
    for (const TAppICal& a : apps) dlg.GeneraEvento(list, a.data, a.inizio, a.fine);
    if (!list.isEmpty()) {
      // GeneraEvento leaves the calendar open so that several appointments can share it; the
      // closing line is added once, after the last.
      list << QStringLiteral("END:VCALENDAR");
      const QString ics = QDir(dir.path()).filePath(QStringLiteral("Appuntamento.ics"));
      QFile f(ics);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw lm::Error(QStringLiteral("Impossibile scrivere ") + QDir::toNativeSeparators(ics));
      // Joining puts a line break between lines but not after the last one, hence the extra one at
      // the end.
      f.write(settings::toWindows1252(list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
      // Closed here so that the contents are on disk before the path is handed over.
      f.close();
      files << QStringLiteral("F:") + QDir::toNativeSeparators(ics);
    }
  }
  if (files.isEmpty()) {
    // Automatic removal was switched off above, so the unused folder has to be deleted by hand.
    dir.remove();
    return false;
  }
  QStringList lines = files;
  // The first letters tell the receiver what a line holds: F a file, E the address, B the
  // patient's code. With both files and a code the text has four lines: F, F, E, B.
  lines << QStringLiteral("E:") + dlg.EditEmail->text();
  if (!badge.isEmpty()) lines << QStringLiteral("B:") + badge;
  return TDM1::InviaAlProgramma(0, lines.join(QStringLiteral("\r\n")));
}
