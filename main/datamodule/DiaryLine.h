#pragma once
// Lines of the clinical diary and the font the clinical texts are written in.
#include <QString>

class QTextEdit;

// Appends one line at the end of a rich-text editor (nothing for nullptr): on a new
// line of its own, with today's short date and a tab in front when withDate. An
// editor bound to a dataset (richtext::RtfBinder) has its row put in edit and posted.
// The editor's read-only state is kept.
void AppendDiaryLine(QTextEdit* editor, const QString& text, bool withDate);
// Applies the clinical font kept per user (key "\software\quor software\lumetra\clinica\font",
// value "Font"), else Tahoma 10, to the editor's current character format.
void SetRichEditDefaultFont(QTextEdit* editor);
