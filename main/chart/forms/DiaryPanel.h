#pragma once
// TDiaryPanel: the "Diario clinico" panel of the chart window. The editor
// `EditorClin` is bound to the folder notes (IBCartNote.NOTE_CLINICHE); the toolbar
// `TBXToolbarDiario` carries the full-screen "Modifica", "Modalità compatta",
// "Note", "Aggiungi Linea", the dated lines, formatting, colours, clipboard and
// "Font corrente come predefinito". Compact mode (registry "ModalitaCompatta")
// leaves only "Modifica", "Note" and "Aggiungi Linea" and keeps the editor
// read-only. Rows of the treatments list dropped on the editor are marked done.
#include <QMainWindow>
#include <functional>

class QAction;
class QComboBox;
class QFont;
class QFontComboBox;
class QMenu;
class QTextEdit;
class QToolBar;
class QToolButton;
struct TRichEditRequest;

class TDiaryPanel : public QMainWindow {
  Q_OBJECT
public:
  explicit TDiaryPanel(QWidget* parent = nullptr);

  QTextEdit* EditorClin;
  QToolBar* TBXToolbarDiario;
  QAction *ActionModifica, *ActionCompatta, *ActionNote, *ActionAggiungiLinea, *ActionDataOdierna, *ActionDataOp,
      *ActionGrassetto, *ActionCorsivo, *ActionSottolineato, *ActionPuntato, *ActionSinistra, *ActionDestra,
      *ActionCentrato, *ActionSelTutto, *ActionCopia, *ActionIncolla, *ActionTaglia, *ActionIncollaSpeciale,
      *ActionElimina, *ActionFontPredefinito, *ActionAudio;
  QFontComboBox* CBFont;
  QComboBox* CBDim;
  QToolButton *BtnColore, *BtnBackColore;
  class QDockWidget* PanelAudio;  // "Audio": the voice notes

  bool ModalitaCompatta() const { return FModalitaCompatta; }
  // Compact mode on or off; stored unless loading.
  void SetModalitaCompatta(bool on, bool store = true);
  // The read-only rules of the window for the current patient and folder.
  void ApplyState(bool patient, bool folderReadOnly, bool noLimitNote);
  bool Gated() const;  // formatting and clipboard ignored (synchronising, noLimitNote)
  void Modifica();     // full-screen editing
  void SincronizzaToolbar();
  void FontPredefinito();
  // The full-screen editor (tests replace it); true when the text changed.
  static std::function<bool(QByteArray& rtf, const TRichEditRequest& request, const QString& caption, QWidget* parent)>
      FullScreenEditor;
  // The editor's context menu: the date commands, "Carattere" and "Allineamento" (all four
  // hidden in compact mode), then the clipboard commands of the toolbar.
  QMenu* PopupMenuDiario;
  QAction *ActionMenuData, *ActionMenuDataOp, *ActionMenuCarattere;
  QMenu* MenuAllineamento;
  void PreparaPopup();  // entries shown and enabled as the mode and the selection say
  // The font chooser of "Carattere" (tests replace it); true when a font was chosen.
  static std::function<bool(QFont& font, QWidget* parent)> ChooseFont;
  // The rows dropped on the diary are handed to this (the done command).
  std::function<void()> OnTreatmentsDropped;
  bool IsLoading = true;

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  QAction* add(const char* name, const QString& text, bool checkable = false);
  void format(const std::function<void(class QTextCharFormat&)>& change);
  void setAlignment(Qt::Alignment a);
  void ColourMenu(QToolButton* button, bool background);
  void DrawColourButton(QToolButton* button, const QColor& colour, bool none);
  bool FModalitaCompatta = true;
  bool FSyncing = false;
  bool FPatient = false, FFolderReadOnly = false, FNoLimitNote = false;
};
