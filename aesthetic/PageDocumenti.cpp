// Page 10: the patient's documents, the data module's IBDoc.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DataSetModel.h"
#include "EsteticaDlg.h"
#include "EsteticaPanels.h"
#include "registers/RegisterLists.h"

namespace estetica {

namespace {

// The dataset's columns and, last, "Visualizza": how the row's document opens.
class DocumentiModel : public QIdentityProxyModel {
public:
  DocumentiModel(ds::DataSet* doc, QObject* parent) : QIdentityProxyModel(parent), FDoc(doc) {}
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : QIdentityProxyModel::columnCount(parent) + 1;
  }
  int visualizza() const { return QIdentityProxyModel::columnCount({}); }
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (column == visualizza() && !parent.isValid() && row >= 0 && row < rowCount()) return createIndex(row, column);
    return QIdentityProxyModel::index(row, column, parent);
  }
  QModelIndex mapToSource(const QModelIndex& i) const override {
    if (i.isValid() && i.column() == visualizza()) return {};
    return QIdentityProxyModel::mapToSource(i);
  }
  QModelIndex parent(const QModelIndex&) const override { return {}; }
  QModelIndex sibling(int row, int column, const QModelIndex&) const override { return index(row, column); }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    if (i.column() == visualizza()) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QIdentityProxyModel::flags(i) & ~Qt::ItemIsEditable;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (i.column() != visualizza()) return QIdentityProxyModel::data(i, role);
    if (role != Qt::DisplayRole) return {};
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
};

}  // namespace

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
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->addWidget(grid, 1);
  auto* foot = new QHBoxLayout;
  auto* link = new QLabel(page);
  link->setObjectName(QStringLiteral("LabelLink"));
  link->setToolTip(QStringLiteral("Apri"));
  link->setCursor(Qt::PointingHandCursor);
  foot->addWidget(link, 1);
  auto* folder = new QPushButton(QStringLiteral("..."), page);
  folder->setObjectName(QStringLiteral("BtnApriCartellaFile"));
  folder->setToolTip(QStringLiteral("Apri Cartella File"));
  folder->setEnabled(w.DmCommand("ActionDocApriCartella") != nullptr);
  QObject::connect(folder, &QPushButton::clicked, &w, [&w] { w.Esegui("ActionDocApriCartella"); });
  foot->addWidget(folder);
  v->addLayout(foot);

  ds::DataSet* doc = w.Source(QStringLiteral("DSDoc"));
  if (!doc) return page;
  auto* model = new ds::DataSetModel(doc, page);
  model->setColumns({QStringLiteral("ICONA"), QStringLiteral("DATA"), QStringLiteral("TIPO"), QStringLiteral("TITOLO"),
                     QStringLiteral("NOTE"), QStringLiteral("OP")});
  const char* const labels[][2] = {{"ICONA", " "}, {"DATA", "Data"}, {"TIPO", "Tipo"},
                                   {"TITOLO", "Titolo"}, {"NOTE", ""}, {"OP", "Op."}};
  for (const auto& l : labels) model->setColumnLabel(QString::fromLatin1(l[0]), QString::fromUtf8(l[1]));
  auto* proxy = new DocumentiModel(doc, page);
  proxy->setSourceModel(model);
  grid->setModel(proxy);
  auto showLink = [doc, link] {
    const ds::Field* f = doc->active() && !doc->isEmpty() ? doc->findField(QStringLiteral("LINK")) : nullptr;
    link->setText(f ? f->asString() : QString());
  };
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, link, showLink);
  QObject::connect(model, &QAbstractItemModel::modelReset, link, showLink);
  QObject::connect(grid, &QTableView::clicked, &w, [&w, model, proxy, showLink](const QModelIndex& i) {
    model->setCurrentRow(i.row());
    showLink();
    if (i.column() == proxy->visualizza()) w.Esegui("ActionDocVisualizza");
  });
  link->installEventFilter(&w);
  link->setProperty("ApreDocumento", true);
  return page;
}

}  // namespace estetica
