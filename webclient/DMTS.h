#pragma once
// TDMTS: the tax-card relay's data module of the cloud library: its own
// configuration-database connection and the relay account column of the
// fiscal headings. Made at load; no operation of the library uses it yet.
#include "FbDatabase.h"
#include "SqlDataSet.h"

class TDMTS {
public:
  TDMTS();
  db::Database IBDatabase1;
  db::Transaction IBTransaction1;
  ds::SqlDataSet IBAccountTS;  // ACCOUNT_SISTEMATS of INTESTAZIONI by :SIGLA
};
