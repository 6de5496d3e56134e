/*
 * Two dialogs over configuration tables: one maintains the small icons, the other the highlight
 * styles of the treatments. Both show a data module dataset through a grid model, and the grid
 * selection moves the dataset, so the commands act on its current row. The icon dialog changes the
 * table through store and Elimina, which commit on success. The style dialog also binds three
 * pickers to the settings row; fillPickers has to run after styles are added or removed, and
 * AggiornaEsempio redraws the sample whenever the current style changes. The datasets outlive the
 * dialogs, so each destructor detaches its model.
 */
#include "IconeDlgs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "Drawing.h"
#include "DMCltNote.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "IconStyles.h"
#include "Named.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Draws the icon kept in the cell (icon-file bytes) in place of its text.
class TIconDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base paint is not called, otherwise the raw bytes would be drawn as text. Bytes that give
  // no image leave the cell empty.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QImage img = ReadIconStream(index.data(Qt::EditRole).toByteArray());
    if (img.isNull()) return;
    // Two pixels from the left and centred vertically: in a row 30 high the icon starts 7 pixels
    // down. The size matches the 16x16 that store writes.
    const QRect r(option.rect.left() + 2, option.rect.top() + (option.rect.height() - 16) / 2, 16, 16);
    p->drawImage(r, img);
  }
};

// The colour of a Windows colour value as a swatch.
class TColourDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int v = index.data(Qt::EditRole).toInt();
    // Zero counts as "no colour set", as it does in AggiornaEsempio, so no swatch is drawn.
    if (v == 0) return;
    p->fillRect(option.rect.adjusted(2, 2, -2, -2), ColorFromWin(v));
  }
};

}  // namespace

// ------------------------------------------------------------------ icons

TIconeImpDlg::TIconeImpDlg(TDMClt& dm, int mode, QWidget* parent) : QDialog(parent), m_dm(dm), m_mode(mode) {
  setObjectName(QStringLiteral("TIconeImpDlg"));
  setWindowTitle(QStringLiteral("Personalizzione Icone"));
  // Mode 1 works on the category icons, any other mode on the treatment icons. Only the latter are
  // given a VIEW_ORDER column below.
  IBIcone = mode == 1 ? dmshared::IBIcone_AN(dm) : dmshared::IBIcone(dm);
  // A dataset in the middle of an edit is left open, so that the pending change is not lost.
  if (IBIcone->active() && !IBIcone->isEditing()) IBIcone->close();  // read afresh
  if (!IBIcone->active()) IBIcone->open();
  m_model = new ds::DataSetModel(IBIcone, this);
  m_model->setColumns(mode == 1 ? QStringList{"SIGLA", "IMMAGINE"} : QStringList{"SIGLA", "IMMAGINE", "VIEW_ORDER"});
  m_model->setColumnLabel(QStringLiteral("SIGLA"), QStringLiteral("Sigla"));
  m_model->setColumnLabel(QStringLiteral("IMMAGINE"), QStringLiteral("Icona"));
  m_model->setColumnLabel(QStringLiteral("VIEW_ORDER"), QStringLiteral("Ordine"));
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setModel(m_model);
  // IMMAGINE is column 1 in both column lists; the delegate index must follow if the lists change.
  cxGrid1->setItemDelegateForColumn(1, new TIconDelegate(cxGrid1));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Category icons cannot be edited in the grid, because their codes are assigned and renumbered
  // by this dialog.
  cxGrid1->setEditTriggers(mode == 1 ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked);
  // Keeps the dataset on the selected row; Modifica and Elimina use the current record and not the
  // selection.
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) m_model->setCurrentRow(i.row()); });
  connect(m_model, &ds::DataSetModel::errorOccurred, this, [](const QString& e) { if (!e.isEmpty()) ui::error(e); });
  LabelHint = new QLabel(QStringLiteral("Scegliere solo file icone (*.ico) dim max") +
                             (mode == 1 ? QStringLiteral(" 16x16 o 32x32") : QString()),
                         this);
  LabelHint->setObjectName(QStringLiteral("LabelHint"));
  BtnAggiungi = ui::Named<QPushButton>("BtnAggiungi", QStringLiteral("Aggiungi"), this);
  BtnModifica = ui::Named<QPushButton>("BtnModifica", QStringLiteral("Modifica"), this);
  BtnElimina = ui::Named<QPushButton>("BtnElimina", QStringLiteral("Elimina"), this);
  BtnEsci = ui::Named<QPushButton>("BtnEsci", QStringLiteral("Esci"), this);
  // An empty name means the user cancelled, and the click handlers then do nothing. Held in a
  // function member so that it can be replaced.
  ChooseIcon = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Icona (*.ico)")); };
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] {
    const QString f = ChooseIcon();
    if (!f.isEmpty()) Aggiungi(f);
  });
  connect(BtnModifica, &QPushButton::clicked, this, [this] {
    const QString f = ChooseIcon();
    if (!f.isEmpty()) Modifica(f);
  });
  connect(BtnElimina, &QPushButton::clicked, this, [this] { Elimina(); });
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BtnAggiungi, BtnModifica, BtnElimina}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(BtnEsci);
  auto* l = new QVBoxLayout(this);
  l->addWidget(cxGrid1);
  l->addWidget(LabelHint);
  l->addLayout(buttons);
  resize(420, 420);
}

