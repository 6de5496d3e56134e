/*
 * Builds the window that edits one treatment and the window that lists its attached treatments,
 * and registers both as factories for the data module. They work straight on the module's
 * datasets: edits wait in IBClin's edit buffer until OK posts and commits them, and any other way
 * out cancels them. The list displays IBClinAll, but moves IBClin to the row a command concerns,
 * reloads itself and then returns IBClin to the main row. Constructors read the current row, so
 * IBClin must stand on the right treatment before a dialog is made. Row rights set between
 * construction and Execute are respected at the first show.
 */
#include "TherapyForms.h"

#include <QBrush>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ChartMarks.h"
#include "ClinTreeModel.h"
#include "Currency.h"
#include "DMClt.h"
#include "DMShared.h"
#include "LogFile.h"
#include "MainClinica.h"
#include "PrezziStruct.h"
#include "PropertyGrid.h"
#include "RecOp.h"
#include "UserRegistry.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "FormSaver.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "TerapieFrm.h"

namespace {

void showError(const std::exception& e) { ui::error(ds::errorText(e)); }

}  // namespace

// --- TModTerapieDlg

namespace {

// Shared by the first show (read), the destructor (write) and ResetGriglia (delete), so the three
// must keep using the same key.
const char kModTerapieKey[] = "Software\\quor software\\lumetra\\inspector\\ModTerapieDlg";
// Serves both as the prefix of the row names and as the registry value that holds the layout;
// changing it orphans layouts already stored.
const QString kGrid = QStringLiteral("cxDBVerticalGrid1");

// A new operator (byType false) or type of the row: its own colour goes when the chart
// is coloured that way, or when there is no chart at all, so that the row takes the
// operator's or the type's colour.
std::function<QVariant(const QVariant&)> ResetOwnColour(bool byType) {
  // Used as a row's validate hook for its side effect on COLORE, while the value being validated
  // passes through unchanged.
  return [byType](const QVariant& v) {
    ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
    ds::Field* colour = clin->findField(QStringLiteral("COLORE"));
    // Without a COLORE column or a current row there is nothing to reset, and the value is still
    // accepted.
    if (!colour || !clin->active() || clin->isEmpty()) return v;
    const bool coloursByType = !clinlist::ColoursByOperator();
    // With a chart the colour is dropped when the changed field is the one the chart colours by.
    // For the operator row (byType false) on a chart coloured by operator, coloursByType is false,
    // so false == false clears it; coloured by type, true == false keeps it. Without a chart a
    // non-zero colour is cleared whichever field changed.
    if (!DMClt->DentalChart() ? colour->asInteger() != 0 : coloursByType == byType) {
      // The dataset must be in edit state before a field is changed; the cleared colour is then
      // saved or cancelled together with the rest of the row.
      if (!clin->isEditing()) clin->edit();
      colour->clear();
    }
    return v;
  };
}

}  // namespace

// Reads the table by row number after fetching it whole. A null table, or one without SIGLA,
// yields just the blank entry, which lets the user empty the field.
QList<QPair<QString, QVariant>> SiglaLookupItems(ds::DataSet* table) {
  QList<QPair<QString, QVariant>> items{{QString(), QString()}};
  if (!table) return items;
  try {
    // The table may not have been opened yet; it is left open afterwards.
    if (!table->active()) table->open();
    const ds::Field* sigla = table->findField(QStringLiteral("SIGLA"));
    const ds::Field* descr = table->findField(QStringLiteral("DESCRIZIONE"));
    if (!sigla) return items;
    // fetchedCount covers the rows read so far, so without this the list could stop short of the
    // table's end.
    table->fetchAll();
    for (int i = 0; i < table->fetchedCount(); ++i) {
      const QString code = table->valueAt(i, sigla->index()).toString().trimmed();
      const QString text = descr ? table->valueAt(i, descr->index()).toString().trimmed() : QString();
      // The first part is what the user sees, the second what is stored: SIGLA "OT" with
      // description "Otturazione" shows "OT - Otturazione" and stores "OT". A row without
      // description shows the bare code.
      items.append({text.isEmpty() ? code : code + QStringLiteral(" - ") + text, code});
    }
  } catch (const std::exception& e) {
    // A failing table does not stop the dialog from opening: the error goes to the log and the
    // entries gathered so far are returned.
    WriteLogLine(QString::fromUtf8(e.what()), QStringLiteral("errori"));
  }
  return items;
}

