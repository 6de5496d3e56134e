#pragma once
// The chart host as the data module sees it: its bars, its report menu and
// AssegnaClient (called by name), which deletes the form it held and takes the
// new one, as the real host does.
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace dmtest {

class ChartHost : public QWidget {
  Q_OBJECT
public:
  QStringList calls;  // the forms AssegnaClient was given, by name ("-": none)
  QPointer<QWidget> client;
  ChartHost();
  Q_INVOKABLE void AssegnaClient(QWidget* c);
  bool barVisible(const char* name) const;
};

}  // namespace dmtest
