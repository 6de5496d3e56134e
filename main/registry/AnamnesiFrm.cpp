/*
 * Runs the questionnaire window for the current patient. exec builds the pages from the stored
 * layout, decides whether the operator may edit and looks for a tablet signature; done then posts
 * or cancels the record. The constructor assembles the bottom bar and the side panel and wires
 * them to actions shared through the data module. WndProc answers the print messages: it saves
 * pending edits before a print and may lift the signature lock after one, depending on SignedRowId
 * and the printTablet flag. Pages must be built before a signature is shown, because showing one
 * marks and disables the answers on them.
 */
#include "AnamnesiFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "AnamnesiLayout.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "DataSet.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "Folders.h"
#include "FormSaver.h"
#include "LogFile.h"
#include "documents/DocumentCommands.h"
#include "patient/PatientAnamnesis.h"
#include "DMCltTabletContext.h"
#include "tablet/TabletOffers.h"
#include "Named.h"
#include "Prompter.h"
#include "RecOp.h"
#include "Report.h"
#include "SqlDataSet.h"

namespace {

const char* kGroup = "Anamnesi";

// The bare "#" target makes the label emit linkActivated and open nothing by itself, so the action
// lies in whatever slot is connected. The caption is escaped, so an "&" or "<" in it appears
// literally.
QLabel* link(const char* name, const QString& text, QWidget* parent) {
  auto* l = ui::Named<QLabel>(name, QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return l;
}

// The value a control shows for marking: its field's, or none (a date counts as empty).
QVariant markValue(QWidget* w) {
  if (qobject_cast<QDateEdit*>(w)) return QVariant();
  const QString field = w->property("DataField").toString();
  // An unbound control, a closed dataset or a column the table lacks gives a null string, which
  // ApplyMarking counts as unanswered. The test also keeps fieldByName below from being asked for
  // a column that does not exist.
  if (field.isEmpty() || !dmshared::IBAnmnesi(*DMClt)->active() || !dmshared::IBAnmnesi(*DMClt)->findField(field))
    return QVariant(QMetaType(QMetaType::QString));
  return dmshared::IBAnmnesi(*DMClt)->fieldByName(field).value();
}

}  // namespace

TAnamnesiFrm::TAnamnesiFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AnamnesiFrm"));
  setWindowTitle(QStringLiteral("Anamnesi"));
  FWindow = new ipc::Window(QStringLiteral("TAnamnesiFrm"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // The bottom panel.
  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("PanelBottom"));
  OKBtn = ui::NamedButton(bottom, "OKBtn", QStringLiteral("&OK"), QString());
  CancelBtn = ui::NamedButton(bottom, "CancelBtn", QStringLiteral("&Annulla"), QString());
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  BtnStampa = new QToolButton(bottom);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  BtnStampa->setText(QStringLiteral("Stampa"));
  // The button has two parts: its face emits clicked, connected below to ActionStampa, while the
  // arrow opens the menu.
  BtnStampa->setPopupMode(QToolButton::MenuButtonPopup);
  auto* print = new QMenu(BtnStampa);
  // The actions come from the data module by name and are not created here. A caption is set when
  // the action has no text or just repeats its own name, so a caption given elsewhere is kept.
  auto command = [](QMenu* menu, const char* name, const char* caption) {
    QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(name));
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
    menu->addAction(a);
  };
  command(print, "ActionStampa", "Stampa");
  command(print, "ActionPreview", "Anteprima");
  command(print, "ActionStampaPdf", "Stampa diretta su pdf");
  TBXComboReport = new QMenu(QStringLiteral("Report"), this);
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  print->addMenu(TBXComboReport);
  QMenu* custom = print->addMenu(QStringLiteral("Personalizzazione report"));
  command(custom, "ActionDesign", "Design");
  command(custom, "ActionStampeNuovoReport", "Nuovo Report");
  command(custom, "ActionStampaRenReport", "Rinomina Report");
  command(custom, "ActionStampeDelReport", "Elimina Report");
  command(custom, "ActionStampaImport", "Importa report da file");
  command(custom, "ActionStampaEsporta", "Esporta report su file");
  BtnStampa->setMenu(print);
  connect(BtnStampa, &QToolButton::clicked, this,
          [] { dmshared::Command(*DMClt, QStringLiteral("ActionStampa"))->trigger(); });
  BtnPdf = ui::NamedButton(bottom, "BtnPdf", QStringLiteral("Pdf"), QStringLiteral("Memorizzazione direttamente il pdf tra i documenti del paziente"));
  connect(BtnPdf, &QPushButton::clicked, this, [] {
    // The flag is cleared before the trigger because WndProc reads it when the print ends. With
    // false, a signed row stays in WEBLOG and the window stays locked; BtnGeneraPdf sets true to
    // have both released.
    dmshared::printTablet(*DMClt) = false;
    dmshared::Command(*DMClt, QStringLiteral("ActionStampaPdf"))->trigger();
  });
  CheckBoxEvidenzia = new QCheckBox(QStringLiteral("Evidenzia valori inseriti"), bottom);
  CheckBoxEvidenzia->setObjectName(QStringLiteral("CheckBoxEvidenzia"));
  // This slot also runs when code changes the check state, so setChecked(false) on a checked box
  // is enough to re-enable the controls of the pages.
  connect(CheckBoxEvidenzia, &QCheckBox::toggled, this, [this](bool on) { ApplyMarking(on); });
  BtnFirma = ui::NamedButton(bottom, "BtnFirma", QStringLiteral("&Firma"), QStringLiteral("Raccogli la firma del paziente"));
  connect(BtnFirma, &QPushButton::clicked, this, [this] {
    try {
      FirmaDocumentoDevice(*DMClt, this, ImageFirma, BtnFirma);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
    // If no signature was taken the label has no picture, and the earlier FFirma is left alone.
    if (!ImageFirma->pixmap().isNull()) FFirma = ImageFirma->pixmap();
  });
  ImageFirma = new QLabel(bottom);
  ImageFirma->setObjectName(QStringLiteral("ImageFirma"));
  ImageFirma->setToolTip(QStringLiteral("Raccogli la firma del paziente"));
  ImageFirma->hide();
  PanelQrRed = new QWidget(bottom);
  PanelQrRed->setObjectName(QStringLiteral("PanelQrRed"));
  PanelQrRed->setStyleSheet(QStringLiteral("background: #c00000"));
  auto* red = new QHBoxLayout(PanelQrRed);
  red->setContentsMargins(2, 2, 2, 2);
  BtnQrAnam = ui::NamedButton(PanelQrRed, "BtnQrAnam", QStringLiteral("QR Anam"), QStringLiteral("Compilazione Guidata Anamnesi su Mobile"));
  connect(BtnQrAnam, &QPushButton::clicked, this,
          [] { dmshared::Command(*DMClt, QStringLiteral("ActionAnamQR"))->trigger(); });
  red->addWidget(BtnQrAnam);
  auto* bl = new QHBoxLayout(bottom);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnStampa, BtnPdf, CheckBoxEvidenzia, BtnFirma, ImageFirma, PanelQrRed})
    bl->addWidget(w);
  bl->addStretch(1);
  bl->addWidget(OKBtn);
  bl->addWidget(CancelBtn);
  PopupMenuFile = new QMenu(this);
  PopupMenuFile->setObjectName(QStringLiteral("PopupMenuFile"));
  PopupMenuFile->addAction(QStringLiteral("Importa da file"), this, [this] { ImportaDaFile(); });
  PopupMenuFile->addAction(QStringLiteral("Esporta su file"), this, [this] { EsportaSuFile(); });
  bottom->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bottom, &QWidget::customContextMenuRequested, this,
          [this, bottom](const QPoint& p) { PopupMenuFile->popup(bottom->mapToGlobal(p)); });

  // The side panel: QR page and signed page.
  PanelQr = new QWidget(this);
  PanelQr->setObjectName(QStringLiteral("PanelQr"));
  PanelQr->setFixedWidth(260);
  PageControlQr = new QStackedWidget(PanelQr);
  auto* qrPage = new QWidget;
  auto* ql = new QVBoxLayout(qrPage);
  LabelQrPagina = new QLabel(qrPage);
  LabelQrPagina->setObjectName(QStringLiteral("LabelQrPagina"));
  LabelQrPagina->setWordWrap(true);
  LabelQrPagina->setOpenExternalLinks(true);
  ql->addWidget(LabelQrPagina);
  ql->addWidget(link("LinkAnnullaMobile", QStringLiteral("Annulla compilazione Mobile"), qrPage));
  ql->addWidget(link("LinkRicarica", QStringLiteral("Ricarica anamesi paziente"), qrPage));
  auto* note = new QLabel(QStringLiteral("N.B. Lo smartphone o il tablet per accedere all'anamnesi devono essere connessi in "
                                         "WiFi alla Lan Locale"), qrPage);
  note->setWordWrap(true);
  ImageQr = new QLabel(qrPage);
  ImageQr->setObjectName(QStringLiteral("ImageQr"));
  ImageQr->setAlignment(Qt::AlignCenter);
  ql->addWidget(ImageQr);
  ql->addWidget(note);
  ql->addStretch(1);
  auto* signedPage = new QWidget;
  auto* sl = new QVBoxLayout(signedPage);
  auto* text = new QLabel(QStringLiteral("Il paziente ha compilato e firmato l'anamnesi tramite la Modulistica Digitale.\r\n\r\n"
                                         "Dopo la generazione e memorizzazione del Pdf tra i documenti, la firma del paziente "
                                         "sarà cancellata dalla memoria e si potrà modificare l'anamnesi"),
                          signedPage);
  text->setWordWrap(true);
  sl->addWidget(text);
  BtnGeneraPdf = ui::NamedButton(signedPage, "BtnGeneraPdf", QStringLiteral("Genera Pdf"), QStringLiteral("Genera il pdf"));
  connect(BtnGeneraPdf, &QPushButton::clicked, this, [] {
    // Set before the trigger: together with a valid SignedRowId it makes MsgFineStampa delete the
    // signed row and unlock the window.
    dmshared::printTablet(*DMClt) = true;
    dmshared::Command(*DMClt, QStringLiteral("ActionStampaPdf"))->trigger();
  });
  sl->addWidget(BtnGeneraPdf);
  LinkEliminaFirma = link("LinkEliminaFirma", QStringLiteral("Elimina informazioni firma"), signedPage);
  connect(LinkEliminaFirma, &QLabel::linkActivated, this, [this] {
    // The row goes first. Unchecking the box then runs ApplyMarking(false) through its toggled
    // signal, which makes the answers editable again.
    DeleteSignedRow();
    CheckBoxEvidenzia->setChecked(false);
    CheckBoxEvidenzia->setEnabled(true);
    PanelQr->hide();
    PanelQrRed->show();
  });
  sl->addWidget(LinkEliminaFirma);
  ImageFirma2 = new QLabel(signedPage);
  ImageFirma2->setObjectName(QStringLiteral("ImageFirma2"));
  ImageFirma2->setToolTip(QStringLiteral("Firma acquisita"));
  sl->addWidget(ImageFirma2);
  sl->addStretch(1);
  PageControlQr->addWidget(qrPage);
  PageControlQr->addWidget(signedPage);
  (new QVBoxLayout(PanelQr))->addWidget(PageControlQr);
  // PanelQr and PanelQrRed take turns: wherever one is shown the other is hidden. Keep the pair
  // together when adding a new path, or the QR button and the side panel end up both visible or
  // both gone.
  PanelQr->hide();
  // The two links are found by name since no member holds them. This works from here on because
  // adding qrPage to PageControlQr made it a descendant of this dialog; before that findChild
  // would return null and connect would fail.
  connect(findChild<QLabel*>(QStringLiteral("LinkRicarica")), &QLabel::linkActivated, this, [] {
    ds::DataSet* a = dmshared::IBAnmnesi(*DMClt);
    // Pending edits are posted first so that closing does not drop them; closing and reopening
    // then fetches the record again.
    if (a->isEditing()) a->post();
    a->close();
    a->open();
  });
  // Dropping the tablet's pending data is the local data server's.
  connect(findChild<QLabel*>(QStringLiteral("LinkAnnullaMobile")), &QLabel::linkActivated, this, [this] {
    const QString badge = FieldText(dmshared::IBAn(*DMClt), "BADGE").trimmed();
    // Without a badge there is nothing to cancel by, so the call is skipped, yet the panel still
    // goes back to the QR button.
    if (!badge.isEmpty()) tablet::CancellaQR(TabletContextOf(*DMClt), badge);
    PanelQr->hide();
    PanelQrRed->show();
  });

  auto* top = new QHBoxLayout;
  top->addWidget(PageControl1, 1);
  top->addWidget(PanelQr);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top, 1);
  l->addWidget(bottom);
  resize(900, 640);

  try {
    // A failure here costs the reports alone: it is logged and the questionnaire still opens.
    dmshared::ActivateReport(*DMClt, QString::fromLatin1(kGroup), 0, frxReport, TBXComboReport, nullptr);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Stampe dell'anamnesi non attivate: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  AnamnesisState().AnamnesiFrm = this;
}

