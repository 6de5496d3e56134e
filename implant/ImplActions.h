#pragma once
// The data module's actions bound to their dialogs and to the chart window: new,
// choose, delete and change picture of a case; new, change and delete of an
// implant; the catalogue.
class TDMImpl;
class TFormImplant;

void BindImplActions(TDMImpl& dm, TFormImplant& chart);
