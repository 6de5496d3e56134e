// Path and name rules of the maintenance program.
#include "FixPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace fixformato;

TEST(lmfixformato_FixPaths, MainWindowConnectionString) {
  struct Case {
    const char* chosen;
    const char* connection;
  } cases[] = {
      {R"(\\server\c\dati\paz.gdb)", R"(server:c:\dati\paz.gdb)"},  // share name as the drive letter
      {R"(\\srv2\d\paz.fdb)", R"(srv2:d:\paz.fdb)"},
      {R"(\\server\c:\dati\paz.gdb)", R"(server:c:\dati\paz.gdb)"},  // a drive letter already there
      {R"(C:\dati\paz.gdb)", R"(C:\dati\paz.gdb)"},                  // local paths as they are
      {"/home/studio/database/paz.fdb", "/home/studio/database/paz.fdb"},
      {"/home/studio/a:b/paz.fdb", "/home/studio/a:b/paz.fdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileConnectionString(QString::fromUtf8(c.chosen)), c.connection) << c.chosen;
}

TEST(lmfixformato_FixPaths, ConsoleConnectionString) {
  struct Case {
    const char* chosen;
    const char* connection;
    bool error;
  } cases[] = {
      {R"(\\server\c\dati\paz.gdb)", R"(server:c:\dati\paz.gdb)", false},  // named pipe
      {R"(\\server)", R"(\\server)", true},                                // no path: "Errore", used as it is
      {R"(server:c\dati\paz.gdb)", R"(server:c:\dati\paz.gdb)", false},    // TCP
      {R"(server:c:\dati\paz.gdb)", R"(server:c:\dati\paz.gdb)", false},   // drive letter kept, not doubled
      {R"(server@c:\dati\paz.gdb)", R"(server:c:\dati\paz.gdb)", false},   // SPX
      {R"(server@c\dati\paz.gdb)", R"(server@c\dati\paz.gdb)", false},     // no colon: a local name
      {R"(C:\dati\paz.gdb)", R"(C:\dati\paz.gdb)", false},                 // colon in second place: local
      {"/srv/db/paz.fdb", "/srv/db/paz.fdb", false},                         // local path of this system
      {"/srv/db/a:b.fdb", "/srv/db/a:b.fdb", false},
      {"paz.fdb", "paz.fdb", false},
  };
  for (const auto& c : cases) {
    const ConsoleName n = ConsoleConnectionString(QString::fromUtf8(c.chosen));
    EXPECT_EQ(n.connection, c.connection) << c.chosen;
    EXPECT_EQ(n.error, c.error) << c.chosen;
  }
}

TEST(lmfixformato_FixPaths, SurnameInTheRemoteName) {
  struct Case {
    const char* typed;
    const char* safe;
  } cases[] = {
      {"Rossi", "Rossi"},
      {"  De Luca ", "De_Luca"},
      {"../../etc/x", "______etc_x"},  // no path on the server
      {"a/b\\c", "a_b_c"},
      {"D'Amico-Bianchi_2", "D_Amico-Bianchi_2"},
      {"Nicol\xC3\xB2", "Nicol_"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeSurname(QString::fromUtf8(c.typed)), c.safe) << c.typed;

  EXPECT_EQ(UploadedName("S", "/tmp/x/paz.zip"), "S_paz.zip");
  EXPECT_EQ(UploadedName("S", R"(C:\dati\paz.ZIP)"), "S_paz.ZIP");
  EXPECT_TRUE(IsZipFile("/a/b/PAZ.Zip"));
  EXPECT_FALSE(IsZipFile("/a/b.zip/paz.gdb"));
  EXPECT_FALSE(IsZipFile("/a/b/paz.zip.gdb"));
}
