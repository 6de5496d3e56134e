#pragma once
// One commit over transactions of several databases (a data file and its
// separate image database): each is prepared first (two-phase commit), and only
// when every one is prepared are they committed. A failure while preparing rolls
// every one back and is thrown; nothing is then written anywhere.
#include <QList>

#include "FbDatabase.h"

namespace db {

void CommitTogether(const QList<Transaction*>& transactions);

}  // namespace db
