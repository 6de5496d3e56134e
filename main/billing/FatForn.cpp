/*
 * Edits one supplier invoice with its detail lines and its linked document, and offers the editor
 * to the main program through DMDialogs().FatForn. The caller sets the datasets, default rates and
 * hooks on the dialog first; exec then runs FormShow, which opens the lookups, binds the widgets
 * and shows the document state. From there changes in the invoice dataset drive the total and the
 * buttons. Adding a line posts the invoice first. OK and cancel both pass through done, where
 * FormCloseQuery posts or drops the pending edit and may keep the dialog open.
 */
#include "FatForn.h"

#include <QApplication>
#include <map>
#include <mutex>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QEvent>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "Commands.h"
#include "DMShared.h"
#include "money/Money.h"
#include "DMDialogs.h"
#include "money/OpenSupplierInvoice.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "SqlDataSet.h"
#include "FieldBinder.h"
#include "Folders.h"
#include "FormSaver.h"
#include "GridView.h"
#include "IniFile.h"
#include "LmError.h"
#include "OnDemandLibrary.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "Window.h"
#include "WriteConflict.h"
#include "dbNameUtils.h"

namespace {

// Posts the invoice and stays on it: a filtered opener (the supplier folder's "da
// pagare" and period filters) may leave its cursor on another invoice after the post,
// and the lines added next would go to that one.
void postStayingOnInvoice(ds::DataSet& d) {
  // Read before the post, because afterwards the current row may already be a different invoice.
  const QVariant key = d.fieldByName(QStringLiteral("AUTOID")).value();
  d.post();
  // With no key before the post there is nothing to compare or search for, so the row the post
  // left current is accepted.
  if (key.isNull() || d.fieldByName(QStringLiteral("AUTOID")).value() == key) return;
  // The filter may have excluded the invoice just posted; stopping here keeps the caller from
  // adding lines to whichever row is current.
  if (!d.locate(QStringLiteral("AUTOID"), key))
    throw lm::Error(QStringLiteral("Fattura registrata ma non ritrovata: riaprirla per aggiungere il dettaglio"));
}


// Names the stored layout of the lines grid. FormShow restores under this name and FormCloseQuery
// saves under it, so both must keep using the same text.
const char* const kLinesLayout = "FatFornDlg.cxGrid1DBTableView1";

// A stored amount as read from a row (a currency or a scaled number).
Currency moneyOf(const QVariant& v) {
  // Null reads as zero, so a line without a price adds nothing to the sum in
  // ActionAddDettaglioExecute. A stored Currency is returned as it is; other numeric types pass
  // through double.
  if (v.isNull() || !v.isValid()) return {};
  if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
  return Currency::fromDouble(v.toDouble());
}

// Accepts a null dataset and a field the dataset lacks, giving an empty text in both cases.
// Callers rely on this for optional sources such as DSIbAN and need no test of their own.
QString fieldText(ds::DataSet* d, const char* f) {
  ds::Field* x = d ? d->findField(QString::fromLatin1(f)) : nullptr;
  return x ? x->asString().trimmed() : QString();
}
// Same tolerance as fieldText: a missing dataset or field counts as zero, so the total can add
// fields that some queries may not return.
Currency fieldMoney(ds::DataSet* d, const char* f) {
  ds::Field* x = d ? d->findField(QString::fromLatin1(f)) : nullptr;
  return x ? x->asCurrency() : Currency();
}
// Skips the write without any notice when the field is missing; the dataset itself must not be
// null. Values the line cannot do without, such as PREZZO, are set through fieldByName instead.
void setField(ds::DataSet* d, const char* f, const QVariant& v) {
  if (ds::Field* x = d->findField(QString::fromLatin1(f))) x->setValue(v);
}

// A code column edited from a list of (code, text) and shown as its text.
class CodeDelegate : public QStyledItemDelegate {
public:
  // The list is a snapshot taken when the delegate is built, so later changes to the lookup
  // dataset do not reach the column until a new delegate is installed.
  CodeDelegate(QList<QPair<QString, QString>> items, QObject* parent) : QStyledItemDelegate(parent), m_items(std::move(items)) {}
  QString displayText(const QVariant& v, const QLocale&) const override {
    const QString code = v.toString().trimmed();
    for (const auto& [c, t] : m_items)
      if (c == code) return t;
    // A code that is not in the list stays visible as the code itself instead of showing as an
    // empty cell.
    return code;
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* cb = new QComboBox(parent);
    // The blank first entry carries an empty code, which lets the user clear the column.
    cb->addItem(QString(), QString());
    for (const auto& [c, t] : m_items) cb->addItem(t, c);
    return cb;
  }
  void setEditorData(QWidget* e, const QModelIndex& i) const override {
    auto* cb = static_cast<QComboBox*>(e);
    // findData gives -1 for a code that is not listed; the max turns that into 0, the blank entry.
    // The code is trimmed because the keys in the list were trimmed by itemsOf.
    cb->setCurrentIndex(std::max(0, cb->findData(i.data(Qt::EditRole).toString().trimmed())));
  }
  void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override {
    // Writes the code kept as item data, not the text the user sees.
    m->setData(i, static_cast<QComboBox*>(e)->currentData());
  }

private:
  QList<QPair<QString, QString>> m_items;
};

// The drawn cells of a line: rate, VAT, amount with VAT, from the row's PREZZO and TERAPIA.
class DrawnDelegate : public QStyledItemDelegate {
public:
  enum Kind { Rate, Vat, WithVat };
  // The dataset is borrowed and must outlive the grid. The rate function is asked at each paint,
  // so a changed VAT code shows its new rate at the next repaint without any stored value.
  DrawnDelegate(Kind k, ds::DataSet* lines, std::function<int(const QString&)> rate, QObject* parent)
      : QStyledItemDelegate(parent), m_kind(k), m_lines(lines), m_rate(std::move(rate)) {}
  // No editor means the user cannot type into these cells; their content is derived, and the
  // fields under them are not written.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    try {
      ds::Field& code = m_lines->fieldByName(QStringLiteral("TERAPIA"));
      ds::Field& price = m_lines->fieldByName(QStringLiteral("PREZZO"));
      const int row = i.row();
      // Reads by row number instead of from the current record, so painting one row does not
      // depend on where the cursor is. This needs the grid's row numbers to match those of the
      // dataset.
      const int rate = m_rate(m_lines->valueAt(row, code.index()).toString().trimmed());
      const QVariant pv = m_lines->valueAt(row, price.index());
      const Currency prezzo = moneyOf(pv);
      // A null price gives zero VAT, and moneyOf makes the price zero too. With a price of 50.00
      // and rate 22 the three kinds show 22, 11.00 and 61.00.
      const Currency vat = pv.isNull() ? Currency() : TFatFornDlg::LineVat(prezzo, rate);
      const QString text = m_kind == Rate ? QString::number(rate)
                           : m_kind == Vat ? vat.toString(2, true)
                                           : (vat + prezzo).toString(2, true);
      // The style first draws the item with its text removed, which keeps the background and the
      // selection colour; the computed text then goes on top. Leaving the field's own text in
      // would print two values over each other.
      QStyleOptionViewItem opt(o);
      initStyleOption(&opt, i);
      opt.text.clear();
      o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, o.widget);
      p->drawText(o.rect.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    } catch (const std::exception&) {
      // When a field is missing or a read fails, the cell falls back to ordinary painting, since
      // an exception must not escape from a paint call.
      QStyledItemDelegate::paint(p, o, i);
    }
  }

