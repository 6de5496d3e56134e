/*
 * Replaces the dialogs with a queue of prepared answers. The constructor installs the object
 * through setPrompter and the destructor restores the earlier prompter, so nested instances must
 * end in reverse order of creation. Each ask() records the question first, then acknowledges it,
 * takes the front answer, or throws.
 */
#include "ScriptedPrompter.h"

#include <QStringList>
#include <cstdio>

namespace ui {

namespace {
const char* kindName(Kind k) {
  switch (k) {
    case Kind::Message: return "message";
    case Kind::Information: return "information";
    case Kind::Warning: return "warning";
    case Kind::Error: return "error";
    case Kind::Confirmation: return "confirmation";
    case Kind::Input: return "input";
    case Kind::Password: return "password";
    case Kind::OpenFile: return "open file";
    case Kind::SaveFile: return "save file";
    case Kind::Choice: return "choice";
  }
  return "?";
}

// An empty button list counts as OK alone. A confirmation is excluded even with just OK, so it
// still takes an answer from the queue.
bool isPlainBox(const Question& q) {
  return q.kind != Kind::Input && q.kind != Kind::Password && q.kind != Kind::Confirmation &&
         q.kind != Kind::OpenFile && q.kind != Kind::SaveFile && q.kind != Kind::Choice &&
         (q.buttons.isEmpty() || q.buttons == Buttons{Button::Ok});
}
}  // namespace

ScriptedPrompter::ScriptedPrompter() { m_previous = setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() { setPrompter(m_previous); }

ScriptedPrompter& ScriptedPrompter::answer(Button b, bool remember) {
  Answer a;
  a.button = b;
  a.remember = remember;
  m_queue.push_back(a);
  return *this;
}

ScriptedPrompter& ScriptedPrompter::answerText(const QString& text) {
  Answer a;
  a.button = Button::Ok;
  a.text = text;
  m_queue.push_back(a);
  return *this;
}

ScriptedPrompter& ScriptedPrompter::cancel() { return answer(Button::Cancel); }

Answer ScriptedPrompter::ask(const Question& q) {
  // Recorded before the early return and the throw, so asked() also holds acknowledged and
  // unanswered questions.
  m_asked.append(q);
  if (m_ackBoxes && isPlainBox(q))
    return Answer{Button::Ok, QString(), false};
  if (m_queue.empty()) {
    m_unanswered.append(q);
    std::fprintf(stderr, "ScriptedPrompter: no answer queued for %s \"%s\": \"%s\"\n", kindName(q.kind),
                 qUtf8Printable(q.caption), qUtf8Printable(q.text));
    throw UnansweredQuestion{q};
  }
  Answer a = m_queue.front();
  m_queue.pop_front();
  return a;
}

QStringList ScriptedPrompter::texts() const {
  QStringList out;
  for (const Question& q : m_asked)
    out << q.text;
  return out;
}

// Leaves the acknowledge setting and the installation as they are.
void ScriptedPrompter::clear() {
  m_queue.clear();
  m_asked.clear();
  m_unanswered.clear();
}

}  // namespace ui
