#pragma once
// The one replaceable prompter through which every message box, confirmation,
// input line, password prompt and file choice of the suite goes. Programs use the Qt
// prompter (the default); tests install a ScriptedPrompter that answers from a
// queue and records what the user was shown.
#include <QList>
#include <QString>
#include <QStringList>

namespace ui {

// Buttons carry the modal-result numbers of the original dialogs, so that
// remembered answers and callers comparing results keep their meaning.
enum class Button { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
using Buttons = QList<Button>;

enum class Kind {
  Message,       // plain box, no icon
  Information,
  Warning,
  Error,
  Confirmation,  // question mark
  Input,         // one line of text
  Password,      // one line of hidden text
  OpenFile,      // an existing file to read
  SaveFile,      // a file to write
  Choice         // one of a list (items); the answer's text is the item chosen
};

struct Question {
  Kind kind = Kind::Message;
  QString caption;   // empty = the application's name
  QString text;      // message or prompt
  Buttons buttons;   // boxes only
  Button defaultButton = Button::None;
  QString defaultText;  // input and password prompts; the folder or file a file choice starts from
  QString filter;       // file choices: "Descrizione (*.ext);;..."
  bool offerRemember = false;  // show "don't ask again"
  QStringList items;           // Choice: the entries offered, the first preselected
  bool multiple = false;       // OpenFile: several files may be chosen (the answer: one per line)
};

struct Answer {
  Button button = Button::None;  // Ok or Cancel for input prompts
  QString text;                  // input and password prompts; the file chosen
  bool remember = false;         // the user ticked "don't ask again"
};

class Prompter {
public:
  virtual ~Prompter() = default;
  virtual Answer ask(const Question& q) = 0;
};

// The prompter in use: the one installed last, else the Qt prompter.
Prompter& prompter();
// Installs p (nullptr = back to the Qt prompter); returns the previous one.
// Ownership stays with the caller.
Prompter* setPrompter(Prompter* p);

// Where a "don't ask again" answer is kept: a key of the per-user store and a value name.
struct Remember {
  QString key;    // e.g. "\software\quor software\lumetra\alert"
  QString value;  // value name under that key
  bool isSet() const { return !key.isEmpty() && !value.isEmpty(); }
};

// ShowMessage: plain box with OK.
void showMessage(const QString& text, const QString& caption = QString());
void information(const QString& text, const QString& caption = QString());
void warning(const QString& text, const QString& caption = QString());
void error(const QString& text, const QString& caption = QString());

// A box of the given kind with the given buttons; returns the button pressed.
// With a Remember, an answer stored there earlier is returned without asking,
// and an answer given with "don't ask again" ticked is stored (Cancel never is).
Button messageDlg(const QString& text, Kind kind, const Buttons& buttons,
                  Button defaultButton = Button::None, const QString& caption = QString(),
                  const Remember& remember = Remember());

// Yes/No question with the question icon: true for Yes.
bool confirm(const QString& text, Button defaultButton = Button::Yes, const QString& caption = QString(),
             const Remember& remember = Remember());

// Input line: true with value set when confirmed, false (value unchanged) on cancel.
bool inputQuery(const QString& caption, const QString& prompt, QString& value);
// The same with hidden text; the default is always empty.
bool passwordQuery(const QString& caption, const QString& prompt, QString& value);
// InputBox: the typed text, or the default when cancelled.
QString inputBox(const QString& caption, const QString& prompt, const QString& defaultText);

// A file to open or to save, starting from a folder or file, with a filter
// ("Descrizione (*.ext);;..."): the path chosen, empty when cancelled.
QString openFileName(const QString& start, const QString& filter, const QString& caption = QString());
// The index of the item chosen from items, -1 when cancelled.
int chooseItem(const QString& caption, const QString& prompt, const QStringList& items);
// Several existing files; empty when cancelled.
QStringList openFileNames(const QString& start, const QString& filter, const QString& caption = QString());
QString saveFileName(const QString& start, const QString& filter, const QString& caption = QString());

// Forgets a remembered answer, so the question is asked again.
void forgetAnswer(const Remember& remember);

}  // namespace ui
