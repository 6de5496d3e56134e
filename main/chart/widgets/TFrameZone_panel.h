#pragma once
// The tooth and zone picker: 55 places laid out as a dental arch ("C1".."C55";
// "C33".."C35" are the radio buttons of "GL", "AS", "AI"), four quadrant boxes
// ("EMI1".."EMI4") and "Cumula". It edits a zone list held by a plain edit or by
// an edit bound to a dataset field, in both directions.
#include <QFrame>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
namespace ds {
class DataSet;
}

// The codes the picker offers and whether it is shown.
struct TZoneCodes {
  QStringList codes;
  bool hidden = false;
};
// With the chart window open: the zone names of its chart graphic (chartZoneNames
// given), or only "GL" and the picker hidden when the flag is set but no chart
// exists; otherwise the 55 fixed codes.
TZoneCodes ZonePickerCodes(bool isClinica, const QStringList* chartZoneNames);

class TFrameZone_panel : public QFrame {
  Q_OBJECT
public:
  explicit TFrameZone_panel(QWidget* parent = nullptr);

  // Binds the picker to a plain edit, or to an edit whose text is a dataset field,
  // fills the places and checks the zones found in the text.
  void SetZone(QLineEdit* edit, const TZoneCodes& codes = ZonePickerCodes(false, nullptr));
  void SetZone(QLineEdit* edit, ds::DataSet* data, const QString& field,
               const TZoneCodes& codes = ZonePickerCodes(false, nullptr));

  int nElem() const { return m_nElem; }
  const QStringList& pstr() const { return m_pstr; }
  QCheckBox* CheckCumula() const { return m_cumula; }
  QAbstractButton* Box(int place) const { return m_boxes[place - 1]; }  // 1..55
  QCheckBox* Emi(int n) const { return m_emi[n - 1]; }                  // 1..4
  QString ZoneText() const;  // the checked codes by place

private:
  void boxClicked(int place);
  void emiClicked(int n);
  void clearPlaces();
  void rewrite();

  QAbstractButton* m_boxes[55] = {};
  QCheckBox* m_emi[4] = {};
  QCheckBox* m_cumula = nullptr;
  QStringList m_pstr;
  int m_nElem = 0;
  QPointer<QLineEdit> m_edit;  // EdZone
  ds::DataSet* m_data = nullptr;
  QString m_field;
  bool m_isLoading = false;
};
