// The treatments of the folder on "Diario Clinico": the therapy graphic
// ClinDBTerList1 and the clinical-items tree in step, the insertion panel a double
// click shows, the highlight menu, the colour of a row, the tree's menu, and the
// prescription commands.
#include <QAction>
#include <QCursor>
#include <QColorDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ClinTreeModel.h"
#include "ColumnChooser.h"
#include "DMCltMenu.h"
#include "DMShared.h"
#include "DentalChartAdapter.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"
#include "Window.h"
#include "patient/PatientSession.h"

namespace {

// The same table feeds the tree model and ClinicalTree's column list in BuildAlberoTerapie, so
// both keep this order. The click handler finds the colour column by the field name "COLORE", not
// by its position, so that name has to stay the same here and there.
const TClinTreeColumn kColumns[] = {
    {"DENTE", "Zona"},         {"ICONA", " "},          {"TERAPIA", "Terapia"},   {"DESCRIZIONE", "Descrizione"},
    {"NOTE", "Note"},          {"DATA", "Data"},        {"FATTO", "Fatto"},       {"DATAFATTO", "Fatta il"},
    {"PREZZO", "Prezzo"},      {"DOTTORE", "Op."},      {"TEMPO", "T."},          {"STATO", "Escl. da Pr."},
    {"TIPO", "Tipo"},          {"COLORE", "Colore"},    {"CONVENZIONE", "Convenz."}, {"IDPAG", "Pag."},
    {"IDFATT", "Fatt."},       {"SCONV", "SCONV"},      {"SIGLACONV", "SIGLACONV"}, {"AUTOID", "AutoId"},
};

// Packs x into the low 16 bits and y into the high 16. For (300, 200) that is 200 * 65536 + 300 =
// 13107500. Each coordinate is cut to 16 bits first; otherwise the sign bits of a negative x would
// overwrite the half that holds y.
ipc::LPARAM pointParam(const QPoint& p) { return ipc::LPARAM((quint32(quint16(p.y())) << 16) | quint16(p.x())); }

}  // namespace

// Milliseconds the insertion panel stays up. MostraPanelInsPrest reads it at every display, so a
// changed value counts from the next double click.
int TCartelleEstetica::InsPrestInterval = 3000;

// A replaceable function, so the dialog can be swapped without touching ColoreTerapia. A cancelled
// dialog gives an invalid colour; the result is then false and the caller's colour stays as it
// was.
std::function<bool(QColor&, QWidget*)> TCartelleEstetica::ChooseColour = [](QColor& colour, QWidget* parent) {
  const QColor c = QColorDialog::getColor(colour, parent, QStringLiteral("Colore"));
  if (!c.isValid()) return false;
  colour = c;
  return true;
};

// Gives null without a data module, so callers have to test the result before use.
QAction* TCartelleEstetica::DmCommand(const char* name) const {
  return FDM ? dmshared::Command(*FDM, QString::fromLatin1(name)) : nullptr;
}

// The tests run in this order because the field is read only once the set is known to be open and
// to have a row. A code of zero or less counts as no patient.
bool TCartelleEstetica::PazienteAperto() const {
  return DSAN && DSAN->active() && !DSAN->isEmpty() && DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger() > 0;
}

