#pragma once
// Fills the data module's dialog table with the chart windows of this folder.
void RegisterChartDialogs();
// The program's chart-widget container and its services (called by RegisterChartDialogs).
void RegisterChartWidgets();

// Draws the pictures every clinical chart window shows (the standard teeth
// background) ahead of the first window. The program calls it while the
// configuration thread still works and the main thread would only wait.
void PrepareChartPictures();
