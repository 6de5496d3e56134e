#include "ProdotFrame.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMMag.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "FornitoriF.h"
#include "ImageData.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "StockNavigator.h"
#include "VisProdotti.h"

namespace stock {

namespace {

const char* const kGrid = "cxDBVerticalGrid1";

}  // namespace

// ---------------------------------------------------------------- TProdotFrame

TProdotFrame::TProdotFrame(TDMMag& d, QWidget* parent) : QWidget(parent), dm(d) {
  setObjectName(QStringLiteral("ProdotFrame"));
  ds::SqlDataSet& p = dm.IBProd;
  using N = TStockNavigator;
  DBNavigator = new TStockNavigator(&p,
                                    {{N::First, QStringLiteral("Primo Prodotto")},
                                     {N::Prior, QStringLiteral("Prodotto precedente")},
                                     {N::Next, QStringLiteral("Prodotto successivo")},
                                     {N::Last, QStringLiteral("Ultimo Prodotto")},
                                     {N::Insert, QStringLiteral("Nuovo")},
                                     {N::Delete, QStringLiteral("Elimina")},
                                     {N::Post, QStringLiteral("Salva")},
                                     {N::Cancel, QStringLiteral("Annulla variazioni")}},
                                    this);
  DBNavigator->setObjectName(QStringLiteral("DBNavigator1"));
  BtnSalvaContinua = new QPushButton(QStringLiteral("&Salva e continua"), this);
  BtnSalvaContinua->setObjectName(QStringLiteral("BtnSalvaContinua"));
  BtnSalvaContinua->setToolTip(QStringLiteral("Salva il carico corrente e continua \r\ncon una nuova introduzione"));
  connect(BtnSalvaContinua, &QPushButton::clicked, this, &TProdotFrame::SalvaContinua);

  auto* g = new ui::PropertyGrid(&p, this, QString::fromLatin1(kGrid));
  cxDBVerticalGrid1 = g;
  using K = ui::PropertyEditor;
  const QString dati = QStringLiteral("Dati prodotto"), sit = QStringLiteral("Situazione magazzino");
  g->addCategory(QStringLiteral("CategoryDati"), dati);
  g->addCategory(QStringLiteral("CategorySituazione"), sit);
  const auto row = [&](const char* field, const char* caption, K kind, ui::PropertyRowOptions o = {}) {
    o.category = o.category.isEmpty() ? QStringLiteral("CategoryDati") : o.category;
    return g->addRow(QString::fromLatin1(field), QString::fromUtf8(caption), kind, o);
  };
  const auto lookup = [&](const char* field, const char* caption, ds::DataSet& list, const char* key, const char* text,
                          const QString& hint) {
    ui::PropertyRowOptions o;
    o.items = LookupItems(list, QString::fromLatin1(key), QString::fromLatin1(text));
    o.ellipsis = !hint.isNull();
    o.hint = QString();
    QWidget* e = row(field, caption, K::PickList, o);
    if (QWidget* b = g->button(RowName(QString::fromLatin1(field)))) b->setToolTip(hint);
    return e;
  };
  EditCodice = qobject_cast<QLineEdit*>(row("CODICE", "Codice", K::Text));
  row("NOME", "Nome", K::Text);
  EditEan = qobject_cast<QLineEdit*>(row("EAN", "EAN", K::Text));
  row("DESCRIZIONE", "Descr.", K::Text);
  {
    ui::PropertyRowOptions o;
    o.hint = QStringLiteral("Codice Prodotto del fornitore abituale");
    EditCodForn = qobject_cast<QLineEdit*>(row("CODICE_FORN", "Cod Pr Forn", K::Text, o));
  }
  row("SCARICO_MAN", "Scarico Manuale", K::Check);
  row("UM", "U. M.", K::Text);
  lookup("ID_CAT", "Cat. Merc.", dm.IBCat, "SIGLA", "DESCRIZIONE", QStringLiteral("Nuova categoria"));
  row("NOTE", "Note", K::Text);
  {
    ui::PropertyRowOptions o;
    o.decimals = 2;
    row("SOTTOSCORTA", "Scorta min.", K::Number, o);
  }
  lookup("ID_FORN", "Forn. ab.", dm.IBDitte, "ID_FORN", "RAG_SOCIALE", QStringLiteral("Schede fornitori"));
  lookup("ID_RAPP", "Rapp. ab.", dm.IBRapp, "ID_RAPP", "RAG_SOCIALE", QStringLiteral("Schede rappresentati"));
  lookup("ID_IVA", "Codice Iva", dm.IBIva, "SIGLA", "DESCR", QString());
  {
    ui::PropertyRowOptions o;
    o.decimals = 2;
    row("QUANT_UACQ", "Q. ult. acquisto", K::Number, o);
  }
  lookup("STUDI_SETT", "Cod St.Sett", dm.IBStudiSett, "SIGLA", "DESCRIZIONE",
         QStringLiteral("Aggiorna Codice sui tutti i carichi"));
  lookup("SEDE_STOCC", "Sede Stoc", dm.IBSediStoc, "SIGLA", "DESCRIZIONE",
         QStringLiteral("Aggiorna Codice sui tutti i carichi"));
  ui::PropertyRowOptions s;
  s.category = QStringLiteral("CategorySituazione");
  s.decimals = 2;
  row("QCARICO_INIZ", "Q. iniziale", K::Number, s);
  row("PREZZO_UACQ", "Ult prezzo acq.", K::Currency, s);
  row("PREZZO_MEDIO", "Prezzo medio", K::Currency, s);
  for (const auto& [f, c] : {std::pair{"QCARICO", "Carichi"}, std::pair{"QSCARICO", "Scarichi"},
                             std::pair{"QPERDITA", "Perdite"}, std::pair{"QGIACENZA", "Giacenza"}}) {
    row(f, c, K::Number, s);
    g->setRowReadOnly(RowName(QString::fromLatin1(f)), true);
  }
  {
    ui::PropertyRowOptions o = s;
    o.hint = QStringLiteral("Giacenza * Prezzo Medio");
    row("VALORIZZAZIONE", "Valorizzazione", K::Currency, o);
    g->setRowReadOnly(RowName(QStringLiteral("VALORIZZAZIONE")), true);
  }
  connect(g, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString& name) {
    const QString f = cxDBVerticalGrid1->field(name).toUpper();
    if (f == QLatin1String("ID_CAT")) CategoriaClick();
    else if (f == QLatin1String("ID_FORN")) FornitoreClick();
    else if (f == QLatin1String("ID_RAPP")) RappresentanteClick();
    else if (f == QLatin1String("STUDI_SETT") || f == QLatin1String("SEDE_STOCC")) AggiornaCarichi(f);
  });
  for (QLineEdit* e : {EditCodice, EditEan, EditCodForn})
    if (e) e->installEventFilter(this);

