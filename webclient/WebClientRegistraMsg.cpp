// The practice's messages, promotions and news.
#include "WebClientRegistraMsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Named.h"
#include "NotificheResources.h"
#include "Prompter.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientPazRules.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraPaz.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

// Turns a parse exception into an invalid QDateTime, so one bad date cannot abort a whole load.
// Callers test isValid() and leave the field unset when it fails.
QDateTime isoOrInvalid(const QString& text) {
  try {
    return IsoToDateTime(text);
  } catch (const std::exception&) {
    return QDateTime();
  }
}

// Promotion and news rows: grey when ended, bold when active.
class TPromoModel : public ds::DataSetModel {
public:
  // The news flag is kept because data() must ignore the "attiva" column for news, whose rows are
  // loaded without a value for it.
  TPromoModel(ds::DataSet* d, bool news, QObject* parent) : ds::DataSetModel(d, parent), m_news(news) {}
  QVariant data(const QModelIndex& index, int role) const override {
    // Only colour and font depend on the row's dates and state; text, alignment and other roles
    // stay with the base model.
    if (role != Qt::ForegroundRole && role != Qt::FontRole) return ds::DataSetModel::data(index, role);
    ds::DataSet* d = dataSet();
    // Cells are read by row number rather than through the current record, so painting a row
    // neither depends on the cursor nor moves it. "data_fine" and "attiva" are looked up by name,
    // so styling works even though "attiva" is not a grid column.
    const QDate end = d->valueAt(index.row(), d->fieldByName(QStringLiteral("data_fine")).index()).toDate();
    const bool active = !m_news && d->valueAt(index.row(), d->fieldByName(QStringLiteral("attiva")).index()).toBool();
    const TRowLook look = PromoRowLook(end, active, QDate::currentDate());
    // An empty QVariant leaves the view's own text colour in place.
    if (role == Qt::ForegroundRole) return look == TRowLook::Grey ? QVariant(QColor(Qt::gray)) : QVariant();
    if (look != TRowLook::Bold) return {};
    // Only the weight is set on this font. The item delegate resolves it against the view's font,
    // so family and size still come from the grid.
    QFont f;
    f.setBold(true);
    return f;
  }

private:
  bool m_news;
};

}  // namespace

// Overrides two cells of the base message model: the preview role of the text column yields the
// patient's name, and the creation column gets a short date. Other roles and columns, an invalid
// index or a missing dataset fall through to TMessaggiModel.
QVariant TMessaggiStudioModel::data(const QModelIndex& index, int role) const {
  ds::DataSet* d = dataSet();
  if (index.isValid() && d) {
    if (index.column() == ColTesto && role == notifiche::TMemoCellDelegate::PreviewRole)
      return d->valueAt(index.row(), d->fieldByName(QStringLiteral("Paziente")).index());
    // The year is dropped: 5 March 2024 at 14:07 shows as "05/03 14:07". A row without a creation
    // date shows an empty cell, because an invalid QDateTime formats to an empty string.
    if (index.column() == ColCreated && role == Qt::DisplayRole)
      return d->valueAt(index.row(), d->fieldByName(QStringLiteral("created")).index())
          .toDateTime()
          .toString(QStringLiteral("dd/MM hh:mm"));
  }
  return TMessaggiModel::data(index, role);
}

// --- messages

