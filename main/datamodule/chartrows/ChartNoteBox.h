#pragma once
// A notes box of a chart window edited in the letter editor (message 1045,
// sub-code 105): the box's text goes to the editor as RTF and comes back when the
// user changed it; the box's "Tag" property then becomes 1 so the window knows.
class QString;
class QTextEdit;

namespace chartrows {

// True when the editor changed the text (the box then holds it and its Tag is 1).
bool EditNoteBox(QTextEdit* box, const QString& caption);

}  // namespace chartrows
