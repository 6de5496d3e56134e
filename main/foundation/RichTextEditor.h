#pragma once
// The process-wide entry of the letter editor "Mini Word". Windows of any layer
// (the admin library never links the data module) edit an RTF text through it;
// main/images/letters fills it when the program starts.
#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

struct TRichEditRequest {
  bool readOnly = false;   // viewing only: "Salva ed Esci" disabled
  bool variabili = false;  // "Variabili" shown (letters and templates)
  bool dataOp = false;     // the dated-line commands shown, with op as the operator text
  QString op;
  bool gotolast = false;   // caret at the end when shown
  QString caption;         // the editor window's caption; empty: its own
  bool hideBackColor = false;  // the background-colour button hidden (letterheads)
};

// (rtf in and out, request, owner) -> true when the text was changed (rtf then holds it).
using TRichTextEditorFn = std::function<bool(QByteArray& rtf, const TRichEditRequest& request, QWidget* parent)>;
TRichTextEditorFn& RichTextEditor();

// The registered editor on rtf.
bool EditRichText(QByteArray& rtf, const TRichEditRequest& request, QWidget* parent);
