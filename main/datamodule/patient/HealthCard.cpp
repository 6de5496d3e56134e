/*
 * Works out which window is in front and moves health card data into it. A window is known either
 * by the class name of an ipc::Window it carries or by the IHealthCardWindow interface, from which
 * the row to fill is taken. ComuneOf supplies the birthplace text that FillHolder writes with the
 * holder's other data.
 */
#include "HealthCard.h"

#include <QApplication>
#include <QLineEdit>

#include "FbDatabase.h"
#include "FiscalCode.h"
#include "HealthCardWindow.h"
#include "Ipc.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace card {

QWidget* ForegroundWindow() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

namespace {
// Only direct children are searched, so an ipc window deeper in the widget tree does not count for
// this one. Those without a class name are passed over.
ipc::Window* suiteWindow(QWidget* w) {
  if (!w) return nullptr;
  for (ipc::Window* iw : w->findChildren<ipc::Window*>(Qt::FindDirectChildrenOnly))
    if (!iw->className().isEmpty()) return iw;
  return nullptr;
}
}  // namespace

QString ForegroundClass(QWidget* w) {
  if (!w) return QString();
  if (ipc::Window* iw = suiteWindow(w)) return iw->className().left(128);
  return QString::fromLatin1(w->metaObject()->className()).left(128);
}

ipc::HWND ForegroundHandle(QWidget* w) {
  if (ipc::Window* iw = suiteWindow(w)) return iw->handle();
  return 0;
}

QByteArray AgendaReply(const QString& text) { return ipc::AnsiText(text.left(127)); }

ds::DataSet* CardDataSet(QWidget* w) {
  // The cast gives null both for a null widget and for one without the interface.
  const auto* target = dynamic_cast<const IHealthCardWindow*>(w);
  return target ? target->CardDataSet() : nullptr;
}

QString ComuneOf(db::Database& config, const QString& codice) {
  if (codice.isEmpty() || !config.connected()) return QString();
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select COMUNE from COMUNI where CODICE = :CODICE"));
  q.bind(QStringLiteral("CODICE"), codice);
  q.execute();
  const QString comune = q.next() ? q.value(0).asString().trimmed() : QString();
  q.close();
  tr.commit();
  return comune;
}

// An empty surname leaves both names as they were, and an invalid date or empty municipality
// leaves its field alone. SESSO and CF are written in every case. The row is left in edit, not
// posted.
void FillHolder(ds::DataSet& d, const Pazdata& data, const QString& comune, bool correctCf) {
  if (!d.isEditing()) d.edit();
  if (!data.FCognome.isEmpty()) {
    d.fieldByName("COGNOME").setAsString(data.FCognome);
    d.fieldByName("NOME").setAsString(data.FNome);
  }
  d.fieldByName("SESSO").setAsString(data.FSesso);
  if (data.FDataNascita.isValid()) d.fieldByName("DATA_DI_NASCITA").setAsDate(data.FDataNascita);
  // The comparison has to come before CF is overwritten below, or the difference would be lost.
  if (correctCf && d.fieldByName("CF").asString() != data.FCodiceFiscale)
    ui::information(QStringLiteral("il codice fiscale viene corretto con quello della tessera sanitaria"));
  d.fieldByName("CF").setAsString(data.FCodiceFiscale);
  if (!comune.isEmpty()) d.fieldByName("NATO_A").setAsString(comune);
}

}  // namespace card
