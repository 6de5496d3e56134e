// A cloud patient's documents, appointments, recalls and chat.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableView>
#include <QUrl>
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
#include "WebClientiMessaggi.h"

namespace {

// Shorthand for reading a field of the current row as text. The save and delete code below relies
// on it, for instance to test whether a row already has its id_web.
QString text(const ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asString(); }

// An ISO text as a date-time: invalid when empty, and unreadable as the caller says.
QDateTime iso(const QString& t, bool* readable = nullptr) {
  // The flag is set to true first, so one variable can be passed to several calls in a row, as
  // CaricaDocumenti does, without a failure carrying over from the previous text.
  if (readable) *readable = true;
  try {
    return IsoToDateTime(t);
  } catch (const std::exception&) {
    // A text that can't be parsed gives the same invalid date as an empty one, and only this flag
    // tells them apart. Callers that treat both cases alike leave the argument out.
    if (readable) *readable = false;
    return QDateTime();
  }
}

// The list of a patient's sub-page: opened empty with its tag at 1 and its
// controls disabled while the loader fills it.
class TLoading {
public:
  // The dataset must be open before emptyTable can clear it. Tag 1 and the disabled controls are
  // what the afterPost handlers in defineDoc test, so rows posted by a loader are not sent back to
  // the server. The disabled controls also switch off the default values of onNewRecord.
  explicit TLoading(ds::MemDataSet& t) : m_t(t) {
    m_t.close();
    m_t.open();
    m_t.emptyTable();
    m_t.setTag(1);
    m_t.disableControls();
  }
  ~TLoading() {
    // If an exception leaves a loader between append and post, the half-filled row is dropped
    // here, while rows already posted stay in the list.
    if (m_t.isEditing()) m_t.cancel();
    m_t.first();
    m_t.enableControls();
    // The tag returns to 0 last, so whatever enableControls sets off still finds the dataset
    // marked as loading. From here on a user's post reaches the server again.
    m_t.setTag(0);
  }

private:
  ds::MemDataSet& m_t;
};

// Common request of the four list loaders: the studio's body plus the patient's web id, posted
// while the wait cursor shows. The caller judges the reply's "codice" itself.
json::Object listRequest(const QString& path, const QString& idWebPaz) {
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), idWebPaz);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The override cursor is a stack in Qt, so each set needs its restore. The scope guard does this
  // even when PostJson throws.
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  return PostJson(path, body);
}

// A date-and-time editor over a field (the binders know date editors only):
// the row's value shown as the dataset moves, the user's change written.
void bindDateTime(QDateTimeEdit* e, ds::DataSet* d, const QString& field) {
  // Two directions are wired here: dataset signals refresh the editor through show, and the
  // editor's dateTimeChanged writes the field. Using the editor as context object ends all four
  // connections when it is destroyed.
  e->setDisplayFormat(QStringLiteral("dd/MM/yyyy hh:mm"));
  auto show = [e, d, field] {
    // Without the blocker, showing a row's value would fire dateTimeChanged, and merely moving
    // through the grid would put rows into edit.
    const QSignalBlocker block(e);
    const QDateTime t = d->active() && !d->isEmpty() ? d->fieldByName(field).asDateTime() : QDateTime();
    // The editor can't show "no date", so an empty field or an empty list appears as 01/01/2000
    // 00:00. That is display only: the field stays empty until the user changes the editor.
    e->setDateTime(t.isValid() ? t : QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
  };
  QObject::connect(d, &ds::DataSet::scrolled, e, show);
  QObject::connect(d, &ds::DataSet::rowChanged, e, show);
  QObject::connect(d, &ds::DataSet::dataSetChanged, e, show);
  QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [d, field](const QDateTime& t) {
    // No write happens while the dataset is closed or a loader has its controls disabled.
    if (!d->active() || d->controlsDisabled()) return;
    // A change on a row that is only being browsed opens it for editing first. The post comes
    // later, from editingFinished or the save button.
    if (!d->isEditing()) d->edit();
    d->fieldByName(field).setAsDateTime(t);
  });
}

// The grid's shown values of the appointments: day, start and end hours.
class TAppModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // The first three columns are chosen by position, because columns 0 and 1 both show data_inizio,
  // once as a day and once as an hour. All other columns and roles go to the base model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.isValid() && index.column() < 3) {
      ds::DataSet* d = dataSet();
      const char* f = index.column() == 2 ? "data_fine" : "data_inizio";
      // The value is taken by the row being painted, not from the dataset's current row, so
      // painting does not depend on where the cursor stands.
      const QDateTime t = d->valueAt(index.row(), d->fieldByName(QString::fromLatin1(f)).index()).toDateTime();
      // For a start of 12/03/2024 09:30, column 0 gives "12/03/2024" and column 1 gives "09:30".
      // An invalid date-time gives an empty string in Qt, so the cell is blank.
      return index.column() == 0 ? t.toString(QStringLiteral("dd/MM/yyyy")) : t.toString(QStringLiteral("hh:mm"));
    }
    return ds::DataSetModel::data(index, role);
  }
  // These captions also go by position: a label set by field name could not give two different
  // captions to the two data_inizio columns.
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < 3)
      return section == 0 ? QStringLiteral("Data") : section == 1 ? QStringLiteral("Ora Inizio") : QStringLiteral("Ora Fine");
    return ds::DataSetModel::headerData(section, o, role);
  }
};

}  // namespace