namespace {

// "Si"/"No" of a link column (paid, invoiced): any value other than empty or 0.
QString linked(ds::DataSet* d, const char* field) {
  // A closed dataset or a missing column counts as not linked, but the pointer itself must not be
  // null.
  const ds::Field* f = d->active() ? d->findField(QString::fromLatin1(field)) : nullptr;
  if (!f || f->isNull()) return QStringLiteral("No");
  const QString t = f->asString().trimmed();
  // The comparison is on trimmed text, so the column may be numeric or text: "125" gives "Si", "0"
  // and blanks give "No".
  return t.isEmpty() || t == QLatin1String("0") ? QStringLiteral("No") : QStringLiteral("Si");
}

// Returns a trimmed field of the current IBCart row. No dataset, a closed one and a missing field
// all give an empty string, so comparing with "2" below is simply false in those cases.
QString cartText(const char* field) {
  ds::DataSet* cart = dmshared::IBCart(*DMClt);
  const ds::Field* f = cart && cart->active() ? cart->findField(QString::fromLatin1(field)) : nullptr;
  return f ? f->asString().trimmed() : QString();
}

}  // namespace

// Adds the rows first and sets their read-only state afterwards, because the locks are addressed
// by row name. What depends on the stored layout or on rights given later is left to showEvent.
TModTerapieDlg::TModTerapieDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TModTerapieDlg"));
  setWindowTitle(QStringLiteral("Modifica prestazione"));
  auto* layout = new QVBoxLayout(this);
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  Grid = new ui::PropertyGrid(clin, this, kGrid);
  layout->addWidget(Grid);
  using K = ui::PropertyEditor;
  // Rows the field rights never touch carry Tag 1.
  auto row = [&](const char* name, const char* field, const QString& caption, K kind = K::Text,
                 ui::PropertyRowOptions o = {}) {
    // Columns absent from the open query get no row, and a closed dataset gives an empty grid.
    // Code that looks up a row must therefore expect it to be missing.
    if (!clin->active() || !clin->findField(QString::fromLatin1(field))) return;
    // The row name is built from its own label, not from the column: column PREZZOSC becomes
    // "cxDBVerticalGrid1PrezzoSc". Look-ups elsewhere use this spelling.
    o.name = kGrid + QString::fromLatin1(name);
    Grid->addRow(QString::fromLatin1(field), caption, kind, o);
  };
  auto cat = [](const char* c) {
    ui::PropertyRowOptions o;
    o.category = QString::fromLatin1(c);
    return o;
  };
  row("Dente", "DENTE", QStringLiteral("Dente"));
  row("TERAPIA", "TERAPIA", QStringLiteral("Sigla"));
  row("Data", "DATA", QStringLiteral("Data inserimento"), K::Date);
  row("Inserita_da", "INSERITA_DA", QStringLiteral("Inserita da"));
  row("Descrizione", "DESCRIZIONE", QStringLiteral("Descrizione"));
  row("Note", "NOTE", QStringLiteral("Note"), K::Memo);
  {
    // The pathology look-up button: the information of the row's diagnosis, shown read-only.
    ui::PropertyRowOptions o;
    o.ellipsis = true;
    o.ellipsisOnReadOnly = true;
    o.hint = QStringLiteral("Informazioni sulla patologia");
    row("Diagnosi", "DIAGNOSI", QStringLiteral("Diagnosi"), K::Text, o);
  }
  {
    ui::PropertyRowOptions o;
    o.tag = 1;
    row("Fatto", "FATTO", QStringLiteral("Fatto (sola lettura)"), K::Check, o);
  }
  row("DataFatto", "DATAFATTO", QStringLiteral("Data fatto"), K::Date);
  {
    ui::PropertyRowOptions o;
    o.items = SiglaLookupItems(dmshared::IBDSOperatori(*DMClt));
    o.editableList = true;
    // Choosing another operator may drop the row's own colour; the type row below does the same
    // with true.
    o.validate = ResetOwnColour(false);
    row("Dottore", "DOTTORE", QStringLiteral("Operatore"), K::PickList, o);
  }
  {
    ui::PropertyRowOptions o;
    o.ellipsis = true;
    row("Colore", "COLORE", QStringLiteral("Colore"), K::Integer, o);
  }
  Grid->addCategory(QStringLiteral("Prezzi"), QStringLiteral("Prezzi"));
  {
    ui::PropertyRowOptions o = cat("Prezzi");
    // The options are shared, so both price rows are exempt from the field rights; their locks are
    // decided at the end of this constructor and in showEvent.
    o.tag = 1;
    row("PrezzoSc", "PREZZOSC", QStringLiteral("Prezzo Sc. (sola lettura)"), K::Currency, o);
    row("Prezzo", "PREZZO", QStringLiteral("Prezzo Lis."), K::Currency, o);
  }
  Grid->addCategory(QStringLiteral("Convenzione"), QStringLiteral("Convenzione"));
  row("Convenzione", "CONVENZIONE", QStringLiteral("Rimborso Totale"), K::Check, cat("Convenzione"));
  row("Prezzo_Conv", "PREZZO_CONV", QStringLiteral("Prezzo Rimb. Parzial."), K::Currency, cat("Convenzione"));
  row("SConv", "SCONV", QStringLiteral("Convenzione"), K::Text, cat("Convenzione"));
  row("SiglaConv", "SIGLACONV", QStringLiteral("Sigla convenzione"), K::Text, cat("Convenzione"));
  Grid->addCategory(QStringLiteral("Altre"), QStringLiteral("Altre inforrmazioni"));
  {
    ui::PropertyRowOptions o = cat("Altre");
    // The position in this list is not what is saved: STATO stores the number beside each label, 0
    // for "Inclusa" up to 4 for "Esclusa e Non Visibile".
    o.items = {{QStringLiteral("Inclusa"), 0},
               {QStringLiteral("Esclusa"), 1},
               {QStringLiteral("Non accettata"), 2},
               {QStringLiteral("Esclusa e Non accettata"), 3},
               {QStringLiteral("Esclusa e Non Visibile"), 4}};
    row("Stato", "STATO", QStringLiteral("Stato"), K::PickList, o);
  }
  row("Tempo", "TEMPO", QStringLiteral("Tempo"), K::Integer, cat("Altre"));
  {
    ui::PropertyRowOptions o = cat("Altre");
    o.items = SiglaLookupItems(dmshared::IBDSTipologie(*DMClt));
    o.editableList = true;
    o.validate = ResetOwnColour(true);
    row("Tipo", "TIPO", QStringLiteral("Tipologia"), K::PickList, o);
  }
  row("Icona", "ICONA", QStringLiteral("Icona"), K::Integer, cat("Altre"));
  row("Fatta_Anni_Div", "FATTA_ANNI_DIV", QStringLiteral("Anni"), K::Integer, cat("Altre"));
  row("Pag_Op", "PAG_OP", QStringLiteral("Compenso operatore"), K::Currency, cat("Altre"));
  row("Data_Pagato", "DATA_PAGATO", QStringLiteral("Data pagamento"), K::Date, cat("Altre"));
  Grid->setRowReadOnly(kGrid + QStringLiteral("Data_Pagato"), true);
  // Paid and invoiced as "Si"/"No": shown only, beside the rows of the grid.
  auto* links = new QLabel(QStringLiteral("Pagata: %1    Fatturata: %2").arg(linked(clin, "IDPAG"), linked(clin, "IDFATT")), this);
  links->setObjectName(QStringLiteral("LabelPagataFatturata"));
  layout->addWidget(links);

  auto* buttons = new QHBoxLayout;
  auto* personalizza = new QPushButton(QStringLiteral("Personalizza Griglia"), this);
  personalizza->setObjectName(QStringLiteral("BtnPersonalizza"));
  auto* reset = new QPushButton(QStringLiteral("Reset Griglia"), this);
  reset->setObjectName(QStringLiteral("BtnReset"));
  BtnOk = new QPushButton(QStringLiteral("&OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Annulla"), this);
  cancel->setObjectName(QStringLiteral("BtnAnnulla"));
  buttons->addWidget(personalizza);
  buttons->addWidget(reset);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(personalizza, &QPushButton::clicked, this, &TModTerapieDlg::PersonalizzaGriglia);
  connect(reset, &QPushButton::clicked, this, &TModTerapieDlg::ResetGriglia);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Row names are compared without regard to case. The colour button opens the chooser; the
  // diagnosis button first checks that the row has a diagnosis to look up.
  connect(Grid, &ui::PropertyGrid::ellipsisClicked, this, [this, clin](const QString& name) {
    if (name.compare(kGrid + QStringLiteral("Colore"), Qt::CaseInsensitive) == 0) ScegliColore();
    if (name.compare(kGrid + QStringLiteral("Diagnosi"), Qt::CaseInsensitive) == 0) {
      if (clin->isEmpty() || clin->fieldByName(QStringLiteral("DIAGNOSI")).asString().trimmed().isEmpty())
        ui::information(QStringLiteral("La prestazione non ha una diagnosi."));
      else
        DMClt->InfoDiagnosi(1);
    }
  });
  // m_loading starts true and is cleared at the end of the first show, so layout signals raised
  // while the grid is built and restored are not taken for changes by the user.
  connect(Grid, &ui::PropertyGrid::layoutChanged, this, [this] {
    if (!m_loading) m_layoutChanged = true;
  });

  // The starting point for the price difference in done. It has to be read before the user can
  // edit, as the field itself later holds the new price.
  if (clin->active() && !clin->isEmpty()) m_prezzo = clin->fieldByName(QStringLiteral("PREZZO")).asCurrency();
  // On a read-only chart the grid can be looked at but not changed: all rows are locked and OK is
  // disabled, which leaves Annulla to close the window.
  if (DMClt->ReadOnly()) {
    BtnOk->setEnabled(false);
    for (const QString& n : Grid->rowNames()) Grid->setRowReadOnly(n, true);
  } else if (clin->active() && cartText("MOD_SCONTO") == QLatin1String("2")) {
    // Manual discount per treatment: the discounted price is typed.
    Grid->setRowReadOnly(kGrid + QStringLiteral("PrezzoSc"), false);
    Grid->setCaption(kGrid + QStringLiteral("PrezzoSc"), QStringLiteral("Prezzo Sc."));
  }
  // The counterpart of the branch above: on a writable chart without the per-treatment discount,
  // the discounted price is calculated and so cannot be typed.
  if (!DMClt->ReadOnly() && !(clin->active() && cartText("MOD_SCONTO") == QLatin1String("2")))
    Grid->setRowReadOnly(kGrid + QStringLiteral("PrezzoSc"), true);
  // The done flag is shown here but changed elsewhere, for instance by the "Fatto/Da fare" button
  // of the attached rows; this holds for writable charts too.
  Grid->setRowReadOnly(kGrid + QStringLiteral("Fatto"), true);
  // The colour row follows the row's colour, operator and type.
  connect(clin, &ds::DataSet::rowChanged, this, &TModTerapieDlg::PaintColourRow);
  PaintColourRow();
}

