#pragma once
// The commands that open the image archive window ("Immagini") and the image
// picker; bound by the data module when it is made. The windows come from the
// dialog table (DMDialogs().MainImg / ImgSeleziona). The data module binds them with its images
// context (DMCltImagesContext.cpp), which also binds the other image commands.
namespace images {

class TImagesContext;


void BindImageWindowCommands(TImagesContext& dm);
// "Immagini": refused without the rights or the section password 11; creates
// the archive or brings it to the front; its zone panel hidden for nodontoiatria.
void ActionImmagineExecute(TImagesContext& dm);
// The image picker; the chosen AUTOID goes to every document window (2124, 3).
void ActionImgSelectExecute(TImagesContext& dm);

}  // namespace images
