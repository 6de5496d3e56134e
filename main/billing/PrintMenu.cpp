/*
 * Gives the money editors their shared printing parts: the print menu, the fiscal heading of a
 * printout and the handling of a patient's tablet signature. The menu is assembled from commands
 * that the data module looks up by name. For signatures, Verifica picks the one to show and
 * remembers its queue row in m_row, Elimina removes that row and calls Verifica for the next, and
 * GeneraPdf runs Elimina only after a successful print. Drawing is left to the editor through the
 * m_show callback.
 */
#include "PrintMenu.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "DMShared.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "Json.h"
#include "LogFile.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "TabletSignatures.h"
#include "FbDatabase.h"
#include "money/InvoiceNumbers.h"

void PreparaIntestazioneStampa(TDMClt& dm, rpt::Report& report, const QString& sigla) {
  ds::SqlDataSet* heading = dmshared::IBIntestazioni(dm);
  // Opened only over a connected database; otherwise found stays false and the heading prints
  // blank.
  if (!heading->active() && heading->database() && heading->database()->connected()) heading->open();
  // A sigla that is given but not found does not fall back to the default heading: the default is
  // looked up only for a blank one.
  bool found = heading->active() && !sigla.isEmpty() && heading->locate(QStringLiteral("SIGLA"), sigla);
  // A document without a heading of its own (a quote of a folder without one) prints the practice's default.
  if (sigla.trimmed().isEmpty() && heading->active()) {
    ds::SqlDataSet* settings = dmshared::IBImpCont(dm);
    if (!settings->active() && settings->database() && settings->database()->connected()) settings->open();
    const QString fallback = money::DefaultHeading(*settings, *heading);
    found = !fallback.isEmpty() && heading->locate(QStringLiteral("SIGLA"), fallback);
  }
  if (rpt::ReportObject* o = report.FindObject(QStringLiteral("RtfIntestazione"))) {
    const QByteArray rtf = found ? heading->fieldByName(QStringLiteral("TESTATA")).asString().toUtf8() : QByteArray();
    // A missing or blank heading becomes an empty RTF document, so the object still receives valid
    // rich text and keeps no earlier content.
    o->data = rtf.trimmed().isEmpty() ? QByteArrayLiteral("{\\rtf1\\ansi }") : rtf;
  }
}

QMenu* BuildPrintMenu(TDMClt& dm, QWidget* parent, QMenu*& reports, QAction*& directPdf) {
  auto* menu = new QMenu(QStringLiteral("Stampa"), parent);
  menu->setObjectName(QStringLiteral("TBXSubmenuStampa"));
  auto add = [&dm](QMenu* m, const char* name, const char* caption) {
    QAction* a = dmshared::Command(dm, QString::fromLatin1(name));
    // The caption is only a fallback: an action that already has a text keeps it.
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    m->addAction(a);
    return a;
  };
  add(menu, "ActionStampa", "Stampa");
  add(menu, "ActionPreview", "Anteprima");
  add(menu, "ActionPdf", "Genera Pdf");
  add(menu, "ActionPdfEmail", "Pdf via email");
  add(menu, "ActionMemorizzaPdf", "Memorizza in Pdf   la stampa tra i documenti");
  add(menu, "ActionStampeFirma", "Firma digitale");
  add(menu, "ActionStampeImpMemPdf", "Impostazioni di memorizzazione stampe");
  QMenu* custom = menu->addMenu(QStringLiteral("Personalizzazione report"));
  custom->setObjectName(QStringLiteral("TBXSubmenuPersReport"));
  add(custom, "ActionDesign", "Design");
  add(custom, "ActionStampeNuovoReport", "Nuovo Report");
  add(custom, "ActionStampaRenReport", "Rinomina Report");
  add(custom, "ActionStampeDelReport", "Elimina Report");
  add(custom, "ActionStampaImport", "Importa report da file");
  add(custom, "ActionStampaEsporta", "Esporta report su file");
  // Handed back empty; the caller fills it with the templates.
  reports = menu->addMenu(QStringLiteral("Report"));
  reports->setObjectName(QStringLiteral("TBXComboReport"));
  menu->addSeparator();
  directPdf = add(menu, "ActionStampaPdf", "Stampa diretta su pdf");
  return menu;
}

bool StampaPdfTablet(TDMClt& dm) {
  // The flag is shared through the data module, so its former value is put back after a print, an
  // abort or an error alike; otherwise later ordinary prints would count as tablet prints.
  const bool was = dmshared::printTablet(dm);
  dmshared::printTablet(dm) = true;
  bool printed = false;
  try {
    printed = dmshared::ActionStampaExecute(dm, 1);
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  dmshared::printTablet(dm) = was;
  return printed;
}

namespace {
class ClickFilter : public QObject {
public:
  // Becomes a child of the watched widget and is deleted with it, which is why AlClic can create
  // it without keeping a pointer.
  ClickFilter(QWidget* w, std::function<void()> fn) : QObject(w), m_fn(std::move(fn)) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
    m_fn();
    // Consumes the release, so the widget itself does not see it; other events pass through.
    return true;
  }

private:
  std::function<void()> m_fn;
};
}  // namespace

void AlClic(QWidget* w, std::function<void()> fn) {
  new ClickFilter(w, std::move(fn));
  w->setCursor(Qt::PointingHandCursor);
}

void TFirmaTabletEditore::Verifica(const QString& strfirma) {
  // Forgets the row shown before, so that Elimina cannot delete a queued signature while a
  // handed-in one is on screen.
  m_row = QDateTime();
  if (!strfirma.isEmpty()) {
    // Handed in by the local tablet server: not in the queue.
    m_elimina->setVisible(false);
    const json::Object o = json::parseObject(strfirma);
    bool decoded = false;
    // Text that does not parse gives an empty picture with decoded false, and the editor is still
    // told to draw it.
    const QByteArray png = o ? PngDaFirma(o.S(QStringLiteral("firmapaziente")), &decoded) : QByteArray();
    m_show(png, decoded);
    return;
  }
  std::optional<TTabletSignature> s;
  try {
    s = LeggiFirmaTablet(*dmshared::ConfigDatabase(m_dm), FieldText(dmshared::IBAn(m_dm), "BADGE"), -4);
  } catch (const std::exception& e) {
    // A failed read is only logged and then treated like an empty queue.
    WriteLogLine(QStringLiteral("Firma da tablet: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  if (!s) {
    if (m_clearWhenNone) {
      m_elimina->setVisible(false);
      m_show(QByteArray(), true);
    }
    return;
  }
  m_row = s->IdWebLog;
  m_show(s->Png, s->Decoded);
  m_elimina->setVisible(true);  // a signature that cannot be drawn can still be removed
}

void TFirmaTabletEditore::Elimina() {
  // isHidden tells whether the button itself was hidden; isVisible would also be false while the
  // editor's window is not showing.
  if (m_row.isValid() && !m_elimina->isHidden()) {
    try {
      EliminaPrimaFirmaTablet(*dmshared::ConfigDatabase(m_dm), m_row);
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
      // The picture and m_row stay, so the removal can be tried again.
      return;
    }
    m_row = QDateTime();
    m_elimina->setVisible(false);
    // Cleared before looking for the next one, because without m_clearWhenNone Verifica leaves the
    // old picture standing when the queue is empty.
    m_show(QByteArray(), true);
    Verifica(QString());  // the next one, if any
    return;
  }
  m_show(QByteArray(), true);
}

void TFirmaTabletEditore::GeneraPdf() {
  // A print that was aborted or failed leaves the signature in the queue for another try.
  if (StampaPdfTablet(m_dm)) Elimina();
}