// Saves the layout if the user changed it. The grid can still be used here, because Qt deletes
// child widgets after this body has run.
TModTerapieDlg::~TModTerapieDlg() {
  if (!m_layoutChanged) return;
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kModTerapieKey), true)) r.WriteBinaryData(kGrid, Grid->layout());
}

QWidget* TModTerapieDlg::Row(const QString& name) const { return Grid->editor(name); }

QStringList TModTerapieDlg::RowNames() const { return Grid->rowNames(); }

// The work below is done at the first show instead of in the constructor, so that it sees the row
// rights set through SetRowEditable before Execute. Later show events, such as after minimising,
// stop at m_shown.
void TModTerapieDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  m_loading = true;
  settings::UserRegistry r;
  // Restored before rows are hidden below, so that the rights have the last word over a stored
  // layout.
  if (r.OpenKeyReadOnly(QString::fromLatin1(kModTerapieKey)) && r.ValueExists(kGrid))
    Grid->restoreLayout(r.ReadBinaryData(kGrid));
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  const TRecOp& op = dmshared::RecOpState(*DMClt);
  // Two levels of restriction: an operator with noTerPrez does not see the prices and the state at
  // all, while otherwise an invoiced row still shows its list price, but locked.
  if (dmshared::OPAv(*DMClt) && op.State.contains(TOpState::noTerPrez)) {
    for (const char* r : {"Prezzo", "PrezzoSc", "Stato"}) Grid->setRowVisible(kGrid + QString::fromLatin1(r), false);
  } else if (linked(clin, "IDFATT") == QLatin1String("Si")) {
    Grid->setRowReadOnly(kGrid + QStringLiteral("Prezzo"), true);
  }
  // An attached row: its zone and code are its main row's.
  if (Grid->rowReadOnly(kGrid + QStringLiteral("Dente"))) {
    for (const char* r : {"Dente", "TERAPIA"}) Grid->setRowVisible(kGrid + QString::fromLatin1(r), false);
    // Zone and code have just been hidden, so typing starts at the description, if that row
    // exists.
    if (QWidget* d = Row(kGrid + QStringLiteral("Descrizione"))) d->setFocus();
  }
  m_loading = false;
}

