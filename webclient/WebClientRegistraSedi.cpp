// The offices and staff of the practice page: two in-memory tables loaded with
// the page; an office is sent at each post, a staff row when posted and again,
// with every pending one, when the practice page is saved.
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "WebClientMemoEdit.h"
#include "WebClientModule.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraRules.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

// These names are both the table's fields and the JSON keys: one added here is defined, loaded and
// sent by the loops below, but still needs its own bindLine call to be seen. The id, the
// coordinates and the directions are handled apart because they follow other rules.
const char* const kSedeTexts[] = {"indirizzo", "citta",   "cap",     "provincia", "telefono", "email",  "fax",
                                  "lunedi",    "martedi", "mercoledi", "giovedi",  "venerdi",  "sabato", "domenica"};

QString memoOf(const ds::DataSet& d, const char* field) { return d.fieldByName(QString::fromLatin1(field)).asString(); }

// "Nuovo" of every list appends the row at the end rather than inserting it at
// the current position.
void TDataSetInsert(ds::DataSet& d) { d.append(); }

// The object name is "Edit_" plus the field, and other code finds the editor by it: buildSedi
// looks for "Edit_provincia", lockCoordinates for the two coordinates. Changing the prefix makes
// those lookups fail without an error.
void bindLine(QWidget* parent, QFormLayout* f, ds::DataSet* d, const char* field, const QString& label) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QStringLiteral("Edit_") + QString::fromLatin1(field));
  ds::FieldBinder::bind(e, d, QString::fromLatin1(field));
  f->addRow(label, e);
}

}  // namespace

// Has to run before buildSedi and buildStaff, which hand the two tables to models and editors. The
// hooks set here share one convention: disabled controls mean that the program is writing, so they
// do nothing, and enabled controls mean that the user is, so the change is marked and sent to the
// cloud.
void TWebClientRegistraDlg::defineTables() {
  kbmSedi = new ds::MemDataSet(this);
  kbmSedi->setName(QStringLiteral("kbmSedi"));
  for (const char* f : kSedeTexts) {
    const QString n = QString::fromLatin1(f);
    // The fifth size applies to "cap" with 5 characters, "provincia" gets 2 and the other texts
    // 60.
    kbmSedi->addField(n, ds::FieldType::String, n == QLatin1String("cap") ? 5 : n == QLatin1String("provincia") ? 2 : 60);
  }
  kbmSedi->addField(QStringLiteral("ID"), ds::FieldType::String, 60);
  kbmSedi->addField(QStringLiteral("latitudine"), ds::FieldType::String, 30);
  kbmSedi->addField(QStringLiteral("longitudine"), ds::FieldType::String, 30);
  kbmSedi->addField(QStringLiteral("come_raggiungerci"), ds::FieldType::Memo);
  kbmSedi->open();
  // The coordinates start out locked. This sets the fields directly because lockCoordinates also
  // refreshes the editors, and those are bound later, once the table exists.
  for (const char* f : {"latitudine", "longitudine"}) kbmSedi->fieldByName(QString::fromLatin1(f)).setReadOnly(true);
  kbmSedi->afterPost = [this](ds::DataSet&) { SedeAfterPost(); };
  kbmSedi->beforeDelete = [this](ds::DataSet&) { SedeBeforeDelete(); };

  kbmStaff = new ds::MemDataSet(this);
  kbmStaff->setName(QStringLiteral("kbmStaff"));
  kbmStaff->addField(QStringLiteral("Nome"), ds::FieldType::String, 60);
  kbmStaff->addField(QStringLiteral("Mansione"), ds::FieldType::String, 60);
  kbmStaff->addField(QStringLiteral("url_foto"), ds::FieldType::String, 255);
  kbmStaff->addField(QStringLiteral("currentlogofile"), ds::FieldType::String, 60);
  // Says what the cloud still has to learn about the row: 1 is a new row, 2 a changed one that
  // already has an ID_WEB, 0 one the cloud has accepted. SalvaStaff sends the rows with 1 or 2.
  kbmStaff->addField(QStringLiteral("StatoRecord"), ds::FieldType::Integer);
  kbmStaff->addField(QStringLiteral("ID_WEB"), ds::FieldType::String, 60);
  kbmStaff->addField(QStringLiteral("deleted"), ds::FieldType::Integer);
  kbmStaff->addField(QStringLiteral("biografia"), ds::FieldType::Memo);
  // Rows with deleted at 1 are hidden from the grid and from moves through the table; SalvaStaff
  // lifts the filter when it goes over the whole list.
  kbmStaff->onFilterRecord = [](ds::DataSet& d) { return d.fieldByName(QStringLiteral("deleted")).asInteger() != 1; };
  kbmStaff->setFiltered(true);
  kbmStaff->onNewRecord = [this](ds::DataSet& d) {
    // Rows appended by the load stay unmarked because the controls are disabled then; marked, they
    // would all be sent back at the next save of the page.
    if (!d.controlsDisabled()) d.fieldByName(QStringLiteral("StatoRecord")).setAsInteger(1);
  };
  kbmStaff->beforePost = [this](ds::DataSet&) { StaffBeforePost(); };
  kbmStaff->afterPost = [this](ds::DataSet&) { StaffAfterPost(); };
  kbmStaff->beforeDelete = [this](ds::DataSet&) { StaffBeforeDelete(); };
  kbmStaff->afterScroll = [this](ds::DataSet& d) {
    // A loop over the rows moves the current row too, and without this test each step could fetch
    // a picture.
    if (!d.controlsDisabled()) MostraFotoStaff();
  };
}