TAnamnesiFrm::~TAnamnesiFrm() {
  // DMClt can already be gone at shutdown. Otherwise the null arguments replace the report and the
  // menu registered by the constructor, which are children of this dialog and are about to be
  // destroyed. Nothing may escape, as an exception leaving a destructor ends the program.
  if (DMClt) {
    try {
      dmshared::ActivateReport(*DMClt, QString(), 0, nullptr, nullptr, nullptr);
    } catch (...) {
    }
  }
}

// Prepares the window in a fixed order and then runs it modally: layout, access check, placement,
// signature. If the layout cannot be read, an edit in progress is cancelled and Rejected is
// returned without the window ever appearing.
int TAnamnesiFrm::exec() {
  TDMClt& dm = *DMClt;
  // The value "1" hides both buttons that store a PDF; an empty or different value leaves them
  // visible.
  const bool pdf = FieldText(dmshared::IBIMP_CLIN(dm), "NO_GEN_DOC") != QLatin1String("1");
  BtnPdf->setVisible(pdf);
  BtnGeneraPdf->setVisible(pdf);
  try {
    TLayoutConstructor(dmshared::IBImpAnamnesiAll(dm), PageControl1, this, dmshared::IBAnmnesi(dm)).CreaLayout();
  } catch (const std::exception& e) {
    // The stored layout stays as it is; the answers are not shown without it.
    WriteLogLine(QStringLiteral("Anamnesi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    ui::showMessage(QString::fromUtf8(e.what()));
    if (dmshared::IBAnmnesi(dm)->isEditing()) dmshared::IBAnmnesi(dm)->cancel();
    return QDialog::Rejected;
  }
  dmshared::IBAnmnesi(dm)->enableControls();
  // Only the operator who filled the questionnaire may change it.
  const QString op = FieldText(dmshared::IBAnmnesi(dm), "OP").trimmed();
  // All conditions must hold to lock the record. With NO_MOD_ANAM at 1, a record whose OP is "MR"
  // is locked for operator "AB", but open to "MR" and to anyone when OP is blank. A dataset
  // already in edit state is never locked here. Both codes are trimmed, so padding does not make
  // equal ones differ.
  if (dmshared::OPAv(dm) && !dmshared::IBAnmnesi(dm)->isEditing() &&
      FieldInt(dmshared::IBIMP_CLIN(dm), "NO_MOD_ANAM") == 1 && !op.isEmpty() &&
      op != dmshared::RecOpState(dm).Sigla.trimmed()) {
    dmshared::IBAnmnesi(dm)->disableControls();
    OKBtn->setEnabled(false);
  }
  ui::RestoreFormPlacement(this, QStringLiteral("AnamnesiFrm"));
  // Comes after CreaLayout because a signature found here triggers ApplyMarking, which walks the
  // pages. The empty argument selects the search in WEBLOG.
  VerificaFirmaTablet(QString());
  return QDialog::exec();
}

// Every way of closing through accept or reject passes here, so saving and cancelling live in one
// place. QDialog::done is called last; an error before it leaves the dialog open.
void TAnamnesiFrm::done(int r) {
  ds::DataSet* a = dmshared::IBAnmnesi(*DMClt);
  try {
    if (r == QDialog::Accepted) {
      // Binders are committed before the post so that text still sitting in an editor reaches the
      // record. The transaction is then committed but retained, which keeps the dataset usable for
      // the rest of the program.
      for (ds::FieldBinder* b : findChildren<ds::FieldBinder*>()) b->commit();
      if (a->isEditing()) a->post();
      if (auto* s = qobject_cast<ds::SqlDataSet*>(a)) s->transaction()->commitRetaining();
    } else if (a->isEditing()) {
      a->cancel();
    }
  } catch (const std::exception& e) {
    ui::showMessage(QString::fromUtf8(e.what()));
    return;  // the answers stay in the window
  }
  a->enableControls();
  // Resets the flag so that a tablet print started here does not affect a later print.
  dmshared::printTablet(*DMClt) = false;
  ui::SaveFormPlacement(this, QStringLiteral("AnamnesiFrm"));
  QDialog::done(r);
}

// Visits the direct children of each page that carry LayoutClass; controls nested in a panel or
// group box are not reached. Switching on changes only controls with a column, and date edits, so
// plain labels and frames keep their look. Switching off enables and unbolds all the visited ones.
void TAnamnesiFrm::ApplyMarking(bool on) {
  for (int i = 0; i < PageControl1->count(); ++i) {
    for (QWidget* w : PageControl1->widget(i)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!w->property("LayoutClass").isValid()) continue;
      QFont f = w->font();
      if (!on) {
        w->setEnabled(true);
        f.setBold(false);
        w->setFont(f);
        continue;
      }
      const bool bound = !w->property("DataField").toString().isEmpty() || qobject_cast<QDateEdit*>(w);
      if (!bound) continue;
      const QVariant v = markValue(w);
      // Numbers count as answered at 1 alone, which suits check boxes stored as 1 or 0: 1 gives
      // bold and enabled, 0 gives plain and disabled. Other types need non-empty text, so "no" is
      // an answer and "" is not. Null and invalid values stay unanswered.
      bool answered = false;
      if (v.isValid() && !v.isNull()) {
        const int t = v.typeId();
        if (t == QMetaType::Int || t == QMetaType::Short || t == QMetaType::LongLong || t == QMetaType::Double)
          answered = v.toInt() == 1;
        else
          answered = !v.toString().isEmpty();
      }
      w->setEnabled(answered);
      f.setBold(answered);
      w->setFont(f);
    }
  }
}

// Gets the picture from one of two sources and hands it to ShowSignature. JSON text is used when
// given; otherwise SignedRowId is reset and a signed row is searched by the patient's badge. With
// no badge, no row or an empty memo it returns and the window stays unlocked.
void TAnamnesiFrm::VerificaFirmaTablet(const QString& strfirma) {
  TDMClt& dm = *DMClt;
  QString data;
  if (!strfirma.isEmpty()) {
    const QJsonObject o = QJsonDocument::fromJson(strfirma.toUtf8()).object();
    // This branch records no row id, and the link deletes by row id, so it is hidden.
    LinkEliminaFirma->hide();
    const QString f = o.value(QStringLiteral("firmapaziente")).toString();
    // Drops a data-URL prefix: "data:image/png;base64,iVBO" becomes "iVBO". Without a comma
    // indexOf gives -1, so mid(0) keeps the whole text.
    data = f.mid(f.indexOf(',') + 1);
  } else {
    SignedRowId = QVariant();
    const QString badge = FieldText(dmshared::IBAn(dm), "BADGE").trimmed();
    if (badge.isEmpty()) return;
    db::Query q(dmshared::ConfigDatabase(dm), dmshared::ConfigTransaction(dm));
    dmshared::ConfigTransaction(dm)->startIfNeeded();
    q.setSQL(QStringLiteral("select ID_WEBLOG,campo_memo,badge from WEBLOG where TIPO_LOG=-2 and action_log=0 and "
                            "badge = :badge"));
    q.bind(QStringLiteral("badge"), badge);
    q.execute();
    if (!q.next()) return;
    // Both values are copied out before the query is closed.
    const QVariant id = q.variant(0);
    const QString memo = q.variant(1).toString();
    q.close();
    if (memo.isEmpty()) return;
    SignedRowId = id;
    data = memo.mid(memo.indexOf(',') + 1);
    LinkEliminaFirma->show();
  }
  const QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
  QPixmap picture;
  if (bytes.isEmpty() || !picture.loadFromData(bytes, "PNG")) {
    // The signed row is the patient's signature: kept for a program that can read it.
    WriteLogLine(QStringLiteral("Anamnesi: firma da tablet non leggibile (riga WEBLOG %1), mostrata senza firma")
                     .arg(SignedRowId.toString()),
                 QStringLiteral("messaggi"));
    // With the id invalid, DeleteSignedRow returns at once, and this is what keeps the unreadable
    // row in the table.
    SignedRowId = QVariant();
    return;
  }
  ShowSignature(picture);
}

// Page 0 of the stack is the QR page and page 1 the signed page, by the order in which the
// constructor added them. Address and link are escaped because they go into HTML, where a raw "&"
// or quote could break the anchor.
void TAnamnesiFrm::MostraQr(const QImage& qr, const QString& pageAddress, const QString& link) {
  LabelQrPagina->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), pageAddress.toHtmlEscaped()));
  // Fast transformation keeps the edges of the code's squares hard; smooth scaling would blur them
  // into grey and make scanning harder.
  ImageQr->setPixmap(QPixmap::fromImage(qr.scaled(220, 220, Qt::KeepAspectRatio, Qt::FastTransformation)));
  PageControlQr->setCurrentIndex(0);
  PanelQr->show();
  PanelQrRed->hide();
}