  auto* top = new QHBoxLayout;
  top->addWidget(DBNavigator, 1);
  top->addWidget(BtnSalvaContinua);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(top);
  lay->addWidget(g, 1);
}

QString TProdotFrame::RowName(const QString& field) const { return cxDBVerticalGrid1->rowNameOf(field); }
QWidget* TProdotFrame::Editor(const QString& field) const { return cxDBVerticalGrid1->editor(RowName(field)); }

bool TProdotFrame::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusOut && (o == EditCodice || o == EditEan || o == EditCodForn)) CheckCode();
  return QWidget::eventFilter(o, e);
}

bool TProdotFrame::CheckCode() {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.isEditing() || !EditCodice) return true;
  const QString code = EditCodice->text();
  // Every change of the code is checked, as the post checks it.
  const bool changed = p.state() == ds::State::Insert || code != p.fieldByName(QStringLiteral("CODICE")).oldValue().toString();
  return !changed || dm.VerEsProdotto(code);
}

void TProdotFrame::FocusCode() {
  if (EditCodice) {
    EditCodice->setFocus();
    EditCodice->selectAll();
  }
}

void TProdotFrame::SalvaContinua() {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.active() || p.fieldByName(QStringLiteral("CODICE")).asString().isEmpty()) return;
  cxDBVerticalGrid1->commitPending();
  if (!PostPending(p)) return;
  TStockNavigator::Run(&p, TStockNavigator::Insert);
  FocusCode();
}

