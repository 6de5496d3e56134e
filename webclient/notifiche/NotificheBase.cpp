/*
 * Shows the messages and read notifications stored in WEBMSG in a dialog, where they can be
 * deleted or answered. OpenList ties a dataset to a table model and the grid; from then on the
 * dataset's cursor is the reference, and AfterScroll copies its patient and position to the
 * controls. An answer goes from the memo into the memory table kbmMess, whose post hands it to
 * QueueAnswer, and the message answered is deleted only once it has been queued. A refusal travels
 * back as an exception to Button1Click, which shows it and keeps the typed text.
 */
#include "NotificheBase.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "LmError.h"
#include "Named.h"
#include "NotificheResources.h"
#include "Prompter.h"
#include "WebClientUtils.h"

namespace notifiche {

// A row is identified by ID_WEBMSG and TIPO together: a message and a notification may have the
// same id, and deleting or refreshing by the id alone would touch both.
void DefineInboxDataSet(ds::SqlDataSet& d) {
  d.setName(QStringLiteral("IBNotifiche"));
  d.setSelectSQL(QStringLiteral("select * from WEBMSG order by Data desc"));
  d.setDeleteSQL(QStringLiteral("delete from WEBMSG where ID_WEBMSG = :OLD_ID_WEBMSG and TIPO = :OLD_TIPO"));
  d.setRefreshSQL(QStringLiteral("select * from WEBMSG where ID_WEBMSG = :ID_WEBMSG and TIPO = :TIPO"));
}

// The order has to match the Col constants that data() switches on. The last field only gives the
// delete column something to stand on, as data() shows a fixed text there.
TWebMsgModel::TWebMsgModel(ds::DataSet* d, QObject* parent) : ds::DataSetModel(d, parent) {
  setColumns({QStringLiteral("TIPO"), QStringLiteral("TESTO"), QStringLiteral("LETTO"), QStringLiteral("DATA"),
              QStringLiteral("ID_WEBMSG")});
}

QVariant TWebMsgModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section == ColElimina) return QStringLiteral("Elimina notifica");
  return ds::DataSetModel::headerData(section, o, role);
}

// Reads the values by row number and not through the current row, so painting the grid leaves the
// dataset's cursor where it is.
QVariant TWebMsgModel::data(const QModelIndex& index, int role) const {
  ds::DataSet* d = dataSet();
  if (!index.isValid() || !d) return {};
  // A field that is not there gives an empty value, which the conversions below turn into 0, an
  // empty text or an invalid date, so no case has to check for it.
  auto value = [&](const char* field) {
    ds::Field* f = d->findField(QString::fromLatin1(field));
    return f ? d->valueAt(index.row(), f->index()) : QVariant();
  };
  // A null LETTO converts to 0 and so counts as unread.
  const bool read = value("LETTO").toInt() == 1;
  switch (index.column()) {
    case ColTipo: {
      const int tipo = value("TIPO").toInt();
      if (role == Qt::DecorationRole) return tipo == 0 ? ImageListWeb(0) : tipo == 1 ? ImageListWeb(1) : QIcon();
      if (role == Qt::ToolTipRole) return tipo == 1 ? QStringLiteral("Notifica") : QStringLiteral("Messaggio");
      return {};
    }
    case ColTesto:
      if (role == Qt::DisplayRole) return value("TESTO").toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      // The patient's name travels under a role of its own, so that the delegate can draw it
      // together with the text in the same cell.
      if (role == TMemoCellDelegate::PreviewRole) return value("PAZIENTE").toString().trimmed();
      return {};
    case ColLetto:
      // An unread row gets neither icon nor hint: both tests fail and the empty value below is
      // returned.
      if (role == Qt::DecorationRole && read) return cxImageList1(0);
      if (role == Qt::ToolTipRole && read) return ReadHint(value("MODIFIED").toDateTime());
      return {};
    case ColData:
      // The cell has room for the time only: a message of 11:30 shows "11:30" whatever its day.
      if (role == Qt::DisplayRole) return value("DATA").toDateTime().toString(QStringLiteral("hh:mm"));
      if (role == Qt::ToolTipRole) return SentHint(value("CREATED").toDateTime(), read, value("MODIFIED").toDateTime());
      return {};
    case ColElimina:
      if (role == Qt::DisplayRole) return QStringLiteral("Letto");
      if (role == Qt::FontRole) {
        QFont f;
        f.setUnderline(true);
        return f;
      }
      if (role == Qt::ForegroundRole) return QColor(Qt::blue);
      return {};
    default:
      return {};
  }
}

}  // namespace notifiche