// Builds the offices tab in three columns: list with its buttons, address data, opening hours. It
// needs kbmSedi to exist, and it names the editors through bindLine so that the coordinate lock
// can find them later.
void TWebClientRegistraDlg::buildSedi(QWidget* page) {
  GridSedi = new QTableView(page);
  GridSedi->setObjectName(QStringLiteral("GridSedi"));
  ModelSedi = new ds::DataSetModel(kbmSedi, this);
  ModelSedi->setColumns({QStringLiteral("ID")});
  GridSedi->setModel(ModelSedi);
  GridSedi->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridSedi->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridSedi->horizontalHeader()->setStretchLastSection(true);
  // Carries the row picked in the grid over to the table, which the editors follow. The index is
  // invalid when no row is current, for instance after the model was emptied, and is then ignored.
  connect(GridSedi->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) ModelSedi->setCurrentRow(i.row()); });
  BtnSedeNuovo = ui::NamedButton(page, "BtnSedeNuovo", QStringLiteral("Nuovo"), QStringLiteral("Aggiungi Sede"));
  BtnSedePost = ui::NamedButton(page, "BtnSedePost", QStringLiteral("Salva"), QStringLiteral("Salva"));
  BtnSedeCancel = ui::NamedButton(page, "BtnSedeCancel", QStringLiteral("Annulla"), QStringLiteral("Annulla"));
  BtnSedeDelete = ui::NamedButton(page, "BtnSedeDelete", QStringLiteral("Elimina"), QStringLiteral("Cancella Sede"));
  BtnCoordinate = new QToolButton(page);
  BtnCoordinate->setObjectName(QStringLiteral("BtnCoordinate"));
  BtnCoordinate->setText(QStringLiteral("..."));
  BtnCoordinate->setToolTip(QStringLiteral("Definisci coordinate manualmente"));
  BtnTestoSede = ui::NamedButton(page, "BtnTestoSede", QStringLiteral("Testo"), QString());

  auto* f = new QFormLayout;
  bindLine(page, f, kbmSedi, "indirizzo", QStringLiteral("Indirizzo"));
  bindLine(page, f, kbmSedi, "citta", QString::fromUtf8("città"));
  bindLine(page, f, kbmSedi, "cap", QStringLiteral("Cap"));
  bindLine(page, f, kbmSedi, "provincia", QStringLiteral("PR"));
  if (auto* pr = page->findChild<QLineEdit*>(QStringLiteral("Edit_provincia")))
    connect(pr, &QLineEdit::textEdited, pr, [pr](const QString& t) {
      // textEdited comes from the user's typing and not from setText, so this does not call
      // itself. The comparison matters because setText sends the cursor to the end: "MI" is left
      // alone, "mi" is replaced.
      if (t != t.toUpper()) pr->setText(t.toUpper());
    });
  bindLine(page, f, kbmSedi, "telefono", QStringLiteral("Tel"));
  bindLine(page, f, kbmSedi, "email", QStringLiteral("Email"));
  bindLine(page, f, kbmSedi, "fax", QStringLiteral("Fax"));
  auto* orari = new QFormLayout;
  const char* const days[] = {"lunedi", "martedi", "mercoledi", "giovedi", "venerdi", "sabato", "domenica"};
  for (const char* day : days) bindLine(page, orari, kbmSedi, day, QString::fromLatin1(day));
  bindLine(page, f, kbmSedi, "latitudine", QStringLiteral("latitudine"));
  bindLine(page, f, kbmSedi, "longitudine", QStringLiteral("longitudine"));
  auto* come = new QPlainTextEdit(page);
  come->setObjectName(QStringLiteral("Edit_come_raggiungerci"));
  ds::FieldBinder::bind(come, kbmSedi, QStringLiteral("come_raggiungerci"));
  auto* coord = new QHBoxLayout;
  coord->addWidget(BtnCoordinate);
  coord->addWidget(BtnTestoSede);
  coord->addStretch();
  f->addRow(coord);

  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnSedeNuovo, BtnSedePost, BtnSedeCancel, BtnSedeDelete}) nav->addWidget(b);
  auto* left = new QVBoxLayout;
  left->addWidget(GridSedi);
  left->addLayout(nav);
  auto* right = new QVBoxLayout;
  right->addLayout(f);
  right->addWidget(new QLabel(QStringLiteral("Come Raggiungerci"), page));
  right->addWidget(come);
  auto* days2 = new QVBoxLayout;
  days2->addWidget(new QLabel(QStringLiteral("Orari"), page));
  days2->addLayout(orari);
  days2->addStretch();
  auto* l = new QHBoxLayout(page);
  l->addLayout(left, 1);
  l->addLayout(right, 2);
  l->addLayout(days2, 2);

  bindNavigator(*kbmSedi, BtnSedeNuovo, BtnSedePost, BtnSedeCancel, BtnSedeDelete);
  connect(BtnCoordinate, &QToolButton::clicked, this, &TWebClientRegistraDlg::BtnCoordinateClick);
  connect(BtnTestoSede, &QPushButton::clicked, this, Guarded([this] { TestoSedeClick(); }));
}