TWebClientMsgPage::TWebClientMsgPage(TWebClientRegistraDlg* owner, QWidget* parent) : QWidget(parent), dlg(owner) {
  setObjectName(QStringLiteral("TabSheetMsg"));
  CBMessTemp = new QComboBox(this);
  CBMessTemp->setObjectName(QStringLiteral("CBMessTemp"));
  // The order matters: CaricaMessaggi passes the selected index to MessagesReferenceDate, so
  // inserting or moving an entry changes which period is requested.
  CBMessTemp->addItems({QStringLiteral("Ultimi 7 giorni"), QStringLiteral("Ultimi 30 giorni"),
                        QStringLiteral("Ultimi 60 giorni"), QStringLiteral("Tutti")});
  CBTipoMess = new QComboBox(this);
  CBTipoMess->setObjectName(QStringLiteral("CBTipoMess"));
  // Index 0 means received and 1 means sent; CaricaMessaggi and the handler below test these
  // numbers directly.
  CBTipoMess->addItems({QStringLiteral("Ricevuti"), QStringLiteral("Inviati")});
  CbAnonimi = new QCheckBox(QStringLiteral("Solo anonimi"), this);
  CbAnonimi->setObjectName(QStringLiteral("CbAnonimi"));
  EditMsgFilter = new QLineEdit(this);
  EditMsgFilter->setObjectName(QStringLiteral("EditMsgFilter"));
  EditMsgFilter->setToolTip(QStringLiteral("Filtra paziente"));
  // This dataset belongs to the shared client module, not to the page, which is why the destructor
  // has to detach the filter installed on it.
  ds::MemDataSet& mess = DMWClient().kbmMess;
  GridMess = notifiche::MakeMessageGrid(this, TMessaggiModel::ColTesto);
  GridMess->setObjectName(QStringLiteral("GridMess"));
  ModelMess = new TMessaggiStudioModel(&mess, this);
  GridMess->setModel(ModelMess);
  // Has to follow setModel, since the header has no sections to configure until a model supplies
  // the columns.
  GridMess->horizontalHeader()->setSectionResizeMode(TMessaggiModel::ColTesto, QHeaderView::Stretch);
  MemoBroadcast = new QPlainTextEdit(this);
  MemoBroadcast->setObjectName(QStringLiteral("MemoBroadcast"));
  MemoBroadcast->setMaximumHeight(90);
  BtnBroadcast = ui::NamedButton(this, "BtnBroadcast", QStringLiteral("Invia"));

  auto* top = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{CBMessTemp, CBTipoMess, CbAnonimi}) top->addWidget(w);
  top->addStretch();
  top->addWidget(EditMsgFilter);
  auto* send = new QHBoxLayout;
  send->addWidget(MemoBroadcast, 1);
  send->addWidget(BtnBroadcast, 0, Qt::AlignBottom);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(GridMess, 1);
  l->addWidget(new QLabel(QStringLiteral("Invia Messaggio a tutti i pazienti"), this));
  l->addLayout(send);

  // activated, clicked and textEdited fire on user action only, so code that sets these controls
  // does not start a load or a filter pass. CaricaMessaggi relies on this when it clears the
  // filter box.
  connect(CBMessTemp, qOverload<int>(&QComboBox::activated), this, Guarded([this] { CaricaMessaggi(); }));
  connect(CBTipoMess, qOverload<int>(&QComboBox::activated), this, Guarded([this] {
            // The anonymous filter applies to received messages only, so its box is disabled for
            // sent ones. It keeps its tick, which CaricaMessaggi therefore ignores in that mode.
            CbAnonimi->setEnabled(CBTipoMess->currentIndex() == 0);
            CaricaMessaggi();
          }));
  connect(CbAnonimi, &QCheckBox::clicked, this, Guarded([this] { CaricaMessaggi(); }));
  connect(EditMsgFilter, &QLineEdit::textEdited, this, [this] { FiltraNome(); });
  connect(BtnBroadcast, &QPushButton::clicked, this, Guarded([this] { InviaATutti(); }));
}

// The filter callback captures this page and reads its edit box. The dataset is not owned by the
// page, so filtering is switched off and the callback removed before the widgets go; otherwise a
// later filter pass would use a dangling pointer.
TWebClientMsgPage::~TWebClientMsgPage() {
  ds::MemDataSet& mess = DMWClient().kbmMess;
  mess.setFiltered(false);
  mess.onFilterRecord = nullptr;
}

