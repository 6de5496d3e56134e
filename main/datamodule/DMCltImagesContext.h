#pragma once
// The data module's side of images::TImagesContext (images/ImagesContext.h): one per data
// module, made on first use as its child and freed with it.
class TDMClt;
namespace images {
class TImagesContext;
}

images::TImagesContext& ImagesContextOf(TDMClt& dm);
