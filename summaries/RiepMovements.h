#pragma once
// What the cash screens share: the ticked data files, the general-movement dialog and
// the payment dialog opened on the stored record behind a summary row, over the
// period form's lists and connections.
#include <QString>
#include <functional>
#include <vector>

#include "Currency.h"
#include "RegMov.h"
#include "RiepBarChart.h"

class QChartView;
class QWidget;
class TDatiGenForm;
namespace db {
class Database;
}
namespace ds {
class DataSet;
}

// The connection of every listed file, nullptr for those not ticked (or refused).
std::vector<db::Database*> TickedFiles(TDatiGenForm& form);
// The period form's file choice: the ticked files, or the accounting archive alone
// (archive set; an unreachable archive is said and gives no file).
std::vector<db::Database*> FilesOfChoice(TDatiGenForm& form, bool& archive);
// The general-movement dialog's lists from the period form (accounts filtered by kind).
TRegMovLookups RiepRegMovLookups(TDatiGenForm& form);
// The period form's accounts: 0 all, 1 revenue only, 2 cost only.
void FilterAccounts(TDatiGenForm& form, int tag);

enum class EditOutcome { NotFound, Cancelled, Confirmed };
// The movement (AUTOID id, CODICE_CLIENTE codice) of file in TRegMovDlg; the file list
// shows the files with this one selected, disabled. onConfirmed runs with the movement
// before the commit.
EditOutcome EditGeneralMovementIn(TDatiGenForm& form, QWidget* parent, int file, int id, int codice,
                                  const std::function<void(ds::DataSet&)>& onConfirmed);
// The payment (folder codice/cartella, AUTOID id) of file in TRiepPagContDlg.
EditOutcome EditPaymentIn(TDatiGenForm& form, QWidget* parent, int file, int codice, int cartella, int id,
                          bool customer, const std::function<void(ds::DataSet&)>& onConfirmed);
// A new supplier payment (kind 8) of folder codice/cartella of file in TRiepPagContDlg over
// the period form's IBContabPag, in the file's default transaction: fill appends and sets it
// (false: nothing to pay, nothing written); after OK posts it, settle runs on the folder's rows
// in the same transaction, then everything is committed. A cancel or any failure rolls back
// (a failure is shown).
EditOutcome NewSupplierPaymentIn(TDatiGenForm& form, QWidget* parent, int file, int codice, int cartella,
                                 const std::function<bool(ds::DataSet& pag)>& fill,
                                 const std::function<void(ds::DataSet& pag)>& settle);
// Sets a column when the value is given (not null, not an empty text).
void SetIfGiven(ds::DataSet& d, const char* column, const QVariant& value);
// A new giro of amount from cash desk cb to the next one in the list, in TRegMovDlg;
// refs (document numbers) make its description. True when the user confirmed it.
bool RegisterGiroIn(TDatiGenForm& form, QWidget* parent, int file, const QString& refs, Currency amount,
                    const QString& cb, const QStringList& deskCodes);

