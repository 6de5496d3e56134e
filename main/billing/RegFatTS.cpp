// The invoice editor's page "Sistema TS": the invoice's health-expense columns, the
// amount and document number the service receives, and the sends through the
// cloud link ("I" insert, "V" change, "C" cancel, "L" log), the outcome of a
// transmission ("Esito") and the service's online manual.
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "CloudLink.h"
#include "HealthExpenseText.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DMCltFields.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "RegFat.h"
#include "SqlDataSet.h"

namespace {

// An inactive dataset, an absent column and a null value all give the same default amount, so
// callers cannot tell "not filled in" from zero.
Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

}  // namespace

// Adds only an empty page; its content waits for EntraPaginaTS, which runs each time the tab
// becomes current and so also refreshes the texts.
void TRegFatDlg::BuildPageTS() {
  // The page's controls are made the first time it is entered.
  PageSistemaTS = new QWidget(PageControl1);
  PageSistemaTS->setObjectName(QStringLiteral("PageSistemaTS"));
  PageControl1->addTab(PageSistemaTS, QStringLiteral("Sistema TS"));
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    if (PageControl1->widget(i) == PageSistemaTS) EntraPaginaTS();
  });
}

// Needs PageSistemaTS to exist and must run once, since it installs the page's layout; both
// callers check that PanelTS is still null first.
void TRegFatDlg::BuildPanelTS() {
  auto* l = new QVBoxLayout(PageSistemaTS);
  // The status label sits on the page and not inside PanelTS, so it can still explain why sending
  // is disabled when the panel is hidden.
  LabelTSStato = new QLabel(PageSistemaTS);
  LabelTSStato->setObjectName(QStringLiteral("LabelTSStato"));
  LabelTSStato->setWordWrap(true);
  l->addWidget(LabelTSStato);
  PanelTS = new QWidget(PageSistemaTS);
  PanelTS->setObjectName(QStringLiteral("PanelTS"));
  auto* p = new QVBoxLayout(PanelTS);
  p->setContentsMargins(0, 0, 0, 0);
  cxDBVerticalGridTS = new ui::PropertyGrid(m_fat, PanelTS);
  cxDBVerticalGridTS->setObjectName(QStringLiteral("cxDBVerticalGridTS"));
  using ui::PropertyEditor;
  // Each pair is the value stored in NO_TS and its caption; the values are kept as strings, not
  // numbers.
  ui::PropertyRowOptions modes;
  for (auto [v, caption] : {std::pair{"0", "Documento soggetto a trasmissione"}, {"1", "Non trasmettere per opposizione paziente"},
                            {"2", "Non trasmettere documento non sanitario"}, {"3", "Non trasmettere per altri motivi"},
                            {"4", "Sempre escluso"}})
    modes.items << qMakePair(QString::fromLatin1(caption), QVariant(QString::fromLatin1(v)));
  cxDBVerticalGridTS->addRow(QStringLiteral("NO_TS"), QString::fromUtf8("Modalità trasmisssione della fattura"),
                             PropertyEditor::PickList, modes);
  cxDBVerticalGridTS->addRow(QStringLiteral("DATA_PAGAMENTO"), QStringLiteral("Data pagamento"), PropertyEditor::Date);
  ui::PropertyRowOptions refund;
  refund.hint = QStringLiteral("(Se nota di credito indicare data e numero documento rimborsato)");
  cxDBVerticalGridTS->addRow(QStringLiteral("TS_DATA_RIMB"), QStringLiteral("Data doc. rimborsato"), PropertyEditor::Date, refund);
  cxDBVerticalGridTS->addRow(QStringLiteral("TS_NUM_RIMB"), QStringLiteral("Numero doc. rimborsato"), PropertyEditor::Text, refund);
  cxDBVerticalGridTS->addRow(QStringLiteral("TS_IMPORTO"), QStringLiteral("Importo comunicato"), PropertyEditor::Currency);
  cxDBVerticalGridTS->addRow(QStringLiteral("TS_PROTINVIO"), QStringLiteral("Prot. SistemaTS"));
  cxDBVerticalGridTS->addRow(QStringLiteral("TS_IDINVIO"), QStringLiteral("Id. documento inviato"));
  // These two identify a transmission already made: EsitoTS queries by TS_PROTINVIO, and
  // NumeroValido refuses a new number or date while it is filled. Typing over them would break
  // both.
  for (const char* c : {"TS_PROTINVIO", "TS_IDINVIO"})
    cxDBVerticalGridTS->setRowReadOnly(cxDBVerticalGridTS->rowNameOf(QString::fromLatin1(c)), true);
  p->addWidget(cxDBVerticalGridTS, 1);
  auto label = [this, p](const char* name) {
    auto* x = new QLabel(PanelTS);
    x->setObjectName(QString::fromLatin1(name));
    x->setWordWrap(true);
    p->addWidget(x);
    return x;
  };
  LabelImpSpesa = label("LabelImpSpesa");
  LabelDocNum = label("LabelDocNum");
  LabelServer = label("LabelServer");
  LabelRisposta = label("LabelRisposta");
  LabelRisposta->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), PanelTS);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default otherwise, and pressing Enter in a field could
    // then start a transmission.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  ButtonTSInserisci = button("ButtonTSInserisci", "Inserisci su SistemaTS");
  ButtonTSVaria = button("ButtonTSVaria", "Varia su SistemaTS");
  ButtonTSCancella = button("ButtonTSCancella", "Cancella su SistemaTS");
  ButtonTSLog = button("ButtonTSLog", "Log");
  ButtonTSEsito = button("ButtonTSEsito", "Esito");
  ButtonTSHelp = button("ButtonTSHelp", "HELP On Line");
  buttons->addStretch();
  p->addLayout(buttons);
  l->addWidget(PanelTS, 1);
  connect(ButtonTSInserisci, &QPushButton::clicked, this, [this] { InviaTS(QStringLiteral("I")); });
  connect(ButtonTSVaria, &QPushButton::clicked, this, [this] { InviaTS(QStringLiteral("V")); });
  connect(ButtonTSCancella, &QPushButton::clicked, this, [this] { InviaTS(QStringLiteral("C")); });
  connect(ButtonTSLog, &QPushButton::clicked, this, [this] { InviaTS(QStringLiteral("L")); });
  connect(ButtonTSEsito, &QPushButton::clicked, this, &TRegFatDlg::EsitoTS);
  connect(ButtonTSHelp, &QPushButton::clicked, this,
          [] { QDesktopServices::openUrl(QUrl(SistemaTSHelpUrl())); });
}

