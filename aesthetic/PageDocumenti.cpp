// Page 10: the patient's documents, the data module's IBDoc.
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "ChoiceDelegate.h"
#include "DMShared.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "EsteticaDlg.h"
#include "EsteticaPanels.h"
#include "Prompter.h"
#include "registers/RegisterLists.h"

namespace estetica {

namespace {

// The fields edited in place; the icon and the hidden columns only show.
const QStringList& CampiModificabili() {
  // Built at the first call and kept, so the returned reference stays valid and flags() can ask
  // for it per cell cheaply.
  static const QStringList names{QStringLiteral("DATA"), QStringLiteral("TIPO"), QStringLiteral("TITOLO"),
                                 QStringLiteral("NOTE"), QStringLiteral("OP")};
  return names;
}

// Without a data module the answer is false, so the chart then counts as writable here.
bool SolaLettura(const TCartelleEstetica& w) { return w.DataModule() && dmshared::ReadOnly(*w.DataModule()); }

// The dataset's columns and, last, "Visualizza": how the row's document opens.
class DocumentiModel : public QIdentityProxyModel {
public:
  // Neither the dataset nor the chart is owned; both must outlive the model, which reads them
  // whenever a cell is painted or its flags are asked for.
  DocumentiModel(ds::DataSet* doc, const TCartelleEstetica& w, QObject* parent)
      : QIdentityProxyModel(parent), FDoc(doc), FChart(w) {}
  // A table has no children, hence 0 under a valid parent; at the top level there is one column
  // more than in the source.
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : QIdentityProxyModel::columnCount(parent) + 1;
  }
  // The source's column count is also the index of the added column: with the six columns set
  // below, the source has 0 to 5 and this returns 6.
  int visualizza() const { return QIdentityProxyModel::columnCount({}); }
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    // The source has no such column, so the index is created here instead of being mapped. Rows
    // out of range fall through to the base class.
    if (column == visualizza() && !parent.isValid() && row >= 0 && row < rowCount()) return createIndex(row, column);
    return QIdentityProxyModel::index(row, column, parent);
  }
  QModelIndex mapToSource(const QModelIndex& i) const override {
    // An invalid index tells the base class that this cell has no source counterpart. Methods that
    // would forward to the source must therefore handle the added column first, as flags() and
    // data() do.
    if (i.isValid() && i.column() == visualizza()) return {};
    return QIdentityProxyModel::mapToSource(i);
  }
  QModelIndex parent(const QModelIndex&) const override { return {}; }
  // The base version asks the source for the neighbour and could not reach the added column; going
  // through index() covers both kinds.
  QModelIndex sibling(int row, int column, const QModelIndex&) const override { return index(row, column); }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    if (i.column() == visualizza()) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Qt::ItemFlags fl = QIdentityProxyModel::flags(i);
    auto* source = qobject_cast<const ds::DataSetModel*>(sourceModel());
    const ds::Field* f = source ? source->columnField(i.column()) : nullptr;
    // A cell stays editable when its field is known, is in the list above and the chart is not
    // read-only. So TITOLO keeps the source's flags, while ICONA loses the editable one.
    const bool modificabile = f && CampiModificabili().contains(f->fieldName(), Qt::CaseInsensitive) && !SolaLettura(FChart);
    return modificabile ? fl : fl & ~Qt::ItemIsEditable;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (i.column() != visualizza()) return QIdentityProxyModel::data(i, role);
    if (role != Qt::DisplayRole) return {};
    // Reads the field at the painted row, not at the dataset's current record, so proxy rows must
    // keep matching dataset rows. A missing field gives an invalid QVariant.
    auto value = [this, &i](const char* name) {
      const ds::Field* f = FDoc->findField(QString::fromLatin1(name));
      return f ? FDoc->valueAt(i.row(), f->index()) : QVariant();
    };
    return registers::VisualizzaText(value("LINK"), value("SCANDOC"), value("RTF"));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && section == visualizza())
      return role == Qt::DisplayRole ? QVariant(QStringLiteral("Visualizza")) : QVariant();
    return QIdentityProxyModel::headerData(section, o, role);
  }

private:
  ds::DataSet* FDoc;
  const TCartelleEstetica& FChart;
};

