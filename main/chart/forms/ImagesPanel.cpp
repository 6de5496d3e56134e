/*
 * Builds the clinical images page: a thumbnail strip with a zone filter on one tab, the list of
 * image reports on the other. Loading goes through Load, which picks the dataset, sends the main
 * window a command holding the strip, the dataset and the chosen zones, then reads the strip back
 * for the count label and zone marks. Menu choices, zone clicks and patient refreshes end there.
 * ImgApriModo, NumImgToOpen and Filtro carry the choices between calls, and IsLoading holds back
 * saving to the registry. A zone panel must be reset before a load, because marking adds marks and
 * clears none.
 */
#include "ImagesPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "ArchiveRules.h"
#include "Commands.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "images/ImageCommands.h"
#include "DMCltEmail.h"
#include "LMCommon.h"
#include "LogFile.h"
#include "Alias.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "UserRegistry.h"
#include "Window.h"
#include "ZonePanel.h"
#include "patient/PatientSession.h"

namespace {

const QString kClinicaKey = QStringLiteral("\\software\\quor software\\lumetra\\clinica");
// Newest images come first, with autoid settling equal dates. Load fills both parameters before
// handing the dataset over.
const char kFolderImagesSql[] =
    "select * from IMMAGINI where (Codice_Cliente = :Codice_Cliente) and (Numero_Cartella = :Numero_Cartella) "
    "order by data desc,autoid";

// Shows only the rows of one document kind.
class KindFilter : public QSortFilterProxyModel {
public:
  // The column is an index into the model's setColumns list, so reordering that list means
  // changing the index passed here and the state column tested in data().
  KindFilter(int column, QObject* parent) : QSortFilterProxyModel(parent), m_column(column) {}
  int m_column;

protected:
  // A null or non-numeric kind converts to 0, so such a row stays hidden. The value is read from
  // the source model, which works even though the view hides that column.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    return sourceModel()->index(row, m_column, parent).data(Qt::EditRole).toInt() == 7;
  }

public:
  // The state column: "File" with a file, else "da emettere".
  QVariant data(const QModelIndex& index, int role) const override {
    // Column 3 is LINK. Only the display text is replaced: the edit role still gives the raw link.
    // A link made of blanks is trimmed to empty and shows as "da emettere".
    if (index.column() == 3 && role == Qt::DisplayRole)
      return mapToSource(index).data(Qt::EditRole).toString().trimmed().isEmpty() ? QStringLiteral("da emettere")
                                                                                   : QStringLiteral("File");
    return QSortFilterProxyModel::data(index, role);
  }
};

}  // namespace

// Visibility of the command stands for the presence of the image module, so hiding that action
// also stops the menu loads and the automatic ones.
bool TImagesPanel::ImageModule() { return dmshared::Command(*DMClt, cmd::ActionImmagine)->isVisible(); }