// The model is a child object and is destroyed only after this body, while the dataset lives on in
// the data module; detaching ends the link between them at a defined point.
TIconeImpDlg::~TIconeImpDlg() { m_model->setDataSet(nullptr); }

// Shared by adding and replacing. The image is read and converted before the dataset is touched,
// so an unreadable file changes nothing. Returns true only once the row is posted and committed.
bool TIconeImpDlg::store(const QString& file, bool append) {
  QImageReader reader(file, "ico");
  // A single read, so of an icon file holding several sizes only the first image is taken.
  QImage img = reader.read();
  if (img.isNull()) {
    ui::showMessage(QStringLiteral("Il file %1 non è un'icona leggibile").arg(file));
    return false;
  }
  // Each stored icon is exactly 16x16. The proportions are not kept: an image of 32x16 is squeezed
  // to a square.
  img = img.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QByteArray bytes = IconStream(img);
  try {
    if (append) {
      QStringList used;
      int order = 0;
      // One pass collects the codes in use and the highest order, before append moves to a new
      // record.
      for (IBIcone->first(); !IBIcone->eof(); IBIcone->next()) {
        used << IBIcone->fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
        if (m_mode == 0) order = std::max(order, IBIcone->fieldByName(QStringLiteral("VIEW_ORDER")).asInteger());
      }
      IBIcone->append();
      IBIcone->fieldByName(QStringLiteral("SIGLA"))
          .setAsString(m_mode == 1 ? chart::NextCategoryIconCode(used) : chart::NextTreatmentIconCode(used));
      // The new icon goes last: with orders 1, 2 and 5 it gets 6, and in an empty table it gets 1.
      if (m_mode == 0) IBIcone->fieldByName(QStringLiteral("VIEW_ORDER")).setAsInteger(order + 1);
    } else {
      // Replacing needs a current record; only its image is changed, while code and order stay.
      if (IBIcone->isEmpty()) return false;
      IBIcone->edit();
    }
    IBIcone->fieldByName(QStringLiteral("IMMAGINE")).setAsBytes(bytes);
    IBIcone->post();
    // commitRetaining makes the change permanent but keeps the transaction context, so datasets
    // open on it need not be reopened.
    dmshared::ConfigTransaction(m_dm)->commitRetaining();
  } catch (const ds::Abort&) {
    // An Abort ends the operation without a message, unlike the other exceptions. In both cases
    // the open record is cancelled so that the dataset does not stay in edit state.
    if (IBIcone->isEditing()) IBIcone->cancel();
    return false;
  } catch (const std::exception& e) {
    if (IBIcone->isEditing()) IBIcone->cancel();
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

bool TIconeImpDlg::Aggiungi(const QString& file) { return store(file, true); }
bool TIconeImpDlg::Modifica(const QString& file) { return store(file, false); }

// Deletes the current icon. In mode 1 it also closes the gap in the codes, and deletion and
// renumbering are committed or rolled back together.
bool TIconeImpDlg::Elimina() {
  if (!IBIcone->active() || IBIcone->isEmpty()) return false;
  const QString code = IBIcone->fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
  bool number = false;
  const int n = code.toInt(&number);
  // A category code that is not a number is protected too, just like the numbers below
  // kPredefinedCategoryIcons.
  if (m_mode == 1 && (!number || n < chart::kPredefinedCategoryIcons)) {
    ui::showMessage(QStringLiteral("Impossibile cancellare le icone predefinite"));
    return false;
  }
  // Remembered before the removal, to select a neighbouring row afterwards.
  const int place = IBIcone->recNo();
  try {
    IBIcone->remove();
    if (m_mode == 1) {
      // The codes run 0, 1, 2 … in their numeric order, with no gap.
      QStringList codes;
      // All codes are collected before any is changed, since the updates below go past the
      // dataset.
      for (IBIcone->first(); !IBIcone->eof(); IBIcone->next())
        codes << IBIcone->fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      const QStringList wanted = chart::CategoryIconCodes(int(codes.size()));
      db::Query q(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm));
      q.setSQL(QStringLiteral("update ICONE_AN set SIGLA = :NUOVA where SIGLA = :VECCHIA"));
      // Only rows out of place are updated. If the codes left are 0, 1, 2, 4 and the wanted ones
      // 0, 1, 2, 3, the first three are skipped and 4 becomes 3. Working upwards, the wanted code
      // has already been freed when it is assigned.
      for (int i = 0; i < codes.size(); ++i) {
        if (codes[i] == wanted[i]) continue;
        q.bind(QStringLiteral("NUOVA"), wanted[i]);
        q.bind(QStringLiteral("VECCHIA"), codes[i]);
        q.execute();
      }
      // The query changed the table behind the dataset, which must be reopened to show the new
      // codes.
      IBIcone->close();
      IBIcone->open();
    }
    dmshared::ConfigTransaction(m_dm)->commitRetaining();
  } catch (const std::exception& e) {
    // Undoes the deletion together with any codes already renamed, then the dataset is reopened to
    // show the restored rows.
    dmshared::ConfigTransaction(m_dm)->rollbackRetaining();
    IBIcone->close();
    IBIcone->open();
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  // Goes to the row that moved into the deleted place. After deleting row 5 of 5, min(5, 4)
  // selects row 4, the new last one.
  if (!IBIcone->isEmpty()) IBIcone->setRecNo(std::min(place, IBIcone->recordCount()));
  return true;
}

// ------------------------------------------------------------------ highlight styles

TAspettoPrestazioniDlg::TAspettoPrestazioniDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TAspettoPrestazioniDlg"));
  setWindowTitle(QStringLiteral("Stili di evidenziazione delle prestazioni"));
  ds::SqlDataSet* styles = dmshared::IBAspetto(dm);
  if (styles->active() && !styles->isEditing()) styles->close();  // read afresh
  if (!styles->active()) styles->open();
  // The pickers are bound to this settings dataset further down, so it has to be open by then.
  if (!dmshared::IBIMP_CLIN(dm)->active()) dmshared::IBIMP_CLIN(dm)->open();
  m_model = new ds::DataSetModel(styles, this);
  m_model->setColumns({QStringLiteral("DESCRIZIONE"), QStringLiteral("COLOREFONDO"), QStringLiteral("COLORETESTO"),
                       QStringLiteral("BOLD")});
  m_model->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione"));
  m_model->setColumnLabel(QStringLiteral("COLOREFONDO"), QStringLiteral("Sfondo"));
  m_model->setColumnLabel(QStringLiteral("COLORETESTO"), QStringLiteral("Testo"));
  m_model->setColumnLabel(QStringLiteral("BOLD"), QStringLiteral("Grassetto"));
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setModel(m_model);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Columns 1 and 2 are COLOREFONDO and COLORETESTO in the list above. The double-click handler
  // below relies on the same positions, with column 1 meaning the background.
  cxGrid1->setItemDelegateForColumn(1, new TColourDelegate(cxGrid1));
  cxGrid1->setItemDelegateForColumn(2, new TColourDelegate(cxGrid1));
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  connect(m_model, &ds::DataSetModel::errorOccurred, this, [](const QString& e) { if (!e.isEmpty()) ui::error(e); });
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) m_model->setCurrentRow(i.row());
  });
  connect(cxGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.column() == 1 || i.column() == 2) ScegliColore(i.column() == 1);
  });
  BtnInsert = ui::Named<QPushButton>("BtnInsert", QStringLiteral("+"), this);
  BtnDelete = ui::Named<QPushButton>("BtnDelete", QStringLiteral("-"), this);
  BtnSfondo = ui::Named<QPushButton>("BtnSfondo", QStringLiteral("Sfondo..."), this);
  BtnTesto = ui::Named<QPushButton>("BtnTesto", QStringLiteral("Testo..."), this);
  CheckBold = new QCheckBox(QStringLiteral("Grassetto"), this);
  CheckBold->setObjectName(QStringLiteral("CheckBold"));
  ds::FieldBinder::bind(CheckBold, styles, QStringLiteral("BOLD"));
  LabelTest = new QLabel(QStringLiteral("TEST Evidenzia"), this);
  LabelTest->setObjectName(QStringLiteral("LabelTest"));
  // Without it the label would not paint its palette background, and the sample would show no fill
  // colour.
  LabelTest->setAutoFillBackground(true);
  LabelTest->setMinimumHeight(28);
  ComboEsclusa = new QComboBox(this);
  ComboEsclusa->setObjectName(QStringLiteral("ComboEsclusa"));
  ComboFatte = new QComboBox(this);
  ComboFatte->setObjectName(QStringLiteral("ComboFatte"));
  ComboNonAccettate = new QComboBox(this);
  ComboNonAccettate->setObjectName(QStringLiteral("ComboNonAccettate"));
  // Filled before the binders are attached, so that the stored style ids have items to match.
  fillPickers();
  ds::FieldBinder::bind(ComboEsclusa, dmshared::IBIMP_CLIN(dm), QStringLiteral("ID_ESCLUSA"));
  ds::FieldBinder::bind(ComboFatte, dmshared::IBIMP_CLIN(dm), QStringLiteral("ID_STILEFATTE"));
  ds::FieldBinder::bind(ComboNonAccettate, dmshared::IBIMP_CLIN(dm), QStringLiteral("ID_NONACCETTATA"));
  BtnOk = ui::Named<QPushButton>("BtnOk", QStringLiteral("&OK"), this);
  BtnCancel = ui::Named<QPushButton>("BtnCancel", QStringLiteral("&Annulla"), this);
  // Takes the starting colour and returns the chosen one in the same argument; on cancel it
  // returns false and leaves the argument alone.
  ChooseColour = [this](QColor& c) {
    const QColor chosen = QColorDialog::getColor(c, this);
    if (!chosen.isValid()) return false;
    c = chosen;
    return true;
  };
  // Wraps a click handler because an exception must not escape into Qt's event loop. An Abort is
  // dropped silently, anything else is shown to the user.
  auto guarded = [](std::function<void()> fn) {
    return [fn] {
      try {
        fn();
      } catch (const ds::Abort&) {
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    };
  };
  connect(BtnInsert, &QPushButton::clicked, this, guarded([this] { Nuovo(); }));
  connect(BtnDelete, &QPushButton::clicked, this, guarded([this] {
            if (!dmshared::IBAspetto(m_dm)->isEmpty()) dmshared::IBAspetto(m_dm)->remove();
            // Refilled after the removal, so that the deleted style can no longer be picked.
            fillPickers();
          }));
  connect(BtnSfondo, &QPushButton::clicked, this, guarded([this] { ScegliColore(true); }));
  connect(BtnTesto, &QPushButton::clicked, this, guarded([this] { ScegliColore(false); }));
  connect(BtnOk, &QPushButton::clicked, this, &TAspettoPrestazioniDlg::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &TAspettoPrestazioniDlg::reject);
  // The sample follows both a move to another style and a change in the current one.
  connect(styles, &ds::DataSet::scrolled, this, [this] { AggiornaEsempio(); });
  connect(styles, &ds::DataSet::rowChanged, this, [this] { AggiornaEsempio(); });

  auto* row = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(BtnInsert), static_cast<QWidget*>(BtnDelete),
                     static_cast<QWidget*>(BtnSfondo), static_cast<QWidget*>(BtnTesto), static_cast<QWidget*>(CheckBold)})
    row->addWidget(w);
  row->addStretch();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Stile Prestazioni Escluse preventivo"), ComboEsclusa);
  form->addRow(QStringLiteral("Stile Prestazioni Fatte"), ComboFatte);
  form->addRow(QStringLiteral("Stile Prestazioni non accettate"), ComboNonAccettate);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LabelTest, 1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(cxGrid1);
  l->addLayout(row);
  l->addLayout(form);
  l->addLayout(buttons);
  resize(560, 460);
  // Draws the sample for the style that is current at opening, before any signal has arrived.
  AggiornaEsempio();
}

