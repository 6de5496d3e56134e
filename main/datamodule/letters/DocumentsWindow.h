#pragma once
// The patient documents window ("Gestione documenti") as the data module sees it:
// the openers make it through a factory that the letters library registers, and
// while it is shown it is the one open documents window, asked for the title of a
// printed document and handed the tablet signatures.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class TLettersContext;

class IDocumentsWindow {
public:
  virtual ~IDocumentsWindow() = default;
  // Set by the opener before Execute.
  virtual void SetShowSituazione(bool on) = 0;
  virtual void SetShowInEmissione(bool on) = 0;
  virtual void SetListTipo(const QStringList& typologies) = 0;
  virtual void HideDaEmettere() = 0;  // from the supplier folder: no to-issue page, no template tasks
  // After each post or delete of IBDocTemp (hooked by the opener): the change is
  // committed by the data module, the window updates its counted caption.
  virtual void IBDocTempAfterDelete() = 0;
  virtual int Execute() = 0;  // modal
  // Read by the print commands while shown.
  virtual int CurrentPage() const = 0;
  virtual QString TitoloDocumento() const = 0;  // page 1: the row's TITOLO; page 3: the template's DESCRIZIONE
  virtual QString EvidenziaDocumento() const = 0;  // page 1: the row's EVIDENZIA
  // A live tablet signature (JSON object text), or the queue when empty.
  virtual void VerificaFirmaTablet(const QString& json) = 0;
};

using TDocumentsWindowFactory = std::function<std::unique_ptr<IDocumentsWindow>(QWidget* parent)>;
void RegisterDocumentsWindow(TDocumentsWindowFactory factory);
// The shown documents window; nullptr when none.
IDocumentsWindow* OpenDocumentsWindow();

// The openers (the data module's ActionAnLettera, ApriGestioneDocumenti, StampaConsensi).
struct TDocumentsOpen {
  bool configurazione = false;  // template management: the patient is closed first
  bool showSituazione = false, showInEmissione = false;
  QStringList listTipo;
};
void ApriDocumenti(TLettersContext& dm, const TDocumentsOpen& how);