// DMClt must already be set, since the strip, the report model and the folder query are built from
// it. The registry is read last but one, because the saved thumbnail size needs the view and
// BuildMenu shows the values just read.
TImagesPanel::TImagesPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelImmagini"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControlImg = new QTabWidget(this);
  PageControlImg->setObjectName(QStringLiteral("PageControlImg"));
  layout->addWidget(PageControlImg);

  auto* images = new QWidget;
  auto* il = new QVBoxLayout(images);
  auto* top = new QHBoxLayout;
  BtnVisualizza = new QToolButton;
  BtnVisualizza->setObjectName(QStringLiteral("BtnVisualizza"));
  BtnVisualizza->setText(QStringLiteral("Visualizza"));
  BtnVisualizza->setPopupMode(QToolButton::InstantPopup);
  LabelImg = new QLabel(QStringLiteral("Immagini non caricate"));
  LabelImg->setObjectName(QStringLiteral("LabelImg"));
  top->addWidget(BtnVisualizza);
  top->addWidget(LabelImg, 1);
  il->addLayout(top);
  PanelZone = new QWidget;
  PanelZone->setObjectName(QStringLiteral("PanelZone"));
  il->addWidget(PanelZone);
  ImageEnMView = new imaging::ThumbView;
  ImageEnMView->setObjectName(QStringLiteral("ImageEnMViewClin"));
  il->addWidget(ImageEnMView, 1);
  // The strip works on the view passed by reference, so the view has to be created first and
  // outlive it. Neither the strip nor the zone panel gets a parent here; the destructor deletes
  // them.
  Strip = new TThumbStrip(*ImageEnMView, DMClt);
  ZonePnl = new TZonePanel;
  ZonePnl->CreaZonePanel(PanelZone, true, [this](QLabel* l) { ZoneClicked(l); });
  // The zone labels are placed by hand: the panel keeps the room they take.
  PanelZone->setMinimumSize(PanelZone->childrenRect().bottomRight().x() + 2, PanelZone->childrenRect().bottomRight().y() + 2);
  PageControlImg->addTab(images, QStringLiteral("Immagini"));

  cxGridReferti = new QTableView;
  cxGridReferti->setObjectName(QStringLiteral("cxGridReferti"));
  cxGridReferti->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridReferti->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_reports = new ds::DataSetModel(dmshared::IBDoc(*DMClt), this);
  m_reports->setColumns({QStringLiteral("DATA"), QStringLiteral("TITOLO"), QStringLiteral("OP"), QStringLiteral("LINK"),
                         QStringLiteral("IDTIPO")});
  m_reports->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  m_reports->setColumnLabel(QStringLiteral("TITOLO"), QStringLiteral("Titolo"));
  m_reports->setColumnLabel(QStringLiteral("OP"), QStringLiteral("Op."));
  m_reports->setColumnLabel(QStringLiteral("LINK"), QStringLiteral("Stato"));
  // 4 is the position of IDTIPO in the list above. The column has to stay in the model for the
  // filter and is merely hidden in the grid.
  m_reportFilter = new KindFilter(4, this);
  m_reportFilter->setSourceModel(m_reports);
  cxGridReferti->setModel(m_reportFilter);
  cxGridReferti->setColumnHidden(4, true);
  PageControlImg->addTab(cxGridReferti, QStringLiteral("Referti"));
  // The image reports window, also from an empty list.
  QAction* referti = dmshared::Command(*DMClt, QStringLiteral("ActionRefertiImg"));
  // A caption that is already set is kept; this one just prevents a blank entry in the context
  // menu.
  if (referti->text().isEmpty()) referti->setText(QStringLiteral("Referti per immagini"));
  cxGridReferti->setContextMenuPolicy(Qt::ActionsContextMenu);
  cxGridReferti->addAction(referti);
  connect(cxGridReferti, &QTableView::doubleClicked, this, [this](const QModelIndex& ix) {
    // Filtering shifts row numbers, so the clicked row is mapped back to the source before it is
    // made current. For example, if source rows 0 and 1 are filtered out, view row 0 is source row
    // 2. The LINK test below reads the dataset's current record, so this must come first.
    const QModelIndex src = m_reportFilter->mapToSource(ix);
    m_reports->setCurrentRow(src.row());
    // A report with its file opens it; the others open in the image reports window.
    QAction* a = dmshared::Command(*DMClt, FieldText(dmshared::IBDoc(*DMClt), "LINK").isEmpty()
                                               ? QStringLiteral("ActionRefertiImg")
                                               : QStringLiteral("ActionDocVisualizza"));
    if (a->isEnabled()) a->trigger();
  });

  connect(ImageEnMView, &imaging::ThumbView::thumbDoubleClicked, this, [this](int) {
    if (!Strip->HasSelection()) return;
    // While the command runs, a Load that comes back into this panel may change the mode without
    // writing it to the registry.
    IsLoading = true;
    TThumbStripCommand c;
    // The command lives on the stack and is passed by address, so it has to be sent and handled
    // before this handler returns; a posted message would leave a dangling pointer.
    c.strip = Strip;
    c.command = 2;
    if (dmshared::MainWindowHandle())
      ipc::SendMessage(dmshared::MainWindowHandle(), MsgImpostaControlliClinica, 1006, ipc::LPARAM(&c));
    IsLoading = false;
  });
  ImageEnMView->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* thumbMenu = new QMenu(this);
  ActionEmailImg = thumbMenu->addAction(QStringLiteral("Invia Immagine per Email"));
  ActionEmailImg->setObjectName(QStringLiteral("ActionEmailImg"));
  connect(ActionEmailImg, &QAction::triggered, this, &TImagesPanel::EmailSelected);
  connect(ImageEnMView, &QWidget::customContextMenuRequested, this, [this, thumbMenu](const QPoint& p) {
    // Checked at the moment of opening, so the entry follows the current selection.
    ActionEmailImg->setEnabled(Strip->HasSelection());
    thumbMenu->popup(ImageEnMView->mapToGlobal(p));
  });

  IBImgCartella = new ds::SqlDataSet(dmshared::PatientDatabase(*DMClt), dmshared::PatientTransaction(*DMClt), this);
  IBImgCartella->setObjectName(QStringLiteral("IBImgCartella"));
  IBImgCartella->setSelectSQL(QString::fromLatin1(kFolderImagesSql));

  settings::UserRegistry reg;
  int w = 0, h = 0;
  if (reg.OpenKeyReadOnly(kClinicaKey)) {
    ImgApriDefault = reg.ReadBool(QStringLiteral("ImgApriDefault"), false);
    ImgApriModo = qBound(0, reg.ReadInteger(QStringLiteral("ImgApriModo"), 0), 1);
    // Clamping keeps the value a valid index into the five ActionMax entries: a stored 9 becomes
    // 4. If the key can't be opened, the members keep their initial values.
    NumImgToOpen = qBound(0, reg.ReadInteger(QStringLiteral("NumImgToOpen"), 0), 4);
    w = reg.ReadInteger(QStringLiteral("ImgThumbW"), 0);
    h = reg.ReadInteger(QStringLiteral("ImgThumbH"), 0);
  }
  // A missing size reads as 0 and leaves the view's own default. Both sides must exceed 10.
  if (w > 10 && h > 10) ImageEnMView->setThumbSize(QSize(w, h));
  BuildMenu();
}

