#pragma once
// The rules of the images datasets: a new image row (folder, date, zone), the
// delete of an image with its files (removed only once the delete is committed),
// the radiograph series rows (patient, module, next PROGRESSIVO).

namespace images {

class TImagesContext;

void WireImageDatasets(TImagesContext& dm);

}  // namespace images
