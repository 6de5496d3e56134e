// Printing the chart: the record saved and the fiscal heading chosen before the
// data module prints (1025), the sections panel, and each template object filled
// from the chart as it prints.
#include "EsteticaStampa.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include "EsteticaDlg.h"
#include "ImageData.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Picture.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"

namespace estetica {

// Scans left to right, taking two characters at once for "%%" and "%s". With the field text
// "Rossi", "%s 100%%" gives "Rossi 100%", and the lone sign in "50% di" is copied. A "%" at the
// very end has no successor and is copied too.
QString TestoOggettoStampa(const QString& templateText, const QString& fieldText) {
  if (!templateText.contains(QLatin1Char('%'))) return templateText;
  QString out;
  bool used = false;
  for (int i = 0; i < templateText.size(); ++i) {
    const QChar c = templateText.at(i);
    const QChar next = i + 1 < templateText.size() ? templateText.at(i + 1) : QChar();
    if (c == QLatin1Char('%') && next == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
    } else if (c == QLatin1Char('%') && (next == QLatin1Char('s') || next == QLatin1Char('S'))) {
      // Only the first "%s" takes the text; later ones vanish, so "%s-%s" gives "Rossi-".
      if (!used) out += fieldText;
      used = true;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace estetica

namespace {

QByteArray png(const QImage& image) { return richtext::detail::encodePng(image); }

bool startsWith(const QString& name, const char* prefix) {
  return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

}  // namespace

// Returns 0 to let the print go on and -1 to stop it. Saving comes first because a failure there
// must end the print before the heading row is moved. The heading is the row whose SIGLA equals
// the current visit's INTESTAZIONE; without an open, non-empty visit dataset the row stays where
// it was.
int TCartelleEstetica::PrimaStampa() {
  try {
    SalvaScheda();
  } catch (const std::exception& e) {
    // What would print is not what the chart shows: the print stops.
    ui::error(QStringLiteral("La scheda non è stata salvata, la stampa è annullata:\n%1").arg(QString::fromUtf8(e.what())));
    return -1;
  }
  if (IBVisiteMem->active() && !IBVisiteMem->isEmpty())
    if (ds::DataSet* heads = Source(QStringLiteral("DSIntest")); heads && heads->active())
      heads->locate(QStringLiteral("SIGLA"), IBVisiteMem->fieldByName(QStringLiteral("INTESTAZIONE")).asString());
  return 0;
}

// Works as a toggle. The panel's home is page 12: when visible on another page it goes back there,
// otherwise it moves onto the current page.
void TCartelleEstetica::SezioniInStampa() {
  if (PanelStampa->isVisible() && PanelStampa->parentWidget() != Pages.value(12)) {
    ChiudiSezioniStampa();
    return;
  }
  QWidget* page = AdvOfficePager->currentWidget();
  PanelStampa->setParent(page);
  const int tabs = AdvOfficePager->tabBar()->width();
  // The button's position in the window less the tab bar's width gives the position on the page:
  // 300 less 120 puts the panel at 180. A negative result is clamped to 0 below.
  const int left = PrintButton ? PrintButton->mapTo(this, QPoint(0, 0)).x() - tabs : 0;
  PanelStampa->adjustSize();
  PanelStampa->move(qMax(0, left), 0);
  // Needed on each opening, because Qt hides a widget when its parent changes.
  PanelStampa->show();
  PanelStampa->raise();
}

void TCartelleEstetica::ChiudiSezioniStampa() {
  PanelStampa->hide();
  PanelStampa->setParent(Pages.value(12));
}

// The rules are tried in order and the first match ends the call, so a name in the sections list
// gets only its visibility set, even if it starts like a field. An object that no rule touches
// prints as the template defines it.
void TCartelleEstetica::OggettoStampa(rpt::ReportObject& object) {
  const QString& name = object.name;
  // A section's object shows when the section is ticked.
  for (int i = 0; i < CheckListBoxStampa->count(); ++i)
    if (CheckListBoxStampa->item(i)->text() == name) {
      object.visible = CheckListBoxStampa->item(i)->checkState() == Qt::Checked;
      return;
    }
  if (startsWith(name, "Memo") || startsWith(name, "Labeled") || startsWith(name, "Combo")) {
    QString text;
    RiempiPannelli();  // the values the pages hold, shown or not
    // A name with no matching control leaves the text empty, so its "%s" prints as nothing.
    if (QObject* c = findChild<QObject*>(name)) {
      if (auto* e = qobject_cast<QLineEdit*>(c))
        text = e->text();
      else if (auto* m = qobject_cast<QPlainTextEdit*>(c))
        text = m->toPlainText();
      else if (auto* t = qobject_cast<QTextEdit*>(c))
        text = t->toPlainText();
      else if (auto* cb = qobject_cast<QComboBox*>(c))
        text = cb->currentText();
    }
    object.text = estetica::TestoOggettoStampa(object.text, text);
    return;
  }
  if (name == QLatin1String("PictureFoto")) {
    ds::Field* foto = DSAN ? DSAN->findField(QStringLiteral("FOTO")) : nullptr;
    // Without a photo the template's own picture stays.
    if (!foto || foto->isNull()) return;
    const QByteArray bytes = foto->value().toByteArray();
    QImage image;
    if (!ui::LoadImageData(image, bytes) || image.isNull()) {
      WriteLogLine(QStringLiteral("Medicina Estetica: la foto del paziente non è leggibile, resta quella del modello"),
                   QStringLiteral("messaggi"));
      return;
    }
    object.data = png(image);
    return;
  }
  if (name == QLatin1String("Picture1")) {
    if (ClinDBTerList1) object.data = png(ClinDBTerList1->CreaPicture());
    return;
  }
  if (startsWith(name, "Firma") && Image321 && Image321->isVisible()) {
    // The signature is taken only while its image is visible on the chart; otherwise the
    // template's content is left as it is.
    const QPixmap sign = Image321->pixmap();
    if (!sign.isNull()) object.data = png(sign.toImage());
  }
}
