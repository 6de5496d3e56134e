#pragma once
// A prompter for tests: answers from a queue and records every question, so a
// test can assert what the user was shown. It installs itself while it lives.
// A question with no answer queued is never left waiting: it is recorded in
// unanswered(), printed, and thrown as UnansweredQuestion (not a
// std::exception, so code under test that catches std::exception cannot hide it).
#include "Prompter.h"

#include <QList>
#include <deque>

namespace ui {

struct UnansweredQuestion {
  Question question;
};

class ScriptedPrompter : public Prompter {
public:
  ScriptedPrompter();   // installs itself
  ~ScriptedPrompter() override;  // puts the previous prompter back
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  // Queue answers, used in order.
  ScriptedPrompter& answer(Button b, bool remember = false);
  ScriptedPrompter& answerText(const QString& text);  // OK with this text
  ScriptedPrompter& cancel();                          // Cancel
  // Answers every plain box (Message/Information/Warning/Error with only OK)
  // without taking from the queue; they are still recorded.
  void setAcknowledgeBoxes(bool on) { m_ackBoxes = on; }

  Answer ask(const Question& q) override;

  const QList<Question>& asked() const { return m_asked; }
  QStringList texts() const;  // the text of every question, in order
  const QList<Question>& unanswered() const { return m_unanswered; }
  int pending() const { return int(m_queue.size()); }
  void clear();

private:
  std::deque<Answer> m_queue;
  QList<Question> m_asked;
  QList<Question> m_unanswered;
  Prompter* m_previous = nullptr;
  bool m_ackBoxes = false;
};

}  // namespace ui
