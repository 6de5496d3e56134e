/*
 * Builds the diagnosis tabs from tables of column, kind and caption, and the toolbar's arch
 * editors. BuildDiagnosisPages hands each table to page, which has makeControl create the controls
 * and then places them in a grid or below it. makeControl also binds each control to its column,
 * so these functions move no values themselves. TOrtoArchEditors binds its line edits in the same
 * way and adds buttons that write a chosen text into the row and post it. With a null dataset the
 * same widgets appear, unbound.
 */
#include "OrtoDiagnosi.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DataSet.h"
#include "FieldBinder.h"
#include "LmError.h"
#include "OrtoRules.h"
#include "Prompter.h"

namespace {

enum class Kind { List, Check, Text, Memo, WideMemo };
struct Control {
  const char* column;
  Kind kind;
  const char* caption;  // label or check-box caption; lists take theirs from the value lists
};

// A list column that has no value list falls through to the caption of its own entry.
QString captionOf(const Control& c) {
  if (c.kind == Kind::List)
    if (const TDiagnosisList* l = DiagnosisValueList(QString::fromLatin1(c.column))) return QString::fromUtf8(l->label);
  return QString::fromUtf8(c.caption);
}

QWidget* makeControl(const Control& c, ds::DataSet* d) {
  const QString column = QString::fromLatin1(c.column);
  QWidget* w = nullptr;
  switch (c.kind) {
    case Kind::List: {
      auto* combo = new QComboBox;
      // Each entry carries the value to store: the blank one "0", the third of the value list "3"
      // (i = 2, plus 1). The order of a value list is therefore part of the stored data; moving an
      // entry would change what existing rows show.
      combo->addItem(QString(), QStringLiteral("0"));
      const TDiagnosisList* l = DiagnosisValueList(column);
      for (int i = 0; l && i < l->entries.size(); ++i) combo->addItem(l->entries[i], QString::number(i + 1));
      w = combo;
      break;
    }
    case Kind::Check:
      w = new QCheckBox(QString::fromUtf8(c.caption));
      break;
    case Kind::Text:
      w = new QLineEdit;
      break;
    case Kind::Memo:
    case Kind::WideMemo: {
      auto* memo = new QPlainTextEdit;
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      if (c.kind == Kind::WideMemo) {
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      }
      w = memo;
      break;
    }
  }
  w->setObjectName(QStringLiteral("cxDB") + column);
  if (d) {
    ds::FieldBinder* b = ds::FieldBinder::bind(w, d, column);
    // A text control with an empty caption, as D1 and D2 have, still needs a name in the binder;
    // its label on the page stays blank.
    b->setCaption(c.kind == Kind::Text && !*c.caption ? QStringLiteral("Crescita mandibolare") : captionOf(c));
    // The widget is the connection's context, so the handler ends with it.
    QObject::connect(b, &ds::FieldBinder::errorOccurred, w, [](const QString& m) { ui::error(m); });
  }
  return w;
}

// A page of controls in columns: labels above (or beside) each control, memos below.
QWidget* page(const QList<Control>& controls, ds::DataSet* d, int columns, bool labelsLeft) {
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  auto* grid = new QGridLayout;
  col->addLayout(grid);
  // Counts only the controls placed in the grid; memos go below and leave no gap in it.
  int n = 0;
  for (const Control& c : controls) {
    QWidget* editor = makeControl(c, d);
    if (c.kind == Kind::Memo || c.kind == Kind::WideMemo) {
      auto* label = new QLabel(captionOf(c));
      label->setBuddy(editor);
      col->addWidget(label);
      col->addWidget(editor, 1);
      continue;
    }
    // Example with 3 columns: n = 7 gives r = 2, k = 1. With labels above, the label lands in grid
    // row 4 and the editor in row 5, both in column 1; with labels beside, they take row 2,
    // columns 2 and 3.
    const int r = n / columns, k = n % columns;
    ++n;
    if (c.kind == Kind::Check) {
      // A check box carries its own text, so its label cell stays empty and the box lines up with
      // the editors of its row.
      grid->addWidget(editor, labelsLeft ? r : 2 * r + 1, labelsLeft ? 2 * k + 1 : k);
      continue;
    }
    auto* label = new QLabel(captionOf(c));  // empty beside the control it follows
    label->setBuddy(editor);
    if (labelsLeft) {
      grid->addWidget(label, r, 2 * k);
      grid->addWidget(editor, r, 2 * k + 1);
    } else {
      grid->addWidget(label, 2 * r, k);
      grid->addWidget(editor, 2 * r + 1, k);
    }
  }
  return w;
}

}  // namespace