// The chooser starts from the row's own colour, or white when it has none. Cancelling it returns
// before edit() is called, so the row is not put into edit state for nothing.
void TModTerapieDlg::ScegliColore() {
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  if (!clin->active() || clin->isEmpty() || Grid->rowReadOnly(kGrid + QStringLiteral("Colore"))) return;
  QColor colour = ColourFromStored(clin->fieldByName(QStringLiteral("COLORE")).value());
  if (!colour.isValid()) colour = Qt::white;
  if (!TMainClinica::ChooseColour(colour, this)) return;
  if (!clin->isEditing()) clin->edit();
  // Goes into the edit buffer, not to the database: OK in done posts it, Annulla discards it.
  clin->fieldByName(QStringLiteral("COLORE")).setAsInteger(StoredFromColour(colour));
  PaintColourRow();
}

QColor TModTerapieDlg::RowColour() const {
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  if (!clin->active() || clin->isEmpty() || !clin->findField(QStringLiteral("COLORE"))) return QColor();
  const QColor own = ColourFromStored(clin->fieldByName(QStringLiteral("COLORE")).value());
  // The row's own colour wins. Without a chart an invalid colour is returned as it is, which
  // PaintColourRow takes as "use the window's colours".
  if (own.isValid() || !DMClt->DentalChart()) return own;
  return clinlist::InitialRowColour(*clin, clinlist::ColoursByOperator(), dmshared::IBDSOperatori(*DMClt),
                                    dmshared::IBDSTipologie(*DMClt));
}

