#pragma once
// The folder screens of LMRiep: unpaid balances (tag 5), expected revenue (6) and the
// folder list (21).
void RegisterFolderScreens();
