#pragma once
// The data module's way to the full-screen picture windows (main/images/forms),
// reached without their header: the forms set the call when the program starts
// (RegisterImageDialogs); until then it is empty and the request is logged as
// not available yet.
#include <QImage>
#include <QList>
#include <functional>

// One, two or (the first) four pictures over the whole screen, modal.
std::function<void(const QList<QImage>& pictures)>& ImgFullScreenLink();