// Puts the window in its locked state: signature visible, signing button hidden, answers marked
// and the check box disabled so the marking cannot be switched off by hand. ReleaseTabletLock
// undoes it.
void TAnamnesiFrm::ShowSignature(const QPixmap& picture) {
  FFirma = picture;
  ImageFirma->setPixmap(picture.scaledToHeight(40));
  ImageFirma2->setPixmap(picture.scaledToWidth(220));
  ImageFirma->show();
  BtnFirma->hide();
  CheckBoxEvidenzia->setChecked(true);
  // Called explicitly because setChecked emits toggled just on a change; if the box was already
  // checked, the marking would otherwise not be refreshed.
  ApplyMarking(true);
  CheckBoxEvidenzia->setEnabled(false);
  PageControlQr->setCurrentIndex(1);
  PanelQr->show();
  PanelQrRed->hide();
}

void TAnamnesiFrm::DeleteSignedRow() {
  if (!SignedRowId.isValid()) return;
  TDMClt& dm = *DMClt;
  dmshared::ConfigTransaction(dm)->startIfNeeded();
  db::Query q(dmshared::ConfigDatabase(dm), dmshared::ConfigTransaction(dm));
  // The badge is matched along with the id, so the delete does nothing if the current patient is
  // no longer the one the row belongs to.
  q.setSQL(QStringLiteral("delete from WEBLOG where ID_WEBLOG = :ID_WEBLOG and TIPO_LOG = -2 and badge = :badge"));
  q.bind(QStringLiteral("ID_WEBLOG"), SignedRowId);
  q.bind(QStringLiteral("badge"), FieldText(dmshared::IBAn(dm), "BADGE").trimmed());
  q.execute();
  dmshared::ConfigTransaction(dm)->commitRetaining();
  // Cleared after the commit: a failed delete keeps the id for another try, and after a successful
  // one further calls do nothing.
  SignedRowId = QVariant();
}

