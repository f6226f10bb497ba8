/*
 * Resolves a member pointer against the global DataModule1, null while that is unset.
 */
#include "kit/module_source.h"

db::DataSource *moduleSource(db::DataSource TDataModule1::*source)
{
    return DataModule1 ? &(DataModule1->*source) : nullptr;
}