bool TProdotFrame::editProduct() {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.active()) return false;
  try {
    if (p.state() == ds::State::Browse) {
      if (p.isEmpty()) return false;
      p.edit();
    }
    return true;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

void TProdotFrame::refill(const QString& field, ds::DataSet& list, const QString& key, const QString& text) {
  if (auto* c = qobject_cast<QComboBox*>(Editor(field))) {
    FillLookupCombo(c, list, key, text);
    if (ds::FieldBinder* b = cxDBVerticalGrid1->binder(RowName(field))) b->refresh();
  }
}

void TProdotFrame::RefreshLookups() {
  refill(QStringLiteral("ID_CAT"), dm.IBCat, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"));
  refill(QStringLiteral("ID_FORN"), dm.IBDitte, QStringLiteral("ID_FORN"), QStringLiteral("RAG_SOCIALE"));
  refill(QStringLiteral("ID_RAPP"), dm.IBRapp, QStringLiteral("ID_RAPP"), QStringLiteral("RAG_SOCIALE"));
  refill(QStringLiteral("ID_IVA"), dm.IBIva, QStringLiteral("SIGLA"), QStringLiteral("DESCR"));
  refill(QStringLiteral("STUDI_SETT"), dm.IBStudiSett, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"));
  refill(QStringLiteral("SEDE_STOCC"), dm.IBSediStoc, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"));
}

void TProdotFrame::CategoriaClick() {
  TCategorieDlg dlg(dm, window());
  const int r = RunStockDialog(dlg);
  const QString sigla = r == QDialog::Accepted ? dlg.Sigla() : QString();
  dm.IBCat.close();
  dm.IBCat.open();
  RefreshLookups();
  if (sigla.isEmpty() || !editProduct()) return;
  dm.IBProd.fieldByName(QStringLiteral("ID_CAT")).setAsString(sigla);
  if (ds::FieldBinder* b = cxDBVerticalGrid1->binder(RowName(QStringLiteral("ID_CAT")))) b->refresh();
}

void TProdotFrame::FornitoreClick() {
  ds::SqlDataSet& p = dm.IBProd;
  std::unique_ptr<TFornDlg> dlg(TFornDlg::CreateEx(dm, window(), p.active() ? p.fieldByName(QStringLiteral("ID_FORN")).value() : QVariant()));
  const int r = RunStockDialog(*dlg);
  RefreshLookups();
  if (r != QDialog::Accepted || dm.IBDitte.isEmpty() || !editProduct()) return;
  p.fieldByName(QStringLiteral("ID_FORN")).setValue(dm.IBDitte.fieldByName(QStringLiteral("ID_FORN")).value());
  if (ds::FieldBinder* b = cxDBVerticalGrid1->binder(RowName(QStringLiteral("ID_FORN")))) b->refresh();
}

void TProdotFrame::RappresentanteClick() {
  ds::SqlDataSet& p = dm.IBProd;
  std::unique_ptr<TRappDlg> dlg(TRappDlg::CreateEx(dm, window(), p.active() ? p.fieldByName(QStringLiteral("ID_RAPP")).value() : QVariant()));
  const int r = RunStockDialog(*dlg);
  RefreshLookups();
  if (r != QDialog::Accepted || dm.IBRapp.isEmpty() || !editProduct()) return;
  p.fieldByName(QStringLiteral("ID_RAPP")).setValue(dm.IBRapp.fieldByName(QStringLiteral("ID_RAPP")).value());
  if (ds::FieldBinder* b = cxDBVerticalGrid1->binder(RowName(QStringLiteral("ID_RAPP")))) b->refresh();
}

void TProdotFrame::AggiornaCarichi(const QString& column) {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.active() || p.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Aggiornare il codice sui carichi già inseriti?"))) return;
  try {
    // The product's value as it stands, posted or not.
    dm.AggiornaCodiceCarichi(column, p.fieldByName(column).value(), p.fieldByName(QStringLiteral("ID_PROD")).asInteger());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  ui::showMessage(QStringLiteral("Operazione terminata"));
}

// ---------------------------------------------------------------- TFotoFrame1

TFotoFrame1::TFotoFrame1(TDMMag& d, QWidget* parent) : QWidget(parent), dm(d) {
  setObjectName(QStringLiteral("FotoFrame1"));
  cxDBImage1 = new QLabel(this);
  cxDBImage1->setObjectName(QStringLiteral("cxDBImage1"));
  cxDBImage1->setScaledContents(true);
  cxDBImage1->setMinimumSize(120, 90);
  cxDBImage1->setFrameShape(QFrame::StyledPanel);
  cxDBImage1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupImage = new QMenu(this);
  PopupImage->setObjectName(QStringLiteral("PopupImage"));
  PopupImage->addAction(QStringLiteral("Taglia"), this, &TFotoFrame1::Cut)->setObjectName("ActionTaglia");
  PopupImage->addAction(QStringLiteral("Copia"), this, &TFotoFrame1::Copy)->setObjectName("ActionCopia");
  PopupImage->addAction(QStringLiteral("Cancella"), this, &TFotoFrame1::Delete)->setObjectName("ActionCancella");
  PopupImage->addAction(QStringLiteral("Carica..."), this, [this] {
    const QString f = ui::openFileName(QString(), QStringLiteral("Immagini (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff)"),
                                       QStringLiteral("Carica immagine"));
    if (!f.isEmpty()) LoadFromFile(f);
  })->setObjectName("ActionCarica");
  PopupImage->addAction(QStringLiteral("Salva..."), this, [this] {
    const QString f = ui::saveFileName(QString(), QStringLiteral("Immagine JPEG (*.jpg)"), QStringLiteral("Salva immagine"));
    if (!f.isEmpty() && !SaveToFile(f)) ui::error(QStringLiteral("Impossibile salvare l'immagine in ") + f);
  })->setObjectName("ActionSalva");
  ActionZoom = PopupImage->addAction(QStringLiteral("Zoom..."), this, &TFotoFrame1::Zoom);
  ActionZoom->setObjectName("ActionZoomPopup");
  connect(PopupImage, &QMenu::aboutToShow, this, [this] {
    const bool has = HasPicture();
    for (QAction* a : PopupImage->actions())
      if (a->objectName() != QLatin1String("ActionCarica")) a->setEnabled(has);
  });
  connect(cxDBImage1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupImage->popup(cxDBImage1->mapToGlobal(p)); });

  BtnScansione = new QToolButton(this);
  BtnScansione->setObjectName(QStringLiteral("BtnScansione"));
  BtnScansione->setText(QStringLiteral("&Scansione"));
  BtnScansione->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(BtnScansione);
  ActionSelTwain = menu->addAction(QStringLiteral("Seleziona twain"), this, [this] { dm.SelezionaTwain(); });
  ActionSelTwain->setObjectName("ActionSelTwain");
  QAction* zoom = menu->addAction(QStringLiteral("Zoom"), this, &TFotoFrame1::Zoom);
  zoom->setObjectName("ActionZoom");
  connect(menu, &QMenu::aboutToShow, this, [this, zoom] { zoom->setEnabled(HasPicture()); });
  BtnScansione->setMenu(menu);
  connect(BtnScansione, &QToolButton::clicked, this, &TFotoFrame1::Scansione);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(cxDBImage1, 1);
  lay->addWidget(BtnScansione, 0, Qt::AlignLeft);
  ds::SqlDataSet& p = dm.IBProd;
  for (auto sig : {&ds::DataSet::scrolled, &ds::DataSet::rowChanged})
    connect(&p, sig, this, &TFotoFrame1::UpdatePicture);
  connect(&p, &ds::DataSet::dataSetChanged, this, &TFotoFrame1::UpdatePicture);
  connect(&p, &ds::DataSet::stateChanged, this, &TFotoFrame1::UpdatePicture);
  UpdatePicture();
}

QImage TFotoFrame1::Picture() const {
  const ds::SqlDataSet& p = dm.IBProd;
  QImage img;
  if (!p.active() || p.recNo() == 0) return img;
  const ds::Field* f = p.findField(QStringLiteral("FOTO"));
  if (!f || f->isNull()) return img;
  ui::LoadImageData(img, f->asBytes());
  return img;
}

bool TFotoFrame1::HasPicture() const { return !Picture().isNull(); }

void TFotoFrame1::UpdatePicture() {
  const QImage img = Picture();
  cxDBImage1->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
}

bool TFotoFrame1::store(const QByteArray& jpeg) {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.active() || (p.state() == ds::State::Browse && p.isEmpty())) return false;
  try {
    if (p.state() == ds::State::Browse) p.edit();
    ds::Field& foto = p.fieldByName(QStringLiteral("FOTO"));
    if (jpeg.isEmpty())
      foto.clear();
    else
      foto.setAsBytes(jpeg);
    if (p.isEditing()) p.post();
  } catch (const ds::Abort&) {
    return false;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  UpdatePicture();
  return true;
}

bool TFotoFrame1::LoadFromFile(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Impossibile leggere il file ") + file);
    return false;
  }
  QImage img;
  if (!ui::LoadImageData(img, f.readAll()) || img.isNull()) {
    ui::error(QStringLiteral("Il file ") + QFileInfo(file).fileName() + QStringLiteral(" non è un'immagine"));
    return false;
  }
  return store(ProductPhotoJpeg(img));
}

bool TFotoFrame1::SaveToFile(const QString& file) const {
  const ds::Field* f = dm.IBProd.active() ? dm.IBProd.findField(QStringLiteral("FOTO")) : nullptr;
  if (!f || f->isNull()) return false;
  QFile out(file);
  return out.open(QIODevice::WriteOnly) && out.write(f->asBytes()) == f->asBytes().size();
}

void TFotoFrame1::Copy() const {
  const QImage img = Picture();
  if (!img.isNull()) QApplication::clipboard()->setImage(img);
}

void TFotoFrame1::Cut() {
  Copy();
  Delete();
}

void TFotoFrame1::Delete() {
  if (HasPicture()) store(QByteArray());
}

void TFotoFrame1::Scansione() {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.active() || (p.state() == ds::State::Browse && p.isEmpty())) return;
  if (dm.AcquireProductPhoto(p.fieldByName(QStringLiteral("FOTO")), p)) UpdatePicture();
}

QSize TFotoFrame1::ZoomSize(const QSize& picture, const QSize& desktop) {
  return {picture.width() < desktop.width() ? picture.width() + 5 : desktop.width(),
          picture.height() < desktop.height() ? picture.height() + 5 : desktop.height()};
}

void TFotoFrame1::Zoom() {
  const QImage img = Picture();
  if (img.isNull()) return;
  TfmPreview preview(window());
  preview.setObjectName(QStringLiteral("fmPreview"));
  preview.GraphicEdit->setPixmap(QPixmap::fromImage(img));
  QSize desktop(4096, 4096);
  if (const QScreen* s = QGuiApplication::primaryScreen()) desktop = s->size();
  preview.resize(ZoomSize(img.size(), desktop));
  RunStockDialog(preview);
}

// ---------------------------------------------------------------- TProdotFrameView

TProdotFrameView::TProdotFrameView(TDMMag& dm, QWidget* parent) : QWidget(parent), DSProd(&dm.IBProd), m_dm(dm) {
  setObjectName(QStringLiteral("ProdotFrameView"));
  IBDataSet1.setDatabase(&dm.IBDatabaseMagaz);
  IBDataSet1.setTransaction(&dm.IBTransactionMag);
  IBDataSet1.setSelectSQL(QStringLiteral("select * from PRODOTTI where ID_PROD = :ID_PROD"));
  auto* box = new QGroupBox(QStringLiteral("Dati prodotto selezionato"), this);
  auto* form = new QFormLayout(box);
  const std::pair<const char*, const char*> fields[] = {
      {"CODICE", "Codice"},          {"NOME", "Nome"},
      {"CODICE_FORN", "Cod Pr Forn"}, {"DESCRIZIONE", "Descr."},
      {"SOTTOSCORTA", "Scorta min."}, {"UM", "U. M."},
      {"NOTE", "Note"},              {"DATA_UACQ", "Data ult. acq."},
      {"QUANT_UACQ", "Q. ult. acquisto"}, {"PREZZO_UACQ", "Ult prezzo acq."},
      {"QCARICO_INIZ", "Q. iniziale"}, {"QCARICO", "Carichi"},
      {"QSCARICO", "Scarichi"},      {"QPERDITA", "Perdite"},
      {"PREZZO_MEDIO", "Prezzo medio"}, {"QGIACENZA", "Giacenza"},
      {"VALORIZZAZIONE", "Valorizzazione"}, {"STUDI_SETT", "Cod St.Sett"},
      {"SEDE_STOCC", "Sede Stoc"},   {"SCARICO_MAN", "Scarico Manuale"},
  };
  for (const auto& [f, c] : fields) {
    auto* l = new QLabel(box);
    l->setObjectName(QStringLiteral("Label") + QString::fromLatin1(f));
    form->addRow(QString::fromUtf8(c), l);
    m_labels << qMakePair(QString::fromLatin1(f), l);
  }
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(box);
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(&dm.IBProd), static_cast<ds::DataSet*>(&IBDataSet1)}) {
    connect(d, &ds::DataSet::scrolled, this, &TProdotFrameView::UpdateView);
    connect(d, &ds::DataSet::rowChanged, this, &TProdotFrameView::UpdateView);
    connect(d, &ds::DataSet::dataSetChanged, this, &TProdotFrameView::UpdateView);
  }
  UpdateView();
}