// Asks for a date range and an agenda, and does nothing with them itself: CancellaPeriodo reads
// Dal, Al and Agenda after the dialog is accepted. Both dates start at today, and the order of the
// two is not checked here.
TDateSelectDlg::TDateSelectDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DateSelectDlg"));
  setWindowTitle(QStringLiteral("Cancella periodo"));
  Dal = new QDateEdit(QDate::currentDate(), this);
  Dal->setObjectName(QStringLiteral("Dal"));
  Dal->setCalendarPopup(true);
  Al = new QDateEdit(QDate::currentDate(), this);
  Al->setObjectName(QStringLiteral("Al"));
  Al->setCalendarPopup(true);
  Agenda = new QLineEdit(this);
  Agenda->setObjectName(QStringLiteral("Agenda"));
  BtnOK = ui::NamedButton(this, "BtnOK", QStringLiteral("OK"));
  BtnCancel = ui::NamedButton(this, "BtnCancel", QStringLiteral("Annulla"));
  auto* f = new QFormLayout(this);
  f->addRow(QStringLiteral("Dal"), Dal);
  f->addRow(QStringLiteral("al"), Al);
  f->addRow(QStringLiteral("agenda"), Agenda);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  f->addRow(b);
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TWebClientPazPage::defineDoc() {
  using ds::FieldType;
  // Each of the three datasets made here follows one scheme: onNewRecord fills defaults for a row
  // the user adds, and afterPost sends the posted row to the server. Both stay quiet while a
  // loader is at work. The page owns the datasets as their parent.
  kbmDoc = new ds::MemDataSet(this);
  kbmDoc->setName(QStringLiteral("kbmDoc"));
  kbmDoc->addField(QStringLiteral("data_documento"), FieldType::Date);
  kbmDoc->addField(QStringLiteral("nome_documento"), FieldType::String, 60);
  kbmDoc->addField(QStringLiteral("id_web"), FieldType::String, 60);
  kbmDoc->addField(QStringLiteral("tipo"), FieldType::String, 30);
  kbmDoc->addField(QStringLiteral("url_documento"), FieldType::String, 250);
  kbmDoc->addField(QStringLiteral("path_doc"), FieldType::String, 256);
  kbmDoc->addField(QStringLiteral("deadline"), FieldType::DateTime);
  kbmDoc->addField(QStringLiteral("last_click"), FieldType::DateTime);
  // A calculated field: its text is derived from last_click by onCalcFields and is never part of
  // what SalvaDocumento sends.
  kbmDoc->addCalcField(QStringLiteral("Lk_last_click"), FieldType::String, 100);
  kbmDoc->onCalcFields = [](ds::DataSet& d) {
    const QDateTime t = d.fieldByName(QStringLiteral("last_click")).asDateTime();
    d.fieldByName(QStringLiteral("Lk_last_click"))
        .setAsString(t.isValid() ? QStringLiteral("Aperto il ") + QLocale().toString(t, QLocale::ShortFormat)
                                 : QStringLiteral("Non aperto"));
  };
  kbmDoc->onNewRecord = [](ds::DataSet& d) {
    // Disabled controls mean the row comes from a loader, which sets the fields itself. Defaults
    // here would otherwise remain in any field the server left empty.
    if (d.controlsDisabled()) return;
    d.fieldByName(QStringLiteral("data_documento")).setAsDate(QDate::currentDate());
    d.fieldByName(QStringLiteral("tipo")).setAsString(QStringLiteral("Consenso"));
  };
  kbmDoc->afterPost = [this](ds::DataSet& d) {
    // Posting is the save: whoever calls post on a user's row triggers the request. Code that must
    // change a row without sending it sets the tag to 1 first, as SalvaDocumento does.
    if (d.tag() == 0 && !d.controlsDisabled()) SalvaDocumento();
  };

  kbmApp = new ds::MemDataSet(this);
  kbmApp->setName(QStringLiteral("kbmApp"));
  kbmApp->addField(QStringLiteral("data_inizio"), FieldType::DateTime);
  kbmApp->addField(QStringLiteral("data_fine"), FieldType::DateTime);
  kbmApp->addField(QStringLiteral("Medico"), FieldType::String, 30);
  kbmApp->addField(QStringLiteral("agenda"), FieldType::String, 30);
  kbmApp->addField(QStringLiteral("tabella"), FieldType::String, 60);
  kbmApp->addField(QStringLiteral("id_web"), FieldType::String, 60);
  kbmApp->addField(QStringLiteral("descrizione"), FieldType::String, 40);
  kbmApp->addField(QStringLiteral("note"), FieldType::Memo);
  kbmApp->addField(QStringLiteral("data_notifica"), FieldType::DateTime);
  kbmApp->addField(QStringLiteral("stato"), FieldType::String, 10);
  kbmApp->onNewRecord = [](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    // The proposed start is worked out from the current time by the shared rule, and the end is
    // set half an hour later: a start of 10:00 gives an end of 10:30.
    const QDateTime start = NewAppointmentStart(QDateTime::currentDateTime());
    d.fieldByName(QStringLiteral("data_inizio")).setAsDateTime(start);
    d.fieldByName(QStringLiteral("data_fine")).setAsDateTime(start.addSecs(30 * 60));
  };
  kbmApp->afterPost = [this](ds::DataSet& d) {
    // Same condition as for documents: only a post outside loading is sent.
    if (d.tag() == 0 && !d.controlsDisabled()) SalvaAppuntamento();
  };

  kbmRich = new ds::MemDataSet(this);
  kbmRich->setName(QStringLiteral("kbmRich"));
  kbmRich->addField(QStringLiteral("id"), FieldType::Integer);
  kbmRich->addField(QStringLiteral("motivo"), FieldType::String, 15);
  kbmRich->addField(QStringLiteral("created"), FieldType::DateTime);
  kbmRich->addField(QStringLiteral("data_partenza"), FieldType::DateTime);
  kbmRich->addField(QStringLiteral("frequenza_mesi"), FieldType::Integer);
  kbmRich->addField(QStringLiteral("data_notifica_push"), FieldType::String, 50);
  kbmRich->addField(QStringLiteral("data_notifica_paziente"), FieldType::String, 50);
  kbmRich->addCalcField(QStringLiteral("data_richiamo"), FieldType::Date);
  kbmRich->onCalcFields = [](ds::DataSet& d) {
    // The next recall is worked out from the first date, the interval in months and today, so the
    // shown value can change from one day to the next without any edit. When there is no next date
    // the field is cleared, so no earlier value stays visible.
    const QDate next = NextRecall(d.fieldByName(QStringLiteral("data_partenza")).asDate(),
                                  d.fieldByName(QStringLiteral("frequenza_mesi")).asInteger(), QDate::currentDate());
    if (next.isValid()) d.fieldByName(QStringLiteral("data_richiamo")).setAsDate(next);
    else d.fieldByName(QStringLiteral("data_richiamo")).clear();
  };
  kbmRich->onNewRecord = [](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    const QDate today = QDate::currentDate();
    // The proposal is midnight on the first day of next month: on 17 March it gives 1 April, and
    // in December it gives 1 January of the next year. Going to day 1 before adding the month
    // avoids the shortening that addMonths applies to days such as the 31st.
    d.fieldByName(QStringLiteral("data_partenza")).setAsDateTime(QDateTime(QDate(today.year(), today.month(), 1).addMonths(1), QTime(0, 0)));
    // Zero months is the "Nessuno" entry of the frequency combo built in buildRich: a single
    // recall with no repeats.
    d.fieldByName(QStringLiteral("frequenza_mesi")).setAsInteger(0);
  };
  kbmRich->afterPost = [this](ds::DataSet& d) {
    // A post by the user sends the recall. CaricaRichiami posts with the tag at 1 and so passes
    // by.
    if (d.tag() == 0 && !d.controlsDisabled()) SalvaRichiamo();
  };
}

// --- documents

