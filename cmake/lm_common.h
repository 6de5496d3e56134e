// The headers every C++ source of the suite sees first: the shared precompiled
// header where it is on, this text where it is off (cmake/Lumetra.cmake, lm_pch).
#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QDateTime>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <memory>
#include <string>
#include <vector>
#include <functional>
