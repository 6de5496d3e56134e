#pragma once
// TPatientPanel: the "Anagrafica" panel of the chart window (DockAn) on the data
// module's patient (IBAn): the name (opens the registry), the data-file number, the
// medical-history "Evidenzia" mark (opens the history), phones as Skype links,
// e-mail ("Invia Email"), prosthesis colour ("Colorazioni") and other data ("Varie")
// typed in place when the folder is writable, and the notes page ("Note Generali").
// Beside the name: the patient's category picture (the data module's category icon
// of `Icona`) and the cloud mark "ImageCloud" (shown and hidden by the cloud link).
#include <QWidget>

class QLabel;
class QTabWidget;

class TPatientPanel : public QWidget {
  Q_OBJECT
public:
  explicit TPatientPanel(QWidget* parent = nullptr);
  QLabel *LabelNome, *LabelFile, *ImageCategoria, *ImageCloud, *ImageEvidenzia, *LabelTelefoni, *LabelContatti, *LabelAltro, *LabelNote;
  QTabWidget* PageControl;
  // Shows the current patient (none: every label empty).
  void Refresh();
  // An anchor of the labels: "mail", "skype:...", "colprotesi", "altro", "note", "anagrafica".
  void AnchorClicked(const QString& target);
  bool ReadOnly = false;  // the folder may not be changed
};
