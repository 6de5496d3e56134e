#pragma once
// Fills the dialog table with the price-list editor, the icon and highlight-style
// dialogs and the hourly-cost calculation.
void RegisterPriceListDialogs();
