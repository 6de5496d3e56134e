#pragma once
// This program's identity in the patient lock table: the workstation's code, the user
// and the computer, fixed for the run by the data module's start-up (MakeLockIdentifier).
#include <QString>

extern QString LockIdentifier;