void TProdotFrameView::ShowProduct(int idProd) {
  IBDataSet1.close();
  DSProd = &IBDataSet1;
  if (idProd <= 0) {  // no product: the panel is emptied
    UpdateView();
    return;
  }
  IBDataSet1.setParam(QStringLiteral("ID_PROD"), idProd);
  IBDataSet1.open();
  UpdateView();
}

QString TProdotFrameView::Text(const QString& field) const {
  ds::DataSet* d = DSProd;
  if (!d || !d->active() || d->recNo() == 0) return {};
  const ds::Field* f = d->findField(field);
  if (!f) return {};
  const auto descr = [this, f](ds::DataSet& list) {
    const QString key = f->asString();
    if (key.isEmpty() || !list.active()) return key;
    list.fetchAll();
    const ds::Field* k = list.findField(QStringLiteral("SIGLA"));
    const ds::Field* t = list.findField(QStringLiteral("DESCRIZIONE"));
    for (int i = 0; k && t && i < list.fetchedCount(); ++i)
      if (list.valueAt(i, k->index()).toString() == key) return list.valueAt(i, t->index()).toString();
    return key;
  };
  if (field == QLatin1String("STUDI_SETT")) return descr(m_dm.IBStudiSett);
  if (field == QLatin1String("SEDE_STOCC")) return descr(m_dm.IBSediStoc);
  if (field == QLatin1String("SCARICO_MAN")) return f->asString().trimmed() == QLatin1String("1") ? QStringLiteral("Sì") : QStringLiteral("No");
  return f->displayText();
}

