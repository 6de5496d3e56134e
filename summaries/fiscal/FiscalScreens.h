#pragma once
// The fiscal exports of LMRiep: the VAT communication list (tag 23) and the sector
// studies (tag 20).
void RegisterFiscalScreens();
