#pragma once
// Linked into a program (target lmdb_icu), answers the engine's tries of ICU
// versions that are not installed without asking the dynamic linker (see
// IcuLookup.cpp). Programs that open databases link it: LumetraZirc does.

namespace db {
// How many tries were answered so far in this process (for tests).
int icuTriesAnswered();
}  // namespace db