void TWebClientPazPage::buildDoc(QWidget* page) {
  // The page is a grid on the left and bound editors on the right, both over kbmDoc, so the
  // editors follow the row chosen in the grid. Saving is not wired here directly: it follows from
  // the dataset's post.
  ModelDoc = new ds::DataSetModel(kbmDoc, this);
  ModelDoc->setColumns({QStringLiteral("data_documento"), QStringLiteral("tipo"), QStringLiteral("nome_documento")});
  ModelDoc->setColumnLabel(QStringLiteral("data_documento"), QStringLiteral("Documento del"));
  ModelDoc->setColumnLabel(QStringLiteral("tipo"), QStringLiteral("Tipo"));
  ModelDoc->setColumnLabel(QStringLiteral("nome_documento"), QStringLiteral("Nome"));
  GridDoc = ListGrid(page, "GridDoc", ModelDoc);
  auto* data = new ui::DateEdit(page);
  data->setObjectName(QStringLiteral("EditDataDoc"));
  ds::FieldBinder::bind(data, kbmDoc, QStringLiteral("data_documento"));
  auto* tipo = new QComboBox(page);
  tipo->setObjectName(QStringLiteral("ComboTipoDoc"));
  tipo->addItems({QStringLiteral("Consenso"), QStringLiteral("Privacy"), QStringLiteral("Ricetta"), QStringLiteral("Preventivo"),
                  QStringLiteral("Fattura"), QStringLiteral("Ricevuta"), QStringLiteral("Cartella Clinica"),
                  QStringLiteral("Immagini"), QStringLiteral("Altro")});
  // The list holds suggestions only: an editable combo also accepts a type that is not among them.
  tipo->setEditable(true);
  ds::FieldBinder::bind(tipo, kbmDoc, QStringLiteral("tipo"));
  auto* nome = new QLineEdit(page);
  nome->setObjectName(QStringLiteral("EditNomeDoc"));
  ds::FieldBinder::bind(nome, kbmDoc, QStringLiteral("nome_documento"));
  auto* url = new QLineEdit(page);
  url->setObjectName(QStringLiteral("EditUrlDoc"));
  // The address is never typed: it arrives with the list or in the reply to an upload.
  url->setReadOnly(true);
  ds::FieldBinder::bind(url, kbmDoc, QStringLiteral("url_documento"));
  auto* file = new QLineEdit(page);
  file->setObjectName(QStringLiteral("EditPathDoc"));
  // The path is filled by NuovoDocumento from the file dialog and cleared once the save has
  // succeeded, so it is shown but not edited.
  file->setReadOnly(true);
  ds::FieldBinder::bind(file, kbmDoc, QStringLiteral("path_doc"));
  auto* deadline = new QLineEdit(page);
  // The deadline comes from the server, both on loading and after an upload, and can't be changed
  // on this page.
  deadline->setReadOnly(true);
  ds::FieldBinder::bind(deadline, kbmDoc, QStringLiteral("deadline"));
  auto* opened = new QLineEdit(page);
  opened->setReadOnly(true);
  ds::FieldBinder::bind(opened, kbmDoc, QStringLiteral("Lk_last_click"));
  BtnDocNuovo = ui::NamedButton(page, "BtnDocNuovo", QStringLiteral("Nuovo"), QStringLiteral("Nuovo Documento"));
  BtnDocSalva = ui::NamedButton(page, "BtnDocSalva", QStringLiteral("Salva"));
  BtnDocAnnulla = ui::NamedButton(page, "BtnDocAnnulla", QStringLiteral("Annulla"));
  BtnDocElimina = ui::NamedButton(page, "BtnDocElimina", QStringLiteral("Elimina"));
  BtnDocApri = ui::NamedButton(page, "BtnDocApri", QStringLiteral("Apri"));
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Documento del"), data);
  f->addRow(QStringLiteral("Tipo"), tipo);
  f->addRow(QStringLiteral("Nome"), nome);
  auto* urlRow = new QHBoxLayout;
  urlRow->addWidget(url, 1);
  urlRow->addWidget(BtnDocApri);
  f->addRow(QStringLiteral("Indirizzo"), urlRow);
  f->addRow(QStringLiteral("File"), file);
  f->addRow(QString::fromUtf8("Verrà cancellato il"), deadline);
  f->addRow(QString(), opened);
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnDocNuovo, BtnDocSalva, BtnDocAnnulla, BtnDocElimina}) nav->addWidget(b);
  nav->addStretch();
  auto* l = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(GridDoc, 1);
  left->addLayout(nav);
  l->addLayout(left, 1);
  l->addLayout(f, 1);

  connect(BtnDocNuovo, &QPushButton::clicked, this, Guarded([this] {
            // A patient without a web id has nothing on the server to attach a document to, so no
            // row is started.
            if (IdWebPaz().isEmpty()) return;
            if (!kbmDoc->active()) kbmDoc->open();
            // The row is appended before the file is asked for, because NuovoDocumento accepts a
            // file only for a row in insert state.
            kbmDoc->append();
            const QString chosen = QFileDialog::getOpenFileName(
                this, QString(), QString(),
                QStringLiteral("Formati consentiti (*.pdf *.jpg *.doc *.docx *.xls *.txt *.xlsx *.bmp);;Tutti i file (*)"));
            // A cancelled file dialog gives an empty name, and NuovoDocumento then leaves the new
            // row as it is, with its default date and type.
            NuovoDocumento(chosen);
          }));
  // Wires save, cancel and delete for this dataset. The first function builds the delete request
  // from the current row, the second passes it on to CreaLogDocumento.
  bindNavigator(
      kbmDoc, BtnDocSalva, BtnDocAnnulla, BtnDocElimina, QStringLiteral("Eliminare il documento?"),
      [this] {
        json::Object o;
        // A row without an id_web is not known to the server, so the object returned stays null
        // and carries no request.
        if (text(*kbmDoc, "id_web").isEmpty()) return o;
        o = json::Object::New();
        o.set(QStringLiteral("id_web_paz"), IdWebPaz());
        o.set(QStringLiteral("id_web"), text(*kbmDoc, "id_web"));
        return o;
      },
      [](json::Object o, json::Object& r) { TIWebClientCreaLog().CreaLogDocumento(o, r); });
  // The button and a double click on the grid lead to the same method, which copes with an empty
  // list itself.
  connect(BtnDocApri, &QPushButton::clicked, this, [this] { ApriDocumento(); });
  connect(GridDoc, &QTableView::doubleClicked, this, [this] { ApriDocumento(); });
}

