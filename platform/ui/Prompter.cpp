/*
 * Turns each kind of dialog into a Question, sends it through prompter().ask() and converts the
 * Answer into a plain return value. The prompter is looked up at each call, so one installed with
 * setPrompter serves the next question. Remembered answers are read and written in messageDlg,
 * which confirm goes through, and deleted by forgetAnswer.
 */
#include "Prompter.h"

#include "QtPrompter.h"
#include "UserRegistry.h"

#include <atomic>

namespace ui {

namespace {
// Not owned: whoever installs a prompter must keep it alive until another one, or null, replaces
// it.
std::atomic<Prompter*> g_prompter{nullptr};

Prompter& qtPrompter() {
  // Built at first use, so it is not created while an installed prompter answers.
  static QtPrompter p;
  return p;
}

void box(Kind kind, const QString& text, const QString& caption) {
  Question q;
  q.kind = kind;
  q.text = text;
  q.caption = caption;
  q.buttons = {Button::Ok};
  q.defaultButton = Button::Ok;
  prompter().ask(q);
}
}  // namespace

Prompter& prompter() {
  // Loaded once, so the pointer tested is the pointer used even if another thread installs a
  // prompter in between.
  Prompter* p = g_prompter.load();
  return p ? *p : qtPrompter();
}

Prompter* setPrompter(Prompter* p) { return g_prompter.exchange(p); }

void showMessage(const QString& text, const QString& caption) { box(Kind::Message, text, caption); }
void information(const QString& text, const QString& caption) { box(Kind::Information, text, caption); }
void warning(const QString& text, const QString& caption) { box(Kind::Warning, text, caption); }
void error(const QString& text, const QString& caption) { box(Kind::Error, text, caption); }

Button messageDlg(const QString& text, Kind kind, const Buttons& buttons, Button defaultButton,
                  const QString& caption, const Remember& remember) {
  if (remember.isSet()) {
    settings::UserRegistry reg;
    if (reg.OpenKey(remember.key, false) && reg.ValueExists(remember.value)) {
      const auto stored = Button(reg.ReadInteger(remember.value));
      // A stored answer counts only if this box offers that button: a stored 7 (No) is passed over
      // when the buttons are Ok and Cancel, and the user is asked.
      if (buttons.contains(stored))
        return stored;
    }
  }
  Question q;
  q.kind = kind;
  q.text = text;
  q.caption = caption;
  q.buttons = buttons.isEmpty() ? Buttons{Button::Ok} : buttons;
  q.defaultButton = defaultButton;
  q.offerRemember = remember.isSet();
  const Answer a = prompter().ask(q);
  // Cancel and None are not choices to repeat, so they are not stored even when the user ticked
  // the box.
  if (remember.isSet() && a.remember && a.button != Button::Cancel && a.button != Button::None) {
    settings::UserRegistry reg;
    reg.OpenKey(remember.key, true);
    reg.WriteInteger(remember.value, int(a.button));
  }
  return a.button;
}

bool confirm(const QString& text, Button defaultButton, const QString& caption, const Remember& remember) {
  return messageDlg(text, Kind::Confirmation, {Button::Yes, Button::No}, defaultButton, caption, remember) ==
         Button::Yes;
}

namespace {
bool query(Kind kind, const QString& caption, const QString& prompt, QString& value) {
  Question q;
  q.kind = kind;
  q.caption = caption;
  q.text = prompt;
  q.buttons = {Button::Ok, Button::Cancel};
  q.defaultButton = Button::Ok;
  // The caller's current value is not handed to the prompter for a password, so it cannot be shown
  // or prefilled.
  q.defaultText = kind == Kind::Password ? QString() : value;
  const Answer a = prompter().ask(q);
  if (a.button != Button::Ok)
    return false;
  value = a.text;
  return true;
}
}  // namespace

bool inputQuery(const QString& caption, const QString& prompt, QString& value) {
  return query(Kind::Input, caption, prompt, value);
}

bool passwordQuery(const QString& caption, const QString& prompt, QString& value) {
  return query(Kind::Password, caption, prompt, value);
}

namespace {
QString fileName(Kind kind, const QString& start, const QString& filter, const QString& caption) {
  Question q;
  q.kind = kind;
  q.caption = caption;
  q.defaultText = start;
  q.filter = filter;
  q.buttons = {Button::Ok, Button::Cancel};
  const Answer a = prompter().ask(q);
  return a.button == Button::Ok ? a.text : QString();
}
}  // namespace

QString openFileName(const QString& start, const QString& filter, const QString& caption) {
  return fileName(Kind::OpenFile, start, filter, caption);
}

int chooseItem(const QString& caption, const QString& prompt, const QStringList& items) {
  Question q;
  q.kind = Kind::Choice;
  q.caption = caption;
  q.text = prompt;
  q.items = items;
  q.buttons = {Button::Ok, Button::Cancel};
  const Answer a = prompter().ask(q);
  // The answer comes back as text, so among equal items the index of the first is returned; a text
  // that is not in the list gives -1, as Cancel does.
  return a.button == Button::Ok ? int(items.indexOf(a.text)) : -1;
}

QStringList openFileNames(const QString& start, const QString& filter, const QString& caption) {
  Question q;
  q.kind = Kind::OpenFile;
  q.caption = caption;
  q.defaultText = start;
  q.filter = filter;
  q.multiple = true;
  q.buttons = {Button::Ok, Button::Cancel};
  const Answer a = prompter().ask(q);
  // The paths arrive one per line; a line break after the last one adds no empty entry.
  return a.button == Button::Ok ? a.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

QString saveFileName(const QString& start, const QString& filter, const QString& caption) {
  return fileName(Kind::SaveFile, start, filter, caption);
}

QString inputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
  QString v = defaultText;
  return inputQuery(caption, prompt, v) ? v : defaultText;
}

void forgetAnswer(const Remember& remember) {
  if (!remember.isSet())
    return;
  settings::UserRegistry reg;
  if (reg.OpenKey(remember.key, false))
    reg.DeleteValue(remember.value);
}

}  // namespace ui
