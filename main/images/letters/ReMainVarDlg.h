#pragma once
// TReMainVarDlg "Variabili": the merge variables of letters; a double click on an
// entry closes with OK. VariableToInsert() shows it and gives the chosen entry's
// token (empty when cancelled or nothing was chosen).
#include <QDialog>

class QListWidget;
class QTextEdit;

class TReMainVarDlg : public QDialog {
  Q_OBJECT
public:
  explicit TReMainVarDlg(QWidget* parent = nullptr);
  QListWidget* ListBox1 = nullptr;
  QString Selected() const;  // the selected entry, empty when none
};

// The editor's "Variabili": the chosen variable's token after the selection (or at the caret).
void InsertLetterVariable(QTextEdit* editor);
// Inserts prefix and suffix around the selection (the selected text stays between
// them); with no selection both at the caret, the caret left between them.
void InsertTextAroundSelection(QTextEdit* editor, const QString& prefix, const QString& suffix);