// Reloads the list from the cloud using the period, direction and anonymous choices. The dataset
// is closed first and reopened only after a good reply, so a failed request leaves the grid
// without rows instead of showing ones that no longer match the selection.
void TWebClientMsgPage::CaricaMessaggi() {
  ds::MemDataSet& mess = DMWClient().kbmMess;
  mess.close();
  const bool sent = CBTipoMess->currentIndex() == 1;
  json::Object body = StudioBody();
  body.set(QStringLiteral("data_riferimento"),
           DateToIso(MessagesReferenceDate(CBMessTemp->currentIndex(), QDate::currentDate())));
  json::Object reply;
  {
    // The guard restores the cursor even if PostJson throws. The inner block ends right after the
    // request, so the wait cursor covers only the network call.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(MessagesPath(sent, !sent && CbAnonimi->isChecked()), body);
  }
  // A "codice" of 10 or more counts as failure: 9 goes on to fill the table, 10 returns with the
  // dataset still closed.
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  mess.disableControls();
  // Runs on every exit, including an exception halfway through the rows. The cursor goes to the
  // first row while controls are still disabled, so views are released on the final position.
  const auto enable = qScopeGuard([&mess] {
    mess.first();
    mess.enableControls();
  });
  EditMsgFilter->clear();
  // Filtering stays off while rows are appended, so a new load starts unfiltered, matching the box
  // just cleared.
  mess.setFiltered(false);
  // The callback reads the edit box each time it runs, so it always sees the current text and
  // FiltraNome only has to ask for a new pass. Matching is by substring and ignores case: "ross"
  // finds "De Rossi".
  mess.onFilterRecord = [this](ds::DataSet& d) {
    return d.fieldByName(QStringLiteral("Paziente")).asString().contains(EditMsgFilter->text(), Qt::CaseInsensitive);
  };
  mess.open();
  mess.emptyTable();
  const json::Array dati = reply.A(QStringLiteral("dati"));
  // The test on dati covers a reply without the array, which simply gives an empty list. Elements
  // that are not objects are skipped below.
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object m = dati.objectAt(i);
    if (!m) continue;
    mess.append();
    mess.fieldByName(QStringLiteral("inviato_da_paziente")).setAsBoolean(m.B(QStringLiteral("inviato_da_paziente")));
    // Text passes through BrToLines on the way in and TextToBrLines on the way out, as in
    // InviaATutti; a new path for message text needs the same pair.
    mess.fieldByName(QStringLiteral("testo")).setAsString(BrToLines(m.S(QStringLiteral("testo"))));
    // A message with an unreadable creation date is still listed, just with "created" left unset.
    const QDateTime created = isoOrInvalid(m.S(QStringLiteral("creazione")));
    if (created.isValid()) mess.fieldByName(QStringLiteral("created")).setAsDateTime(created);
    const bool read = MessageRead(m);
    mess.fieldByName(QStringLiteral("letto")).setAsBoolean(read);
    // The reading time is taken only for a message that counts as read and carries a value, so an
    // unread row never shows one.
    if (read && m.filled(QStringLiteral("data_letto"))) {
      const QDateTime at = isoOrInvalid(m.S(QStringLiteral("data_letto")));
      if (at.isValid()) mess.fieldByName(QStringLiteral("data_letto")).setAsDateTime(at);
    }
    mess.fieldByName(QStringLiteral("id")).setAsInteger(int(m.I(QStringLiteral("id"))));
    // Left unset when absent, so a message without a broadcast counter can be told apart from one
    // whose counter is zero.
    if (m.filled(QStringLiteral("contatore_broadcast")))
      mess.fieldByName(QStringLiteral("contatore_broadcast")).setAsInteger(int(m.I(QStringLiteral("contatore_broadcast"))));
    // This value feeds both the name filter and the preview shown in the text column.
    mess.fieldByName(QStringLiteral("Paziente")).setAsString(MessageSender(m));
    mess.post();
  }
}

// Applies the typed name to the rows already loaded, without a new request.
void TWebClientMsgPage::FiltraNome() {
  ds::MemDataSet& mess = DMWClient().kbmMess;
  // The dataset is closed after a failed load and has its controls disabled during one; there is
  // nothing to filter in either case.
  if (!mess.active() || mess.controlsDisabled()) return;
  mess.setFiltered(!EditMsgFilter->text().isEmpty());
  // Needed because setFiltered alone changes nothing when filtering is already on: going from "ro"
  // to "ros" keeps the flag true, and only a new pass drops the rows that no longer match.
  mess.refilter();
  mess.first();
}

