/*
 * Helpers shared by the payment windows: they build named edit controls, fill combo boxes from
 * datasets, read fields and post rows. The readers turn a missing dataset, a missing column or a
 * null value into zero, an empty string or a null date, so callers need no checks of their own.
 * Errors met while posting are shown here and come back as false.
 */
#include "RegPagWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

#include "DateEdit.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "Prompter.h"

namespace billing {

namespace {
// Stands for "no date" in the date edits, since a QDateEdit cannot be empty. A real date equal to
// it would read as blank.
const QDate blankDate(1899, 12, 30);
}

QDateEdit* MakeDateEdit(QWidget* parent, const QString& name) {
  auto* e = new ui::DateEdit(parent);
  e->setObjectName(name);
  e->setCalendarPopup(true);
  e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  e->setMinimumDate(blankDate);
  // Qt shows this text when the date equals the minimum. It has to be a space, because an empty
  // string switches the feature off and the minimum date itself would appear.
  e->setSpecialValueText(QStringLiteral(" "));
  e->setDate(blankDate);
  return e;
}

// Compares with the edit's own minimum, so changing the minimum of an edit also changes which date
// counts as blank.
QDate DateOfEdit(const QDateEdit* edit) { return edit->date() == edit->minimumDate() ? QDate() : edit->date(); }

// A maxLength of zero or less leaves Qt's default limit in place.
QLineEdit* MakeLineEdit(QWidget* parent, const QString& name, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QWidget* MakeIntestazionePage(QWidget* parent, ds::DataSet* payments, const QString& cfCaption, bool upperProvince) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("TabIntestazione"));
  auto* form = new QFormLayout(page);
  const std::pair<const char*, QString> fields[] = {
      {"COGNOME", QStringLiteral("Cognome")}, {"NOME", QStringLiteral("Nome")},   {"INDIRIZZO", QStringLiteral("Indirizzo")},
      {"CITTA", QStringLiteral("Città")},     {"CAP", QStringLiteral("CAP")},     {"PROVINCIA", QStringLiteral("Provincia")},
      {"CF", cfCaption}};
  for (const auto& [field, caption] : fields) {
    const QString column = QString::fromLatin1(field);
    QLineEdit* e = MakeLineEdit(page, QStringLiteral("DBEdit") + column);
    // textEdited fires for typing but not for setText, so the correction does not call itself:
    // typed "rm" becomes "RM" once. Values loaded from the row are left as stored.
    if (upperProvince && column == QLatin1String("PROVINCIA"))
      QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        if (t != t.toUpper()) e->setText(t.toUpper());
      });
    // Without a dataset or column the field is still shown, only unbound, so the page keeps the
    // same layout.
    if (payments && payments->findField(column)) ds::FieldBinder::bind(e, payments, column);
    form->addRow(caption, e);
  }
  return page;
}

void FillCombo(QComboBox* box, ds::DataSet* rows, const QString& keyField, const QString& textField, bool blankFirst) {
  // Clearing and adding entries would emit currentIndexChanged and make listeners react to a
  // half-filled list. Callers must refresh what depends on the selection themselves.
  const QSignalBlocker block(box);
  box->clear();
  if (blankFirst) box->addItem(QString(), QString());
  if (!rows) return;
  try {
    if (!rows->active()) rows->open();
  } catch (const std::exception&) {
    return;  // a list that cannot be read stays empty; the row keeps its code
  }
  const ds::Field* key = rows->findField(keyField);
  const ds::Field* text = rows->findField(textField);
  if (!key) return;
  rows->fetchAll();
  for (int i = 0; i < rows->fetchedCount(); ++i) {
    const QString k = rows->valueAt(i, key->index()).toString().trimmed();
    const QString t = text ? rows->valueAt(i, text->index()).toString().trimmed() : k;
    // The key goes into the item data, where currentData() and findData() look for it. An entry
    // without a description shows its key instead of a blank line.
    box->addItem(t.isEmpty() ? k : t, k);
  }
}

Currency MoneyOf(ds::DataSet* d, const QString& field) {
  const ds::Field* f = d ? d->findField(field) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

// Values already held as Currency or text are converted directly; only the remaining types go
// through a double. Null gives zero.
Currency CurrencyOf(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return {};
  if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
  if (v.metaType().id() == QMetaType::QString) return Currency::fromString(v.toString());
  return Currency::fromDouble(v.toDouble());
}

QString TextOf(ds::DataSet* d, const QString& field) {
  const ds::Field* f = d ? d->findField(field) : nullptr;
  return f && !f->isNull() ? f->asString().trimmed() : QString();
}

int IntOf(ds::DataSet* d, const QString& field) {
  const ds::Field* f = d ? d->findField(field) : nullptr;
  return f && !f->isNull() ? f->asInteger() : 0;
}

QDate DateOfField(ds::DataSet* d, const QString& field) {
  const ds::Field* f = d ? d->findField(field) : nullptr;
  return f && !f->isNull() ? f->asDate() : QDate();
}

bool IsNullOrZero(ds::DataSet* d, const QString& field) {
  const ds::Field* f = d ? d->findField(field) : nullptr;
  return !f || f->isNull() || f->asCurrency().isZero();
}

// Adds the four amounts with their stored signs: 100.00, duty 2.00, R.A. -20.00 and VAT 22.00 give
// 104.00.
Currency RowTotal(ds::DataSet* d) {
  return MoneyOf(d, QStringLiteral("IMPORTO")) + MoneyOf(d, QStringLiteral("IMPORTO_TASSE")) +
         MoneyOf(d, QStringLiteral("IMPORTORA")) + MoneyOf(d, QStringLiteral("IMPORTOIVA"));
}

bool CentsOf(const QString& text, Currency& amount) {
  bool ok = false;
  const Currency typed = Currency::fromString(text, &ok);
  if (!ok || typed != typed.roundedCents()) {
    ui::showMessage(QStringLiteral("Importo non valido: indicare un importo in euro con al massimo due decimali."));
    return false;
  }
  amount = typed;
  return true;
}

// True also when there was nothing to post, so callers can use it as "no pending edits remain".
bool PostShown(ds::DataSet& d) {
  if (!d.isEditing()) return true;
  try {
    d.post();
    // Abort is handled before the general case: it ends the post without a message, while other
    // errors are shown. After false the caller decides whether to cancel the row.
    return true;
  } catch (const ds::Abort&) {
    return false;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return false;
  }
}

}  // namespace billing