TImagesPanel::~TImagesPanel() {
  // Runs before the QWidget base destructor deletes the child widgets, so the view is still alive
  // while the strip goes.
  delete Strip;
  delete ZonePnl;
}

void TImagesPanel::BuildMenu() {
  MenuVisualizza = new QMenu(this);
  MenuVisualizza->setObjectName(QStringLiteral("MenuVisualizzaImg"));
  BtnVisualizza->setMenu(MenuVisualizza);
  ActionCaricaTutte = MenuVisualizza->addAction(QStringLiteral("Carica tutte le immagini"));
  ActionCaricaCartella = MenuVisualizza->addAction(QStringLiteral("Carica le immagini cartella corrente"));
  for (int mode : {0, 1}) {
    QAction* a = mode == 0 ? ActionCaricaTutte : ActionCaricaCartella;
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, mode] {
      // The click has already toggled the check mark. This puts it back to match ImgApriModo,
      // which stays unchanged if the load doesn't take place; the marks are set again when the
      // menu next opens.
      UpdateMenu();
      if (!ImageModule()) return ui::showMessage(QStringLiteral("Modulo immagini non presente"));
      ZonePnl->Reset();
      Filtro.clear();
      Load(mode, 0);
    });
  }
  ActionApriAuto = MenuVisualizza->addAction(QStringLiteral("Apri automaticamente"));
  ActionApriAuto->setCheckable(true);
  connect(ActionApriAuto, &QAction::triggered, this, [this](bool on) {
    // Switching on loads at once with the automatic code; switching off empties the strip. The
    // choice is saved in both cases unless a load is in progress.
    ImgApriDefault = on;
    if (!IsLoading) StoreSettings();
    if (on) {
      if (ImageModule() && dmshared::Patient(*DMClt).CurId() > 0) Load(ImgApriModo, NumImgToOpen + 4);
    } else {
      Strip->Clear();
      LabelImg->setText(QStringLiteral("Immagini non caricate"));
    }
  });
  QMenu* options = MenuVisualizza->addMenu(QStringLiteral("Opzioni caricamento automatico"));
  const char* const captions[] = {"Apri tutte le immagini", "Apri max 5 img", "Apri max 10 img", "Apri max 20 img",
                                  "Apri max 50 img"};
  // The group is exclusive by default, so choosing one limit unchecks the others. A choice is
  // stored for the next automatic load and doesn't reload the strip.
  auto* group = new QActionGroup(this);
  for (int i = 0; i < 5; ++i) {
    ActionMax[i] = options->addAction(QString::fromLatin1(captions[i]));
    ActionMax[i]->setCheckable(true);
    group->addAction(ActionMax[i]);
    connect(ActionMax[i], &QAction::triggered, this, [this, i] {
      NumImgToOpen = i;
      StoreSettings();
    });
  }
  MenuVisualizza->addSeparator();
  ActionThumbPiu = MenuVisualizza->addAction(QStringLiteral("Aumenta dim thumb"));
  ActionThumbMeno = MenuVisualizza->addAction(QStringLiteral("Dimunuisci dim thumb"));
  connect(ActionThumbPiu, &QAction::triggered, this, [this] { SetThumbSize(5); });
  connect(ActionThumbMeno, &QAction::triggered, this, [this] { SetThumbSize(-5); });
  connect(MenuVisualizza, &QMenu::aboutToShow, this, &TImagesPanel::UpdateMenu);
  UpdateMenu();
}