private:
  Kind m_kind;
  ds::DataSet* m_lines;
  std::function<int(const QString&)> m_rate;
};

// Turns a lookup dataset into (trimmed key, text) pairs, opening it and fetching its rows if
// needed. A null dataset gives an empty list, and a failure part way leaves the rows read so far,
// so a lookup that cannot be read shortens a list but does not stop the dialog.
QList<QPair<QString, QString>> itemsOf(ds::DataSet* d, const char* key, const std::function<QString(ds::DataSet&, int)>& text) {
  QList<QPair<QString, QString>> out;
  if (!d) return out;
  try {
    if (!d->active()) d->open();
    d->fetchAll();
    const int k = d->fieldByName(QString::fromLatin1(key)).index();
    for (int i = 0; i < d->fetchedCount(); ++i) out.append({d->valueAt(i, k).toString().trimmed(), text(*d, i)});
  } catch (const std::exception&) {
  }
  return out;
}
// Takes the value from the given row, not from the current record. An absent field reads as empty
// text, like in fieldText.
QString at(ds::DataSet& d, int row, const char* f) {
  ds::Field* x = d.findField(QString::fromLatin1(f));
  return x ? d.valueAt(row, x->index()).toString().trimmed() : QString();
}

// A primary or unique key violation: as the shared dataset's post reports it ("Record
// già esistente"), or the engine's own error.
bool IsKeyClash(const std::exception& e) {
  // A WriteConflict is decided by its kind alone; the engine's error is examined just for the
  // other exceptions. FormCloseQuery depends on this answer to decide whether a new key may be
  // tried.
  if (const auto* w = dynamic_cast<const ds::WriteConflict*>(&e)) return w->kind() == ds::WriteConflict::Kind::Exists;
  const auto* dbe = dynamic_cast<const db::Error*>(&e);
  return dbe && db::isKeyViolation(*dbe);
}

// Gives the warehouse library for a path, or the suite's own one for an empty path. The objects
// are static, so the reference stays valid for the rest of the program and the lambdas of
// MagazzinoLibraryCalls can hold a pointer to it.
loader::OnDemandLibrary& magazLibrary(const QString& path) {
  static loader::OnDemandLibrary suite("libLMMagazDyn.so", loader::OnDemandLibrary::Suite);
  if (path.isEmpty()) return suite;
  static std::mutex m;
  static std::map<QString, std::unique_ptr<loader::OnDemandLibrary>> others;
  // The lock covers the lookup and the insertion in the map. Each library sits behind a
  // unique_ptr, so adding another entry does not move the ones already handed out.
  std::lock_guard lock(m);
  auto& lib = others[path];
  if (!lib) lib = std::make_unique<loader::OnDemandLibrary>(path.toLocal8Bit().constData(), loader::OnDemandLibrary::System);
  return *lib;
}
// F is the function pointer type the caller spells out, and the name is looked up at each call.
// Nothing checks that F matches the exported function, so a signature changed in the library must
// be changed here as well. A failed lookup becomes an lm::Error.
template <class F>
F magazEntry(loader::OnDemandLibrary& lib, const char* name) {
  F fn = nullptr;
  if (!lib.resolve(name, fn)) throw lm::Error(lib.error());
  return fn;
}

}  // namespace

TMagazzinoCalls MagazzinoLibraryCalls() { return MagazzinoLibraryCalls(QString()); }

// Builds the set of calls without resolving anything: the entry is looked up when a call is made.
// A missing library therefore shows as an exception in Button1Click and does not prevent the
// dialog from being built.
TMagazzinoCalls MagazzinoLibraryCalls(const QString& path) {
  loader::OnDemandLibrary* lib = &magazLibrary(path);
  TMagazzinoCalls c;
  c.ApriConfig = [lib](quintptr h) { magazEntry<void (*)(quintptr)>(*lib, "ApriConfig")(h); };
  c.CaricoDaFattura = [lib](const QString& numero, const QString& allCog, int autoid, const QDateTime& data) {
    // The byte arrays are named variables so that the pointers passed to the library stay valid
    // until the call returns.
    const QByteArray n = numero.toUtf8(), a = allCog.toUtf8();
    // The date crosses the library boundary as seconds since the epoch, held in a double.
    magazEntry<void (*)(const char*, const char*, int, double)>(*lib, "CaricoDaFattura")(
        n.constData(), a.constData(), autoid, double(data.toSecsSinceEpoch()));
  };
  c.ScaricoDaTerapia = [lib](const QString& paziente, const QString& terapia, const QString& operatore, int fase) {
    const QByteArray p = paziente.toUtf8(), t = terapia.toUtf8(), o = operatore.toUtf8();
    // A null operator is passed as a null pointer while an empty one is passed as an empty string,
    // so the library can tell the two apart.
    magazEntry<void (*)(const char*, const char*, const char*, int)>(*lib, "ScaricoDaTerapia")(
        p.constData(), t.constData(), operatore.isNull() ? nullptr : o.constData(), fase);
  };
  c.ChiudiConfig = [lib] { magazEntry<void (*)()>(*lib, "ChiudiConfig")(); };
  return c;
}

// Percentage of an amount, rounded to cents: 50.05 at 22 gives 11.011 and so 11.01. DBEditImp1Exit
// uses it for the withholding as well as for the VAT, and the drawn cells use it too, so the same
// rounding applies in these places.
Currency TFatFornDlg::LineVat(Currency prezzo, int rate) { return prezzo.mulDiv(rate, 100).roundedCents(); }

