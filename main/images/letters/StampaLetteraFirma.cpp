// Signatures of the documents window: the signing panel (patient and doctor, the
// signing operator) and the tablet panel over the queue of WEBLOG (TabletSignatures.h).
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "Json.h"
#include "Named.h"
#include "QuorDevice.h"
#include "LogFile.h"
#include "Prompter.h"
#include "RecOp.h"
#include "StampaLetteraDlg1.h"
#include "TabletSignatures.h"
#include "documents/DocumentCommands.h"

namespace {

// Starts hidden, because a signature label and its button share one place and ShowFirma decides
// which of the two is seen. Scaled contents stretch any picture to the fixed 160 by 60, so its
// proportions are not kept.
QLabel* picture(QWidget* parent, const char* name, const char* hint) {
  auto* l = ui::Named<QLabel>(name, parent);
  l->setToolTip(QString::fromUtf8(hint));
  l->setFixedSize(160, 60);
  l->setScaledContents(true);
  l->hide();
  return l;
}

// Clicks on a picture label.
class TClickFilter : public QObject {
public:
  TClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), f(std::move(fn)) {}
  // Returning false lets the label still receive the event after the callback has run. The release
  // of any mouse button counts as a click.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) f();
    return false;
  }
  std::function<void()> f;
};

}  // namespace

