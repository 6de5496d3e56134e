#pragma once
// Fills the data module's dialog table with the chart windows of this folder.
void RegisterChartDialogs();