// Creates and connects the widgets without touching data: sources, defaults and hooks are set by
// the caller afterwards, and FormShow does the binding.
TFatFornDlg::TFatFornDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FatFornDlg"));
  setWindowTitle(QStringLiteral("Fattura fornitore"));
  resize(820, 620);
  magazzino = MagazzinoLibraryCalls();
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget;
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  outer->addWidget(PageControl1, 1);
  auto* tabFat = new QWidget;
  tabFat->setObjectName(QStringLiteral("TabFattura"));
  auto* fl = new QVBoxLayout(tabFat);
  auto* form = new QFormLayout;
  fl->addLayout(form);
  auto line = [&](const char* name, const char* caption) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromUtf8(caption), e);
    return e;
  };
  auto date = [&](const char* name, const char* caption) {
    auto* e = new QDateEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setSpecialValueText(QStringLiteral(" "));
    // Qt shows the special value text when the date equals the minimum, so 30/12/1899 appears as a
    // blank and stands for no date.
    e->setMinimumDate(QDate(1899, 12, 30));
    form->addRow(QString::fromUtf8(caption), e);
    return e;
  };
  auto check = [&](const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  DBDateData = date("DBDateData", "&Data");
  DBEditDescr = line("DBEditDescr", "&Descrizione");
  DBEditNumero = line("DBEditNumero", "Numero");
  DBCheckPagato = check("DBCheckPagato", "&Pagato");
  DBCheckInScad = check("DBCheckInScad", "In s&cadenza");
  auto* marks = new QHBoxLayout;
  marks->addWidget(DBCheckPagato);
  marks->addWidget(DBCheckInScad);
  form->addRow(QString(), marks);
  DBEditImp1 = line("DBEditImp1", "Im&ponibile o totale");
  DBEditIva = line("DBEditIva", "I&VA");
  DBEditBollo = line("DBEditBollo", "&Bollo/Imp. F.C. Iva");
  DBEditRA = line("DBEditRA", "&R.A.");
  LabelIntest = new QLabel(QStringLiteral("Intestazione Fisc."));
  DBLookupIntest = new QComboBox;
  DBLookupIntest->setObjectName(QStringLiteral("DBLookupIntest"));
  form->addRow(LabelIntest, DBLookupIntest);
  DBLookupTipoPag = new QComboBox;
  DBLookupTipoPag->setObjectName(QStringLiteral("DBLookupTipoPag"));
  form->addRow(QStringLiteral("Tipo Pag."), DBLookupTipoPag);
  DBEditDescrPag = line("DBEditDescrPag", "Descr Pag");
  DBDateReg = date("DBDateReg", "Data Reg.");
  LabelTotale = new QLabel;
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  form->addRow(QStringLiteral("Totale"), LabelTotale);
  auto* flags = new QHBoxLayout;
  FLAG1 = check("FLAG1", "Flag 1");
  FLAG2 = check("FLAG2", "Flag 2");
  FLAG3 = check("FLAG3", "Flag 3");
  FLAG4 = check("FLAG4", "Saldata stesso anno");
  // The object names of these boxes double as element names in the stored label document, so
  // renaming a box loses the caption saved for it.
  for (QCheckBox* b : {FLAG1, FLAG2, FLAG3, FLAG4}) {
    flags->addWidget(b);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(b, &QWidget::customContextMenuRequested, this, [this, b](const QPoint& p) {
      QMenu m(this);
      m.addAction(QStringLiteral("Personalizza Etichetta"), this, [this, b] { PersonalizzaEtichetta1Click(b); });
      m.exec(b->mapToGlobal(p));
    });
  }
  fl->addLayout(flags);
  // the document
  auto* doc = new QHBoxLayout;
  LabelFile = new QLabel;
  LabelFile->setObjectName(QStringLiteral("LabelFile"));
  LabelFile->setToolTip(QStringLiteral("Apri file"));
  LabelFile->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal; eventFilter turns the mouse release into LabelFileClick.
  LabelFile->installEventFilter(this);
  ImageSigned = new QLabel(QStringLiteral("✔ firmato"));
  ImageSigned->setObjectName(QStringLiteral("ImageSigned"));
  ImageSigned->setToolTip(QStringLiteral("Il file è stato archiviato con firma digitale"));
  ImageSigned->hide();
  auto button = [&](QBoxLayout* l, const char* name, const char* caption, const char* hint = nullptr) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    l->addWidget(b);
    return b;
  };
  BtnScansione = button(doc, "BtnScansione", "&Scansione", "Acquisizione via scanner");
  BtnCollegaFile = button(doc, "BtnCollegaFile", "Collega file");
  CheckBoxFirma = check("CheckBoxFirma", "Firma");
  doc->addWidget(CheckBoxFirma);
  BtnFirma = button(doc, "BtnFirma", "Firma", "Applica la firma digitale ed archivia il file");
  doc->addWidget(LabelFile, 1);
  doc->addWidget(ImageSigned);
  BtnVisualizza = button(doc, "BtnVisualizza", "Visualizza");
  BtnScollega = button(doc, "BtnScollega", "Scollega", "Scollega il documento");
  fl->addLayout(doc);
  PageControl1->addTab(tabFat, QStringLiteral("Fattura"));
  auto* tabInt = new QWidget;
  tabInt->setObjectName(QStringLiteral("TabIntestatario"));
  auto* il = new QFormLayout(tabInt);
  // The first text of each pair is the field name, and the edit is called DBEdit plus that name.
  // bindInvoice finds the edits again by the same rule, so a field added here must be added to its
  // list too.
  for (const std::pair<const char*, const char*> f : {std::pair{"COGNOME", "Cognome"}, {"NOME", "Nome"}, {"INDIRIZZO", "Indirizzo"},
                                                     {"CITTA", "Città"}, {"CF", "Cod.Fisc/P.Iva"}, {"CAP", "CAP"},
                                                     {"PROVINCIA", "Provincia"}}) {
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("DBEdit") + QString::fromLatin1(f.first));
    il->addRow(QString::fromUtf8(f.second), e);
  }
  PageControl1->addTab(tabInt, QStringLiteral("Intestatario"));
  // lines
  auto* lt = new QHBoxLayout;
  BtnAddDett = button(lt, "BtnAddDett", "Aggiungi Dettaglio");
  lt->addStretch(1);
  outer->addLayout(lt);
  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  outer->addWidget(cxGrid1DBTableView1, 1);
  cxGrid1DBTableView1->table()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGrid1DBTableView1->table(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m(this);
    m.addAction(QStringLiteral("Personalizza Campi"), this,
                [this] { cxGrid1DBTableView1->showColumnChooser(QCursor::pos()); });
    // A scroll area reports the menu position relative to its viewport, so the viewport does the
    // mapping; using the table would shift the menu by the header sizes.
    m.exec(cxGrid1DBTableView1->table()->viewport()->mapToGlobal(p));
  });
  auto* bottom = new QHBoxLayout;
  Button1 = button(bottom, "Button1", "&Magazzino", "Carica il magazzino con i prodotti acquistati");
  Button2 = button(bottom, "Button2", "Genera Scadenze");
  bottom->addStretch(1);
  BtnOk = button(bottom, "BtnOk", "&OK");
  BtnCancel = button(bottom, "BtnCancel", "&Annulla");
  outer->addLayout(bottom);

  // Both buttons end in done, which asks FormCloseQuery before closing. Checks on closing belong
  // there, so that they cover every way through accept and reject.
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnAddDett, &QPushButton::clicked, this, &TFatFornDlg::ActionAddDettaglioExecute);
  connect(BtnVisualizza, &QPushButton::clicked, this, &TFatFornDlg::Zoom1Click);
  connect(BtnScollega, &QPushButton::clicked, this, &TFatFornDlg::ScollegaFile1Click);
  connect(Button1, &QPushButton::clicked, this, &TFatFornDlg::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFatFornDlg::Button2Click);
  // The activated signal comes from a choice made by the user, not from code that fills or sets
  // the combo, so bindInvoice does not trigger it.
  connect(DBLookupIntest, qOverload<int>(&QComboBox::activated), this, &TFatFornDlg::DBLookupIntestCloseUp);
  // Without the main program's document commands (the summaries program) the two
  // buttons say so instead of doing nothing.
  connect(BtnScansione, &QPushButton::clicked, this, [this] {
    if (onScansione) onScansione();
    else ui::information(QStringLiteral("Acquisizione via scanner: non disponibile in questo programma; "
                                        "usarla dalla scheda fornitore di Lumetra."));
  });
  connect(BtnCollegaFile, &QPushButton::clicked, this, [this] {
    if (onCollegaFile) onCollegaFile();
    else ui::information(QStringLiteral("Collega file: non disponibile in questo programma; "
                                        "usarlo dalla scheda fornitore di Lumetra."));
  });
  // setDocButtons may clear this hook when the user cannot sign, so it is tested at the moment of
  // the click.
  connect(BtnFirma, &QPushButton::clicked, this, [this] {
    if (onFirma) onFirma();
  });
  DBEditImp1->installEventFilter(this);
  // Both stay hidden until showDocState and setDocButtons know whether a document is linked.
  BtnVisualizza->hide();
  BtnScollega->hide();
}

TFatFornDlg::~TFatFornDlg() = default;