// Builds and wires the panel but leaves ComboOperatore empty: its entries arrive with the first
// ScegliOperatore call or a toggle of CheckOp. The same two lambdas serve button and picture, so
// clicking a signature already shown collects it again.
QWidget* TStampaLetteraDlg1::BuildFirma() {
  PanelFirma = new QWidget(this);
  PanelFirma->setObjectName(QStringLiteral("PanelFirma"));
  auto* lay = new QHBoxLayout(PanelFirma);
  lay->setContentsMargins(0, 0, 0, 0);
  ImageFirmaPaziente = picture(PanelFirma, "ImageFirmaPaziente", "Raccogli la firma del paziente");
  ButtonFirmaPaziente = new QPushButton(QStringLiteral("Firma paziente"), PanelFirma);
  ButtonFirmaPaziente->setObjectName(QStringLiteral("ButtonFirmaPaziente"));
  ButtonFirmaPaziente->setToolTip(QStringLiteral("Acquisizione firma del paziente"));
  ImageFirmaMedico = picture(PanelFirma, "ImageFirmaMedico", "Raccogli la firma del medico");
  ButtonFirmaMedico = new QPushButton(QStringLiteral("Firma Medico"), PanelFirma);
  ButtonFirmaMedico->setObjectName(QStringLiteral("ButtonFirmaMedico"));
  ButtonFirmaMedico->setToolTip(QStringLiteral("Acquisizione firma del medico"));
  ComboOperatore = new QComboBox(PanelFirma);
  ComboOperatore->setObjectName(QStringLiteral("ComboOperatore"));
  ComboOperatore->setToolTip(QStringLiteral("Operatore che firma il documento \r\n(operatore cartella)"));
  CheckOp = new QCheckBox(QStringLiteral("Op"), PanelFirma);
  CheckOp->setObjectName(QStringLiteral("CheckOp"));
  CheckOp->setToolTip(QStringLiteral("Mostra tutti gli operatori"));
  CheckMemorizzaPdf = new QCheckBox(QStringLiteral("Memorizza Pdf"), PanelFirma);
  CheckMemorizzaPdf->setObjectName(QStringLiteral("CheckMemorizzaPdf"));
  CheckFirmaDig = new QCheckBox(QStringLiteral("Firma digitale"), PanelFirma);
  CheckFirmaDig->setObjectName(QStringLiteral("CheckFirmaDig"));
  for (QWidget* w : {static_cast<QWidget*>(ImageFirmaPaziente), static_cast<QWidget*>(ButtonFirmaPaziente),
                     static_cast<QWidget*>(ImageFirmaMedico), static_cast<QWidget*>(ButtonFirmaMedico),
                     static_cast<QWidget*>(ComboOperatore), static_cast<QWidget*>(CheckOp),
                     static_cast<QWidget*>(CheckMemorizzaPdf), static_cast<QWidget*>(CheckFirmaDig)})
    lay->addWidget(w);
  lay->addStretch(1);
  // In a QDialog push buttons are auto-default, so without this Enter pressed elsewhere in the
  // window could start a signature.
  for (QPushButton* b : {ButtonFirmaPaziente, ButtonFirmaMedico}) b->setAutoDefault(false);

  // The two switches follow the data module's commands.
  for (const auto& pair : {std::pair{CheckMemorizzaPdf, cmd::ActionMemorizzaPdf}, std::pair{CheckFirmaDig, cmd::ActionStampeFirma}}) {
    QCheckBox* box = pair.first;  // a plain variable: lambdas below capture it
    QAction* a = dmshared::Command(dm, pair.second);
    box->setChecked(a->isChecked());
    box->setEnabled(a->isEnabled());
    connect(a, &QAction::enabledChanged, box, &QCheckBox::setEnabled);
    // The action holds the state and the box mirrors it. clicked fires for the user's clicks but
    // not for setChecked, so the toggled connection below can update the box without triggering
    // the action again.
    connect(box, &QCheckBox::clicked, a, [a] { a->trigger(); });
    connect(a, &QAction::toggled, box, [box](bool on) { box->setChecked(on); });
  }
  // The patient's signature comes from the signature device.
  auto patient = [this] {
    // An empty result leaves the signature already held, and its picture, as they were. Otherwise
    // the bytes are stored in FirmaPaziente first and the picture is drawn from that stored copy.
    const QByteArray png = FirmaDocumentoDevicePng(dm, this, ImageFirmaPaziente, ButtonFirmaPaziente);
    if (!png.isEmpty()) ShowFirma(ImageFirmaPaziente, ButtonFirmaPaziente, FirmaPaziente = png);
  };
  connect(ButtonFirmaPaziente, &QPushButton::clicked, this, patient);
  // The filter is a child of the label it watches, so Qt destroys it together with the label.
  ImageFirmaPaziente->installEventFilter(new TClickFilter(ImageFirmaPaziente, patient));
  // The doctor's: on the signature device when one is configured, else a picture file.
  auto doctor = [this] {
    // This branch returns even when the device gives nothing: with a device present, a cancelled
    // signature does not fall through to the file choice.
    if (dmshared::QuorDevice(dm).isdevice()) {
      const QByteArray png = FirmaDocumentoDevicePng(dm, this, ImageFirmaMedico, ButtonFirmaMedico);
      if (!png.isEmpty()) ShowFirma(ImageFirmaMedico, ButtonFirmaMedico, FirmaMedico = png);
      return;
    }
    const QString file = ui::openFileName(QString(), QStringLiteral("Immagini (*.png *.jpg *.jpeg *.bmp)"));
    // A cancelled file choice keeps the current FirmaMedico, as does a file that can't be opened.
    if (file.isEmpty()) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    FirmaMedico = f.readAll();
    ShowFirma(ImageFirmaMedico, ButtonFirmaMedico, FirmaMedico);
  };
  connect(ButtonFirmaMedico, &QPushButton::clicked, this, doctor);
  ImageFirmaMedico->installEventFilter(new TClickFilter(ImageFirmaMedico, doctor));
  // activated reports choices made by the user, not setCurrentIndex, so ScegliOperatore can select
  // an entry itself without being called back.
  connect(ComboOperatore, &QComboBox::activated, this, [this] { ScegliOperatore(ComboOperatore->currentText()); });
  // toggled also fires on a setChecked from code, which is why ScegliOperatore blocks CheckOp's
  // signals while it fills the same list.
  connect(CheckOp, &QCheckBox::toggled, this, [this](bool all) {
    ComboOperatore->clear();
    if (all || !dmshared::OPAv(dm)) {
      ds::SqlDataSet* op = dmshared::IBDSOperatori(dm);
      if (op && op->active())
        for (int r = 0; r < op->recordCount(); ++r) ComboOperatore->addItem(op->valueAt(r, op->fieldByName(QStringLiteral("SIGLA")).index()).toString());
    } else {
      ComboOperatore->addItems({dmshared::RecOpState(dm).Sigla, FieldText(dmshared::IBCart(dm), "DOTTORE")});
    }
    // Adding entries to the emptied combo makes the first one current, so a toggle also moves
    // Sigla and the doctor's signature to that entry. In the short list this is the Sigla of
    // RecOpState, ahead of the DOTTORE of the record.
    ScegliOperatore(ComboOperatore->currentText());
  });
  // When OPAv is false the list already holds all the operators, so the box would change nothing.
  // When it is true, the wider list is offered to admin operators.
  CheckOp->setVisible(dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(TOpState::admin));
  return PanelFirma;
}