// Sends the memo's text to all patients after two separate confirmations, since one click reaches
// everybody. Empty text is refused with an ECloudError before any question is asked.
void TWebClientMsgPage::InviaATutti() {
  const QString typed = MemoBroadcast->toPlainText();
  if (typed.isEmpty()) throw ECloudError(QStringLiteral("Inserire il testo"));
  if (!ui::confirm(QStringLiteral("Inviare il messaggio a tutti i pazienti?"))) return;
  if (!ui::confirm(QStringLiteral("Se sei sicuro clicca su Yes per inviare."))) return;
  json::Object body = json::Object::New();
  body.set(QStringLiteral("testo"), TextToBrLines(typed));
  // Success is judged by comparing the error mark taken before the call with the one after it, not
  // by reading result. The mark must therefore be taken before the operation runs.
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogMessBroadCast(body, result);
  if (dlg->ErrorMark() == mark) ui::showMessage(QStringLiteral("Messaggio inviato"));
  // Started whether or not the send succeeded.
  dlg->TimerError->start();
}

// --- promotions and news

TWebClientPromoPage::TWebClientPromoPage(TWebClientRegistraDlg* owner, bool news, QWidget* parent)
    : QWidget(parent), dlg(owner), isNews(news) {
  setObjectName(news ? QStringLiteral("TabSheetNews") : QStringLiteral("TabSheetPromo"));
  // Each page owns its table, so the promotions and news pages do not share rows or callbacks,
  // unlike the message page's dataset.
  table = new ds::MemDataSet(this);
  table->setName(news ? QStringLiteral("kbmNews") : QStringLiteral("kbmPromo"));
  table->addField(QStringLiteral("id"), ds::FieldType::Integer);
  table->addField(QStringLiteral("data_inizio"), ds::FieldType::Date);
  table->addField(QStringLiteral("data_fine"), ds::FieldType::Date);
  table->addField(QStringLiteral("descrizione_estesa"), ds::FieldType::Memo);
  table->addField(QStringLiteral("descrizione_sintetica"), ds::FieldType::String, 100);
  table->addField(QStringLiteral("attiva"), ds::FieldType::Boolean);
  // The payment fields exist only for promotions. Code that touches them must check isNews first,
  // as Carica, Salva and onNewRecord do.
  if (!news) {
    table->addField(QStringLiteral("pagamento_anticipato"), ds::FieldType::Boolean);
    table->addField(QStringLiteral("importo_anticipo"), ds::FieldType::Currency);
  }
  table->addField(QStringLiteral("created"), ds::FieldType::DateTime);
  table->addField(QStringLiteral("modified"), ds::FieldType::DateTime);
  table->open();

  Model = new TPromoModel(table, news, this);
  Model->setColumns({QStringLiteral("id"), QStringLiteral("data_inizio"), QStringLiteral("data_fine"),
                     QStringLiteral("descrizione_sintetica")});
  Model->setColumnLabel(QStringLiteral("data_inizio"), QStringLiteral("Valida dal"));
  Model->setColumnLabel(QStringLiteral("data_fine"), QStringLiteral("fino al"));
  Model->setColumnLabel(QStringLiteral("descrizione_sintetica"), QStringLiteral("Descrizione"));
  Grid = ListGrid(this, "Grid", Model);

  EditInizio = new ui::DateEdit(this);
  EditInizio->setObjectName(QStringLiteral("EditInizio"));
  ds::FieldBinder::bind(EditInizio, table, QStringLiteral("data_inizio"));
  EditFine = new ui::DateEdit(this);
  EditFine->setObjectName(QStringLiteral("EditFine"));
  ds::FieldBinder::bind(EditFine, table, QStringLiteral("data_fine"));
  EditDescrizione = new QLineEdit(this);
  EditDescrizione->setObjectName(QStringLiteral("EditDescrizione"));
  ds::FieldBinder::bind(EditDescrizione, table, QStringLiteral("descrizione_sintetica"));
  MemoDettaglio = new QPlainTextEdit(this);
  MemoDettaglio->setObjectName(QStringLiteral("MemoDettaglio"));
  ds::FieldBinder::bind(MemoDettaglio, table, QStringLiteral("descrizione_estesa"));
  CbAttiva = new QCheckBox(QStringLiteral("Attiva"), this);
  CbAttiva->setObjectName(QStringLiteral("CbAttiva"));
  CbPagamento = new QCheckBox(QStringLiteral("Con pagamento"), this);
  CbPagamento->setObjectName(QStringLiteral("CbPagamento"));
  EditImporto = new QLineEdit(this);
  EditImporto->setObjectName(QStringLiteral("EditImporto"));
  // The three promotion controls are created in both modes, so their pointers are always valid,
  // but they are bound only for promotions because the news table lacks the payment fields.
  if (!news) {
    ds::FieldBinder::bind(CbAttiva, table, QStringLiteral("attiva"));
    ds::FieldBinder::bind(CbPagamento, table, QStringLiteral("pagamento_anticipato"));
    ds::FieldBinder::bind(EditImporto, table, QStringLiteral("importo_anticipo"));
  }
  LabelCreata = new QLabel(this);
  LabelCreata->setObjectName(QStringLiteral("LabelCreata"));
  LabelModificata = new QLabel(this);
  LabelModificata->setObjectName(QStringLiteral("LabelModificata"));
  BtnSalva = ui::NamedButton(this, "BtnSalva", QStringLiteral("Salva"));
  BtnAnnulla = ui::NamedButton(this, "BtnAnnulla", QStringLiteral("Annulla"));
  BtnElimina = ui::NamedButton(this, "BtnElimina", QStringLiteral("Elimina"), news ? QString() : QStringLiteral("Elimina la promozione"));
  BtnNuova = news ? ui::NamedButton(this, "BtnNuova", QStringLiteral("Nuova Notizia"))
                  : ui::NamedButton(this, "BtnNuova", QStringLiteral("Nuova Promo"), QStringLiteral("Nuova promozione"));

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Valida dal"), EditInizio);
  f->addRow(QStringLiteral("fino al"), EditFine);
  f->addRow(QStringLiteral("Descrizione"), EditDescrizione);
  f->addRow(QStringLiteral("Dettaglio"), MemoDettaglio);
  if (!news) {
    f->addRow(CbAttiva);
    f->addRow(QStringLiteral("Abilita pagamento"), CbPagamento);
    f->addRow(QStringLiteral("Importo pagamento"), EditImporto);
  } else {
    // These widgets are children of the page but in no layout here, so without hide() they would
    // be drawn over its top left corner.
    for (QWidget* w : std::initializer_list<QWidget*>{CbAttiva, CbPagamento, EditImporto}) w->hide();
  }
  f->addRow(QStringLiteral("Creata il"), LabelCreata);
  f->addRow(QStringLiteral("modificata il"), LabelModificata);
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnNuova, BtnSalva, BtnAnnulla, BtnElimina}) nav->addWidget(b);
  nav->addStretch();
  auto* left = new QVBoxLayout;
  if (news) left->addWidget(new QLabel(QStringLiteral("Lista News"), this));
  left->addWidget(Grid, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(f);
  right->addLayout(nav);
  if (news)
    right->addWidget(new QLabel(QStringLiteral("le news sono notizie brevi che vongono mostrate nella home page dell'App"), this));
  auto* l = new QHBoxLayout(this);
  l->addLayout(left, 1);
  l->addLayout(right, 1);

  // Fills defaults for a row the user adds. Rows appended by Carica arrive with controls disabled
  // and are skipped, so they keep only what the cloud sent. Id 0 marks a row the cloud has not
  // numbered yet, and the validity runs seven days: starting 10 March, it ends 17 March.
  table->onNewRecord = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    d.fieldByName(QStringLiteral("id")).setAsInteger(0);
    d.fieldByName(QStringLiteral("data_inizio")).setAsDate(QDate::currentDate());
    d.fieldByName(QStringLiteral("data_fine")).setAsDate(QDate::currentDate().addDays(7));
    if (!isNews) {
      d.fieldByName(QStringLiteral("attiva")).setAsBoolean(true);
      d.fieldByName(QStringLiteral("pagamento_anticipato")).setAsBoolean(false);
    }
  };
  // Posting a row is what triggers the save to the cloud. Tag 1 and disabled controls mark posts
  // made by the page itself, such as those in Carica, which must not be sent back.
  table->afterPost = [this](ds::DataSet& d) {
    if (d.tag() != 1 && !d.controlsDisabled()) Salva();
  };
  table->afterScroll = [this](ds::DataSet& d) {
    if (!d.controlsDisabled()) showStamps();
  };
  connect(BtnNuova, &QPushButton::clicked, this, Guarded([this] { Nuova(); }));
  // Only posts the row; the request itself is made by Salva through afterPost. With nothing being
  // edited the button does nothing.
  connect(BtnSalva, &QPushButton::clicked, this, Guarded([this] {
            if (table->isEditing()) table->post();
          }));
  connect(BtnAnnulla, &QPushButton::clicked, this, [this] {
    if (table->isEditing()) table->cancel();
  });
  connect(BtnElimina, &QPushButton::clicked, this, Guarded([this] { Elimina(); }));
}