// Runs at construction, after a colour is chosen and whenever IBClin reports a row change, so it
// must cope with a grid that has no colour row.
void TModTerapieDlg::PaintColourRow() {
  QWidget* editor = Row(kGrid + QStringLiteral("Colore"));
  if (!editor) return;
  const QColor c = RowColour();
  QPalette p = editor->palette();
  // The fallback comes from the dialog's palette, because the editor's own palette may still hold
  // the colour painted last time.
  p.setColor(QPalette::Base, c.isValid() ? c : palette().color(QPalette::Base));
  p.setColor(QPalette::Text, c.isValid() ? c : palette().color(QPalette::Text));  // the number in its colour
  editor->setPalette(p);
  editor->setAutoFillBackground(true);
}

void TModTerapieDlg::PersonalizzaGriglia() {
  if (Grid->customize()) m_layoutChanged = true;
}

// Deletes the stored layout but leaves the grid on screen as it is; the default layout appears
// when the dialog is next opened.
void TModTerapieDlg::ResetGriglia() {
  settings::UserRegistry r;
  if (!r.KeyExists(QString::fromLatin1(kModTerapieKey))) {
    ui::showMessage(QStringLiteral("Memorizzazione finestre non presente sul registry"));
    return;
  }
  r.DeleteKey(QString::fromLatin1(kModTerapieKey));
  // Otherwise the destructor would write the current layout straight back. A change made after the
  // reset sets the flag again and is saved.
  m_layoutChanged = false;
  ui::showMessage(QStringLiteral("Riavviare il dialogo per rendere operativa la variazione"));
}