void TWebClientPazPage::CaricaDocumenti() {
  // An active dataset counts as loaded, so calling this again costs nothing. To fetch the list
  // anew the dataset must be closed first.
  if (kbmDoc->active() || IdWebPaz().isEmpty()) return;
  const json::Object reply = listRequest(QStringLiteral("/documentis/index.json"), IdWebPaz());
  // The request and this check come before TLoading opens the dataset. After a refusal or an
  // exception it therefore stays closed, and the next call tries again.
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  TLoading loading(*kbmDoc);
  const json::Array dati = reply.A(QStringLiteral("dati"));
  // The array itself may be missing from the reply, hence the test in the condition: the list is
  // then left open and empty.
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object d = dati.objectAt(i);
    if (!d) continue;
    kbmDoc->append();
    bool ok = true;
    const QDateTime date = iso(d.S(QStringLiteral("data_documento")), &ok);
    // A document must have a date to be listed, so a missing or unreadable one becomes today.
    kbmDoc->fieldByName(QStringLiteral("data_documento")).setAsDate(ok && date.isValid() ? date.date() : QDate::currentDate());
    const QDateTime deadline = iso(d.S(QStringLiteral("deadline")), &ok);
    // The two failures differ here: an unreadable deadline becomes today at midnight, while an
    // empty one leaves the field empty, meaning no deadline is shown.
    if (!ok) kbmDoc->fieldByName(QStringLiteral("deadline")).setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    else if (deadline.isValid()) kbmDoc->fieldByName(QStringLiteral("deadline")).setAsDateTime(deadline);
    const QDateTime click = iso(d.S(QStringLiteral("last_click")), &ok);
    // Without a usable click time the field stays empty, and the calculated text then reads "Non
    // aperto".
    if (ok && click.isValid()) kbmDoc->fieldByName(QStringLiteral("last_click")).setAsDateTime(click);
    kbmDoc->fieldByName(QStringLiteral("nome_documento")).setAsString(d.S(QStringLiteral("nome_documento")));
    kbmDoc->fieldByName(QStringLiteral("id_web")).setAsString(d.S(QStringLiteral("id_web")));
    // The server's key is tipo_documento, the local field is tipo. SalvaDocumento maps the name
    // back the same way.
    kbmDoc->fieldByName(QStringLiteral("tipo")).setAsString(d.S(QStringLiteral("tipo_documento")));
    kbmDoc->fieldByName(QStringLiteral("url_documento")).setAsString(d.S(QStringLiteral("url_documento")));
    kbmDoc->post();
  }
}

void TWebClientPazPage::NuovoDocumento(const QString& file) {
  // The state test keeps a chosen file from overwriting a row that is already posted.
  if (file.isEmpty() || kbmDoc->state() != ds::State::Insert) return;  // the new row stays open for editing
  const QFileInfo info(file);
  // Only PDF files are held to the size limit. The extension is compared in lower case, so
  // "ESAME.PDF" is checked as well.
  if (info.suffix().toLower() == QLatin1String("pdf") && !PdfSizeAccepted(info.size())) {
    // The new row is cancelled before the error is thrown: otherwise it would stay open in the
    // list with no file behind it.
    kbmDoc->cancel();
    throw ECloudError(QStringLiteral("File di dimensioni superiore a 500Kb"));
  }
  // The type already in the row is handed over along with the file name, so the rule can take both
  // into account.
  kbmDoc->fieldByName(QStringLiteral("tipo")).setAsString(DocumentTypeFor(file, text(*kbmDoc, "tipo")));
  kbmDoc->fieldByName(QStringLiteral("path_doc")).setAsString(info.absoluteFilePath());
  // Only the last extension is cut off: "visita.marzo.pdf" becomes "visita.marzo".
  kbmDoc->fieldByName(QStringLiteral("nome_documento")).setAsString(info.completeBaseName());
  // This post runs afterPost and with it SalvaDocumento, so choosing a file sends the document at
  // once, with no press of the save button.
  kbmDoc->post();
}

// Runs from afterPost, so the row is already posted locally when the request goes out. The reply
// decides its fate: removed when refused, otherwise completed with what the server assigned.
void TWebClientPazPage::SalvaDocumento() {
  const ds::DataSet& d = *kbmDoc;
  json::Object o = json::Object::New();
  o.set(QStringLiteral("id_web_paz"), IdWebPaz());
  // Kept in a variable because it is needed again after the reply: empty means a new document,
  // filled means a change to an existing one.
  const QString idWeb = text(d, "id_web");
  o.set(QStringLiteral("id_web"), idWeb);
  const QDate date = d.fieldByName(QStringLiteral("data_documento")).asDate();
  // An empty date is left out of the request altogether instead of being sent as a blank value.
  // The deadline below is treated the same way.
  if (date.isValid()) o.set(QStringLiteral("data_documento"), DateToIso(date));
  const QDateTime deadline = d.fieldByName(QStringLiteral("deadline")).asDateTime();
  if (deadline.isValid()) o.set(QStringLiteral("deadline"), DateToIso(deadline));
  o.set(QStringLiteral("nome_documento"), text(d, "nome_documento"));
  o.set(QStringLiteral("tipo_documento"), text(d, "tipo"));
  const QString path = text(d, "path_doc");
  o.set(QStringLiteral("path_doc"), path);
  // The mark has to be taken before the request, since it is handed to Notice at the end to place
  // this save among the recorded errors.
  const int mark = dlg->ErrorMark();
  json::Object result;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The inner block ends the wait cursor before the reply is examined, so a refusal message is
    // not shown under it.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    TIWebClientCreaLog ops;
    ops.CreaLogDocumento(o, result);
  }
  if (!result) return;  // nothing was sent: the row stays as posted
  // Refused means code 10 exactly, or a reply with neither "codice" nor the "0" entry that holds
  // the result. An empty object is thus a refusal, while one that has "0" and no code is accepted.
  const bool refused = result.I(QStringLiteral("codice")) == 10 ||
                       (!result.has(QStringLiteral("codice")) && !result.has(QStringLiteral("0")));
  if (refused) {
    // Tag 1 keeps afterPost from starting a save while the row is being taken out of the list.
    kbmDoc->setTag(1);
    {
      // This guard ends with the small block, so the tag is back at 0 before the message box
      // appears and the user can go on working.
      const auto untag = qScopeGuard([this] { kbmDoc->setTag(0); });
      kbmDoc->remove();
    }
    ui::showMessage(result.S(QStringLiteral("response_message")));
    return;
  }
  // The result of the first operation sits under "0", and its first data entry holds the fields
  // the server assigned.
  const json::Object sent = FirstDati(result.O(QStringLiteral("0")));
  // The row is changed again below, from within its own afterPost. With the tag at 1, a post made
  // by that change does not call this method a second time.
  kbmDoc->setTag(1);
  const auto untag = qScopeGuard([this] { kbmDoc->setTag(0); });
  rewrite(*kbmDoc, [&] {
    if (!idWeb.isEmpty()) {
      // For an existing document the server's id is already in the row, so only the local path is
      // dropped. A later save of this row then no longer names the file.
      kbmDoc->fieldByName(QStringLiteral("path_doc")).clear();
      return;
    }
    // A new document gets its id here. From now on the row counts as known: the next save sends
    // the id, and delete can build a request.
    kbmDoc->fieldByName(QStringLiteral("id_web")).setAsString(sent.S(QStringLiteral("id_web")));
    // An address and a deadline are taken over only when a file went along. A document saved
    // without one gets just its id.
    if (!path.isEmpty()) {
      kbmDoc->fieldByName(QStringLiteral("path_doc")).clear();
      kbmDoc->fieldByName(QStringLiteral("url_documento")).setAsString(sent.S(QStringLiteral("url_documento")));
      const QDateTime dl = iso(sent.S(QStringLiteral("deadline")));
      // An absent or unreadable deadline leaves the field as it was.
      if (dl.isValid()) kbmDoc->fieldByName(QStringLiteral("deadline")).setAsDateTime(dl);
    }
  });
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
}