// Shows the current row's creation and modification times in the user's locale. An empty table or
// an unset date gives a blank label, so values from a previous row do not linger.
void TWebClientPromoPage::showStamps() {
  const auto stamp = [this](const char* f) {
    if (table->isEmpty()) return QString();
    const QDateTime t = table->fieldByName(QString::fromLatin1(f)).asDateTime();
    return t.isValid() ? QLocale().toString(t, QLocale::ShortFormat) : QString();
  };
  LabelCreata->setText(stamp("created"));
  LabelModificata->setText(stamp("modified"));
}

// Empties the table and refills it from the cloud. The table is reopened before the request, so
// after a failure it is empty but open, and a new row can still be added.
void TWebClientPromoPage::Carica() {
  table->close();
  table->open();
  table->emptyTable();
  json::Object reply;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(isNews ? QStringLiteral("/notizias/index.json") : QStringLiteral("/promozionis/index.json"), StudioBody());
  }
  if (reply.I(QStringLiteral("codice")) < 10) {
    // Set before the first append so that the posts below do not reach Salva through afterPost.
    table->setTag(1);
    table->disableControls();
    // Resets everything on any exit, even an exception. The tag is cleared last, so the page
    // counts as loading until controls are back. showStamps is called explicitly because
    // afterScroll ignores the move to the first row while controls are disabled.
    const auto done = qScopeGuard([this] {
      table->first();
      table->enableControls();
      table->setTag(0);
      showStamps();
    });
    const json::Array dati = reply.A(QStringLiteral("dati"));
    for (int i = 0; dati && i < dati.size(); ++i) {
      const json::Object p = dati.objectAt(i);
      if (!p) continue;
      table->append();
      table->fieldByName(QStringLiteral("id")).setAsInteger(int(p.I(QStringLiteral("id"))));
      // The validity fields are dates, so the time part is discarded; the two stamps below keep
      // theirs. Unreadable values leave the field unset in both cases.
      for (const char* k : {"data_inizio", "data_fine"}) {
        const QDateTime t = isoOrInvalid(p.S(QString::fromLatin1(k)));
        if (t.isValid()) table->fieldByName(QString::fromLatin1(k)).setAsDate(t.date());
      }
      for (const char* k : {"created", "modified"}) {
        const QDateTime t = isoOrInvalid(p.S(QString::fromLatin1(k)));
        if (t.isValid()) table->fieldByName(QString::fromLatin1(k)).setAsDateTime(t);
      }
      table->fieldByName(QStringLiteral("descrizione_estesa")).setAsString(BrToLines(p.S(QStringLiteral("descrizione_estesa"))));
      table->fieldByName(QStringLiteral("descrizione_sintetica")).setAsString(p.S(QStringLiteral("descrizione_sintetica")));
      if (!isNews) {
        table->fieldByName(QStringLiteral("attiva")).setAsBoolean(p.B(QStringLiteral("attiva")));
        table->fieldByName(QStringLiteral("pagamento_anticipato")).setAsBoolean(p.B(QStringLiteral("pagamento_anticipato")));
        table->fieldByName(QStringLiteral("importo_anticipo")).setAsFloat(p.D(QStringLiteral("importo_anticipo")));
      }
      table->post();
    }
  }
}