bool TFatFornDlg::eventFilter(QObject* o, QEvent* e) {
  if (o == LabelFile && e->type() == QEvent::MouseButtonRelease) LabelFileClick();
  // Queued, so the calculation runs after the focus change has been fully handled: DBEditImp1Exit
  // reads IMPORTO from the dataset, not from the edit.
  if (o == DBEditImp1 && e->type() == QEvent::FocusOut) QMetaObject::invokeMethod(this, [this] { DBEditImp1Exit(); }, Qt::QueuedConnection);
  return QDialog::eventFilter(o, e);
}

// The configured path wins; with no ini file, or an empty entry, the folder is Documenti under the
// program folder. Relative document labels are resolved against the result.
QString TFatFornDlg::DocumentsFolder() const {
  const std::unique_ptr<settings::IniFile> ini = OpenConfigIni();
  const QString path = ini ? ini->ReadString(QStringLiteral("Documenti"), QStringLiteral("Path"), QString()) : QString();
  return path.isEmpty() ? QDir(settings::programFolder()).filePath(QStringLiteral("Documenti")) : settings::nativePath(path);
}

// Scans the rows already fetched, so it needs the fetchAll done in FormShow. An unknown or empty
// code gives an empty text, which the drawn columns convert to rate 0.
QString TFatFornDlg::ivaRateText(const QString& code) const {
  if (!DSIva || code.isEmpty()) return QString();
  for (int i = 0; i < DSIva->fetchedCount(); ++i)
    if (at(*DSIva, i, "SIGLA") == code) return at(*DSIva, i, "VALORE");
  return QString();
}

// Finds the heading whose SIGLA equals the invoice's INTESTAZIONE and tests the first character of
// its SCORPOROIVA for 1 or 2. It decides whether the SIGLACONV column is shown. A missing source
// or an unknown heading answers false.
bool TFatFornDlg::headingSplitsVat() const {
  if (!DSIntest || !DataSource1) return false;
  const QString code = fieldText(DataSource1, "INTESTAZIONE");
  for (int i = 0; i < DSIntest->fetchedCount(); ++i)
    if (at(*DSIntest, i, "SIGLA") == code) {
      const QString s = at(*DSIntest, i, "SCORPOROIVA");
      return s.startsWith(QLatin1Char('1')) || s.startsWith(QLatin1Char('2'));
    }
  return false;
}

// Must run once per dialog, since each run would add another pair of signal connections; m_bound
// in FormShow takes care of that.
void TFatFornDlg::bindInvoice() {
  ds::DataSet* d = DataSource1;
  // A field the query does not return leaves its widget unbound instead of failing, so openers
  // with different column lists can share the dialog.
  auto bind = [d](QWidget* w, const char* f) {
    if (d->findField(QString::fromLatin1(f))) ds::FieldBinder::bind(w, d, QString::fromLatin1(f));
  };
  bind(DBDateData, "DATA");
  bind(DBEditDescr, "DESCRIZIONE");
  bind(DBEditNumero, "NUMERO");
  bind(DBCheckPagato, "PAGATO");
  bind(DBCheckInScad, "INSCADENZA");
  bind(DBEditImp1, "IMPORTO");
  bind(DBEditIva, "IMPORTOIVA");
  bind(DBEditBollo, "IMPORTO_TASSE");
  bind(DBEditRA, "IMPORTORA");
  bind(DBEditDescrPag, "DESCRPAG");
  bind(DBDateReg, "DATASCAD");
  bind(FLAG1, "FLAG1");
  bind(FLAG2, "FLAG2");
  bind(FLAG3, "FLAG3");
  bind(FLAG4, "SALDATA_STESSO_ANNO");
  for (const char* f : {"COGNOME", "NOME", "INDIRIZZO", "CITTA", "CF", "CAP", "PROVINCIA"})
    if (auto* e = findChild<QLineEdit*>(QStringLiteral("DBEdit") + QString::fromLatin1(f))) bind(e, f);
  // The entries are put in before the combo is bound, so the invoice's code already has an entry
  // to match. The blank one stands for no heading.
  DBLookupIntest->clear();
  DBLookupIntest->addItem(QString(), QString());
  for (const auto& [c, t] : itemsOf(DSIntest, "SIGLA", [](ds::DataSet& h, int i) { return at(h, i, "DESCRIZIONE"); }))
    DBLookupIntest->addItem(t, c);
  bind(DBLookupIntest, "INTESTAZIONE");
  DBLookupTipoPag->clear();
  DBLookupTipoPag->addItem(QString(), QString());
  for (const auto& [c, t] : itemsOf(DSPag, "SIGLA", [](ds::DataSet& h, int i) { return at(h, i, "DESCRIZIONE"); }))
    DBLookupTipoPag->addItem(t, c);
  bind(DBLookupTipoPag, "TIPOPAG");
  // A new row and a change of state both refresh the total and the buttons, which depend on the
  // current field values.
  connect(d, &ds::DataSet::rowChanged, this, [this] { DataSource1DataChange(); });
  connect(d, &ds::DataSet::stateChanged, this, [this] { DataSource1DataChange(); });
}

void TFatFornDlg::bindLines() {
  ds::DataSet* l = DsDetFat;
  const std::pair<const char*, const char*> labels[] = {
      {"DESCRIZIONE", "Descrizione"}, {"PREZZO", "Imponibile"}, {"TERAPIA", "Cod. Iva"}, {"IVA", "Ali. Iva"},
      {"PREZZO_CONV", "Importo Iva"}, {"IDTER", "Importo Ivato"}, {"STUDISETT", "St. Sett."}, {"SIGLACONV", "Conto"},
      {"CONTO", "Conto"}};
  QStringList cols;
  // Columns are offered for the fields the dataset has, in the order of the table above. That is
  // why the code below tests each column index before using it.
  for (const auto& [f, c] : labels)
    if (l->findField(QString::fromLatin1(f))) cols << QString::fromLatin1(f);
  cxGrid1DBTableView1->setDataSet(l, cols);
  for (const auto& [f, c] : labels) cxGrid1DBTableView1->model()->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(c));
  QTableView* t = cxGrid1DBTableView1->table();
  auto column = [this](const char* f) { return cxGrid1DBTableView1->columnOfField(QString::fromLatin1(f)); };
  const auto vat = itemsOf(DSIva, "SIGLA", [](ds::DataSet& d, int i) { return at(d, i, "DESCR"); });
  const auto studi = itemsOf(DSStudiSettore, "SIGLA", [](ds::DataSet& d, int i) {
    return at(d, i, "SIGLA") + QStringLiteral(" ") + at(d, i, "DESCRIZIONE") + QStringLiteral(" ") + at(d, i, "CLIFOR");
  });
  const auto conti = itemsOf(DSConti, "SIGLA", [](ds::DataSet& d, int i) { return at(d, i, "DESCRIZIONE"); });
  // The view does not take ownership of a column delegate, so the table is passed as its parent
  // and frees it.
  if (column("TERAPIA") >= 0) t->setItemDelegateForColumn(column("TERAPIA"), new CodeDelegate(vat, t));
  if (column("STUDISETT") >= 0) t->setItemDelegateForColumn(column("STUDISETT"), new CodeDelegate(studi, t));
  if (column("SIGLACONV") >= 0) t->setItemDelegateForColumn(column("SIGLACONV"), new CodeDelegate(conti, t));
  if (column("CONTO") >= 0) t->setItemDelegateForColumn(column("CONTO"), new CodeDelegate(conti, t));
  // columns of fields a supplier line does not use carry the drawn values
  auto rate = [this](const QString& code) { return ivaRateText(code).toInt(); };
  // For a line with PREZZO 200.00 and a code whose rate is 22, IVA shows 22, PREZZO_CONV shows
  // 44.00 and IDTER shows 244.00.
  const std::pair<const char*, DrawnDelegate::Kind> drawn[] = {
      {"IVA", DrawnDelegate::Rate}, {"PREZZO_CONV", DrawnDelegate::Vat}, {"IDTER", DrawnDelegate::WithVat}};
  for (const auto& [f, k] : drawn)
    if (column(f) >= 0) t->setItemDelegateForColumn(column(f), new DrawnDelegate(k, l, rate, t));
  if (column("SIGLACONV") >= 0) t->setColumnHidden(column("SIGLACONV"), !headingSplitsVat());
}

