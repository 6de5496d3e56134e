#pragma once
// The print menu of the money editors (invoice, quote): the data module's print
// commands, "Personalizzazione report" with the template tools, the group's
// template list ("Report", returned through reports) and the direct PDF item
// (returned; hidden by the caller when the practice generates no documents).
// Also the patient's tablet signature of both editors: shown, removed, and its
// signed PDF ("Genera Pdf").
#include <QByteArray>
#include <QDateTime>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QWidget;
class TDMClt;
namespace rpt {
class Report;
}

QMenu* BuildPrintMenu(TDMClt& dm, QWidget* parent, QMenu*& reports, QAction*& directPdf);

// The practice's fiscal heading sigla made current in the headings dataset (the
// templates' "frDBDIntest") and its printed heading (rich text "Intestazione di
// stampa") put into the template's rich object "RtfIntestazione" when it has one.
// Without a heading given the practice's default one prints.
void PreparaIntestazioneStampa(TDMClt& dm, rpt::Report& report, const QString& sigla);

// The direct PDF with the tablet flag set; true when it was printed.
bool StampaPdfTablet(TDMClt& dm);

// Runs fn when w is clicked (a picture or a seal that acts as a button).
void AlClic(QWidget* w, std::function<void()> fn);

// The tablet signature an editor shows (quote and invoice editors): the JSON object the
// tablet server hands in, or (empty text) the patient's first signature queued in
// WEBLOG (TabletSignatures.h). The editor draws it through `show` (PNG, decoded);
// "Elimina informazioni firma" (`elimina`) is visible only for a queued one.
class TFirmaTabletEditore {
public:
  TFirmaTabletEditore(TDMClt& dm, QPushButton* elimina, std::function<void(const QByteArray&, bool)> show,
                      bool clearWhenNone)
      : m_dm(dm), m_elimina(elimina), m_show(std::move(show)), m_clearWhenNone(clearWhenNone) {}
  // Nothing queued: the invoice editor clears its pictures (clearWhenNone), the quote
  // editor stays as it is.
  void Verifica(const QString& strfirma);
  // "Elimina informazioni firma": the queued signature leaves the queue and the next is
  // shown; a handed-in one is only cleared.
  void Elimina();
  // "Genera Pdf": the signed PDF, then the signature leaves the queue.
  void GeneraPdf();
  QDateTime Row() const { return m_row; }

private:
  TDMClt& m_dm;
  QPushButton* m_elimina;
  std::function<void(const QByteArray&, bool)> m_show;
  bool m_clearWhenNone;
  QDateTime m_row;  // the queued row shown (invalid: handed in, or none)
};