// Deletes the row before touching the controls, so an exception from the database leaves the
// window locked with its signature still shown.
void TAnamnesiFrm::ReleaseTabletLock() {
  DeleteSignedRow();
  PanelQr->hide();
  ImageFirma->hide();
  BtnFirma->show();
  CheckBoxEvidenzia->setEnabled(true);
  CheckBoxEvidenzia->setChecked(false);
  PanelQrRed->show();
}

QString TAnamnesiFrm::ImpAnamnesiPath() { return QDir(settings::programFolder()).filePath(QStringLiteral("ImpAnamnesi.xml")); }

void TAnamnesiFrm::EsportaSuFile() {
  try {
    dmshared::ExportDataSetXml(*DMClt, *dmshared::IBImpAnamnesiAll(*DMClt), ImpAnamnesiPath(), false);
    ui::showMessage(QStringLiteral("Esportazione teminata con successo"));
  } catch (const std::exception& e) {
    ui::showMessage(QString::fromUtf8(e.what()));
  }
}

// Loads the questionnaire row from the same fixed path that EsportaSuFile writes. The pages on
// screen are not rebuilt here; that is done by CreaLayout in exec.
void TAnamnesiFrm::ImportaDaFile() {
  try {
    dmshared::ImportDataSetXml(*DMClt, *dmshared::IBImpAnamnesiAll(*DMClt), ImpAnamnesiPath(), false, true);
    ui::showMessage(QStringLiteral("Importazione terminata"));
  } catch (const std::exception& e) {
    ui::showMessage(QString::fromUtf8(e.what()));
  }
}

ipc::LRESULT TAnamnesiFrm::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgPrimaDiStampa:
      // Same order as in done: editors into the record, then the post, so the print can find the
      // latest answers. No transaction is committed here.
      for (ds::FieldBinder* b : findChildren<ds::FieldBinder*>()) b->commit();
      if (dmshared::IBAnmnesi(*DMClt)->isEditing()) dmshared::IBAnmnesi(*DMClt)->post();
      return 0;
    case MsgFineStampa:
      // Both conditions are needed: a print not started from the signed page leaves the flag
      // false, and without a row id there is no stored signature to release.
      if (dmshared::printTablet(*DMClt) && SignedRowId.isValid()) ReleaseTabletLock();
      return 0;
    default: return ipc::DefWindowProc(h, msg, w, l);
  }
}

void RegisterAnamnesiDialogs() {
  // The dialog lives on the stack for the length of one call, so each opening builds a new window
  // and reads the layout again.
  AnamnesiDialog() = [] {
    TAnamnesiFrm frm(QApplication::activeWindow());
    frm.exec();
  };
}
