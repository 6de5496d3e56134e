#pragma once
// The picture behind the clinical chart: one of the patient's images, with its
// position, opacity and shown state kept in the folder row (IMMAGINE_SFONDO);
// the commands that choose, remove, zoom, fade and show it, the diagnosis label,
// symbols put back on their zones and the zoom of the whole chart.
#include <QString>

class TDMClt;


namespace images {

class TImagesContext;

// Applies the current folder's background to the registered chart control: the
// image's local file (an FTP picture fetched into the cache first), id, position,
// opacity (below 50 -> 200) and shown state; no image, a file that is gone or
// does not read: the chart is left without a background. Errors are shown.
void CaricaSfondoCartella(TImagesContext& dm);
// Stores the chart control's id, position, opacity and shown state in the folder.
void SalvaSfondoCartella(TImagesContext& dm);
// Writes the folder's background text (empty: none) with the folder's own rules
// quiet, and commits.
void WriteFolderBackground(TImagesContext& dm, const QString& text);
// The local file of the background in use (curfilecartella).
QString CurFileCartella(TImagesContext& dm);

void BindChartBackgroundCommands(TImagesContext& dm);
void UpdateChartBackgroundCommands(TImagesContext& dm);

// The same on the data module (its images context; DMCltImagesContext.cpp), as the
// program's windows and the tests call them.
void CaricaSfondoCartella(TDMClt& dm);
void WriteFolderBackground(TDMClt& dm, const QString& text);
QString CurFileCartella(TDMClt& dm);
void UpdateChartBackgroundCommands(TDMClt& dm);

}  // namespace images