// Sources and hooks have to be in place before this call, because FormShow reads them here, ahead
// of the event loop.
int TFatFornDlg::exec() {
  FormShow();
  return QDialog::exec();
}

void TFatFornDlg::FormShow() {
  // With no invoice dataset the flag stays false, so a later call can still bind once the source
  // has been set.
  if (m_bound || !DataSource1) return;
  m_bound = true;
  try {
    // VAT codes and headings are fetched completely because ivaRateText and headingSplitsVat look
    // just at fetched rows. The other lookups are merely opened; itemsOf fetches them when it
    // builds the lists.
    if (DSIva && !DSIva->active()) DSIva->open();
    if (DSIva) DSIva->fetchAll();
    if (DSIntest && !DSIntest->active()) DSIntest->open();
    if (DSIntest) DSIntest->fetchAll();
    if (DSStudiSettore && !DSStudiSettore->active()) DSStudiSettore->open();
    if (DSConti && !DSConti->active()) DSConti->open();
    if (DsDetFat && !DsDetFat->active()) DsDetFat->open();
  } catch (const std::exception& e) {
    // The dialog still appears after a failed open. The sources that follow the failing one in
    // this block are left closed here, and itemsOf tries again for those it reads.
    ui::error(QString::fromUtf8(e.what()));
  }
  bindInvoice();
  // 1.-2.
  Button1->setVisible(HandleConfig != 0);
  // With one heading or none there is nothing to choose, so the combo and its label are hidden.
  const bool headings = DSIntest && DSIntest->fetchedCount() > 1;
  LabelIntest->setVisible(headings);
  DBLookupIntest->setVisible(headings);
  Button2->setVisible(bool(onGeneraScadenze));
  // 3.-5.
  showDocState();
  // 6.
  if (DsDetFat) {
    bindLines();
    // Restored after bindLines, because a layout can be applied just to columns that exist.
    ui::RestoreGridLayout(cxGrid1DBTableView1->header(), QString::fromLatin1(kLinesLayout));
    // When the caller gave no sector code, the one of an existing line becomes the default for the
    // lines added next.
    if (stSettore.isEmpty() && !DsDetFat->isEmpty()) stSettore = fieldText(DsDetFat, "STUDISETT");
  } else {
    cxGrid1DBTableView1->hide();
    BtnAddDett->hide();
  }
  // 7.
  if (DSImpClin) {
    // Custom captions are optional: a failure while reading them leaves the built-in texts and is
    // not reported.
    try {
      if (!DSImpClin->active()) DSImpClin->open();
      if (!DSImpClin->isEmpty())
        if (const std::unique_ptr<QDomDocument> doc = LoadInvoiceLabels(*DSImpClin)) {
          const QDomElement node = doc->documentElement().firstChildElement(QStringLiteral("FatFornDlg"));
          for (QCheckBox* b : {FLAG1, FLAG2, FLAG3, FLAG4}) {
            // The caption is the text of an element named after the box, inside FatFornDlg under
            // the root. A missing or blank element keeps the built-in caption.
            const QString t = node.firstChildElement(b->objectName()).text().trimmed();
            if (!t.isEmpty()) b->setText(t);
          }
        }
    } catch (const std::exception&) {
    }
  }
  // Called directly because the signals fire on later changes, and the total and buttons must be
  // right when the dialog opens.
  DataSource1DataChange();
}

// Works out from SCANDOC what is attached. LabelFileTag records the kind for LabelFileClick: 0 is
// a file in the documents folder, 1 a text handed to the host program, -1 a picture stored in the
// field. The label is left empty when nothing can be shown, and an empty label means "no document"
// to the other methods.
void TFatFornDlg::showDocState() {
  LabelFile->clear();
  LabelFileTag = 0;
  ImageSigned->hide();
  BtnVisualizza->hide();
  ds::Field* scan = DataSource1->findField(QStringLiteral("SCANDOC"));
  const QByteArray bytes = scan && !scan->isNull() ? scan->asBytes() : QByteArray();
  const QString scanText = QString::fromUtf8(bytes).trimmed();
  // The empty text is excluded because every string starts with it, so the first document row
  // would match.
  if (DSDoc && !scanText.isEmpty()) {
    try {
      if (!DSDoc->active()) DSDoc->open();
      DSDoc->fetchAll();
      // SCANDOC may hold the start of the identifier, in either letter case; the first document
      // whose GUID_DOC begins with it is taken.
      for (int i = 0; i < DSDoc->fetchedCount(); ++i)
        if (at(*DSDoc, i, "GUID_DOC").startsWith(scanText, Qt::CaseInsensitive)) {
          // Record numbers start at 1 while the loop counts from 0. Making the row current
          // matters, because unlinking and signing work on the current document.
          DSDoc->setRecNo(i + 1);
          LabelFile->setText(at(*DSDoc, i, "LINK"));
          LabelFileTag = 1;
          ImageSigned->setVisible(at(*DSDoc, i, "SIGNED") == QLatin1String("1"));
          break;
        }
    } catch (const std::exception&) {
    }
  }
  // Reached when no document row supplied a link: the field's own bytes are then examined.
  if (LabelFile->text().isEmpty() && scan && !scan->isNull()) {
    const QByteArray head = bytes.left(5);
    if (head.startsWith("file")) {
      // Skips the four letters and one separator, so "file:a.pdf" gives "a.pdf".
      LabelFile->setText(QString::fromUtf8(bytes.mid(5)));
      LabelFileTag = 0;
    } else if (head.startsWith("pdf")) {
      // nothing shown
    } else if (bytes.size() < 257) {
      // Content shorter than 257 bytes is taken as a text reference; longer content is treated as
      // a picture.
      LabelFile->setText(QString::fromUtf8(bytes));
      LabelFileTag = 1;
    } else {
      BtnVisualizza->show();
      LabelFile->setText(QStringLiteral("scansione interna al database"));
      LabelFileTag = -1;
    }
  }
  setDocButtons();
}

void TFatFornDlg::setDocButtons() {
  // An empty label stands for no linked document. Scanning and linking are enabled just in that
  // case, so a document must be unlinked before another is attached.
  const bool empty = LabelFile->text().isEmpty();
  BtnScansione->setEnabled(empty);
  BtnCollegaFile->setEnabled(empty);
  BtnCollegaFile->setVisible(DSIbAN != nullptr);
  const bool canSign = canMeFirm && canMeFirm();
  CheckBoxFirma->setEnabled(canSign);
  CheckBoxFirma->setVisible(canSign && empty);
  // Drops the hook for good in this dialog, so neither the button nor ActionFirmaUpdate can offer
  // signing afterwards.
  if (!canSign) onFirma = nullptr;
  BtnScollega->setVisible(!empty);
  // Comes last because it reads the visibility of CheckBoxFirma set above.
  ActionFirmaUpdate();
}

