#pragma once
// Small pieces the registers' windows share: a user action whose failure is shown
// (an aborted post says nothing), and a combo of codes with their texts.
#include <QApplication>
#include <QComboBox>
#include <QList>
#include <QPair>

#include "DataSet.h"
#include "Prompter.h"

namespace registers {

template <class Fn>
void Guarded(Fn fn) {
  try {
    fn();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// The hourglass while a piece of work runs.
class WaitCursor {
public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// An empty first item, then each code's text with the code as its data.
inline QComboBox* CodeCombo(const QString& name, const QList<QPair<QString, QString>>& items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItem(QString(), QString());
  for (const auto& [code, text] : items) c->addItem(text, code);
  return c;
}

}  // namespace registers
