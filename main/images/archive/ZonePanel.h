#pragma once
// TZonePanel: on a host control, a compact row of clickable labels for the dental
// zones ("GL" and the 32 permanent teeth in two arches) and a reset label "R".
// A label's state is its "Tag" property and its font colour: 0 disabled (silver),
// 1 enabled (window text), 2 filtered (red), 3 reset with nothing to reset
// (silver), 4 reset with a filter set (window text). The owner gets every click.
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QWidget;


class TZonePanel : public QObject {
public:
  using TLabelClick = std::function<void(QLabel* label)>;

  TZonePanel() = default;
  ~TZonePanel() override = default;  // the labels are the host's

  // Builds the labels on p; every click goes to `event`; the reset label is
  // visible only with enablefilter.
  void CreaZonePanel(QWidget* p, bool enablefilter, TLabelClick event);
  void Reset();
  void ResetFiltro();
  void AbilitaZona(const QString& zona, int tag);
  void SetZoneEnabled(const QStringList& list);

  QWidget* panel = nullptr;
  QList<QLabel*> flist;  // "GL", 18..11, 21..28, 48..41, 31..38, then "R"
  QLabel* Lreset = nullptr;

  static int LabelTag(const QLabel* label);
  static QColor LabelColor(const QLabel* label);
  QLabel* Label(const QString& caption) const;  // nullptr when none

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setState(QLabel* l, const QColor& colour, bool hand);
  TLabelClick m_click;
};