// The navigator's only button: deletes the selected documents, each through the
// dataset (the data module refuses without rights and removes the files once the
// delete is committed).
void EliminaDocumenti(QTableView* grid, ds::DataSet* doc) {
  QList<int> ids;
  const ds::Field* id = doc->findField(QStringLiteral("IDDOC"));
  if (!id || !doc->active()) return;
  QList<int> rows;
  for (const QModelIndex& r : grid->selectionModel()->selectedRows()) rows << r.row();
  // With no full row selected, the current cell's row is used, so the button also works after
  // plain keyboard movement.
  if (rows.isEmpty() && grid->currentIndex().isValid()) rows << grid->currentIndex().row();
  // Keys are collected before anything is deleted because row numbers shift: with rows 2 and 5
  // selected, removing row 2 turns the old row 5 into row 4, but its IDDOC stays the same.
  for (int r : rows) ids << doc->valueAt(r, id->index()).toInt();
  if (ids.isEmpty()) return;
  const QString domanda = ids.size() == 1 ? QStringLiteral("Eliminare il documento selezionato?")
                                          : QStringLiteral("Eliminare i %1 documenti selezionati?").arg(ids.size());
  if (!ui::confirm(domanda, ui::Button::No)) return;
  // The try block surrounds the whole loop, so the first exception ends it. With keys 7, 8 and 9
  // and a failure at 8, key 9 is not attempted, and nothing here brings 7 back.
  try {
    doc->checkBrowseMode();
    for (int key : ids)
      if (doc->locate(QStringLiteral("IDDOC"), key)) doc->remove();
  } catch (const ds::Abort&) {
    // refused by the data module's rules: the rest stays too
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Impossibile eliminare il documento: ") + ds::errorText(e));
  }
}

}  // namespace

// Finds its widgets by object name below the dialog, so it does nothing until the page has been
// placed in the dialog. Renaming the grid or the button in the builder requires the same change
// here.
void AggiornaComandiDocumenti(TCartelleEstetica& w) {
  auto* grid = w.findChild<QTableView*>(QStringLiteral("cxGrid1DBTableViewDoc"));
  auto* elimina = w.findChild<QToolButton*>(QStringLiteral("BtnDocElimina"));
  if (!grid || !elimina) return;
  const bool righe = grid->model() && grid->model()->rowCount() > 0;
  elimina->setEnabled(righe && !SolaLettura(w));
  grid->setEditTriggers(SolaLettura(w) ? QAbstractItemView::NoEditTriggers
                                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed);
}

