#pragma once
// The dialogs the aesthetic chart opens (prescriptions, elements, protocols,
// ingredients, diets, foods, skin folds, photo prints, diary lines, field
// captions, machine buttons ...), by class name. An entry is filled by the code
// that builds the dialog; until then the command refuses plainly.
#include <QString>
#include <functional>
#include <map>

class TCartelleEstetica;

// Shows the dialog modally; true when the user confirmed it.
using TEsteticaDialog = std::function<bool(TCartelleEstetica&)>;

// The table, by the dialog's class name.
std::map<QString, TEsteticaDialog>& EsteticaDialogs();
// Opens a dialog of the table (every entry is filled when the module loads): true
// when the user confirmed it.
bool ApriDialogoEstetica(const QString& className, TCartelleEstetica& chart);
