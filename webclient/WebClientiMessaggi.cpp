/*
 * Shows one patient's conversation and lets the user add to it. Conversazione keeps a single
 * current window and passes it a patient id; Carica notes the id and starts a short timer, whose
 * handler clears the table and fills it in a worker thread. While that thread runs, m_loading is
 * set, the view has no model and the table belongs to the loader; LoadEnded, back in the window's
 * thread, hands it back. An answer takes the other direction: Button1Click posts a row, and the
 * table's afterPost hook passes it on for sending.
 */
#include "WebClientiMessaggi.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include "NotificheResources.h"
#include "Prompter.h"
#include "WebClientCreaLog.h"
#include "WebClientSpedisci.h"
#include "WebClientUtils.h"

namespace {
// The current conversation window, or null. Being a QPointer, it also turns null when the window
// is destroyed by other means, such as its parent's deletion.
QPointer<TMessaggiDlg> g_conversation;
}

// The order of this list must agree with the Col constants, since data() chooses by column number.
TMessaggiModel::TMessaggiModel(ds::DataSet* d, QObject* parent) : ds::DataSetModel(d, parent) {
  setColumns({QStringLiteral("richiedi_notifica_lettura"), QStringLiteral("testo"), QStringLiteral("letto"),
              QStringLiteral("created")});
}

QVariant TMessaggiModel::data(const QModelIndex& index, int role) const {
  ds::DataSet* d = dataSet();
  if (!index.isValid() || !d) return {};
  // A field the table lacks gives an invalid QVariant, which reads as false or as an empty text,
  // so a missing column leaves its cell blank instead of failing.
  auto value = [&](const char* field) {
    ds::Field* f = d->findField(QString::fromLatin1(field));
    return f ? d->valueAt(index.row(), f->index()) : QVariant();
  };
  const bool read = value("letto").toBool();
  switch (index.column()) {
    case ColNotifica: {
      const bool asked = value("richiedi_notifica_lettura").toBool();
      if (role == Qt::DecorationRole && asked) return notifiche::ImageListWeb(1);
      if (role == Qt::ToolTipRole && asked) return QStringLiteral("Richista notifica di lettura");
      return {};
    }
    case ColTesto:
      if (role == Qt::DisplayRole) return value("testo").toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      if (role == notifiche::TMemoCellDelegate::PatientRole) return value("inviato_da_paziente").toBool();
      return {};
    case ColLetto:
      if (role == Qt::DecorationRole && read) return notifiche::cxImageList1(0);
      if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignBottom);
      if (role == Qt::ToolTipRole && read) return notifiche::ReadHint(value("data_letto").toDateTime());
      return {};
    case ColCreated:
      if (role == Qt::DisplayRole) return value("created").toDateTime().toString(QStringLiteral("hh:mm"));
      if (role == Qt::ToolTipRole)
        return notifiche::SentHint(value("created").toDateTime(), read, value("data_letto").toDateTime());
      return {};
    default:
      return {};
  }
}