// Brings the menu in line with the members. setChecked does not emit triggered, so nothing is
// loaded or saved from here.
void TImagesPanel::UpdateMenu() {
  const bool patient = dmshared::Patient(*DMClt).CurId() > 0;
  ActionCaricaTutte->setEnabled(patient);
  ActionCaricaCartella->setEnabled(patient);
  ActionCaricaTutte->setChecked(ImgApriModo == 0);
  ActionCaricaCartella->setChecked(ImgApriModo == 1);
  ActionApriAuto->setChecked(ImgApriDefault);
  for (int i = 0; i < 5; ++i) ActionMax[i]->setChecked(i == NumImgToOpen);
}

// Writes all the settings together, including the view's current thumbnail size. If the key can't
// be opened or created, the values last for this session only.
void TImagesPanel::StoreSettings() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(kClinicaKey, true)) return;
  reg.WriteBool(QStringLiteral("ImgApriDefault"), ImgApriDefault);
  reg.WriteInteger(QStringLiteral("ImgApriModo"), ImgApriModo);
  reg.WriteInteger(QStringLiteral("NumImgToOpen"), NumImgToOpen);
  reg.WriteInteger(QStringLiteral("ImgThumbW"), ImageEnMView->thumbSize().width());
  reg.WriteInteger(QStringLiteral("ImgThumbH"), ImageEnMView->thumbSize().height());
}

void TImagesPanel::SetThumbSize(int delta) {
  const QSize s = ImageEnMView->thumbSize();
  // Both sides must stay at 20 or more, otherwise neither changes, which keeps their difference
  // constant. With delta -5, 25x30 becomes 20x25, and a further step is refused because 15 is
  // below 20.
  if (s.width() + delta < 20 || s.height() + delta < 20) return;
  ImageEnMView->setThumbSize(QSize(s.width() + delta, s.height() + delta));
  StoreSettings();
}