TAspettoPrestazioniDlg::~TAspettoPrestazioniDlg() { m_model->setDataSet(nullptr); }

// Rebuilds the three pickers from the style table. The table is walked once per picker, so the
// position of the shared dataset is saved first and restored at the end.
void TAspettoPrestazioniDlg::fillPickers() {
  ds::SqlDataSet* styles = dmshared::IBAspetto(m_dm);
  const ds::Bookmark b = styles->bookmark();
  for (QComboBox* c : {ComboEsclusa, ComboFatte, ComboNonAccettate}) {
    const QVariant current = c->currentData();
    // Clearing and filling change the current index several times; the blocked signals keep these
    // steps from being taken for choices of the user.
    const QSignalBlocker block(c);
    c->clear();
    // The first item is blank and stands for no style.
    c->addItem(QString(), QVariant());
    for (styles->first(); !styles->eof(); styles->next())
      c->addItem(styles->fieldByName(QStringLiteral("DESCRIZIONE")).asString(),
                 styles->fieldByName(QStringLiteral("ID")).asString());
    // If the chosen style no longer exists, findData gives -1 and max turns it into 0, the blank
    // item.
    c->setCurrentIndex(std::max(0, c->findData(current)));
  }
  if (styles->bookmarkValid(b)) styles->gotoBookmark(b);
  // The pickers show the stored choices again.
  for (QComboBox* c : {ComboEsclusa, ComboFatte, ComboNonAccettate})
    for (auto* binder : c->findChildren<ds::FieldBinder*>()) binder->refresh();
}