void TProdotFrameView::UpdateView() {
  for (const auto& [f, l] : m_labels) l->setText(Text(f));
}

// ---------------------------------------------------------------- TProdCaricoDlg

namespace {
QPointer<TVisProdCorrentiFrm> s_visList;
}

TVisProdCorrentiFrm* TProdCaricoDlg::VisList() { return s_visList; }

TProdCaricoDlg::TProdCaricoDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(QStringLiteral("ProdCaricoDlg"));
  setWindowTitle(QStringLiteral("Scheda Prodotto"));
  if (!dm.IBProd.active()) dm.IBProd.open();
  ProdotFrame = new TProdotFrame(dm, this);
  BtnOK = new QPushButton(QStringLiteral("&OK"), this);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnSalva = new QPushButton(QStringLiteral("Sa&lva"), this);
  BtnSalva->setObjectName(QStringLiteral("BtnSalva"));
  BtnSalvaContinua = new QPushButton(QStringLiteral("&Salva e continua"), this);
  BtnSalvaContinua->setObjectName(QStringLiteral("BtnSalvaContinuaDlg"));
  BtnSalvaContinua->setToolTip(QStringLiteral("Salva il prodotto corrente e continua \r\ncon una nuova introduzione"));
  BtnVisualizza = new QPushButton(QStringLiteral("&Visualizza"), this);
  BtnVisualizza->setObjectName(QStringLiteral("BtnVisualizza"));
  BtnVisualizza->setToolTip(QStringLiteral("Visualizza l'elenco dei prodotti"));
  BtnOK->setDefault(true);
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnSalva, &QPushButton::clicked, this, &TProdCaricoDlg::Salva);
  connect(BtnSalvaContinua, &QPushButton::clicked, this, &TProdCaricoDlg::SalvaContinua);
  connect(BtnVisualizza, &QPushButton::clicked, this, &TProdCaricoDlg::Visualizza);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BtnSalvaContinua, BtnSalva, BtnVisualizza}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(ProdotFrame, 1);
  lay->addLayout(buttons);
  resize(460, 640);
}