// Mode 1 takes the current folder's images from the panel's own query; other modes use the data
// module's image dataset. The code is 0 for a load asked for by the user, or NumImgToOpen + 4 for
// an automatic one: option 2 (max 10) gives 6. Without a patient nothing changes.
void TImagesPanel::Load(int mode, int code) {
  if (dmshared::Patient(*DMClt).CurId() <= 0) return;
  ds::DataSet* source = dmshared::IBImmagini(*DMClt);
  try {
    if (mode == 1) {
      // Closed before the connection and parameters change, so rows of the previous folder are not
      // reused.
      IBImgCartella->close();
      ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
      // The query follows the patient dataset if that has moved to another database since
      // construction; the transaction has to move with it.
      if (an->database() && IBImgCartella->database() != an->database()) {
        IBImgCartella->setDatabase(an->database());
        IBImgCartella->setTransaction(an->transaction());
      }
      IBImgCartella->setParam(QStringLiteral("Codice_Cliente"), dmshared::Patient(*DMClt).CurId());
      IBImgCartella->setParam(QStringLiteral("Numero_Cartella"), FieldInt(dmshared::IBCart(*DMClt), "NUMERO_CARTELLA"));
      source = IBImgCartella;
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Immagini della cartella: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    // On failure the thumbnails, the label and the stored mode stay as they were.
    return;
  }
  TThumbStripCommand c;
  c.strip = Strip;
  c.source = source;
  c.zones = Filtro;
  c.command = code;
  if (dmshared::MainWindowHandle())
    ipc::SendMessage(dmshared::MainWindowHandle(), MsgImpostaControlliClinica, 1006, ipc::LPARAM(&c));
  // Set after the send, because the count is taken from the strip as the command left it.
  LabelImg->setText((mode == 1 ? QStringLiteral("Immagini cartella (%1)") : QStringLiteral("Tutte le immagini (%1)"))
                        .arg(Strip->ThumbCount()));
  // Compared before the assignment below, so the registry is written just when the mode really
  // changes.
  const bool changed = mode != ImgApriModo;
  ImgApriModo = mode;
  if (!IsLoading && changed) StoreSettings();
  MarkZones();
}

// Without a filter, the zones of the loaded images are marked 1. With one, just the chosen zones
// found in at least one image are marked 2. Images with no zone are skipped.
void TImagesPanel::MarkZones() {
  for (int i = 0; i < Strip->ThumbCount(); ++i) {
    const TAddListInfo* r = Strip->ThumbInfo(i);
    if (!r || r->Zona.isEmpty()) continue;
    if (Filtro.isEmpty()) {
      ZonePnl->AbilitaZona(r->Zona, 1);
    } else {
      const QStringList codes = archive::ZoneCodes(r->Zona);
      for (const QString& z : Filtro)
        if (codes.contains(z)) ZonePnl->AbilitaZona(z, 2);
    }
  }
}

// Tag 1 adds the label's text to the filter and tag 2 takes it out. For example, clicking a tag 1
// label "X" with an empty filter makes Filtro ["X"], resets the panel and reloads in the current
// mode, after which MarkZones marks X with 2 if an image has it.
void TImagesPanel::ZoneClicked(QLabel* label) {
  const int tag = TZonePanel::LabelTag(label);
  if (label == ZonePnl->Lreset) {
    if (tag != 4) return;
    Filtro.clear();
    ZonePnl->Reset();
  } else if (tag == 1) {
    Filtro << label->text();
    ZonePnl->Reset();
  } else if (tag == 2) {
    Filtro.removeAll(label->text());
    ZonePnl->Reset();
  } else {
    return;  // a zone without images
  }
  Load(ImgApriModo, 0);
}

void TImagesPanel::RefreshForPatient() {
  if (dmshared::Patient(*DMClt).CurId() <= 0) {
    ZonePnl->Reset();
    Filtro.clear();
    Strip->Clear();
    LabelImg->setText(QStringLiteral("Immagini non caricate"));
    return;
  }
  if (!ImgApriDefault) {
    Strip->Clear();
    LabelImg->setText(QStringLiteral("Immagini non caricate"));
    return;
  }
  // In mode 0, thumbnails already in the strip are kept and no load is queued. Mode 1 goes on,
  // since its result depends on the current folder.
  if (ImgApriModo == 0 && Strip->ThumbCount() > 0) return;
  ZonePnl->Reset();
  Filtro.clear();
  if (!ImageModule()) return;
  // After the refresh has returned: the load touches the strip and the window's query.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The patient is checked again because it may have been closed before the queued call
        // runs; mode and limit are also read at that time. With the panel as context, Qt drops the
        // call if the panel is destroyed first.
        if (dmshared::Patient(*DMClt).CurId() > 0) Load(ImgApriModo, NumImgToOpen + 4);
      },
      Qt::QueuedConnection);
}