void BuildDiagnosisPages(QTabWidget* pages, ds::DataSet* d, QWidget* planGrid) {
  using K = Kind;
  // The order in the braces is the order on the screen, not that of the column numbers: B6 comes
  // after B9, so that D1 and D2 follow it.
  pages->addTab(page({{"B1", K::List, ""}, {"B2", K::List, ""}, {"B3", K::List, ""}, {"B4", K::List, ""},
                      {"B5", K::List, ""}, {"B7", K::List, ""}, {"B8", K::List, ""}, {"B9", K::List, ""},
                      {"B6", K::List, ""}, {"D1", K::Text, ""}, {"D2", K::Text, ""}, {"B10", K::Check, "Bascul. piano occl."},
                      {"B11", K::Check, "Sindr. gen. e/o cong."}, {"M1", K::Memo, "Note"}},
                     d, 3, false),
                QStringLiteral("Analisi scheletrica"));
  pages->addTab(page({{"B12", K::List, ""}, {"B14", K::List, ""}, {"B17", K::List, ""}, {"B15", K::List, ""},
                      {"B16", K::List, ""}, {"B20", K::List, ""}, {"B18", K::List, ""}, {"B19", K::List, ""},
                      {"B22", K::List, ""}, {"B24", K::List, ""}, {"B23", K::List, ""}, {"B21", K::List, ""},
                      {"B25", K::List, ""}, {"B26", K::List, ""}, {"B39", K::List, ""}, {"B40", K::List, ""},
                      {"B41", K::List, ""}, {"B42", K::List, ""}, {"C1", K::Text, "Agenesie"},
                      {"C2", K::Text, "Inclusi"}, {"C3", K::Text, "Sovrannumerari"}, {"C4", K::Text, "Rotazioni"},
                      {"M2", K::Memo, "Note"}},
                     d, 3, true),
                QStringLiteral("Analisi dentale"));
  pages->addTab(page({{"B27", K::List, ""}, {"B28", K::Check, "Deglutizione atipica"},
                      {"B29", K::Check, "Succhiamento"}, {"B30", K::Check, "Onicofagia"},
                      {"B31", K::Check, "Bruxismo"}, {"B32", K::Check, "Problemi di fonia"},
                      {"B33", K::Check, "Problemi posturali"}, {"B34", K::Check, "Emicrania"},
                      {"B35", K::Check, "Frenulo labiale"}, {"B36", K::Check, "Frenulo linguale"},
                      {"B37", K::Check, "Macroglossia"}, {"B38", K::Check, "Cefalee"}, {"M3", K::Memo, "Note"}},
                     d, 1, true),
                QStringLiteral("Dati funzionali"));
  QWidget* plan = page({{"M4", K::Memo, "Note"}}, d, 1, true);
  // The cast relies on page giving its widget a QVBoxLayout. Position 0 is above the note, and the
  // stretch of 3 against the memo's 1 gives the grid most of the spare height.
  static_cast<QVBoxLayout*>(plan->layout())->insertWidget(0, planGrid, 3);
  pages->addTab(plan, QStringLiteral("Piano di trattamento"));
  pages->addTab(page({{"DIAGOR", K::WideMemo, "Diagnosi Ortodontica"}, {"TEROR", K::WideMemo, "Terapia Ortodontica"},
                      {"DURATA", K::Text, "Durata"}, {"COSTO", K::Text, "Costo"},
                      {"TEROD", K::WideMemo, "Terapia Odontoiatrica"}},
                     d, 2, true),
                QStringLiteral("Riepilogo Terapia"));
}

// The toolbar is the parent, so this object and its connections live as long as the bar.
TOrtoArchEditors::TOrtoArchEditors(QToolBar* bar, ds::DataSet* diagnosis) : QObject(bar), m_diagnosis(diagnosis) {
  auto add = [&](const char* column, const char* caption) {
    bar->addWidget(new QLabel(QString::fromUtf8(caption)));
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("cxDB") + QString::fromLatin1(column));
    e->setMaximumWidth(140);
    bar->addWidget(e);
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("Btn") + QString::fromLatin1(column));
    b->setText(QStringLiteral("..."));
    bar->addWidget(b);
    if (m_diagnosis) {
      ds::FieldBinder::bind(e, m_diagnosis, QString::fromLatin1(column))->setCaption(QString::fromUtf8(caption));
      // The captured pointer stays valid because add is called with string literals only.
      connect(b, &QToolButton::clicked, this, [this, column] { ChooseTypical(QString::fromLatin1(column)); });
    }
    return e;
  };
  EditArcoSup = add("ARCOSUP", "Arco Sup.");
  EditArcoInf = add("ARCOINF", "Arco Inf.");
  EditElastici = add("ELASTICI", "Elastici");
}

void TOrtoArchEditors::ChooseTypical(const QString& column) {
  // Without an open dataset and a current row there is nothing to write to, so the dialog is not
  // shown.
  if (!m_diagnosis || !m_diagnosis->active() || m_diagnosis->isEmpty()) return;
  ds::Field& f = m_diagnosis->fieldByName(column);
  const bool elastics = column.compare(QLatin1String("ELASTICI"), Qt::CaseInsensitive) == 0;
  QString text = f.asString();
  // The present text goes in and the chosen one comes back in the same variable; cancel or an
  // empty result leaves the row untouched.
  if (!DMDialogs().MemoTipiciClin(elastics ? 4 : 3, f.size(),
                                  elastics ? QStringLiteral("Elastici Tipici") : QStringLiteral("Archi Tipici"), text) ||
      text.isEmpty())
    return;
  try {
    // A row already in edit is not started again; the post below then also stores its other
    // pending changes.
    if (!m_diagnosis->isEditing()) m_diagnosis->edit();
    // For a field of size 40, a text of 60 characters is cut to 40. A size of 0 sets no limit and
    // the text is kept whole.
    f.setValue(text.left(f.size() > 0 ? f.size() : text.size()));
    m_diagnosis->post();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