// Has to run before BuildAlberoTerapie, which attaches a context menu to the DRLabel1 set here.
// The handlers connected below use the tree, but only when a signal arrives, so the tree may be
// created afterwards.
QWidget* TCartelleEstetica::BuildGrafico() {
  ClinDBTerList1 = new TClinIEDBTerList;
  ClinDBTerList1->setObjectName(QStringLiteral("ClinDBTerList1"));
  // Without a data module the chart is still built, only with no data sources or icons.
  if (FDM) {
    ClinDBTerList1->SetDataSource(DSClin);
    ClinDBTerList1->SetKeyField(QStringLiteral("AUTOID"));
    ClinDBTerList1->SetDataSourceCartella(DSCart);
    ClinDBTerList1->SetDataSourceSfondi(Source(QStringLiteral("DSSfondi")));
    ClinDBTerList1->SetDataSourceDiagnosi(Source(QStringLiteral("DSPatologie")));
    ClinDBTerList1->SetDataSourceAspetto(Source(QStringLiteral("DSAspetto")));
    ClinDBTerList1->SetDataSourceOperatori(Source(QStringLiteral("DSOperatori")));
    ClinDBTerList1->SetDataSourceTipi(Source(QStringLiteral("DSTipologie")));
    const std::vector<QImage>& icons = dmshared::ImageListIcoClin(*FDM);
    ClinDBTerList1->SetIconList(QList<QImage>(icons.begin(), icons.end()));
  }
  FAdapter = new TDentalChartAdapter(ClinDBTerList1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ScrollBox1"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the chart, and with it of the insertion panel, which is the
  // chart's child.
  scroll->setWidget(ClinDBTerList1);
  DRLabel1 = ClinDBTerList1->Label();

  connect(ClinDBTerList1, &TClinIEDBTerList::OnBackgroundClick, this, [this] {
    ClinDBTerList1->ResetSelection();
    // Clearing the tree's selection fires selectionChanged, and SelezionaDaAlbero then empties
    // ClinicalTree's list of ids too.
    if (cxDBTreeListClin->selectionModel()->hasSelection()) cxDBTreeListClin->clearSelection();
  });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnSingleSelect, this, [this](int id) { SelezionaDaGrafico(id, false); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnMultipleSelect, this, [this](int id) { SelezionaDaGrafico(id, true); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnZoneClick, this, [this](const TZone&) { ZonaClick(); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnChartDoubleClick, this,
          [this](const QPoint& p) { MostraPanelInsPrest(ClinDBTerList1->ToWidget(p)); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnLabelClick, this, [this](int id) {
    // The treatment is selected before the command is triggered, so that the command starts with
    // the clicked row as the current one.
    SelezionaDaGrafico(id, false);
    Esegui("ActionModTerapie");
  });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnLabelGlyphClick, this, [this](int id) {
    SelezionaDaGrafico(id, false);
    Esegui("ActionElencoAllegati");
  });

  // The insertion panel: a treatment (Tag 0) or a widget (Tag 1) at the point clicked.
  PanelInsPrest = new QFrame(ClinDBTerList1);
  PanelInsPrest->setObjectName(QStringLiteral("PanelInsPrest"));
  PanelInsPrest->setFrameShape(QFrame::Box);
  PanelInsPrest->setAutoFillBackground(true);
  PanelInsPrest->setCursor(Qt::PointingHandCursor);
  // The frame carries the same Tag as Label17, the treatment choice.
  PanelInsPrest->setProperty("Tag", 0);
  PanelInsPrest->installEventFilter(this);
  auto* lay = new QVBoxLayout(PanelInsPrest);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(1);
  const struct {
    const char* name;
    const char* caption;
    int tag;
  } labels[] = {{"Label17", "Click per aggiungere una prestazione ...  ", 0}, {"Label3", "Click per aggiungere un Widget ...", 1}};
  for (const auto& l : labels) {
    auto* label = new QLabel(QString::fromUtf8(l.caption), PanelInsPrest);
    label->setObjectName(QString::fromLatin1(l.name));
    label->setProperty("Tag", l.tag);
    label->installEventFilter(this);
    lay->addWidget(label);
  }
  PanelInsPrest->adjustSize();
  PanelInsPrest->hide();
  TimerInsPrest = new QTimer(this);
  TimerInsPrest->setObjectName(QStringLiteral("TimerInsPrest"));
  // Fires once for each start. MostraPanelInsPrest starts it again at every display, which
  // restarts the full interval.
  TimerInsPrest->setSingleShot(true);
  connect(TimerInsPrest, &QTimer::timeout, this, [this] {
    PanelInsPrest->hide();
    TimerInsPrest->stop();
  });
  PopupMenuWidget = new QMenu(this);
  PopupMenuWidget->setObjectName(QStringLiteral("PopupMenuWidget"));
  for (auto [name, caption, action] : {std::tuple{"WidgetImmagine1", "Widget Immagine", "ActionRxClinAddImg"},
                                       std::tuple{"WdgetTesto1", "Wdget Testo", "ActionRxAddTesto"}}) {
    QAction* a = PopupMenuWidget->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    // The closing message with zeros is sent here and not in PanelInsPrestClick, because popup()
    // returns before the user has chosen. The point sent before the menu opened therefore still
    // stands while the command runs.
    connect(a, &QAction::triggered, this, [this, command = action] {
      Esegui(command);
      SendMain(MsgCambiaPtInsPrest, 0, 0);
    });
  }
  return scroll;
}

QWidget* TCartelleEstetica::BuildAlberoTerapie() {
  cxDBTreeListClin = new QTreeView;
  cxDBTreeListClin->setObjectName(QStringLiteral("cxDBTreeListClin"));
  cxDBTreeListClin->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxDBTreeListClin->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxDBTreeListClin->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeModel = new TClinTreeModel(DSClin, std::vector<TClinTreeColumn>(std::begin(kColumns), std::end(kColumns)), this);
  FTreeModel->numericFlags = true;
  FTreeModel->convenzioneCheck = true;
  // AUTOID is the key here and in the chart, so the ids carried by the chart's signals can go
  // straight to indexOfKey, and those from keyOf straight to the chart's Select.
  FTreeModel->setTreeFields(QStringLiteral("AUTOID"), QStringLiteral("PROGRESSIVO"), QStringLiteral("VIEWID"));
  cxDBTreeListClin->setModel(FTreeModel);
  cxDBTreeListClin->header()->setSectionsMovable(true);
  // A model reset makes the view forget which nodes were open, so the tree is expanded again after
  // each reset or rebuild.
  connect(FTreeModel, &ds::DataSetTreeModel::rebuilt, cxDBTreeListClin, &QTreeView::expandAll);
  connect(FTreeModel, &QAbstractItemModel::modelReset, cxDBTreeListClin, &QTreeView::expandAll);
  ClinicalTree = new TClinList(this);
  // The list has the same object name as the view, so a lookup by name must also give the type to
  // tell them apart.
  ClinicalTree->setObjectName(QStringLiteral("cxDBTreeListClin"));
  for (const TClinTreeColumn& c : kColumns) ClinicalTree->Columns.push_back(TClinColumn{QString::fromLatin1(c.field)});
  // Connected only after setModel, which gives the view a new selection model; a connection made
  // earlier would listen to the old one.
  connect(cxDBTreeListClin->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelezionaDaAlbero(); });
  connect(cxDBTreeListClin, &QTreeView::doubleClicked, this, [this] { Esegui("ActionModTerapie"); });
  connect(cxDBTreeListClin, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    // The column number is the model's own, not the place on screen, so this still works after the
    // user has moved the sections.
    if (FTreeModel->fieldOf(i.column()) == QLatin1String("COLORE")) ColoreTerapia();
  });

  PopupMenuTer = new QMenu(this);
  PopupMenuTer->setObjectName(QStringLiteral("PopupMenuTer"));
  // A command the data module doesn't have gets no menu entry.
  auto add = [this](QMenu* m, const char* name) {
    if (QAction* a = DmCommand(name)) m->addAction(a);
  };
  add(PopupMenuTer, "ActionModTerapie");
  for (const char* a : {"ActionFattoTer", "ActionInCorsoTer", "ActionEscludi", "ActionTerNonAccettata"}) add(PopupMenuTer, a);
  MenuEvidenzia = PopupMenuTer->addMenu(QStringLiteral("Evidenzia"));
  MenuEvidenzia->setObjectName(QStringLiteral("Evidenzia1"));
  add(PopupMenuTer, "ActionAgPrest");
  add(PopupMenuTer, "ActionClinPrezzo");
  QMenu* position = PopupMenuTer->addMenu(QStringLiteral("Posizione"));
  for (const char* a : {"ActionClinEliminaXY", "ActionClinEliminaXYAll"}) add(position, a);
  PopupMenuTer->addSeparator();
  for (const char* a : {"ActionNewTerEstet", "ActionDelTer", "ActionAddAllegato", "ActionElencoAllegati"}) add(PopupMenuTer, a);
  MenuGrigliaTer = PopupMenuTer->addMenu(QStringLiteral("Griglia"));
  MenuGrigliaTer->setObjectName(QStringLiteral("Griglia1"));
  MenuGrigliaTer->addAction(QStringLiteral("Personalizza campi"), this,
                            [this] { ui::ShowColumnChooser(cxDBTreeListClin->header(), QCursor::pos(), this); });
  MenuGrigliaTer->addAction(QStringLiteral("Ripristina defalut"), this, [this] { RipristinaGriglia(); });
  add(MenuGrigliaTer, "ActionClinAltezzaCelle");
  cxDBTreeListClin->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxDBTreeListClin, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The tree and the chart's label share one menu. The grid submenu concerns the tree alone, so
    // each handler sets its visibility before the menu opens.
    MenuGrigliaTer->menuAction()->setVisible(true);
    PopupMenuTer->popup(cxDBTreeListClin->viewport()->mapToGlobal(p));
  });
  DRLabel1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DRLabel1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    MenuGrigliaTer->menuAction()->setVisible(false);
    PopupMenuTer->popup(DRLabel1->mapToGlobal(p));
  });
  // Has to come after MenuEvidenzia is created, since it fills that submenu.
  CaricaMenuEvidenzia();
  return cxDBTreeListClin;
}