// Builds the staff tab over kbmStaff, which must exist already. Name, role and biography are bound
// to fields, while the photo is a plain label that MostraFotoStaff fills, since it may have to be
// fetched.
void TWebClientRegistraDlg::buildStaff(QWidget* page) {
  GridStaff = new QTableView(page);
  GridStaff->setObjectName(QStringLiteral("GridStaff"));
  ModelStaff = new ds::DataSetModel(kbmStaff, this);
  ModelStaff->setColumns({QStringLiteral("Nome")});
  GridStaff->setModel(ModelStaff);
  GridStaff->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridStaff->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridStaff->horizontalHeader()->setStretchLastSection(true);
  connect(GridStaff->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) ModelStaff->setCurrentRow(i.row()); });
  BtnStaffNuovo = ui::NamedButton(page, "BtnStaffNuovo", QStringLiteral("Nuovo"), QStringLiteral("Aggiungi Staff"));
  BtnStaffPost = ui::NamedButton(page, "BtnStaffPost", QStringLiteral("Salva"), QStringLiteral("Salva"));
  BtnStaffCancel = ui::NamedButton(page, "BtnStaffCancel", QStringLiteral("Annulla"), QStringLiteral("Annulla"));
  BtnStaffDelete = ui::NamedButton(page, "BtnStaffDelete", QStringLiteral("Elimina"), QStringLiteral("Cancella Staff"));
  BtnTestoStaff = ui::NamedButton(page, "BtnTestoStaff", QStringLiteral("Testo"), QString());
  ImageStaff = new QLabel(page);
  ImageStaff->setObjectName(QStringLiteral("ImageStaff"));
  // The smallest size StaffPhotoSizeAccepted lets through; an accepted photo can be up to 250 x
  // 170, larger than the label.
  ImageStaff->setFixedSize(225, 150);
  ImageStaff->setFrameShape(QFrame::StyledPanel);
  BtnFotoAdd = ui::NamedButton(page, "BtnFotoAdd", QStringLiteral("+"), QStringLiteral("Carica Immagine"));
  BtnFotoDel = ui::NamedButton(page, "BtnFotoDel", QStringLiteral("-"), QStringLiteral("Cancella Immagine"));
  // Sends the button's events through eventFilter, which puts the current person's name in the
  // tooltip.
  BtnFotoAdd->installEventFilter(this);
  BtnFotoAdd->setAttribute(Qt::WA_Hover);

  auto* f = new QFormLayout;
  bindLine(page, f, kbmStaff, "Nome", QStringLiteral("Nome"));
  bindLine(page, f, kbmStaff, "Mansione", QStringLiteral("Mansione"));
  auto* bio = new QPlainTextEdit(page);
  bio->setObjectName(QStringLiteral("Edit_biografia"));
  ds::FieldBinder::bind(bio, kbmStaff, QStringLiteral("biografia"));
  auto* b = new QHBoxLayout;
  b->addWidget(bio);
  b->addWidget(BtnTestoStaff, 0, Qt::AlignTop);
  f->addRow(QStringLiteral("Biografia"), b);
  auto* photo = new QHBoxLayout;
  photo->addWidget(ImageStaff);
  auto* pb = new QVBoxLayout;
  pb->addWidget(BtnFotoAdd);
  pb->addWidget(BtnFotoDel);
  pb->addStretch();
  photo->addLayout(pb);
  photo->addStretch();
  f->addRow(QStringLiteral("Foto (225x150)"), photo);
  auto* nav = new QHBoxLayout;
  for (QPushButton* bt : {BtnStaffNuovo, BtnStaffPost, BtnStaffCancel, BtnStaffDelete}) nav->addWidget(bt);
  auto* left = new QVBoxLayout;
  left->addWidget(GridStaff);
  left->addLayout(nav);
  auto* l = new QHBoxLayout(page);
  l->addLayout(left, 1);
  l->addLayout(f, 2);

  bindNavigator(*kbmStaff, BtnStaffNuovo, BtnStaffPost, BtnStaffCancel, BtnStaffDelete);
  connect(BtnTestoStaff, &QPushButton::clicked, this, Guarded([this] { TestoStaffClick(); }));
  connect(BtnFotoAdd, &QPushButton::clicked, this, Guarded([this] { FotoAddClick(); }));
  connect(BtnFotoDel, &QPushButton::clicked, this, Guarded([this] { FotoDelClick(); }));
}