// Each way of closing passes through here. Returning without calling QDialog::done keeps the
// window open, which is how a failed post leaves the user on the row.
void TModTerapieDlg::done(int r) {
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  if (r == QDialog::Accepted) {
    // Text still in an open editor has to reach the dataset first; the edit state and the price
    // read next depend on it.
    Grid->commitPending();
    if (clin->active() && clin->isEditing()) {
      TPrezziStruct& ps = DMClt->ps;
      const Currency oldPrice = m_prezzo;
      const Currency newPrice = clin->fieldByName(QStringLiteral("PREZZO")).asCurrency();
      // When the list price is unchanged PREZZOSC is left alone here, so a discounted price typed
      // by hand is kept. A new list price replaces it with a calculated one.
      const bool moved = newPrice != oldPrice;
      const Currency quote = ps.Preventivo;
      // With a quote of 1000 and a price going from 100 to 150, the discount is worked out against
      // 1050. The quote is then put back to 1000, since the row is not saved yet.
      if (moved) {
        // The discounted price of the new price follows the quote as it will be.
        ps.Preventivo = quote + (newPrice - oldPrice);
        const Currency sc = ps.ScontaSingoloImporto2(newPrice);
        ps.Preventivo = quote;
        clin->fieldByName(QStringLiteral("PREZZOSC")).setAsCurrency(sc);
      }
      try {
        clin->post();
        // commitRetaining makes the change permanent but keeps the transaction context, so the
        // open datasets can go on being used.
        if (db::Transaction* tr = clin->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
      } catch (const ds::Abort&) {
        return;  // refused and already told: the dialog stays on the row
      } catch (const std::exception& e) {
        showError(e);
        return;
      }
      // Moved once the row is committed. After a refused post neither the quote nor m_prezzo has
      // changed, so a second OK calculates the same difference from the same start.
      if (moved) ps.Preventivo = quote + (newPrice - oldPrice);
    }
  } else if (clin->active() && clin->isEditing()) {
    clin->cancel();
  }
  QDialog::done(r);
}

// --- TTerAllegateDlg

namespace {

const char kAllegateLayout[] = "TTerAllegateDlg.cxGrid1DBTableView1";

// The attached rows with the colour column filled: the row's own COLORE, else white
// with the operator's or the type's colour as the chart colours its rows.
class AttachedRowsModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // Treats COLORE as a swatch: its number is suppressed, the background is painted and the tooltip
  // gives the colour as text such as "#ff0000". Other columns and roles go to the base model.
  QVariant data(const QModelIndex& index, int role) const override {
    const ds::Field* f = index.isValid() ? columnField(index.column()) : nullptr;
    if (!f || f->fieldName().compare(QLatin1String("COLORE"), Qt::CaseInsensitive) != 0)
      return ds::DataSetModel::data(index, role);
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QVariant();
    if (role != Qt::BackgroundRole && role != Qt::ToolTipRole) return ds::DataSetModel::data(index, role);
    ds::DataSet* d = dataSet();
    // Reads the cells of the row being painted, which need not be the dataset's current one. A
    // column missing from the query gives an invalid value.
    auto value = [d, &index](const char* name) {
      const ds::Field* x = d->findField(QString::fromLatin1(name));
      return x ? d->valueAt(index.row(), x->index()) : QVariant();
    };
    const QColor c = clinlist::RowColour(value("COLORE"), value("DOTTORE").toString(), value("TIPO").toString(),
                                         clinlist::ColoursByOperator(), dmshared::IBDSOperatori(*DMClt),
                                         dmshared::IBDSTipologie(*DMClt));
    if (role == Qt::ToolTipRole) return c.isValid() ? c.name() : QVariant();
    return QBrush(c.isValid() ? c : QColor(Qt::white));
  }
};

}  // namespace