void TAspettoPrestazioniDlg::Nuovo() {
  ds::SqlDataSet* styles = dmshared::IBAspetto(m_dm);
  // A pending edit is posted first, because the walk below leaves the current record.
  if (styles->isEditing()) styles->post();
  QStringList used;
  for (styles->first(); !styles->eof(); styles->next()) used << styles->fieldByName(QStringLiteral("ID")).asString();
  const QString id = chart::NextStyleId(used);
  // An empty id means that no free one is left, and nothing is appended.
  if (id.isEmpty()) {
    ui::showMessage(QStringLiteral("Tutte le sigle degli stili sono già usate"));
    return;
  }
  styles->append();
  styles->fieldByName(QStringLiteral("ID")).setAsString(id);
  styles->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("<Descrizione>"));
  // Posted at once with a placeholder description, so that fillPickers finds the new style in the
  // table; the user can rename it in the grid.
  styles->post();
  fillPickers();
}

// Changes one colour of the current style, the background when sfondo is true and the text
// otherwise. The present colour is offered as the starting point, and cancelling leaves the record
// untouched.
void TAspettoPrestazioniDlg::ScegliColore(bool sfondo) {
  ds::SqlDataSet* styles = dmshared::IBAspetto(m_dm);
  if (!styles->active() || styles->isEmpty()) return;
  const QString field = sfondo ? QStringLiteral("COLOREFONDO") : QStringLiteral("COLORETESTO");
  QColor c = ColorFromWin(styles->fieldByName(field).asInteger());
  if (!ChooseColour(c)) return;
  // The record may already be in edit, for instance after a change to the bold box; the post below
  // then saves both changes.
  if (!styles->isEditing()) styles->edit();
  styles->fieldByName(field).setAsInteger(WinFromColor(c));
  styles->post();
}