// The grid navigator's buttons of a list; "Nuovo" appends at the end, a
// deletion asks first.
void TWebClientRegistraDlg::bindNavigator(ds::DataSet& d, QPushButton* nuovo, QPushButton* post, QPushButton* cancel,
                                          QPushButton* remove) {
  // The lambdas run long after this call and keep a copy of this pointer, so the table has to
  // outlive the connections. Both tables are children of the dialog.
  ds::DataSet* ds = &d;
  connect(nuovo, &QPushButton::clicked, this, Guarded([ds] { TDataSetInsert(*ds); }));
  // Outside an edit the click does nothing; a post would run the afterPost hook, and with it a
  // request to the cloud.
  connect(post, &QPushButton::clicked, this, Guarded([ds] {
            if (ds->isEditing()) ds->post();
          }));
  connect(cancel, &QPushButton::clicked, this, Guarded([ds] {
            if (ds->isEditing()) ds->cancel();
          }));
  connect(remove, &QPushButton::clicked, this, Guarded([ds] {
            // The question comes first because remove runs the beforeDelete hook, which tells the
            // cloud about rows it knows. On a closed or empty table nothing is asked.
            if (ds->active() && !ds->isEmpty() && ui::confirm(QStringLiteral("Eliminare il record?"))) ds->remove();
          }));
}

// Changes the current row on the program's behalf. With the controls disabled the hooks stay
// silent, so the post at the end sends nothing; SedeAfterPost and SalvaStaff rely on this to store
// the cloud's answer without starting another send. The guard enables the controls again even if
// fill or post throws.
void TWebClientRegistraDlg::writeRow(ds::DataSet& d, const std::function<void()>& fill) {
  d.disableControls();
  const auto enable = qScopeGuard([&d] { d.enableControls(); });
  if (!d.isEditing()) d.edit();
  fill();
  d.post();
}

// --- loading

