#pragma once
// TRichMainForm "Mini Word": the one modal rich-text editor of the program, over a
// QTextEdit and platform/richtext (RTF in, RTF out). The host loads the RTF
// (LoadRtf), shows it modally and, when Modified(), reads it back (SaveRtf).
// RegisterRichTextEditor() makes it the process-wide editor (main/foundation).
#include <QColor>
#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTextEdit;
class QToolButton;
class QSpinBox;
class QFontComboBox;

class TRichMainForm : public QDialog {
  Q_OBJECT
public:
  explicit TRichMainForm(QWidget* parent = nullptr);

  QTextEdit* Editor = nullptr;
  bool gotolast = false;
  QString OP;
  bool FUpdating = false;

  bool Modified() const;
  void SetModified(bool value);
  bool LoadRtf(const QByteArray& rtf);
  QByteArray SaveRtf() const;
  // Replaces the selection with the picture of an RTF text ({\pict ...}).
  void InsertPicture(const QByteArray& rtf);
  bool InsertPictureFile(const QString& file);  // false (text unchanged) when it cannot be read
  void InsertDateLine(bool withOp);               // "Inserisci Data odierna" / "Inserisci Data +OP"
  void SetReadOnly(bool readOnly);

  // Commands, by their captions.
  QAction *FileOpen, *FileSave, *SalvaEdEsci, *EsciSenzaSalvare, *EditUndo, *EditCut, *EditCopy, *EditPaste,
      *EditDelete, *EditSelectAll, *IncollaSpeciale, *InsImmagine, *ActionData, *ActionDataOp, *AlignCenter,
      *AlignLeft, *AlignRight, *BoldAct, *ItalicAct, *UnderlineAct, *BulletsAct, *PulisciTutto, *TBXItemVar,
      *TBXItemDoc, *TBXItem37, *TBXItemDATA;
  QFontComboBox* FontName = nullptr;
  QSpinBox* FontSize = nullptr;
  QToolButton *ColorComboText = nullptr, *ColorComboBack = nullptr;
  // The palettes' colours (invalid: "Default", the automatic text colour / no highlight)
  // and their "Default" items.
  QColor TextColor, BackColor;
  QAction *TextDefault = nullptr, *BackDefault = nullptr;
  QLabel* StatusPanels[3] = {};

protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;  // the close question
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SelectionChange();
  void ApplyFormat(const std::function<void(class QTextCharFormat&)>& change);
  bool TouchesProtected(int key) const;
  void PasteSpecial();
  void PickColour(bool background, const QColor& colour);
  void PaintColourButtons();
  bool m_asked = false;
};

// "{\rtf1 {\pict\dibitmap " + the device-independent bitmap in hexadecimal + " }}".
QByteArray BitmapToRtf(const class QImage& image);
// InputMemoQuery: a multi-line input box; true on OK (text replaced).
bool InputMemoQuery(const QString& caption, const QString& prompt, QString& text);
// Fills the process-wide editor entry (RichTextEditor()) with this window.
void RegisterRichTextEditor();