namespace {
// The text is wrapped in an anchor because QLabel emits linkActivated only for links. The "#"
// leads nowhere; the click is handled by whoever connects to the signal. The text is inserted as
// HTML, so it must not contain markup characters.
QLabel* link(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* l = ui::Named<QLabel>(name, QStringLiteral("<a href=\"#\">%1</a>").arg(text), parent);
  l->setToolTip(hint);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return l;
}
}  // namespace

// Builds the controls only. The grid has no model until OpenList is called, so the other methods
// have to cope with a missing dataset.
TNotificheBase::TNotificheBase(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NotificheDlg"));
  setWindowTitle(QStringLiteral("Cronologia Messaggi e Notifiche di lettura"));
  resize(520, 560);
  kbmMess.setName(QStringLiteral("kbmMess"));
  notifiche::DefineMessageTable(kbmMess);
  // Posting a row is what sends an answer. Rows posted while the controls are disabled are left
  // out, so a table can be filled in bulk without sending its rows.
  kbmMess.afterPost = [this](ds::DataSet&) {
    if (!kbmMess.controlsDisabled()) kbmMessAfterPost();
  };

  auto* lay = new QVBoxLayout(this);
  auto* links = new QHBoxLayout;
  Label4 = link(this, "Label4", QStringLiteral("Ricerca"), QStringLiteral("Ricerca nuove notifiche e messaggi"));
  Label2 = link(this, "Label2", QStringLiteral("Tutto Letto"), QStringLiteral("Elimina tutta la cronologia"));
  Label3 = link(this, "Label3", QStringLiteral("Notif. lette"), QStringLiteral("Elimina solo le notifiche"));
  Label5 = link(this, "Label5", QStringLiteral("Event"), QString());
  // Never seen by the user, but its handler is still used: kbmMessAfterPost calls it directly
  // after an answer.
  Label5->setVisible(false);
  Label4->installEventFilter(this);
  connect(Label4, &QLabel::linkActivated, this, [this] { Label4Click(); });
  connect(Label2, &QLabel::linkActivated, this, [this] { Label2Click(); });
  connect(Label3, &QLabel::linkActivated, this, [this] { Label3Click(); });
  connect(Label5, &QLabel::linkActivated, this, [this] { Label5Click(); });
  links->addWidget(Label4);
  links->addStretch();
  links->addWidget(Label3);
  links->addWidget(Label2);
  links->addWidget(Label5);
  lay->addLayout(links);

  cxGridDBTableView3 = notifiche::MakeMessageGrid(this, notifiche::TWebMsgModel::ColTesto);
  lay->addWidget(cxGridDBTableView3, 1);
  // A child of the viewport, so it lies over the empty grid area and takes no place in the layout.
  NoRows = new QLabel(QStringLiteral("<Nessuna notifica>"), cxGridDBTableView3->viewport());
  NoRows->setObjectName(QStringLiteral("NoRows"));
  // Plain text is needed because of the angle brackets, which could otherwise be taken for a tag
  // and leave the label blank.
  NoRows->setTextFormat(Qt::PlainText);
  NoRows->move(10, 10);
  NoRows->adjustSize();

  auto* answer = new QGridLayout;
  Label1 = new QLabel(QStringLiteral("Rispondi a"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  DBText1 = new QLabel(this);
  DBText1->setObjectName(QStringLiteral("DBText1"));
  const notifiche::TAnswerControls answerControls = notifiche::MakeAnswerControls(this);
  MemoMess = answerControls.MemoMess;
  Button1 = answerControls.Button1;
  CBNotifica = answerControls.CBNotifica;
  answer->addWidget(Label1, 0, 0);
  answer->addWidget(DBText1, 0, 1);
  answer->addWidget(MemoMess, 1, 0, 1, 3);
  answer->addWidget(CBNotifica, 2, 0, 1, 2);
  answer->addWidget(Button1, 2, 2);
  answer->setColumnStretch(1, 1);
  lay->addLayout(answer);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);
  // An exception must not escape into Qt's event loop, so whatever Timer1Timer throws is shown
  // here.
  connect(Timer1, &QTimer::timeout, this, [this] {
    try {
      Timer1Timer();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  // The index gives only the column. DeleteCurrent works on the dataset's current row, which the
  // mouse press has already moved to the clicked row through currentRowChanged.
  connect(cxGridDBTableView3, &QTableView::clicked, this, [this](const QModelIndex& i) {
    if (i.column() == notifiche::TWebMsgModel::ColElimina) DeleteCurrent();
  });
}

// The order matters: the view lets go of the model, then the model is deleted while the dataset it
// points to still exists, since members are destroyed after this body. The model was created
// without a parent, so nothing else deletes it.
TNotificheBase::~TNotificheBase() {
  cxGridDBTableView3->setModel(nullptr);
  delete DSNotifiche;
  DSNotifiche = nullptr;
}

void TNotificheBase::Place(const json::Object& str) { notifiche::PlaceWindow(this, str); }

// The timer is started before exec() blocks, so Timer1Timer runs about 100 ms later inside the
// dialog's own event loop. The return value is the dialog's result.
int TNotificheBase::Carica() {
  Timer1->start();
  return exec();
}

// The dataset, the model and the connections are made on the first call only. Later calls just
// read the list again and ignore both arguments, so a different database would have no effect.
void TNotificheBase::OpenList(db::Database* database, db::Transaction* transaction) {
  if (!IBNotifiche) {
    IBNotifiche = std::make_unique<ds::SqlDataSet>(database, transaction);
    notifiche::DefineInboxDataSet(*IBNotifiche);
    IBNotifiche->afterScroll = [this](ds::DataSet&) { AfterScroll(); };
    DSNotifiche = new notifiche::TWebMsgModel(IBNotifiche.get());
    cxGridDBTableView3->setModel(DSNotifiche);
    cxGridDBTableView3->setColumnHidden(notifiche::TWebMsgModel::ColTipo, false);
    cxGridDBTableView3->horizontalHeader()->setSectionResizeMode(notifiche::TWebMsgModel::ColTesto, QHeaderView::Stretch);
    cxGridDBTableView3->setColumnWidth(notifiche::TWebMsgModel::ColTipo, 24);
    cxGridDBTableView3->setColumnWidth(notifiche::TWebMsgModel::ColLetto, 24);
    cxGridDBTableView3->setColumnWidth(notifiche::TWebMsgModel::ColData, 50);
    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay on the old one.
    connect(cxGridDBTableView3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
              // The comparison stops the echo: moving the dataset calls AfterScroll, which sets
              // the grid's current cell, which would come back here.
              if (cur.isValid() && DSNotifiche->currentRow() != cur.row()) DSNotifiche->setCurrentRow(cur.row());
            });
    connect(DSNotifiche, &QAbstractItemModel::modelReset, this, [this] { ShowEmptyText(); });
    connect(DSNotifiche, &QAbstractItemModel::rowsRemoved, this, [this] { ShowEmptyText(); });
    connect(DSNotifiche, &QAbstractItemModel::rowsInserted, this, [this] { ShowEmptyText(); });
  }
  IBNotifiche->close();
  IBNotifiche->open();
  cxGridDBTableView3->resizeRowsToContents();
  AfterScroll();
  ShowEmptyText();
}

// Closing and opening runs the select again, so rows stored in the meantime appear. The row
// heights depend on the texts and are computed again each time.
void TNotificheBase::Riapri() {
  if (!IBNotifiche) return;
  IBNotifiche->close();
  IBNotifiche->open();
  cxGridDBTableView3->resizeRowsToContents();
  AfterScroll();
  ShowEmptyText();
}

void TNotificheBase::ShowEmptyText() {
  NoRows->setVisible(!IBNotifiche || !IBNotifiche->active() || IBNotifiche->isEmpty());
}

// Without a current row the patient and the name are cleared, and the empty id_web_paz then makes
// kbmMessAfterPost refuse an answer. The grid is moved only when it stands on another row, which
// ends the exchange with currentRowChanged.
void TNotificheBase::AfterScroll() {
  const bool row = IBNotifiche && IBNotifiche->active() && !IBNotifiche->isEmpty();
  id_web_paz = row ? IBNotifiche->fieldByName(QStringLiteral("ID_WEB_PAZ")).asString().trimmed() : QString();
  DBText1->setText(row ? IBNotifiche->fieldByName(QStringLiteral("PAZIENTE")).asString().trimmed() : QString());
  if (row && DSNotifiche) {
    const int r = DSNotifiche->currentRow();
    if (r >= 0 && cxGridDBTableView3->currentIndex().row() != r)
      cxGridDBTableView3->setCurrentIndex(DSNotifiche->index(r, notifiche::TWebMsgModel::ColTesto));
  }
}

// AfterScroll is called explicitly so that the patient shown is that of the row now current, or
// none when the list has become empty.
void TNotificheBase::DeleteCurrent() {
  if (!IBNotifiche || !IBNotifiche->active() || IBNotifiche->isEmpty()) return;
  IBNotifiche->remove();  // committed (retaining) by the dataset
  AfterScroll();
}

// Deletes row by row, each with its own commit: if one deletion throws, those before it stay
// deleted, and neither the callback nor accept() is reached.
void TNotificheBase::Label2Click() {
  if (IBNotifiche && IBNotifiche->active()) {
    IBNotifiche->first();
    while (!IBNotifiche->isEmpty()) IBNotifiche->remove();
  }
  if (FNotity) FNotity(this);
  accept();
}

void TNotificheBase::Label3Click() {
  if (IBNotifiche && IBNotifiche->active()) {
    IBNotifiche->first();
    while (!IBNotifiche->eof() && !IBNotifiche->isEmpty()) {
      // The cursor advances only past a row that is kept, since after a removal the next row has
      // already taken its place. With the types 1, 1, 0 the steps are remove, remove, next;
      // calling next() after a removal would skip the second notification.
      if (IBNotifiche->fieldByName(QStringLiteral("TIPO")).asInteger() == 1) IBNotifiche->remove();
      else IBNotifiche->next();
    }
    IBNotifiche->first();
    AfterScroll();
  }
  if (FNotity) FNotity(this);
}

// Only an entirely empty memo is ignored; spaces count as text. The memory table holds the one
// answer just while it is being sent.
void TNotificheBase::Button1Click() {
  // 1.
  if (MemoMess->toPlainText().isEmpty()) return;
  // 2.
  try {
    if (!kbmMess.active()) kbmMess.open();
    kbmMess.append();
    kbmMess.fieldByName(QStringLiteral("testo")).setAsString(MemoMess->toPlainText());
    kbmMess.fieldByName(QStringLiteral("richiedi_notifica_lettura")).setAsBoolean(CBNotifica->isChecked());
    // The answer is queued inside this call: post() runs afterPost, so what kbmMessAfterPost
    // throws arrives in the catch below.
    kbmMess.post();
  } catch (const std::exception& e) {
    // The refusal leaves the memo as it was typed.
    kbmMess.emptyTable();
    // The row was refused after being posted, so the table is emptied and closed here as well;
    // otherwise it would still hold that row at the next attempt.
    kbmMess.close();
    ui::error(ds::errorText(e));
    return;
  }
  // 3.
  kbmMess.emptyTable();
  kbmMess.close();
  MemoMess->clear();
  CBNotifica->setChecked(false);
  MemoMess->setFocus();
}

// Runs inside post(), so throwing is its way to refuse an answer. The patient's id is copied into
// the object before DeleteCurrent, which changes id_web_paz to that of the next row. When
// QueueAnswer returns false the message stays in the list.
void TNotificheBase::kbmMessAfterPost() {
  // 1. A row without patient has no one to answer.
  if (id_web_paz.isEmpty() || !IBNotifiche || !IBNotifiche->active() || IBNotifiche->isEmpty())
    throw lm::Error(QStringLiteral("Messaggio non consentito"));
  json::Object mess = json::Object::New();
  mess.set(QStringLiteral("id_web_paz"), id_web_paz);
  mess.set(QStringLiteral("testo"), TextToBrLines(kbmMess.fieldByName(QStringLiteral("testo")).asString()));
  mess.set(QStringLiteral("richiedi_notifica_lettura"),
           kbmMess.fieldByName(QStringLiteral("richiedi_notifica_lettura")).asBoolean());
  // 2.
  if (!QueueAnswer(mess)) return;
  // 3., 4.
  DeleteCurrent();
  Label5Click();
}

// Only watches the mouse entering Label4: the event is still passed on, so the label goes on
// working as a link.
bool TNotificheBase::eventFilter(QObject* o, QEvent* e) {
  if (o == Label4 && e->type() == QEvent::Enter) Label4MouseEnter();
  return QDialog::eventFilter(o, e);
}