// Appending runs onNewRecord, which supplies the defaults. Nothing is sent until the row is
// posted.
void TWebClientPromoPage::Nuova() {
  if (!table->active()) table->open();
  table->append();
  EditInizio->setFocus();
}

// Called from afterPost, so the row is already stored locally and the values are read back from
// the table, not from the editors.
void TWebClientPromoPage::Salva() {
  const ds::DataSet& d = *table;
  const qint64 id = d.fieldByName(QStringLiteral("id")).asInteger();
  json::Object o = json::Object::New();
  // The id is sent only for an existing row: 42 goes out as "id": 42, while 0 is left out so the
  // entry is treated as new.
  if (id != 0) o.set(QStringLiteral("id"), id);
  o.set(QStringLiteral("data_inizio"), DateToIso(d.fieldByName(QStringLiteral("data_inizio")).asDate()));
  o.set(QStringLiteral("data_fine"), DateToIso(d.fieldByName(QStringLiteral("data_fine")).asDate()));
  o.set(QStringLiteral("descrizione_estesa"), TextToBrLines(d.fieldByName(QStringLiteral("descrizione_estesa")).asString()));
  o.set(QStringLiteral("descrizione_sintetica"), d.fieldByName(QStringLiteral("descrizione_sintetica")).asString());
  if (!isNews) {
    o.set(QStringLiteral("attiva"), d.fieldByName(QStringLiteral("attiva")).asBoolean());
    o.set(QStringLiteral("pagamento_anticipato"), d.fieldByName(QStringLiteral("pagamento_anticipato")).asBoolean());
    o.set(QStringLiteral("importo_anticipo"), d.fieldByName(QStringLiteral("importo_anticipo")).asFloat());
  }
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  if (isNews) ops.CreaLogNews(o, result);
  else ops.CreaLogPromo(o, result);
  if (dlg->ErrorMark() == mark) {
    // ShowError also carries the success text here. An existing row needs no reload because its id
    // is already known.
    if (id != 0) dlg->ShowError(QStringLiteral("Salvataggio effettuato"));
    // A new row comes back from the cloud with its id; reloaded once the post is over.
    else QTimer::singleShot(0, this, Guarded([this] { Carica(); }));
  }
  dlg->TimerError->start();
}