bool TFatFornDlg::ActionFirmaUpdate() {
  // isVisibleTo answers for the widget's own state even before the dialog is on screen, which is
  // the case when FormShow calls this; isVisible would be false at that point. The button needs an
  // unsigned, linked document and a current row in DSDoc.
  const bool on = onFirma && !CheckBoxFirma->isVisibleTo(this) && !ImageSigned->isVisibleTo(this) &&
                  !LabelFile->text().isEmpty() && DSDoc && DSDoc->active() && !DSDoc->isEmpty();
  BtnFirma->setVisible(on);
  return on;
}

void TFatFornDlg::DataSource1DataChange() {
  if (!DataSource1 || !DataSource1->active()) return;
  // A plain sum works because DBEditImp1Exit stores the withholding as a negative amount: 1000.00
  // plus 2.00 tax, -200.00 withholding and 220.00 VAT gives 1022.00.
  const Currency total = fieldMoney(DataSource1, "IMPORTO") + fieldMoney(DataSource1, "IMPORTO_TASSE") +
                         fieldMoney(DataSource1, "IMPORTORA") + fieldMoney(DataSource1, "IMPORTOIVA");
  LabelTotale->setText(total.toString(2, true));
  // The warehouse load passes DATA to the library, so the button needs a date.
  Button1->setEnabled(!DataSource1->fieldByName(QStringLiteral("DATA")).isNull());
  BtnAddDett->setEnabled(ActionAddDettaglioUpdate());
}

void TFatFornDlg::DBEditImp1Exit() {
  // Works just while a new invoice is being inserted, so leaving the field on a stored invoice
  // does not overwrite its amounts.
  if (!DataSource1 || DataSource1->state() != ds::State::Insert || !calcIva) return;
  const Currency imp = fieldMoney(DataSource1, "IMPORTO");
  // A rate of 0 leaves the field as it is instead of writing zero. With 1000.00 and 20 the
  // withholding becomes -200.00; with VAT at 22 IMPORTOIVA becomes 220.00.
  if (percRa != 0) DataSource1->fieldByName(QStringLiteral("IMPORTORA")).setAsCurrency(-LineVat(imp, percRa));
  if (PercIva != 0) DataSource1->fieldByName(QStringLiteral("IMPORTOIVA")).setAsCurrency(LineVat(imp, PercIva));
}

bool TFatFornDlg::ActionAddDettaglioUpdate() const {
  // A zero or missing amount blocks new lines, because a line's price is proposed from the invoice
  // amount.
  return DataSource1 && DataSource1->active() && !fieldMoney(DataSource1, "IMPORTO").isZero();
}