// Stacks the layers dataset, DataSetModel, DocumentiModel and grid, then connects the model's
// signals to the commands, the operator list and the link label. Row numbers are the same in every
// layer, which lets the handlers pass them across unchanged.
QWidget* BuildPageDocumenti(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* bar = new QHBoxLayout;
  auto* emetti = new QPushButton(QStringLiteral("Emetti Documento"), page);
  emetti->setObjectName(QStringLiteral("BtnEmettiDocumento"));
  emetti->setEnabled(w.DmCommand("ActionDocLettera") != nullptr);
  QObject::connect(emetti, &QPushButton::clicked, &w, [&w] { w.Esegui("ActionDocLettera"); });
  bar->addWidget(emetti);
  bar->addStretch(1);
  v->addLayout(bar);

  auto* grid = new QTableView(page);
  grid->setObjectName(QStringLiteral("cxGrid1DBTableViewDoc"));
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->addWidget(grid, 1);
  auto* foot = new QHBoxLayout;
  auto* link = new QLabel(page);
  link->setObjectName(QStringLiteral("LabelLink"));
  link->setToolTip(QStringLiteral("Apri"));
  link->setCursor(Qt::PointingHandCursor);
  // The grid's navigator: only its delete button.
  auto* elimina = new QToolButton(page);
  elimina->setObjectName(QStringLiteral("BtnDocElimina"));
  elimina->setIcon(QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
  elimina->setToolTip(QStringLiteral("Elimina"));
  // Starts disabled, as there are no rows yet; AggiornaComandiDocumenti enables it once the model
  // reports some.
  elimina->setEnabled(false);
  foot->addWidget(elimina);
  foot->addWidget(link, 1);
  auto* folder = new QPushButton(QStringLiteral("..."), page);
  folder->setObjectName(QStringLiteral("BtnApriCartellaFile"));
  folder->setToolTip(QStringLiteral("Apri Cartella File"));
  folder->setEnabled(w.DmCommand("ActionDocApriCartella") != nullptr);
  QObject::connect(folder, &QPushButton::clicked, &w, [&w] { w.Esegui("ActionDocApriCartella"); });
  foot->addWidget(folder);
  v->addLayout(foot);

  ds::DataSet* doc = w.Source(QStringLiteral("DSDoc"));
  // Without the documents dataset the page is returned with its widgets but an empty grid, and
  // none of the connections below exist.
  if (!doc) return page;
  auto* model = new ds::DataSetModel(doc, page);
  // This order fixes the column positions: OP is 5 and the proxy's own column follows at 6.
  model->setColumns({QStringLiteral("ICONA"), QStringLiteral("DATA"), QStringLiteral("TIPO"), QStringLiteral("TITOLO"),
                     QStringLiteral("NOTE"), QStringLiteral("OP")});
  const char* const labels[][2] = {{"ICONA", " "}, {"DATA", "Data"}, {"TIPO", "Tipo"},
                                   {"TITOLO", "Titolo"}, {"NOTE", ""}, {"OP", "Op."}};
  for (const auto& l : labels) model->setColumnLabel(QString::fromLatin1(l[0]), QString::fromUtf8(l[1]));
  auto* proxy = new DocumentiModel(doc, w, page);
  proxy->setSourceModel(model);
  grid->setModel(proxy);
  // The operator column: a code shown and chosen by the operator's name.
  auto* operatori = new TFixedChoiceDelegate(grid);
  // Rebuilds the choices from scratch, so a closed or absent operators dataset leaves an empty
  // list. Without SIGLA no rows are read; a code "AB" with an empty description is shown as "AB".
  auto caricaOperatori = [&w, operatori] {
    QList<QPair<QVariant, QString>> scelte;
    ds::DataSet* ops = w.Source(QStringLiteral("DSOperatori"));
    if (ops && ops->active()) {
      const ds::Field* sigla = ops->findField(QStringLiteral("SIGLA"));
      const ds::Field* nome = ops->findField(QStringLiteral("DESCRIZIONE"));
      const int n = sigla ? ops->recordCount() : 0;
      for (int r = 0; r < n; ++r) {
        const QString code = ops->valueAt(r, sigla->index()).toString();
        const QString text = nome ? ops->valueAt(r, nome->index()).toString() : QString();
        scelte.append({code, text.isEmpty() ? code : text});
      }
    }
    operatori->SetChoices(scelte);
  };
  caricaOperatori();
  // The index comes from the source model but is valid for the proxy too, because the added column
  // is last and shifts none of the others.
  grid->setItemDelegateForColumn(model->columnOf(QStringLiteral("OP")), operatori);
  QObject::connect(model, &ds::DataSetModel::errorOccurred, grid, [doc](const QString& text) {
    if (doc->isEditing()) doc->cancel();  // the row shows what is stored
    if (!text.isEmpty()) ui::error(text);
  });
  QObject::connect(elimina, &QToolButton::clicked, grid, [grid, doc, &w] {
    // Checked again at the click, since the button's enabled state dates from the last refresh.
    if (SolaLettura(w)) return;
    EliminaDocumenti(grid, doc);
    AggiornaComandiDocumenti(w);
  });
  // The operators may have been opened or changed since the page was built, so a reset reloads
  // them too.
  QObject::connect(model, &QAbstractItemModel::modelReset, elimina, [&w, caricaOperatori] {
    caricaOperatori();
    AggiornaComandiDocumenti(w);
  });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, elimina, [&w] { AggiornaComandiDocumenti(w); });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, elimina, [&w] { AggiornaComandiDocumenti(w); });
  auto showLink = [doc, link] {
    // The field is read from the dataset's current record, so an inactive or empty dataset has to
    // be ruled out first; the label is then cleared.
    const ds::Field* f = doc->active() && !doc->isEmpty() ? doc->findField(QStringLiteral("LINK")) : nullptr;
    link->setText(f ? f->asString() : QString());
  };
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, link, showLink);
  QObject::connect(model, &QAbstractItemModel::modelReset, link, showLink);
  QObject::connect(grid, &QTableView::clicked, &w, [&w, model, proxy, showLink](const QModelIndex& i) {
    // The row is moved first because showLink reads the current record and the command below is
    // given no row of its own.
    model->setCurrentRow(i.row());
    showLink();
    if (i.column() == proxy->visualizza()) w.Esegui("ActionDocVisualizza");
  });
  // QLabel has no clicked signal, so the dialog watches the label's events through its own event
  // filter.
  link->installEventFilter(&w);
  link->setProperty("ApreDocumento", true);
  return page;
}

}  // namespace estetica
