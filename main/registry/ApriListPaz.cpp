/*
 * Lets the user pick a patient from a list of recent ones and top that list up with the
 * appointment book's patients of the day. The dialog fills its list box from the lines it is
 * given, then asks the appointment book for more by posted message; the answer comes back later
 * through a message window the dialog owns and is merged in. Three settings are read from the user
 * registry on construction and written back whenever the dialog finishes. The rest of the program
 * reaches it through an adapter whose factory is registered in DMDialogs.
 */
#include "ApriListPaz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DMMain.h"
#include "DMShared.h"
#include "MainMessages.h"
#include "PatientRules.h"
#include "Prompter.h"
#include "UserRegistry.h"
#include "Window.h"

const char* const TApriListPazDlg::RegistryKey = "\\software\\quor software\\lumetra\\MenuVeloce";

TApriListPazDlg::TApriListPazDlg(QStringList& lastPaz, std::function<void()> startAgenda, QWidget* parent)
    : QDialog(parent), FLastPaz(lastPaz), FStartAgenda(std::move(startAgenda)) {
  setObjectName(QStringLiteral("ApriListPazDlg"));
  setWindowTitle(QStringLiteral("Apri da pazienti recenti"));
  Label1 = new QLabel(QStringLiteral("Lista Pazienti Ricercati o in Agenda"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  for (const QString& line : FLastPaz) ListBox1->addItem(QuickListCaption(line));
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

  // The hour is read once, so the captions stay fixed while the dialog is open: at 9 they read
  // "dalle 9:00" and "dalle 9:00 alle 10:00".
  const int hour = QTime::currentTime().hour();
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Tutti gli appuntamenti del giorno"),
                       QStringLiteral("Appuntamenti dalle %1:00").arg(hour),
                       QStringLiteral("Appuntamenti dalle %1:00 alle %2:00").arg(hour).arg(hour + 1)});
  CheckBoxVisible = new QCheckBox(QStringLiteral("Mostra Finestra 'Pazienti del giorno'"), this);
  CheckBoxVisible->setObjectName(QStringLiteral("CheckBoxVisible"));
  CheckBoxMenuVeloce = new QCheckBox(QStringLiteral("Funzionalità Pazienti del giorno Abilitata"), this);
  CheckBoxMenuVeloce->setObjectName(QStringLiteral("CheckBoxMenuVeloce"));
  // Both boxes start ticked, which is what holds when the key or a value is absent.
  CheckBoxVisible->setChecked(true);
  CheckBoxMenuVeloce->setChecked(true);
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(QString::fromLatin1(RegistryKey))) {
    // The stored index is clamped to the three entries, so a stored 7 selects 2 and -1 selects 0.
    if (r.ValueExists(QStringLiteral("TipoApp")))
      ComboBox1->setCurrentIndex(qBound(0, r.ReadInteger(QStringLiteral("TipoApp")), 2));
    if (r.ValueExists(QStringLiteral("Visible"))) CheckBoxVisible->setChecked(r.ReadBool(QStringLiteral("Visible")));
    if (r.ValueExists(QStringLiteral("IsMenuVeloce")))
      CheckBoxMenuVeloce->setChecked(r.ReadBool(QStringLiteral("IsMenuVeloce")));
  }

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  BtnSvuota = new QPushButton(QStringLiteral("Svuota"), this);
  BtnSvuota->setObjectName(QStringLiteral("BtnSvuota"));
  BtnAgenda = new QPushButton(QStringLiteral("Da Agenda"), this);
  BtnAgenda->setObjectName(QStringLiteral("BtnAgenda"));
  BtnAgenda->setToolTip(QStringLiteral("Crea la lista dall'agenda"));
  // Dialog buttons are auto-default in Qt; switching that off keeps Enter on OK even when one of
  // these has the focus.
  for (QPushButton* b : {CancelBtn, BtnSvuota, BtnAgenda}) b->setAutoDefault(false);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnSvuota, &QPushButton::clicked, ListBox1, &QListWidget::clear);
  connect(BtnAgenda, &QPushButton::clicked, this, &TApriListPazDlg::DaAgenda);
  // activated fires only on a user's choice, so restoring the index above sends no request, while
  // picking the same entry again repeats it.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { DaAgenda(); });

  auto* agenda = new QHBoxLayout;
  agenda->addWidget(BtnAgenda);
  agenda->addWidget(ComboBox1, 1);
  agenda->addWidget(BtnSvuota);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label1);
  l->addWidget(ListBox1, 1);
  l->addLayout(agenda);
  l->addWidget(CheckBoxVisible);
  l->addWidget(CheckBoxMenuVeloce);
  l->addLayout(buttons);

  // The appointment book answers this window with WM_COPYDATA code 700.
  FWindow = std::make_unique<ipc::Window>(
      QStringLiteral("TApriListPazDlg"), [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM lp) {
        // Returning 1 marks the message as handled; other messages and other copy-data codes go on
        // to the default handler.
        if (msg == ipc::WM_COPYDATA && lp) {
          const ipc::CopyDataRecord* rec = ipc::CopyDataOf(lp);
          if (rec->code() == CdMenuVeloce) {
            ListReceived(rec->lines());
            return ipc::LRESULT(1);
          }
        }
        return ipc::DefWindowProc(h, msg, w, lp);
      });
}

