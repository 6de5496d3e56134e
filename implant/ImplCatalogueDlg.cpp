/*
 * Builds the catalogue window, with its three linked grids and the label font settings, and the
 * card that edits one implant type. Both work on the same TImplCatalogue: the grids choose the
 * current row, the card edits it, and the catalogue's hooks apply the rules whichever way a change
 * comes in. Edits wait in the dataset's pending row; both done overrides post it on OK or cancel
 * it otherwise, and keep the window open when a check refuses. What was posted or deleted earlier
 * is already committed, and cancelling does not undo it.
 */
#include "ImplCatalogueDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMImpl.h"
#include "Drawing.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "ImplCatalogue.h"
#include "ImplDialogs.h"
#include "ImplantPictures.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// The types' grid: "Prefer." a check box on "1"/"0", "Colore" a cell in the type's colour.
class TImpiantiModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // The base model supplies the raw field value; this override only changes how it is shown. The
  // text of both special columns is blanked, since the check box or the cell's colour already says
  // it.
  QVariant data(const QModelIndex& index, int role) const override {
    const QString f = fieldOf(index);
    if (f == QLatin1String("PREFERRED")) {
      if (role == Qt::CheckStateRole)
        return ds::DataSetModel::data(index, Qt::DisplayRole).toString() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
      if (role == Qt::DisplayRole || role == Qt::EditRole) return QVariant();
    }
    if (f == QLatin1String("COLORE")) {
      const QVariant v = ds::DataSetModel::data(index, Qt::EditRole);
      // A missing colour is shown as white, while 0 is a real colour, black; hence the test for
      // null or empty text before toInt.
      if (role == Qt::BackgroundRole) return v.isNull() || v.toString().isEmpty() ? QColor(Qt::white) : ColorFromWin(v.toInt());
      if (role == Qt::DisplayRole) return QVariant();
    }
    return ds::DataSetModel::data(index, role);
  }
  // Neither special column opens a text editor: the colour is changed on the card, the preference
  // by its check box.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const QString f = fieldOf(index);
    Qt::ItemFlags fl = ds::DataSetModel::flags(index);
    if (f == QLatin1String("COLORE")) return fl & ~Qt::ItemIsEditable;
    if (f == QLatin1String("PREFERRED")) return (fl & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
    return fl;
  }
  // A tick arrives as a CheckStateRole value and goes on to the base as an EditRole write of "1"
  // or "0", the form that data() reads back.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (fieldOf(index) == QLatin1String("PREFERRED") && role == Qt::CheckStateRole)
      return ds::DataSetModel::setData(index, value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"),
                                       Qt::EditRole);
    return ds::DataSetModel::setData(index, value, role);
  }

private:
  QString fieldOf(const QModelIndex& index) const {
    // A column without a field gives an empty name, which matches no special column, so the base
    // model handles it.
    ds::Field* f = columnField(index.column());
    return f ? f->fieldName().toUpper() : QString();
  }
};

struct NamedColor {
  const char* name;
  int value;
};
// The values are in Windows order, with red in the lowest byte: 255 is red and 16711680, which is
// 255 * 65536, is blue. 33023 is 128 * 256 + 255, full red and half green, hence orange.
const NamedColor kColors[] = {{"Nero", 0},           {"Bianco", 16777215}, {"Rosso", 255},      {"Giallo", 65535},
                              {"Verde", 32768},      {"Lime", 65280},      {"Blu", 16711680},   {"Azzurro", 16776960},
                              {"Fucsia", 16711935},  {"Arancio", 33023},   {"Grigio", 8421504}, {"Marrone", 128}};

}  // namespace

// Null selects no entry; it is kept apart because toInt would turn it into 0, which is black. A
// value outside the list gets an entry of its own, which findData finds when the same value comes
// again. Signals are blocked, so that showing a colour is not taken for choosing one.
void SelectColor(QComboBox* box, const QVariant& value) {
  const QSignalBlocker quiet(box);
  const int i = value.isNull() ? -1 : box->findData(value.toInt());
  if (i >= 0) {
    box->setCurrentIndex(i);
    return;
  }
  if (value.isNull()) {
    box->setCurrentIndex(-1);
    return;
  }
  QPixmap swatch(16, 16);
  swatch.fill(ColorFromWin(value.toInt()));
  box->addItem(QIcon(swatch), QStringLiteral("Personalizzato"), value.toInt());
  box->setCurrentIndex(box->count() - 1);
}

