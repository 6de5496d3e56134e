#pragma once
// The server's own web pages (index, registration, questionnaire, images, documents).
#include <QByteArray>
#include <QString>

namespace restsvr {
// The page of that name; the index page for an unknown name.
QByteArray Page(const QString& name);
}
