#pragma once
// The "Note" panel of the orthodontic chart: the rich-text editor on the folder's
// clinical notes (IBCartNote.NOTE_CLINICHE) or the patient's general notes
// (IBNoteClinGen.TESTORTF), its formatting toolbar and pop-up menu, the
// general-notes list, today's date line and the voice-note panel.
#include <QWidget>

class QAction;
class QActionGroup;
class QDockWidget;
class QDoubleSpinBox;
class QFontComboBox;
class QMenu;
class QPushButton;
class QTableView;
class QTextEdit;
class QToolBar;
class QToolButton;
class TDMClt;

class TOrtoNotesPanel : public QWidget {
  Q_OBJECT
public:
  // editor: the window's Editor (already bound to the folder notes); dm may be none.
  TOrtoNotesPanel(TDMClt* dm, QTextEdit* editor, QWidget* audioPanel, QDockWidget* dock, QWidget* parent = nullptr);

  QTextEdit* Editor;
  QToolBar *ToolbarFormat, *ToolbarAudio;
  QFontComboBox* CBFont;
  QDoubleSpinBox* SpinSize;
  QToolButton* BtnColore;
  QMenu *PopupColore, *PopupEditor, *SubmenuNote;
  QAction *ActionNoteChange, *ItemNoteDialogo, *ItemNoteLaterale, *ActionDefault, *ActionColori, *ActionGrassetto,
      *ActionSottolineato, *ActionCorsivo, *ActionPuntato, *ActionSinistra, *ActionDestra, *ActionCentrato, *ActionOle,
      *ActionData, *ActionPanelAudio, *ActionIncollaSpeciale;
  QTableView* GridNote;        // the general notes ("Data")
  QPushButton* BtnNoteInsert;  // the list's insert button
  QWidget* PanelAudio;
  QTableView* GridAudio;       // the voice notes
  bool FUpdating = false;
  QColor PaletteColour;        // the colour button's current colour

  bool ShowsGeneralNotes() const;
  // The notes switch (ActionNoteChange).
  void NoteChange();
  // "Data corrente nelle Note".
  void InsertDateLine();
  // The toolbar from the editor's selection.
  void SelectionChanged();
  // The start font when no folder is open (the one-shot timer of the show handler).
  void StartFont();
  // "Colori...": the colour chooser (tests replace it); an invalid colour is a cancel.
  static std::function<QColor(const QColor& start, QWidget* parent)> ChooseColour;
  void ApplyColour(const QColor& c);
  // "Incolla Speciale": the clipboard's formats offered (formatted text, plain text, picture).
  void PasteSpecial();
  // "Nuova nota": a general note appended, posted, the focus to the editor.
  void NewGeneralNote();

private:
  void Bind(bool general);
  void Format(const std::function<void(class QTextCharFormat&)>& change);
  void DrawColourButton();
  QAction* Add(const char* name, const QString& caption, bool checkable);
  TDMClt* m_dm;
  QDockWidget* m_dock;
};