// Called on entering the tab and again after a send, so it must stay repeatable: the controls are
// built once, the texts are reread from the row each time.
void TRegFatDlg::EntraPaginaTS() {
  if (!PanelTS) BuildPanelTS();
  const bool on = FieldInt(dmshared::IBImpCont(*dm), "SISTEMATS") == 1;
  PanelTS->setVisible(on);
  // Returns before the amount, number and server labels are touched; they may hold old text, but
  // they are inside the hidden panel.
  if (!on) {
    LabelTSStato->setText(QStringLiteral("Trasmissione al sistemaTS disabilitata\r\nUsare la configurazione di Lumetra per "
                                         "abilitare l'invio al SistemaTS"));
    return;
  }
  LabelTSStato->setText(QStringLiteral("Trasmissione al sistemaTS abilitata con tipo invio") +
                        (FieldInt(dmshared::IBImpCont(*dm), "SISTEMATS_INVIO") == 1
                             ? QStringLiteral(" contestuale al pagamento della fattura")
                             : QStringLiteral(" non contestuale al pagamento della fattura")));
  const Currency ts = amountOf(m_fat, "TS_IMPORTO");
  // The amount entered for the service wins over the invoice total. With TS_IMPORTO empty or zero,
  // IMPORTO 100.00 and IMPORTO_TASSE 2.00 show 102.00; with TS_IMPORTO 80.00 the label shows
  // 80.00.
  const Currency spesa = !ts.isZero() ? ts : amountOf(m_fat, "IMPORTO") + amountOf(m_fat, "IMPORTO_TASSE");
  LabelImpSpesa->setText(QStringLiteral("Imp. Spesa: ") + spesa.toString(2, true));
  LabelDocNum->setText(QStringLiteral("Doc. Num: ") + JoinDocumentNumber(FieldText(m_fat, "NUMERO"), FieldText(m_fat, "APICE")));
  // Drops the answer to an earlier send, so a caller that wants an answer to stay visible has to
  // set it after this method returns.
  LabelRisposta->clear();
  const QString server = CloudLink().DescrizioneServizioTS();
  LabelServer->setText(server.isEmpty() ? QString() : QStringLiteral("Server Quor di invio\r\n") + server);
}

// Sends the saved row with the given operation code and shows the answer in LabelRisposta. The
// steps are ordered: refuse an unsaved invoice, post pending edits, call the service, then refresh
// the page.
void TRegFatDlg::InviaTS(const QString& op) {
  // Riemetti also sets isNuova, so an invoice being reissued cannot be sent until SalvaFattura has
  // stored it and cleared the flag.
  if (isNuova || FieldInt(m_fat, "TIPO") == -1) {
    ui::showMessage(QStringLiteral("Sei ancora in inserimento fattura. La spedizione può essere fatta dopo che la fattura "
                                   "è stata salvata"));
    return;
  }
  // A pending edit of the page is the row the service receives.
  if (m_fat->isEditing()) {
    try {
      // If the post fails nothing is sent, since the service would receive values that differ from
      // the stored row. An Abort ends quietly; other errors are shown.
      m_fat->post();
    } catch (const ds::Abort&) {
      return;
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
      return;
    }
  }
  // LabelRisposta is created together with the panel, so the panel has to exist before the label
  // is used.
  if (!PanelTS) BuildPanelTS();
  LabelRisposta->clear();
  QString result;
  const bool sent = CloudLink().InserisciSpesaSincrono(*m_fat, op, result);
  if (op == QLatin1String("L")) {
    // The log shows in its own window; a refusal (heading not set up, no user) is told here.
    if (!sent && !result.isEmpty()) LabelRisposta->setText(result);
    return;
  }
  // For "I", "V" and "C" the answer is shown whether the call succeeded or not; the beep marks the
  // end of the wait.
  QApplication::beep();
  LabelRisposta->setText(result);
  EntraPaginaTS();
  // EntraPaginaTS clears this label when sending is enabled, so the answer is written again after
  // the refresh.
  LabelRisposta->setText(result);
}

// Asks for the outcome of the transmission recorded in TS_PROTINVIO, passing the invoice's heading
// along. Without a protocol there is nothing to ask about and the click does nothing; a message
// appears here only when the query returns false.
void TRegFatDlg::EsitoTS() {
  const QString prot = FieldText(m_fat, "TS_PROTINVIO");
  if (prot.isEmpty()) return;
  QString result;
  if (!CloudLink().EsitoInvio(prot, FieldText(m_fat, "INTESTAZIONE"), result)) ui::showMessage(result);
}
