#pragma once
// The clinical summary screens of LMRiep: clinical statistics (tag 13) and treatments
// still to invoice at a date (tag 24).
void RegisterClinicalScreens();
