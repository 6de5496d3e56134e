#pragma once
// TDatiGenForm "Periodo": the period of the stock summaries, one tool window kept
// for the whole run. Page "Periodo": the two dates over the list of eighteen
// periods; page "Criteri": the period loaded at start ("IPeriodo" under
// "…\Magazzino"); page "Intestazione": the practice headings (INTESTAZIONI) that the
// report templates see. A choice in the list sets the dates, stores them as the last
// period ("D1", "D2"), updates the status text and runs the open screen's Avvia.
#include <QDate>
#include <QDialog>
#include <functional>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextEdit;
class QToolButton;
namespace ds {
class DataSet;
}
namespace richtext {
class THeadingBrowser;
}

namespace stock {

class TDatiGenForm : public QDialog {
  Q_OBJECT
public:
  explicit TDatiGenForm(QWidget* parent = nullptr);
  // The placement is kept under "…\Lumetra\Riep cont" when the form hides or goes.
  ~TDatiGenForm() override;
  // The "Intestazione" page on the configuration database's INTESTAZIONI.
  void BindHeadings(ds::DataSet* headings);

  QTabWidget* PageControl1;  // "Periodo", "Criteri", "Intestazione"
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QListWidget* ListBox1;       // the eighteen periods
  QButtonGroup* RadioGroup1;   // the start-up criterion 0..4
  QLineEdit* DBEditDescrizione;  // DESCRIZIONE of the heading, read only
  QTextEdit* DBRichEditTestata;  // TESTATA
  QToolButton *NavFirst, *NavPrior, *NavNext, *NavLast;
  bool isLoading = false;

  // The day the periods count from (tests fix it).
  static std::function<QDate()> Today;

  // "Periodo corrente per le ricerche: dal %s al %s".
  QString PeriodText() const;
  // The dates of a list entry (0..17); an invalid pair for any other.
  static std::pair<QDate, QDate> EntryPeriod(int entry, const QDate& today);
  // A choice in the list, as a click makes it.
  void ListBox1Click(int entry);
  // A change of the start-up criterion (not while loading).
  void RadioGroup1Click(int criterion);
  int Criterion() const;

protected:
  void hideEvent(QHideEvent* e) override;

signals:
  // The status text changed (a choice in the list or a date typed by hand).
  void PeriodChanged();
  // A choice in the list: the open screen runs its query.
  void PeriodChosen();

private:
  richtext::THeadingBrowser* m_headingPage;
};

}  // namespace stock