void TAspettoPrestazioniDlg::AggiornaEsempio() {
  // Guards against re-entry, should a dataset signal arrive while the sample is being updated.
  if (m_refreshing) return;
  m_refreshing = true;
  // Starts from the dialog's own palette and font each time, so nothing of the previous style
  // remains and a colour of 0 falls back to the normal one.
  QPalette pal = palette();
  QFont font = this->font();
  font.setBold(false);
  ds::SqlDataSet* styles = dmshared::IBAspetto(m_dm);
  if (styles->active() && !styles->isEmpty()) {
    const int back = styles->fieldByName(QStringLiteral("COLOREFONDO")).asInteger();
    const int text = styles->fieldByName(QStringLiteral("COLORETESTO")).asInteger();
    if (back != 0) pal.setColor(QPalette::Window, ColorFromWin(back));
    if (text != 0) pal.setColor(QPalette::WindowText, ColorFromWin(text));
    // Bold is stored as the text "1"; any other value, an empty one included, gives normal weight.
    font.setBold(styles->fieldByName(QStringLiteral("BOLD")).asString() == QLatin1String("1"));
  }
  LabelTest->setPalette(pal);
  LabelTest->setFont(font);
  m_refreshing = false;
}

// Posts the open style and then the settings row. If either post fails the dialog stays open, so
// the user can correct the entry and nothing typed is lost.
void TAspettoPrestazioniDlg::accept() {
  try {
    if (dmshared::IBAspetto(m_dm)->isEditing()) dmshared::IBAspetto(m_dm)->post();
    if (dmshared::IBIMP_CLIN(m_dm)->isEditing()) dmshared::IBIMP_CLIN(m_dm)->post();
  } catch (const ds::Abort&) {
    return;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QDialog::accept();
}

void TAspettoPrestazioniDlg::reject() {
  // Only an edit still open is dropped; styles already posted, such as a new one or a chosen
  // colour, are not touched here.
  if (dmshared::IBAspetto(m_dm)->isEditing()) dmshared::IBAspetto(m_dm)->cancel();
  if (dmshared::IBIMP_CLIN(m_dm)->isEditing()) dmshared::IBIMP_CLIN(m_dm)->post();  // the settings row is kept in any case
  QDialog::reject();
}