TTerAllegateDlg::TTerAllegateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TTerAllegateDlg"));
  setWindowTitle(QStringLiteral("Prestazioni allegate"));
  auto* layout = new QVBoxLayout(this);
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("cxGrid1"));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_model = new AttachedRowsModel(dmshared::IBClinAll(*DMClt), this);
  // The order here is the initial order of the columns; a layout restored below can change it.
  const std::pair<const char*, const char*> columns[] = {
      {"DESCRIZIONE", "Descrizione"}, {"DATA", "Data"},       {"FATTO", "Fatto"},      {"DATAFATTO", "Fatta il"},
      {"PREZZO", "Prezzo"},           {"DOTTORE", "Op."},     {"CONVENZIONE", "Conv."}, {"SCONV", "Tipo Conv."},
      {"COLORE", "Colore"},           {"TIPO", "Tipologia"},  {"DATA_PAGATO", "Pagato il"}};
  QStringList fields;
  for (const auto& [f, c] : columns) fields << QString::fromLatin1(f);
  m_model->setColumns(fields);
  for (const auto& [f, c] : columns) m_model->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(c));
  Grid->setModel(m_model);
  // Column moves and widths are kept under "DBView" when the dialog closes.
  ui::RestoreGridLayout(Grid->horizontalHeader(), QString::fromLatin1(kAllegateLayout));
  Grid->horizontalHeader()->setSectionsMovable(true);
  connect(this, &QDialog::finished, this,
          [this] { ui::SaveGridLayout(Grid->horizontalHeader(), QString::fromLatin1(kAllegateLayout)); });
  Reload();
  // Connected after setModel, which is what creates the selection model. It keeps the model's
  // current row in step with the selection, as the commands act on the current record of
  // IBClinAll.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) m_model->setCurrentRow(i.row());
  });
  connect(Grid, &QTableView::doubleClicked, this, [this] { modifica(); });
  layout->addWidget(Grid);
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  ButtonModifica = button("ButtonModifica", QStringLiteral("&Modifica"));
  ButtonAggiungi = button("ButtonAggiungi", QStringLiteral("&Aggiungi"));
  Button2 = button("Button2", QStringLiteral("&Elimina"));
  ButtonF = button("ButtonF", QStringLiteral("&Fatto/Da fare"));
  buttons->addStretch();
  auto* close = button("ButtonEsci", QStringLiteral("&Esci"));
  layout->addLayout(buttons);
  connect(ButtonModifica, &QPushButton::clicked, this, [this] { modifica(); });
  connect(ButtonAggiungi, &QPushButton::clicked, this, [this] { aggiungi(); });
  connect(Button2, &QPushButton::clicked, this, [this] { elimina(); });
  connect(ButtonF, &QPushButton::clicked, this, [this] { fattoDaFare(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  ds::DataSet* clin = dmshared::IBClin(*DMClt);
  // Fixed for the life of the dialog, since the commands move IBClin to other rows. 0 means there
  // was no row at opening: adding then does nothing and backToMain stays put.
  m_mainId = clin->active() && !clin->isEmpty() ? clin->fieldByName(QStringLiteral("AUTOID")).asInteger() : 0;
  // "Modifica" is not disabled here, as the editor it opens locks its own rows on a read-only
  // chart.
  if (DMClt->ReadOnly()) {
    ButtonAggiungi->setEnabled(false);
    Button2->setEnabled(false);
  }
}

// Rereads the rows and selects one: 0 the first, a negative number the last, a positive one the
// row with that AUTOID. If that row is gone the first is selected.
void TTerAllegateDlg::Reload(int autoId) {
  ds::DataSet* all = dmshared::IBClinAll(*DMClt);
  if (all->active()) all->refresh();  // the model follows the dataset's content
  // A main row has a handful of attached rows: list them all at once.
  while (m_model->canFetchMore(QModelIndex())) m_model->fetchMore(QModelIndex());
  int row = 0;
  // Correct because all rows were fetched above: three rows give row 2. An empty list gives -1,
  // which the range test below turns into no selection.
  if (autoId < 0) row = m_model->rowCount() - 1;
  else if (autoId > 0 && all->locate(QStringLiteral("AUTOID"), autoId)) row = m_model->currentRow();
  if (row >= 0 && row < m_model->rowCount()) {
    Grid->setCurrentIndex(m_model->index(row, 0));
    m_model->setCurrentRow(row);
  }
}

// The current attached row in the chart rows, where their rules apply; 0 when none.
int TTerAllegateDlg::locateInChart() {
  ds::DataSet* all = dmshared::IBClinAll(*DMClt);
  if (!all->active() || all->isEmpty()) return 0;
  const int id = all->fieldByName(QStringLiteral("AUTOID")).asInteger();
  // Moves the current row of IBClin as a side effect, which is the purpose of the call; commands
  // that get an id back finish with backToMain to undo the move.
  return dmshared::IBClin(*DMClt)->locate(QStringLiteral("AUTOID"), id) ? id : 0;
}

void TTerAllegateDlg::backToMain() {
  if (m_mainId) dmshared::IBClin(*DMClt)->locate(QStringLiteral("AUTOID"), m_mainId);
}

void TTerAllegateDlg::modifica() {
  const int id = locateInChart();
  if (!id) return;
  // The method is called directly and not through its action, so the action's enabled state has to
  // be checked here.
  if (DMClt->Action(QStringLiteral("ActionModTerapie"))->isEnabled()) DMClt->ActionModTerapieExecute();
  Reload(id);
  backToMain();
}

void TTerAllegateDlg::aggiungi() {
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  // The add command works from the current chart row, so the main row must be current; if it
  // cannot be found nothing is added.
  if (!m_mainId || !clin->locate(QStringLiteral("AUTOID"), m_mainId)) return;
  try {
    DMClt->ActionAddAllegatoExecute();
  } catch (const std::exception& e) {
    showError(e);
  }
  Reload(-1);
  backToMain();
}

// Asks before anything moves, then removes the row through IBClin, where the rules of a chart row
// apply, and commits at once.
void TTerAllegateDlg::elimina() {
  ds::DataSet* all = dmshared::IBClinAll(*DMClt);
  if (!all->active() || all->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare l'allegato"))) return;
  if (!locateInChart()) return;
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  try {
    clin->remove();
    if (db::Transaction* tr = clin->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    showError(e);
  }
  DMClt->RicalcoloTotali();
  // The deleted row cannot be selected again, so the list goes back to its first row.
  Reload();
  backToMain();
}

void TTerAllegateDlg::fattoDaFare() {
  const int id = locateInChart();
  if (!id) return;
  try {
    DMClt->ActionFattoTerExecute(0);
  } catch (const std::exception& e) {
    showError(e);
  }
  // Read again by id, so the selection stays on the row just switched even if the refresh changes
  // its position.
  Reload(id);
  backToMain();
}

// --- the dialog table

namespace {

// The wrappers own their dialog as a member, so the caller can set it up, run it and still query
// it until the wrapper is destroyed.
class TerapieForm : public ITerapieForm {
public:
  TTerapieFrm frm;
  void SetZona(const QString& zone) override { frm.SetZona(zone); }
  void HidePriceRow() override { frm.HidePriceRow(); }
  bool Execute() override { return frm.exec() == QDialog::Accepted; }
};

class ModTerapieDialog : public IModTerapieDialog {
public:
  TModTerapieDlg dlg;
  QStringList RowNames() const override { return dlg.RowNames(); }
  int RowTag(const QString& row) const override { return dlg.Grid->tag(row); }
  void SetRowEditable(const QString& row, bool editable) override {
    // Rows whose column is missing from the query were not created, so a right for such a row is
    // ignored; RowEditable reports it as not editable.
    if (dlg.Grid->hasRow(row)) dlg.Grid->setRowReadOnly(row, !editable);
  }
  bool RowEditable(const QString& row) const override { return dlg.Grid->hasRow(row) && !dlg.Grid->rowReadOnly(row); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

class TerAllegateDialog : public ITerAllegateDialog {
public:
  TTerAllegateDlg dlg;
  void SetDeleteEnabled(bool enabled) override { dlg.Button2->setEnabled(enabled); }
  void SetFattoEnabled(bool enabled) override { dlg.ButtonF->setEnabled(enabled); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

}  // namespace

// Must run before the data module opens one of these windows. Factories are stored instead of
// ready dialogs because the constructors read the datasets as they stand at that moment.
void RegisterTherapyDialogs() {
  DMDialogs().TerapieFrm = [] { return std::make_unique<TerapieForm>(); };
  DMDialogs().ModTerapie = [] { return std::make_unique<ModTerapieDialog>(); };
  DMDialogs().TerAllegate = [] { return std::make_unique<TerAllegateDialog>(); };
}