TApriListPazDlg::~TApriListPazDlg() = default;

// A current item may be unselected, so both are checked; -1 means no choice.
int TApriListPazDlg::Chosen() const {
  QListWidgetItem* item = ListBox1->currentItem();
  return item && item->isSelected() ? ListBox1->row(item) : -1;
}

// Looks the window up again after starting the appointment book, and sends nothing if it is still
// not found. The request carries the chosen range (0 to 2) and the handle to answer to; it is
// posted, so the reply arrives later in ListReceived.
void TApriListPazDlg::DaAgenda() {
  const QString agendaClass = QStringLiteral("TQUOR_AGENDA");
  if (!ipc::FindWindow(agendaClass) && FStartAgenda) FStartAgenda();
  if (const ipc::HWND agenda = ipc::FindWindow(agendaClass))
    ipc::PostMessage(agenda, MsgListaPazId, ipc::WPARAM(ComboBox1->currentIndex()), ipc::LPARAM(FWindow->handle()));
}

// Merges a reply without duplicates: the list box compares captions, FLastPaz whole lines. Empty
// lines are skipped, and the notice appears only if no line had text; a reply of already listed
// patients stays silent.
void TApriListPazDlg::ListReceived(const QStringList& lines) {
  bool any = false;
  for (const QString& line : lines) {
    if (line.isEmpty()) continue;
    any = true;
    const QString name = QuickListCaption(line);
    if (ListBox1->findItems(name, Qt::MatchExactly).isEmpty()) ListBox1->addItem(name);
    if (!FLastPaz.contains(line)) FLastPaz << line;
  }
  if (!any) ui::information(QStringLiteral("Nessun Appuntamento trovato"));
}

// Accepting and cancelling both end here, so the settings are saved even on Annulla.
void TApriListPazDlg::done(int r) {
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(RegistryKey), true)) {
    reg.WriteInteger(QStringLiteral("TipoApp"), ComboBox1->currentIndex());
    reg.WriteBool(QStringLiteral("Visible"), CheckBoxVisible->isChecked());
    reg.WriteBool(QStringLiteral("IsMenuVeloce"), CheckBoxMenuVeloce->isChecked());
  }
  if (DMClt) {
    dmshared::IsMenuVeloce(*DMClt) = CheckBoxMenuVeloce->isChecked();
    // Switching the feature off also empties the remembered patients.
    if (!dmshared::IsMenuVeloce(*DMClt)) FLastPaz.clear();
  }
  QDialog::done(r);
}

namespace {

// Holds the dialog as a member, so the list and check boxes can still be read after Execute has
// returned.
class ApriListPazDialog : public IApriListPazDialog {
public:
  ApriListPazDialog(QStringList& list, std::function<void()> startAgenda) : dlg(list, std::move(startAgenda)) {}
  TApriListPazDlg dlg;
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  int Count() const override { return dlg.ListBox1->count(); }
  int Chosen() const override { return dlg.Chosen(); }
  // The window is wanted only while the feature itself is enabled: with CheckBoxVisible ticked and
  // CheckBoxMenuVeloce not, this is false.
  bool ShowWindow() const override { return dlg.CheckBoxVisible->isChecked() && dlg.CheckBoxMenuVeloce->isChecked(); }
};

}  // namespace

// Must run before the dialog is requested through DMDialogs; each request then builds a fresh
// dialog.
void RegisterApriListPazDialog() {
  DMDialogs().ApriListPaz = [](QStringList& list, std::function<void()> startAgenda) {
    return std::make_unique<ApriListPazDialog>(list, std::move(startAgenda));
  };
}