void TWebClientPazPage::ApriDocumento() {
  // Reached by double click too, when the list may still be closed or empty.
  if (!kbmDoc->active() || kbmDoc->isEmpty()) return;
  const QString url = text(*kbmDoc, "url_documento");
  // A document without an address, such as one saved with no file, opens nothing. Otherwise the
  // desktop's default program for the address takes over.
  if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
}

// --- appointments

void TWebClientPazPage::buildApp(QWidget* page) {
  // The special model is needed because data_inizio appears twice in the columns below. The order
  // of the first three is fixed: TAppModel formats and labels them by position.
  ModelApp = new TAppModel(kbmApp, this);
  ModelApp->setColumns({QStringLiteral("data_inizio"), QStringLiteral("data_inizio"), QStringLiteral("data_fine"),
                        QStringLiteral("Medico"), QStringLiteral("agenda"), QStringLiteral("tabella")});
  ModelApp->setColumnLabel(QStringLiteral("agenda"), QStringLiteral("Agenda"));
  ModelApp->setColumnLabel(QStringLiteral("tabella"), QStringLiteral("Tabella"));
  GridApp = ListGrid(page, "GridApp", ModelApp);
  EditAppInizio = new QDateTimeEdit(page);
  EditAppInizio->setObjectName(QStringLiteral("EditAppInizio"));
  EditAppInizio->setCalendarPopup(true);
  // FieldBinder handles date editors only, so the three date-and-time editors of this page go
  // through bindDateTime.
  bindDateTime(EditAppInizio, kbmApp, QStringLiteral("data_inizio"));
  EditAppFine = new QDateTimeEdit(page);
  EditAppFine->setObjectName(QStringLiteral("EditAppFine"));
  bindDateTime(EditAppFine, kbmApp, QStringLiteral("data_fine"));
  // The four plain text fields differ only in object name and field, so one helper creates, names
  // and binds them.
  auto line = [this, page](const char* name, const char* field) {
    auto* e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    ds::FieldBinder::bind(e, kbmApp, QString::fromLatin1(field));
    return e;
  };
  QLineEdit* medico = line("EditAppMedico", "Medico");
  QLineEdit* agenda = line("EditAppAgenda", "agenda");
  QLineEdit* tabella = line("EditAppTabella", "tabella");
  QLineEdit* descr = line("EditAppDescr", "descrizione");
  auto* note = new QPlainTextEdit(page);
  note->setObjectName(QStringLiteral("MemoAppNote"));
  ds::FieldBinder::bind(note, kbmApp, QStringLiteral("note"));
  auto* stato = new QComboBox(page);
  stato->setObjectName(QStringLiteral("ComboAppStato"));
  // The first entry is empty so that an appointment can be left without, or returned to, no state.
  stato->addItems({QString(), QStringLiteral("CON"), QStringLiteral("ANN")});
  ds::FieldBinder::bind(stato, kbmApp, QStringLiteral("stato"));
  auto* notifica = new QDateTimeEdit(page);
  notifica->setObjectName(QStringLiteral("EditAppNotifica"));
  bindDateTime(notifica, kbmApp, QStringLiteral("data_notifica"));
  BtnAppNuovo = ui::NamedButton(page, "BtnAppNuovo", QStringLiteral("Nuovo"), QStringLiteral("Nuovo App"));
  BtnAppSalva = ui::NamedButton(page, "BtnAppSalva", QStringLiteral("Salva"));
  BtnAppAnnulla = ui::NamedButton(page, "BtnAppAnnulla", QStringLiteral("Annulla"));
  BtnAppElimina = ui::NamedButton(page, "BtnAppElimina", QStringLiteral("Elimina"), QStringLiteral("Elimina App"));
  BtnAppRefresh = ui::NamedButton(page, "BtnAppRefresh", QStringLiteral("Aggiorna"));
  BtnAppPeriodo = ui::NamedButton(page, "BtnAppPeriodo", QStringLiteral("-"), QStringLiteral("Cancella Periodo"));
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Inizio"), EditAppInizio);
  f->addRow(QStringLiteral("Fine"), EditAppFine);
  f->addRow(QStringLiteral("Medico"), medico);
  f->addRow(QStringLiteral("Agenda"), agenda);
  f->addRow(QStringLiteral("Tabella"), tabella);
  f->addRow(QStringLiteral("Descrizione"), descr);
  f->addRow(QStringLiteral("Note"), note);
  f->addRow(QStringLiteral("Cod Notifica"), stato);
  f->addRow(QStringLiteral("Data Notifica"), notifica);
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnAppNuovo, BtnAppSalva, BtnAppAnnulla, BtnAppElimina, BtnAppRefresh, BtnAppPeriodo}) nav->addWidget(b);
  nav->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(GridApp, 1);
  left->addLayout(nav);
  auto* l = new QHBoxLayout(page);
  l->addLayout(left, 1);
  l->addLayout(f, 1);

  // Changing the start, the notice date or the state posts at once.
  connect(EditAppInizio, &QDateTimeEdit::editingFinished, this, Guarded([this] {
            // editingFinished also fires when the user merely leaves the editor. Without an open
            // edit there is nothing to save, and no request is made.
            if (!kbmApp->isEditing()) return;
            const QDateTime start = kbmApp->fieldByName(QStringLiteral("data_inizio")).asDateTime();
            // The end is adjusted to the new start before the post, so a single request carries
            // both times.
            kbmApp->fieldByName(QStringLiteral("data_fine"))
                .setAsDateTime(AppointmentEndAfterStart(start, kbmApp->fieldByName(QStringLiteral("data_fine")).asDateTime()));
            kbmApp->post();
          }));
  for (QDateTimeEdit* e : {EditAppFine, notifica})
    connect(e, &QDateTimeEdit::editingFinished, this, Guarded([this] {
              // These two editors post without further adjustment: changing the end does not move
              // the start.
              if (kbmApp->isEditing()) kbmApp->post();
            }));
  // In Qt, activated fires only for a choice made by the user, so showing another row's state in
  // the combo does not post anything.
  connect(stato, qOverload<int>(&QComboBox::activated), this, Guarded([this] {
            if (kbmApp->isEditing()) kbmApp->post();
          }));
  connect(BtnAppNuovo, &QPushButton::clicked, this, Guarded([this] {
            if (IdWebPaz().isEmpty()) return;
            if (!kbmApp->active()) kbmApp->open();
            // The row stays open with the start and end proposed by onNewRecord. It is sent only
            // when something posts it.
            kbmApp->append();
          }));
  bindNavigator(
      kbmApp, BtnAppSalva, BtnAppAnnulla, BtnAppElimina, QStringLiteral("Eliminare l'appuntamento?"),
      [this] {
        json::Object o;
        // As with documents, a row without an id_web gives a null object and so no delete request.
        if (text(*kbmApp, "id_web").isEmpty()) return o;
        o = json::Object::New();
        o.set(QStringLiteral("id_web_paz"), IdWebPaz());
        o.set(QStringLiteral("id_web"), text(*kbmApp, "id_web"));
        return o;
      },
      [](json::Object o, json::Object& r) { TIWebClientCreaLog().CreaLogApp(o, r); });
  connect(BtnAppRefresh, &QPushButton::clicked, this, Guarded([this] {
            // The close is what makes this a refresh, because CaricaAppuntamenti returns at once
            // while the dataset is active.
            kbmApp->close();
            CaricaAppuntamenti();
          }));
  connect(BtnAppPeriodo, &QPushButton::clicked, this, Guarded([this] { CancellaPeriodo(); }));
}