QWidget* TStampaLetteraDlg1::BuildTablet() {
  PanelTablet = new QWidget(this);
  PanelTablet->setObjectName(QStringLiteral("PanelTablet"));
  PanelTablet->setFixedWidth(220);
  auto* lay = new QVBoxLayout(PanelTablet);
  LabelTabletInfo = new QLabel(QStringLiteral(
      "Il paziente ha compilato e firmato i documenti tramite la Modulistica Digitale.\r\n\r\nDopo la generazione e "
      "memorizzazione del Pdf tra i documenti, la firma del paziente sarà cancellata dalla memoria e si potrà modificare "
      "l'anamnesi"), PanelTablet);
  LabelTabletInfo->setObjectName(QStringLiteral("LabelTabletInfo"));
  LabelTabletInfo->setWordWrap(true);
  lay->addWidget(LabelTabletInfo);
  ButtonGeneraPdf = new QPushButton(QStringLiteral("Genera Pdf"), PanelTablet);
  ButtonGeneraPdf->setObjectName(QStringLiteral("ButtonGeneraPdf"));
  ButtonGeneraPdf->setToolTip(QStringLiteral("Genera il pdf"));
  ButtonGeneraPdf->setAutoDefault(false);
  lay->addWidget(ButtonGeneraPdf);
  // The href exists just to make the text a link; clicking it emits linkActivated, which is
  // handled below.
  LabelEliminaFirma = new QLabel(QStringLiteral("<a href=\"#\">Elimina informazioni firma</a>"), PanelTablet);
  LabelEliminaFirma->setObjectName(QStringLiteral("LabelEliminaFirma"));
  lay->addWidget(LabelEliminaFirma);
  LabelDocFirmato = new QLabel(PanelTablet);
  LabelDocFirmato->setObjectName(QStringLiteral("LabelDocFirmato"));
  LabelDocFirmato->setWordWrap(true);
  lay->addWidget(LabelDocFirmato);
  ImageFirmaAcquisita = picture(PanelTablet, "ImageFirmaAcquisita", "Firma acquisita");
  // Undoes the hide made in picture(): in this panel the label keeps its space even without a
  // signature, and MostraFirmaTablet shows it again for the same reason.
  ImageFirmaAcquisita->show();
  lay->addWidget(ImageFirmaAcquisita);
  lay->addStretch(1);
  PanelTablet->hide();
  connect(ButtonGeneraPdf, &QPushButton::clicked, this, [this] { GeneraPdf(); });
  connect(LabelEliminaFirma, &QLabel::linkActivated, this, [this] { EliminaInfoFirma(); });
  return PanelTablet;
}

// Draws only, the callers own the bytes. Empty or undecodable data gives a null image, which hides
// the picture and brings the button back, so exactly one of them is shown. The button may be null,
// as for the tablet picture, which has none.
void TStampaLetteraDlg1::ShowFirma(QLabel* image, QPushButton* button, const QByteArray& png) {
  QImage img;
  if (!png.isEmpty()) img.loadFromData(png);
  image->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
  image->setVisible(!img.isNull());
  if (button) button->setVisible(img.isNull());
}

// Makes sigla the signing operator: fills the list if still empty, selects the entry and loads the
// stored signature. A sigla not in the list leaves the combo's selection alone, while Sigla and
// the signature still follow the argument.
void TStampaLetteraDlg1::ScegliOperatore(const QString& sigla) {
  Sigla = sigla;
  if (ComboOperatore->count() == 0) {
    // Without the blocker, setChecked would run the toggled handler, which calls back here with
    // the combo's first entry and would replace the Sigla just set.
    const QSignalBlocker quiet(CheckOp);
    CheckOp->setChecked(!dmshared::OPAv(dm));
    ComboOperatore->clear();
    if (!dmshared::OPAv(dm)) {
      ds::SqlDataSet* op = dmshared::IBDSOperatori(dm);
      if (op && op->active())
        for (int r = 0; r < op->recordCount(); ++r) ComboOperatore->addItem(op->valueAt(r, op->fieldByName(QStringLiteral("SIGLA")).index()).toString());
    } else {
      ComboOperatore->addItems({dmshared::RecOpState(dm).Sigla, FieldText(dmshared::IBCart(dm), "DOTTORE")});
    }
  }
  const int at = ComboOperatore->findText(sigla);
  if (at >= 0) ComboOperatore->setCurrentIndex(at);
  // The operator's stored signature: shown in place of "Firma Medico" when there is one.
  FirmaMedico.clear();
  // FirmaMedico has been emptied before the lookup, so an operator with no stored signature can't
  // inherit the one of the operator chosen before.
  QImage stored;
  if (!Sigla.isEmpty() && dmshared::CaricaFirmaMedico(dm, stored, Sigla) && !stored.isNull()) {
    // The buffer writes straight into FirmaMedico, turning the loaded image back into the PNG
    // bytes that ShowFirma decodes below.
    QBuffer buffer(&FirmaMedico);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "PNG");
  }
  ShowFirma(ImageFirmaMedico, ButtonFirmaMedico, FirmaMedico);
}