QComboBox* MakeColorBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (const NamedColor& c : kColors) {
    QPixmap swatch(16, 16);
    swatch.fill(ColorFromWin(c.value));
    box->addItem(QIcon(swatch), QString::fromUtf8(c.name), c.value);
  }
  return box;
}

// --- "Impostazione Implantologia"

TImpsotazioniDlg::TImpsotazioniDlg(TDMImpl& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("ImpsotazioniDlg"));
  setWindowTitle(QStringLiteral("Impostazione Implantologia"));
  resize(980, 520);
  // The dialog gets datasets of its own on the data module's database and transaction, so moving
  // through the grids does not move the data module's catalogue sets. As a child object the
  // catalogue goes with the dialog.
  Catalogue = new TImplCatalogue(dm.IBMarca->database(), dm.IBMarca->transaction(), this);
  Catalogue->Open();
  auto* lay = new QVBoxLayout(this);

  auto* panel = new QGroupBox(QStringLiteral("Testo identificazione impianti"), this);
  auto* panelLay = new QHBoxLayout(panel);
  ColorFont = MakeColorBox(panel);
  ColorFont->setObjectName(QStringLiteral("ColorFont"));
  SizeFont = new QSpinBox(panel);
  SizeFont->setObjectName(QStringLiteral("SizeFont"));
  SizeFont->setRange(4, 200);
  panelLay->addWidget(new QLabel(QStringLiteral("Colore"), panel));
  panelLay->addWidget(ColorFont);
  panelLay->addWidget(new QLabel(QStringLiteral("Dim. Font"), panel));
  panelLay->addWidget(SizeFont);
  panelLay->addStretch();
  lay->addWidget(panel);
  ds::SqlDataSet* setting = dm.IBSetting;
  if (setting->active() && !setting->isEmpty()) {
    SelectColor(ColorFont, setting->fieldByName(QStringLiteral("COL_FONT")).value());
    ds::FieldBinder::bind(SizeFont, setting, QStringLiteral("SIZE_FONT"));
    // The colour is posted at once.
    connect(ColorFont, &QComboBox::activated, this, [this, setting](int i) {
      // The size editor may already have put the row in edit, so edit is called only from Browse.
      // The post sends the whole row, including a size still pending.
      if (setting->state() == ds::State::Browse) setting->edit();
      setting->fieldByName(QStringLiteral("COL_FONT")).setValue(ColorFont->itemData(i).toInt());
      setting->post();
    });
  } else {
    panel->setEnabled(false);
  }

  auto* grids = new QHBoxLayout;
  // Builds one grid's column and returns its delete button unconnected, because the delete actions
  // are made further down. The insert button makes no checks: for series and types, append runs
  // the set's beforeInsert, which posts a pending parent or stops the insert.
  auto column = [&](const QString& title, QTableView* grid, ds::SqlDataSet* d) {
    auto* box = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(title, this));
    bar->addStretch();
    auto* add = new QToolButton(this);
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Inserisci"));
    auto* del = new QToolButton(this);
    del->setText(QStringLiteral("-"));
    del->setToolTip(QStringLiteral("Elimina"));
    add->setObjectName(d->name() + QStringLiteral("Insert"));
    del->setObjectName(d->name() + QStringLiteral("Delete"));
    bar->addWidget(add);
    bar->addWidget(del);
    box->addLayout(bar);
    box->addWidget(grid);
    grids->addLayout(box, d == Catalogue->IBImpianti ? 3 : 1);
    connect(add, &QToolButton::clicked, this, [d] { d->append(); });
    return del;
  };
  GridMarca = implant::MakeGrid(this, Catalogue->IBMarca, {QStringLiteral("DESCRIZIONE")}, {QStringLiteral("Marca")});
  GridMarca->setObjectName(QStringLiteral("cxGridMarca"));
  GridSerie = implant::MakeGrid(this, Catalogue->IBSerie, {QStringLiteral("DESCRIZIONE")}, {QStringLiteral("Serie")});
  GridSerie->setObjectName(QStringLiteral("cxGridSerie"));
  GridImpianti = new QTableView(this);
  GridImpianti->setObjectName(QStringLiteral("cxGridImpianti"));
  {
    auto* m = new TImpiantiModel(Catalogue->IBImpianti, GridImpianti);
    const QStringList fields{"MODELLO", "SIGLA_IMP", "D_OCC", "LUNGHEZZA", "PREFERRED", "NOTE", "COLORE"};
    const QStringList captions{"Modello", "Sigla", "Diam.", "Lungh.", "Prefer.", "Note", "Colore"};
    m->setColumns(fields);
    for (int i = 0; i < fields.size(); ++i) m->setColumnLabel(fields[i], captions[i]);
    GridImpianti->setModel(m);
    connect(m, &ds::DataSetModel::errorOccurred, this, [](const QString& e) {
      if (!e.isEmpty()) ui::error(e);
    });
    GridImpianti->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridImpianti->verticalHeader()->hide();
    // Connected after setModel, which gives the view a new selection model. The grid's current row
    // becomes the dataset's, which the card and the deletes act on; a move to the row already
    // current is skipped.
    connect(GridImpianti->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [m](const QModelIndex& now) {
      if (now.isValid() && m->currentRow() != now.row()) m->setCurrentRow(now.row());
    });
    connect(GridImpianti, &QTableView::doubleClicked, this, [this] { ShowCard(); });
  }
  QToolButton* delMarca = column(QStringLiteral("Marche"), GridMarca, Catalogue->IBMarca);
  QToolButton* delSerie = column(QStringLiteral("Serie"), GridSerie, Catalogue->IBSerie);
  QToolButton* delImpianto = column(QStringLiteral("Impianti"), GridImpianti, Catalogue->IBImpianti);
  lay->addLayout(grids, 1);

  // The deletes, each after its question.
  ActionDelMarca = new QAction(QStringLiteral("Elimina Marca"), this);
  ActionDelSerie = new QAction(QStringLiteral("Elimina Serie"), this);
  ActionDelImpianto = new QAction(QStringLiteral("Elimina impianto"), this);
  ActionDelMarca->setObjectName(QStringLiteral("ActionDelMarca"));
  ActionDelSerie->setObjectName(QStringLiteral("ActionDelSerie"));
  ActionDelImpianto->setObjectName(QStringLiteral("ActionDelImpianto"));
  TImplCatalogue* cat = Catalogue;
  // The question names the current row, so an empty set returns first. The dialog's cancel cannot
  // bring the rows back, as each delete is committed at once.
  connect(ActionDelMarca, &QAction::triggered, this, [cat] {
    if (cat->IBMarca->isEmpty()) return;
    if (ui::confirm(QStringLiteral("Eliminare la marca e tutti gli impianti di ") +
                    cat->IBMarca->fieldByName(QStringLiteral("DESCRIZIONE")).asString()))
      cat->EliminaMarca();
  });
  connect(ActionDelSerie, &QAction::triggered, this, [cat] {
    if (cat->IBSerie->isEmpty()) return;
    if (ui::confirm(QStringLiteral("Eliminare la serie di impianti ") +
                    cat->IBSerie->fieldByName(QStringLiteral("DESCRIZIONE")).asString()))
      cat->EliminaSerie();
  });
  connect(ActionDelImpianto, &QAction::triggered, this, [cat] {
    if (cat->IBImpianti->isEmpty()) return;
    if (ui::confirm(QStringLiteral("Eliminare l'impinato ") + cat->IBImpianti->fieldByName(QStringLiteral("MODELLO")).asString()))
      cat->EliminaImpianto();
  });
  connect(delMarca, &QToolButton::clicked, ActionDelMarca, &QAction::trigger);
  connect(delSerie, &QToolButton::clicked, ActionDelSerie, &QAction::trigger);
  connect(delImpianto, &QToolButton::clicked, ActionDelImpianto, &QAction::trigger);
  PopupMenu = new QMenu(this);
  PopupMenu->addActions({ActionDelMarca, ActionDelSerie, ActionDelImpianto});
  for (QTableView* g : {GridMarca, GridSerie, GridImpianti}) {
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
      // Only the presence of a brand is tested here; with no series or type below it, the action
      // itself returns without a question.
      const bool rows = !Catalogue->IBMarca->isEmpty();
      for (QAction* a : PopupMenu->actions()) a->setEnabled(rows);
      PopupMenu->exec(g->viewport()->mapToGlobal(p));
    });
  }

  const ui::OkCancelButtons b = ui::MakeOkCancel(this, false);
  BtnImpianto = new QPushButton(QStringLiteral("Impianto"), this);
  BtnImpianto->setObjectName(QStringLiteral("BtnImpianto"));
  BtnImpianto->setToolTip(QStringLiteral("Schede dettagliate impianti"));
  lay->addLayout(ui::OkCancelRow(b, {BtnImpianto}));
  connect(BtnImpianto, &QPushButton::clicked, this, [this] { ShowCard(); });
  connect(b.ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A type needs a series for its keys, so the card is refused until there is one. With a series but
// no types, the card opens on a newly appended row.
void TImpsotazioniDlg::ShowCard() {
  if (Catalogue->IBSerie->isEmpty()) {
    ui::showMessage(QStringLiteral("Inserire prima la marca e la serie dell'impianto"));
    return;
  }
  if (Catalogue->IBImpianti->isEmpty()) Catalogue->IBImpianti->append();
  TSchedaImpinantoDlg card(*Catalogue, this);
  card.exec();
}

// OK, cancel, Escape and closing the window all end here. Returning without the base call keeps
// the dialog open, so a refused row can be corrected with its edits still pending.
void TImpsotazioniDlg::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Catalogue->PostPending();
    } catch (const ds::Abort&) {
      return;  // the refusal was shown; the dialog stays
    }
  } else {
    Catalogue->CancelPending();
  }
  QDialog::done(result);
}