void TWebClientRegistraDlg::CaricaSediStaff(const json::Object& d) {
  // Writing the object out and parsing it back gives a separate one, so the password added next
  // does not end up in d.
  json::Object body = json::parseObject(json::write(d));
  body.set(QStringLiteral("pwd_studio"), RecordStudio().PWD_STUDIO);
  // Both tables stay muted for the whole load; otherwise the post of each loaded office would send
  // it straight back to the cloud.
  kbmStaff->disableControls();
  kbmSedi->disableControls();
  // Both tables go back to their first row before the controls come on, so the grids open at the
  // top. The photo is shown by hand because afterScroll was muted during the move. This guard runs
  // after the relock guard further down, as later ones are destroyed first.
  const auto enable = qScopeGuard([this] {
    kbmStaff->first();
    kbmSedi->first();
    kbmStaff->enableControls();
    kbmSedi->enableControls();
    MostraFotoStaff();
  });
  kbmStaff->close();
  kbmStaff->open();
  kbmStaff->emptyTable();
  try {
    const json::Object reply = PostJson(QStringLiteral("/staffs/index.json"), body);
    // A "codice" below 10 is success throughout this code. With 10 or more the table simply stays
    // empty, and the offices are still loaded.
    if (reply.I(QStringLiteral("codice")) < 10) {
      const json::Array rows = reply.A(QStringLiteral("dati"));
      for (int i = 0; rows && i < rows.size(); ++i) {
        const json::Object r = rows.objectAt(i);
        if (!r) continue;
        kbmStaff->append();
        kbmStaff->fieldByName(QStringLiteral("Nome")).setAsString(r.S(QStringLiteral("nominativo")));
        kbmStaff->fieldByName(QStringLiteral("Mansione")).setAsString(r.S(QStringLiteral("mansione")));
        kbmStaff->fieldByName(QStringLiteral("ID_WEB")).setAsString(r.S(QStringLiteral("id_web")));
        const QString url = r.S(QStringLiteral("url_foto"));
        kbmStaff->fieldByName(QStringLiteral("url_foto")).setAsString(url);
        // Keeps the file name apart from the full address: the name is what SalvaStaff sends and
        // what FotoDelClick asks to delete, while url_foto is what MostraFotoStaff displays.
        if (!url.isEmpty()) kbmStaff->fieldByName(QStringLiteral("currentlogofile")).setAsString(AfterLastSlash(url));
        // The cloud keeps line breaks of the biography as "<br>"; SalvaStaff turns them back with
        // TextToBrLines. The directions of an office go both ways unconverted.
        kbmStaff->fieldByName(QStringLiteral("biografia")).setAsString(BrToLines(r.S(QStringLiteral("biografia"))));
        kbmStaff->post();
      }
    }
  } catch (const std::exception&) {
    // An exception between append and post leaves a half-filled row open. It is dropped, the rows
    // already posted stay, and the load goes on with the offices.
    if (kbmStaff->isEditing()) kbmStaff->cancel();
  }
  kbmSedi->close();
  kbmSedi->open();
  kbmSedi->emptyTable();
  lockCoordinates(false);
  // Restores the lock that manualCoordinates calls for rather than locking outright, so a reload
  // does not end manual entry. It runs on each way out of the function.
  const auto relock = qScopeGuard([this] { lockCoordinates(!manualCoordinates); });
  try {
    const json::Object reply = PostJson(QStringLiteral("/sedes/index.json"), body);
    if (reply.I(QStringLiteral("codice")) < 10) {
      const json::Array rows = reply.A(QStringLiteral("dati"));
      for (int i = 0; rows && i < rows.size(); ++i) {
        const json::Object r = rows.objectAt(i);
        if (!r) continue;
        kbmSedi->append();
        for (const char* f : kSedeTexts) kbmSedi->fieldByName(QString::fromLatin1(f)).setAsString(r.S(QString::fromLatin1(f)));
        kbmSedi->fieldByName(QStringLiteral("ID")).setAsString(r.S(QStringLiteral("id")));
        kbmSedi->fieldByName(QStringLiteral("latitudine")).setAsString(r.S(QStringLiteral("latitudine")));
        kbmSedi->fieldByName(QStringLiteral("longitudine")).setAsString(r.S(QStringLiteral("longitudine")));
        kbmSedi->fieldByName(QStringLiteral("come_raggiungerci")).setAsString(r.S(QStringLiteral("come_raggiungerci")));
        kbmSedi->post();
      }
    }
  } catch (const std::exception&) {
    if (kbmSedi->isEditing()) kbmSedi->cancel();
  }
}

// --- offices

void TWebClientRegistraDlg::SedeAfterPost() {
  // Stops the posts made by CaricaSediStaff and by writeRow below. Without it, storing the cloud's
  // answer would post the row, send it again and go round without end.
  if (kbmSedi->controlsDisabled()) return;
  json::Object body = StudioBody();
  const QString id = kbmSedi->fieldByName(QStringLiteral("ID")).asString();
  body.set(QStringLiteral("id"), id);
  for (const char* f : kSedeTexts) body.set(QString::fromLatin1(f), kbmSedi->fieldByName(QString::fromLatin1(f)).asString());
  body.set(QStringLiteral("come_raggiungerci"), memoOf(*kbmSedi, "come_raggiungerci"));
  // Coordinates go out when the user is entering them by hand and a latitude is there. Otherwise
  // the two keys are left out of the request, even if the row holds values.
  if (manualCoordinates && !kbmSedi->fieldByName(QStringLiteral("latitudine")).asString().isEmpty()) {
    body.set(QStringLiteral("latitudine"), kbmSedi->fieldByName(QStringLiteral("latitudine")).asString());
    body.set(QStringLiteral("longitudine"), kbmSedi->fieldByName(QStringLiteral("longitudine")).asString());
  }
  // Manual entry lasts for one save. The switch must follow the block above, which still reads the
  // flag, and it comes before the request, so a refused office also finds the fields locked again.
  if (manualCoordinates) BtnCoordinateClick();
  const bool update = !id.isEmpty();
  const json::Object reply =
      PostJson(update ? QStringLiteral("/sedes/update.json") : QStringLiteral("/sedes/add.json"), body);
  // On a refusal the typed row stays in the table. A new office still has no ID then, so posting
  // it again goes to add and not to update.
  if (reply.I(QStringLiteral("codice")) >= 10) {
    refusal(reply, true, false);
    return;
  }
  const json::Object d = FirstDati(reply);
  if (!d) return;
  // The answer may bring coordinates, and the fields are read-only at this point because manual
  // entry has just been switched off or was not on.
  lockCoordinates(false);
  const auto relock = qScopeGuard([this] { lockCoordinates(!manualCoordinates); });
  writeRow(*kbmSedi, [this, update, &d] {
    ds::Field& lat = kbmSedi->fieldByName(QStringLiteral("latitudine"));
    ds::Field& lon = kbmSedi->fieldByName(QStringLiteral("longitudine"));
    if (update) {
      // For an office already known, the answer fills the coordinates in only where the row has no
      // latitude, so values typed or loaded earlier are kept.
      if (lat.asString().isEmpty()) {
        lat.setAsString(d.S(QStringLiteral("latitudine")));
        lon.setAsString(d.S(QStringLiteral("longitudine")));
      }
    } else {
      // Storing the id is what makes the next post of this row an update; without it the same
      // office would be added twice.
      kbmSedi->fieldByName(QStringLiteral("ID")).setAsString(d.S(QStringLiteral("id")));
      if (d.has(QStringLiteral("latitudine"))) lat.setAsString(d.S(QStringLiteral("latitudine")));
      if (d.has(QStringLiteral("longitudine"))) lon.setAsString(d.S(QStringLiteral("longitudine")));
    }
  });
}

