/*
 * Builds a clinical page from data: BuildPanel walks a list of field descriptions, creates one
 * control for each on a content widget and wraps that widget in a scroll area. Positions are
 * absolute, with no layout, so the builder itself works out how large the content must be.
 * FieldKindOf goes the other way and tells from a finished control which kind of field it is.
 */
#include "EsteticaPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "EsteticaDlg.h"

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), EditLabel(new QLabel(parent)) {}

void TLabeledEdit::PlaceAt(int left, int top, int width) {
  EditLabel->move(left, top - 17);
  EditLabel->adjustSize();
  setGeometry(left, top, width, 21);
}

QWidget* FieldChild::box() const { return parent ? parent->widget() : nullptr; }

namespace estetica {

bool FieldKindOf(const QWidget* c, FieldKind& kind) {
  // TLabeledEdit derives from QLineEdit, so it has to be tested before the plain edit. The line
  // edit inside an editable combo is excluded by its parent, or the combo would count twice.
  if (qobject_cast<const TLabeledEdit*>(c))
    kind = FieldKind::LabeledEdit;
  else if (qobject_cast<const QPlainTextEdit*>(c))
    kind = FieldKind::Memo;
  else if (qobject_cast<const QLineEdit*>(c) && !qobject_cast<const QComboBox*>(c->parentWidget()))
    kind = FieldKind::PlainEdit;
  else if (qobject_cast<const QCheckBox*>(c))
    kind = FieldKind::CheckBox;
  else if (qobject_cast<const QComboBox*>(c))
    kind = FieldKind::Combo;
  else
    return false;
  return true;
}

QScrollArea* BuildPanel(const QString& name, const QList<TFieldSpec>& fields) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(name);
  scroll->setProperty("Tag", 0);
  auto* box = new QWidget;
  box->setObjectName(name + QStringLiteral("Box"));
  int right = 0, bottom = 0;
  auto label = [box](const TFieldSpec& f) {
    auto* l = new QLabel(QString::fromUtf8(f.caption), box);
    l->setObjectName(QStringLiteral("Label") + QString::fromLatin1(f.name));
    l->move(f.left, f.top - 17);
    l->adjustSize();
  };
  for (const TFieldSpec& f : fields) {
    QWidget* w = nullptr;
    switch (f.kind) {
      case FieldKind::LabeledEdit: {
        auto* e = new TLabeledEdit(box);
        e->EditLabel->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Label"));
        e->EditLabel->setText(QString::fromUtf8(f.caption));
        e->PlaceAt(f.left, f.top, f.width);
        w = e;
        break;
      }
      case FieldKind::Memo: {
        label(f);
        w = new QPlainTextEdit(box);
        break;
      }
      case FieldKind::PlainEdit: {
        label(f);
        w = new QLineEdit(box);
        break;
      }
      case FieldKind::CheckBox: w = new QCheckBox(QString::fromUtf8(f.caption), box); break;
      case FieldKind::Combo: {
        label(f);
        auto* c = new QComboBox(box);
        c->setEditable(!f.listOnly);
        c->addItems(f.items);
        // addItems selects the first item of an empty combo; -1 leaves the field blank until
        // something is chosen.
        c->setCurrentIndex(-1);
        w = c;
        break;
      }
    }
    w->setObjectName(QString::fromLatin1(f.name));
    if (f.kind != FieldKind::LabeledEdit) w->setGeometry(f.left, f.top, f.width, f.height);
    right = std::max(right, f.left + f.width);
    bottom = std::max(bottom, f.top + f.height);
  }
  // Children placed by hand give the box no size hint; without this minimum the resizable scroll
  // area would shrink it to the viewport and show no scroll bars.
  box->setMinimumSize(right + 20, bottom + 20);
  scroll->setWidget(box);
  scroll->setWidgetResizable(true);
  return scroll;
}

}  // namespace estetica
