#pragma once
// The pictures of the cloud actions, by the indexes the actions use:
// 0 patient not on the cloud, 1-3 patient on the cloud by account state (STATO + 1),
// 3 folder not on the cloud, 4 folder on the cloud, 5 conversation, 6 no new traffic,
// 7 Curanimbus, 8 new traffic. size: 16 (ActionList1) or 32 (ActionList2).
#include <QIcon>

QIcon CloudActionImage(int index, int size);