// Runs while the row is still there, so its ID can be read. An office without an ID was not
// accepted by the cloud, and dropping it needs no request.
void TWebClientRegistraDlg::SedeBeforeDelete() {
  if (kbmSedi->controlsDisabled()) return;
  const QString id = kbmSedi->fieldByName(QStringLiteral("ID")).asString();
  if (id.isEmpty()) return;
  json::Object body = StudioBody();
  body.set(QStringLiteral("id"), id);
  PostJson(QStringLiteral("/sedes/delete.json"), body);
}

// Toggles manual entry. The button calls it, and so does SedeAfterPost to switch the mode off,
// which is why that call is made only with the flag on.
void TWebClientRegistraDlg::BtnCoordinateClick() {
  manualCoordinates = !manualCoordinates;
  lockCoordinates(!manualCoordinates);
}

// The coordinates are typed only with manual coordinates on; the program
// writes them (load, the cloud's answer) with the lock lifted.
void TWebClientRegistraDlg::lockCoordinates(bool locked) {
  for (const char* f : {"latitudine", "longitudine"}) kbmSedi->fieldByName(QString::fromLatin1(f)).setReadOnly(locked);
  // The editors are found by the names bindLine gave them and the binder as a child of the editor;
  // refreshing it makes the editor follow the field's new state. An editor that is not found is
  // skipped.
  for (const char* c : {"Edit_latitudine", "Edit_longitudine"})
    if (auto* e = TabSheetStudio->findChild<QLineEdit*>(QString::fromLatin1(c)))
      if (auto* b = e->findChild<ds::FieldBinder*>()) b->refresh();
}

void TWebClientRegistraDlg::TestoSedeClick() {
  QString text = memoOf(*kbmSedi, "come_raggiungerci");
  // Cancelling the text window leaves the row as it was, not even opened for editing.
  if (!TMemoEditDlg::Edit(this, text)) return;
  if (!kbmSedi->isEditing()) {
    if (kbmSedi->isEmpty()) kbmSedi->append();
    else kbmSedi->edit();
  }
  ds::Field& f = kbmSedi->fieldByName(QStringLiteral("come_raggiungerci"));
  if (text.isEmpty()) f.clear();
  else f.setAsString(text);
  // Posting sends the office at once, along with whatever else was typed in the row before the
  // text window was opened.
  kbmSedi->post();
}

// --- staff

void TWebClientRegistraDlg::StaffBeforePost() {
  if (kbmStaff->controlsDisabled()) return;
  // Only a row with an ID_WEB becomes 2. A new row that is edited again before the cloud took it
  // keeps its 1, so it still counts as new.
  if (kbmStaff->state() == ds::State::Edit && !kbmStaff->fieldByName(QStringLiteral("ID_WEB")).asString().isEmpty())
    kbmStaff->fieldByName(QStringLiteral("StatoRecord")).setAsInteger(2);
}

void TWebClientRegistraDlg::StaffAfterPost() {
  if (kbmStaff->controlsDisabled()) return;
  // By now StaffBeforePost or onNewRecord has marked the row, so this finds it pending and sends
  // it alone.
  SalvaStaff(true);
}

// As for the offices: a row with no ID_WEB is removed locally without a request, and the program's
// own changes are ignored.
void TWebClientRegistraDlg::StaffBeforeDelete() {
  if (kbmStaff->controlsDisabled()) return;
  const QString id = kbmStaff->fieldByName(QStringLiteral("ID_WEB")).asString();
  if (id.isEmpty()) return;
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web"), id);
  PostJson(QStringLiteral("/staffs/delete.json"), body);
}