void TWebClientPazPage::CaricaAppuntamenti() {
  // Same rule as for documents: an open dataset is taken as loaded, and no patient id means no
  // request.
  if (kbmApp->active() || IdWebPaz().isEmpty()) return;
  const json::Object reply = listRequest(QStringLiteral("/appuntamentos/index.json"), IdWebPaz());
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  TLoading loading(*kbmApp);
  const json::Array dati = reply.A(QStringLiteral("dati"));
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object a = dati.objectAt(i);
    if (!a) continue;
    bool okStart = true, okEnd = true;
    const QDateTime start = iso(a.S(QStringLiteral("start")), &okStart);
    const QDateTime end = iso(a.S(QStringLiteral("end")), &okEnd);
    // Both times are required. No substitute is invented, unlike for a document's date, since an
    // appointment at a made-up time would mislead.
    if (!okStart || !okEnd || !start.isValid() || !end.isValid()) continue;  // skipped
    kbmApp->append();
    kbmApp->fieldByName(QStringLiteral("data_inizio")).setAsDateTime(start);
    kbmApp->fieldByName(QStringLiteral("data_fine")).setAsDateTime(end);
    kbmApp->fieldByName(QStringLiteral("Medico")).setAsString(a.S(QStringLiteral("medico")));
    // The names cross over: the server's "descrizione" goes into agenda, while its "title" fills
    // the local descrizione.
    kbmApp->fieldByName(QStringLiteral("agenda")).setAsString(a.S(QStringLiteral("descrizione")));
    kbmApp->fieldByName(QStringLiteral("id_web")).setAsString(a.S(QStringLiteral("id_web")));
    kbmApp->fieldByName(QStringLiteral("descrizione")).setAsString(a.S(QStringLiteral("title")));
    // The server marks line breaks with tags and the memo uses real lines. SalvaAppuntamento
    // converts back before sending.
    kbmApp->fieldByName(QStringLiteral("note")).setAsString(BrToLines(a.S(QStringLiteral("details"))));
    kbmApp->fieldByName(QStringLiteral("tabella")).setAsString(a.S(QStringLiteral("tabella")));
    const QDateTime notice = iso(a.S(QStringLiteral("data_notifica")));
    if (notice.isValid()) kbmApp->fieldByName(QStringLiteral("data_notifica")).setAsDateTime(notice);
    kbmApp->fieldByName(QStringLiteral("stato")).setAsString(a.S(QStringLiteral("stato")));
    kbmApp->post();
  }
}

// Sends the posted row. For a new appointment the id is not read from the result here but arrives
// through the procedure attached to the request.
void TWebClientPazPage::SalvaAppuntamento() {
  const ds::DataSet& a = *kbmApp;
  json::Object o = json::Object::New();
  o.set(QStringLiteral("id_web_paz"), IdWebPaz());
  o.set(QStringLiteral("id_web"), text(a, "id_web"));
  o.set(QStringLiteral("data_inizio"), DateTimeToIso(a.fieldByName(QStringLiteral("data_inizio")).asDateTime()));
  o.set(QStringLiteral("data_fine"), DateTimeToIso(a.fieldByName(QStringLiteral("data_fine")).asDateTime()));
  o.set(QStringLiteral("medico"), text(a, "Medico"));
  // These three keys are the same locally and on the server, so they can be copied in a loop.
  // "medico" differs in its capital letter and is set on its own.
  for (const char* k : {"tabella", "agenda", "stato"}) o.set(QString::fromLatin1(k), text(a, k));
  o.set(QStringLiteral("data_notifica"), DateTimeToIso(a.fieldByName(QStringLiteral("data_notifica")).asDateTime()));
  if (!text(a, "descrizione").isEmpty()) o.set(QStringLiteral("descrizione"), text(a, "descrizione"));
  if (!text(a, "note").isEmpty()) o.set(QStringLiteral("note"), TextToBrLines(text(a, "note")));
  if (text(a, "id_web").isEmpty()) {
    // The procedure can outlive the page, so it holds a QPointer, which turns null when the page
    // is destroyed, and does nothing in that case.
    QPointer<TWebClientPazPage> self(this);
    o.setProcedure(QStringLiteral("salvametodo"), [self](const json::Object&, const json::Object& reply, json::Object&) {
      if (self) self->RicevutoIdAppuntamento(reply);
    });
  }
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogApp(o, result);
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
}

void TWebClientPazPage::RicevutoIdAppuntamento(const json::Object& reply) {
  // The reply may come when the list has been closed or emptied. An id is written only to a
  // current row that still has none, so an existing one is never replaced.
  if (!kbmApp->active() || kbmApp->isEmpty() || !text(*kbmApp, "id_web").isEmpty()) return;
  const QString idWeb = FirstDati(reply).S(QStringLiteral("id_web"));
  // Once the id is in the row, later saves send it and no longer attach the procedure, and delete
  // has something to name.
  rewrite(*kbmApp, [&] { kbmApp->fieldByName(QStringLiteral("id_web")).setAsString(idWeb); });
}

void TWebClientPazPage::CancellaPeriodo() {
  TDateSelectDlg period(this);
  // Closing the dialog in any way other than OK ends here, before anything is sent.
  if (period.exec() != QDialog::Accepted) return;
  json::Object body = StudioBody();
  body.set(QStringLiteral("data_inizio"), DateToIso(period.Dal->date()));
  // The end sent is one day after the chosen one: a period from 10 to 12 March goes out as 10
  // March and 13 March.
  body.set(QStringLiteral("data_fine"), DateToIso(period.Al->date().addDays(1)));
  // The text typed as "agenda" travels under the key "tabella", and an empty one is sent as it is.
  body.set(QStringLiteral("tabella"), period.Agenda->text());
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    PostJson(QStringLiteral("/appuntamentos/cancella_periodo.json"), body);
  }
  // The server has deleted rows the local list still shows, so the list is closed, which lets the
  // loader run, and fetched again. An exception from the request skips this and leaves the list as
  // it was.
  kbmApp->close();
  CaricaAppuntamenti();
}

// --- recalls