// Works in two ways. A non-empty strfirma is a signature arriving live: it is shown and the queue
// is not read. An empty one reads the queue for the current patient, remembers the row in
// TabletRow, and brings up the template or row to issue that the signature belongs to.
void TStampaLetteraDlg1::VerificaFirmaTablet(const QString& strfirma) {
  if (!strfirma.isEmpty()) {
    LabelEliminaFirma->hide();
    MostraFirmaTablet(strfirma, true);
    return;
  }
  // 1.
  std::optional<TTabletSignature> s;
  // A failed read is logged and then treated like an empty queue: s stays unset and TabletRow
  // becomes invalid, which stops GeneraPdf and EliminaInfoFirma.
  try {
    if (dmshared::Patient(dm).CurId() > 0) s = LeggiFirmaTablet(*dmshared::ConfigDatabase(dm), FieldText(dmshared::IBAn(dm), "BADGE"), -3);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Firme tablet: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  if (!s) {
    TabletRow = {};
    return;
  }
  // GeneraPdf and EliminaInfoFirma delete by this value, so it must belong to the signature on
  // screen.
  TabletRow = s->IdWebLog;
  LabelEliminaFirma->show();
  MostraFirmaTablet(s->Json, false);
  const json::Object o = json::parse(s->Json).asObject();
  if (o.isNull()) return;
  // 6.
  const int guid = int(o.I(QStringLiteral("guid")));
  const int iddoc = int(o.I(QStringLiteral("iddoc")));
  // guid wins over iddoc: a signature carrying both opens the template on page 3, and iddoc counts
  // only when guid is 0.
  if (guid != 0) {
    if (CurrentPage != 3) ApriPagina3(false);
    ds::SqlDataSet& d = Store->IBDocumenti;
    // Nothing is reloaded when the wanted template is already current. The isEmpty test comes
    // before the field is read, as there may be no row to read from.
    if (!(d.active() && !d.isEmpty() && d.fieldByName(QStringLiteral("GUID")).asInteger() == guid)) {
      const QString tipo = o.S(QStringLiteral("tipo"));
      // The template can be located only among the loaded rows, so its category is opened first,
      // unless CheckTutte is on or that category is already the open one.
      if (!CheckTutte->isChecked() && tipo != Store->Categoria()) {
        const int at = ComboCategorie->findText(tipo);
        if (at >= 0) ComboCategorie->setCurrentIndex(at);
        isLoading = true;
        try {
          Store->ApriModelli(tipo, false);
        } catch (...) {
        }
        isLoading = false;
      }
      if (d.active()) d.locate(QStringLiteral("GUID"), guid);
      AggiornaDocumento();
    }
  } else if (iddoc != 0) {
    // 7.
    if (CurrentPage != 1) MostraPagina(1);
    // The order matters: the dataset must be active before locate, and locate must make the row
    // current before ApriDocTemp, which opens the current row. A row already shown is not opened
    // again.
    if (ShownDocTemp != iddoc && dmshared::IBDocTemp(dm)->active() && dmshared::IBDocTemp(dm)->locate(QStringLiteral("IDDOC"), iddoc)) ApriDocTemp();
  }
  // 8.
  PanelTablet->show();
}

// Decodes the signature in the JSON and puts it in both the tablet panel and the signing panel.
// With live false the caller shows the tablet panel; with live true it is shown here, and only for
// a usable signature.
void TStampaLetteraDlg1::MostraFirmaTablet(const QString& json, bool live) {
  bool decoded = false;
  const json::Object o = json::parse(json).asObject();
  const QByteArray png = PngDaFirma(o.isNull() ? QString() : o.S(QStringLiteral("firmapaziente")), &decoded);
  QImage img;
  // Three tests must pass: the text decoded, it gave some bytes, and Qt can load them as an image.
  // If one fails, both members are emptied and "Genera Pdf" is disabled.
  const bool ok = decoded && !png.isEmpty() && img.loadFromData(png);
  FirmaTablet = ok ? png : QByteArray();
  // Replaces any patient signature held until now, including one taken on the signature device.
  FirmaPaziente = FirmaTablet;
  ShowFirma(ImageFirmaAcquisita, nullptr, FirmaTablet);
  ImageFirmaAcquisita->show();
  ShowFirma(ImageFirmaPaziente, ButtonFirmaPaziente, FirmaPaziente);
  ButtonGeneraPdf->setEnabled(ok);
  if (live) {
    LabelDocFirmato->setText(ok ? QStringLiteral("Firma acquisita") : QString());
    if (ok) PanelTablet->show();
  } else {
    LabelDocFirmato->setText(QStringLiteral("Firma per\r\n") + (o.isNull() ? QString() : o.S(QStringLiteral("documento"))));
  }
}

// Prints the queued signature's document with the tablet layout and stores it, then removes the
// signature from the queue and moves on to the next one.
void TStampaLetteraDlg1::GeneraPdf() {
  // 1.
  VerificaFirmaTablet(QString());
  if (!TabletRow.isValid() || !ButtonGeneraPdf->isEnabled()) return;
  // 2. the tablet layout
  CaricaLayout();
  // The user's layout is remembered by position and put back after the print, also when printing
  // failed. Both ScegliReport calls pass false, so the stored default layout is not touched.
  const int chosen = ComboReport->currentIndex();
  bool swapped = false, stored = false;
  try {
    const QString name = json::parse(FieldText(dmshared::IBModulDig(dm), "STRUCT_1")).asObject().S(QStringLiteral("Report"));
    // The throw is caught below and shown as a message; stored is still false, so the signature
    // stays in the queue.
    if (name.isEmpty() || ComboReport->findText(name) < 0)
      throw lm::Error(QStringLiteral("Impostazioni report per tablet non impostata"));
    if (name != ComboReport->currentText()) {
      // Chosen in the list, so that the print follows the tablet layout's own storing settings.
      ScegliReport(ComboReport->findText(name), false);
      swapped = true;
    }
    // 3.
    dmshared::printTablet(dm) = true;
    stored = dmshared::ActionStampaExecute(dm, 1);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Placed after the catch so that the flag is reset on failure too; left on, it would carry over
  // to later prints.
  dmshared::printTablet(dm) = false;
  // 4.
  if (swapped) ScegliReport(chosen, false);
  // 5. the signature leaves the queue only once its PDF is stored
  if (!stored) return;
  try {
    // The result is the number of signatures left. With two queued it is 1 and the next is loaded;
    // with a single one it is 0 and the panel closes.
    if (EliminaPrimaFirmaTablet(*dmshared::ConfigDatabase(dm), TabletRow) > 0) {
      VerificaFirmaTablet(QString());
    } else {
      TabletRow = {};
      PanelTablet->hide();
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TStampaLetteraDlg1::EliminaInfoFirma() {
  // The link is hidden while a live signature is shown, yet TabletRow may still hold an earlier
  // queued row. The visibility test keeps that row from being deleted in its place.
  if (!LabelEliminaFirma->isVisible() || !TabletRow.isValid()) return;
  int left = 0;
  try {
    // The queue row goes first: if that fails, the members and pictures stay as they are and the
    // user can try again.
    left = EliminaPrimaFirmaTablet(*dmshared::ConfigDatabase(dm), TabletRow);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  FirmaTablet.clear();
  FirmaPaziente.clear();
  ShowFirma(ImageFirmaAcquisita, nullptr, {});
  if (left > 0) {
    VerificaFirmaTablet(QString());
    return;
  }
  TabletRow = {};
  PanelTablet->hide();
  // With no signature left, the signing panel shows its "Firma paziente" button again. When others
  // remain, VerificaFirmaTablet has already set up both panels for the next one.
  ShowFirma(ImageFirmaPaziente, ButtonFirmaPaziente, {});
}
