#pragma once
// What a chart library's own dataset of chart rows (CLINICA rows on the patient file,
// as the orthodontic chart keeps) takes of the data module without the facade's header:
// the chart rows' handlers, the document icons' items and the clinical note's editor.
#include <vector>

#include "ImageComboItem.h"

class QString;
class TDMClt;
namespace ds {
class DataSet;
}

namespace chartrows {

void NewRecord(TDMClt& dm, ds::DataSet& row);     // IBClinNewRecord
void BeforePost(TDMClt& dm, ds::DataSet& row);    // IBClinBeforePost
void AfterPost(TDMClt& dm, ds::DataSet& row);     // IBClinAfterPost
void BeforeDelete(TDMClt& dm, ds::DataSet& row);  // IBClinBeforeDelete
void AfterDelete(TDMClt& dm, ds::DataSet& row);   // IBClinAfterDelete
// The document icons' items (cxEditRepository1ImageDocIcona); the first item is none.
const TImageComboItems& DocIconItems(TDMClt& dm);
// The typical-notes editor of a row's note field (cxEditRepository1NoteClinicaPropertiesButtonClick).
void EditClinicalNote(TDMClt& dm, ds::DataSet* rows, const QString& field);

}  // namespace chartrows