void TProdCaricoDlg::reduced() {
  ProdotFrame->BtnSalvaContinua->hide();
  ProdotFrame->DBNavigator->hide();
  for (QPushButton* b : {BtnSalvaContinua, BtnVisualizza, BtnSalva}) b->hide();
}

TProdCaricoDlg* TProdCaricoDlg::CreateEx1(TDMMag& dm, QWidget* owner, bool append) {
  auto* d = new TProdCaricoDlg(dm, owner);
  d->reduced();
  if (append) TStockNavigator::Run(&dm.IBProd, TStockNavigator::Insert);
  return d;
}

TProdCaricoDlg* TProdCaricoDlg::CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& idScar) {
  auto* d = new TProdCaricoDlg(dm, owner);
  d->reduced();
  if (!idScar.isNull() && idScar.isValid()) dm.IBProd.locate(QStringLiteral("ID_PROD"), idScar);
  return d;
}

void TProdCaricoDlg::Salva() {
  ProdotFrame->cxDBVerticalGrid1->commitPending();
  PostPending(dm.IBProd);
}

void TProdCaricoDlg::SalvaContinua() {
  ds::SqlDataSet& p = dm.IBProd;
  if (!p.active() || p.fieldByName(QStringLiteral("CODICE")).asString().isEmpty()) return;
  ProdotFrame->cxDBVerticalGrid1->commitPending();
  if (p.isEditing()) {
    const int key = p.fieldByName(QStringLiteral("ID_PROD")).asInteger();
    if (!PostPending(p)) return;  // refused: no key handed out
    id_newProd = key;
  }
  if (TVisProdCorrentiFrm* l = s_visList) l->Reload(id_newProd);
  TStockNavigator::Run(&p, TStockNavigator::Insert);
  ProdotFrame->FocusCode();
}