// Sends pending rows: the current one with soloUno, otherwise the whole list, hidden rows
// included. Returns true if the cloud accepted at least one. A refused row keeps its mark and is
// tried again at the next save.
bool TWebClientRegistraDlg::SalvaStaff(bool soloUno) {
  if (!kbmStaff->active()) return false;
  // With the controls enabled this post already sends the row through StaffAfterPost. Once
  // accepted, its StatoRecord is 0 and the loop below passes over it.
  if (kbmStaff->isEditing()) kbmStaff->post();
  if (!soloUno) {
    kbmStaff->disableControls();
    kbmStaff->setFiltered(false);
    kbmStaff->first();
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Runs on errors too. For the whole list it undoes the three steps above, then shows the photo
  // itself, because afterScroll was muted while the rows went by.
  const auto done = qScopeGuard([this, soloUno] {
    QApplication::restoreOverrideCursor();
    if (!soloUno) {
      kbmStaff->first();
      kbmStaff->setFiltered(true);
      kbmStaff->enableControls();
      MostraFotoStaff();
    }
  });
  bool sent = false;
  while (!kbmStaff->isEmpty() && !kbmStaff->eof()) {
    const int state = kbmStaff->fieldByName(QStringLiteral("StatoRecord")).asInteger();
    if (state == 1 || state == 2) {
      json::Object body = StudioBody();
      const QString idWeb = kbmStaff->fieldByName(QStringLiteral("ID_WEB")).asString();
      body.set(QStringLiteral("id_web"), idWeb);
      body.set(QStringLiteral("nominativo"), kbmStaff->fieldByName(QStringLiteral("Nome")).asString());
      body.set(QStringLiteral("mansione"), kbmStaff->fieldByName(QStringLiteral("Mansione")).asString());
      // The request's url_foto carries the bare file name, not the field of the same name, which
      // can hold a path on this computer.
      body.set(QStringLiteral("url_foto"), kbmStaff->fieldByName(QStringLiteral("currentlogofile")).asString());
      body.set(QStringLiteral("biografia"), TextToBrLines(memoOf(*kbmStaff, "biografia")));
      const json::Object reply = PostJson(QStringLiteral("/staffs/add.json"), body);
      if (reply.I(QStringLiteral("codice")) < 10) {
        const QString newId = FirstDati(reply).S(QStringLiteral("id_web"));
        // Written through writeRow so that clearing the mark does not count as a user's change and
        // set it back to 2. The new id is stored only for a row that had none.
        writeRow(*kbmStaff, [this, &idWeb, &newId] {
          kbmStaff->fieldByName(QStringLiteral("StatoRecord")).setAsInteger(0);
          if (idWeb.isEmpty()) kbmStaff->fieldByName(QStringLiteral("ID_WEB")).setAsString(newId);
        });
        sent = true;
      }
    }
    // Leaves before next, so saving one row does not move the user off it.
    if (soloUno) break;
    kbmStaff->next();
  }
  return sent;
}

// Shows the current person's photo from url_foto, which is either a web address from the cloud or,
// just after an upload, the path of the chosen file. With no row or no photo the view is emptied.
void TWebClientRegistraDlg::MostraFotoStaff() {
  const QString url = kbmStaff->active() && !kbmStaff->isEmpty()
                          ? kbmStaff->fieldByName(QStringLiteral("url_foto")).asString()
                          : QString();
  if (url.isEmpty()) {
    staffImage = QImage();
  } else if (url.contains(QLatin1String("http"))) {
    staffImage = LoadPictureFromUrl(url);
  } else if (QFileInfo::exists(url)) {
    staffImage = QImage(url);
  } else {
    return;  // a local photo that is gone: the view stays as it is
  }
  showPicture(ImageStaff, staffImage);
}

void TWebClientRegistraDlg::FotoAddClick() {
  if (!kbmStaff->active()) kbmStaff->open();
  // One photo at a time: the old file has to be deleted through FotoDelClick before another is
  // loaded, and the error ends the click before a file is asked for.
  if (!kbmStaff->isEmpty() && !kbmStaff->fieldByName(QStringLiteral("currentlogofile")).asString().isEmpty())
    throw ECloudError(QStringLiteral("Cancellare l'immagine corrente prima di caricare una nuova immagine"));
  // The upload is tied to a person's ID_WEB, so an empty list first gets a placeholder row, which
  // is sent to obtain one.
  if (kbmStaff->isEmpty()) {
    kbmStaff->disableControls();
    {
      const auto enable = qScopeGuard([this] { kbmStaff->enableControls(); });
      kbmStaff->append();
      kbmStaff->fieldByName(QStringLiteral("Nome")).setAsString(QStringLiteral("inserire nome"));
      // Set by hand because onNewRecord skips rows added with the controls disabled; without the
      // mark SalvaStaff would not send the placeholder.
      kbmStaff->fieldByName(QStringLiteral("StatoRecord")).setAsInteger(1);
      kbmStaff->post();
    }
    SalvaStaff(false);
  }
  const QString file = chooseImage();
  if (file.isEmpty()) return;
  // Asks the reader for the size without decoding the picture. A file it cannot read gives an
  // invalid size and is refused with the same message.
  if (!StaffPhotoSizeAccepted(QImageReader(file).size())) {
    ui::showMessage(QStringLiteral("Dimensioni foto errate"));
    return;
  }
  if (kbmStaff->isEditing()) kbmStaff->post();
  // The post above may have sent the row already. This makes one more attempt if there is still no
  // ID_WEB, since the upload below passes it on.
  if (kbmStaff->fieldByName(QStringLiteral("ID_WEB")).asString().isEmpty()) SalvaStaff(true);
  const QFileInfo info(file);
  json::Object result;
  DMWClient().FileSalvaNoresizeFtp(file, info.fileName(), result, kbmStaff->fieldByName(QStringLiteral("ID_WEB")).asString(),
                                   QStringLiteral("staffs"));
  if (result && result.I(QStringLiteral("codice")) > 10) {
    refusal(result, false, false);
    return;
  }
  // The local path lets MostraFotoStaff draw the photo from disk until the next load brings the
  // cloud's address. The post marks the row 2 when it has an ID_WEB, and StaffAfterPost then sends
  // the file name.
  if (kbmStaff->fieldByName(QStringLiteral("url_foto")).asString().isEmpty()) {
    kbmStaff->edit();
    kbmStaff->fieldByName(QStringLiteral("url_foto")).setAsString(file);
    kbmStaff->fieldByName(QStringLiteral("currentlogofile")).setAsString(info.fileName());
    kbmStaff->post();  // sent by the post
  }
  MostraFotoStaff();
}

void TWebClientRegistraDlg::FotoDelClick() {
  if (!kbmStaff->active() || kbmStaff->isEmpty()) return;
  const QString name = kbmStaff->fieldByName(QStringLiteral("currentlogofile")).asString();
  // With no file on record there is nothing to delete on the cloud, so just the view is emptied.
  if (name.isEmpty()) {
    staffImage = QImage();
    showPicture(ImageStaff, staffImage);
    return;
  }
  if (!ui::confirm(QStringLiteral("Cancellare l'immagine di ") + kbmStaff->fieldByName(QStringLiteral("Nome")).asString() +
                   QLatin1Char('?')))
    return;
  json::Object result;
  DMWClient().FileDeleteFtp(name, QStringLiteral("staffs"), result, QString(),
                            kbmStaff->fieldByName(QStringLiteral("ID_WEB")).asString());
  if (result && result.I(QStringLiteral("codice")) > 10) {
    refusal(result, false, false);
    return;
  }
  // The file goes first and the fields after it, so a refusal above leaves the row still naming
  // its photo.
  kbmStaff->edit();
  kbmStaff->fieldByName(QStringLiteral("url_foto")).clear();
  kbmStaff->fieldByName(QStringLiteral("currentlogofile")).clear();
  kbmStaff->post();
  // The post has sent the row already, so this does something only when that attempt was refused
  // and the mark is still 1 or 2.
  SalvaStaff(true);
  staffImage = QImage();
  showPicture(ImageStaff, staffImage);
}

void TWebClientRegistraDlg::TestoStaffClick() {
  if (!kbmStaff->active()) return;
  QString text = memoOf(*kbmStaff, "biografia");
  if (!TMemoEditDlg::Edit(this, text)) return;
  if (!kbmStaff->isEditing()) {
    // On an empty list the text starts a new person, whom onNewRecord marks 1, so the post below
    // sends the row even though it has no name yet.
    if (kbmStaff->isEmpty()) TDataSetInsert(*kbmStaff);
    else kbmStaff->edit();
  }
  ds::Field& f = kbmStaff->fieldByName(QStringLiteral("biografia"));
  // Emptied text clears the field rather than storing an empty string, as TestoSedeClick does for
  // the directions.
  if (text.isEmpty()) f.clear();
  else f.setAsString(text);
  kbmStaff->post();
}

// The "+" of the photo names whose photo it loads.
bool TWebClientRegistraDlg::eventFilter(QObject* o, QEvent* e) {
  // Handles both the pointer's arrival and the tooltip request, so the name is current even if the
  // row changed while the pointer stayed on the button. The event still goes on to the base class,
  // and the tip appears as usual.
  if (o == BtnFotoAdd && (e->type() == QEvent::Enter || e->type() == QEvent::ToolTip)) {
    const QString name =
        kbmStaff->active() && !kbmStaff->isEmpty() ? kbmStaff->fieldByName(QStringLiteral("Nome")).asString() : QString();
    BtnFotoAdd->setToolTip(name.isEmpty() ? QStringLiteral("Carica Immagine") : QStringLiteral("Carica immagine di ") + name);
  }
  return QDialog::eventFilter(o, e);
}