// A missing or disabled command is passed over silently, so callers can't tell whether anything
// ran. Slots connected directly have finished when trigger() returns, which lets callers send
// their closing message right after this call.
void TCartelleEstetica::Esegui(const char* action) {
  QAction* a = DmCommand(action);
  if (!a) return;
  if (a->isEnabled()) a->trigger();
}

// Carries a click on the chart over to the tree. FSyncing stops the echo: changing the tree's
// selection fires selectionChanged, and without the flag SelezionaDaAlbero would reset the chart's
// selection in the middle of this method. As that handler is held off, ClinicalTree's ids are
// refreshed here at the end.
void TCartelleEstetica::SelezionaDaGrafico(int autoId, bool add) {
  if (FSyncing) return;
  FSyncing = true;
  ClinDBTerList1->ResetSimbPanel();
  QItemSelectionModel* sel = cxDBTreeListClin->selectionModel();
  const QModelIndex node = FTreeModel->indexOfKey(autoId);
  if (!add) {
    // A plain click replaces the selection. An id the tree doesn't hold gives an invalid node and
    // leaves nothing selected.
    sel->clearSelection();
    if (node.isValid()) {
      sel->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      // NoUpdate moves the current row without altering the selection made just above.
      sel->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
      cxDBTreeListClin->scrollTo(node);
    }
  } else if (sel->hasSelection()) {
    // The clicked row joins those already selected: with 12 and 15 selected, a click on 20 gives
    // 12, 15 and 20.
    if (node.isValid()) sel->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  } else if (sel->currentIndex().isValid()) {
    sel->select(sel->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  if (node.isValid()) FTreeModel->setCurrentIndex(node);
  QList<int> ids;
  // selectedRows gives one index per row whatever the number of columns, so an id isn't repeated.
  for (const QModelIndex& i : sel->selectedRows()) ids << int(FTreeModel->keyOf(i));
  ClinicalTree->SelectedIds = ids;
  FSyncing = false;
}

// The opposite direction: the chart's selection is rebuilt from the tree's. The shared FSyncing
// flag makes SelezionaDaGrafico ignore signals the chart may send back meanwhile.
void TCartelleEstetica::SelezionaDaAlbero() {
  if (FSyncing) return;
  FSyncing = true;
  QList<int> ids;
  for (const QModelIndex& i : cxDBTreeListClin->selectionModel()->selectedRows()) ids << int(FTreeModel->keyOf(i));
  ClinicalTree->SelectedIds = ids;
  // Cleared first because the loop only adds; rows deselected in the tree would otherwise stay
  // marked on the chart.
  ClinDBTerList1->ResetSelection();
  for (int id : ids) ClinDBTerList1->Select(id, true);
  const QModelIndex cur = cxDBTreeListClin->selectionModel()->currentIndex();
  if (cur.isValid()) FTreeModel->setCurrentIndex(cur);
  FSyncing = false;
}

void TCartelleEstetica::ZonaClick() {
  if (!PazienteAperto()) return;
  // Called from a signal handler, and Qt doesn't support exceptions passing through its signals,
  // so a failure ends in the log.
  try {
    Esegui("ActionNewTerEstet");
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Medicina Estetica, nuova terapia dal grafico: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

// The point is in the chart widget's coordinates; the double-click handler has already converted
// it with ToWidget.
void TCartelleEstetica::MostraPanelInsPrest(const QPoint& point) {
  if (!DSAN || !DSAN->active()) return;
  PanelInsPrest->hide();
  PanelInsPrest->adjustSize();
  const QRect area = ClinDBTerList1->rect();
  // Keeps the panel inside the chart. With a chart 800 wide and a panel 220 wide, a click at x =
  // 700 puts the panel at 580. When the panel is larger than the chart, qMax makes the upper bound
  // 0, so the bounds never cross and the panel starts at the edge.
  PanelInsPrest->move(qBound(0, point.x(), qMax(0, area.width() - PanelInsPrest->width())),
                      qBound(0, point.y(), qMax(0, area.height() - PanelInsPrest->height())));
  // The point as clicked is kept, not the panel's corrected position, because the new item belongs
  // where the user clicked.
  FInsPoint = point;
  TimerInsPrest->start(InsPrestInterval);
  PanelInsPrest->show();
  PanelInsPrest->raise();
}

// Sends the stored point to the main program, then starts the choice made. The two choices use
// different coordinates: a widget gets them relative to this window, a treatment relative to the
// picture. Any other tag just closes the panel.
void TCartelleEstetica::PanelInsPrestClick(int tag) {
  PanelInsPrest->hide();
  TimerInsPrest->stop();
  if (tag == 1) {
    SendMain(MsgCambiaPtInsPrest, ipc::WPARAM(Handle()), pointParam(ClinDBTerList1->mapTo(this, FInsPoint)));
    PopupMenuWidget->popup(PanelInsPrest->mapToGlobal(QPoint(20, PanelInsPrest->height())));
  } else if (tag == 0) {
    SendMain(MsgCambiaPtInsPrest, ipc::WPARAM(Handle()), pointParam(ClinDBTerList1->ToPicture(FInsPoint)));
    // Catching here lets the closing message below go out even when the command fails with a
    // standard exception.
    try {
      Esegui("ActionNewTerEstet");
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Medicina Estetica, nuova terapia dal grafico: %1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    SendMain(MsgCambiaPtInsPrest, 0, 0);
  }
}

void TCartelleEstetica::CaricaMenuEvidenzia() {
  // Emptied first, so the method can be called again without doubling the entries.
  MenuEvidenzia->clear();
  ds::DataSet* styles = Source(QStringLiteral("DSAspetto"));
  try {
    // The set is opened only over a connected configuration database. If opening fails, the error
    // is logged and the test below hides the submenu.
    if (styles && !styles->active() && FDM && dmshared::ConfigDatabase(*FDM) && dmshared::ConfigDatabase(*FDM)->connected())
      styles->open();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Stili di evidenziazione: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  // The comma expression loads all rows before counting them; without fetchAll the count could
  // cover only a part. It is reached only when the set is open.
  if (!styles || !styles->active() || (styles->fetchAll(), styles->fetchedCount() == 0)) {
    MenuEvidenzia->menuAction()->setVisible(false);
    return;
  }
  MenuEvidenzia->menuAction()->setVisible(true);
  const ds::Field* descr = styles->findField(QStringLiteral("DESCRIZIONE"));
  for (int i = 0; i < styles->fetchedCount(); ++i) {
    QAction* a = MenuEvidenzia->addAction(descr ? styles->valueAt(i, descr->index()).toString() : QString());
    a->setProperty("Tag", i);
    // The entry remembers the row's position, not its ID. EvidenziaClick reads the same position
    // again, so the menu must be rebuilt if the rows of the styles set change order.
    connect(a, &QAction::triggered, this, [this, i] { EvidenziaClick(i); });
  }
  MenuEvidenzia->addSeparator();
  QAction* none = MenuEvidenzia->addAction(QStringLiteral("Annulla evidenzia"));
  none->setObjectName(QStringLiteral("AnnullaEvidenzia1"));
  none->setProperty("Tag", -1);
  connect(none, &QAction::triggered, this, [this] { EvidenziaClick(-1); });
}

// Applies style number tag to the selected rows. With -1 the style stays a null QVariant, which is
// what "Annulla evidenzia" passes on.
void TCartelleEstetica::EvidenziaClick(int tag) {
  if (!DSClin || !DSClin->active() || DSClin->isEmpty()) return;
  QVariant style;
  if (tag >= 0) {
    ds::DataSet* styles = Source(QStringLiteral("DSAspetto"));
    const ds::Field* id = styles ? styles->findField(QStringLiteral("ID")) : nullptr;
    // The set may have fewer rows now than when the menu was built, so the position is checked
    // again.
    if (!id || tag >= styles->fetchedCount()) return;
    style = styles->valueAt(tag, id->index()).toString();
  }
  QList<int> ids;
  const QModelIndexList rows = cxDBTreeListClin->selectionModel()->selectedRows();
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) ids << int(FTreeModel->keyOf(*it));
  // Model and view are held still while the rows are written. The matching calls come after the
  // catch, so they also run when ApplyHighlight throws a standard exception.
  FTreeModel->beginUpdate();
  cxDBTreeListClin->setUpdatesEnabled(false);
  QString failure;
  try {
    clinlist::ApplyHighlight(*DSClin, ids, style);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  FTreeModel->endUpdate();
  cxDBTreeListClin->setUpdatesEnabled(true);
  ClinDBTerList1->Reload();
  // Shown last, when the tree updates again and the chart has been reloaded.
  if (!failure.isEmpty()) ui::error(failure);
}

void TCartelleEstetica::ColoreTerapia() {
  if (!DSClin || !DSClin->active() || DSClin->isEmpty()) return;
  QColor colour = clinlist::InitialRowColour(*DSClin, ClinDBTerList1->ColourMode() == 1, Source(QStringLiteral("DSOperatori")),
                                             Source(QStringLiteral("DSTipologie")));
  // Without a valid starting colour the chooser opens on white. White is stored only if the user
  // confirms it.
  if (!colour.isValid()) colour = Qt::white;
  if (!ChooseColour(colour, this)) return;
  clinlist::StoreRowColour(*DSClin, colour);
  ClinDBTerList1->Reload();
}

// Tag 1 on the action asks for a new prescription; any other value, or no action, opens the list.
// The flag is set before the dialog opens. Exceptions are passed on, and the toolbar handlers that
// call this show them.
void TCartelleEstetica::PrescriviExecute(QAction* action) {
  const bool closed = !DSAN || !DSAN->active();
  if (closed) SendMain(MsgImpostaControlliClinica, 1007, 0);
  EsteticaPrescrNuova = action && action->property("Tag").toInt() == 1;
  bool changed = false;
  try {
    changed = ApriDialogoEstetica(QStringLiteral("TEsteticaPrescrDlg"), *this);
  } catch (...) {
    AttivaFinestra();
    if (!DSAN || !DSAN->active()) SendMain(MsgImpostaControlliClinica, 1007, 0);
    throw;
  }
  if (changed) {
    CaricaPrescrizioni();
    IsModSection = true;
    AggiornaRiepilogo();
  }
  AttivaFinestra();
  // The state is tested again instead of reusing closed, since the patient set may have been
  // opened or closed while the dialog was up.
  if (!DSAN || !DSAN->active()) SendMain(MsgImpostaControlliClinica, 1007, 0);
}