// --- "Scheda Impianto"

TSchedaImpinantoDlg* TSchedaImpinantoDlg::Current = nullptr;

TSchedaImpinantoDlg::TSchedaImpinantoDlg(TImplCatalogue& catalogue, QWidget* parent) : QDialog(parent), m_cat(catalogue) {
  setObjectName(QStringLiteral("SchedaImpinantoDlg"));
  setWindowTitle(QStringLiteral("Scheda Impianto"));
  ds::SqlDataSet* d = m_cat.IBImpianti;
  auto* lay = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  // Typed text may still be waiting in an editor made here, which is why OK, "&Nuovo" and the
  // arrows call CommitEditors before they check the row.
  auto edit = [&](const char* name, const char* caption, const char* field) {
    auto* e = new QLineEdit(this);
    implant::BindEditor(e, d, field, QString::fromUtf8(caption));
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromUtf8(caption), e);
    return e;
  };
  edit("EditSigla", "Sigla", "SIGLA_IMP");
  edit("EditModello", "Modello", "MODELLO");
  // Digits, an optional comma and up to two decimals.
  static const QRegularExpression mask(QStringLiteral("[0-9]*,?[0-9]{0,2}"));
  // With this mask 3,75 can be typed, while 3.75 and 3,755 cannot.
  edit("EditDiametro", "Diametro", "D_OCC")->setValidator(new QRegularExpressionValidator(mask, this));
  edit("EditLunghezza", "Lunghezza", "LUNGHEZZA")->setValidator(new QRegularExpressionValidator(mask, this));
  edit("EditSuperf", "Superfice", "SUPERF");
  auto* note = new QPlainTextEdit(this);
  note->setObjectName(QStringLiteral("MemoNote"));
  note->setMaximumHeight(70);
  ds::FieldBinder::bind(note, d, QStringLiteral("NOTE"));
  form->addRow(QStringLiteral("Note"), note);
  ColorProfilo = MakeColorBox(this);
  ColorProfilo->setObjectName(QStringLiteral("ColorProfilo"));
  form->addRow(QStringLiteral("Colore Profilo"), ColorProfilo);
  // The colour box is not bound to its field, so it is read again whenever the set scrolls; on an
  // empty set it keeps its last state.
  auto refreshColor = [this, d] {
    if (d->active() && !d->isEmpty()) SelectColor(ColorProfilo, d->fieldByName(QStringLiteral("COLORE")).value());
  };
  refreshColor();
  connect(d, &ds::DataSet::scrolled, this, refreshColor);
  connect(ColorProfilo, &QComboBox::activated, this, [this, d](int i) {
    // The choice stays in the pending row until the next post or cancel; unlike the font colour,
    // it is not posted at once.
    if (d->state() == ds::State::Browse) d->edit();
    d->fieldByName(QStringLiteral("COLORE")).setValue(ColorProfilo->itemData(i).toInt());
  });
  auto* pref = new QCheckBox(QStringLiteral("Preferiti"), this);
  pref->setObjectName(QStringLiteral("CBPreferiti"));
  ds::FieldBinder::bind(pref, d, QStringLiteral("PREFERRED"));
  form->addRow(QString(), pref);
  edit("EditCodice", "Codice interno", "SIGLA_IMP");
  left->addLayout(form);
  auto* nav = new QHBoxLayout;
  for (auto [name, text, tip] : {std::tuple{"BtnPrior", "<", "Precedente"}, {"BtnNext", ">", "Successivo"}, {"BtnDelete", "-", "Elimina"}}) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromUtf8(tip));
    nav->addWidget(b);
    const QString n = QString::fromLatin1(name);
    // The delete skips the checks, since the row goes anyway. The arrows first bring typed text
    // into the row and then validate, which also posts it; a refusal keeps the card on the same
    // row. The picture is shown again at the end, as the preview is not bound to the dataset.
    connect(b, &QToolButton::clicked, this, [this, d, n] {
      if (n == QLatin1String("BtnDelete")) {
        if (!d->isEmpty() && ui::confirm(QStringLiteral("Eliminare l'impinato ") + d->fieldByName(QStringLiteral("MODELLO")).asString()))
          m_cat.EliminaImpianto();
      } else {
        implant::CommitEditors(this);
        const QString why = m_cat.ValidaScheda();
        if (!why.isEmpty()) return ui::showMessage(why);
        n == QLatin1String("BtnPrior") ? d->prior() : d->next();
      }
      ShowPicture();
    });
  }
  nav->addStretch();
  left->addLayout(nav);
  lay->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  Preview = new QLabel(this);
  Preview->setObjectName(QStringLiteral("Image1"));
  Preview->setFixedSize(120, 240);
  Preview->setAlignment(Qt::AlignCenter);
  Preview->setFrameShape(QFrame::StyledPanel);
  right->addWidget(Preview);
  auto button = [&](const char* name, const char* text, const char* tip) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(tip));
    right->addWidget(b);
    return b;
  };
  BtnImmagine = button("BtnImmagine", "&Immagine", "Associa un'immagine all'impianto");
  BtnPredefinita = button("BtnPredefinita", "...", "Carica Immagine predefinita");
  BtnNuovo = button("BtnNuovo", "&Nuovo", "Crea la scheda di un nuovo impianto");
  right->addStretch();
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("BtnOk"));
  auto* cancel = new QPushButton(QStringLiteral("&Annulla"), this);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  right->addWidget(ok);
  right->addWidget(cancel);
  lay->addLayout(right);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnImmagine, &QPushButton::clicked, this, [this] {
    const QString file = ui::openFileName(QString(), QStringLiteral("Immagini (*.png *.bmp *.jpg *.jpeg *.gif *.tif *.tiff)"),
                                          QStringLiteral("Immagine dell'impianto"));
    if (!file.isEmpty()) CaricaImmagine(file);
  });
  connect(BtnPredefinita, &QPushButton::clicked, this, [this] {
    m_cat.ImmaginePredefinita();
    ShowPicture();
  });
  connect(BtnNuovo, &QPushButton::clicked, this, [this] {
    implant::CommitEditors(this);
    // NuovoImpianto posts the current type before it starts the new row, so a later cancel drops
    // only the new one.
    const QString why = m_cat.NuovoImpianto();
    if (!why.isEmpty()) return ui::showMessage(why);
    ShowPicture();
  });
  ShowPicture();
  Current = this;
}