void TWebClientPazPage::buildRich(QWidget* page) {
  // Built like the other sub-pages: grid and navigator on the left, bound editors on the right.
  // The "Prossimo" column has no editor because data_richiamo is calculated.
  ModelRich = new ds::DataSetModel(kbmRich, this);
  ModelRich->setColumns({QStringLiteral("motivo"), QStringLiteral("data_partenza"), QStringLiteral("frequenza_mesi"),
                         QStringLiteral("data_richiamo")});
  ModelRich->setColumnLabel(QStringLiteral("motivo"), QStringLiteral("Motivo"));
  ModelRich->setColumnLabel(QStringLiteral("data_partenza"), QStringLiteral("Primo richiamo dal"));
  ModelRich->setColumnLabel(QStringLiteral("frequenza_mesi"), QStringLiteral("Richiami successivi"));
  ModelRich->setColumnLabel(QStringLiteral("data_richiamo"), QStringLiteral("Prossimo"));
  GridRich = ListGrid(page, "GridRich", ModelRich);
  auto* motivo = new QLineEdit(page);
  motivo->setObjectName(QStringLiteral("EditRichMotivo"));
  ds::FieldBinder::bind(motivo, kbmRich, QStringLiteral("motivo"));
  auto* partenza = new ui::DateEdit(page);
  partenza->setObjectName(QStringLiteral("EditRichPartenza"));
  ds::FieldBinder::bind(partenza, kbmRich, QStringLiteral("data_partenza"));
  auto* freq = new QComboBox(page);
  freq->setObjectName(QStringLiteral("ComboRichFrequenza"));
  const std::pair<int, const char*> freqs[] = {{0, "Nessuno"},        {1, "Mensile"},    {2, "Bimestrale"}, {3, "Trimestrale"},
                                               {4, "Quadrimestrale"}, {6, "Semestrale"}, {12, "Annuale"}};
  // The months are stored as item data beside the caption, as they differ from the position in the
  // list: "Semestrale" is at index 5 but stands for 6.
  for (const auto& [months, caption] : freqs) freq->addItem(QString::fromLatin1(caption), months);
  ds::FieldBinder::bind(freq, kbmRich, QStringLiteral("frequenza_mesi"));
  auto* push = new QLineEdit(page);
  // Both notice texts come from the server, so they can be read but not changed.
  push->setReadOnly(true);
  ds::FieldBinder::bind(push, kbmRich, QStringLiteral("data_notifica_push"));
  auto* read = new QLineEdit(page);
  read->setReadOnly(true);
  ds::FieldBinder::bind(read, kbmRich, QStringLiteral("data_notifica_paziente"));
  BtnRichNuovo = ui::NamedButton(page, "BtnRichNuovo", QStringLiteral("Nuovo"));
  BtnRichSalva = ui::NamedButton(page, "BtnRichSalva", QStringLiteral("Salva"));
  BtnRichAnnulla = ui::NamedButton(page, "BtnRichAnnulla", QStringLiteral("Annulla"));
  BtnRichElimina = ui::NamedButton(page, "BtnRichElimina", QStringLiteral("Elimina"));
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Motivo"), motivo);
  f->addRow(QStringLiteral("Data inizio richiamo"), partenza);
  f->addRow(QStringLiteral("Frequenza"), freq);
  f->addRow(QStringLiteral("Notificato al paziente il:"), push);
  f->addRow(QStringLiteral("Il paziente ha letto la notifica il:"), read);
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnRichNuovo, BtnRichSalva, BtnRichAnnulla, BtnRichElimina}) nav->addWidget(b);
  nav->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(GridRich, 1);
  left->addLayout(nav);
  auto* l = new QHBoxLayout(page);
  l->addLayout(left, 1);
  l->addLayout(f, 1);
  connect(BtnRichNuovo, &QPushButton::clicked, this, Guarded([this] {
            if (IdWebPaz().isEmpty()) return;
            if (!kbmRich->active()) kbmRich->open();
            // The new row starts with the defaults of onNewRecord, first day of next month and no
            // repeats, and waits for the user to fill in the reason.
            kbmRich->append();
          }));
  bindNavigator(
      kbmRich, BtnRichSalva, BtnRichAnnulla, BtnRichElimina, QStringLiteral("Eliminare il richiamo?"),
      [this] {
        json::Object o;
        const ds::Field& id = kbmRich->fieldByName(QStringLiteral("id"));
        // Recalls use a numeric id instead of an id_web. Empty or 0 means the server has not
        // stored the row yet, so there is nothing to delete there. Otherwise the id alone
        // identifies it, without the patient.
        if (id.isNull() || id.asInteger() == 0) return o;
        o = json::Object::New();
        o.set(QStringLiteral("id"), id.asString());
        return o;
      },
      [](json::Object o, json::Object& r) { TIWebClientCreaLog().CreaLogRichiami(o, r); });
}

void TWebClientPazPage::CaricaRichiami() {
  // An open list is not fetched again, and a patient without a web id has none to fetch.
  if (kbmRich->active() || IdWebPaz().isEmpty()) return;
  const json::Object reply = listRequest(QStringLiteral("/richiamis/index.json"), IdWebPaz());
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  // A frequency that is no whole number stops the loading with its error;
  // the loader's guard gives the list back usable.
  TLoading loading(*kbmRich);
  const json::Array dati = reply.A(QStringLiteral("dati"));
  const QLocale l;
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object r = dati.objectAt(i);
    if (!r) continue;
    // Read before append, so a bad frequency stops the loading without starting a row. A bad id
    // below fails after append, and the destructor of TLoading cancels that row.
    const qint64 freq = WholeNumber(r.S(QStringLiteral("frequenza_mesi")));
    kbmRich->append();
    if (r.filled(QStringLiteral("id"))) kbmRich->fieldByName(QStringLiteral("id")).setAsInteger(int(WholeNumber(r.S(QStringLiteral("id")))));
    // The field holds 15 characters, so longer reasons are cut to fit.
    kbmRich->fieldByName(QStringLiteral("motivo")).setAsString(r.S(QStringLiteral("motivo")).left(15));
    const QDateTime created = iso(r.S(QStringLiteral("created")));
    if (created.isValid()) kbmRich->fieldByName(QStringLiteral("created")).setAsDateTime(created);
    const QDateTime start = iso(r.S(QStringLiteral("data_partenza")));
    if (start.isValid()) kbmRich->fieldByName(QStringLiteral("data_partenza")).setAsDateTime(start);
    kbmRich->fieldByName(QStringLiteral("frequenza_mesi")).setAsInteger(int(freq));
    // These two fields are strings, so the dates are formatted here in the user's locale. An empty
    // or unreadable one leaves the text blank.
    for (const char* k : {"data_notifica_push", "data_notifica_paziente"}) {
      const QDateTime t = iso(r.S(QString::fromLatin1(k)));
      if (t.isValid()) kbmRich->fieldByName(QString::fromLatin1(k)).setAsString(l.toString(t, QLocale::ShortFormat));
    }
    kbmRich->post();
  }
}