void TImagesPanel::ImageAdded() {
  ds::DataSet* images = dmshared::IBImmagini(*DMClt);
  if (!images || !images->active() || images->isEmpty()) return;
  // From here to UnlockUpdate there must be no early return, or the strip would stay locked. The
  // checks on the dataset therefore come before it.
  Strip->LockUpdate();
  const int before = Strip->ThumbCount();
  // The new image is expected as the last record, and this moves the shared dataset's cursor
  // there.
  images->last();
  dmshared::AggiungiThumb2(*DMClt, *Strip, *images);
  if (Strip->ThumbCount() > before) {
    // moved to the first place
    const int last = Strip->ThumbCount() - 1;
    // With 12 thumbnails before, the new one has index 12 and moves to 0. Picture, info and texts
    // are all fetched before the removal, since the index is gone afterwards. An unchanged count
    // means nothing was added, and the move is skipped.
    const QImage picture = ImageEnMView->thumbPicture(last);
    std::shared_ptr<TAddListInfo> info = Strip->TakeThumbInfo(last);
    const QString bottom = ImageEnMView->thumbBottomText(last), text = ImageEnMView->thumbInfoText(last);
    ImageEnMView->removeThumb(last);
    Strip->InsertThumb(0, picture, info);
    Strip->SetThumbTexts(0, bottom, text);
  }
  Strip->UnlockUpdate();
}

void TImagesPanel::ImageRemoved(int imageId) {
  for (int i = 0; i < Strip->ThumbCount(); ++i)
    if (const TAddListInfo* r = Strip->ThumbInfo(i); r && r->ID == imageId) {
      // Removal shifts the later indexes, so the loop ends at the first match. An unknown ID
      // changes nothing.
      Strip->RemoveThumb(i);
      return;
    }
}

void TImagesPanel::EmailSelected() {
  if (!Strip->HasSelection()) return;
  const TAddListInfo* info = Strip->ThumbInfo(ImageEnMView->selectedIndex());
  const QString recipient = PatientMailRecipient(*DMClt);
  if (recipient.isEmpty()) return;
  // The cached copy is preferred to the original path. Missing info gives an empty path, and the
  // mail then goes on without an attachment.
  QString path = info ? (info->FPathCache.isEmpty() ? info->FPath : info->FPathCache) : QString();
  try {
    // A path starting with '-' is not resolved as an alias. If resolving throws, the path is
    // cleared and the mail is still prepared.
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('-'))) path = dmshared::Alias(*DMClt)->AliasToPath(path);
  } catch (...) {
    path.clear();
  }
  QStringList attachments, temps;
  if (!path.isEmpty() && QFileInfo::exists(path)) {
    attachments = images::ResizeImmagini({path}, QDir::tempPath(), temps);
    if (attachments.isEmpty()) return;  // the size question was cancelled
  }
  // The resized copies go with the patient (the mailer sends in the background).
  std::unique_ptr<QStringList>& open = dmshared::listOpenDoc(*DMClt);
  // The list is created on first use and added to, so copies from earlier mails stay listed.
  if (!open) open = std::make_unique<QStringList>();
  *open << temps;
  // The lambda captures the recipient by value, so it stays valid after this method has returned.
  SendPatientMail(*DMClt, recipient, QStringLiteral("Immagini"), attachments,
                  [recipient](const QString&) { return QStringLiteral("Inviata email Immagine: ") + recipient; });
}
