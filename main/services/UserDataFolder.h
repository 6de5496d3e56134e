#pragma once
// The per-user data folder of the suite's programs (logs that cannot go beside the
// program, setup.ini of the main program ...).
#include <QString>

// userDataFolder() + "/Quor Software/Lumetra"; while cached, the value it had then.
QString GetUserDataFolder();
// The main program's unit start-up keeps the folder it starts with, and its end
// forgets it.
void CacheUserDataFolder();
void ForgetUserDataFolder();