void TFatFornDlg::ActionAddDettaglioExecute() {
  if (!ActionAddDettaglioUpdate() || !DsDetFat) return;
  try {
    // The invoice is posted before its lines so that the row they belong to exists and is current.
    // A line still being edited is posted next, so its price is part of the sum below.
    if (DataSource1->isEditing()) postStayingOnInvoice(*DataSource1);
    if (DsDetFat->isEditing()) DsDetFat->post();
    const Currency importo = fieldMoney(DataSource1, "IMPORTO");
    // The supplier's account is proposed just when the grid has a CONTO column, where the user can
    // see and change it.
    const bool contoShown = cxGrid1DBTableView1->columnOfField(QStringLiteral("CONTO")) >= 0;
    const QString conto = contoShown ? fieldText(DSIbAN, "CONTO") : QString();
    // The first line takes the whole amount and is posted at once. Later lines go through the sum
    // below and are left open.
    if (DsDetFat->isEmpty()) {
      DsDetFat->append();
      setField(DsDetFat, "TERAPIA", codIva);
      DsDetFat->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(importo);
      setField(DsDetFat, "STUDISETT", stSettore);
      if (!conto.isEmpty()) setField(DsDetFat, "CONTO", conto);
      DsDetFat->post();
      return;
    }
    Currency sum;
    int last = 0;
    DsDetFat->fetchAll();
    const int p = DsDetFat->fieldByName(QStringLiteral("PREZZO")).index(), g = DsDetFat->fieldByName(QStringLiteral("PROGRESSIVO")).index();
    // Adds up the prices and finds the highest PROGRESSIVO. Using the maximum and not the row
    // count avoids reusing a number after a deletion: rows 1 and 3 lead to 4.
    for (int i = 0; i < DsDetFat->fetchedCount(); ++i) {
      sum += moneyOf(DsDetFat->valueAt(i, p));
      last = std::max(last, DsDetFat->valueAt(i, g).toInt());
    }
    DsDetFat->append();
    DsDetFat->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(last + 1);
    setField(DsDetFat, "TERAPIA", codIva);
    setField(DsDetFat, "STUDISETT", stSettore);
    // Proposes what is still uncovered: with 100.00 on the invoice and lines of 60.00 and 25.00
    // the new one gets 15.00. The line stays unposted for editing; the next click or
    // FormCloseQuery posts it.
    DsDetFat->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(importo - sum);
    if (!conto.isEmpty()) setField(DsDetFat, "CONTO", conto);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Repeats the visibility rule of bindLines after the user picks another heading. The column index
// is looked up again and is negative when the dataset has no such field.
void TFatFornDlg::DBLookupIntestCloseUp() {
  const int c = cxGrid1DBTableView1->columnOfField(QStringLiteral("SIGLACONV"));
  if (c >= 0) cxGrid1DBTableView1->table()->setColumnHidden(c, !headingSplitsVat());
}

static void sendToHost(quint32 code, const QString& text) {
  // the main window of the program hosting the editor
  ipc::HWND to = ipc::FindWindow(QStringLiteral("TLumetraeWnd"));
  // The second window is tried when the first is absent or not local. If neither qualifies the
  // message is dropped and the caller is not told.
  if (!to || !ipc::IsLocalWindow(to)) to = ipc::FindWindow(QStringLiteral("TLMRiepMain"));
  if (!to || !ipc::IsLocalWindow(to)) return;
  // The text travels in the local 8-bit encoding, with its closing zero byte counted in the data.
  QByteArray data = text.toLocal8Bit();
  data.append('\0');
  ipc::SendCopyData(to, 0, code, data);
}

// Chooses the action from LabelFileTag, as set by showDocState or AggiornaStatoDoc, so the label
// and the tag must be changed together.
void TFatFornDlg::LabelFileClick() {
  if (LabelFile->text().isEmpty()) return;
  if (LabelFileTag == -1) {
    Zoom1Click();
  } else if (LabelFileTag == 0) {
    const QString path = QDir(DocumentsFolder()).filePath(settings::nativePath(LabelFile->text()));
    if (!QFileInfo::exists(path)) {
      ui::showMessage(QStringLiteral("Il file ") + path + QStringLiteral(" è mancante o non accessibile"));
      return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  } else {
    sendToHost(802, LabelFile->text());
  }
}

void TFatFornDlg::Zoom1Click() {
  ds::Field* scan = DataSource1 ? DataSource1->findField(QStringLiteral("SCANDOC")) : nullptr;
  if (!scan) return;
  QPixmap pic;
  // The field may hold bytes that are no picture; the load then fails and the user gets a message
  // instead of an empty preview.
  if (!pic.loadFromData(scan->asBytes())) {
    ui::showMessage(QStringLiteral("La scansione non è un'immagine leggibile"));
    return;
  }
  ShowPicturePreview(pic, false, this);
}

void TFatFornDlg::ScollegaFile1Click() {
  if (!ui::confirm(QStringLiteral("Confermi lo scollegamento e la elimininazione  del file allegato?"))) return;
  try {
    // Read before anything is cleared, because it decides below whether a document row or a plain
    // reference is being unlinked.
    const QString scanText = QString::fromUtf8(DataSource1->fieldByName(QStringLiteral("SCANDOC")).asBytes()).trimmed();
    auto clearScan = [this] {
      if (!DataSource1->isEditing()) DataSource1->edit();
      DataSource1->fieldByName(QStringLiteral("SCANDOC")).clear();
      DataSource1->post();
    };
    // The current document row is removed just when its identifier equals SCANDOC. The removal
    // comes first, so if it fails the invoice still points at the document.
    if (DSDoc && DSDoc->active() && !DSDoc->isEmpty() && fieldText(DSDoc, "GUID_DOC") == scanText) {
      DSDoc->remove();
      clearScan();
    } else {
      // Here the reference is cleared first: if the post fails, the file has not been touched. A
      // label that matches no existing file is passed to the host program instead.
      clearScan();
      const QString label = LabelFile->text();
      if (!label.isEmpty()) {
        const QString path = QDir(DocumentsFolder()).filePath(settings::nativePath(label));
        if (QFileInfo::exists(path))
          QFile::remove(path);
        else
          sendToHost(803, label);
      }
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    // Returning here leaves the label and buttons as they were, still showing the document.
    return;
  }
  LabelFile->clear();
  LabelFileTag = 0;
  ImageSigned->hide();
  BtnVisualizza->hide();
  setDocButtons();
}

// Asked by the document commands, through the hooks set in Execute, before a document is acquired.
// It refuses by throwing an error whose text is meant for the user. The number is needed because
// AggiornaStatoDoc builds the document title from it.
void TFatFornDlg::CanAcquireDoc() {
  if (!LabelFile->text().isEmpty()) throw lm::Error(QStringLiteral("Scollegare prima il documento corrente"));
  if (fieldText(DataSource1, "NUMERO").isEmpty()) throw lm::Error(QStringLiteral("Inserire un numero documento"));
  if (fieldMoney(DataSource1, "IMPORTO").isZero())
    throw lm::Error(QStringLiteral("Inserire gli importi prima di acquisire il documento"));
}

// Links the current document row to the invoice once a command has stored it, then brings the
// display in line without rereading it through showDocState.
void TFatFornDlg::AggiornaStatoDoc() {
  if (!DSDoc || !DSDoc->active() || DSDoc->isEmpty()) return;
  const QString guid = fieldText(DSDoc, "GUID_DOC");
  ds::Field& scan = DataSource1->fieldByName(QStringLiteral("SCANDOC"));
  if (QString::fromUtf8(scan.asBytes()).trimmed() != guid) {
    // The dataset's tag is -1 while the link is written; Back puts the old value back at the end
    // of the block, even if the edit or post throws.
    const int tag = DataSource1->tag();
    DataSource1->setTag(-1);
    struct Back {
      ds::DataSet* d;
      int t;
      ~Back() { d->setTag(t); }
    } back{DataSource1, tag};
    if (DataSource1->state() == ds::State::Browse) DataSource1->edit();
    scan.setAsBytes(guid.toUtf8());
    // An invoice in Edit is posted at once. One still in Insert keeps the link as a pending value,
    // stored later with the rest of the new row.
    if (DataSource1->state() == ds::State::Edit) DataSource1->post();
  }
  if (!DSDoc->isEditing()) DSDoc->edit();
  // Invoice number 15 gives a title of "15 del " followed by the invoice date.
  setField(DSDoc, "TITOLO", fieldText(DataSource1, "NUMERO") + QStringLiteral(" del ") +
                                DataSource1->fieldByName(QStringLiteral("DATA")).asString());
  setField(DSDoc, "TIPO", QStringLiteral("Fatture Fornitori"));
  DSDoc->post();
  LabelFile->setText(fieldText(DSDoc, "LINK"));
  LabelFileTag = 1;
  BtnScollega->show();
  CheckBoxFirma->hide();
  ImageSigned->setVisible(fieldText(DSDoc, "SIGNED") == QLatin1String("1"));
  // Has to follow the label, the check box and the signed mark, since it reads all three.
  ActionFirmaUpdate();
  BtnScansione->setEnabled(false);
  BtnCollegaFile->setEnabled(false);
}

void TFatFornDlg::Button1Click() {
  if (!DataSource1) return;
  try {
    // If opening fails, the guard below does not exist yet, so ChiudiConfig is not called for a
    // configuration that was not opened.
    magazzino.ApriConfig(HandleConfig);
    // Closes the library's configuration on success and on error alike. Exceptions are swallowed
    // because one leaving a destructor would end the program.
    struct Close {
      TMagazzinoCalls& m;
      ~Close() {
        try {
          m.ChiudiConfig();
        } catch (...) {
        }
      }
    } close{magazzino};
    magazzino.CaricoDaFattura(fieldText(DataSource1, "NUMERO"), AnALL_COG,
                              DataSource1->fieldByName(QStringLiteral("AUTOID")).asInteger(),
                              DataSource1->fieldByName(QStringLiteral("DATA")).asDateTime());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TFatFornDlg::Button2Click() {
  if (!onGeneraScadenze || fieldMoney(DataSource1, "IMPORTO").isZero()) return;
  // A false answer leaves the invoice unmarked and the dialog open.
  if (!onGeneraScadenze()) return;
  if (fieldText(DataSource1, "INSCADENZA") != QLatin1String("1")) {
    if (!DataSource1->isEditing()) DataSource1->edit();
    // Set without a post: accept leads to FormCloseQuery, which posts the mark together with the
    // other changes.
    DataSource1->fieldByName(QStringLiteral("INSCADENZA")).setAsString(QStringLiteral("1"));
  }
  accept();
}

void TFatFornDlg::PersonalizzaEtichetta1Click(QCheckBox* box) {
  if (!DSImpClin) return;
  try {
    if (!DSImpClin->active()) DSImpClin->open();
    if (DSImpClin->isEmpty()) return;
    std::unique_ptr<QDomDocument> doc = LoadInvoiceLabels(*DSImpClin);
    // With no stored labels a new document is started, with labelfatt as its root.
    if (!doc) {
      doc = std::make_unique<QDomDocument>();
      doc->appendChild(doc->createElement(QStringLiteral("labelfatt")));
    }
    QString caption = box->text();
    if (ui::inputQuery(QStringLiteral("Etichetta"), QStringLiteral("Etichetta"), caption) && !caption.trimmed().isEmpty()) {
      QDomElement root = doc->documentElement();
      QDomElement node = root.firstChildElement(QStringLiteral("FatFornDlg"));
      if (node.isNull()) node = root.appendChild(doc->createElement(QStringLiteral("FatFornDlg"))).toElement();
      QDomElement item = node.firstChildElement(box->objectName());
      if (item.isNull()) item = node.appendChild(doc->createElement(box->objectName())).toElement();
      while (item.hasChildNodes()) item.removeChild(item.firstChild());
      // The old content was removed above, so the new caption replaces it instead of being
      // appended to it.
      item.appendChild(doc->createTextNode(caption));
      box->setText(caption);
    }
    SaveInvoiceLabels(*DSImpClin, *doc);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Decides whether the dialog may close, and on OK stores the data. Returning false keeps it open
// with the user's input intact.
bool TFatFornDlg::FormCloseQuery(bool ok) {
  if (!DataSource1) return true;
  if (!ok) {
    // Cancelling drops the pending invoice edit and rereads the data; errors are ignored so that
    // the user can still leave. An invoice already posted by adding a line is not undone.
    try {
      if (DataSource1->isEditing()) DataSource1->cancel();
      DataSource1->refresh();
    } catch (...) {
    }
    return true;
  }
  if (DataSource1->fieldByName(QStringLiteral("DATA")).isNull()) {
    ui::showMessage(QStringLiteral("Inserire la data del pagamento"));
    DBDateData->setFocus();
    return false;
  }
  // Tests for null, so an amount of zero is accepted here although it blocks adding lines.
  if (DataSource1->fieldByName(QStringLiteral("IMPORTO")).isNull()) {
    ui::showMessage(QStringLiteral("Inserire l'importo del documento"));
    DBEditImp1->setFocus();
    return false;
  }
  // A refused post keeps the dialog open on the same key: moving a stored invoice to
  // another key would leave its lines, due dates and document behind. Only a new
  // invoice whose key another workstation took meanwhile gets a new one.
  try {
    if (DataSource1->isEditing()) {
      // Noted before the post, because the retry below depends on the state at that moment.
      const bool inserting = DataSource1->state() == ds::State::Insert;
      try {
        postStayingOnInvoice(*DataSource1);
      } catch (const std::exception& e) {
        auto* sql = qobject_cast<ds::SqlDataSet*>(DataSource1);
        // The retry needs a new row, an SQL dataset with a database to draw a key from, and a key
        // clash. Any other failure goes to the outer handler, which reports it and keeps the
        // dialog open.
        if (!inserting || !sql || !sql->database() || !IsKeyClash(e)) throw;
        DataSource1->fieldByName(QStringLiteral("AUTOID"))
            .setValue(db::generatorValue(sql->database(), sql->transaction(), QStringLiteral("COD_CONTAB_GEN"), 1));
        // One further attempt with the new key; if this fails too, the outer handler reports it.
        postStayingOnInvoice(*DataSource1);
      }
    }
    // Lines are posted after the invoice, so a refused invoice leaves the pending line unposted.
    if (DsDetFat && DsDetFat->isEditing()) DsDetFat->post();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  // The column layout is kept after a successful OK; cancelling or a failed post does not save it.
  ui::SaveGridLayout(cxGrid1DBTableView1->header(), QString::fromLatin1(kLinesLayout));
  return true;
}

void TFatFornDlg::done(int r) {
  // FormCloseQuery shows message boxes that run their own event loop, so a second close request
  // can arrive while the first is still being decided; it is ignored.
  if (m_inDone) return;
  m_inDone = true;
  // Clears the flag on each way out, including a refusal, so the user can try to close again.
  struct Off {
    bool& b;
    ~Off() { b = false; }
  } off{m_inDone};
  if (!FormCloseQuery(r == QDialog::Accepted)) return;
  QDialog::done(r);
}

// --- the main program's supplier folder

namespace {

// Adapts TFatFornDlg to the interface the supplier folder uses: fills it from the shared data
// module, passes on the defaults, and on acceptance commits the lines. The datasets are borrowed
// and stay with their owners.
class FatFornDialog : public IFatFornDialog {
public:
  // The supplier folder's sources: the data module's lookups, the supplier's registry
  // row, the invoice's lines and the documents the document commands store into.
  explicit FatFornDialog(ds::DataSet* invoices) : dlg(QApplication::activeWindow()) {
    TDMClt& dm = *DMClt;
    dlg.DataSource1 = invoices;
    dlg.DSIntest = dmshared::IBIntestazioni(dm);
    dlg.DSIbAN = dmshared::IBAn(dm);
    dlg.DSConti = dmshared::IBConti(dm);
    dlg.DSStudiSettore = dmshared::IBStudiSettore(dm);
    dlg.DSPag = dmshared::IBTipoPag(dm);
    dlg.DSImpClin = dmshared::IBIMP_CLIN(dm);
    dlg.DsDetFat = dmshared::Money(dm).IBDetFat;
    dlg.DSIva = dmshared::IBIva(dm);
    dlg.DSDoc = dmshared::IBDoc(dm);
    // The warehouse handle is set just when its command is visible. Otherwise HandleConfig is left
    // alone, and FormShow hides the warehouse button when it is zero.
    if (dmshared::Command(dm, QString::fromLatin1(cmd::ActionMagazzino))->isVisible()) {
      dlg.HandleConfig = quintptr(dmshared::ConfigDatabase(dm));
      if (ds::Field* f = dmshared::IBAn(dm)->findField(QStringLiteral("ALL_COG"))) dlg.AnALL_COG = f->asString();
    }
    dlg.onScansione = [] { TriggerDocCommand(cmd::ActionDocScan); };
    dlg.onCollegaFile = [] { TriggerDocCommand(cmd::ActionDocFileAdd); };
    dlg.onFirma = [] { TriggerDocCommand(cmd::ActionFirmaIBDoc); };
    dlg.canMeFirm = [] { return dmshared::CanMeFirm(*DMClt); };
    if (DMDialogs().GeneraScadenze) dlg.onGeneraScadenze = [] { return DMDialogs().GeneraScadenze(); };
  }
  TFatFornDlg dlg;
  void SetDefaults(const TFatFornDefaults& d) override {
    // Rates are kept as whole percentages; the conversion cuts off any decimals.
    dlg.percRa = int(d.percRa.toDouble());
    dlg.PercIva = int(d.percIva.toDouble());
    dlg.calcIva = d.calcIva;
    // the folder's VAT code as the text IVA.SIGLA holds
    dlg.codIva = dmshared::IBCart(*DMClt)->active() && !dmshared::IBCart(*DMClt)->isEmpty()
                     ? dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("MODULO")).asString().trimmed()
                     : QString();
    // A code of "0" is treated as no VAT code, so new lines start with that column empty.
    if (dlg.codIva == QLatin1String("0")) dlg.codIva.clear();
    dlg.stSettore = d.stSettore;
  }
  void SetReadOnly(bool readOnly) override {
    for (QPushButton* b : {dlg.BtnOk, dlg.BtnScansione, dlg.BtnCollegaFile}) b->setEnabled(!readOnly);
  }
  bool Execute() override {
    // while open, the document commands ask this editor
    money::SetOpenSupplierInvoiceHooks(
        {[this] { dlg.CanAcquireDoc(); }, [this] { dlg.AggiornaStatoDoc(); }, QStringLiteral("5")});
    // Removes the hooks however Execute ends. They capture this object, so leaving them registered
    // would let a document command call into a destroyed dialog.
    struct Forget {
      ~Forget() { money::SetOpenSupplierInvoiceHooks({}); }
    } forget;
    if (dlg.exec() != QDialog::Accepted) return false;
    // The lines are posted into the folder's transaction after the invoice row (whose
    // post commits): committed here, or another workstation would not see them and an
    // end of the program would lose them.
    if (db::Transaction* tr = dmshared::Money(*DMClt).IBDetFat->transaction(); tr && tr->inTransaction())
      tr->commitRetaining();
    return true;
  }
  // Runs a command of the data module on behalf of a button. Errors, such as the refusals thrown
  // by CanAcquireDoc, are shown here because an exception must not leave a Qt slot.
  static void TriggerDocCommand(const char* name) {
    try {
      dmshared::Command(*DMClt, QString::fromLatin1(name))->trigger();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  }
};

}  // namespace

// Has to run before the supplier folder asks for the editor. Each request builds a new dialog on
// the dataset passed in, owned by the caller.
void RegisterFatFornDialog() {
  DMDialogs().FatForn = [](ds::DataSet* invoices) { return std::make_unique<FatFornDialog>(invoices); };
}
