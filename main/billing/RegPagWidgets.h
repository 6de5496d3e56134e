#pragma once
// Small pieces shared by the payment, split, due-date and plan windows: editors
// bound to a money row, list boxes filled from a settings dataset, the reading of a
// row's values and a post that tells its failure.
#include <QString>
#include <QVariant>

#include "Currency.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QWidget;
namespace ds {
class DataSet;
}

namespace billing {

// A date editor whose minimum stands for "no date" (shown blank).
QDateEdit* MakeDateEdit(QWidget* parent, const QString& name);
// The value of a date editor made by MakeDateEdit; invalid when blank.
QDate DateOfEdit(const QDateEdit* edit);
QLineEdit* MakeLineEdit(QWidget* parent, const QString& name, int maxLength = 0);
// The page "Intestazione fiscale" of a payment: the payer's COGNOME, NOME, INDIRIZZO,
// CITTA, CAP, PROVINCIA and CF edited in the row of payments (editors "DBEdit" + the
// column). cfCaption labels CF; upperProvince keeps the province in capitals.
QWidget* MakeIntestazionePage(QWidget* parent, ds::DataSet* payments, const QString& cfCaption, bool upperProvince);
// A list box of key (item data) and text; a first blank entry when asked. The
// dataset is opened when closed and its cursor is left where it was.
void FillCombo(QComboBox* box, ds::DataSet* rows, const QString& keyField, const QString& textField, bool blankFirst);

Currency MoneyOf(ds::DataSet* d, const QString& field);  // 0 for null or missing
Currency CurrencyOf(const QVariant& v);                  // a grid value as an amount; 0 for null
QString TextOf(ds::DataSet* d, const QString& field);    // trimmed; empty for null or missing
int IntOf(ds::DataSet* d, const QString& field);       // 0 for null or missing
QDate DateOfField(ds::DataSet* d, const QString& field);  // invalid for null or missing
bool IsNullOrZero(ds::DataSet* d, const QString& field);
// The row's IMPORTO + IMPORTO_TASSE + IMPORTORA + IMPORTOIVA.
Currency RowTotal(ds::DataSet* d);

// An amount typed by the user with at most two decimals; otherwise says so
// ("Importo non valido ...") and returns false.
bool CentsOf(const QString& text, Currency& amount);

// Posts the row when it is being edited; a failure is shown and the row stays in
// edit with what was typed. True when nothing was left to post.
bool PostShown(ds::DataSet& d);

}  // namespace billing