// Handles three cases: a row still being inserted is just cancelled, a posted row with id 0 is
// removed locally without a question or request, and a row with a cloud id needs confirmation and
// a request.
void TWebClientPromoPage::Elimina() {
  if (!table->active() || table->isEmpty()) return;
  if (table->state() == ds::State::Insert) {
    table->cancel();
    return;
  }
  const qint64 id = table->fieldByName(QStringLiteral("id")).asInteger();
  if (id != 0) {
    if (!ui::confirm(isNews ? QStringLiteral("Eliminare la notizia?") : QStringLiteral("Eliminare la promozione?"),
                     ui::Button::No))
      return;
    json::Object o = json::Object::New();
    o.set(QStringLiteral("id"), id);
    // Deletion uses the same call as saving; the object holds just the id and this flag.
    o.set(QStringLiteral("delete"), true);
    const int mark = dlg->ErrorMark();
    json::Object result;
    TIWebClientCreaLog ops;
    if (isNews) ops.CreaLogNews(o, result);
    else ops.CreaLogPromo(o, result);
    dlg->Notice(mark, QStringLiteral("Cancellazione effettuata"));
  }
  // Tag 1 keeps afterPost from treating anything posted during the removal as a save; the guard
  // resets it even if remove() throws.
  table->setTag(1);
  const auto untag = qScopeGuard([this] { table->setTag(0); });
  table->remove();
}