TMessaggiDlg::TMessaggiDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("MessaggiDlg"));
  setWindowTitle(QStringLiteral("Messaggi"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  resize(400, 480);
  kbmMess.setName(QStringLiteral("kbmMess"));
  notifiche::DefineMessageTable(kbmMess);
  // Only rows posted with the controls enabled are passed on for sending. Timer1Timer disables
  // them for the whole load, so messages the loader posts into this same table are not sent out
  // again.
  kbmMess.afterPost = [this](ds::DataSet&) {
    if (!kbmMess.controlsDisabled()) kbmMessAfterPost();
  };
  kbmMess.open();

  auto* lay = new QGridLayout(this);
  Label4 = new QLabel(QStringLiteral("<a href=\"#\">Aggiorna</a>"), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setToolTip(QStringLiteral("Ricerca nuove notifiche e messaggi"));
  connect(Label4, &QLabel::linkActivated, this, [this] { Label4Click(); });
  cxGridDBTableView3 = notifiche::MakeMessageGrid(this, TMessaggiModel::ColTesto);
  DsMess = new TMessaggiModel(&kbmMess, this);
  cxGridDBTableView3->setModel(DsMess);
  cxGridDBTableView3->horizontalHeader()->setSectionResizeMode(TMessaggiModel::ColTesto, QHeaderView::Stretch);
  cxGridDBTableView3->setColumnWidth(TMessaggiModel::ColNotifica, 24);
  cxGridDBTableView3->setColumnWidth(TMessaggiModel::ColLetto, 24);
  cxGridDBTableView3->setColumnWidth(TMessaggiModel::ColCreated, 50);
  const notifiche::TAnswerControls answerControls = notifiche::MakeAnswerControls(this);
  MemoMess = answerControls.MemoMess;
  Button1 = answerControls.Button1;
  CBNotifica = answerControls.CBNotifica;
  lay->addWidget(Label4, 0, 0);
  lay->addWidget(cxGridDBTableView3, 1, 0, 1, 2);
  lay->addWidget(MemoMess, 2, 0, 1, 2);
  lay->addWidget(CBNotifica, 3, 0);
  lay->addWidget(Button1, 3, 1);
  lay->setRowStretch(1, 1);
  lay->setColumnStretch(0, 1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Each call of Carica restarts this single shot, so several requests less than 100 ms apart end
  // in one load, for the last id.
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TMessaggiDlg::~TMessaggiDlg() {
  // After a close during a load, a newer window may already be the current one; only this window's
  // own entry may be cleared.
  if (g_conversation == this) g_conversation = nullptr;
}

TMessaggiDlg* TMessaggiDlg::Current() { return g_conversation; }

// A null object closes the current window. Otherwise the window is placed only when created, so
// one the user has moved stays where it is when another patient is loaded into it.
void TMessaggiDlg::Conversazione(QObject* aowner, const json::Object& str) {
  // 1.
  if (!str) {
    if (g_conversation) g_conversation->close();
    return;
  }
  // 2.
  if (!g_conversation) {
    g_conversation = new TMessaggiDlg(qobject_cast<QWidget*>(aowner));
    notifiche::PlaceWindow(g_conversation, str);
  }
  // 3.
  g_conversation->Carica(str.S(QStringLiteral("id_web_paz")));
}

void TMessaggiDlg::Carica(const QString& idWebPaz) {
  id_web_paz = idWebPaz;
  show();
  raise();
  // One wait cursor per load, however often the window is asked meanwhile.
  if (!m_loading && !Timer1->isActive()) QApplication::setOverrideCursor(Qt::WaitCursor);
  Timer1->start();
}

// Runs from the timer and directly from Label4Click, so a pending shot is stopped first to avoid a
// second load. During a load it rearms itself and tries again every 100 ms.
void TMessaggiDlg::Timer1Timer() {
  Timer1->stop();
  if (m_loading) {  // a load runs: this one follows when it ends
    Timer1->start();
    return;
  }
  m_loading = true;
  Label4->setEnabled(false);
  Button1->setEnabled(false);
  // The view must let go of the table before the worker writes to it, or a repaint could read rows
  // while they change.
  cxGridDBTableView3->setModel(nullptr);
  kbmMess.disableControls();
  kbmMess.close();
  kbmMess.emptyTable();
  kbmMess.open();
  // The worker gets its own copy, because Carica may change id_web_paz while the load runs.
  const QString id = id_web_paz;
  // No exception may leave the thread's function, as that would end the program. After a failure
  // the thread still finishes, so LoadEnded runs and shows the rows that had arrived.
  QThread* t = QThread::create([this, id] {
    try {
      TSpedisci::ConversazionePaziente(kbmMess, id);
    } catch (...) {
    }
  });
  // With this window as context, LoadEnded runs in the window's thread and may touch widgets.
  connect(t, &QThread::finished, this, [this] { LoadEnded(); });
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

void TMessaggiDlg::LoadEnded() {
  m_loading = false;
  // A load requested during another one set no wait cursor of its own, so there may be none to
  // restore.
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // Pairs with disableControls in Timer1Timer; from here on a posted row is sent again.
  kbmMess.enableControls();
  kbmMess.last();
  cxGridDBTableView3->setModel(DsMess);
  // Detaching the model dropped the header's sections, and the stretch of the text column with
  // them.
  cxGridDBTableView3->horizontalHeader()->setSectionResizeMode(TMessaggiModel::ColTesto, QHeaderView::Stretch);
  cxGridDBTableView3->resizeRowsToContents();
  if (DsMess->rowCount() > 0) {
    const QModelIndex last = DsMess->index(DsMess->rowCount() - 1, TMessaggiModel::ColTesto);
    cxGridDBTableView3->setCurrentIndex(last);
    cxGridDBTableView3->scrollTo(last);
  }
  Label4->setEnabled(true);
  Button1->setEnabled(true);
  if (m_closePending) deleteLater();
}

// Loads the same patient again without the 100 ms delay. The link is switched off at once, and
// LoadEnded switches it on.
void TMessaggiDlg::Label4Click() {
  Label4->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Timer1Timer();
}

void TMessaggiDlg::Button1Click() {
  // 1. The table is the loader's until the load ends.
  if (m_loading || MemoMess->toPlainText().isEmpty()) return;
  // 2.
  try {
    kbmMess.append();
    kbmMess.fieldByName(QStringLiteral("testo")).setAsString(MemoMess->toPlainText());
    kbmMess.fieldByName(QStringLiteral("richiedi_notifica_lettura")).setAsBoolean(CBNotifica->isChecked());
    // This post fires afterPost, and so kbmMessAfterPost, before it returns. If it throws, the
    // return below leaves the typed text in MemoMess for another try.
    kbmMess.post();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  cxGridDBTableView3->resizeRowsToContents();
  cxGridDBTableView3->scrollToBottom();
  // 3.
  MemoMess->clear();
  MemoMess->setFocus();
}

// Reads the fields of the row just posted, which is still the current one. The table keeps the
// text as typed; only the outgoing copy goes through TextToBrLines.
void TMessaggiDlg::kbmMessAfterPost() {
  json::Object mess = json::Object::New();
  mess.set(QStringLiteral("id_web_paz"), id_web_paz);
  mess.set(QStringLiteral("testo"), TextToBrLines(kbmMess.fieldByName(QStringLiteral("testo")).asString()));
  mess.set(QStringLiteral("richiedi_notifica_lettura"),
           kbmMess.fieldByName(QStringLiteral("richiedi_notifica_lettura")).asBoolean());
  TIWebClientCreaLog ops;
  json::Object result;
  ops.CreaLogMess(mess, result);
}

void TMessaggiDlg::closeEvent(QCloseEvent* e) {
  // Cleared before anything else, so that a call of Conversazione during a pending close opens a
  // new window instead of reusing this hidden one.
  if (g_conversation == this) g_conversation = nullptr;
  if (m_loading) {
    // The loader still writes the table: the window goes when it has ended.
    m_closePending = true;
    // Deletion is left to LoadEnded, which sees m_closePending and calls deleteLater once the
    // worker is done with kbmMess.
    setAttribute(Qt::WA_DeleteOnClose, false);
    hide();
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
