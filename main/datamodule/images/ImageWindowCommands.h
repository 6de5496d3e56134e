#pragma once
// The commands that open the image archive window ("Immagini") and the image
// picker; bound by the data module when it is made. The windows come from the
// dialog table (DMDialogs().MainImg / ImgSeleziona).
class TDMClt;

namespace images {

void BindImageWindowCommands(TDMClt& dm);
// "Immagini": refused without the rights or the section password 11; creates
// the archive or brings it to the front; its zone panel hidden for nodontoiatria.
void ActionImmagineExecute(TDMClt& dm);
// The image picker; the chosen AUTOID goes to every document window (2124, 3).
void ActionImgSelectExecute(TDMClt& dm);

}  // namespace images
