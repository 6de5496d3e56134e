#pragma once
// The fiscal headings (INTESTAZIONI) of a practice, one at a time: the heading's name
// (DESCRIZIONE, read only) with the buttons first/previous/next/last beside it, and its
// rich-text header (TESTATA) below. The heading shown is the dataset's current row,
// the one the reports print.
#include <QWidget>

class QLineEdit;
class QTextEdit;
class QToolButton;
namespace ds {
class DataSet;
}

namespace richtext {

class THeadingBrowser : public QWidget {
  Q_OBJECT
public:
  explicit THeadingBrowser(QWidget* parent = nullptr);
  // Disabled until bound; a second call is ignored.
  void Bind(ds::DataSet* headings);
  ds::DataSet* Headings() const { return m_headings; }

  QLineEdit* DBEditDescrizione;  // DESCRIZIONE, read only
  QTextEdit* DBRichEditTestata;  // TESTATA
  QToolButton *NavFirst, *NavPrior, *NavNext, *NavLast;

private:
  ds::DataSet* m_headings = nullptr;
};

}  // namespace richtext
