#include "CloudLink.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include "DataSetModel.h"

#include "LogFile.h"

namespace {

void pending(const char* call, const QString& detail = QString()) {
  QString line = QStringLiteral("%1: collegamento cloud non attivo").arg(QString::fromLatin1(call));
  if (!detail.isEmpty()) line += QStringLiteral(" (%1)").arg(detail);
  WriteLogLine(line, QStringLiteral("messaggi"));
}

// The link while TDMCltWeb (main/cloudlink) is not made: nothing is queued or sent.
class TNoCloudLink final : public ICloudLink {
public:
  void AggiornaAn(int deleted) override { pending("AggiornaAn", QString::number(deleted)); }
  void DeleteAn(const QString& idWebPaz) override {
    // A row without a web id causes no log line, as there is nothing to delete on the other side.
    if (!idWebPaz.isEmpty()) pending("DeleteAn", idWebPaz);
  }
  void AggiornaApp(const QString&) override { pending("AggiornaApp"); }
  void AggiornaCartella(bool deleted, const QString&, const QString& descrizione, bool, bool) override {
    pending("AggiornaCartella", deleted ? QStringLiteral("cancellazione") : descrizione);
  }
  void AggiornaDoc(ds::DataSet&, int deleted, const QString& pathDoc, bool) override {
    pending("AggiornaDoc", deleted > 0 ? QStringLiteral("cancellazione") : pathDoc);
  }
  void AggiornaPag(ds::DataSet&, int deleted, bool) override { pending("AggiornaPag", QString::number(deleted)); }
  void AggiornaRich(ds::DataSet&, int deleted, bool) override { pending("AggiornaRich", QString::number(deleted)); }
  QJsonObject RegistraDaModDig(int codCliente, ds::DataSet&, const QString&, const QString&) override {
    pending("RegistraDaModDig", QString::number(codCliente));
    return {};
  }
  bool InserisciSpesaSincrono(ds::DataSet&, const QString&, QString& result) override {
    pending("InserisciSpesaSincrono");
    // The caller gets both false and a text to show, so an expense that was not sent cannot pass
    // for one that was.
    result = QStringLiteral("Invio al Sistema TS non disponibile: documento non inviato");
    return false;
  }
  bool MostraRecuperoNotifiche() const override { return false; }
  void Setisscrivilogcartella(bool) override {}
  void SpedisciCartellaLog() override {}
  void LeggiimpostazioniCloud() override {}
};

// Not owned: nothing here deletes it, so whoever registers a link must pass null before destroying
// it.
ICloudLink* g_link = nullptr;

}  // namespace

// What a link that does not transmit answers: refused, and logged.
bool ICloudLink::EsitoInvio(const QString& protocollo, const QString&, QString& result) {
  pending("EsitoInvio", protocollo);
  result = QStringLiteral("Esito dell'invio al Sistema TS: collegamento cloud non attivo");
  return false;
}

QString ICloudLink::DescrizioneServizioTS() {
  pending("DescrizioneServizioTS");
  return {};
}

QAction* ICloudLink::CloudAction(const QString&) const { return nullptr; }

QAbstractItemDelegate* ICloudLink::CloudCellDelegate(QObject*) const { return nullptr; }

ICloudLink& CloudLink() {
  static TNoCloudLink none;
  // Chosen anew at each call; a reference kept from before SetCloudLink() would still point to the
  // earlier link.
  return g_link ? *g_link : none;
}

bool CloudLinkRegistered() { return g_link != nullptr; }

void SetCloudLink(ICloudLink* link) { g_link = link; }

namespace {

const char* const kCloudColumnProperty = "CloudColumn";

// Tables and trees name their header differently; for another kind of view the result is null and
// the caller skips the header steps.
QHeaderView* columnHeader(QAbstractItemView* view) {
  if (auto* t = qobject_cast<QTableView*>(view)) return t->horizontalHeader();
  if (auto* t = qobject_cast<QTreeView*>(view)) return t->header();
  return nullptr;
}

// The dataset model under the grids' row filters and sorts (they keep the columns).
ds::DataSetModel* sourceModel(QAbstractItemModel* model) {
  while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model)) model = proxy->sourceModel();
  return qobject_cast<ds::DataSetModel*>(model);
}

}  // namespace

void SetGridColumnCloud(QAbstractItemView* view, int column, bool shown) {
  if (!view || !view->model() || column < 0 || column >= view->model()->columnCount()) return;
  // Recorded even when the column is hidden. A view holds one such column, and a later call
  // replaces it.
  view->setProperty(kCloudColumnProperty, column);
  QHeaderView* header = columnHeader(view);
  if (header) header->setSectionHidden(column, !shown);
  if (!shown) return;
  // Without a registered link the delegate is null and the column keeps its usual drawing.
  if (QAbstractItemDelegate* d = CloudLink().CloudCellDelegate(view)) view->setItemDelegateForColumn(column, d);
  if (ds::DataSetModel* m = sourceModel(view->model())) {
    const ds::Field* f = m->columnField(column);  // none before the dataset first opens
    // The label is set by field name, with ID_WEB used while the model cannot name the column's
    // field yet.
    m->setColumnLabel(f ? f->fieldName() : QStringLiteral("ID_WEB"), QString());
  }
  if (!header) return;
  // Must come before the resize, because a header does not go below its minimum; qMin leaves a
  // minimum already under 6 alone.
  header->setMinimumSectionSize(qMin(header->minimumSectionSize(), 6));
  header->setSectionResizeMode(column, QHeaderView::Fixed);
  header->resizeSection(column, 6);
  // Moves the column to the front on screen only: its logical number stays the same, so the
  // recorded property remains valid.
  header->moveSection(header->visualIndex(column), 0);
}

bool IsGridColumnCloud(const QAbstractItemView* view, int column) {
  if (!view) return false;
  const QVariant c = view->property(kCloudColumnProperty);
  // The validity test matters for column 0, since a missing property also converts to 0.
  return c.isValid() && c.toInt() == column;
}