TSchedaImpinantoDlg::~TSchedaImpinantoDlg() {
  // If another card has been built since, the pointer belongs to that one and is left alone.
  if (Current == this) Current = nullptr;
}

void TSchedaImpinantoDlg::CaricaImmagine(const QString& file) {
  const QString why = m_cat.ImmagineDaFile(file);
  // After a refusal the field still holds the former picture, so showing it again fits both
  // outcomes.
  if (!why.isEmpty()) ui::error(why);
  ShowPicture();
}

void TSchedaImpinantoDlg::ShowPicture() {
  ds::SqlDataSet* d = m_cat.IBImpianti;
  QImage pic;
  // fromData tells the format from the bytes, so the PNG made from a file and the BMP default both
  // load; an empty or unreadable field leaves a blank preview.
  if (d->active() && !d->isEmpty()) pic = QImage::fromData(d->fieldByName(QStringLiteral("BITMAP")).asBytes());
  // Scaled to fit inside 120 by 240 with its shape kept: 100 by 400 becomes 60 by 240.
  Preview->setPixmap(pic.isNull() ? QPixmap()
                                  : QPixmap::fromImage(pic.scaled(Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TSchedaImpinantoDlg::done(int result) {
  if (result == QDialog::Accepted) {
    implant::CommitEditors(this);
    // ValidaScheda posts the row when it passes, so nothing else is needed to save it; when it
    // refuses, the card stays open.
    const QString why = m_cat.ValidaScheda();
    if (!why.isEmpty()) return ui::showMessage(why);
  } else if (m_cat.IBImpianti->state() != ds::State::Browse && m_cat.IBImpianti->active()) {
    // Only the row still pending is dropped; types posted earlier through the arrows or "&Nuovo"
    // stay.
    m_cat.IBImpianti->cancel();
  }
  QDialog::done(result);
}
