#pragma once
// The data module's image commands of the patient folder: files, video, paste,
// copy, zoom, layout reset, record and signature of the selected image, folder
// import, e-mail with resized copies, the patient's photo, scanner commands.
// The archive window (Tag 11) does the inserting itself when it is in front;
// otherwise the picture goes straight to the image store.
#include <QStringList>

class TDMClt;

namespace images {

class TImagesContext;

void BindImageCommands(TImagesContext& dm);
// Enabled and visible states (the shared ActionImgFileAddUpdate rule, paste, zoom).
void UpdateImageCommands(TImagesContext& dm);
// The same on the data module (its images context), as the archive window calls it.
void UpdateImageCommands(TDMClt& dm);
// config.ini [Incolla] DPI (96 when not set): pasted pictures and screen captures.
int PasteDpi();

// ResizeImmagini: asks "Dimensione File"; cancelled -> empty; "Dimensione
// Originale...." -> files unchanged; else each picture resized (Lanczos-3) into a
// copy of the same name in tempFolder, added to temps.
QStringList ResizeImmagini(const QStringList& files, const QString& tempFolder, QStringList& temps);
// The copies of files for a choice (1..3) of "Dimensione File"; a file that is
// no picture stays as it is.
QStringList ResizeFilesTo(const QStringList& files, int choice, const QString& tempFolder, QStringList& temps);

}  // namespace images