void TProdCaricoDlg::Visualizza() {
  if (!s_visList) {
    s_visList = new TVisProdCorrentiFrm(dm, nullptr);
    s_visList->setAttribute(Qt::WA_DeleteOnClose);
  }
  TVisProdCorrentiFrm* l = s_visList;
  const QRect r = frameGeometry();
  int screenWidth = 1600;
  if (const QScreen* s = QGuiApplication::primaryScreen()) screenWidth = s->geometry().width();
  l->setGeometry(r.left() + r.width(), r.top(), qMax(200, screenWidth - r.left() - r.width()), r.height());
  l->show();
  l->raise();
}

void TProdCaricoDlg::done(int r) {
  ds::SqlDataSet& p = dm.IBProd;
  if (r == QDialog::Accepted) {
    ProdotFrame->cxDBVerticalGrid1->commitPending();
    if (!p.active() || p.fieldByName(QStringLiteral("CODICE")).asString().isEmpty()) {
      ui::showMessage(QStringLiteral("Scheda prodotto incompleta"));
      return;
    }
    const int key = p.fieldByName(QStringLiteral("ID_PROD")).asInteger();
    if (p.isEditing() && !PostPending(p)) return;  // refused (told): the card stays as typed
    id_newProd = key;
  } else if (p.active() && p.isEditing()) {
    p.cancel();
  }
  QDialog::done(r);
}