void TWebClientPazPage::SalvaRichiamo() {
  const ds::DataSet& r = *kbmRich;
  // Decides two things: whether an empty id is sent, and whether the id in the reply is taken
  // over. It is fixed before the request, while the row still has its old value.
  const bool isNew = r.fieldByName(QStringLiteral("id")).isNull() || r.fieldByName(QStringLiteral("id")).asInteger() == 0;
  json::Object o = json::Object::New();
  o.set(QStringLiteral("id_web_paz"), IdWebPaz());
  o.set(QStringLiteral("id"), isNew ? QString() : r.fieldByName(QStringLiteral("id")).asString());
  o.set(QStringLiteral("motivo"), text(r, "motivo"));
  o.set(QStringLiteral("data_partenza"), DateTimeToIso(r.fieldByName(QStringLiteral("data_partenza")).asDateTime()));
  // The months go out as text, matching the loader, which reads them from a string.
  o.set(QStringLiteral("frequenza_mesi"), QString::number(r.fieldByName(QStringLiteral("frequenza_mesi")).asInteger()));
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogRichiami(o, result);
  // A null result means there is no reply to read, and an existing recall already has its id.
  if (result && isNew) {
    const QString id = FirstDati(result.O(QStringLiteral("0"))).S(QStringLiteral("id"));
    bool ok = false;
    const int n = id.toInt(&ok);
    // Only a text that is a valid integer is stored. With the id in place the next save is an
    // update; otherwise the row goes on counting as new.
    if (ok) rewrite(*kbmRich, [&] { kbmRich->fieldByName(QStringLiteral("id")).setAsInteger(n); });
  }
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
}

// --- chat

void TWebClientPazPage::buildChat(QWidget* page) {
  // The chat's dataset belongs to the shared client module, not to this page, so what is loaded or
  // inserted here is visible to whatever else uses it.
  ds::MemDataSet& mess = DMWClient().kbmMess;
  GridChat = notifiche::MakeMessageGrid(page, TMessaggiModel::ColTesto);
  GridChat->setObjectName(QStringLiteral("GridChat"));
  auto* model = new TMessaggiModel(&mess, this);
  GridChat->setModel(model);
  // The text column takes up the width left over by the others.
  GridChat->horizontalHeader()->setSectionResizeMode(TMessaggiModel::ColTesto, QHeaderView::Stretch);
  MemoChat = new QPlainTextEdit(page);
  MemoChat->setObjectName(QStringLiteral("MemoChat"));
  MemoChat->setPlaceholderText(QStringLiteral("Scrivi messaggio"));
  MemoChat->setMaximumHeight(90);
  BtnInviaChat = ui::NamedButton(page, "BtnInviaChat", QStringLiteral("Invia"));
  CbNotificaLettura = new QCheckBox(QStringLiteral("Richiedi notifica lettura"), page);
  CbNotificaLettura->setObjectName(QStringLiteral("CbNotificaLettura"));
  auto* send = new QHBoxLayout;
  send->addWidget(MemoChat, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(BtnInviaChat);
  right->addWidget(CbNotificaLettura);
  send->addLayout(right);
  auto* l = new QVBoxLayout(page);
  l->addWidget(GridChat, 1);
  l->addLayout(send);
  // The message goes out only through this button, since the memo keeps the Enter key for new
  // lines.
  connect(BtnInviaChat, &QPushButton::clicked, this, Guarded([this] { InviaMessaggio(); }));
}

void TWebClientPazPage::CaricaChat() {
  ds::MemDataSet& mess = DMWClient().kbmMess;
  // Closed before the id is checked, so a patient without a web id never shows the previous
  // patient's messages. Unlike the other loaders, this one fetches again on every call.
  mess.close();
  if (IdWebPaz().isEmpty()) return;
  const json::Object reply = listRequest(QStringLiteral("/messaggios/index_paziente.json"), IdWebPaz());
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  // A filter left on the shared dataset could hide messages of this conversation.
  mess.setFiltered(false);
  mess.open();
  mess.emptyTable();
  mess.disableControls();
  // Does part of what TLoading does, without the tag: it returns to the first message and enables
  // the controls again, even when an exception interrupts the loop.
  const auto enable = qScopeGuard([&mess] {
    mess.first();
    mess.enableControls();
  });
  const json::Array dati = reply.A(QStringLiteral("dati"));
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object m = dati.objectAt(i);
    if (!m) continue;
    mess.append();
    mess.fieldByName(QStringLiteral("inviato_da_paziente")).setAsBoolean(m.B(QStringLiteral("inviato_da_paziente")));
    // Tags become real lines for display, and InviaMessaggio makes the opposite conversion.
    mess.fieldByName(QStringLiteral("testo")).setAsString(BrToLines(m.S(QStringLiteral("testo"))));
    const QDateTime created = iso(m.S(QStringLiteral("created")));
    if (created.isValid()) mess.fieldByName(QStringLiteral("created")).setAsDateTime(created);
    mess.fieldByName(QStringLiteral("letto")).setAsBoolean(m.B(QStringLiteral("letto")));
    // The time of reading is taken from the record's "modified" stamp.
    const QDateTime readAt = iso(m.S(QStringLiteral("modified")));
    if (readAt.isValid()) mess.fieldByName(QStringLiteral("data_letto")).setAsDateTime(readAt);
    mess.fieldByName(QStringLiteral("id")).setAsInteger(int(m.I(QStringLiteral("id"))));
    mess.post();
  }
}

void TWebClientPazPage::InviaMessaggio() {
  const QString typed = MemoChat->toPlainText();
  // An empty memo or a patient without a web id sends nothing, and what was typed stays in place.
  if (typed.isEmpty() || IdWebPaz().isEmpty()) return;
  ds::MemDataSet& mess = DMWClient().kbmMess;
  // The dataset may be closed if loading the chat was refused or never ran.
  if (!mess.active()) mess.open();
  mess.first();
  // Inserting at the first row puts the new message at the top of the grid. It is shown before the
  // request is made, not after the reply.
  mess.insert();
  mess.fieldByName(QStringLiteral("testo")).setAsString(typed);
  mess.fieldByName(QStringLiteral("richiedi_notifica_lettura")).setAsBoolean(CbNotificaLettura->isChecked());
  mess.post();
  json::Object o = json::Object::New();
  o.set(QStringLiteral("id_web_paz"), IdWebPaz());
  // The local row keeps the text as typed, while the request carries it with its line breaks as
  // tags.
  o.set(QStringLiteral("testo"), TextToBrLines(typed));
  o.set(QStringLiteral("richiedi_notifica_lettura"), CbNotificaLettura->isChecked());
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogMess(o, result);
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
  // Cleared only after the send has returned: if it throws, the text is still in the memo and can
  // be sent again.
  MemoChat->clear();
  MemoChat->setFocus();
}
