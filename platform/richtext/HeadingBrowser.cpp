/*
 * Shows the current row of a dataset as a name line, four navigation buttons and a rich-text
 * editor. The constructor builds the widgets disabled; Bind attaches the dataset and enables them.
 * A button only moves the dataset, and RtfBinder, connected to the dataset's signals, then reloads
 * the editor.
 */
#include "HeadingBrowser.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "FieldBinder.h"
#include "RtfBinder.h"

namespace richtext {

THeadingBrowser::THeadingBrowser(QWidget* parent) : QWidget(parent) {
  DBEditDescrizione = new QLineEdit(this);
  DBEditDescrizione->setObjectName(QStringLiteral("DBEditDescrizione"));
  DBEditDescrizione->setReadOnly(true);
  DBRichEditTestata = new QTextEdit(this);
  DBRichEditTestata->setObjectName(QStringLiteral("DBRichEditTestata"));
  auto* nav = new QHBoxLayout;
  nav->addWidget(DBEditDescrizione, 1);
  const struct {
    QToolButton** button;
    const char* name;
    const char* text;
    const char* hint;
    void (ds::DataSet::*step)();
  } buttons[] = {{&NavFirst, "NavFirst", "|<", "Primo", &ds::DataSet::first},
                 {&NavPrior, "NavPrior", "<", "Precedente", &ds::DataSet::prior},
                 {&NavNext, "NavNext", ">", "Successivo", &ds::DataSet::next},
                 {&NavLast, "NavLast", ">|", "Ultimo", &ds::DataSet::last}};
  for (const auto& b : buttons) {
    *b.button = new QToolButton(this);
    (*b.button)->setObjectName(QString::fromLatin1(b.name));
    (*b.button)->setText(QString::fromLatin1(b.text));
    (*b.button)->setToolTip(QString::fromLatin1(b.hint));
    nav->addWidget(*b.button);
    // step is copied because the table ends with the constructor. m_headings is read at click
    // time, so buttons connected before Bind work after it.
    connect(*b.button, &QToolButton::clicked, this, [this, step = b.step] {
      if (m_headings && m_headings->active()) (m_headings->*step)();
    });
  }
  auto* l = new QVBoxLayout(this);
  l->addLayout(nav);
  l->addWidget(DBRichEditTestata, 1);
  setEnabled(false);
}

void THeadingBrowser::Bind(ds::DataSet* headings) {
  // Keeps the first dataset for good; binding again would leave two binders on the same editor.
  if (m_headings || !headings) return;
  m_headings = headings;
  ds::FieldBinder::bind(DBEditDescrizione, m_headings, QStringLiteral("DESCRIZIONE"))->setShowOnly(true);
  RtfBinder::bind(DBRichEditTestata, m_headings, QStringLiteral("TESTATA"));
  setEnabled(true);
}

}  // namespace richtext