int NuovoProdotto(TDMMag& dm, QWidget* owner) {
  std::unique_ptr<TProdCaricoDlg> dlg(TProdCaricoDlg::CreateEx1(dm, owner, true));
  RunStockDialog(*dlg);
  return dlg->id_newProd;
}

// ---------------------------------------------------------------- TCategorieDlg

TCategorieDlg::TCategorieDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(QStringLiteral("CategorieDlg"));
  setWindowTitle(QStringLiteral("Categorie"));
  if (!dm.IBCat.active()) dm.IBCat.open();
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  Model = new ds::DataSetModel(&dm.IBCat, this);
  Model->setColumns({QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE")});
  Model->setColumnLabel(QStringLiteral("SIGLA"), QStringLiteral("SIGLA"));
  Model->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("DESCRIZIONE"));
  cxGrid1->setModel(Model);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A refusal already told (a rule's own message) comes without text: no empty box after it.
  connect(Model, &ds::DataSetModel::errorOccurred, this, [](const QString& m) {
    if (!m.isEmpty()) ui::error(m);
  });
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (i.isValid() && i.row() != Model->currentRow()) Model->setCurrentRow(i.row());
          });
  using N = TStockNavigator;
  DBNavigator = new TStockNavigator(&dm.IBCat,
                                    {{N::Insert, QStringLiteral("Nuova categoria")},
                                     {N::Delete, QStringLiteral("Elimina categoria")},
                                     {N::Post, QStringLiteral("Salva")},
                                     {N::Cancel, QStringLiteral("Annulla")}},
                                    this);
  DBNavigator->setObjectName(QStringLiteral("DBNavigator1"));
  connect(DBNavigator, &TStockNavigator::clicked, this, [this](int b) {
    if (b != TStockNavigator::Insert) return;
    const QModelIndex first = Model->index(Model->currentRow(), 0);
    cxGrid1->setCurrentIndex(first);
    cxGrid1->edit(first);
  });
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BtnOK"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DBNavigator, 1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxGrid1, 1);
  lay->addLayout(buttons);
  resize(420, 360);
}

QString TCategorieDlg::Sigla() const {
  ds::DataSet& c = dm.IBCat;
  return c.active() && c.recNo() > 0 ? c.fieldByName(QStringLiteral("SIGLA")).asString() : QString();
}

void TCategorieDlg::done(int r) {
  if (r == QDialog::Accepted && !PostPending(dm.IBCat)) return;  // refused (told): the row stays
  if (r != QDialog::Accepted && dm.IBCat.isEditing()) dm.IBCat.cancel();
  QDialog::done(r);
}

}  // namespace stock
