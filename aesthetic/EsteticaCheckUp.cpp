// The PDF check-ups: a button beside each check-up edit imports a PDF through the
// main program (805, answered by 804), opens the attached document or, from its
// menu, deletes it ("Elimina Pdf"). The record keeps the document's IDDOC beside
// its title, so a check-up never takes another document of the same title.
#include "EsteticaCheckUp.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "Cp1252.h"
#include "DataSet.h"
#include "EsteticaDlg.h"
#include "EsteticaRecord.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "UnhandledError.h"
#include "Window.h"
#include "DMShared.h"

namespace estetica {

const QList<TCheckUp>& CheckUps() {
  static const QList<TCheckUp> list{
      {"ActionPdfChCute", "EditFCute", "CheckUp Cutaneo", "Apri pdf Checkup Cutaneo", "Importa pdf Checkup Cutaneo",
       "Importa pdf Checkup Cutaneo"},
      {"ActionPdfImpenzionemetria", "EditImpendenz", "Impedenziometria", "Apri pdf Impedenziometria",
       "Importa pdf Impedenziometria", "Importa pdf Impedenzionemetria"},
  };
  return list;
}

int DocumentoCheckUp(const QList<TDocumentoCheckUp>& rows, int iddoc, const QString& titolo, const QString& tipo) {
  if (iddoc > 0) {
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].iddoc == iddoc) return i;
    return -1;
  }
  const QString t = titolo.trimmed();
  if (t.isEmpty()) return -1;
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].titolo.trimmed() == t && rows[i].tipo.trimmed().compare(tipo, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace estetica

using estetica::CheckUps;

namespace {

constexpr int kInAttesa = 1000;  // the edit's Tag while its import waits for 804

int iddocOf(const QLineEdit* e) { return e ? e->property("IDDOC").toInt() : 0; }

}  // namespace

QLineEdit* TCartelleEstetica::EditCheckUp(int tag) const {
  return tag >= 0 && tag < CheckUps().size() ? Campo(CheckUps()[tag].edit) : nullptr;
}

// The edit as it stands (its page may still wait for the loaded values): for the
// icons, commands and document ids, which read its title with TestoCampo.
QLineEdit* TCartelleEstetica::EditCheckUpVista(int tag) const {
  return tag >= 0 && tag < CheckUps().size() ? CercaCampo(CheckUps()[tag].edit) : nullptr;
}

void TCartelleEstetica::BuildCheckUp() {
  const QString hint[2] = {QStringLiteral("Esito test in pdf"), QString()};
  const QString caption[2] = {QString(), QStringLiteral("Impedenziometria")};
  for (int tag = 0; tag < CheckUps().size(); ++tag) {
    const estetica::TCheckUp& c = CheckUps()[tag];
    QLineEdit* edit = EditCheckUp(tag);
    edit->setReadOnly(true);  // its title changes only by an import or "Elimina Pdf"
    edit->setProperty("Tag", 0);
    auto* a = new QAction(caption[tag], this);
    a->setObjectName(QString::fromLatin1(c.action));
    a->setProperty("Tag", tag);
    a->setToolTip(hint[tag]);
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(c.action) + QStringLiteral("Menu"));
    QAction* elimina = menu->addAction(QStringLiteral("Elimina Pdf"));
    elimina->setObjectName(QStringLiteral("EliminaPdf%1").arg(tag));
    connect(a, &QAction::triggered, this,
            [this, tag] { ui::RunGuarded(QStringLiteral("Check-up pdf"), [this, tag] { CheckUpClick(tag); }); });
    connect(elimina, &QAction::triggered, this,
            [this, tag] { ui::RunGuarded(QStringLiteral("Elimina Pdf"), [this, tag] { EliminaPdf(tag); }); });
    auto* button = new QToolButton(edit->parentWidget());
    button->setObjectName(QStringLiteral("BtnPdfCheckUp%1").arg(tag));
    button->setDefaultAction(a);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(caption[tag].isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->move(edit->x() + edit->width() + 4, edit->y() - 2);
    button->adjustSize();
    ActionPdf[size_t(tag)] = a;
    IconaCheckUp(tag, false);
  }
  AggiornaAzioniCheckUp();
}

void TCartelleEstetica::IconaCheckUp(int tag, bool pulita) {
  QAction* a = ActionPdf[size_t(tag)];
  QLineEdit* edit = EditCheckUpVista(tag);
  if (!a || !edit) return;
  const estetica::TCheckUp& c = CheckUps()[tag];
  const bool conPdf = !pulita && !TestoCampo(edit).isEmpty();
  const int image = conPdf ? estetica::ImmagineConPdf : estetica::ImmagineSenzaPdf;
  if (a->property("ImageIndex").toInt() != image || pulita) {
    a->setProperty("ImageIndex", image);
    QIcon& icon = FIconePdf[conPdf ? 1 : 0];
    if (icon.isNull()) icon = style()->standardIcon(conPdf ? QStyle::SP_FileIcon : QStyle::SP_DialogOpenButton);
    a->setIcon(icon);
    a->setToolTip(QString::fromUtf8(conPdf ? c.apri : (pulita ? c.importaPulita : c.importa)));
  }
}

void TCartelleEstetica::AggiornaAzioniCheckUp() {
  const bool modificabile = FCartellaCaricata && !(FDM && dmshared::ReadOnly(*FDM));
  for (int tag = 0; tag < CheckUps().size(); ++tag) {
    QAction* a = ActionPdf[size_t(tag)];
    QLineEdit* edit = EditCheckUpVista(tag);
    if (!a || !edit) continue;
    edit->setReadOnly(true);
    const bool pieno = !TestoCampo(edit).isEmpty();
    // Opening an attached PDF is reading; importing and deleting change the folder.
    a->setEnabled(FCartellaCaricata && (pieno || modificabile));
    // The command's button sits beside its edit.
    if (auto* b = edit->parentWidget()->findChild<QToolButton*>(QStringLiteral("BtnPdfCheckUp%1").arg(tag), Qt::FindDirectChildrenOnly);
        b && b->menu())
      for (QAction* e : b->menu()->actions()) e->setEnabled(pieno && modificabile);
  }
}

bool TCartelleEstetica::PosizionaDocumentoCheckUp(int tag) {
  ds::DataSet* doc = Source(QStringLiteral("DSDoc"));
  QLineEdit* edit = EditCheckUp(tag);
  if (!doc || !edit || edit->text().isEmpty()) return false;
  if (!doc->active()) doc->open();
  doc->fetchAll();
  const ds::Field* id = doc->findField(QStringLiteral("IDDOC"));
  const ds::Field* titolo = doc->findField(QStringLiteral("TITOLO"));
  const ds::Field* tipo = doc->findField(QStringLiteral("TIPO"));
  if (!id || !titolo || !tipo) return false;
  QList<estetica::TDocumentoCheckUp> rows;
  for (int i = 0; i < doc->fetchedCount(); ++i)
    rows.append({doc->valueAt(i, id->index()).toInt(), doc->valueAt(i, titolo->index()).toString(),
                 doc->valueAt(i, tipo->index()).toString()});
  const int at = estetica::DocumentoCheckUp(rows, iddocOf(edit), edit->text(), QString::fromUtf8(CheckUps()[tag].tipo));
  if (at < 0) return false;
  doc->setRecNo(at + 1);
  return true;
}

void TCartelleEstetica::CheckUpClick(int tag) {
  QLineEdit* edit = EditCheckUp(tag);
  if (!edit || !FCartellaCaricata) return;
  // 1. A PDF attached: its document opens for viewing, as from the documents page.
  if (!edit->text().isEmpty()) {
    if (PosizionaDocumentoCheckUp(tag)) Esegui("ActionDocVisualizza");
    return;
  }
  // 2. None: the file chosen goes to the main program, which stores it among the documents.
  if (FDM && dmshared::ReadOnly(*FDM)) return;
  const QString file = ui::openFileName(QString(), QStringLiteral("*.pdf (*.pdf)"));
  if (file.isEmpty()) return;
  if (settings::fromWindows1252(settings::toWindows1252(file)) != file) {
    ui::error(QStringLiteral("Il nome del file contiene caratteri non ammessi:\n%1\nRinominare il file e riprovare.")
                  .arg(file));
    return;
  }
  const ipc::HWND main = dmshared::MainWindowHandle();
  if (!main) {
    ui::error(QStringLiteral("Programma principale non raggiunto: il file non è stato importato."));
    return;
  }
  edit->setProperty("Tag", kInAttesa);
  // The answer (804) comes within this call. Whatever it was, nothing stays waiting:
  // a later answer for the other check-up must not fill this one.
  struct Attesa {
    QLineEdit* e;
    ~Attesa() { e->setProperty("Tag", 0); }
  } attesa{edit};
  ipc::SendCopyDataText(main, Handle(), CdSalvaDocumento, file);
}

void TCartelleEstetica::CheckUpImportato(int iddoc) {
  ds::DataSet* doc = Source(QStringLiteral("DSDoc"));
  bool trovato = false;
  if (doc && iddoc > 0) {
    if (!doc->active()) doc->open();
    trovato = doc->locate(QStringLiteral("IDDOC"), iddoc);
  }
  if (!trovato) {
    // The import failed (the main program told why): nothing waits any more.
    for (int tag = 0; tag < CheckUps().size(); ++tag)
      if (QLineEdit* e = EditCheckUp(tag)) e->setProperty("Tag", 0);
    return;
  }
  bool importato = false;
  for (int tag = 0; tag < CheckUps().size(); ++tag) {
    QLineEdit* edit = EditCheckUp(tag);
    if (!edit || edit->property("Tag").toInt() != kInAttesa) continue;
    // 2.1 - 2.3
    edit->setText(doc->fieldByName(QStringLiteral("TITOLO")).asString());
    edit->setProperty("IDDOC", iddoc);
    doc->edit();
    doc->fieldByName(QStringLiteral("TIPO")).setAsString(QString::fromUtf8(CheckUps()[tag].tipo));
    doc->post();
    edit->setProperty("Tag", 0);
    IconaCheckUp(tag, false);
    CampoModificato(edit);
    importato = true;
  }
  if (!importato) return;
  AggiornaAzioniCheckUp();
  ui::showMessage(QStringLiteral("File importato con Successo.\nSi ricorda che il file è consultabile anche dalla "
                                 "Sezione Documenti"));
}

void TCartelleEstetica::EliminaPdf(int tag) {
  QLineEdit* edit = EditCheckUp(tag);
  if (!edit || edit->text().isEmpty() || !FCartellaCaricata || (FDM && dmshared::ReadOnly(*FDM))) return;
  if (!ui::confirm(QStringLiteral("Cancellare il pdf?"))) return;
  if (PosizionaDocumentoCheckUp(tag)) {
    try {
      Source(QStringLiteral("DSDoc"))->remove();  // the data module deletes the stored file with it
    } catch (const ds::Abort&) {
      return;  // refused by the operator's rights: the check-up keeps its document
    }
  }
  edit->clear();
  edit->setProperty("IDDOC", QVariant());
  IconaCheckUp(tag, false);
  CampoModificato(edit);
  AggiornaAzioniCheckUp();
}

void TCartelleEstetica::LeggiDocumentiCheckUp(const estetica::TEsteticaRecord& rec) {
  for (int tag = 0; tag < CheckUps().size(); ++tag)
    if (QLineEdit* e = EditCheckUpVista(tag)) {
      const int id = rec.documenti.value(e->objectName());
      e->setProperty("IDDOC", id > 0 && !TestoCampo(e).isEmpty() ? QVariant(id) : QVariant());
    }
}

void TCartelleEstetica::ScriviDocumentiCheckUp(estetica::TEsteticaRecord& rec) const {
  for (int tag = 0; tag < CheckUps().size(); ++tag)
    if (const QLineEdit* e = EditCheckUpVista(tag); e && !TestoCampo(e).isEmpty() && iddocOf(e) > 0)
      rec.documenti.insert(e->objectName(), iddocOf(e));
}

void TCartelleEstetica::PulisciCheckUp() {
  for (int tag = 0; tag < CheckUps().size(); ++tag)
    if (QLineEdit* e = EditCheckUpVista(tag)) {
      e->setProperty("IDDOC", QVariant());
      e->setProperty("Tag", 0);
      IconaCheckUp(tag, true);
    }
  AggiornaAzioniCheckUp();
}
